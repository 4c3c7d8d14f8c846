// A source of chance, injected wherever chance decides something (jitter, sampling, picks), so
// tests can fix the sequence. Not for secrets or keys: those come from the crypto library.
// Sources are shared (std::shared_ptr) and thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>

namespace vantel {

class Random {
 public:
  virtual ~Random() = default;

  // 64 uniformly distributed bits.
  [[nodiscard]] virtual std::uint64_t Next() = 0;

  // A uniform value in [0, n); 0 when n is 0.
  [[nodiscard]] std::uint64_t Below(std::uint64_t n);
  // A uniform value in [0, 1).
  [[nodiscard]] double Unit();
};

// A fixed sequence for a given seed (std::mt19937_64, the same on every platform).
class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
  [[nodiscard]] std::uint64_t Next() override;

 private:
  std::mutex mu_;
  std::mt19937_64 engine_;
};

// The process-wide source, seeded from std::random_device once.
[[nodiscard]] const std::shared_ptr<Random>& RealRandom();

}  // namespace vantel
