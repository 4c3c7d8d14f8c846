// Saving the workspace while the user works: the UI thread asks every frame, at most one
// request per 500 ms is taken, the screens are captured and a deep copy goes to one background
// writer task, which puts long drafts into files of their own, writes workspace.json only when
// its bytes changed and removes draft files nothing refers to. At quit the same work runs on the
// UI thread. One failure turns saving off for the rest of the run, with one notice.
//
// Only one run saves a configuration folder: the first holds an advisory lock on
// "workspace.lock" there; a second run loads the saved state but never writes it (two writers
// would delete each other's draft files).
//
// Threads: `save` on the UI thread only; `persist` on the writer task, or on the UI thread in
// the synchronous save once no background write runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/unique_fd.h"
#include "stores/workspace_state.h"
#include "stores/workspace_store.h"

namespace vantel::store {

inline constexpr std::size_t kLongDraftBytes = 65'536;         // from here a draft has a file
inline constexpr std::size_t kMaxWorkspaceJSON = 268'435'456;  // 256 MiB written at most
inline constexpr Duration kSaveInterval = std::chrono::milliseconds(500);
inline constexpr Duration kDraftFileInterval = std::chrono::seconds(2);

inline constexpr ErrorKind kWorkspaceStorageLimit{"workspace storage limit reached"};
inline constexpr std::string_view kSaveFailedNotice =
    "Workspace could not be saved. Check configuration directory permissions; this session "
    "remains open.";
inline constexpr std::string_view kAnotherWindowNotice =
    "Another Vantel window uses this configuration folder; this window's workspace is not "
    "saved.";

// What a save request needs of the screens and the frame loop (all called on the UI thread,
// except `wakeUI`, which the writer task calls).
struct saveHooks {
  // Captures the screens into the state and trims the text cache (forgetTexts).
  std::function<void(workspaceState&)> capture;
  // Makes the copy pass the reader's checks before it is written (see fitForReader).
  std::function<void(workspaceState&)> fit;
  // Asks the frame loop to run again after this many seconds (hob_request_wakeup).
  std::function<void(double seconds)> wakeAfter;
  // Shows a one-line notice in the status line (workspaceMessage).
  std::function<void(std::string_view)> message;
  // Wakes the UI thread from the writer task (after a failed write).
  std::function<void()> wakeUI;
};

// Fills its bytes from the system's cryptographic random source; false when that fails.
using randomBytes = std::function<bool(std::span<std::uint8_t>)>;

class workspaceWriter {
 public:
  // `store` null: no workspace could be opened; every save does nothing. Takes the lock on
  // "workspace.lock" beside the store's file; without it no save writes anything.
  workspaceWriter(workspaceFileStore* store, std::shared_ptr<Clock> clock, randomBytes random = {});
  ~workspaceWriter();  // stops the writer task; a waiting copy is dropped
  workspaceWriter(const workspaceWriter&) = delete;
  workspaceWriter& operator=(const workspaceWriter&) = delete;

  // A save request (`sync` false every frame, true once at quit). `capture` false while the
  // shown tab is still new and has no workspace of its own.
  void save(workspaceState& state, bool sync, bool capture, const saveHooks& hooks);
  // Starts the writer task once.
  void startWriter(const saveHooks& hooks);
  // Writes a copy: long drafts into files, then workspace.json when its bytes changed.
  [[nodiscard]] Status persist(workspaceState copy, bool sync);
  // Writes a new draft file; its name.
  [[nodiscard]] Result<std::string> writeDraft(std::string_view text);
  // Removes every pattern-named file of the drafts folder that no draft of `state` refers to;
  // the list of the files that remain known.
  [[nodiscard]] std::vector<draftFile> removeOtherDrafts(workspaceState& state);

  [[nodiscard]] bool disabled() const { return disabled_; }
  // Switches saving off for the rest of the run (a failed migration at start-up).
  void disable() { disabled_ = true; }
  // Whether the writer task is writing a copy right now.
  [[nodiscard]] bool writing();
  // Whether this run holds the configuration folder's workspace lock.
  [[nodiscard]] bool saves() const { return lock_.get() >= 0; }

 private:
  void writerLoop();
  void fail(const saveHooks& hooks);

  workspaceFileStore* store_;
  std::shared_ptr<Clock> clock_;
  randomBytes random_;
  UniqueFd lock_;

  std::string last_;  // the JSON last written to workspace.json
  std::optional<SteadyTime> written_, checked_, filesWritten_;
  bool disabled_ = false;
  bool wakePending_ = false;
  bool lockNoticeShown_ = false;

  saveHooks writerHooks_;  // the hooks the writer task calls
  std::once_flag bgOnce_;
  std::mutex bgMu_;
  std::condition_variable bgCv_;
  std::optional<workspaceState> bgPending_;
  bool bgSignal_ = false;
  bool bgStop_ = false;
  int bgWriting_ = 0;
  std::atomic<bool> bgFailed_{false};
  std::thread bg_;
};

// A deep copy that shares like the original: the entry of "workspaces" under the shown tab's
// key whose draft list is the top level's keeps sharing the copy's top-level list.
[[nodiscard]] workspaceState cloneWorkspaceState(const workspaceState& state);

// What fitForReader needs to know of the run.
struct readerFit {
  std::set<std::string> openTabs;                         // workspace keys of open tabs
  std::function<bool(const std::string&)> profileExists;  // null: every profile exists
  std::set<std::string> shownThisRun;                     // workspace keys shown in this run
};

// Makes a state pass the reader's checks: every workspace's active draft is an open draft (one
// empty draft is added where none is left), and "workspaces" is cut to the reader's 129
// entries, keeping the shown tab's and the open tabs', dropping first entries whose profile is
// gone, then entries not shown in this run.
void fitForReader(workspaceState& state, const readerFit& fit);

}  // namespace vantel::store
