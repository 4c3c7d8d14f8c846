// The system's trusted root certificates: the bundle file that verified TLS uses when a
// connection names no CA file, and the same roots as PEM text for client programs that need a
// CA file of their own.
#pragma once

#include <string>
#include <string_view>

namespace vantel::db {

// The system CA bundle file: SSL_CERT_FILE when set, else the distribution's bundle.
[[nodiscard]] std::string systemCABundle();

// Every certificate of the system bundle, in the bundle's order, one PEM block of type
// CERTIFICATE each (base64 in lines of 64 characters); a certificate listed twice is written
// twice. Empty when the bundle cannot be read or holds no certificate; it never fails otherwise.
[[nodiscard]] std::string systemRootsPEM();

// `pem` in a new private file ".vantel-ca-<random>.pem" of the temporary folder; empty when
// `pem` is empty or the file cannot be written. The caller removes it.
[[nodiscard]] std::string writeTempCA(std::string_view pem);

}  // namespace vantel::db
