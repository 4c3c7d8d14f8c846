// Fuzzes the known-hosts reader: every line of the text, checked against a fixed key under a
// plain and a bracketed name, and the public-key parser. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbclient/net/known_hosts.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const knownHosts k = knownHosts::parse(text);
  const sshPublicKey probe{"ssh-ed25519", std::string("\0\0\0\x0bssh-ed25519", 15)};
  for (int port : {22, 2222}) {
    const hostKeyCheck c = k.check("db.internal", port, probe);
    check((c.result == hostKeyCheck::verdict::unknown) == c.onFile.empty() ||
          c.result == hostKeyCheck::verdict::revoked);
    for (const auto& key : c.onFile) check(!key.type.empty() && key.blob.size() >= 4);
  }
  if (auto key = parsePublicKey(text)) check(!key->type.empty());
  return 0;
}
