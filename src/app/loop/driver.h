// The driver's state for one run and the operations on it: connection slots, one turn of the
// frame loop, the quit check and the way out.
//
// One `driver` is made by runWithOptions and lives for the run; everything in it belongs to the
// UI thread unless a comment says otherwise. Services of later parts of the driver enter
// through `driverHooks`; an empty hook does nothing, so the loop runs before they exist.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/loop/conn.h"
#include "app/loop/gateway_state.h"
#include "app/loop/grid_state.h"
#include "app/loop/profile_form.h"
#include "app/loop/queues.h"
#include "app/loop/run_options.h"
#include "app/loop/screens.h"
#include "app/loop/wait_group.h"
#include "base/error.h"
#include "desktop/logs/audit_log.h"
#include "desktop/logs/diagnostics_log.h"
#include "hob/host/hob_app.h"
#include "stores/agent_chats.h"
#include "stores/agent_notes.h"
#include "stores/history_store.h"
#include "stores/profile_store.h"
#include "stores/project.h"
#include "stores/snippets.h"
#include "stores/workspace_state.h"
#include "stores/workspace_store.h"
#include "stores/workspace_writer.h"

namespace vantel::app {

struct driver;
class autoUpdater;  // the updater of the desktop area (desktop/updater.h)

struct driverHooks {
  std::function<void(driver&, const objectReply&)> applyObjectReply;
  std::function<void(driver&, const bgResult&)> applyPrefetch;
  std::function<void(driver&, const signInResult&)> applySignIn;
  std::function<void(driver&, const openCodeModels&)> applyOpenCode;
  std::function<void(driver&, const gatewayAsk&)> applyGatewayQuestion;
  std::function<void(driver&, const agent::GatewayCall&)> applyGatewayCall;
  std::function<void(driver&, const FeedbackDraft&)> applyFeedback;
  std::function<void(driver&)> gatewayCounts;
  std::function<void(driver&, conn&)> slotStep;  // runs with the tab chosen in the screens
  std::function<void(driver&, completion&&)> applyCompletion;
  // Updater, feedback, filter rules, structure editor and object requests, after the frame.
  std::function<void(driver&)> frameServices;
  // Seconds until the shown slot's next due view refresh; 0 or less for none.
  std::function<double(driver&)> refreshStaleViews;
  std::function<void(driver&)> saveWorkspace;        // once per turn, not forced
  std::function<void(driver&)> saveWorkspaceAtExit;  // forced and synchronous
  std::function<void(driver&)> closeGateway;
  std::function<void(driver&, int code, conn& shown)> dispatch;
  // Starts a request on the tab's worker with its deadline.
  std::function<void(driver&, conn&, std::shared_ptr<request>)> startWorker;
  // A gateway client's proposed write ran from the write confirmation with this outcome: the
  // gateway side marks its event (found by time and write) as run and shows the timeline again.
  std::function<void(driver&, const proposedWrite&, const std::string&)> gatewayWriteRan;
};

struct driver {
  runOptions options;
  runServices services;
  driverHooks hooks;
  screenPort screens = guiScreens();
  driverQueues q;
  std::shared_ptr<autoUpdater> updates;  // made at start-up once the window is open

  hob_app* app = nullptr;
  hob_ctx* ui = nullptr;

  gridBridge grid;  // the cell batch, the streamed flag and the bridge's outside calls

  std::array<connRef, kSlotCount> slots{};
  connRef shown;
  connRef backupSlot;
  CancelFunc backupCancel;
  // Background workspace closes and the running backup; shared with the closing tasks.
  std::shared_ptr<waitGroup> closes = std::make_shared<waitGroup>();
  std::uint64_t gwSessions = 0;
  gatewayState gateway;  // the MCP gateway's server, status line, timeline and read grants

  store::workspaceState state;
  // The opened workspace file and its writer (the writer refers to the file, so it goes
  // first); both null in a demo run or when no workspace could be opened.
  std::unique_ptr<store::workspaceFileStore> workspaceFile;
  std::unique_ptr<store::workspaceWriter> writer;
  std::set<std::string> shownProfiles;  // workspace keys shown in this run

  std::filesystem::path configDir;  // empty in demo mode or when unknown
  std::filesystem::path demoDir;    // the demo run's temporary folder
  std::string target;
  std::filesystem::path projectPath;  // settled at start-up; may be empty

  // Guards the profile store and the project's shared profiles; shared with request workers.
  std::shared_ptr<std::mutex> profileLock = std::make_shared<std::mutex>();
  store::profileStore profiles;           // absent in a demo run or after a failed open
  std::optional<store::project> project;  // the opened project
  // The connection form as the driver last put it into the screens or autosaved it.
  profileForm formBaseline;
  // The last unknown SSH host key a profile or connect completion reported, and the action to
  // run once it is trusted (26 or 1).
  std::optional<Error> sshTrust;
  int sshThen = 0;
  std::vector<store::snippets::Snippet> demoSnippets;  // the demo run's in-memory list
  // The last snippet list read or saved; the editor reads the files again while it is not
  // valid (a project change clears the mark).
  std::vector<store::snippets::Snippet> snippetCache;
  bool snippetsValid = false;
  // The other stores of an ordinary run; absent (null) in a demo run. History always exists.
  std::optional<store::chatStore> chats;
  std::unique_ptr<store::noteStore> notes;
  std::unique_ptr<desktop::audit::Log> audit;
  std::unique_ptr<desktop::applog::Log> diagnostics;
  std::optional<store::historyStore> history;

  std::uint64_t frames = 0;  // turns that reached the action take
  int readyCount = 0;
  SteadyTime smokeDeadline{};
  bool pickPending = false;
  bool backupRunning = false;
  bool startupRestore = false;  // the first connect reopens the saved workspace's connection
  std::uint64_t openCodeGeneration = 0;
  // The browser started with a sign-in address, watched while it may still fail (ticket 0:
  // none), and that address, shown to open by hand when it does.
  std::uint32_t signInOpen = 0;
  std::string signInAddress;

  // Clean-ups registered by start-up; the way out runs them newest first.
  std::vector<std::function<void()>> cleanups;

  [[nodiscard]] SteadyTime now() const { return services.clock->Steady(); }
};

// ---- Start-up services (UI thread) -------------------------------------------------------------
[[nodiscard]] std::filesystem::path projectDir(const driver& d);
[[nodiscard]] Result<std::vector<store::snippets::Snippet>> loadSnippets(const driver& d);
[[nodiscard]] Result<std::vector<store::snippets::Snippet>> saveSnippets(
    driver& d, const std::vector<store::snippets::Snippet>& list);
// Saves `sql` under `name` over the current list (see saveSnippetDraft), reads it back into the
// snippet cache and returns the note that says what changed.
[[nodiscard]] Result<std::string> saveSnippet(driver& d, std::string_view name,
                                              std::string_view sql);
struct foundProfile {
  db::Profile profile;
  bool shared = false;
  bool found = false;
};
[[nodiscard]] foundProfile findProfile(const driver& d, const std::string& id);
[[nodiscard]] std::string profileContext(const driver& d, const std::string& id);
// The two snippets a demo run starts with.
[[nodiscard]] std::vector<store::snippets::Snippet> demoSnippetList();

// ---- Slots (all on the UI thread) ---------------------------------------------------------------
conn& makeSlot(driver& d, int slot);
void closeSlot(driver& d, connRef c);
void retireSlot(driver& d, connRef c, const std::string& note);
void showSlot(driver& d, connRef c);
// The key of the tab's saved workspace, query history, chats and notes: its profile id, or
// "locator:" and its connection path in the saved form (a URL without password, query or
// fragment) when it has no profile.
[[nodiscard]] std::string connectionKey(const conn& c);
[[nodiscard]] std::string connectionKey(const std::string& profileID, const std::string& path);
// Whether the tab has a key of its own: a profile or a connection path. The first tab of a run
// without a saved connection has none until it connects.
[[nodiscard]] bool hasConnectionKey(const conn& c);
// Stores the tab's workspace as its screens show it now under its key: the screens over its
// last saved fields (the top level for the shown tab, else its entry) with its own agent
// settings. Nothing for a fresh tab or one without a key; else the screens' target is the tab
// afterwards (gui_conn_use).
void keepWorkspace(driver& d, const conn& c);
void reopenSlot(driver& d, connRef c);
void setSlotStatus(driver& d, const conn& c, int status, const std::string& note);
// Before a connect on c: retires idle connections until c may open one more; false when none
// can go. The dispatch of a connect and reopenSlot both ask here.
[[nodiscard]] bool makeRoomFor(driver& d, const conn& c);
void refuseOverLimit(driver& d);
[[nodiscard]] std::vector<std::string> openDialects(const driver& d);
// The close of tab c from the connection strip.
void closeTab(driver& d, connRef c);
// The limit pass after the user chose a new limit.
void limitPass(driver& d);
// Strip request `code` for `slot` (gui_conn_take); false for code 0.
bool handleStrip(driver& d, int code, int slot);

struct idleResult {
  bool busy = false;                 // a slot runs a request or an agent turn
  std::optional<Duration> deadline;  // the smallest time left before an idle close
};
[[nodiscard]] idleResult idleClose(driver& d);

// The driver's own view of whether a record runs work that the screens do not see.
[[nodiscard]] bool slotRunning(const conn& c);

// The kind of a status-line notice, in the screens' order (GUI_NOTICE_*): it gives the sign.
enum class notice { info, success, warning, error };
// A one-line notice in the screens' status line.
void workspaceMessage(const std::string& text, notice kind);

// ---- Frame loop ---------------------------------------------------------------------------------
enum class turnEnd { kContinue, kQuit, kHookDone, kSmokeDone };
// One turn: present and wait, drain the queues, per-slot steps, build the frame, services,
// take the action. An error ends the run (smoke test failures).
[[nodiscard]] Result<turnEnd> turn(driver& d);
// Lets the window take what background tasks deliver while it waits for the display's pace: a
// wake-up between two frames drains the queues as a turn does (a call's next step, a hold's
// grant or release, a completion), without building a frame. Drawing keeps the display's pace;
// a chain of steps then ends within the frame in which it began.
void answerBetweenFrames(driver& d);
// The wake-up a turn asks for: 0.03 s while busy, else the smaller positive delay plus 0.1 s;
// negative for none.
[[nodiscard]] float wakeupDelay(bool busy, std::optional<Duration> idle, double refreshSeconds);

// ---- Quit and shutdown --------------------------------------------------------------------------
// The number of tabs with unfinished work, a running backup counting as one when nothing else.
[[nodiscard]] int unfinishedWork(const driver& d);
// True when the close may proceed; otherwise shows the confirmation and keeps the window open.
[[nodiscard]] bool quitCheck(driver& d);
void closeAllSlots(driver& d);
// Runs every registered clean-up, newest first, once.
void wayOut(driver& d);

}  // namespace vantel::app
