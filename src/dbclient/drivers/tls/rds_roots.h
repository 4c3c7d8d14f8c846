// The certificate authorities that verify Amazon RDS servers: the system's trusted roots plus
// the RDS root authorities this build carries. TLS libraries here take a CA file, so the pool is
// one private temporary PEM file, written once and removed when the process ends. Which hosts are
// RDS servers is told here too, since the drivers choose the pool by it.
#pragma once

#include <string>
#include <string_view>

namespace vantel::db {

// True when `host` (any case, one final dot allowed) is an RDS endpoint name of the standard or
// the China partition.
[[nodiscard]] bool isRDSHost(std::string_view host);

// The PEM text of the RDS certificate authorities built into the executable.
[[nodiscard]] std::string_view rdsCABundleBuiltIn();

// The PEM text of the RDS certificate authorities in use (the built-in ones, or a test's).
[[nodiscard]] std::string rdsCABundle();

// The CA file of the pool: the system's roots, then the RDS authorities. Made on first use and
// shared for the rest of the run; empty when it cannot be written.
[[nodiscard]] std::string rdsRootCAs();

// Tests: replaces the RDS authorities (empty restores the built-in ones); the next rdsRootCAs
// makes a new file.
void setRDSBundleForTest(std::string pem);

}  // namespace vantel::db
