/*
 * Finds the system's CA bundle, re-encodes its certificates as PEM text, and writes PEM text to a
 * private temporary file. Failures come back as an empty string rather than an error, so callers
 * must test for one. The functions keep no state between calls.
 */
#include "dbclient/drivers/tls/system_roots.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "base/random.h"
#include "base/unique_fd.h"

namespace vantel::db {

std::string systemCABundle() {
  // A variable that is set but empty counts as unset.
  if (const char* f = std::getenv("SSL_CERT_FILE"); f != nullptr && *f != '\0') return f;
  return "/etc/ssl/certs/ca-certificates.crt";
}

std::string systemRootsPEM() {
  const std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(systemCABundle().c_str(), "r"),
                                                     &BIO_free);
  if (!in) return {};
  const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
  if (!out) return {};
  // Each certificate is decoded and written again, so the text holds only whole CERTIFICATE
  // blocks in the standard layout; the walk ends at the first block that does not decode.
  for (;;) {
    X509* cert = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr);
    // The end of the bundle also arrives here as null, so certificates gathered so far are kept.
    if (cert == nullptr) break;
    const int ok = PEM_write_bio_X509(out.get(), cert);
    X509_free(cert);
    if (ok != 1) break;
  }
  char* data = nullptr;
  const long n = BIO_get_mem_data(out.get(), &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

std::string writeTempCA(std::string_view pem) {
  if (pem.empty()) return {};
  std::error_code ec;
  const std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec) return {};
  for (int attempt = 0; attempt < 10'000; ++attempt) {
    std::string path =
        dir + "/.vantel-ca-" + std::to_string(RealRandom()->Next() % 1'000'000'000'000) + ".pem";
    // O_EXCL refuses a name that already exists, which sends the loop to another random name; mode
    // 0600 limits the file to its owner.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return {};
    }
    std::string_view rest = pem;
    while (!rest.empty()) {
      const ssize_t n = ::write(fd.get(), rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    // release() gives up ownership before the close, so the destructor does not close the
    // descriptor twice. A failed close counts as a failed write, and the partial file is removed.
    if (!rest.empty() || ::close(fd.release()) != 0) {
      (void)::unlink(path.c_str());
      return {};
    }
    return path;
  }
  return {};
}

}  // namespace vantel::db
