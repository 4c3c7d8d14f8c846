// Editor assistance of a tab: SQL completion up to its request and its answer, formatting the
// draft, opening and saving SQL files, and the audit-log export. All UI thread, except the
// completion task, which runs on the tab's request worker.
#pragma once

#include "app/loop/completion.h"
#include "app/loop/driver.h"
#include "app/loop/editor_calls.h"
#include "app/loop/request.h"
#include "base/context.h"
#include "dbclient/core/workspace.h"

namespace vantel::app {}  // namespace vantel::app
