// The profile actions on the tab's request worker: the autosave of the form left behind, then
// the action itself on the stores, the project, the AWS and SSH services or a test connection,
// each ending with the notice for the dialog's status line.
#include "app/connect/profile_actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "app/connect/connection_form.h"
#include "app/connect/profile_lists.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/config.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/profile_config.h"
#include "dbclient/net/ssh_tunnel.h"
#include "dbclient/sql/text.h"
#include "gui/gui_action_codes.h"
#include "stores/private_file.h"
#include "stores/profile_store.h"
#include "stores/project.h"
#include "stores/secrets.h"

namespace vantel::app {
namespace {

// Bounds only the test that follows an AWS sign-in; the test action itself runs under the caller's
// context.
constexpr auto kSignedInTest = std::chrono::seconds(15);

constexpr const char* kTested =
    "Connection test succeeded. Independent read-only session closed; active connection and SQL "
    "draft unchanged.";
constexpr const char* kDeleted =
    "Profile, saved workspace, saved agent chats and opted-in credential removed. Active "
    "connection and drafts unchanged.";
constexpr const char* kImported =
    "Safe fields imported. Review TLS and credentials before Test or Open.";
constexpr const char* kTrusted =
    "SSH host key added to known_hosts. Choose Open read-only to connect.";
constexpr const char* kTrustedTested =
    "SSH host key added to known_hosts. Connection test succeeded; independent read-only session "
    "closed.";
// Starts with a space because it is appended to the load notice.
constexpr const char* kTargetChanged =
    " Your saved credentials were not filled in: the project changed where this profile connects "
    "since you saved them. Enter them; they are saved when you leave the profile.";
constexpr ErrorKind kNoProject{"open a project folder first"};
constexpr ErrorKind kChooseProfile{"choose a saved profile first"};
constexpr ErrorKind kNoStore{"profile storage is unavailable; demo mode never saves profiles"};
constexpr ErrorKind kSignInCancelled{"AWS SSO sign-in cancelled"};
constexpr ErrorKind kNothingToTrust{"no SSH host key waits to be trusted"};

// One action's run: its inputs and what it has set so far.
struct actionRun {
  // The references are borrowed from runProfileAction's arguments, so a run must not outlive that
  // call.
  const Context& ctx;
  const profileWork& w;
  const request& r;
  completion& out;
  // Stays Ok unless an action sets it. On failure runProfileAction replaces the notice with the
  // error text, which is why several actions can write their success notice before looking at the
  // result.
  Status error = Ok();

  store::project* project() const { return w.project && *w.project ? &**w.project : nullptr; }
  bool storePresent() const { return w.profiles && w.profiles->present(); }
  // The open project's shared-profile count; the caller holds the lock.
  std::size_t sharedCount() const {
    // Without an open project the count is 0 and rows map straight to store indexes.
    store::project* p = project();
    return p ? p->profiles().size() : 0;
  }
  // The store index of the selected row; the caller holds the lock. Negative rows give an
  // index past every store.
  std::size_t storeIndex() const {
    if (r.profileIndex < 0) return SIZE_MAX;
    // The list shows the project's shared profiles first: with 3 of them, row 5 is store index 2.
    // A shared row wraps round in unsigned arithmetic, so row 1 gives SIZE_MAX - 1, also far past
    // the end.
    return static_cast<std::size_t>(r.profileIndex) - sharedCount();
  }
};

// The config of the request's connection: its path alone, or a structured form's profile.
Result<db::Config> configOf(const request& r) {
  // Typed passwords enter the config only for a structured form; a URL is used exactly as the
  // request holds it.
  if (r.structured) return db::ConfigOf(r.profile, r.password, r.passphrase);
  db::Config c;
  c.Path = r.req.Path;
  return c;
}

// A test with the request's connection; an unknown host key asks for trust with 26 to follow.
Status testConnection(const Context& ctx, const request& r, completion& out) {
  auto cfg = configOf(r);
  if (!cfg) return Fail(cfg.error());
  Status tested = db::TestConnection(ctx, *cfg);
  // The test still counts as failed; these fields only let the screens offer the trust prompt and
  // repeat the test afterwards.
  if (!tested && tested.error().Is(db::errHostKeyNotTrusted)) {
    out.sshTrust = tested.error();
    out.sshThen = GUI_ACTION_TEST_CONNECTION;
  }
  return tested;
}

void test(actionRun& a) {
  a.error = testConnection(a.ctx, a.r, a.out);
  if (a.error) {
    a.out.notice = kTested;
  } else if (a.error.error().Is(db::errSSOSignIn)) {
    // An expired sign-in sends the AWS profiles along with the action to resume, which signIn
    // later receives as the request's follow-up.
    a.out.aws = awsUpdate{db::AWSProfiles(), std::nullopt, GUI_ACTION_TEST_CONNECTION};
  }
}

void load(actionRun& a) {
  // A unique_lock rather than a lock_guard, because the shared branch releases it before reading
  // secrets.
  std::unique_lock hold(*a.w.lock);
  std::size_t shared = a.sharedCount();
  if (a.r.profileIndex >= 0 && static_cast<std::size_t>(a.r.profileIndex) < shared) {
    store::project& p = *a.project();
    // Copied, not referenced: once the lock is released the project may change.
    db::Profile profile = p.profiles()[static_cast<std::size_t>(a.r.profileIndex)];
    std::string extra;
    if (auto it = p.personal.find(profile.ID); it != p.personal.end()) {
      const store::personalFields& f = it->second;
      // Compares where the profile connected when the user saved credentials with where it
      // connects now. It matters only if a credential was saved, so profiles without one get no
      // warning.
      if ((f.Keychain || f.SSHKeychain) && f.Target != p.target(profile)) extra = kTargetChanged;
    }
    // The stores are copied under the lock so that the read below can run without it and not hold
    // up others who need the profiles.
    store::secretStores secrets = p.secrets;
    hold.unlock();
    store::loadedSecrets s = store::loadSecrets(
        secrets, {profile.ID, profile.Keychain, profile.SSHKeychain, profile.SecretFile});
    std::string notice = std::move(s.notice);
    if (auto at = notice.find("Profile loaded"); at != std::string::npos)
      notice.replace(at, 14, "Shared profile loaded");
    a.out.profile = std::move(profile);
    a.out.password = std::move(s.password);
    a.out.passphrase = std::move(s.passphrase);
    a.out.shared = true;
    a.out.notice = notice + extra;
    // Moving a short string can copy its characters instead of handing over a buffer, so the
    // sources are passed to wipeText as well.
    wipeText(s.password);
    wipeText(s.passphrase);
    return;
  }
  // Here profile and secrets come from one store call, so the lock is held until it returns.
  Result<store::loadedProfile> loaded = a.w.profiles->load(a.storeIndex());
  hold.unlock();
  if (!loaded) {
    a.error = Fail(loaded.error());
    return;
  }
  a.out.profile = std::move(loaded->profile);
  a.out.password = std::move(loaded->password);
  a.out.passphrase = std::move(loaded->passphrase);
  a.out.notice = std::move(loaded->notice);
  wipeText(loaded->password);
  wipeText(loaded->passphrase);
}

void remove(actionRun& a) {
  std::lock_guard hold(*a.w.lock);
  std::size_t index = a.storeIndex();
  // The ID has to be read before the removal, while the entry still exists. The bound check covers
  // the oversized indexes storeIndex gives for negative and shared rows.
  if (index < a.w.profiles->Profiles.size())
    a.out.deletedProfile = a.w.profiles->Profiles[index].ID;
  a.error = a.w.profiles->remove(index);
  a.out.notice = kDeleted;
  if (!a.error) {
    // A failed removal must not report a deleted profile, so the ID noted above is taken back.
    a.out.deletedProfile.clear();
    return;
  }
  a.out.profile = db::Profile{};
}

// Only fills the completion: nothing is written to the store, so no lock is taken.
void importURL(actionRun& a) {
  auto imported = db::ImportProfile(a.r.req.Path);
  if (!imported) {
    a.error = Fail(imported.error());
    return;
  }
  a.out.profile = std::move(imported->Profile);
  a.out.password = std::move(imported->Password);
  wipeText(imported->Password);
  a.out.notice = kImported;
}

void duplicate(actionRun& a) {
  std::lock_guard hold(*a.w.lock);
  std::size_t index = a.storeIndex();
  auto copy = a.w.profiles->duplicate(index);
  if (!copy) {
    a.error = Fail(copy.error());
    return;
  }
  // The unchecked access relies on duplicate having accepted the index and left the source profile
  // in that place.
  a.out.duplicatedFrom = a.w.profiles->Profiles[index].ID;
  a.out.profile = std::move(copy->profile);
  a.out.notice = std::move(copy->notice);
}

// Like rds and secrets, this works on the request's own profile and not on the stores, so it needs
// no lock during a network lookup.
void targets(actionRun& a) {
  targetsLookup found = listTargets(a.ctx, a.r.profile);
  a.out.aws = std::move(found.update);
  a.out.notice = std::move(found.notice);
  a.error = found.error;
}

void rds(actionRun& a) {
  rdsLookup found = discoverRDS(a.ctx, a.r.profile);
  a.out.aws = std::move(found.update);
  a.out.rds = std::move(found.rds);
  a.out.notice = std::move(found.notice);
  a.error = found.error;
}

void secrets(actionRun& a) {
  secretsLookup found = listSecrets(a.ctx, a.r.profile);
  a.out.secrets = std::move(found.update);
  a.error = found.error;
}

// Signs in, repeats the lookup that fits the interrupted action, then finishes by that action: a
// test is run, an open is left to the user, and anything else ends with the lookup's notice.
void signIn(actionRun& a) {
  a.out.aws = awsUpdate{db::AWSProfiles(), std::nullopt, 0};
  db::awsNativeCall call;
  call.phase = "AWS SSO sign-in";
  call.profile = a.r.profile.AWSProfile;
  call.region = a.r.profile.AWSRegion;
  call.fallbackMessage =
      "AWS SSO sign-in did not complete; run aws sso login in a terminal for details";
  call.args = {"sso", "login"};
  if (Status signedIn = db::runAWS(a.ctx, call); !signedIn) {
    // Keeps the interrupted action in the update, so a failed sign-in can be tried again without
    // losing what it was for.
    a.out.aws->sso = a.r.then;
    a.error = a.ctx.Err() ? signedIn : Status(Fail(kSignInCancelled));
    return;
  }
  // The lookups share one context derived from the action's own. No branch below may return early,
  // or the cancel after them would be skipped.
  CancelableContext listing = lookupContext(a.ctx);
  if (a.r.then == GUI_ACTION_DISCOVER_RDS) {
    rdsLookup found = discoverRDS(listing.ctx, a.r.profile);
    a.out.aws = std::move(found.update);
    a.out.rds = std::move(found.rds);
    a.out.notice = std::move(found.notice);
    a.error = found.error;
  } else if (a.r.then == GUI_ACTION_LIST_AWS_SECRETS) {
    secretsLookup found = listSecrets(listing.ctx, a.r.profile);
    a.out.secrets = std::move(found.update);
    a.error = found.error;
  } else {
    // Any follow-up other than RDS discovery or the secret list, including test and open,
    // refreshes the SSM targets.
    targetsLookup found = listTargets(listing.ctx, a.r.profile);
    a.out.aws = std::move(found.update);
    a.out.notice = std::move(found.notice);
    a.error = found.error;
  }
  listing.cancel();
  // A failed lookup ends the action here, so the connection test is not started after it.
  if (!a.error) return;
  if (a.r.then == GUI_ACTION_TEST_CONNECTION) {
    // Derived from the action's context, as the lookup context has just been cancelled. The test
    // gets its own 15 seconds, whatever the sign-in and lookup took.
    CancelableContext bounded = WithTimeout(a.ctx, kSignedInTest);
    a.error = testConnection(bounded.ctx, a.r, a.out);
    bounded.cancel();
    a.out.notice =
        "Signed in to AWS SSO. Connection test succeeded; independent read-only session closed.";
  } else if (a.r.then == GUI_ACTION_OPEN_CONNECTION) {
    a.out.notice = "Signed in to AWS SSO. Enter the password if needed, then Open.";
  } else {
    // Puts the sign-in in front of what the lookup reported; after a secret list, which sets no
    // notice, only the first sentence remains.
    a.out.notice = "Signed in to AWS SSO. " + a.out.notice;
  }
}

void trust(actionRun& a) {
  if (!a.r.sshTrust) {
    a.error = Fail(kNothingToTrust);
    return;
  }
  a.error = db::TrustSSHHostKey(*a.r.sshTrust);
  if (!a.error) return;
  a.out.notice = kTrusted;
  // Only an interrupted test is resumed. For an open the user is told to press Open again, so
  // trusting a key does not connect by itself.
  if (a.r.then != GUI_ACTION_TEST_CONNECTION) return;
  // The first key is now in known_hosts, but if the test meets another unknown one, testConnection
  // asks for trust again.
  a.error = testConnection(a.ctx, a.r, a.out);
  a.out.notice = kTrustedTested;
}

void openProjectFolder(actionRun& a) {
  // A given directory takes precedence; the default one is looked up only when it is empty.
  std::filesystem::path dir = a.w.configDir;
  if (dir.empty()) {
    auto found = store::configDirectory();
    if (!found) {
      a.error = Fail(found.error());
      return;
    }
    dir = *found;
  }
  auto opened = store::openProject(a.r.projectPath, dir);
  if (!opened) {
    a.error = Fail(opened.error());
    return;
  }
  // The project is delivered through the completion and the one in use is not touched here, so
  // opening needs no lock.
  a.out.project = std::make_shared<store::project>(std::move(*opened));
  a.out.notice = fmt::format("Project {} opened with {} shared profiles. Nothing connected.",
                             a.out.project->file.Name, a.out.project->profiles().size());
}

void exportProfiles(actionRun& a) {
  std::lock_guard hold(*a.w.lock);
  store::project* p = a.project();
  if (!p) {
    a.error = Fail(kNoProject);
    return;
  }
  auto count = p->exportProfiles(a.r.exports);
  if (!count) {
    a.error = Fail(count.error());
    return;
  }
  a.out.notice = fmt::format(
      "Wrote {} profile(s) to {} without credentials or personal fields. Review and commit the "
      "file.",
      *count, (p->dir / ".vantel" / "project.json").string());
}

// The notice of a changed organisation; empty when nothing changed.
std::string metaNotice(const store::profileMeta& before, const store::profileMeta& after) {
  if (before == after) return "";
  // One notice names one change, checked in the order group, favorite, color. Moving a profile to
  // "Billing" and starring it at once reports only "Moved to Billing."; what is left after the
  // first two is reported as a color change.
  if (before.Group != after.Group)
    return after.Group.empty() ? "Removed from its group. Nothing connected."
                               : "Moved to " + after.Group + ". Nothing connected.";
  if (before.Favorite != after.Favorite)
    return after.Favorite ? "Added to favorites. Nothing connected."
                          : "Removed from favorites. Nothing connected.";
  return after.Color.empty() ? "Color tag removed. Nothing connected."
                             : "Color tag set. Nothing connected.";
}

// Group, color and favorite of a shared profile also live in the personal store's Meta, so this
// needs the store even when the profile belongs to the project.
void moveToGroup(actionRun& a) {
  std::lock_guard hold(*a.w.lock);
  if (!a.storePresent()) {
    a.error = Fail(kNoStore);
    return;
  }
  store::profileStore& s = *a.w.profiles;
  store::project* p = a.project();
  // Without this check setMeta could be asked to keep an entry for an ID that no profile has.
  bool known =
      !a.r.metaID.empty() &&
      ((p && p->shared(a.r.metaID)) ||
       std::ranges::any_of(s.Profiles, [&](const db::Profile& x) { return x.ID == a.r.metaID; }));
  if (!known) {
    a.error = Fail(kChooseProfile);
    return;
  }
  auto it = s.Meta.find(a.r.metaID);
  // A profile without an entry counts as having no group, color or star, which gives metaNotice
  // something to compare with.
  store::profileMeta before = it == s.Meta.end() ? store::profileMeta{} : it->second;
  a.error = s.setMeta(a.r.metaID, a.r.meta.Group, a.r.meta.Color, a.r.meta.Favorite);
  if (!a.error) return;
  // Looked up again because setMeta may add or erase the entry, which can leave the earlier
  // iterator invalid.
  it = s.Meta.find(a.r.metaID);
  a.out.notice = metaNotice(before, it == s.Meta.end() ? store::profileMeta{} : it->second);
}

void deleteGroup(actionRun& a) {
  std::lock_guard hold(*a.w.lock);
  if (!a.storePresent()) {
    a.error = Fail(kNoStore);
    return;
  }
  a.error = a.w.profiles->deleteGroup(a.r.meta.Group);
  if (a.error) a.out.notice = "Group deleted; its profiles are ungrouped now. Nothing connected.";
}

// The handlers return nothing: results go into the completion and the status into the run's error,
// both read by runProfileAction afterwards.
void runAction(actionRun& a) {
  switch (a.r.action) {
    case GUI_ACTION_TEST_CONNECTION:
      return test(a);
    case GUI_ACTION_LOAD_PROFILE:
      return load(a);
    case GUI_ACTION_DELETE_PROFILE:
      return remove(a);
    case GUI_ACTION_IMPORT_CONNECTION_URL:
      return importURL(a);
    case GUI_ACTION_LIST_SSM_TARGETS:
      return targets(a);
    case GUI_ACTION_AWS_SSO_SIGN_IN:
      return signIn(a);
    case GUI_ACTION_DISCOVER_RDS:
      return rds(a);
    case GUI_ACTION_DUPLICATE_PROFILE:
      return duplicate(a);
    case GUI_ACTION_TRUST_SSH_HOST_KEY:
      return trust(a);
    case GUI_ACTION_OPEN_PROJECT:
      return openProjectFolder(a);
    case GUI_ACTION_EXPORT_PROFILES_TO_PROJECT:
      return exportProfiles(a);
    case GUI_ACTION_MOVE_PROFILE_TO_GROUP:
      return moveToGroup(a);
    case GUI_ACTION_DELETE_GROUP:
      return deleteGroup(a);
    case GUI_ACTION_LIST_AWS_SECRETS:
      return secrets(a);
    default:
      return;  // 27: the autosave's notice is the whole notice
  }
}

}  // namespace

// The autosave comes first, so an action that reads the same profile sees the edits just saved. A
// failed autosave does not stop the action.
void runProfileAction(const Context& ctx, const profileWork& w, const request& r, completion& out) {
  out.profileOnly = true;
  savedForm saved;
  if (r.autosave && w.profiles && w.profiles->present()) {
    store::project* p = w.project && *w.project ? &**w.project : nullptr;
    // saveProfileForm takes and releases the mutex itself. It must not be held here, since
    // std::mutex is not recursive and the actions lock it again.
    saved = saveProfileForm(*w.lock, *w.profiles, p, &*r.autosave, "");
    out.left = r.autosave;
    out.autosaved = saved.profile;
  }
  actionRun a{ctx, w, r, out};
  runAction(a);
  // Overwrites any success notice an action wrote in advance.
  if (!a.error) out.notice = db::ErrorText(a.error.error());
  if (r.action == GUI_ACTION_NEW_PROFILE) {
    // Starting a new profile has no work of its own, so the autosave's notice stands alone, even
    // when empty.
    out.notice = saved.notice;
  } else if (!saved.profile && !saved.notice.empty()) {
    // A notice without a saved profile means the autosave failed, so it goes before the action's
    // own: "Edits to shop not saved: ... Connection test succeeded. ..." The notice of a
    // successful autosave is left out.
    out.notice = saved.notice + " " + out.notice;
  }
}

}  // namespace vantel::app
