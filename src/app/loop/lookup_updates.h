// The answers of the connection dialog's AWS look-ups as a completion carries them: SSM targets,
// AWS profiles, database secrets and RDS databases.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dbclient/net/aws_cli.h"
#include "dbclient/net/db_secrets.h"
#include "dbclient/net/rds_discovery.h"
#include "dbclient/net/ssm_targets.h"

namespace vantel::app {

// One SSM target list: the targets in order and the one in the database's VPC.
struct targetList {
  std::vector<db::SSMTarget> targets;
  std::string suggested;
};

// An AWS look-up's result for the dialog. `sso` is the action code that needs an AWS SSO
// sign-in first, or 0.
struct awsUpdate {
  std::vector<db::AWSProfile> profiles;
  std::optional<targetList> targets;  // absent: no list was made this time
  int sso = 0;
};

struct secretsUpdate {
  std::optional<std::vector<db::DBSecret>> secrets;  // absent: no list was made
  int sso = 0;
};

struct rdsUpdate {
  db::RDSDiscovery discovery;
};

}  // namespace vantel::app
