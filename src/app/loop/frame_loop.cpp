// One turn of the frame loop: every queue is read without waiting and with a limit per turn,
// so a flood from one producer can never stall the frame.
#include <fmt/format.h>

#include <chrono>

#include "app/loop/agent_calls.h"
#include "app/loop/desktop_calls.h"
#include "app/loop/driver.h"
#include "app/loop/gateway_calls.h"
#include "app/loop/termination.h"
#include "app/loop/wake.h"
#include "app/loop/with_string.h"
#include "app/loop/writes_calls.h"
#include "desktop/filepicker/filepicker.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_driver.h"

namespace vantel::app {
namespace {

constexpr int kPrefetchPerTurn = 32;
constexpr int kBackupsPerTurn = 8;
// Gateway calls and their completions taken per turn: each is small, and one a turn would pace
// every outside agent's call by the frame rate.
constexpr int kGatewayPerTurn = 64;
constexpr float kBusyWakeup = 0.03f;
constexpr double kWakeupSlack = 0.1;
constexpr auto kSmokeRetry = 0.05f;
constexpr int kSmokeReadyTurns = 3;
// How often a started browser is asked for its outcome while it may still fail.
constexpr float kBrowserWatch = 0.05f;
constexpr const char* kScreenshotNotSaved = "the screenshot could not be saved";

void redraw(driver& d) {
  if (d.ui) hob_request_redraw(d.ui);
}

template <typename T, typename Apply>
void drain(Chan<T>& q, int limit, Apply&& apply) {
  for (int i = 0; i < limit; ++i) {
    auto v = q.TryRecv();
    if (!v) return;
    apply(std::move(*v));
  }
}

void applyPick(driver& d, pickResult&& p) {
  std::string message;
  if (p.error && !p.error->Is(desktop::filepicker::kCancelled)) {
    message = p.error->Is(desktop::filepicker::kUnavailable)
                  ? "No OS file dialog available; type the path directly."
                  : p.error->message();
  }
  bool known = p.slot >= 0 && p.slot < kSlotCount && d.slots[static_cast<size_t>(p.slot)];
  gui_conn_use(known ? p.slot : -1);
  withString(p.path, [&](const char* path) {
    withString(message, [&](const char* m) { gui_pick_done(p.target, path, m); });
  });
  gui_conn_use(-1);
  redraw(d);
  d.pickPending = false;
}

void applyBackup(driver& d, backupEvent&& e) {
  d.backupRunning = e.running;
  if (!e.running) {
    d.backupSlot = nullptr;
    d.backupCancel = nullptr;
  }
  withString(e.message, [&](const char* m) {
    gui_backup_state(e.running, e.bytes, e.elapsed, m, e.failed, e.done);
  });
  redraw(d);
}

void browserFailed(driver& d, const std::string& address) {
  if (d.hooks.applySignIn)
    d.hooks.applySignIn(d, signInResult{std::string(kNoBrowser) + address, {}});
}

// The browser is started without waiting; watchSignInBrowser hears of a later failure.
void applySignInAddress(driver& d, const std::string& address) {
  d.signInOpen = hob_app_open_url_watched(address.c_str());
  d.signInAddress = address;
  if (d.signInOpen == 0) browserFailed(d, address);
}

void watchSignInBrowser(driver& d) {
  if (d.signInOpen == 0) return;
  std::int32_t outcome = hob_app_open_url_outcome(d.signInOpen);
  if (outcome == HOB_OPEN_PENDING) {
    if (d.ui) hob_request_wakeup(d.ui, kBrowserWatch);
    return;
  }
  d.signInOpen = 0;
  if (outcome == HOB_OPEN_FAILED) browserFailed(d, d.signInAddress);
}

// Step 7: one element of the six sources; a ready one is picked at random so none starves.
void takeOneSource(driver& d) {
  enum { kSignIn, kOpenCode, kQuestion, kCall, kFeedback, kAddress, kSources };
  bool ready[kSources] = {
      d.q.signIns->size() > 0,          d.q.openCode->size() > 0,
      d.q.gatewayQuestions->size() > 0, d.q.gatewayCalls && d.q.gatewayCalls->size() > 0,
      d.q.feedback->size() > 0,         d.q.signInAddresses->size() > 0,
  };
  int count = 0;
  for (bool r : ready) count += r;
  if (count == 0) return;
  auto pick = static_cast<int>(d.services.random->Below(static_cast<std::uint64_t>(count)));
  int source = 0;
  for (; source < kSources; ++source)
    if (ready[source] && pick-- == 0) break;
  switch (source) {
    case kSignIn:
      if (auto v = d.q.signIns->TryRecv(); v && d.hooks.applySignIn) d.hooks.applySignIn(d, *v);
      break;
    case kOpenCode:
      if (auto v = d.q.openCode->TryRecv();
          v && v->generation == d.openCodeGeneration && d.hooks.applyOpenCode)
        d.hooks.applyOpenCode(d, *v);
      break;
    case kQuestion:
      if (auto v = d.q.gatewayQuestions->TryRecv(); v && d.hooks.applyGatewayQuestion)
        d.hooks.applyGatewayQuestion(d, *v);
      break;
    case kCall:
      if (auto v = d.q.gatewayCalls->TryRecv(); v && d.hooks.applyGatewayCall)
        d.hooks.applyGatewayCall(d, *v);
      break;
    case kFeedback:
      if (auto v = d.q.feedback->TryRecv()) {
        if (d.hooks.applyFeedback) d.hooks.applyFeedback(d, *v);
        redraw(d);
      }
      break;
    case kAddress:
      if (auto v = d.q.signInAddresses->TryRecv()) applySignInAddress(d, *v);
      break;
    default:
      break;
  }
}

void takeHolds(driver& d) {
  while (auto ask = d.q.holds->TryRecv()) {
    const connRef& c = ask->c;
    if (!c || !ask->hold || d.slots[static_cast<size_t>(c->slot)] != c) continue;
    if (!ask->hold->gateway) c->stepCancel = ask->hold->cancel;
    c->holds.push_back(std::move(ask->hold));
  }
}

void slotSteps(driver& d) {
  if (!d.hooks.slotStep) return;
  for (const auto& c : d.slots) {
    if (!c) continue;
    gui_conn_use(c->slot);
    d.hooks.slotStep(d, *c);
  }
  gui_conn_use(-1);
}

// Step 11: one completion; both queues ready gives a coin toss. A finished gateway call's
// completion only adds its timeline entry, so further ones follow in the same turn.
void takeCompletion(driver& d) {
  for (int i = 0; i < kGatewayPerTurn; ++i) {
    bool request = d.q.completions->size() > 0, profile = d.q.profileCompletions->size() > 0;
    if (!request && !profile) return;
    if (request && profile) request = d.services.random->Below(2) == 0;
    auto v = (request ? d.q.completions : d.q.profileCompletions)->TryRecv();
    if (!v) return;
    const bool gatewayCall = request && v->action == kGatewayCallAction;
    if (d.hooks.applyCompletion) d.hooks.applyCompletion(d, std::move(*v));
    if (!gatewayCall) return;
  }
}

// The gateway's calls as they come, all that wait: a call starts in the turn it arrives.
void takeGatewayCalls(driver& d) {
  if (!d.q.gatewayCalls) return;
  drain(*d.q.gatewayCalls, kGatewayPerTurn, [&](agent::GatewayCall&& call) {
    if (d.hooks.applyGatewayCall) d.hooks.applyGatewayCall(d, call);
  });
}

Result<turnEnd> smokeStep(driver& d) {
  bool ready = gui_debug_conn_open_count() > 0 && gui_debug_busy() == 0 && gui_debug_loading() == 0;
  if (ready) {
    if (++d.readyCount >= kSmokeReadyTurns) {
      if (!gui_save_screenshot(d.app, d.options.smokeOut.c_str()))
        return Fail(fmt::format("smoke test failed to write screenshot to {}", d.options.smokeOut));
      return turnEnd::kSmokeDone;
    }
    redraw(d);
  } else if (d.now() >= d.smokeDeadline) {
    return Fail(
        fmt::format("smoke test timed out waiting for Ready state (open={} busy={} "
                    "loading={})",
                    gui_debug_conn_open_count(), gui_debug_busy(), gui_debug_loading()));
  } else {
    hob_request_wakeup(d.ui, kSmokeRetry);
  }
  return turnEnd::kContinue;
}

// Steps 3 to 11: everything background tasks delivered.
void drainQueues(driver& d) {
  drain(*d.q.objectReplies, 1, [&](objectReply&& r) {
    if (d.hooks.applyObjectReply) d.hooks.applyObjectReply(d, r);
  });
  drain(*d.q.prefetch, kPrefetchPerTurn, [&](bgResult&& r) {
    if (d.hooks.applyPrefetch) d.hooks.applyPrefetch(d, r);
  });
  drain(*d.q.picks, 1, [&](pickResult&& p) { applyPick(d, std::move(p)); });
  drain(*d.q.backups, kBackupsPerTurn, [&](backupEvent&& e) { applyBackup(d, std::move(e)); });
  takeGatewayCalls(d);
  takeOneSource(d);
  watchSignInBrowser(d);
  if (d.hooks.gatewayCounts) d.hooks.gatewayCounts(d);
  takeHolds(d);
  slotSteps(d);
  takeCompletion(d);
}

// The window asked to close, or a screenshot run (HOB_SCREENSHOT) saved its frame. A
// screenshot run ends without asking about unsaved work, which nobody is there to answer, and
// fails when its screenshot could not be saved.
Result<turnEnd> closeRequested(driver& d) {
  switch (hob_app_screenshot_status(d.app)) {
    case HOB_SCREENSHOT_SAVED:
      return turnEnd::kQuit;
    case HOB_SCREENSHOT_FAILED:
      return Fail(kScreenshotNotSaved);
    default:
      return quitCheck(d) ? turnEnd::kQuit : turnEnd::kContinue;
  }
}

}  // namespace

float wakeupDelay(bool busy, std::optional<Duration> idle, double refreshSeconds) {
  if (busy) return kBusyWakeup;
  double delay = refreshSeconds > 0 ? refreshSeconds : 0;
  if (idle && *idle > Duration::zero()) {
    double s = std::chrono::duration<double>(*idle).count();
    if (delay <= 0 || s < delay) delay = s;
  }
  return delay > 0 ? static_cast<float>(delay + kWakeupSlack) : -1.0f;
}

void answerBetweenFrames(driver& d) {
  hob_app_set_between_frames(
      d.app,
      [](hob_ctx*, void* user) {
        auto& dr = *static_cast<driver*>(user);
        if (!terminationRequested()) drainQueues(dr);
      },
      &d);
}

Result<turnEnd> turn(driver& d) {
  VANTEL_ASSERT_UI_THREAD();
  if (terminationRequested()) return turnEnd::kQuit;
  if (!hob_app_frame(d.app)) return closeRequested(d);
  if (d.frames > 0 && d.options.onFrame && !d.options.onFrame(d.app, d.ui))
    return turnEnd::kHookDone;
  drainQueues(d);
  gui_frame(d.ui, nullptr);
  if (d.options.onPostFrame) d.options.onPostFrame(d.app, d.ui);
  if (!d.options.smokeOut.empty()) {
    VANTEL_TRY(turnEnd end, smokeStep(d));
    if (end != turnEnd::kContinue) return end;
  }
  updaterFrame(d);
  if (d.hooks.frameServices) d.hooks.frameServices(d);
  previewStructure(d);
  int value = 0;
  int code = gui_conn_take(&value);
  handleStrip(d, code, value);
  idleResult idle = idleClose(d);
  double refresh = d.hooks.refreshStaleViews ? d.hooks.refreshStaleViews(d) : 0;
  float wake = wakeupDelay(idle.busy, idle.deadline, refresh);
  if (wake > 0) hob_request_wakeup(d.ui, wake);
  if (d.hooks.saveWorkspace && !(d.shown && d.shown->restoring)) d.hooks.saveWorkspace(d);
  int action = gui_take_action();
  ++d.frames;
  if (action != GUI_ACTION_NONE && d.shown && d.hooks.dispatch)
    d.hooks.dispatch(d, action, *d.shown);
  return turnEnd::kContinue;
}

}  // namespace vantel::app
