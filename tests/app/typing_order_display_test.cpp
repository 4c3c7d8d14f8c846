// Keys in the order they were typed, in a real X11 window (Xvfb): the program is stopped while
// xdotool sends `ab`, Enter, `cd`, Enter, `ex`, Backspace, `f` (and arrows into a single-line
// field), then resumed, so that every key reaches it within one frame; the SQL editor, the
// feedback dialog's text area and its title field hold exactly what was typed, and undo steps
// back only through texts the user saw on the way. A question typed and asked with Enter in one
// frame is asked whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "gui/gui_drafts.h"
#include "gui/gui_updates.h"
#include "stopped_run.h"
#include "stores/workspace_codec.h"
#include "support/display_lock.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace {

using vantel::app::clickAt;
using vantel::app::drawnAt;
using vantel::app::reportField;
using vantel::app::reportPut;
using vantel::app::stoppedRun;
using vantel::app::xdotool;

constexpr const char* kTitleHint = "Short summary of what went wrong";
constexpr const char* kAreaHint = "What were you doing, what happened, and what did you expect?";

std::string Report(hob_ctx*) {
  std::string r;
  gui_conn* c = g_gui.shown;
  bool ready = c && gui_debug_conn_open_count() > 0 && !gui_debug_busy() && !c->busy;
  reportPut(r, "ready", ready ? "1" : "0");
  reportPut(r, "editor", c && c->drafts.editor.focused ? "1" : "0");
  reportPut(r, "draft", gui_query());
  reportPut(r, "feedback", gui_feedback_is_open() ? "1" : "0");
  reportPut(r, "title", gui_feedback_title());
  reportPut(r, "area", gui_feedback_desc());
  reportPut(r, "title_at", drawnAt(kTitleHint));
  reportPut(r, "area_at", drawnAt(kAreaHint));
  gui_test_tap_clear();
  return r;
}

void Command(hob_ctx* ui, const std::string& command) {
  if (command == "feedback") gui_command_run(ui, GUI_COMMAND_REPORT_BUG);
}

// Presses Ctrl+Z until `name` reads the first of `seen`, each time waiting for its text to change;
// every text on the way must be one of `seen` (the texts on screen while typing one key at a time).
void UndoBackThrough(stoppedRun& run, const std::string& window, const std::string& name,
                     const std::vector<std::string>& seen) {
  std::string now = reportField(run.last(), name);
  for (int press = 0; press < 16 && now != seen.front(); ++press) {
    ASSERT_TRUE(xdotool({"key", "--window", window, "ctrl+z"}));
    std::string before = now;
    ASSERT_TRUE(run.waitFor([&](const std::string& r) { return reportField(r, name) != before; }))
        << name << " did not change on undo from \"" << before << "\"";
    now = reportField(run.last(), name);
    EXPECT_NE(std::find(seen.begin(), seen.end(), now), seen.end())
        << "undo restored a text that was never on screen: \"" << now << "\"";
  }
  EXPECT_EQ(now, seen.front());
}

const std::vector<std::string> kLines = {"a",      "b", "Return", "c",         "d",
                                         "Return", "e", "x",      "BackSpace", "f"};
const std::vector<std::string> kLinesSeen = {
    "", "a", "ab", "ab\n", "ab\nc", "ab\ncd", "ab\ncd\n", "ab\ncd\ne", "ab\ncd\nex", "ab\ncd\nef"};

// Starts the program on a new SQLite file in `dir`, with dir/config as its configuration folder.
bool StartOnShop(stoppedRun& run, const std::filesystem::path& dir, vantel::app::runOptions o,
                 const stoppedRun::reportFn& report, const stoppedRun::commandFn& command) {
  std::filesystem::create_directories(dir / "config");
  const std::string db = (dir / "shop.sqlite").string();
  vantel::testing::RunOnSQLiteFile(db, "CREATE TABLE orders(id INTEGER PRIMARY KEY);");
  vantel::testing::EnvGuard renderer("HOB_RENDERER", "software");
  vantel::testing::EnvGuard scale("HOB_SCALE", "1");
  vantel::testing::EnvGuard config("XDG_CONFIG_HOME", (dir / "config").string());
  o.args = {db};
  return run.start(std::move(o), report, command);  // the child keeps the environment
}

TEST(TypingOrderDisplay, KeysOfOneFrameLandInTheOrderTypedInEditorAreaAndField) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  vantel::testing::TempDir tmp;
  vantel::app::runOptions o;
  o.onReady = [](hob_app*, hob_ctx* ui) { gui_test_tap_install(ui); };
  stoppedRun run;
  ASSERT_TRUE(StartOnShop(run, tmp.path(), o, Report, Command));
  ASSERT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "ready") == "1"; }));
  std::string window;
  ASSERT_TRUE(run.findWindow(&window));
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));

  // The SQL editor, in a new empty draft.
  ASSERT_TRUE(xdotool({"key", "--window", window, "ctrl+2"}));
  ASSERT_TRUE(xdotool({"key", "--window", window, "ctrl+n"}));
  ASSERT_TRUE(run.waitFor([](const std::string& r) {
    return reportField(r, "editor") == "1" && reportField(r, "draft").empty();
  }));
  ASSERT_TRUE(run.keysWhileStopped(window, kLines));
  ASSERT_TRUE(
      run.waitFor([](const std::string& r) { return reportField(r, "draft").size() >= 8; }));
  EXPECT_EQ(reportField(run.last(), "draft"), "ab\ncd\nef");
  UndoBackThrough(run, window, "draft", kLinesSeen);

  // The feedback dialog's title field: arrows and Backspace between characters.
  run.send("feedback");
  ASSERT_TRUE(run.waitFor([](const std::string& r) {
    return reportField(r, "feedback") == "1" && !reportField(r, "title_at").empty() &&
           !reportField(r, "area_at").empty();
  }));
  std::string area_at = reportField(run.last(), "area_at");
  ASSERT_TRUE(clickAt(window, reportField(run.last(), "title_at")));
  ASSERT_TRUE(
      run.keysWhileStopped(window, {"a", "b", "Left", "X", "End", "c", "d", "BackSpace", "e"}));
  ASSERT_TRUE(
      run.waitFor([](const std::string& r) { return reportField(r, "title").size() >= 5; }));
  EXPECT_EQ(reportField(run.last(), "title"), "aXbce");
  UndoBackThrough(run, window, "title", {"", "a", "ab", "aXb", "aXbc", "aXbcd", "aXbce"});

  // Its text area: Enter between characters.
  ASSERT_TRUE(clickAt(window, area_at));
  ASSERT_TRUE(run.keysWhileStopped(window, kLines));
  ASSERT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "area").size() >= 8; }));
  EXPECT_EQ(reportField(run.last(), "area"), "ab\ncd\nef");
  UndoBackThrough(run, window, "area", kLinesSeen);
  EXPECT_TRUE(run.finish());
}

// The agent's question box: the panel brought forward, its box focused and the agent ready; the
// question the box asked, as the "Review agent context" dialog shows what would be sent.
std::string AgentReport(hob_ctx*) {
  std::string r;
  gui_conn* c = g_gui.shown;
  bool open = c && gui_debug_conn_open_count() > 0 && !gui_debug_busy() && !c->busy;
  bool box =
      open && gui_agent_ready() && c->focused_panel == GUI_PANEL_AGENT && c->focus_request == -1;
  reportPut(r, "open", open ? "1" : "0");
  reportPut(r, "box", box ? "1" : "0");
  reportPut(r, "question", gui_question());
  reportPut(r, "review", c && c->agent_preview_shown ? c->agent_preview : "");
  return r;
}

void AgentCommand(hob_ctx* ui, const std::string& command) {
  if (command == "agent") gui_focus_panel(ui, GUI_PANEL_AGENT);
}

// xdotool key names that type `text`.
std::vector<std::string> KeysOf(const std::string& text) {
  std::vector<std::string> keys;
  for (char ch : text) keys.push_back(ch == ' ' ? "space" : std::string(1, ch));
  return keys;
}

TEST(TypingOrderDisplay, AQuestionTypedAndAskedWithEnterInOneFrameIsAskedWhole) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  vantel::testing::DisplayLock lock(display);
  vantel::testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "config" / "vantel");
  // The local provider is ready without a key; the first question opens the review before
  // anything is sent.
  vantel::store::workspaceState saved;
  saved.Agent.Provider = 6;
  const std::filesystem::path file = tmp / "config" / "vantel" / "workspace.json";
  std::ofstream(file) << vantel::store::encodeWorkspace(saved);
  std::filesystem::permissions(
      file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  stoppedRun run;
  ASSERT_TRUE(StartOnShop(run, tmp.path(), {}, AgentReport, AgentCommand));
  std::string window;
  ASSERT_TRUE(run.findWindow(&window));
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
  ASSERT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "open") == "1"; }))
      << run.last();
  run.send("agent");
  ASSERT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "box") == "1"; }))
      << run.last();

  std::vector<std::string> keys = KeysOf("question 10");
  keys.push_back("Return");
  ASSERT_TRUE(run.keysWhileStopped(window, keys));
  // Either the review opens, or Enter stayed in the box as a line break.
  ASSERT_TRUE(run.waitFor([](const std::string& r) {
    return !reportField(r, "review").empty() || reportField(r, "question").ends_with("\n");
  }));
  ASSERT_EQ(reportField(run.last(), "question"), "question 10");
  const std::string review = reportField(run.last(), "review");
  // The question the model would get: every character typed before the Enter, nothing after.
  EXPECT_NE(review.find("\"question\": \"question 10\","), std::string::npos) << review;
  EXPECT_TRUE(run.finish());
}

}  // namespace
