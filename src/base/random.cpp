/*
 * Derives bounded integers and fractions from a source's raw 64-bit values, and supplies a
 * mutex-guarded seeded source and one shared by the whole process.
 */
#include "base/random.h"

namespace vantel {

std::uint64_t Random::Below(std::uint64_t n) {
  if (n == 0) return 0;
  // Reject the top partial range so every result is equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  for (;;) {
    const std::uint64_t v = Next();
    if (v < limit) return v % n;
  }
}

double Random::Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

std::uint64_t SeededRandom::Next() {
  std::lock_guard lock(mu_);
  return engine_();
}

const std::shared_ptr<Random>& RealRandom() {
  // Never deleted, so code that runs during program exit can still use it.
  static const auto* source = [] {
    std::random_device device;
    const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) | device();
    return new std::shared_ptr<Random>(std::make_shared<SeededRandom>(seed));
  }();
  return *source;
}

}  // namespace vantel
