// Commits a confirmed grid edit plan on the tab's writer: one transaction, or one step of the
// user's open transaction, in which every statement must change exactly one row.
#pragma once

#include "base/context.h"
#include "dbclient/core/request.h"
#include "dbclient/core/workspace.h"
#include "dbclient/writes/edit_plan.h"

namespace vantel::db {

// Runs `plan` within 15 s. Never fails as a call: the answer's Error holds the failure, its
// Committed says the plan ran (also inside an open transaction, where nothing is committed
// yet), and cached pages are dropped either way.
[[nodiscard]] Response ApplyEdits(Workspace& workspace, const Context& ctx, const EditPlan& plan);

}  // namespace vantel::db
