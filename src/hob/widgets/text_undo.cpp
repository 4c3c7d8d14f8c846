// The undo snapshot stack of text fields and the code editor: whole-text copies, merged while
// one kind of edit continues at the same caret, bounded to 48 steps and 64 MiB.
#include <cstring>

#include "hob/core/hob_internal.h"
#include "hob/widgets/hob_text_edit.h"

namespace {

// Snapshots may hold secrets or private text: wipe before the memory goes back.
void Wipe(void* p, size_t n) {
  // Writes through a volatile pointer have to be carried out, so the compiler can't drop them as
  // dead stores before the free.
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  for (size_t i = 0; i < n; i++) v[i] = 0;
}

// Leaves a hole at index i and doesn't touch snap_count; the callers shift the arrays or lower the
// count. Zeroing the length makes a second call subtract nothing from snap_bytes.
void FreeSnapshot(hob_ctx* ctx, hob_text_field_state* st, int32_t i) {
  if (st->snap_texts[i]) {
    Wipe(st->snap_texts[i], st->snap_lengths[i] + 1);
    hob_mem_free(ctx, st->snap_texts[i]);
  }
  st->snap_bytes -= st->snap_lengths[i];
  st->snap_texts[i] = nullptr;
  st->snap_lengths[i] = 0;
  st->snap_carets[i] = 0;
}

// Needs at least one snapshot. undo_pos moves down with the arrays, so it keeps naming the same
// snapshot.
void DropOldest(hob_ctx* ctx, hob_text_field_state* st) {
  FreeSnapshot(ctx, st, 0);
  int32_t rest = st->snap_count - 1;
  std::memmove(st->snap_texts, st->snap_texts + 1, sizeof(char*) * rest);
  std::memmove(st->snap_carets, st->snap_carets + 1, sizeof(int32_t) * rest);
  std::memmove(st->snap_lengths, st->snap_lengths + 1, sizeof(uint64_t) * rest);
  st->snap_texts[rest] = nullptr;
  st->snap_lengths[rest] = 0;
  st->snap_count = rest;
  if (st->undo_pos > 0) st->undo_pos--;
}

// Merging happens only at the top of the stack: after an undo, undo_pos is below snap_count and a
// new step starts. HOB_UNDO_OTHER never merges, which hob_undo_apply relies on when it saves the
// live text.
bool Merges(const hob_text_field_state* st, double t, int32_t kind) {
  return t - st->last_push_time < HOB_UNDO_MERGE_SECONDS && st->undo_pos > 0 &&
         st->undo_pos == st->snap_count && kind == st->last_push_kind && kind != HOB_UNDO_OTHER &&
         st->caret == st->caret_after_edit;
}

// Length of a snapshot cut to fit capacity - 1 bytes, never inside a character.
int32_t FitLength(const char* text, uint64_t length, int32_t capacity) {
  // One byte is kept for the terminator. For the bytes 61 C3 A9 and capacity 3, room is 2; byte 2
  // is a continuation, so n steps back to 1 and the two-byte character is left out whole.
  uint64_t room = capacity > 0 ? static_cast<uint64_t>(capacity - 1) : 0;
  if (length <= room) return static_cast<int32_t>(length);
  int32_t n = static_cast<int32_t>(room);
  while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) n--;
  return n;
}

void Restore(hob_text_field_state* st, char* buffer, int32_t capacity) {
  const char* snap = st->snap_texts[st->undo_pos];
  int32_t n = FitLength(snap, st->snap_lengths[st->undo_pos], capacity);
  std::memcpy(buffer, snap, static_cast<size_t>(n));
  buffer[n] = 0;
  int32_t caret = st->snap_carets[st->undo_pos];
  if (caret > n) caret = n;
  if (caret < 0) caret = 0;
  st->caret = st->anchor = caret;
}

}  // namespace

void hob_undo_push(hob_ctx* ctx, hob_text_field_state* st, const char* text, int32_t kind) {
  if (!st || !text) return;
  double t = ctx->time;
  if (Merges(st, t, kind)) {
    // Refreshing the time keeps steady typing one step however long it lasts; undo still returns
    // to the snapshot from before the run.
    st->last_push_time = t;
    return;
  }
  st->last_push_kind = kind;
  st->last_push_time = t;
  while (st->snap_count > st->undo_pos) FreeSnapshot(ctx, st, --st->snap_count);
  uint64_t len = std::strlen(text);
  // A text over the limit counts as the limit itself, so the loop drops older snapshots until they
  // hold no bytes, and this one is then stored whole.
  uint64_t counted = len < HOB_UNDO_BYTES_MAX ? len : HOB_UNDO_BYTES_MAX;
  while (st->snap_count == HOB_UNDO_MAX ||
         (st->snap_count >= 1 && st->snap_bytes + counted > HOB_UNDO_BYTES_MAX)) {
    DropOldest(ctx, st);
  }
  char* copy = static_cast<char*>(hob_mem_alloc(ctx, len + 1));
  std::memcpy(copy, text, len + 1);
  int32_t i = st->snap_count;
  st->snap_texts[i] = copy;
  st->snap_carets[i] = st->caret;
  st->snap_lengths[i] = len;
  st->snap_bytes += len;
  st->snap_count = st->undo_pos = i + 1;
}

int32_t hob_undo_apply(hob_ctx* ctx, hob_text_field_state* st, char* buffer, int32_t capacity,
                       int32_t direction) {
  if (!st || !buffer || capacity <= 0) return 0;
  if (direction < 0) {
    if (st->undo_pos == st->snap_count) {
      // The newest state is saved first so that redo can come back to it.
      if (st->snap_count == 0) return 0;
      // With one snapshot A and live text B, the stack becomes A, B with undo_pos 2. The two
      // decrements lead to 0, so A is restored and a later redo finds B at 1.
      hob_undo_push(ctx, st, buffer, HOB_UNDO_OTHER);
      st->last_push_time = 0;
      st->undo_pos--;
    }
    if (st->undo_pos < 1) return 0;
    st->undo_pos--;
  } else {
    if (st->undo_pos + 1 >= st->snap_count) return 0;
    st->undo_pos++;
  }
  Restore(st, buffer, capacity);
  return 1;
}

void hob_undo_clear(hob_ctx* ctx, hob_text_field_state* st) {
  if (!st) return;
  for (int32_t i = 0; i < st->snap_count; i++) FreeSnapshot(ctx, st, i);
  st->snap_count = st->undo_pos = 0;
  st->snap_bytes = 0;
}

// Frees the snapshots only; the storage itself stays with the caller.
void hob_text_field_state_free(hob_ctx* ctx, void* storage) {
  hob_undo_clear(ctx, static_cast<hob_text_field_state*>(storage));
}
