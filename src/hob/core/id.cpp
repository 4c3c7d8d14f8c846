// Ids: FNV-1a hashes under the id stack, with a finaliser that spreads the bits.
#include <cstring>

#include "hob/core/hob_internal.h"

namespace {

constexpr uint32_t kFnvOffset = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 16777619u;
constexpr uint32_t kEmptyStackSeed = 0x1F2BE47Cu;
constexpr uint32_t kEmptyStackAutoSeed = 0xD0F1BACEu;

uint32_t Seed(const hob_ctx* ctx, uint32_t empty_seed) {
  return ctx->id_depth > 0 ? ctx->id_stack[ctx->id_depth - 1] ^ kFnvOffset : empty_seed;
}

// "###" starts the part that is hashed; "##" only ends the shown text and is hashed as written.
const char* HashedPart(const char* label) {
  const char* tail = std::strstr(label, "###");
  return tail ? tail + 3 : label;
}

void PushRaw(hob_ctx* ctx, uint32_t id) {
  if (ctx->id_depth >= HOB_ID_STACK_MAX) {
    ctx->id_overflow++;
    return;
  }
  ctx->id_stack[ctx->id_depth++] = id;
  int32_t counter = ctx->id_depth < HOB_AUTO_ID_COUNTERS ? ctx->id_depth : HOB_AUTO_ID_COUNTERS - 1;
  ctx->auto_ids[counter] = 0;
}

void Put4(unsigned char out[4], uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

uint32_t hob_fnv1a(uint32_t hash, const void* data, size_t len) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < len; ++i) {
    hash ^= p[i];
    hash *= kFnvPrime;
  }
  return hash;
}

uint32_t hob_id_finish(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x ? x : 1u;
}

uint32_t hob_id(hob_ctx* ctx, const char* label) {
  const char* part = HashedPart(label ? label : "");
  return hob_id_finish(hob_fnv1a(Seed(ctx, kEmptyStackSeed), part, std::strlen(part)));
}

void hob_push_id(hob_ctx* ctx, const char* label) { PushRaw(ctx, hob_id(ctx, label)); }

void hob_push_id_int(hob_ctx* ctx, int32_t value) {
  unsigned char bytes[4];
  Put4(bytes, static_cast<uint32_t>(value));
  PushRaw(ctx, hob_id_finish(hob_fnv1a(Seed(ctx, kEmptyStackSeed), bytes, 4)));
}

void hob_pop_id(hob_ctx* ctx) {
  // A pop that matches an ignored push is ignored too, so later ids keep their scope.
  if (ctx->id_overflow > 0) {
    ctx->id_overflow--;
  } else if (ctx->id_depth > 0) {
    ctx->id_depth--;
  }
}

uint32_t hob_auto_id(hob_ctx* ctx, uint32_t parent_id) {
  int32_t counter = ctx->id_depth < HOB_AUTO_ID_COUNTERS ? ctx->id_depth : HOB_AUTO_ID_COUNTERS - 1;
  unsigned char bytes[8];
  Put4(bytes, ctx->auto_ids[counter]++);
  Put4(bytes + 4, parent_id);
  return hob_id_finish(hob_fnv1a(Seed(ctx, kEmptyStackAutoSeed), bytes, 8));
}
