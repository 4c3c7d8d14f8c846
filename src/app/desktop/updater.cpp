/*
 * Runs the program's self-update from the frame loop, with checks and downloads on detached worker
 * threads. A worker uses copies of the updater's state and posts a closure into the mutex-guarded
 * `done` slot, then wakes the UI; the next autoUpdater::frame applies it and clears busy_. One
 * slot is enough because busy_ admits a single task at a time. Download progress crosses
 * separately through an atomic. The code also keeps the process-wide restart choice and derives
 * the engine downloader's settings from the built-in keys and manifest address.
 */
#include "app/desktop/updater.h"

#include <fmt/format.h>

#include <cstdlib>
#include <utility>

#include "app/loop/driver.h"
#include "app/loop/wake.h"
#include "app/loop/with_string.h"
#include "base/thread.h"
#include "dbclient/sql/text.h"
#include "desktop/update/build_settings.h"
#include "desktop/update/install.h"
#include "desktop/update/restart.h"
#include "desktop/update/signed_envelope.h"
#include "driverrpc/engines_dir.h"
#include "driverrpc/installer_slot.h"
#include "gui/gui_updates.h"

namespace vantel::app {
namespace {

namespace upd = desktop::update;

std::atomic<bool>& restartFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

constexpr std::int64_t kWakeBand = 20;  // thousandths between two wakes of the UI thread

}  // namespace

updaterServices defaultUpdaterServices() {
  updaterServices s;
  s.check = [](const Context& ctx, upd::State& state) { return upd::Check(ctx, state); };
  s.install = [](const Context& ctx, const desktop::Release& release,
                 const upd::progressFn& progress) { return upd::Install(ctx, release, progress); };
  s.canInstall = [] { return upd::CanInstall(); };
  s.configured = [] { return upd::Configured(); };
  s.installed = [] { return upd::Installed(); };
  s.loadState = [] { return upd::LoadState(); };
  s.saveState = [](const upd::State& state) { (void)state.Save(); };
  s.due = [](const upd::State& state) { return state.Due(RealClock()->Now()); };
  // The thread is detached and nobody joins it, so a task must itself keep alive whatever it uses.
  s.spawn = [](std::function<void()> task) { startThread("updater", std::move(task)).detach(); };
  s.message = [](const std::string& text) { workspaceMessage(text, notice::info); };
  return s;
}

void autoUpdater::progressBand::report(std::int64_t received, std::int64_t size,
                                       const std::function<void()>& wake) {
  // 512 of 2048 bytes gives 250. A size of zero or less is replaced by 1 to avoid dividing by
  // zero.
  const std::int64_t p = received * 1000 / (size <= 0 ? 1 : size);
  // Relaxed order is enough, since the number stands alone and publishes no other data.
  permille.store(p, std::memory_order_relaxed);
  // Bands by division toward zero: the starting -1 is in band 0, so the first wake is at 20.
  if (p / kWakeBand != lastWake / kWakeBand) {
    lastWake = p;
    wake();
  }
}

autoUpdater::autoUpdater(updaterServices services) : services_(std::move(services)) {
  state_ = services_.loadState();
  reason_ = services_.configured();
  installed_ = services_.installed();
  // A saved notice outranks the other status texts and is shown once: it is cleared and the state
  // saved, so the next start does not repeat it.
  if (!state_.Notice.empty()) {
    status_ = state_.Notice;
    services_.message(status_);
    state_.Notice.clear();
    services_.saveState(state_);
  } else if (!reason_.empty()) {
    status_ = reason_;
  } else if (!installed_.empty()) {
    status_ = "Vantel " + installed_ + " is installed. Restart to use it.";
  } else {
    status_ = "Vantel " + std::string(desktop::BuildVersion()) + ".";
  }
}

// The order decides, as several conditions can hold together: a running download still has its
// offer_ but reports busy, and after an install newer_ is still set but installed wins.
// kUpdateNewer remains for a release that was found but cannot be installed here.
int autoUpdater::code() const {
  if (!reason_.empty()) return kUpdateOff;
  if (busy_) return kUpdateBusy;
  if (!installed_.empty()) return kUpdateInstalled;
  if (offer_) return kUpdateOffer;
  if (newer_) return kUpdateNewer;
  return kUpdateIdle;
}

// Pushes the whole state to the dialog; the notes go along only while there is an offer. Progress
// 250 becomes the fraction 0.25.
void autoUpdater::show() {
  const int c = code();
  const std::string detail = c == kUpdateOffer ? offer_->Notes : std::string();
  const float fraction =
      static_cast<float>(shared_->progress.permille.load(std::memory_order_relaxed)) / 1000.0f;
  withString(status_, [&](const char* title) {
    withString(detail,
               [&](const char* d) { gui_update_show(title, d, c, fraction, state_.Off ? 0 : 1); });
  });
}

// The closure is stored before the wake, or the woken frame could find the slot empty and leave
// the result waiting.
void autoUpdater::post(const std::shared_ptr<shared>& to, std::function<void()> apply) {
  {
    std::lock_guard lock(to->mu);
    to->done = std::move(apply);
  }
  wakeUI();
}

// `asked` is true for the user's request and false for the automatic check. The call does nothing
// while a task runs or updates are off.
void autoUpdater::check(bool asked) {
  if (busy_ || !reason_.empty()) return;
  busy_ = true;
  status_ = "Checking for updates...";
  shared_->progress.permille.store(0);
  // The worker changes its own `copy`, never state_. `keep` holds the shared block for as long as
  // the task runs, and the closure that touches the updater is run only by frame().
  services_.spawn([this, keep = shared_, run = services_.check, copy = state_, asked]() mutable {
    Result<upd::CheckResult> result = run(Context::Background(), copy);
    post(keep, [this, copy, asked, result = std::move(result)] {
      // Only these two fields come back, so an Off choice made during the check is not
      // overwritten. They are saved before the result is examined, so this happens for a failed
      // check too.
      state_.LastCheck = copy.LastCheck;
      state_.Generated = copy.Generated;
      services_.saveState(state_);
      if (!result) {
        status_ = "Update check failed: " + db::ErrorText(result.error());
        return;
      }
      status_ = result->Summary();
      offer_ = result->choice.Newest;
      // Set before canInstall may drop the offer, so the dialog can still tell that a newer
      // release exists.
      newer_ = offer_.has_value();
      if (offer_) {
        if (Status can = services_.canInstall(); !can) {
          status_ += " " + db::ErrorText(can.error());
          offer_.reset();
        }
      }
      // Looks at the result rather than offer_, which may just have been reset; a user who asked
      // already has the dialog's status.
      if (!asked && result->choice.Newest) services_.message(status_);
    });
  });
}

void autoUpdater::install() {
  if (busy_ || !offer_) return;
  status_ = fmt::format("Downloading Vantel {}...", offer_->Version);
  busy_ = true;
  shared_->progress.permille.store(0);
  // Starts the bands afresh, as an earlier download may have left a high value here.
  shared_->progress.lastWake = -1;
  services_.spawn([this, keep = shared_, run = services_.install, release = *offer_] {
    Status done =
        run(Context::Background(), release, [keep](std::int64_t received, std::int64_t size) {
          keep->progress.report(received, size, [] { wakeUI(); });
        });
    // On failure offer_ stays, so the install can be requested again. On success installed_ is
    // set, which also stops the automatic checks in frame().
    post(keep, [this, release, done = std::move(done)] {
      if (!done) {
        status_ = "Update not installed: " + db::ErrorText(done.error());
        return;
      }
      offer_.reset();
      installed_ = release.Version;
      status_ = fmt::format(
          "Vantel {} is verified and installed. Restart to use it; if it does not start, {} is "
          "restored.",
          release.Version, desktop::BuildVersion());
    });
  });
}

// Serves the dialog's request first, then a due automatic check, then a finished task, so that
// show() at the end reflects all three.
void autoUpdater::frame(hob_app* app) {
  hob_ctx* ui = hob_app_ui(app);
  bool refresh = false;
  switch (gui_update_take()) {
    case 1:
      check(true);
      refresh = true;
      break;
    case 2:
      install();
      refresh = true;
      break;
    case 3:
      chooseRestart();
      hob_app_quit(app);
      break;
    case 4:
      state_.Off = gui_update_auto() == 0;
      services_.saveState(state_);
      break;
    default:
      break;
  }
  // A check started by the request above has set busy_, so no second one begins in the same frame.
  if (!busy_ && installed_.empty() && reason_.empty() && services_.due(state_)) {
    check(false);
    refresh = true;
  }
  std::optional<std::function<void()>> apply;
  {
    std::lock_guard lock(shared_->mu);
    // Swapping empties the slot, so a result is applied once, and the closure then runs without
    // holding the lock.
    apply.swap(shared_->done);
  }
  if (apply) {
    (*apply)();
    busy_ = false;
    if (ui != nullptr) hob_request_redraw(ui);
    refresh = true;
  }
  // A check leaves permille at 0, so only a download in progress refreshes the dialog on each
  // frame.
  if (refresh || (busy_ && shared_->progress.permille.load(std::memory_order_relaxed) > 0)) show();
}

std::unique_ptr<autoUpdater> newUpdater(updaterServices services) {
  configureEngineDownloads();
  auto updater = std::make_unique<autoUpdater>(std::move(services));
  updater->show();
  return updater;
}

bool restartChosen() { return restartFlag().load(); }
void chooseRestart() { restartFlag().store(true); }

void updateStartup(const std::vector<std::string>& args) { upd::Startup(args); }

// "exit" ends the process with code 3 before confirming, skipping destructors and exit handlers;
// "never" carries on without confirming; any other value confirms the start.
void updateConfirm() {
  const std::string_view test = desktop::TestStartMode();
  if (test == "exit") std::_Exit(3);
  if (test != "never") upd::Confirm();
}

Status updateRestart() { return upd::Restart(); }

// Gives nothing unless there are keys, an engines folder and an https address. The last path
// segment is swapped: "app/manifest.json" leads to "app/engines-manifest.json" on the same host.
std::optional<rpc::InstallerSettings> engineDownloadSettings(
    std::string_view keys, std::string_view builtInManifest,
    const Result<std::string>& enginesDir) {
  auto parsed = desktop::ParseKeys(keys);
  if (!parsed || parsed->empty() || !enginesDir) return std::nullopt;
  if (!builtInManifest.starts_with("https://")) return std::nullopt;
  const std::size_t slash = builtInManifest.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  rpc::InstallerSettings settings;
  settings.Dir = *enginesDir;
  settings.ManifestURL =
      std::string(builtInManifest.substr(0, slash + 1)) + "engines-manifest.json";
  settings.TrustedKeys = std::move(*parsed);
  return settings;
}

void configureEngineDownloads() {
  // The built-in address, never VANTEL_UPDATE_URL: the engines manifest stays on the
  // publisher's host.
  auto settings = engineDownloadSettings(desktop::TrustedSigningKeys(),
                                         desktop::BuiltInManifestURL(), rpc::DefaultEnginesDir());
  // Without complete settings no installer is registered here.
  if (settings) rpc::setEngineInstaller(std::make_shared<rpc::Installer>(std::move(*settings)));
}

void installUpdater(driver& d) { d.updates = newUpdater(); }

void updaterFrame(driver& d) {
  // `updates` may still be null, in which case the frame does nothing.
  if (d.updates) d.updates->frame(d.app);
}

}  // namespace vantel::app
