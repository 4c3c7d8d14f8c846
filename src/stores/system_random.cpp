/*
 * Fills a buffer from getrandom, calling it again after short reads.
 */
#include "stores/system_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace vantel::store {

bool systemRandom(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    // On false, the first `done` bytes have already been overwritten.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vantel::store
