// A tab's entries in the audit log. A log that cannot be written is shown on the tab; the action
// itself goes on.
#include "app/loop/requests.h"
#include "dbclient/sql/params.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"

namespace vantel::app {
namespace {

// Takes the entry by value and overwrites these six fields only, so the profile name, profile ID
// and environment set by auditIdentity stay as they were.
desktop::audit::Entry entryOf(desktop::audit::Entry e, const std::string& actor,
                              const std::string& action, std::string sql, std::int64_t rows,
                              std::string outcome, const std::string& error) {
  e.Actor = actor;
  e.Action = action;
  e.SQL = std::move(sql);
  e.Rows = rows;
  e.Outcome = std::move(outcome);
  e.Error = error;
  return e;
}

}  // namespace

// Does nothing on success. On failure the screens' target is left at -1, so a caller that goes on
// to use the tab's screens must address it again.
void showAuditStatus(const conn& c, const Status& s) {
  if (s) return;
  gui_conn_use(c.slot);
  workspaceMessage("The audit log could not be written: " + db::ErrorText(s), notice::error);
  gui_conn_use(-1);
}

// Unlike entryOf, this keeps the actor already in `base` and also carries over the tool call's
// reason.
desktop::audit::Entry toolAuditEntry(desktop::audit::Entry base, const agent::AuditEntry& a) {
  base.Action = a.Tool;
  base.SQL = a.SQL;
  base.Rows = a.Rows;
  base.Outcome = a.Outcome;
  base.Error = a.Error;
  base.Reason = a.Reason;
  return base;
}

void recordAudit(driver& d, const conn& c, const std::string& actor, const std::string& action,
                 const std::string& sql, std::int64_t rows, const std::string& outcome,
                 const std::string& error) {
  // Without an audit log nothing is recorded and no message appears.
  if (d.audit)
    showAuditStatus(
        c, d.audit->Append(entryOf(auditIdentity(c), actor, action, sql, rows, outcome, error)));
}

// Builds one entry per response, in order, all sharing the identity in `as`. It touches neither
// tab nor log.
std::vector<desktop::audit::Entry> scriptAuditEntries(const desktop::audit::Entry& as,
                                                      const std::string& actor,
                                                      const std::string& action,
                                                      const std::vector<db::Response>& statements) {
  std::vector<desktop::audit::Entry> entries;
  entries.reserve(statements.size());
  for (const db::Response& r : statements) {
    std::string sql = r.Query;
    // The parameter note goes on its own line below the SQL; an empty note adds nothing.
    if (std::string note = db::ParamsNote(r.Params); !note.empty()) sql += "\n" + note;
    // A status of "UPDATE 3" gives the outcome "confirmed, UPDATE 3"; a statement's error goes in
    // its own field beside it.
    entries.push_back(
        entryOf(as, actor, action, std::move(sql), r.Affected, "confirmed, " + r.Status, r.Error));
  }
  return entries;
}

// A script's entries go to the file in one write, so a long script costs one open of it.
void recordScriptAudit(driver& d, const conn& c, const std::string& actor,
                       const std::string& action, const std::vector<db::Response>& statements) {
  if (!d.audit) return;
  showAuditStatus(
      c, d.audit->AppendAll(scriptAuditEntries(auditIdentity(c), actor, action, statements)));
}

}  // namespace vantel::app
