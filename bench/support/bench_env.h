// What a benchmark reads of its environment: a setting that may be unset, and the address of a
// test server that scripts/servers/up exported (VANTEL_TEST_PG_URL and friends).
#pragma once

#include <cstdlib>
#include <string>

namespace vantel::bench {

// The variable's value; null when it is unset or empty.
inline const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

// The test server's URL in `name`; "" when it is not running.
inline std::string ServerURL(const char* name = "VANTEL_TEST_PG_URL") {
  const char* url = Env(name);
  return url != nullptr ? url : "";
}

}  // namespace vantel::bench
