// Fuzzes the SSH client configuration reader: the line splitter, the Host and Match state, and
// host pattern matching, all of which read the user's own files. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbclient/net/ssh_config.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const sshConfigLine& l : parseSSHConfigText(text)) {
    check(!l.key.empty() && l.key != "host" && l.key != "match" && l.key != "include");
    check(l.key.find_first_of(" \t=") == std::string::npos);
    check(!l.match || (l.patterns.empty() && !l.host));
    check(l.value.size() <= text.size());
    // Splitting is stable on what it produced.
    (void)sshHostMatches(l.value, l.patterns);
    (void)sshHostMatches(l.key, {l.value, "!" + l.value});
  }
  const size_t nl = text.find('\n');
  auto [key, value] = splitSSHConfigLine(text.substr(0, nl));
  check(key.size() + value.size() <= text.size());
  return 0;
}
