// The auto-updater: the Updates dialog's status, the daily and the asked-for check, the install
// of an offered release and the restart request, served once per frame on the UI thread. The
// check and the install run on background tasks, one at a time, and hand their results back as
// a function that the next frame runs.
//
// Also the start-up side of self-updates: the bookkeeping of a pending update before anything
// is saved, the confirmation once the window is open, and the restart into an installed update
// after a clean run.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/loop/desktop_calls.h"
#include "base/context.h"
#include "base/error.h"
#include "desktop/update/check.h"
#include "desktop/update/download.h"
#include "desktop/update/manifest.h"
#include "driverrpc/installer.h"
#include "hob/host/hob_app.h"

namespace vantel::app {

// What the updater calls outside itself; the defaults are the update package's own.
struct updaterServices {
  std::function<Result<desktop::update::CheckResult>(const Context&, desktop::update::State&)>
      check;
  std::function<Status(const Context&, const desktop::Release&, const desktop::update::progressFn&)>
      install;
  std::function<Status()> canInstall;
  std::function<std::string()> configured;  // why this build does not update, or empty
  std::function<std::string()> installed;   // the version waiting for a restart, or empty
  std::function<desktop::update::State()> loadState;
  std::function<void(const desktop::update::State&)> saveState;  // failures ignored
  std::function<bool(const desktop::update::State&)> due;        // the daily check is due now
  std::function<void(std::function<void()>)> spawn;              // runs a task in the background
  std::function<void(const std::string&)> message;               // the workspace message
};
[[nodiscard]] updaterServices defaultUpdaterServices();

// Dialog state codes handed to the Updates dialog.
enum updateCode : int {
  kUpdateIdle = 0,
  kUpdateOff = 1,
  kUpdateBusy = 2,
  kUpdateNewer = 3,
  kUpdateOffer = 4,
  kUpdateInstalled = 5,
};

class autoUpdater {
 public:
  explicit autoUpdater(updaterServices services);
  autoUpdater(const autoUpdater&) = delete;
  autoUpdater& operator=(const autoUpdater&) = delete;

  // One frame's work: the dialog's request, the due daily check, one finished task's result.
  void frame(hob_app* app);
  // Starts a check unless one runs or the build does not update.
  void check(bool asked);
  // Starts the install of the offer, if there is one and nothing runs.
  void install();
  // Pushes the status, the detail, the code, the progress and the automatic flag.
  void show();

  [[nodiscard]] int code() const;
  [[nodiscard]] const std::string& status() const { return status_; }
  [[nodiscard]] bool busy() const { return busy_; }
  [[nodiscard]] const desktop::update::State& state() const { return state_; }

  // The install task's progress report: thousandths, and a wake at every 20 of them.
  struct progressBand {
    std::atomic<std::int64_t> permille{0};
    std::int64_t lastWake = -1;  // install task only
    void report(std::int64_t received, std::int64_t size, const std::function<void()>& wake);
  };

 private:
  struct shared {
    std::mutex mu;
    std::optional<std::function<void()>> done;  // capacity one
    progressBand progress;
  };
  // Hands a task's result to the UI thread; the next frame runs it there.
  static void post(const std::shared_ptr<shared>& to, std::function<void()> apply);

  updaterServices services_;
  std::shared_ptr<shared> shared_ = std::make_shared<shared>();
  desktop::update::State state_;
  std::string reason_;
  bool busy_ = false;
  std::optional<desktop::Release> offer_;
  bool newer_ = false;
  std::string installed_;
  std::string status_;
};

// Configures engine downloads and makes the updater with its first status shown.
[[nodiscard]] std::unique_ptr<autoUpdater> newUpdater(
    updaterServices services = defaultUpdaterServices());

void chooseRestart();

// Points the engine plug-in installer at the signed engines manifest beside the update
// manifest; leaves it unset without keys, engines folder or an https built-in address.
void configureEngineDownloads();
// The installer's settings for the signing keys (comma-separated base64), the built-in update
// manifest address and the engines folder, or none when engine downloads stay off.
[[nodiscard]] std::optional<rpc::InstallerSettings> engineDownloadSettings(
    std::string_view keys, std::string_view builtInManifest, const Result<std::string>& enginesDir);

}  // namespace vantel::app
