// The lists of the open-connection dialog: saved profiles with the open project and its export
// list, AWS profiles, SSH host aliases, and the results of the AWS look-ups (SSM targets,
// database secrets, RDS databases) worded for the user.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/connect_calls.h"
#include "app/loop/lookup_updates.h"
#include "base/context.h"
#include "base/error.h"
#include "dbclient/drivers/profile.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/db_secrets.h"
#include "dbclient/net/rds_discovery.h"
#include "dbclient/net/ssm_targets.h"

namespace vantel::store {
class profileStore;
class project;
}  // namespace vantel::store

namespace vantel::app {

// The look-ups' deadline, fresh for each look-up.
inline constexpr auto kLookupDeadline = std::chrono::seconds(45);
[[nodiscard]] inline CancelableContext lookupContext(const Context& parent) {
  return WithTimeout(parent, kLookupDeadline);
}

// One line: engine, address, TLS mode and route; a file engine's path.
[[nodiscard]] std::string exportSummary(const db::Profile& profile);

void toC(const awsUpdate& update);
void toC(const secretsUpdate& update);
void toC(const rdsUpdate& update);

struct targetsLookup {
  awsUpdate update;
  std::string notice;
  Status error;
};
struct secretsLookup {
  secretsUpdate update;
  Status error;
};
struct rdsLookup {
  awsUpdate update;
  std::optional<rdsUpdate> rds;
  std::string notice;
  Status error;
};

// The look-ups for a profile's AWS settings; they touch nothing of the screens.
[[nodiscard]] targetsLookup listTargets(const Context& ctx, const db::Profile& profile);
[[nodiscard]] secretsLookup listSecrets(const Context& ctx, const db::Profile& profile);
[[nodiscard]] rdsLookup discoverRDS(const Context& ctx, const db::Profile& profile);

}  // namespace vantel::app
