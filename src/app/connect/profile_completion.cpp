// Applying a profile action's completion on the UI thread: the stores that forget a deleted
// profile, the saved screens a duplicate inherits, the project, the form and its baseline, the
// lists, the AWS and SSH state, and the form's status line.
#include "app/connect/connection_form.h"
#include "app/connect/profile_actions.h"
#include "app/connect/profile_lists.h"
#include "app/loop/driver.h"
#include "app/loop/with_string.h"
#include "app/loop/workspace_capture.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_connections.h"
#include "gui/gui_updates.h"

namespace vantel::app {
namespace {

void forgetProfile(driver& d, const std::string& id) {
  d.state.Workspaces.erase(id);
  if (d.chats) (void)d.chats->clear(id);
  if (d.history) d.history->remove(id);
  if (d.notes) (void)d.notes->set(id, {});
  if (d.state.ProfileID == id) d.state.ProfileID.clear();
  for (const auto& c : d.slots)
    if (c && c->profileID == id) c->profileID.clear();
}

// The copy keeps only the agent settings of its source's saved screens.
void inheritAgentSettings(driver& d, const std::string& from, const std::string& copy) {
  const store::connectionWorkspace* source = nullptr;
  if (auto it = d.state.Workspaces.find(from); it != d.state.Workspaces.end()) {
    source = &it->second;
  } else if (d.state.ProfileID == from) {
    source = &d.state;
  }
  if (!source || (source->AgentAccess.empty() && !source->AgentMask && source->AgentDeny.empty()))
    return;
  store::connectionWorkspace fresh;
  (void)newWorkspace(fresh);
  fresh.AgentAccess = source->AgentAccess;
  fresh.AgentMask = source->AgentMask;
  fresh.AgentDeny = source->AgentDeny;
  d.state.Workspaces[copy] = std::move(fresh);
}

}  // namespace

void applyProfileCompletion(driver& d, completion& done) {
  if (!done.deletedProfile.empty()) forgetProfile(d, done.deletedProfile);
  if (!done.duplicatedFrom.empty() && done.profile)
    inheritAgentSettings(d, done.duplicatedFrom, done.profile->ID);
  if (done.project) {
    std::lock_guard hold(*d.profileLock);
    d.project = std::move(*done.project);
    d.projectPath = d.project->dir;
    done.project.reset();
    d.snippetsValid = false;  // the shared snippets are the new project's
  }
  noteSavedProfile(done.autosaved ? &*done.autosaved : nullptr, done.left ? &*done.left : nullptr,
                   d.formBaseline);
  if (done.profile) {
    connectionToC(done.password, done.passphrase, done.shared, *done.profile);
    if (done.action != GUI_ACTION_IMPORT_CONNECTION_URL) d.formBaseline = readConnectionForm();
  }
  {
    std::lock_guard hold(*d.profileLock);
    profilesToC(&d.profiles, d.project ? &*d.project : nullptr);
  }
  if (done.aws) toC(*done.aws);
  if (done.rds) toC(*done.rds);
  if (done.secrets) toC(*done.secrets);
  d.sshTrust = done.sshTrust;
  d.sshThen = done.sshTrust ? done.sshThen : 0;
  gui_ssh_trust(d.sshThen);
  withString(done.notice, gui_connection_status);
}

}  // namespace vantel::app
