/*
 * Builds a feedback report from the dialog's draft, system details, recent log entries and the
 * last crash report, then copies it or opens it as a GitHub issue in the browser.
 * installFeedbackHooks ties this to the driver's frame hook, which takes a pending request, serves
 * it and then polls the browser start. That start is remembered in g_watched between frames,
 * because it can fail after the request has been answered; the report then goes to the clipboard
 * instead.
 */
#include "app/desktop/feedback_frame.h"

#include <cstdint>
#include <utility>

#include "app/loop/driver.h"
#include "app/loop/with_string.h"
#include "base/text.h"
#include "desktop/feedback/feedback.h"
#include "desktop/logs/crash_log.h"
#include "desktop/logs/version_line.h"
#include "desktop/update/check.h"
#include "gui/gui_results.h"
#include "gui/gui_updates.h"
#include "hob/host/hob_app.h"

namespace vantel::app {
namespace {

namespace fb = desktop::feedback;

constexpr int kRecentEntries = 30;
// How often a watched browser start is asked for its outcome while it may still fail.
constexpr float kWatchEvery = 0.05f;
constexpr std::string_view kCopied = "Report copied to clipboard. Review before sharing.";
constexpr std::string_view kNoRepo =
    "No GitHub issue repository is configured in this build. Use Copy report instead.";
constexpr std::string_view kNoBrowser =
    "Could not open browser; full report was copied to your clipboard instead.";

// Null counts as empty text. The limit is the full max, with no byte held back for a NUL, because
// the result is a std::string.
std::string cut(const char* text, std::size_t max) {
  return std::string(CutUTF8(text != nullptr ? text : "", max));
}

// The calls are nested so that both C strings are still alive when gui_copy_notice receives them.
void copyWithNotice(const std::string& text, std::string_view notice) {
  withString(text, [&](const char* t) {
    withString(notice, [&](const char* n) { gui_copy_notice(t, n); });
  });
}

// The browser opened for the last issue, watched until it can no longer fail; the report to copy
// when it does. UI thread only.
struct watchedIssue {
  // Zero means nothing is being watched.
  std::uint32_t ticket = 0;
  std::string body;
};
watchedIssue g_watched;

}  // namespace

feedbackDraft readFeedbackDraftFromC() {
  feedbackDraft d;
  // Any kind other than 1 is a bug; prefillFeedbackToC maps the words back the same way.
  d.kind = gui_feedback_kind() == 1 ? "feature" : "bug";
  d.title = cut(gui_feedback_title(), kMaxFeedbackTitle);
  d.description = cut(gui_feedback_desc(), kMaxFeedbackDescription);
  d.includeSystem = gui_feedback_include_system() != 0;
  d.includeLogs = gui_feedback_include_logs() != 0;
  d.includeCrash = gui_feedback_include_crash() != 0;
  return d;
}

void prefillFeedbackToC(const std::string& kind, const std::string& title,
                        const std::string& description, bool includeLogs, bool includeCrash) {
  withString(title, [&](const char* t) {
    withString(description, [&](const char* desc) {
      gui_feedback_prefill(kind == "feature" ? 1 : 0, t, desc, includeLogs ? 1 : 0,
                           includeCrash ? 1 : 0);
    });
  });
}

// Request 1 opens an issue and 2 copies the report. Any other non-zero value only refreshes the
// dialog's details and preview and returns an empty notice; 0 does nothing at all.
feedbackNotice serveFeedbackRequest(int request, const std::filesystem::path& configDir,
                                    const std::vector<std::string>& engines,
                                    desktop::applog::Log* log) {
  if (request == 0) return {};
  const std::string repo = fb::configuredFeedbackRepo();
  const feedbackDraft draft = readFeedbackDraftFromC();
  const std::vector<desktop::applog::Entry> entries =
      log != nullptr ? log->Recent(kRecentEntries) : std::vector<desktop::applog::Entry>{};
  const std::string system = desktop::systemInfoText(engines, desktop::update::Configured());
  const std::string recent = desktop::applog::FormatText(entries);
  const std::optional<std::string> crash = desktop::readCrashReport(configDir);
  const std::string crashText = crash.value_or("");
  const std::string body =
      fb::buildFeedbackMarkdown(draft.kind, draft.title, draft.description, draft.includeSystem,
                                draft.includeLogs, draft.includeCrash, system, recent, crashText);
  const std::string report = fb::reportWithTitle(draft.title, body);
  // Done before the request is told apart, so the preview matches the draft just read whichever
  // action follows. The crash flag comes from the optional, so an empty crash report still counts
  // as present.
  withString(repo, [&](const char* r) {
    withString(report, [&](const char* p) {
      gui_feedback_set_meta(r, static_cast<int>(entries.size()), crash ? 1 : 0, p);
    });
  });

  feedbackNotice notice;
  if (request == 2) {
    copyWithNotice(report, kCopied);
    notice = {std::string(kCopied), false};
  } else if (request == 1 && repo.empty()) {
    notice = {std::string(kNoRepo), true};
  } else if (request == 1) {
    // The description is left out here because buildGitHubIssueURL receives it as an argument of
    // its own; body, used for the clipboard, keeps it.
    const std::string diagnostics =
        fb::buildFeedbackMarkdown(draft.kind, draft.title, "", draft.includeSystem,
                                  draft.includeLogs, draft.includeCrash, system, recent, crashText);
    const fb::IssueURL url =
        fb::buildGitHubIssueURL(repo, engines, diagnostics, draft.kind, draft.title,
                                draft.description, draft.includeSystem);
    // A shortened link no longer holds everything, so the full text goes to the clipboard. The
    // copy notice is empty because the message below mentions the copy.
    if (url.cut) copyWithNotice(body, "");
    const std::string where = std::string(fb::kTrackerHost) + "/" + repo;
    // Replaces any earlier watch. The body is stored only for a non-zero ticket, as there is
    // nothing to wait for otherwise.
    g_watched = {hob_app_open_url_watched(url.url.c_str()), {}};
    // A ticket means the start is under way, not that it worked, so this message may later be
    // replaced by the failure notice from watchFeedbackBrowser. Ticket 0 is a failure known at
    // once.
    if (g_watched.ticket != 0) {
      g_watched.body = body;
      notice.text = url.cut ? "Opened on " + where +
                                  ". The full diagnostics were copied to your clipboard to paste "
                                  "if needed."
                            : "Opened new issue on " + where + " in your browser.";
    } else {
      copyWithNotice(body, kNoBrowser);
      notice = {std::string(kNoBrowser), true};
    }
  } else {
    return {};
  }
  withString(notice.text, [&](const char* t) { gui_feedback_notice(t, notice.error ? 1 : 0); });
  return notice;
}

// Gives a notice only when the start has failed; pending, succeeded and nothing watched all return
// nullopt.
std::optional<feedbackNotice> watchFeedbackBrowser(hob_ctx* ui) {
  if (g_watched.ticket == 0) return std::nullopt;
  const std::int32_t outcome = hob_app_open_url_outcome(g_watched.ticket);
  if (outcome == HOB_OPEN_PENDING) {
    // Asks for another frame in 0.05 seconds, so the outcome is checked even if no input arrives.
    // Without a UI context the next poll waits for the next call.
    if (ui) hob_request_wakeup(ui, kWatchEvery);
    return std::nullopt;
  }
  // The text is taken out before the watch is cleared, which would drop it. Clearing on every
  // final outcome means a failure is reported once.
  const std::string body = std::move(g_watched.body);
  g_watched = {};
  if (outcome != HOB_OPEN_FAILED) return std::nullopt;
  copyWithNotice(body, kNoBrowser);
  feedbackNotice notice{std::string(kNoBrowser), true};
  withString(notice.text, [&](const char* t) { gui_feedback_notice(t, 1); });
  return notice;
}

bool watchingFeedbackBrowser() { return g_watched.ticket != 0; }

void handleFeedbackFrame(const std::filesystem::path& configDir,
                         const std::vector<std::string>& engines, desktop::applog::Log* log,
                         hob_ctx* ui) {
  // The request is served before the watch is polled, so a browser start made in this frame gets
  // its first check in the same frame.
  const int request = gui_feedback_take();
  if (request != 0) (void)serveFeedbackRequest(request, configDir, engines, log);
  (void)watchFeedbackBrowser(ui);
}

std::function<std::string(int count)> agentReadDiagnostics(const driver& d) {
  // The directory and engine list are copied as they stand now, and connections opened later do
  // not change them. The log is held as a plain pointer, so the driver's diagnostics must outlive
  // the returned function.
  return
      [configDir = d.configDir, engines = openDialects(d), log = d.diagnostics.get()](int count) {
        return desktop::feedback::agentDiagnosticsSnapshot(configDir, engines, log, count);
      };
}

void installFeedbackHooks(driver& d) {
  d.hooks.applyFeedback = [](driver&, const FeedbackDraft& draft) {
    prefillFeedbackToC(draft.kind, draft.title, draft.description, draft.includeLogs,
                       draft.includeCrash);
  };
  // Wraps the hook already installed: the old one is moved into next before the assignment
  // replaces it, and runs after the feedback work. Each further call of this function would add
  // another layer and serve feedback again in the same frame.
  d.hooks.frameServices = [next = std::move(d.hooks.frameServices)](driver& dr) {
    handleFeedbackFrame(dr.configDir, openDialects(dr), dr.diagnostics.get(), dr.ui);
    if (next) next(dr);
  };
}

}  // namespace vantel::app
