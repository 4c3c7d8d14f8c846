// The origins of a read the user ran, named when the user shares one of its cells with the
// agent: an ordinary read reaches the grid without the catalog read that names them, so only a
// shared cell pays for it. A column whose origin stays unnamed counts as unknown and is hidden
// under any privacy rule.
#pragma once

#include <cstdint>
#include <vector>

#include "base/context.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

class Workspace;

// Names the origins of `columns`, read on the workspace's connection `sessionID`, on its
// read-only session, as a tool read names its own. They stay unknown for a read of an earlier
// connection, inside an open PostgreSQL transaction (a failed read would end it) and where the
// names could not be read.
void NameSharedOrigins(Workspace& w, const Context& ctx, uint64_t sessionID,
                       std::vector<Column>& columns);

// Leaves every origin of `columns` unchecked: one known by number stays nameless, one the engine
// named may be a view or a common table expression.
void LeaveOriginsUnknown(std::vector<Column>& columns);

}  // namespace vantel::db
