// What the client-tool connections ask of the AWS sign-in code: whether a host is an Amazon RDS
// endpoint and the RDS certificate-authority bundle. The AWS code provides these functions;
// until it does, a plain default stands in (no host is RDS, the bundle is empty).
#pragma once

#include <string>
#include <string_view>

namespace vantel::db {

// True when `host` is an Amazon RDS endpoint name.
[[nodiscard]] bool isRDSHost(std::string_view host);

// The PEM text of the RDS certificate authorities; empty when this build carries none.
[[nodiscard]] std::string rdsCABundle();

}  // namespace vantel::db
