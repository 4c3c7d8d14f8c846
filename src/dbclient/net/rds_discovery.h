// Finding the databases of an AWS profile and region that a built-in engine can open: RDS
// instances, the endpoints of Aurora clusters, RDS Proxies and their extra endpoints, each with
// what a connection profile needs and the SSM target that could reach it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "dbclient/net/ssm_targets.h"

namespace vantel::db {

inline constexpr std::size_t kMaxRDSDatabases = 200;

struct RDSDatabase {
  std::string Name;
  std::string Kind;  // "instance", "writer", "reader", "custom", "proxy" or "proxy reader"
  std::string Status;
  std::string Engine;  // the engine ID
  std::string Host;
  std::string Port;
  std::string Region;
  std::string Database;
  std::string Username;
  std::string VPC;
  bool Public = false;
  bool IAM = false;
  std::string SecretARN;
  std::string Target;
  std::string TargetLabel;
};

struct RDSDiscovery {
  std::vector<RDSDatabase> Databases;  // sorted by name
  std::vector<SSMTarget> Targets;
  std::string Note;
};

// Only the instance listing can fail the discovery; the other look-ups leave a note.
[[nodiscard]] Result<RDSDiscovery> DiscoverRDS(const Context& ctx, std::string_view profile,
                                               std::string_view region);

}  // namespace vantel::db
