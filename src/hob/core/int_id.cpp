// Integer ids (hob_int_id.h).
#include "hob/core/hob_int_id.h"

#include "hob/core/hob_internal.h"

// Hashes an integer into an id from its four bytes, lowest first, so the bytes hashed do not
// depend on the host's byte order.
uint32_t hob_id_int(uint32_t seed, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v >> 16),
                                  static_cast<unsigned char>(v >> 24)};
  return hob_id_finish(hob_fnv1a(seed ^ 0x811C9DC5u, bytes, 4));
}
