// The writes area: Run All and script reviews, write reviews and their completions, pending edits,
// the structure editor's writes and the write history. This header is what the other areas call in
// it (the catalog push and stale marks after a write, the script tabs' draft positions and the
// write history); its other headers stay its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/driver.h"
#include "app/loop/writes_calls.h"
#include "dbclient/core/request.h"
#include "dbclient/drivers/values.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/writes/script_run.h"

namespace vantel::app {

// writes/script_runs.cpp
// Shared steps after a write: the table list and catalog to the screens, and the retained
// table tabs marked stale from now on.
void catalogPush(driver& d, conn& c);

void markStale(driver& d, conn& c);

// writes/script_tabs.cpp
// Moves positions of statements split from a text starting at 1-based `base` of the draft into
// the draft; a base below 1 makes every position unknown.
void atDraft(std::vector<db::ScriptStatement>& statements, int base);

// writes/write_history.cpp
// One history entry of the tab's connection: "OK", or "Error / cancelled" when `failed`; rows
// and milliseconds -1 where unknown.
void recordWriteHistory(driver& d, const conn& c, bool failed, std::int64_t rows, double ms,
                        const std::string& sql);

}  // namespace vantel::app
