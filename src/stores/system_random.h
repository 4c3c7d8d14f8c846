// Bytes from the kernel's secure random source, for the ids and names the stores make.
#pragma once

#include <cstdint>
#include <span>

namespace vantel::store {

// Fills `out` from getrandom, again after an interrupted call; false when the source fails.
[[nodiscard]] bool systemRandom(std::span<std::uint8_t> out);

}  // namespace vantel::store
