// A tab's entries in the audit log. A log that cannot be written is shown on the tab; the action
// itself goes on.
#include "app/requests.h"
#include "dbclient/core/params.h"
#include "dbclient/core/text.h"
#include "gui/gui.h"

namespace vantel::app {
namespace {

// Without an audit log the entry is dropped silently.
void append(driver& d, const conn& c, desktop::audit::Entry e) {
  if (!d.audit) return;
  if (Status s = d.audit->Append(std::move(e)); !s) {
    // The message goes to the connection in use, so the tab's slot is selected just for it and
    // deselected with -1.
    gui_conn_use(c.slot);
    workspaceMessage("The audit log could not be written: " + db::ErrorText(s));
    gui_conn_use(-1);
  }
}

}  // namespace

// Overwrites only what the tool call knows; the identity fields and Actor stay as they were in
// `base`.
desktop::audit::Entry toolAuditEntry(desktop::audit::Entry base, const agent::AuditEntry& a) {
  base.Action = a.Tool;
  base.SQL = a.SQL;
  base.Rows = a.Rows;
  base.Outcome = a.Outcome;
  base.Error = a.Error;
  base.Reason = a.Reason;
  return base;
}

// Starts from the tab's identity and adds the details of one action.
void recordAudit(driver& d, const conn& c, const std::string& actor, const std::string& action,
                 const std::string& sql, std::int64_t rows, const std::string& outcome,
                 const std::string& error) {
  desktop::audit::Entry e = auditIdentity(c);
  e.Actor = actor;
  e.Action = action;
  e.SQL = sql;
  e.Rows = rows;
  e.Outcome = outcome;
  e.Error = error;
  append(d, c, std::move(e));
}

void recordScriptAudit(driver& d, const conn& c, const std::string& actor,
                       const std::string& action, const std::vector<db::Response>& statements) {
  // Writes one entry per statement, in script order. A status of "UPDATE 3" is logged as
  // "confirmed, UPDATE 3", and a statement's error goes in its own field.
  for (const db::Response& r : statements) {
    std::string sql = r.Query;
    if (std::string note = db::ParamsNote(r.Params); !note.empty()) sql += "\n" + note;
    recordAudit(d, c, actor, action, sql, r.Affected, "confirmed, " + r.Status, r.Error);
  }
}

}  // namespace vantel::app
