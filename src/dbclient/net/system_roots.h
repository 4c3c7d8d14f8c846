// The system's trusted root certificates: the bundle file that verified TLS uses when a
// connection names no CA file, and the same roots as PEM text for client programs that need a
// CA file of their own.
#pragma once

#include <string>

namespace vantel::db {

// The system CA bundle file: SSL_CERT_FILE when set, else the distribution's bundle.
[[nodiscard]] std::string systemCABundle();

// Every certificate of the system bundle, in the bundle's order, one PEM block of type
// CERTIFICATE each (base64 in lines of 64 characters); a certificate listed twice is written
// twice. Empty when the bundle cannot be read or holds no certificate; it never fails otherwise.
[[nodiscard]] std::string systemRootsPEM();

}  // namespace vantel::db
