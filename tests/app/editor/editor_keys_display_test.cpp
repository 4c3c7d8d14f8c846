// The SQL editor in a real X11 window (Xvfb), driven by xdotool: Alt+1 and Alt+2 switch
// between two connection tabs (the second opened through the strip's command and the Open
// dialog's action) and type no digit into either draft; F1 then typing filters the
// shortcut sheet, also when the keys reach the program within one frame; a 2 MB paste from a
// clipboard another program owns arrives byte for byte; and dragging the active draft's tab keeps
// it active; and Enter in the Inspector (Ctrl+4) opens the field in Cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/process.h"
#include "gui/conn_record.h"
#include "gui/connect/connect_state.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/results/results.h"
#include "stopped_run.h"
#include "support/display_lock.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace {

using vantel::app::drawnAt;
using vantel::app::reportField;
using vantel::app::reportPut;
using vantel::app::stoppedRun;
using vantel::app::xdotool;

// The pasted text the child compares its draft with.
std::string g_pasted;

std::string Report(hob_ctx* ui) {
  std::string r;
  gui_conn* c = g_gui.shown;
  bool ready = c && gui_debug_conn_open_count() > 0 && !gui_debug_busy() && !c->busy;
  reportPut(r, "ready", ready ? "1" : "0");
  reportPut(r, "open", std::to_string(gui_debug_conn_open_count()));
  reportPut(r, "shown", std::to_string(gui_conn_shown_slot()));
  reportPut(r, "editor", c && c->drafts.editor.focused ? "1" : "0");
  std::string draft = gui_query();
  reportPut(r, "draft", draft.size() < 4096 ? draft : "");
  reportPut(r, "size", std::to_string(draft.size()));
  reportPut(r, "pasted", !g_pasted.empty() && draft == g_pasted ? "1" : "0");
  reportPut(r, "sheet", c && c->modal[GUI_MODAL_SHORTCUTS] ? "1" : "0");
  reportPut(r, "typing", hob_text_input_active(ui) ? "1" : "0");
  reportPut(r, "rows", c ? std::to_string(c->results.rows) : "0");
  reportPut(r, "inspector", std::to_string(gui_inspector_mode()));
  reportPut(r, "filter", c ? c->shortcut_filter : "");
  int keys[64];
  std::string tabs;
  for (int i = 0, n = c ? gui_draft_tab_keys(keys) : 0; i < n; ++i)
    tabs += std::to_string(keys[i]) + ",";
  reportPut(r, "tabs", tabs);
  reportPut(r, "draft1_at", drawnAt("Draft 1"));
  reportPut(r, "draft2_at", drawnAt("Draft 2"));
  reportPut(r, "too_long", drawnAt("A draft holds up to 32 MiB of SQL"));
  reportPut(r, "open_button", drawnAt("Open read-only"));
  // The pointer and the left button as this frame's input left them, so a drag can wait until
  // a frame took each of its steps.
  const hob_vec2 at = hob_mouse_pos(ui);
  reportPut(r, "pointer",
            std::to_string(std::lround(at.x)) + " " + std::to_string(std::lround(at.y)) + " " +
                (hob_mouse_down(ui, HOB_MOUSE_LEFT) ? "1" : "0"));
  gui_test_tap_clear();
  return r;
}

// xclip owning the clipboard with the file's text, as another application would; ready once
// xclip itself reads the whole text back.
vantel::Result<vantel::Process> OwnClipboard(const std::filesystem::path& file, size_t size) {
  vantel::ProcessSpec spec;
  spec.argv = {"xclip", "-quiet", "-selection", "clipboard", "-i", file.string()};
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  auto owner = vantel::Process::Start(spec);
  if (!owner) return owner;
  vantel::ProcessSpec check;
  check.argv = {"xclip", "-o", "-selection", "clipboard"};
  check.env = spec.env;
  check.stdout_limit = size + 16;
  for (int i = 0; i < 100; ++i) {
    auto r = vantel::Run(vantel::Context::Background(), check);
    if (r && r->out.size() == size) break;
  }
  return owner;
}

// The child compares its draft with the file the test names (the text it put on the clipboard);
// "new tab" runs the strip's command for another connection tab, and "open <path>" opens the
// path typed as the new tab's URL, as the Open dialog's "Open read-only" does.
void Command(hob_ctx* ui, const std::string& command) {
  if (command.rfind("expect ", 0) == 0) g_pasted = vantel::testing::ReadFile(command.substr(7));
  if (command == "new tab") gui_command_run(ui, GUI_COMMAND_OPEN_CONNECTION_TAB);
  if (command.rfind("open ", 0) == 0 && g_gui.shown) {
    gui_conn* tab = g_gui.shown;
    std::snprintf(tab->start_target, sizeof(tab->start_target), "%s", command.substr(5).c_str());
    g_connect.form.structured = 0;
    tab->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_connection_note_leaving();
    gui_post_action(GUI_ACTION_OPEN_CONNECTION);
  }
}

// The program on a small SQLite file, its window focused and the SQL editor in a new draft.
class EditorKeysDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(display, "DISPLAY");
    lock = std::make_unique<vantel::testing::DisplayLock>(display);  // the window takes the focus
    std::filesystem::create_directories(tmp / "config");
    const std::string db = (tmp / "shop.sqlite").string();
    vantel::testing::RunOnSQLiteFile(db, "CREATE TABLE orders(id INTEGER PRIMARY KEY);");
    vantel::app::runOptions o;
    o.args = {db};
    o.onReady = [](hob_app*, hob_ctx* ui) { gui_test_tap_install(ui); };
    ASSERT_TRUE(run.start(o, Report, Command));
    ASSERT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "ready") == "1"; }));
    ASSERT_TRUE(run.findWindow(&window));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    ASSERT_TRUE(Key("ctrl+2") && Key("ctrl+n"));
    ASSERT_TRUE(run.waitFor([](const std::string& r) {
      return reportField(r, "editor") == "1" && reportField(r, "size") == "0";
    }));
  }
  bool Key(const std::string& chord) { return xdotool({"key", "--window", window, chord}); }
  bool Type(const std::string& text) {
    return xdotool({"type", "--window", window, "--delay", "20", text});
  }
  bool Draft(const std::string& want) {
    return run.waitFor([&](const std::string& r) { return reportField(r, "draft") == want; });
  }
  bool TypeDraft(const std::string& sql) { return Type(sql) && Draft(sql); }
  // A second connection tab on `file`, opened as a user does: the strip's new-tab button, the
  // file's path typed as the Open dialog's URL, "Open read-only"; then the editor in a new draft.
  bool SecondTab(const std::string& file) {
    const std::string first = reportField(run.last(), "shown");
    run.send("new tab");
    if (!run.waitFor([&](const std::string& r) {
          return reportField(r, "shown") != first && !reportField(r, "open_button").empty();
        }))
      return false;
    run.send("open " + file);
    return run.waitFor([](const std::string& r) {
      return reportField(r, "open") == "2" && reportField(r, "ready") == "1" &&
             reportField(r, "open_button").empty();
    }) && Key("ctrl+2") &&
           Key("ctrl+n") && run.waitFor([](const std::string& r) {
             return reportField(r, "editor") == "1" && reportField(r, "size") == "0";
           });
  }

  std::unique_ptr<vantel::testing::DisplayLock> lock;
  vantel::testing::TempDir tmp;
  vantel::testing::EnvGuard renderer{"HOB_RENDERER", "software"};
  vantel::testing::EnvGuard scale{"HOB_SCALE", "1"};
  vantel::testing::EnvGuard config{"XDG_CONFIG_HOME", (tmp / "config").string()};
  stoppedRun run;
  std::string window;
};

TEST_F(EditorKeysDisplay, TabSwitchShortcutsTypeNothingAndF1TypingFiltersTheSheet) {
  ASSERT_TRUE(TypeDraft("SELECT 1 LIMIT 10;"));
  const std::string first = reportField(run.last(), "shown");
  const std::string other = (tmp / "other.sqlite").string();
  vantel::testing::RunOnSQLiteFile(other, "CREATE TABLE notes(id INTEGER PRIMARY KEY);");
  ASSERT_TRUE(SecondTab(other)) << run.last();
  const std::string second = reportField(run.last(), "shown");
  ASSERT_NE(second, first);
  ASSERT_TRUE(TypeDraft("SELECT 2;"));
  // Alt+1 shows the first tab with its draft as it was; Alt+2 the second, likewise.
  ASSERT_TRUE(Key("alt+1"));
  ASSERT_TRUE(run.waitFor([&](const std::string& r) { return reportField(r, "shown") == first; }))
      << run.last();
  EXPECT_TRUE(Draft("SELECT 1 LIMIT 10;")) << run.last();
  ASSERT_TRUE(Key("alt+2"));
  ASSERT_TRUE(run.waitFor([&](const std::string& r) { return reportField(r, "shown") == second; }))
      << run.last();
  EXPECT_TRUE(Draft("SELECT 2;")) << run.last();
  // Both within one frame, then a typed character, which shows that both shortcuts have been
  // handled before it: the second tab is shown and only the character reached its draft.
  ASSERT_TRUE(run.keysWhileStopped(window, {"alt+1", "alt+2"}) && Type("x"));
  ASSERT_TRUE(run.waitFor(
      [](const std::string& r) { return reportField(r, "draft").find('x') != std::string::npos; }));
  EXPECT_EQ(reportField(run.last(), "shown"), second);
  EXPECT_EQ(reportField(run.last(), "draft"), "SELECT 2;x");
  ASSERT_TRUE(Key("alt+1"));
  ASSERT_TRUE(run.waitFor([&](const std::string& r) { return reportField(r, "shown") == first; }));
  EXPECT_TRUE(Draft("SELECT 1 LIMIT 10;")) << run.last();

  ASSERT_TRUE(Key("F1") && Type("sort"));
  EXPECT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "filter") == "sort"; }))
      << run.last();
  // Esc leaves the filter field, a second one closes the sheet.
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "typing") == "0"; }));
  ASSERT_TRUE(Key("Escape"));
  ASSERT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "sheet") == "0"; }));
  // F1 and the filter's letters within one frame: the letters reach the sheet's field.
  ASSERT_TRUE(run.keysWhileStopped(window, {"F1", "c", "o", "p", "y"}));
  EXPECT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "filter") == "copy"; }))
      << run.last();
  EXPECT_EQ(reportField(run.last(), "draft"), "SELECT 1 LIMIT 10;");
  EXPECT_TRUE(run.finish());
}

TEST_F(EditorKeysDisplay, ATwoMegabytePasteArrivesWhole) {
  // One INSERT on a single line, as a generated script has it.
  std::string sql = "INSERT INTO orders(id, note) VALUES ";
  for (int i = 0; sql.size() < (2u << 20); ++i)
    sql += "(" + std::to_string(i) + ", 'note number " + std::to_string(i) + "'), ";
  sql += "(0, '');";
  const std::filesystem::path file = tmp / "insert.sql";
  vantel::testing::WriteFile(file, sql);
  run.send("expect " + file.string());
  auto owner = OwnClipboard(file, sql.size());
  ASSERT_TRUE(owner) << owner.error().message();
  ASSERT_TRUE(Key("ctrl+v"));
  EXPECT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "pasted") == "1"; }))
      << "the draft holds " << reportField(run.last(), "size") << " of " << sql.size() << " bytes";
  // Over the 32 MiB a draft holds: refused whole, with the reason.
  const std::filesystem::path huge = tmp / "huge.sql";
  vantel::testing::WriteFile(huge, std::string((33u << 20), 'x'));
  owner = OwnClipboard(huge, 33u << 20);
  ASSERT_TRUE(owner) << owner.error().message();
  ASSERT_TRUE(Key("ctrl+v"));
  EXPECT_TRUE(
      run.waitFor([](const std::string& r) { return !reportField(r, "too_long").empty(); }));
  EXPECT_EQ(reportField(run.last(), "pasted"), "1");
  EXPECT_TRUE(run.finish());
}

TEST_F(EditorKeysDisplay, DraggingTheActiveDraftTabKeepsItActive) {
  ASSERT_TRUE(TypeDraft("SELECT 'second draft';"));
  ASSERT_TRUE(run.waitFor([](const std::string& r) {
    return !reportField(r, "draft1_at").empty() && !reportField(r, "draft2_at").empty();
  }));
  std::string order = reportField(run.last(), "tabs");
  std::string from = reportField(run.last(), "draft2_at");
  std::string past = reportField(run.last(), "draft1_at");
  int fx = std::stoi(from), fy = std::stoi(from.substr(from.find(' ') + 1));
  int tx = std::stoi(past) - 40;
  ASSERT_LT(tx, fx);
  // Each step waits until a frame took it: a loaded machine would otherwise deliver the press,
  // the moves and the release to one frame, which is a click, not a drag.
  auto took = [&](int x, bool down) {
    const std::string want = std::to_string(x) + " " + std::to_string(fy) + (down ? " 1" : " 0");
    return run.waitFor([&](const std::string& r) { return reportField(r, "pointer") == want; });
  };
  ASSERT_TRUE(xdotool({"mousemove", "--window", window, std::to_string(fx), std::to_string(fy)}));
  ASSERT_TRUE(took(fx, false)) << run.last();
  ASSERT_TRUE(xdotool({"mousedown", "1"}));
  ASSERT_TRUE(took(fx, true)) << run.last();
  for (int i = 1; i <= 10; ++i) {
    int x = fx + (tx - fx) * i / 10;
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(fy)}));
    ASSERT_TRUE(took(x, true)) << run.last();
  }
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  ASSERT_TRUE(took(tx, false)) << run.last();
  // The tabs swapped places (their order, not only where the drag draws them); the editor
  // still shows the dragged draft.
  ASSERT_TRUE(run.waitFor([&](const std::string& r) { return reportField(r, "tabs") != order; }))
      << run.last();
  EXPECT_EQ(reportField(run.last(), "draft"), "SELECT 'second draft';");
  EXPECT_TRUE(run.finish());
}

TEST_F(EditorKeysDisplay, EnterInTheInspectorOpensTheFieldInCell) {
  ASSERT_TRUE(TypeDraft("SELECT 1 AS a, 2 AS b;"));
  ASSERT_TRUE(Key("ctrl+Return"));
  ASSERT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "rows") == "1"; }));
  ASSERT_EQ(reportField(run.last(), "inspector"), "0");  // Row view
  ASSERT_TRUE(Key("ctrl+4") && Key("Return"));
  EXPECT_TRUE(run.waitFor([](const std::string& r) { return reportField(r, "inspector") == "1"; }))
      << run.last();
  EXPECT_TRUE(run.finish());
}

}  // namespace
