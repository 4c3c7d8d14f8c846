/*
 * Saves the workspace from copies, so the UI can go on editing while a write runs. save spaces out
 * the calls, takes a deep copy and either leaves it for the background thread or persists it on
 * the calling thread. persist puts long drafts into files of their own, then writes the JSON that
 * names them, then removes draft files no longer named. The mutex guards the waiting copy and the
 * thread's flags; what persist itself keeps is unguarded and relies on one persist running at a
 * time.
 */
#include "stores/workspace_writer.h"
#include "stores/system_random.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <map>

#include "base/thread.h"
#include "stores/startup_tables.h"
#include "stores/workspace_codec.h"
#include "stores/workspace_validate.h"

namespace vantel::store {

namespace fs = std::filesystem;

namespace {

// The advisory lock of the configuration folder, or no descriptor when another run holds it.
UniqueFd takeLock(const workspaceFileStore* store) {
  if (store == nullptr || !store->privateDirectory()) return UniqueFd(-1);
  const fs::path path = store->path.parent_path() / "workspace.lock";
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  // LOCK_NB gives up at once when the lock is taken. The lock lasts as long as the descriptor
  // stays open, so the writer keeps it as a member.
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return UniqueFd(-1);
  return fd;
}

// Sleeps for what is left of `interval` since `since`.
void waitOut(Clock& clock, const std::optional<SteadyTime>& since, Duration interval) {
  if (!since) return;
  const Duration passed = clock.Steady() - *since;
  if (passed < interval) clock.SleepFor(interval - passed);
}

connectionWorkspace copyWorkspace(const connectionWorkspace& w) {
  connectionWorkspace out = w;
  // Copying the struct copies just the pointer to the list, so a new list is made; otherwise the
  // UI could edit drafts while they are being written.
  out.Drafts =
      std::make_shared<std::vector<draftState>>(w.Drafts ? *w.Drafts : std::vector<draftState>{});
  return out;
}

// Brings the workspace to the shape validate demands on the next opening: at least one draft, and
// an active one that exists and is open.
void openActiveDraft(connectionWorkspace& w) {
  if (!w.Drafts) w.Drafts = std::make_shared<std::vector<draftState>>();
  auto& list = *w.Drafts;
  if (list.empty()) list.emplace_back();
  if (w.ActiveDraft < 0 || w.ActiveDraft >= static_cast<std::int64_t>(list.size())) {
    w.ActiveDraft = 0;
  }
  list[static_cast<std::size_t>(w.ActiveDraft)].Open = true;
}

}  // namespace

workspaceState cloneWorkspaceState(const workspaceState& state) {
  workspaceState out = state;  // plain values; the draft lists are replaced below
  static_cast<connectionWorkspace&>(out) = copyWorkspace(state);
  out.Workspaces.clear();
  const std::string shown = workspaceKey(state);
  for (const auto& [id, w] : state.Workspaces) {
    // Keeping the two on one list lets `drafts` visit it once, and a file name set by persist then
    // shows in both places.
    if (id == shown && w.Drafts == state.Drafts) {
      connectionWorkspace entry = w;
      entry.Drafts = out.Drafts;  // shares the copy's top-level list, as the original did
      out.Workspaces.emplace(id, std::move(entry));
    } else {
      out.Workspaces.emplace(id, copyWorkspace(w));
    }
  }
  return out;
}

void fitForReader(workspaceState& state, const readerFit& fit) {
  openActiveDraft(state);
  for (auto& [id, w] : state.Workspaces) {
    if (w.Drafts != state.Drafts) openActiveDraft(w);
  }
  const std::string shown = workspaceKey(state);
  const auto protectedEntry = [&](const std::string& id) {
    return id == shown || fit.openTabs.count(id) != 0;
  };
  // Walks in key order and stops once kMaxWorkspaces entries are left. Protected entries stay in
  // every pass.
  const auto dropWhile = [&](auto&& drop) {
    for (auto it = state.Workspaces.begin();
         it != state.Workspaces.end() && state.Workspaces.size() > kMaxWorkspaces;) {
      if (!protectedEntry(it->first) && drop(it->first)) {
        it = state.Workspaces.erase(it);
      } else {
        ++it;
      }
    }
  };
  // The passes go from least to most missed. With 131 entries, one of them of a deleted profile,
  // this pass leaves 130, the next drops one not shown in this run, and the last finds nothing to
  // do.
  dropWhile([&](const std::string& id) {
    const bool profile = !id.empty() && !id.starts_with(kLocatorKeyPrefix);
    return profile && fit.profileExists && !fit.profileExists(id);
  });
  dropWhile([&](const std::string& id) { return fit.shownThisRun.count(id) == 0; });
  dropWhile([](const std::string&) { return true; });
}

workspaceWriter::workspaceWriter(workspaceFileStore* store, std::shared_ptr<Clock> clock,
                                 randomBytes random)
    : store_(store),
      clock_(std::move(clock)),
      random_(random ? std::move(random) : randomBytes(systemRandom)),
      lock_(takeLock(store)) {}

workspaceWriter::~workspaceWriter() {
  {
    std::lock_guard lock(bgMu_);
    // Set under the mutex so that the thread cannot miss it between testing its condition and
    // going to sleep. A write in progress is finished before the join, but a waiting copy is not
    // written: a last state that must reach the disk needs a sync save first.
    bgStop_ = true;
  }
  bgCv_.notify_all();
  if (bg_.joinable()) bg_.join();
}

bool workspaceWriter::writing() {
  std::lock_guard lock(bgMu_);
  return bgWriting_ > 0;
}

void workspaceWriter::fail(const saveHooks& hooks) {
  if (hooks.message) hooks.message(kSaveFailedNotice);
  disabled_ = true;
}

void workspaceWriter::save(workspaceState& state, bool sync, bool capture, const saveHooks& hooks) {
  if (store_ == nullptr || disabled_) return;
  if (!saves()) {
    if (!lockNoticeShown_ && hooks.message) hooks.message(kAnotherWindowNotice);
    lockNoticeShown_ = true;
    return;
  }
  // The background thread can only raise a flag; the notice and the switch-off happen here, on the
  // next save.
  if (bgFailed_.load()) return fail(hooks);
  const SteadyTime now = clock_->Steady();
  // Too soon after the last accepted save, one wake is asked for after the rest of the interval,
  // and further calls until then do nothing. A sync save skips this.
  if (!sync && checked_ && now - *checked_ < kSaveInterval) {
    if (wakePending_) return;
    wakePending_ = true;
    const Duration rest = kSaveInterval - (now - *checked_);
    if (hooks.wakeAfter) hooks.wakeAfter(std::chrono::duration<double>(rest).count());
    return;
  }
  wakePending_ = false;
  checked_ = now;
  if (capture) {
    if (hooks.capture) hooks.capture(state);
    // A tab that never connected belongs to no connection: its screens stay at the top level.
    if (!state.ProfileID.empty() || !state.Connection.Path.empty())
      state.Workspaces[workspaceKey(state)] = static_cast<const connectionWorkspace&>(state);
  }
  // After a capture the entry shares the top-level draft list; the clone keeps that sharing but
  // cuts the tie to the UI's drafts. Fitting then trims the copy, and the live state keeps its
  // entries.
  workspaceState copy = cloneWorkspaceState(state);
  if (hooks.fit) hooks.fit(copy);
  if (!sync) {
    startWriter(hooks);
    {
      std::lock_guard lock(bgMu_);
      bgPending_ = std::move(copy);  // an older copy still waiting is dropped unwritten
      bgSignal_ = true;
    }
    bgCv_.notify_all();
    return;
  }
  {
    std::unique_lock lock(bgMu_);
    // A waiting copy is older than this one and must not be written after it. Once it is gone and
    // no write is running, persist has the writer's files and times to itself.
    bgPending_.reset();
    bgCv_.wait(lock, [&] { return bgWriting_ == 0; });
  }
  if (!persist(std::move(copy), true)) fail(hooks);
}

void workspaceWriter::startWriter(const saveHooks& hooks) {
  std::call_once(bgOnce_, [&] {
    // Stored before the thread starts, so the thread reads them without a lock. The hooks of the
    // first background save serve for the whole run.
    writerHooks_ = hooks;
    bg_ = startThread("workspace save", [this] { writerLoop(); });
  });
}

void workspaceWriter::writerLoop() {
  for (;;) {
    std::optional<workspaceState> copy;
    {
      std::unique_lock lock(bgMu_);
      bgCv_.wait(lock, [&] { return bgSignal_ || bgStop_; });
      if (bgStop_) return;
      bgSignal_ = false;
      // A sync save may have taken the copy away after the signal was given.
      if (!bgPending_) continue;
      copy = std::move(bgPending_);
      bgPending_.reset();
      // Raised under the same lock that takes the copy, so a sync save sees the copy either
      // waiting or being written.
      ++bgWriting_;
    }
    if (!persist(std::move(*copy), false)) {
      // Set before the wake, so that the save it leads to finds the flag.
      bgFailed_.store(true);
      if (writerHooks_.wakeUI) writerHooks_.wakeUI();
    }
    {
      std::lock_guard lock(bgMu_);
      --bgWriting_;
    }
    bgCv_.notify_all();
  }
}

Status workspaceWriter::persist(workspaceState copy, bool sync) {
  std::vector<draftState*> waiting;
  for (draftState* d : drafts(copy)) {
    // Names are worked out anew on each save: a long draft takes the name of a file known to hold
    // the same text, and a short one goes into the JSON.
    d->File.clear();
    if (d->Query.size() < kLongDraftBytes) continue;
    auto known = std::find_if(store_->files.begin(), store_->files.end(),
                              [&](const draftFile& f) { return f.text == d->Query; });
    if (known != store_->files.end()) {
      d->File = known->name;
    } else {
      waiting.push_back(d);
    }
  }
  // One pause covers the whole batch of new files.
  if (!waiting.empty() && !sync) waitOut(*clock_, filesWritten_, kDraftFileInterval);
  for (draftState* d : waiting) {
    // Draft files go first, so the JSON on disk does not name a file still to be written.
    VANTEL_TRY(d->File, writeDraft(d->Query));
    store_->files.push_back(draftFile{d->Query, d->File});
    filesWritten_ = clock_->Steady();
    store_->filesStale = true;
  }
  std::string bytes = encodeWorkspace(copy);
  if (bytes.size() > kMaxWorkspaceJSON) return Fail(kWorkspaceStorageLimit);
  // An unchanged state costs no write. `last_` changes after a successful write, so a failed one
  // is not taken for saved.
  if (bytes == last_) return {};
  if (!sync) waitOut(*clock_, written_, kSaveInterval);
  VANTEL_TRY_STATUS(store_->write(bytes));
  last_ = std::move(bytes);
  written_ = clock_->Steady();
  // Waits until the new JSON is on disk, because the old one may still name the files about to go.
  if (store_->filesStale) {
    store_->files = removeOtherDrafts(copy);
    store_->filesStale = false;
  }
  return {};
}

Result<std::string> workspaceWriter::writeDraft(std::string_view text) {
  std::uint8_t bytes[8];
  if (!random_(bytes)) return Fail("cannot make a draft file name");
  std::string name;
  // Two digits for each byte, so 10 gives "0a" and the name has 16 hex digits before ".sql".
  for (std::uint8_t b : bytes) name += fmt::format("{:02x}", b);
  name += ".sql";
  const workspaceStore file{draftDir(*store_) / name};
  VANTEL_TRY_STATUS(file.write(text));
  return name;
}

std::vector<draftFile> workspaceWriter::removeOtherDrafts(workspaceState& state) {
  std::vector<draftFile> kept;
  for (draftState* d : drafts(state)) {
    if (d->File.empty()) continue;
    const bool seen = std::any_of(kept.begin(), kept.end(),
                                  [&](const draftFile& f) { return f.name == d->File; });
    if (!seen) kept.push_back(draftFile{d->Query, d->File});
  }
  std::error_code ec;
  // A folder that cannot be opened sets `ec` and ends the loop with nothing removed. Files whose
  // names do not fit the pattern are left alone.
  for (fs::directory_iterator it(draftDir(*store_), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!RE2::FullMatch(name, draftFilePattern())) continue;
    const bool referred =
        std::any_of(kept.begin(), kept.end(), [&](const draftFile& f) { return f.name == name; });
    std::error_code ignored;  // a file that cannot be removed stays; the next clean-up retries
    if (!referred) fs::remove(it->path(), ignored);
  }
  return kept;
}

}  // namespace vantel::store
