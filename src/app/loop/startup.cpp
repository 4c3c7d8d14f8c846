// Start-up: the steps from the usage check to the first frame. Each step that sets something up
// registers its clean-up, and the way out runs them newest first on every way out of the run.
#include "app/loop/startup.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "app/loop/agent_calls.h"
#include "app/loop/command_line.h"
#include "app/loop/completion_apply.h"
#include "app/loop/connect_calls.h"
#include "app/loop/desktop_calls.h"
#include "app/loop/driver.h"
#include "app/loop/explorer_calls.h"
#include "app/loop/gateway_calls.h"
#include "app/loop/requests.h"
#include "app/loop/results_calls.h"
#include "app/loop/transfer_calls.h"
#include "app/loop/wake.h"
#include "app/loop/with_string.h"
#include "app/loop/workspace_capture.h"
#include "app/loop/workspace_saving.h"
#include "base/thread.h"
#include "dbclient/drivers/config.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/transfer/demo_database.h"
#include "desktop/filepicker/filepicker.h"
#include "desktop/logs/crash_log.h"
#include "gui/gui.h"
#include "gui/gui_driver.h"
#include "stores/history_store.h"
#include "stores/private_file.h"
#include "stores/secrets.h"
#include "stores/system_fonts.h"
#include "stores/workspace_migrate.h"
#include "stores/workspace_store.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

constexpr auto kSmokeTimeout = std::chrono::seconds(20);

// What start-up remembers between its steps.
struct startState {
  bool fromSaved = false;
  bool savedURL = false;
  bool stateRead = false;  // workspace.json was read
  std::optional<Error> workspaceError;
  std::optional<Error> migrateError;
  std::optional<Error> profileError;
  std::optional<Error> projectError;
  std::unique_ptr<store::workspaceFileStore> workspace;
  std::thread fonts;  // lists the fallback fonts; joined when the run ends
};

void startFontTask(driver& d, startState& s) {
  s.fonts =
      startThread("font list", [fonts = d.q.fonts] { (void)fonts->TrySend(store::systemFonts()); });
}

fs::path tempRoot() {
  const char* t = std::getenv("TMPDIR");
  return t && *t ? fs::path(t) : fs::temp_directory_path();
}

// Step 6: a new "vantel-XXXXXX" folder holding demo.sqlite, removed on every way out.
Status makeDemo(driver& d) {
  std::string pattern = (tempRoot() / "vantel-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    return Fail(std::string("create demo folder: ") + std::strerror(errno));
  d.demoDir = pattern;
  d.cleanups.push_back([dir = d.demoDir] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
  fs::path db = d.demoDir / "demo.sqlite";
  VANTEL_TRY_STATUS(db::CreateDemo(db.string()));
  d.target = db.string();
  return Ok();
}

// Step 5: a folder argument is the project; otherwise the project found upwards from the
// working folder (never in a demo run).
void settleProject(driver& d) {
  std::error_code ec;
  if (!d.target.empty() && fs::is_directory(d.target, ec)) {
    d.projectPath = d.target;
    d.target.clear();
  } else if (!d.options.demo) {
    if (fs::path cwd = fs::current_path(ec); !ec) d.projectPath = store::findProject(cwd);
  }
}

// Steps 7 and 8: the stores of an ordinary run and the project. Only the workspace, profile
// and project errors are remembered, for the start-up messages.
void openStores(driver& d, startState& s) {
  if (d.configDir.empty()) return;
  store::workspaceOpenOptions open;
  open.configDir = d.configDir;
  open.savedLocator = [](std::string_view l) { return db::SavedLocator(l); };
  if (auto opened = store::openWorkspaceStore(open)) {
    s.workspace = std::move(opened->store);
    if (opened->state) d.state = std::move(*opened->state);
    s.stateRead = opened->state.has_value();
  } else {
    s.workspaceError = opened.error();
  }
  store::profileStoreOptions profiles;
  profiles.file = d.configDir / "profiles.json";
  if (auto p = store::profileStore::open(profiles)) {
    d.profiles = std::move(*p);
  } else {
    s.profileError = p.error();
  }
  d.chats = store::openChatStore();
  d.notes = store::openNoteStore();
  if (auto log = desktop::audit::Open()) d.audit = std::move(*log);
  if (auto log = desktop::applog::Open()) d.diagnostics = std::move(*log);
  if (!d.projectPath.empty()) {
    if (auto p = store::openProject(d.projectPath, d.configDir)) {
      d.project = std::move(*p);
    } else {
      s.projectError = p.error();
    }
  }
}

// Steps 4 to 11: configuration folder, target, demo database, stores and the saved state.
Status settleTargetAndStores(driver& d, startState& s) {
  d.state.Agent.Provider = 1;  // the default state's; a saved state replaces it
  if (!d.options.demo) {
    if (auto dir = store::configDirectory()) d.configDir = *dir;
  }
  settleProject(d);
  if (d.options.demo) {
    VANTEL_TRY_STATUS(makeDemo(d));
    d.demoSnippets = demoSnippetList();
  } else {
    openStores(d, s);
  }
  if (d.target.empty() && !d.state.Connection.Path.empty()) {
    d.target = d.state.Connection.Path;
    s.fromSaved = true;
  }
  d.history = store::openHistoryStore(d.options.demo);
  if (auto m = store::migrate(d.state, nullptr, *d.history); !m) s.migrateError = m.error();
  s.savedURL = s.fromSaved && d.target.find("://") != std::string::npos;
  return Ok();
}

// Steps 13 to 17: the UI thread, the screens and the window.
Status openWindow(driver& d, const startState& s) {
  bindUIThread();
  d.cleanups.push_back([] { unbindUIThread(); });
  withString(s.savedURL ? std::string() : d.target,
             [&](const char* t) { gui_init(t, d.options.demo); });
  d.cleanups.push_back([] { gui_destroy(); });
  // Browse buttons show only where a dialog program can answer them.
  gui_native_dialogs(desktop::filepicker::Available() ? 1 : 0);
  enginesToC();
  if (!d.configDir.empty() && desktop::startCrashLog(d.configDir)) {
    gui_crash_notice();
    if (d.diagnostics)
      d.diagnostics->Record(std::nullopt, "app", "previous_crash", "", "",
                            "Previous session terminated unexpectedly (crash-previous.log saved)");
  }
  d.app = d.services.createApp ? d.services.createApp() : gui_create_app();
  if (d.app == nullptr) return Fail(kNoWindow);
  d.ui = hob_app_ui(d.app);
  answerBetweenFrames(d);
  publishApp(d.app);
  d.cleanups.push_back([app = d.app] {
    publishApp(nullptr);
    hob_app_destroy(app);
  });
  return Ok();
}

// Whether the user confirmed where a project-shared profile connects: their own entry for it
// carries its current target. Another folder of the project's name can aim the same id elsewhere.
bool targetConfirmed(const driver& d, const db::Profile& profile) {
  std::lock_guard hold(*d.profileLock);
  if (!d.project) return false;
  auto it = d.project->personal.find(profile.ID);
  return it != d.project->personal.end() && it->second.Target == d.project->target(profile);
}

// Step 20: a saved URL reopens through its profile, connecting at once only when nothing needs
// typing; without a profile the dialog shows the URL.
void savedURLStart(driver& d) {
  foundProfile p = findProfile(d, d.state.ProfileID);
  if (!p.found) {
    withString(d.state.Connection.Path, gui_workspace_connection);
    return;
  }
  store::secretStores stores = store::defaultSecretStores();
  if (p.shared) {
    std::lock_guard hold(*d.profileLock);
    if (d.project) stores = d.project->secrets;
  }
  store::loadedSecrets secrets = store::loadSecrets(
      stores, {p.profile.ID, p.profile.Keychain, p.profile.SSHKeychain, p.profile.SecretFile});
  connectionToC(secrets.password, secrets.passphrase, p.shared, p.profile);
  d.formBaseline = readConnectionForm();
  bool connect = !p.profile.Auth.empty() || (p.profile.Keychain && !secrets.password.empty());
  if (connect && p.shared && !targetConfirmed(d, p.profile)) connect = false;
  wipeText(secrets.password);
  wipeText(secrets.passphrase);
  gui_workspace_profile(connect ? 1 : 0);
}

// Step 21: the dialog's lists.
void listsToScreens(driver& d) {
  {
    std::lock_guard hold(*d.profileLock);
    profilesToC(&d.profiles, d.project ? &*d.project : nullptr);
  }
  awsProfilesToC(db::AWSProfiles());
  sshHostsToC();
}

// Steps 18 to 22: fallback fonts and the start-up messages.
void prepareScreens(driver& d, startState& s) {
  if (auto fonts = d.q.fonts->Recv(Context::Background())) {
    for (const auto& path : *fonts)
      withString(path, [&](const char* p) { (void)gui_font_fallback(d.ui, p); });
  }
  updateConfirm();
  installUpdater(d);
  if (s.stateRead) {
    gui_conn_use(-1);
    restore(d.state, d.app);
    restoreShared(d.state);
    if (!s.fromSaved) gui_workspace_restored();
  }
  gui_conn_use(-1);
  if (s.savedURL) {
    savedURLStart(d);
  } else {
    d.formBaseline = readConnectionForm();
  }
  listsToScreens(d);
  if (s.profileError)
    gui_connection_status(
        "Profiles could not be loaded. The file will not be overwritten; advanced and unsaved "
        "connections remain available.");
  if (s.projectError)
    withString("Project not opened: " + s.projectError->message(),
               [](const char* t) { gui_connection_status(t); });
  if (s.migrateError)
    workspaceMessage(
        "Query history could not be moved out of workspace.json, so the workspace is not saved "
        "this session. Check configuration directory permissions.",
        notice::warning);
  if (s.workspaceError)
    workspaceMessage(
        "Saved workspace could not be loaded. Using defaults without overwriting that file; move "
        "or remove it to enable saving.",
        notice::warning);
}

// Steps 24 and 25: the slot array, the first slot and the clean-ups that need them.
void firstSlot(driver& d, const startState& s) {
  d.cleanups.push_back([&d] { closeAllSlots(d); });
  d.cleanups.push_back([&d] {
    if (d.hooks.closeGateway) d.hooks.closeGateway(d);
  });
  int slot = gui_conn_shown_slot();
  conn& c = makeSlot(d, slot < 0 ? 0 : slot);
  c.profileID = d.state.ProfileID;
  c.connection = d.state.Connection;  // the screens restored above are this connection's
  c.ws = d.state;
  c.restoring = s.fromSaved && !s.savedURL;
  d.startupRestore = s.fromSaved;
  d.shown = d.slots[static_cast<size_t>(c.slot)];
  d.cleanups.push_back([&d] {
    gui_conn_use(-1);
    if (d.hooks.saveWorkspaceAtExit) d.hooks.saveWorkspaceAtExit(d);
  });
}

Status startUp(driver& d, startState& s) {
  if (d.options.args.size() > 1 || (d.options.demo && d.options.args.size() == 1))
    return Fail(std::string(kUsage));
  d.target = d.options.args.empty() ? std::string() : d.options.args[0];
  // Before anything is made or locked: a version restored here and started in this one's place
  // must find workspace.lock free (or it would never save), and this process may end at once,
  // leaving no demo folder or task behind.
  updateStartup(d.options.commandLine);
  startFontTask(d, s);
  VANTEL_TRY_STATUS(settleTargetAndStores(d, s));
  startWorkspaceSaving(d, std::move(s.workspace), s.migrateError.has_value());
  VANTEL_TRY_STATUS(openWindow(d, s));
  prepareScreens(d, s);
  firstSlot(d, s);
  // Step 26: the agent panel with an empty note, and the OpenCode model list when chosen.
  startAgentSettings(d);
  pushSecretsFileState(*store::defaultSecretStores().file);
  // Step 28: the gateway runs again when it was on, and its view is filled either way.
  startGateway(d);
  if (d.options.onReady) d.options.onReady(d.app, d.ui);
  d.smokeDeadline = d.now() + kSmokeTimeout;
  return Ok();
}

Status loop(driver& d) {
  for (;;) {
    auto end = turn(d);
    if (!end) return Fail(end.error());
    if (*end != turnEnd::kContinue) return Ok();
  }
}

}  // namespace

Status runWithOptions(const runOptions& options, const runServices& services) {
  driver d;
  d.options = options;
  d.services = services;
  installGridBridge(d);
  installCompletionApply(d);
  installRequestHooks(d);
  installFeedbackHooks(d);
  installObjectBrowser(d);
  installTransferProgress(d);
  installPrefetch(d);
  installFilterSync(d);
  installReferences(d);
  installAgentBridge(d);
  installGatewayBridge(d);
  startState s;
  Status result = startUp(d, s);
  if (result) result = loop(d);
  wayOut(d);
  if (s.fonts.joinable()) s.fonts.join();
  if (result && restartChosen()) result = updateRestart();
  return result;
}

}  // namespace vantel::app
