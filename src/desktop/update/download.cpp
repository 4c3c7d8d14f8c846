/*
 * Streams an archive to disk while hashing it, and reports success once byte count and SHA-256
 * both agree with the signed values. The callback given to `get` counts, hashes and writes chunk
 * by chunk, so nothing here holds the whole archive. After the stream the file is closed, a
 * transfer failure is worded for the user, then length and digest are compared in that order. The
 * file may be used only after Ok, since a failed call can leave partial or wrong content behind.
 */
#include "desktop/update/download.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;

// Ends the transfer at the chunk that crosses the signed size.
inline constexpr ErrorKind kLarger{"the download is larger than signed"};

std::string ToHex(const unsigned char* p, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
  return out;
}

// Letter case is ignored because ToHex writes lower case while a manifest may spell the digest in
// upper case.
bool SameHex(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

Status WriteAll(int fd, std::string_view chunk, const fs::path& file) {
  // write may take only part of a chunk: of 100 bytes it may accept 60, and the next turn offers
  // the other 40 from offset 60.
  for (std::size_t done = 0; done < chunk.size();) {
    ssize_t w = ::write(fd, chunk.data() + done, chunk.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return Fail(fmt::format("write {}: {}", file.string(), std::strerror(errno)));
    done += static_cast<std::size_t>(w);
  }
  return Ok();
}

}  // namespace

Status download(const Context& ctx, const HttpClient& client, const noun& what,
                const Archive& archive, const fs::path& file, const progressFn& progress) {
  const std::string larger =
      fmt::format("the {} download is larger than the signed {} says; it was discarded", what.thing,
                  what.manifest);
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail(fmt::format("create {}: {}", file.string(), std::strerror(errno)));
  crypto_hash_sha256_state sha;
  crypto_hash_sha256_init(&sha);
  std::int64_t total = 0;
  Status got = get(ctx, client, archive.URL, what, [&](std::string_view chunk) -> Status {
    total += static_cast<std::int64_t>(chunk.size());
    // Tested before hashing and writing: with Size 100, chunks of 60 and 50 make 110, so the
    // second fails and the file stays at 60 bytes.
    if (total > archive.Size) return Fail(Error::Of(kLarger, larger));
    crypto_hash_sha256_update(&sha, reinterpret_cast<const unsigned char*>(chunk.data()),
                              chunk.size());
    VANTEL_TRY_STATUS(WriteAll(fd, chunk, file));
    if (progress) progress(total, archive.Size);
    return Ok();
  });
  // Closed before the result is looked at, so no return below leaks the descriptor; errno is kept
  // because later calls may change it.
  const int close_errno = ::close(fd) == 0 ? 0 : errno;
  if (!got) {
    const Error& e = got.error();
    // The client's own limit stands in for the size check when a server announces more.
    if (e.Is(kLarger) || e.Is(kHttpResponseTooLarge)) return Fail(larger);
    // Must follow the kLarger test, because `get` tags a failure of the callback as kBodyFailed
    // too; write errors from WriteAll therefore arrive here.
    if (e.Is(kBodyFailed)) {
      return Fail(
          Error::Wrap(fmt::format("the {} download failed", what.thing), std::move(got).error()));
    }
    return Fail(
        Error::Wrap(fmt::format("could not download the {}", what.thing), std::move(got).error()));
  }
  if (total < archive.Size) {
    return Fail(fmt::format("the {} download is incomplete; it was discarded", what.thing));
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&sha, digest);
  const std::string hex = ToHex(digest, sizeof digest);
  if (!SameHex(hex, archive.SHA256)) {
    return Fail(fmt::format("the {}'s SHA-256 {} does not match the signed {}; it was discarded",
                            what.thing, hex, what.manifest));
  }
  if (close_errno != 0) {
    return Fail(fmt::format("close {}: {}", file.string(), std::strerror(close_errno)));
  }
  return Ok();
}

}  // namespace vantel::desktop::update
