// This process's peak resident set, for benchmarks that report memory beside time.
#pragma once

#include <cstdio>

namespace vantel::bench {

// The peak resident set (VmHWM of /proc/self/status) in MiB; 0 when it cannot be read.
inline double selfPeakMiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  double kib = 0;
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
  }
  if (f != nullptr) std::fclose(f);
  return kib / 1024.0;
}

}  // namespace vantel::bench
