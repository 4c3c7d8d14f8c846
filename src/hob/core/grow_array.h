// Growth of the toolkit's own per-frame arrays through the context's allocator (doubling; a
// failure stops the program in hob_mem_realloc).
#pragma once

#include <cstdint>

#include "hob/core/hob_internal.h"

namespace hob_detail {

template <typename T>
void GrowArray(hob_ctx* ctx, T** items, int32_t* capacity, int32_t needed, int32_t first) {
  if (needed <= *capacity) return;
  int32_t cap = *capacity > 0 ? *capacity : first;
  while (cap < needed) cap *= 2;
  *items = static_cast<T*>(hob_mem_realloc(ctx, *items, sizeof(T) * static_cast<size_t>(*capacity),
                                           sizeof(T) * static_cast<size_t>(cap)));
  *capacity = cap;
}

}  // namespace hob_detail
