/*
 * Adds writes to the connection's history, folding all statements of a structure change into one
 * entry with joined text and summed rows and time.
 */
#include "app/writes/write_history.h"

#include "app/editor/editor.h"
#include "app/loop/conn.h"
#include "app/loop/driver.h"

namespace vantel::app {

void recordWriteHistory(driver& d, const conn& c, bool failed, std::int64_t rows, double ms,
                        const std::string& sql) {
  // A structure run without statements has no text and so leaves no entry.
  if (!d.history || sql.empty()) return;
  (void)addHistory(*d.history, c.profileID,
                   historyRun{d.services.clock->Now(), failed ? "Error / cancelled" : "OK",
                              failed ? -1 : rows, ms, sql});
}

void recordStructureHistory(driver& d, const conn& c, const db::ScriptResult& s) {
  std::string sql;
  std::int64_t rows = 0;
  double ms = 0;
  for (const db::Response& r : s.Statements) {
    if (!sql.empty()) sql += ";\n";
    sql += r.Query;
    // Negative counts are skipped: 3, -1 and 2 give 5.
    if (r.Affected > 0) rows += r.Affected;
    ms += r.DurationMS;
  }
  // The wording of Outcome matters: "failed" in it marks even a committed run as an error, with -1
  // rows.
  const bool failed = !s.Committed || s.Outcome.find("failed") != std::string::npos;
  recordWriteHistory(d, c, failed, rows, ms, sql);
}

}  // namespace vantel::app
