// The Secrets Manager secrets a connection can sign in with: those RDS manages for the master
// users of clusters and instances (with the endpoints they sign in to), then the account's other
// secrets, database-looking ones first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vantel::db {

inline constexpr std::size_t kMaxDBSecrets = 200;

struct DBSecret {
  std::string ARN;
  std::string Label;
  std::vector<std::string> Hosts;  // lower-cased RDS endpoints; empty when RDS does not manage it

  friend bool operator==(const DBSecret&, const DBSecret&) = default;
};

// The secrets of the profile and region (an empty region: the host's RDS region, else the
// profile's). The RDS look-ups only add entries; the account listing's failure is returned only
// when nothing was found.
[[nodiscard]] Result<std::vector<DBSecret>> ListDBSecrets(const Context& ctx,
                                                          std::string_view profile,
                                                          std::string_view region,
                                                          std::string_view host);

// A secret's short name: the ARN's part after its last colon, without the six-character suffix
// Secrets Manager appends after a hyphen.
[[nodiscard]] std::string secretName(std::string_view arn);

}  // namespace vantel::db
