#include "dbclient/net/system_roots.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>

namespace vantel::db {

std::string systemCABundle() {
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
    if (cert == nullptr) break;
    const int ok = PEM_write_bio_X509(out.get(), cert);
    X509_free(cert);
    if (ok != 1) break;
  }
  char* data = nullptr;
  const long n = BIO_get_mem_data(out.get(), &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

}  // namespace vantel::db
