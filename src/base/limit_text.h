// How a byte limit reads in messages: "16 MiB", "64 KiB", or "100 bytes" when it is neither.
#pragma once

#include <cstddef>
#include <string>

namespace vantel::detail {

inline std::string LimitText(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024;
  constexpr std::size_t kMiB = 1024 * kKiB;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace vantel::detail
