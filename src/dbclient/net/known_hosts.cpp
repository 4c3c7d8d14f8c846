/*
 * Parses known-hosts text into lines of name patterns and a key, judges an offered host key
 * against them, and appends new entries. read and parse both feed add, which keeps only the lines
 * whose key decodes and names its own type; check then runs each line through matches. A lookup
 * uses the name from knownHostsName, the same form knownHostsLine writes, so an appended entry is
 * found again. Parsed lines live in memory only: appending to a file does not change a knownHosts
 * object already read.
 */
#include "dbclient/net/known_hosts.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/unique_fd.h"
#include "dbclient/net/bounded_read.h"
#include "dbclient/sql/ascii.h"

namespace vantel::db {

namespace {

constexpr size_t kFileBytes = size_t{1} << 20;

// The carriage return counts as a blank so that files with CRLF line ends parse; the line feed is
// missing because add has already split the text there.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next blank-separated field of `s`, taken off its front.
std::string_view field(std::string_view& s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  size_t n = 0;
  while (n < s.size() && !blank(s[n])) ++n;
  std::string_view f = s.substr(0, n);
  s.remove_prefix(n);
  return f;
}

std::optional<std::string> fromBase64(std::string_view text) {
  std::string out(text.size(), '\0');
  size_t len = 0;
  // The decoded bytes are fewer than the characters, so a buffer of the text's size is enough.
  // With no end pointer given, libsodium refuses text with any stray character after the base64
  // instead of decoding its front part.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

std::string toBase64(std::string_view bytes, int variant) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  // The buffer has room for a closing NUL, which is cut off here: 32 bytes without padding need 44
  // characters of buffer and leave 43.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The type name at the front of a key's wire encoding (a 4-byte length, then the name).
std::string wireType(std::string_view blob) {
  if (blob.size() < 4) return "";
  const size_t n = (size_t{static_cast<unsigned char>(blob[0])} << 24) |
                   (size_t{static_cast<unsigned char>(blob[1])} << 16) |
                   (size_t{static_cast<unsigned char>(blob[2])} << 8) |
                   static_cast<unsigned char>(blob[3]);
  // Comparing with size minus 4, after the check above, cannot wrap around. The bytes 00 00 00 0b
  // followed by "ssh-ed25519" give that name of 11 characters; a length beyond the data gives the
  // empty string, which callers treat as a mismatch.
  if (n > blob.size() - 4) return "";
  return std::string(blob.substr(4, n));
}

// OpenSSH's host patterns: "*" any run of characters, "?" any one; nothing else is special
// (so "[host]:port" stands for itself).
bool wildcardMatch(std::string_view p, std::string_view s) {
  // star is the place of the latest "*" and mark the point in s up to which it has swallowed text.
  // On a mismatch the star takes one more character and matching resumes after it: "*.b" against
  // "a.b.b" first matches the ".b" in the middle, finds text left over, goes back and matches the
  // last ".b".
  size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// "|1|salt|hash": whether HMAC-SHA1(salt, name) is hash.
bool hashedMatches(std::string_view pattern, const std::string& name) {
  // The caller has already checked for the leading "|1|", so three characters can be removed.
  pattern.remove_prefix(3);
  const size_t bar = pattern.find('|');
  if (bar == std::string_view::npos) return false;
  auto salt = fromBase64(pattern.substr(0, bar));
  auto hash = fromBase64(pattern.substr(bar + 1));
  // 20 bytes is the size of a SHA-1 digest; the check keeps the comparison below inside the
  // decoded hash.
  if (!salt || !hash || hash->size() != 20) return false;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), salt->data(), static_cast<int>(salt->size()),
       reinterpret_cast<const unsigned char*>(name.data()), name.size(), md, &len);
  return len == 20 && std::memcmp(md, hash->data(), 20) == 0;
}

}  // namespace

std::string knownHostsName(std::string_view host, int port) {
  // A port of zero or less counts as the default one. With port 2222, "db" becomes "[db]:2222",
  // which a plain "db" entry does not match.
  if (port == 22 || port <= 0) return std::string(host);
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

std::string knownHostsLine(std::string_view host, int port, const sshPublicKey& key) {
  return knownHostsName(host, port) + " " + key.type + " " +
         toBase64(key.blob, sodium_base64_VARIANT_ORIGINAL);
}

std::string sshFingerprint(const sshPublicKey& key) {
  unsigned char md[32];
  crypto_hash_sha256(md, reinterpret_cast<const unsigned char*>(key.blob.data()), key.blob.size());
  return "SHA256:" + toBase64(std::string_view(reinterpret_cast<const char*>(md), sizeof md),
                              sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
}

std::vector<std::string> hostKeyAlgorithms(const std::vector<sshPublicKey>& keys) {
  std::vector<std::string> out;
  auto add = [&out](const std::string& a) {
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
  };
  for (const auto& k : keys) {
    // An RSA key has the one type "ssh-rsa" but can sign with several hashes, so the stronger
    // algorithms go first. Keys of type ssh-rsa, ssh-ed25519 and ssh-rsa give rsa-sha2-512,
    // rsa-sha2-256, ssh-rsa and ssh-ed25519.
    if (k.type == "ssh-rsa") {
      for (const char* a : {"rsa-sha2-512", "rsa-sha2-256", "ssh-rsa"}) add(a);
    } else {
      add(k.type);
    }
  }
  return out;
}

std::optional<sshPublicKey> parsePublicKey(std::string_view text) {
  const std::string_view type = field(text);
  auto blob = fromBase64(field(text));
  // The type is written twice, as text and inside the key itself, and both have to agree. Anything
  // after the second field is ignored.
  if (type.empty() || !blob || wireType(*blob) != type) return std::nullopt;
  return sshPublicKey{std::string(type), std::move(*blob)};
}

knownHosts knownHosts::read(const std::vector<std::string>& files) {
  knownHosts k;
  for (const auto& f : files) {
    std::string text;
    // A file that fails partway adds nothing, even though text may hold its first bytes.
    if (readBounded(f, kFileBytes, text)) k.add(text);
  }
  return k;
}

knownHosts knownHosts::parse(std::string_view text) {
  knownHosts k;
  k.add(text);
  return k;
}

void knownHosts::add(std::string_view text) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view rest = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    std::string_view first = field(rest);
    if (first.empty() || first[0] == '#') continue;
    line l;
    if (first[0] == '@') {
      if (first == "@revoked") {
        l.revoked = true;
      } else {
        continue;  // "@cert-authority" and markers unknown here never vouch for a key
      }
      first = field(rest);
    }
    const std::string_view type = field(rest);
    const std::string_view encoded = field(rest);
    if (first.empty() || type.empty() || encoded.empty()) continue;
    auto blob = fromBase64(encoded);
    if (!blob || wireType(*blob) != type) continue;
    // Splits at commas and drops empty pieces, so "a,,b" gives "a" and "b". The last piece sets
    // comma to the size, which moves at past it and ends the loop.
    for (size_t at = 0; at <= first.size();) {
      const size_t comma = std::min(first.find(',', at), first.size());
      if (comma > at) l.patterns.emplace_back(first.substr(at, comma - at));
      at = comma + 1;
    }
    if (l.patterns.empty()) continue;
    l.key = {std::string(type), std::move(*blob)};
    lines_.push_back(std::move(l));
  }
}

bool knownHosts::matches(const line& l, const std::string& name) {
  bool selected = false;
  for (const std::string& p : l.patterns) {
    if (p.starts_with("|1|")) {
      if (hashedMatches(p, name)) selected = true;
      continue;
    }
    std::string_view pattern = p;
    const bool negated = !pattern.empty() && pattern[0] == '!';
    if (negated) pattern.remove_prefix(1);
    if (!wildcardMatch(asciiLower(pattern), asciiLower(name))) continue;
    // A negated pattern that matches overrules the whole line, wherever it stands:
    // "*.corp,!db.corp" selects web.corp but not db.corp. A line with negated patterns alone
    // selects nothing.
    if (negated) return false;
    selected = true;
  }
  return selected;
}

hostKeyCheck knownHosts::check(std::string_view host, int port, const sshPublicKey& offered) const {
  const std::string name = knownHostsName(host, port);
  hostKeyCheck out;
  bool known = false;
  for (const line& l : lines_) {
    if (!matches(l, name)) continue;
    if (l.revoked) {
      // Returning at once lets a revocation win over a matching line read earlier, and the loop
      // never stops early on a known key so that a later revocation is still seen. A revoked line
      // with a different key is passed over without joining onFile, so by itself it leaves the
      // host unknown rather than mismatched.
      if (l.key == offered) {
        out.result = hostKeyCheck::verdict::revoked;
        return out;
      }
      continue;
    }
    out.onFile.push_back(l.key);
    if (l.key == offered) known = true;
  }
  out.result = known                ? hostKeyCheck::verdict::known
               : out.onFile.empty() ? hostKeyCheck::verdict::unknown
                                    : hostKeyCheck::verdict::mismatch;
  return out;
}

Status appendKnownHost(const std::string& file, const std::string& line) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(file).parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    // chmod sets the mode whatever the umask is. It is reached only for a folder just made; an
    // existing folder keeps its permissions.
    if (ec || ::chmod(folder.c_str(), 0700) != 0) {
      return Fail("could not create ~/.ssh; check its permissions");
    }
  }
  // Read access is needed for the look at the last byte below, and O_APPEND puts the write at the
  // end of the file. With O_NOFOLLOW the open fails when the file itself is a symbolic link.
  UniqueFd fd(::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return Fail("could not write known_hosts; check its permissions");
  std::string text = line + "\n";
  // A last line without its line feed would run into the new entry.
  struct stat st {};
  // Starting from a line feed means that an empty file, or one whose last byte cannot be read,
  // gets no extra one.
  char last = '\n';
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0 &&
      ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
    text.insert(text.begin(), '\n');
  }
  if (::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return Fail("could not write known_hosts; check its permissions");
  }
  // Some file systems report a failed write only on close, so its result counts. release gives up
  // ownership first, so that the descriptor is not closed twice.
  if (::close(fd.release()) != 0) return Fail("could not write known_hosts; check its permissions");
  return Ok();
}

}  // namespace vantel::db
