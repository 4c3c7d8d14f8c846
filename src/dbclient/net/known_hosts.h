// OpenSSH known-hosts files, read line by line as OpenSSH reads them: a line that cannot be
// understood is skipped on its own (it never makes every host unknown, which would turn an
// intercepted key from a mismatch into a routine trust question), "@cert-authority" lines are
// ignored and "@revoked" keys are refused. Host names are plain patterns ("*", "?", "!") or
// hashed ("|1|salt|hash", HMAC-SHA1 of the name); a port other than 22 is looked up as
// "[host]:port".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantel::db {

// A public host key: its type name and its wire encoding.
struct sshPublicKey {
  std::string type;  // "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256", ...
  std::string blob;  // the decoded base64 of the key field
  bool operator==(const sshPublicKey&) const = default;
};

// What the files say of one offered key.
struct hostKeyCheck {
  enum class verdict { known, unknown, mismatch, revoked };
  verdict result = verdict::unknown;
  std::vector<sshPublicKey> onFile;  // the host's keys on file, in reading order
};

class knownHosts {
 public:
  // The lines of every file that can be read (each up to 1 MiB); unreadable files count as
  // empty.
  [[nodiscard]] static knownHosts read(const std::vector<std::string>& files);
  [[nodiscard]] static knownHosts parse(std::string_view text);

  // The offered key of `host` (a name or an address, without brackets) at `port`: known when a
  // line for the host holds it, revoked when a revoked line for the host does (whatever else is
  // on file), mismatch when the host has other keys on file, unknown when it has none.
  [[nodiscard]] hostKeyCheck check(std::string_view host, int port,
                                   const sshPublicKey& offered) const;

  [[nodiscard]] size_t size() const { return lines_.size(); }

 private:
  struct line {
    bool revoked = false;
    std::vector<std::string> patterns;  // comma-separated names, hashed ones as written
    sshPublicKey key;
  };
  void add(std::string_view text);
  [[nodiscard]] static bool matches(const line& l, const std::string& name);
  std::vector<line> lines_;
};

// A public key as ssh-keygen writes it ("type base64 comment"), or nothing.
[[nodiscard]] std::optional<sshPublicKey> parsePublicKey(std::string_view text);

// "host" for port 22, else "[host]:port": how a host is written in and looked up in the files.
[[nodiscard]] std::string knownHostsName(std::string_view host, int port);
// The line that records `key` for the host: the name, the type and the base64 of the key, no
// hashing and no comment.
[[nodiscard]] std::string knownHostsLine(std::string_view host, int port, const sshPublicKey& key);
// "SHA256:" and the unpadded base64 of the SHA-256 of the key's wire encoding.
[[nodiscard]] std::string sshFingerprint(const sshPublicKey& key);
// The host-key algorithms to offer for the keys on file: "ssh-rsa" stands for
// "rsa-sha2-512", "rsa-sha2-256" and "ssh-rsa"; every other type for itself; each once.
[[nodiscard]] std::vector<std::string> hostKeyAlgorithms(const std::vector<sshPublicKey>& keys);
// Appends `line` and a line feed to `file`, first making its folder (0700) and the file (0600)
// when missing. A file whose last line lacks its line feed gets one first, so that two entries
// never fuse.
[[nodiscard]] Status appendKnownHost(const std::string& file, const std::string& line);

}  // namespace vantel::db
