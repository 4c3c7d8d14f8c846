/*
 * Answers requests for the RDS certificate bundle with empty text.
 */
#include "dbclient/net/rds_seam.h"

namespace vantel::db {

std::string rdsCABundle() { return {}; }

}  // namespace vantel::db
