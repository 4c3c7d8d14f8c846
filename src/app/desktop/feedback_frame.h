// The feedback dialog's requests, served on the UI thread once per frame: the report rebuilt
// from the dialog's draft, the diagnostics log and the crash report, then copied or opened as
// a new issue in the browser. Also the agent's way in: a drafted report fills the dialog.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/loop/desktop_calls.h"
#include "desktop/logs/diagnostics_log.h"
#include "hob/core/hob.h"

namespace vantel::app {

struct driver;

inline constexpr std::size_t kMaxFeedbackTitle = 255;
inline constexpr std::size_t kMaxFeedbackDescription = 4095;

// The dialog's draft as it stands: kind "feature" or "bug", title and description cut to their
// limits at a character boundary, and the three choices.
struct feedbackDraft {
  std::string kind, title, description;
  bool includeSystem = false, includeLogs = false, includeCrash = false;
};
[[nodiscard]] feedbackDraft readFeedbackDraftFromC();

// Opens the dialog filled with an agent's draft (kind "feature" or anything else for a bug).
void prefillFeedbackToC(const std::string& kind, const std::string& title,
                        const std::string& description, bool includeLogs, bool includeCrash);

// What a request left in the dialog: the notice and whether it is an error.
struct feedbackNotice {
  std::string text;
  bool error = false;
};
// Serves one request (1 open, 2 copy, 3 the draft changed) and returns the dialog's notice. The
// browser is started without waiting: a failure it reports later is watchFeedbackBrowser's.
feedbackNotice serveFeedbackRequest(int request, const std::filesystem::path& configDir,
                                    const std::vector<std::string>& engines,
                                    desktop::applog::Log* log);
// Once a frame: when the browser started for the last issue has failed, the report is copied
// and the dialog says so; that notice is returned. While the start may still fail, the frame
// loop is asked to wake `ui` (may be null) again soon.
std::optional<feedbackNotice> watchFeedbackBrowser(hob_ctx* ui);
// Whether a browser start is still watched.
[[nodiscard]] bool watchingFeedbackBrowser();
// Takes the dialog's request of this frame and serves it, then watches its browser.
void handleFeedbackFrame(const std::filesystem::path& configDir,
                         const std::vector<std::string>& engines, desktop::applog::Log* log,
                         hob_ctx* ui);

// The agent toolbox's diagnostics read (its ReadDiagnostics callback): the system information
// with the engines open when it is made, the newest `count` entries of the diagnostics log and
// the sanitised excerpt of the last crash report. Made on the UI thread; the callback may run on
// any thread while the driver lives.
[[nodiscard]] std::function<std::string(int count)> agentReadDiagnostics(const driver& d);

}  // namespace vantel::app
