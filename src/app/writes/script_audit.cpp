/*
 * Keeps a script's audit in two forms, the entries and their encoded lines, and chooses between
 * them when the run is applied. prepareScript fills both on the worker; writeScriptAudit appends
 * the lines if actor and identity are still the same, and otherwise corrects the entries and
 * appends those.
 */
#include "app/writes/script_audit.h"

#include <utility>

#include "app/loop/requests.h"
#include "app/writes/script_tabs.h"
#include "gui/gui_action_codes.h"

namespace vantel::app {
namespace {

// These are the fields writeScriptAudit rewrites, along with the actor; a field added to one place
// is needed in the other.
bool sameIdentity(const desktop::audit::Entry& a, const desktop::audit::Entry& b) {
  return a.Profile == b.Profile && a.ProfileID == b.ProfileID && a.Environment == b.Environment;
}

}  // namespace

std::string scriptActor(const conn& c, const std::string& source) {
  // The gateway is asked first, so it wins if both proposals match. The text must be equal: a
  // proposal the user has edited counts as the user's.
  if (c.gatewayWrite && c.gatewayWrite->write == source) return "mcp:" + c.gatewayWrite->client;
  return !c.agentWrite.empty() && c.agentWrite == source ? "agent" : "user";
}

void prepareScript(completion& done, const desktop::audit::Entry& as, const std::string& actor) {
  db::ScriptResult& s = *done.script;
  preparedScript p;
  p.outcome = s.Outcome;
  if (done.action == GUI_ACTION_RUN_SCRIPT) {
    p.as = as;
    p.actor = actor;
    p.entries = scriptAuditEntries(as, actor, "write", s.Statements);
    p.lines = desktop::audit::Encode(p.entries);
  }
  // Comes after the audit entries are made, because it drops statements that they have to cover.
  scriptTabs(s);
  done.prepared = std::move(p);
}

void writeScriptAudit(driver& d, const conn& c, preparedScript& p, const std::string& actor) {
  if (!d.audit) return;
  const desktop::audit::Entry now = auditIdentity(c);
  if (actor == p.actor && sameIdentity(now, p.as)) {
    showAuditStatus(c, d.audit->AppendEncoded(std::move(p.lines)));
    return;
  }
  // The tab was renamed or the proposal changed while the script ran: the entries keep their
  // times and take who and where the run is applied under.
  for (desktop::audit::Entry& e : p.entries) {
    e.Profile = now.Profile;
    e.ProfileID = now.ProfileID;
    e.Environment = now.Environment;
    e.Actor = actor;
  }
  showAuditStatus(c, d.audit->AppendAll(std::move(p.entries)));
}

}  // namespace vantel::app
