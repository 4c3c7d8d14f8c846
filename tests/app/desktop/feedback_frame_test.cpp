// The feedback dialog's requests served from the dialog's own draft: copy, open in the browser
// through a stub xdg-open, and the refusal without a repository.
#include "app/desktop/feedback_frame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "driver_fixture.h"
#include "gui/gui_updates.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

class FeedbackFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_feedback_reset();
    prefillFeedbackToC("bug", "Grid froze", "After a long query.", true, false);
    ASSERT_EQ(gui_feedback_take(), 3);  // the prefilled dialog asks for its preview
  }
  void TearDown() override { gui_feedback_reset(); }

  // A stub xdg-open on PATH that records its argument and ends with `status`.
  void StubBrowser(int status) {
    std::ofstream(dir_ / "xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.url\"\nexit " << status << "\n";
    chmod((dir_ / "xdg-open").c_str(), 0755);
  }
  std::string OpenedURL() {
    std::ifstream in(dir_ / "xdg-open.url", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testing::TempDir dir_;
  testing::EnvGuard path_{"PATH", dir_.path().string()};
};

TEST_F(FeedbackFrame, DraftAndRequests) {
  const feedbackDraft draft = readFeedbackDraftFromC();
  EXPECT_EQ(draft.kind, "bug");
  EXPECT_EQ(draft.title, "Grid froze");
  EXPECT_TRUE(draft.includeSystem);
  EXPECT_TRUE(draft.includeLogs);

  struct Case {
    const char* repo;  // VANTEL_FEEDBACK_REPO; null: the built-in one
    int request;
    int browserStatus;
    std::string notice;
    bool error;
    std::string late = "";  // what the dialog says once the browser failed after the start
  };
  const Case cases[] = {
      {nullptr, 2, 0, "Report copied to clipboard. Review before sharing.", false},
      {nullptr, 1, 0, "Opened new issue on github.com/Vantel/vantel in your browser.", false},
      {"acme/tools", 1, 0, "Opened new issue on github.com/acme/tools in your browser.", false},
      {nullptr, 1, 3, "Opened new issue on github.com/Vantel/vantel in your browser.", false,
       "Could not open browser; full report was copied to your clipboard instead."},
      {"a..b/c", 1, 0,
       "No GitHub issue repository is configured in this build. Use Copy report instead.", true},
      {"a/b/c", 1, 0,
       "No GitHub issue repository is configured in this build. Use Copy report instead.", true},
      {".a/b", 1, 0,
       "No GitHub issue repository is configured in this build. Use Copy report instead.", true},
  };
  for (const Case& c : cases) {
    testing::EnvGuard repo("VANTEL_FEEDBACK_REPO", c.repo);
    StubBrowser(c.browserStatus);
    std::filesystem::remove(dir_ / "xdg-open.url");
    const feedbackNotice got = serveFeedbackRequest(c.request, {}, {"postgres", "sqlite"}, nullptr);
    EXPECT_EQ(got.text, c.notice) << c.repo;
    EXPECT_EQ(got.error, c.error) << c.repo;
    // The browser was not waited for: its failure comes on a later frame, a success never does.
    std::optional<feedbackNotice> late;
    while (watchingFeedbackBrowser() && !late) {
      late = watchFeedbackBrowser(nullptr);
      if (!late) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(late ? late->text : "", c.late) << c.repo;
    EXPECT_EQ(late && late->error, !c.late.empty());
    if (c.request == 1 && !c.error) {
      const std::string url = OpenedURL();
      EXPECT_TRUE(url.starts_with("https://github.com/")) << url;
      EXPECT_NE(url.find("&engine=postgres%2C+sqlite&"), std::string::npos) << url;
      EXPECT_NE(url.find("title=Grid+froze"), std::string::npos) << url;
    }
  }
}

TEST_F(FeedbackFrame, DraftLimits) {
  // 300 bytes of two-byte characters: the title keeps 127 of them (254 bytes), never half a one.
  std::string title;
  for (int i = 0; i < 150; ++i) title += "\xC3\xA9";
  prefillFeedbackToC("feature", title, std::string(5000, 'd'), false, false);
  const feedbackDraft draft = readFeedbackDraftFromC();
  EXPECT_EQ(draft.kind, "feature");
  EXPECT_LE(draft.title.size(), kMaxFeedbackTitle);
  EXPECT_EQ(draft.title.size() % 2, 0u);
  EXPECT_LE(draft.description.size(), kMaxFeedbackDescription);
}

using AgentDiagnostics = DriverTest;

// The toolbox's read, made with the open tabs and called from another task: the engines open
// when it was made, the newest entries of the log and the crash excerpt, secrets redacted.
TEST_F(AgentDiagnostics, TheReadSeesTheLogTheCrashAndTheOpenEngines) {
  testing::TempDir config;
  d.configDir = config.path();
  d.diagnostics = std::make_unique<desktop::applog::Log>(config / "diagnostics.jsonl");
  d.diagnostics->Record(std::nullopt, "query", "failed", "sqlite", "", "older entry");
  d.diagnostics->Record(std::nullopt, "connection", "connect_failed", "postgres", "",
                        "refused for password=hunter2");
  std::ofstream(config / "crash-previous.log") << "panic: grid index out of range\n";
  tab().dialect = "postgres";
  tab(kStatusConnecting).dialect = "mysql";  // not open: not named

  const auto read = agentReadDiagnostics(d);
  std::string text;
  std::thread([&] { text = read(1); }).join();
  EXPECT_NE(text.find("postgres"), std::string::npos) << text;
  EXPECT_EQ(text.find("mysql"), std::string::npos) << text;
  EXPECT_NE(text.find("Recent diagnostic log (1 entries):"), std::string::npos) << text;
  EXPECT_NE(text.find("connect_failed"), std::string::npos) << text;
  EXPECT_EQ(text.find("older entry"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  EXPECT_NE(text.find("Last crash report (crash-previous.log, sanitized excerpt):\n"
                      "panic: grid index out of range\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vantel::app
