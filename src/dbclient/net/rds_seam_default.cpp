#include "dbclient/net/rds_seam.h"

namespace vantel::db {

bool isRDSHost(std::string_view) { return false; }

std::string rdsCABundle() { return {}; }

}  // namespace vantel::db
