// The one read that other parts of the program (the agent's tools, the foreign-key list) make
// on a tab's connection: a single read-only statement on the tab's read-only session, answered
// as a Response that carries every refusal and error in its Error.
#pragma once

#include <string>

#include "base/context.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/records.h"

namespace vantel::db {

class Workspace;

// Runs `statement` on the workspace's read-only session: the read-only check, the statement's
// row limit (1,000 when 0) and byte budget (8 MiB when 0), the profile's query timeout. A read
// while the writer holds an open transaction runs on a connection of its own, so it never sees
// uncommitted rows. Takes the next dataset id; never fails as a call.
[[nodiscard]] Response ReadStatement(Workspace& workspace, const Context& ctx,
                                     const Statement& statement);

// The suffix that bounds a read to `n` rows on `dialect`.
[[nodiscard]] std::string boundedRows(std::string_view dialect, int n);

}  // namespace vantel::db
