// Confirmed writes that run outside a script (grid edits, structure changes, imports) kept in
// the query history next to their audit lines, as every statement the user runs is.
#pragma once

#include <cstdint>
#include <string>

#include "app/writes/writes.h"
#include "dbclient/writes/script_run.h"

namespace vantel::app {

struct conn;
struct driver;

// The statements of a confirmed structure change as one entry: "OK" when it committed.
void recordStructureHistory(driver& d, const conn& c, const db::ScriptResult& s);

}  // namespace vantel::app
