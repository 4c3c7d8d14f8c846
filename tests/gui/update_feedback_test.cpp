// The Updates and feedback dialogs: what each state offers, the requests they hand the driver,
// the command path that opens them, and headless screenshots in a dark and a light theme.
#include <string>

#include "dialog_fixture.h"
#include "gui/conn_record.h"
#include "gui/desktop/desktop.h"
#include "gui/gui_action_codes.h"
#include "shell_fixture.h"
#include "support/test_env.h"

namespace vantel::testing {
namespace {

// Puts the update and feedback dialogs into a known state, draws them, clicks controls by their
// label and reads back the request each click leaves for the driver. A take call returns the
// pending request and clears it, so a test drops leftovers before the click it wants to judge.
// This fixture draws just the badge and the two dialogs; the command test further down goes
// through the whole main frame, where opening and closing must also keep the modal count right.
class Updates : public DialogApp {
 protected:
  void SetUp() override {
    DialogApp::SetUp();
    // The badge is drawn together with the dialogs, so one set of frames can be checked for both.
    draw_ = [this] {
      gui_update_badge(ctx_);
      gui_update_dialog(ctx_);
      gui_feedback_dialog(ctx_);
    };
  }
};

TEST_F(Updates, EachStateOffersItsButtonsAndTheBadge) {
  // One row per update state, with the request each button should post: 1 checks, 2 installs, 3
  // restarts. In state 4, for example, "Check now" gives 1, "Install update" gives 2 and the
  // restart button is absent.
  struct Case {
    int state;
    float progress;
    int check_request;  // what "Check now" requests: 0 disabled, -1 not drawn
    int install_request, restart_request;
    const char* badge;
    const char* percent;
  } cases[] = {
      {0, 0, 1, -1, -1, nullptr, nullptr},
      {1, 0, 0, -1, -1, nullptr, nullptr},
      {2, 0, 0, -1, -1, nullptr, nullptr},  // indeterminate: no share is shown
      {2, 0.4f, 0, -1, -1, nullptr, "40%"},
      {3, 0, 1, -1, -1, "New version available", nullptr},
      {4, 0, 1, 2, -1, "Update available", nullptr},
      {5, 0, -1, -1, 3, "Restart to update", nullptr},
  };
  // Height of the switch without a progress bar, taken from the state 0 row. That row must stay
  // first, because the later rows compare against it.
  float switch_y_idle = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    gui_update_reset();
    gui_update_show("Vantel 2.1 is out", "", c.state, c.progress, 0);
    EXPECT_EQ(gui_update_take(), 0);
    // Opens the dialog, and in some states also posts a check. That request is dropped so that the
    // clicks below read only their own.
    gui_update_check_now();
    (void)gui_update_take();
    Frames(kOpening);
    EXPECT_TRUE(Has("Updates"));
    EXPECT_TRUE(Has("Vantel 2.1 is out"));
    // At most one badge text may show. The null test comes first because a std::string must not be
    // built from a null badge.
    for (const char* b : {"New version available", "Update available", "Restart to update"})
      EXPECT_EQ(Has(b), c.badge && std::string(b) == c.badge) << b;
    hob_tap_item sw{};
    ASSERT_TRUE(Find("Check automatically once a day", &sw));
    if (c.state == 0) switch_y_idle = sw.y;
    // Only state 2 draws the bar, which pushes the switch down by more than 2 units; in the other
    // states it stays at the idle height.
    EXPECT_EQ(sw.y > switch_y_idle + 2, c.state == 2) << "the bar sits above the switch";
    if (c.percent) {
      EXPECT_TRUE(Has(c.percent));
    } else {
      EXPECT_FALSE(HasPart("%"));
    }
    EXPECT_EQ(Has("Install update"), c.install_request > 0);
    struct Press {
      const char* label;
      int request;
    } presses[] = {{"Check now", c.check_request},
                   {"Install update", c.install_request},
                   {"Restart to update", c.restart_request}};
    for (const Press& p : presses) {
      // A negative value means the button must not be drawn, so there is nothing to click. A 0 is
      // still clicked, to prove that the disabled button posts nothing.
      if (p.request < 0) {
        EXPECT_FALSE(Has(p.label));
        continue;
      }
      ASSERT_TRUE(Click(p.label)) << p.label;
      EXPECT_EQ(gui_update_take(), p.request) << p.label;
      EXPECT_EQ(gui_update_take(), 0) << "taken once";
    }
    ASSERT_TRUE(Click("Check automatically once a day"));
    // Each pass starts with the switch off, so one click turns it on and posts request 4.
    EXPECT_EQ(gui_update_take(), 4);
    EXPECT_EQ(gui_update_auto(), 1);
    ASSERT_TRUE(Click("Close"));
    EXPECT_EQ(gui_update_is_open(), 0);
  }
}

TEST_F(Updates, CheckNowOpensAndChecksOnlyWhenIdle) {
  for (int state : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE(state);
    gui_update_reset();
    gui_update_show("t", nullptr, state, 0, 1);
    EXPECT_EQ(gui_update_check_now(), state);
    EXPECT_EQ(gui_update_is_open(), 1);
    // States 1, 2 and 5 open the dialog without a new check; 0, 3 and 4 also post request 1.
    EXPECT_EQ(gui_update_take(), state == 1 || state == 2 || state == 5 ? 0 : 1);
  }
  // The badge opens the dialog; titles are cut at their buffers.
  gui_update_reset();
  gui_update_show(std::string(2000, 't').c_str(), std::string(2000, 'd').c_str(), 4, 0, 0);
  Frames(2);
  ASSERT_TRUE(Click("Update available"));
  EXPECT_EQ(gui_update_is_open(), 1);
  // Unlike gui_update_check_now, a click on the badge opens the dialog without posting a check,
  // even in state 4.
  EXPECT_EQ(gui_update_take(), 0);
}

TEST_F(Updates, FeedbackFlagsFollowTheKindAndTheCrashReport) {
  // The arguments are the GitHub repo, the number of error log entries, whether a crash report
  // exists, and the report text for the preview.
  gui_feedback_set_meta("", 1, 1, "");
  gui_feedback_open(0);
  // Opening the dialog asks the driver for a report text (request 3). The buttons post 1 to open
  // GitHub and 2 to copy.
  EXPECT_EQ(gui_feedback_take(), 3);
  EXPECT_EQ(gui_feedback_include_system(), 1);
  EXPECT_EQ(gui_feedback_include_logs(), 1);
  EXPECT_EQ(gui_feedback_include_crash(), 1);
  Frames(kOpening);
  EXPECT_TRUE(Has("Include recent error log (1 entry; no SQL or data)"));
  EXPECT_TRUE(Has("Include last crash report (crash-previous.log; review before sharing)"));
  EXPECT_TRUE(Has("No GitHub issue repo configured in this build (use Copy report)."));
  // Without a repo the button is still drawn, but the click posts nothing.
  ASSERT_TRUE(Click("Open on GitHub"));
  EXPECT_EQ(gui_feedback_take(), 0) << "no tracker";
  ASSERT_TRUE(Click("Copy report"));
  EXPECT_EQ(gui_feedback_take(), 2);

  // Changing the kind sets the include flags anew and asks for a new report: a feature request
  // drops log and crash report, and going back to a bug report restores both.
  ASSERT_TRUE(Click("Feature request"));
  EXPECT_EQ(gui_feedback_kind(), 1);
  EXPECT_EQ(gui_feedback_take(), 3);
  EXPECT_EQ(gui_feedback_include_logs(), 0);
  EXPECT_EQ(gui_feedback_include_crash(), 0);
  EXPECT_TRUE(Has("Description & use case"));
  ASSERT_TRUE(Click("Bug report"));
  EXPECT_EQ(gui_feedback_include_logs(), 1);
  EXPECT_EQ(gui_feedback_include_crash(), 1);
  EXPECT_TRUE(Has("What happened & steps to reproduce"));

  gui_feedback_set_meta("acme/vantel", 3, 0, "");
  // The prefill asks for log and crash report, but the line above says no crash report exists, so
  // that flag ends up 0.
  gui_feedback_prefill(0, "Crash on start", "It closed.", 1, 1);
  EXPECT_EQ(gui_feedback_include_crash(), 0) << "no crash report to include";
  EXPECT_STREQ(gui_feedback_title(), "Crash on start");
  EXPECT_STREQ(gui_feedback_desc(), "It closed.");
  Frames(2);
  EXPECT_TRUE(Has("Include recent error log (3 entries; no SQL or data)"));
  EXPECT_FALSE(HasPart("Include last crash report"));
  EXPECT_TRUE(Has("Target: https://github.com/acme/vantel"));
  EXPECT_STREQ(gui_feedback_target(), "https://github.com/acme/vantel");
  (void)gui_feedback_take();
  // The take just before this cleared what the kind switch and the prefill had posted, so the 1
  // read next comes from this click.
  ASSERT_TRUE(Click("Open on GitHub"));
  EXPECT_EQ(gui_feedback_take(), 1);

  struct Notice {
    int error;
    const char* title;
  } notices[] = {{1, "Could not open report"}, {0, "Report ready"}};
  for (const Notice& n : notices) {
    gui_feedback_notice("Copied to the clipboard.", n.error);
    Frames(2);
    EXPECT_TRUE(Has(n.title));
    // The array order makes n.error the index of the opposite notice: for the error notice,
    // notices[1] is "Report ready"; for the other, notices[0] is "Could not open report".
    EXPECT_FALSE(Has(notices[n.error].title));
  }
}

TEST_F(Updates, PreviewAndTitleEditsAskForANewReport) {
  gui_feedback_set_meta("acme/vantel", 0, 0, "## Report\nbody line");
  gui_feedback_open(1);
  Frames(kOpening);
  EXPECT_TRUE(Has("Include recent error log (0 entries; no SQL or data)"));
  (void)gui_feedback_take();
  // An empty title field is found by its placeholder text. Once "x" is typed, the field has to be
  // found by that text instead.
  ASSERT_TRUE(Click("Short summary of the feature you'd like"));
  Type("x");
  EXPECT_EQ(gui_feedback_take(), 0) << "edits ask only while the preview shows";
  ASSERT_TRUE(Click("Preview report"));
  EXPECT_EQ(gui_feedback_take(), 3);
  EXPECT_TRUE(HasPart("body line"));
  ASSERT_TRUE(Click("x"));
  // A click can put the caret on either side of the "x", so End makes sure that "y" lands after
  // it.
  Key(HOB_KEY_END);
  Type("y");
  EXPECT_STREQ(gui_feedback_title(), "xy");
  EXPECT_EQ(gui_feedback_take(), 3);
  ASSERT_TRUE(Click("Hide preview"));
  EXPECT_FALSE(HasPart("body line"));
  Key(HOB_KEY_ESCAPE);
  Key(HOB_KEY_ESCAPE);
  EXPECT_EQ(gui_feedback_is_open(), 0);
}

TEST_F(Updates, ScreenshotsInDarkAndLight) {
  TempDir dir;
  for (int theme : {1, 0}) {
    SCOPED_TRACE(theme);
    gui_theme_select(app_, theme);
    hob_get_theme(ctx_)->motion = 0;
    const char* name = theme ? "dark" : "light";
    gui_update_reset();
    gui_update_show("Vantel 2.1.0 is ready to install", "Downloaded and verified.", 4, 1, 1);
    // gui_update_show only sets the state; this call opens the dialog.
    gui_update_check_now();
    Frames(kOpening);
    EXPECT_TRUE(Shot(dir.path().string(), std::string("updates-") + name + ".png"));
    ASSERT_TRUE(Click("Close"));
    gui_feedback_reset();
    gui_feedback_set_meta("acme/vantel", 2, 1,
                          "### Summary\nThe grid froze.\n\n### System\nVantel 2.1.0, Linux x86_64");
    // The prefill opens the dialog as well, so gui_feedback_open is not needed after the reset.
    gui_feedback_prefill(0, "Grid froze", "Scrolled a wide table, then it stopped.", 1, 1);
    Frames(kOpening);
    ASSERT_TRUE(Click("Preview report"));
    Frames(4);
    EXPECT_TRUE(Shot(dir.path().string(), std::string("feedback-") + name + ".png"));
    ASSERT_TRUE(Click("Close"));
  }
}

// The commands through the real main frame: the dialog they open closes, and nothing is left
// holding the window disabled.
using UpdateCommands = ShellApp;

TEST_F(UpdateCommands, CommandsOpenADialogThatClosesCleanly) {
  hob_get_theme(ctx_)->motion = 0;
  Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
  Frames(4);
  // The start must be free of modals, or the counts of 1 and 0 in the loop would prove nothing.
  ASSERT_EQ(gui_debug_modal_count(), 0);
  struct Case {
    int command;
    bool by_escape;
    const char* title;
  } cases[] = {{GUI_COMMAND_CHECK_UPDATES, true, "Updates"},
               {GUI_COMMAND_CHECK_UPDATES, false, "Updates"},
               {GUI_COMMAND_REPORT_BUG, true, "Report a bug / Request a feature"},
               {GUI_COMMAND_REPORT_BUG, false, "Report a bug / Request a feature"},
               {GUI_COMMAND_REQUEST_FEATURE, true, "Report a bug / Request a feature"},
               {GUI_COMMAND_REQUEST_FEATURE, false, "Report a bug / Request a feature"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command * 10 + c.by_escape);
    // The notice is raised again for each case, since the bug report command dismisses it. The
    // other commands must leave it at 1.
    gui_crash_notice();
    gui_command_run(ctx_, c.command);
    Frames(kOpening);
    EXPECT_EQ(gui_debug_modal_count(), 1);
    EXPECT_NE(Tap(c.title), nullptr);
    EXPECT_EQ(gui_feedback_kind(), c.command == GUI_COMMAND_REQUEST_FEATURE ? 1 : 0);
    EXPECT_EQ(g_gui.crash_notice, c.command == GUI_COMMAND_REPORT_BUG ? 0 : 1);
    if (c.by_escape) {
      Press(HOB_KEY_ESCAPE, 0);
    } else {
      // The last drawn "Close" is taken, so that text drawn earlier in the main frame is not hit
      // instead.
      const hob_tap_item* close = TapLast("Close");
      ASSERT_NE(close, nullptr);
      float x = close->x + close->w / 2, y = close->y + close->h / 2;
      // Move, press and release each get their own frames, so the interface sees them as separate
      // steps of one click.
      gui_test_mouse_move(ctx_, x, y);
      Frames(2);
      gui_test_mouse_button(ctx_, 0, 1);
      Frames(2);
      gui_test_mouse_button(ctx_, 0, 0);
    }
    Frames(kOpening);
    EXPECT_EQ(gui_update_is_open() + gui_feedback_is_open(), 0);
    EXPECT_EQ(gui_debug_modal_count(), 0);
    // Counting no open modal is not enough: the main window must also accept input again.
    EXPECT_EQ(gui_any_modal(), 0) << "the window is enabled again";
    (void)gui_update_take();
    (void)gui_feedback_take();
  }
  // "Report crash..." in the status bar opens the bug report and dismisses the notice.
  gui_crash_notice();
  Frames(4);
  // The status bar is a second way into the bug report, so it is clicked here instead of running
  // the command, and must have the same effect on the kind and the notice.
  const hob_tap_item* report = TapLast("Report crash...");
  ASSERT_NE(report, nullptr);
  float x = report->x + report->w / 2, y = report->y + report->h / 2;
  gui_test_mouse_move(ctx_, x, y);
  Frames(2);
  gui_test_mouse_button(ctx_, 0, 1);
  Frames(2);
  gui_test_mouse_button(ctx_, 0, 0);
  Frames(2);
  EXPECT_EQ(gui_feedback_is_open(), 1);
  EXPECT_EQ(gui_feedback_kind(), 0);
  EXPECT_EQ(g_gui.crash_notice, 0);
}

}  // namespace
}  // namespace vantel::testing
