// Confirmed writes that run outside a script (grid edits, structure changes, imports) kept in
// the query history next to their audit lines, as every statement the user runs is.
#pragma once

#include <cstdint>
#include <string>

#include "dbclient/writes/script_run.h"

namespace vantel::app {

struct conn;
struct driver;

// One history entry of the tab's connection: "OK", or "Error / cancelled" when `failed`; rows
// and milliseconds -1 where unknown.
void recordWriteHistory(driver& d, const conn& c, bool failed, std::int64_t rows, double ms,
                        const std::string& sql);

// The statements of a confirmed structure change as one entry: "OK" when it committed.
void recordStructureHistory(driver& d, const conn& c, const db::ScriptResult& s);

}  // namespace vantel::app
