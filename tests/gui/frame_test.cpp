// The main window drawn headless: its texts, panels, statistics and panel commands.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <string>
#include <vector>

#include "gui/shell/frame_internal.h"
#include "hob/dock/hob_dock.h"
#include "shell_fixture.h"
#include "support/test_env.h"

namespace vantel::testing {
namespace {

using MainFrame = ShellApp;

TEST_F(MainFrame, FreshWindowShowsTheBarsAndTheDefaultPanels) {
  Frames(8);
  EXPECT_EQ(DockText(), GUI_DOCK_DEFAULT_LAYOUT);
  for (const char* text :
       {"Open database", "Read-only", "Ready", "Ctrl+P commands / F1 keys", "Explorer"})
    EXPECT_NE(Tap(text), nullptr) << text;
  // Each panel alone in its group shows its grip in place of a tab bar: Explorer, SQL
  // scratchpad and Results.
  int grips = 0;
  // Counts the recorded texts equal to the grip icon; each match adds one.
  for (int i = 0; i < gui_test_tap_count(); ++i)
    grips += std::string(gui_test_tap_get(i).text) == "\xEE\x83\xAB";
  EXPECT_EQ(grips, 3);
  EXPECT_EQ(Tap("Inspector"), nullptr);  // closed in the default layout
  TempDir tmp;
  EXPECT_TRUE(Shot(tmp.path().string(), "frame.png"));
}
}  // namespace
}  // namespace vantel::testing

namespace vantel::testing {
namespace {

using MainFrameCases = ShellApp;

TEST_F(MainFrameCases, StatusBarNamesACancelledQueryAndTheEditorsMode) {
  Frames(2);
  gui_conn* c = Shown();
  // The status bar takes its short word from the stored result message, so writing that buffer
  // stands in for a cancelled query.
  snprintf(c->results.store.message, sizeof(c->results.store.message), "%s", "Query cancelled.");
  Frames(2);
  EXPECT_NE(Tap("Cancelled"), nullptr);
  EXPECT_EQ(Tap("EDIT"), nullptr);  // the mode shows only while the editor is focused
  gui_conn_set_database("main");
  ASSERT_TRUE(gui_draft_create(0, "", 0));
  gui_focus_panel(ctx_, GUI_PANEL_SQL);
  Frames(3);
  EXPECT_NE(Tap("EDIT"), nullptr);
  c->vim_mode = 1;
  Frames(2);
  EXPECT_NE(Tap("NORMAL"), nullptr);
}

TEST_F(MainFrameCases, AllPanelsHiddenSaysHowToGetThemBack) {
  Frames(2);
  // The reference matters, since the loop writes the flags themselves. No close command runs, so
  // the empty window is reached without any focus change.
  for (uint8_t& v : Shown()->panel_visible) v = 0;
  Frames(3);
  EXPECT_NE(Tap("All panels hidden. Use Panels to reopen them or reset the layout."), nullptr);
}

TEST_F(MainFrameCases, LongDatabaseNameIsCutForTheWindowWidth) {
  // The name is "prod" and 36 d's. At width 1000 it keeps 19 characters plus three dots, 22 in
  // all; at 1440 it keeps 31, making 34.
  std::string name(40, 'd');
  name.replace(0, 4, "prod");
  gui_conn_set_database(name.c_str());
  hob_app_set_size(app_, 1000, 900);
  Frames(3);
  EXPECT_NE(Tap(name.substr(0, 19) + "..."), nullptr);
  EXPECT_EQ(Tap(name), nullptr);
  hob_app_set_size(app_, 1440, 900);
  Frames(2);
  EXPECT_NE(Tap(name.substr(0, 31) + "..."), nullptr);
  char cut[64];
  // The limit is in bytes and includes the dots: 6 less 3 leaves 3, which would be a, b and the
  // first byte of the two-byte é. That half is dropped, giving 5 bytes.
  gui_database_label("ab\xc3\xa9zzzzzzzzzzzzz", 6, cut, sizeof(cut));  // never half a character
  EXPECT_STREQ(cut, "ab...");
}

TEST_F(MainFrameCases, SlowFrameSetsTheDroppedFlagAndKeepsTheAverage) {
  // Frames 100 to 139: ten of 40 ms, then thirty of 10 ms. An average over all forty would be
  // 17.5, so 10 shows that the slow ones have left the window, and 1000 / 10 gives 100 fps.
  for (int i = 0; i < 40; ++i) gui_frame_stats_record(100 + i, i < 10 ? 40.0f : 10.0f, 5.0f);
  // The pointer refers to the live statistics, so the later checks see new records without
  // fetching it again.
  const gui_frame_stats* s = gui_frame_stats_get();
  EXPECT_FLOAT_EQ(s->average, 10.0f);  // the newest 30 only
  EXPECT_FLOAT_EQ(s->maximum, 10.0f);
  EXPECT_FLOAT_EQ(s->fps, 100.0f);
  EXPECT_EQ(s->dropped, 0);
  int samples = s->samples;
  // At 300 ms the frame is over the 250 ms limit: it only raises the flag. The average, the sample
  // count and last_frame, 100 + 39, stay as they were.
  gui_frame_stats_record(200, 300.0f, 5.0f);
  EXPECT_EQ(s->dropped, 1);
  EXPECT_FLOAT_EQ(s->average, 10.0f);
  EXPECT_EQ(s->samples, samples);
  EXPECT_EQ(s->last_frame, 139u);
  gui_frame_stats_record(201, 250.0f, 5.0f);  // the limit itself is recorded
  EXPECT_EQ(s->dropped, 0);
  // The sample count must stop at the ring's size however many frames are recorded.
  for (int i = 0; i < 200; ++i) gui_frame_stats_record(300 + i, 12.0f, 5.0f);
  EXPECT_EQ(s->samples, GUI_FRAME_RING);
}

TEST_F(MainFrameCases, CloseCommandHidesThePanelAndFocusesTheNextVisible) {
  Frames(2);
  ASSERT_EQ(gui_split_open(ctx_, 0), 1);
  Frames(2);
  // The cases depend on their order. Closing the second results panel moves the focus to Explorer;
  // closing Explorer, with that panel already hidden, moves it on to SQL.
  struct Case {
    int focused, next;
  } cases[] = {{GUI_PANEL_RESULTS2, GUI_PANEL_EXPLORER}, {GUI_PANEL_EXPLORER, GUI_PANEL_SQL}};
  for (const Case& k : cases) {
    gui_focus_panel(ctx_, k.focused);
    Frame();
    gui_command_run(ctx_, 25);
    EXPECT_EQ(Shown()->panel_visible[k.focused], 0) << k.focused;
    EXPECT_EQ(Shown()->focused_panel, k.next) << k.focused;
    Frames(2);
  }
}

TEST_F(MainFrameCases, CtrlLTieGoesToTheEarlierPanel) {
  Frames(2);
  Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;  // keys reach the panels
  // Explorer fills the left half at full height, while SQL and Results share the right half
  // equally. Both are therefore equally near when moving right from Explorer, which makes the tie.
  ASSERT_EQ(hob_dock_load(ctx_, "workspace",
                          "dock1 h0.5([*Explorer],v0.5([*SQL scratchpad],[*Results]))"),
            1);
  Frames(3);
  gui_focus_panel(ctx_, GUI_PANEL_EXPLORER);
  Frames(2);
  // The move compares panel rectangles, so the new layout must have been drawn before the key is
  // pressed.
  ASSERT_GT(Shown()->panel_rect[GUI_PANEL_RESULTS].w, 0);
  (void)hob_app_render(app_);
  // The frame is rendered before the key and a new one begun after it, so the press falls between
  // two frames.
  Press(GUI_KEY_LETTER('L'), kCtrl);
  hob_app_begin_frame(app_);
  Frame();
  EXPECT_EQ(Shown()->focused_panel, GUI_PANEL_SQL);
}

TEST_F(MainFrameCases, QuitConfirmationDimsThePageAndQuitsOnlyWhenConfirmed) {
  Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
  gui_quit_confirm(2);
  Frames(30);
  EXPECT_TRUE(TapContains("2 connections have an open transaction"));
  EXPECT_TRUE(TapContains("stops them."));
  // The frame is built by hand because the pixels must be read before the next one begins.
  gui_frame(ctx_, nullptr);
  std::vector<uint8_t> px(1440u * 900u * 4u);
  ASSERT_TRUE(hob_app_read_pixels(app_, px.data(), 1440, 900));
  hob_app_begin_frame(app_);
  // Four bytes per pixel, row by row: row 850, column 1300 starts at byte (850 * 1440 + 1300) * 4
  // = 4901200, near the bottom right and clear of the dialog.
  const uint8_t* corner = &px[(850u * 1440u + 1300u) * 4u];  // backdrop over the page
  // The two bounds tell a dimmed page from one left bright and from one blacked out.
  EXPECT_GT(corner[0], 0x40);
  EXPECT_LT(corner[0], 0xF0);
  EXPECT_EQ(gui_quit_confirmed(), 0);
  const hob_tap_item* quit = Tap("Quit anyway");
  ASSERT_NE(quit, nullptr);
  // The move, the press and the release each get a frame, since the button has to see the hover
  // and the press before the release counts as a click.
  gui_test_mouse_move(ctx_, quit->x + 4, quit->y + 4);
  Frame();
  gui_test_mouse_button(ctx_, 0, 1);
  Frame();
  gui_test_mouse_button(ctx_, 0, 0);
  Frames(2);
  EXPECT_EQ(gui_quit_confirmed(), 1);
  EXPECT_EQ(Shown()->modal[GUI_MODAL_QUIT], 0);
}

TEST_F(MainFrameCases, DebugSnapshotHoldsWhatTheLastFrameSaw) {
  Frame();
  EXPECT_EQ(gui_debug_modal_count(), 1);  // the open-connection dialog
  Shown()->busy = 1;
  Shown()->status = 1;
  // The snapshot is a copy made during a frame, so fields changed since then do not show until the
  // next one.
  EXPECT_EQ(gui_debug_busy(), 0);
  Frame();
  EXPECT_EQ(gui_debug_busy(), 1);
  EXPECT_EQ(gui_debug_conn_open_count(), 1);
  Shown()->busy = 0;
  Shown()->run_request = 1;  // posted after the status bar: the snapshot keeps what it showed
  Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
  Frame();
  EXPECT_EQ(Shown()->busy, 1);
  EXPECT_EQ(gui_debug_busy(), 0);
}

TEST_F(MainFrameCases, EscEndsTheZoomOnlyWithoutADialog) {
  Frames(2);
  gui_conn* c = Shown();
  // Setting the field directly skips the zoom command; -1 means no panel is zoomed.
  c->zoomed_panel = GUI_PANEL_SQL;
  Press(HOB_KEY_ESCAPE, 0);
  Frames(2);
  EXPECT_EQ(c->zoomed_panel, GUI_PANEL_SQL);  // the open-connection dialog is open
  c->modal[GUI_MODAL_OPEN_CONN] = 0;
  Frames(2);
  EXPECT_NE(Tap("SQL scratchpad / zoomed"), nullptr);
  Press(HOB_KEY_ESCAPE, 0);
  Frames(2);
  EXPECT_EQ(c->zoomed_panel, -1);
}

TEST_F(MainFrameCases, RunRequestsPostTheirActionAfterThePanels) {
  // The same request can lead to different actions: request 1 posts 3 when read-only and selects
  // tab 11, but posts 35 in Writing mode and leaves tab 0 active.
  struct Case {
    int request, writing, action, active_tab;
  } cases[] = {{1, 0, 3, 11}, {2, 0, 31, 11}, {3, 0, 115, 11}, {4, 0, 46, 11}, {1, 1, 35, 0}};
  gui_conn* c = Shown();
  c->modal[GUI_MODAL_OPEN_CONN] = 0;
  c->drafts.rec[3].open = 1;
  ASSERT_TRUE(gui_draft_create(3, "SELECT 3;", 0));
  // The fields are set again for each case because the previous frame cleared the request and may
  // have changed the tab.
  for (const Case& k : cases) {
    c->current_draft = 3;
    c->active_tab = 0;
    c->writing = static_cast<uint8_t>(k.writing);
    c->run_request = k.request;
    Frame();
    EXPECT_EQ(c->run_request, 0);
    EXPECT_EQ(gui_take_action(), k.action) << k.request;
    EXPECT_EQ(c->active_tab, k.active_tab) << k.request;
    // Finishes the request just posted, so the next case does not start while one is running.
    gui_request_finish();
  }
}

TEST_F(MainFrameCases, ReadOnlyConfirmationRollsBackOnlyWhenConfirmed) {
  gui_conn* c = Shown();
  c->modal[GUI_MODAL_OPEN_CONN] = 0;
  gui_conn_set_database("app");
  // The confirmation is about a transaction that would be lost, so the connection must be both
  // writing and inside one.
  c->writing = c->tx_open = 1;
  gui_command_run(ctx_, 97);
  Frames(30);
  EXPECT_NE(Tap("Going read-only rolls back everything since Begin."), nullptr);
  // Opening the dialog must post nothing; the rollback action may appear only after the click.
  EXPECT_EQ(c->action, 0);
  const hob_tap_item* b = TapLast("Roll back");  // the top bar has one too
  ASSERT_NE(b, nullptr);
  gui_test_mouse_move(ctx_, b->x + 4, b->y + 4);
  Frame();
  gui_test_mouse_button(ctx_, 0, 1);
  Frame();
  gui_test_mouse_button(ctx_, 0, 0);
  Frames(2);
  EXPECT_EQ(c->modal[GUI_MODAL_ROLLBACK], 0);
  EXPECT_EQ(gui_take_action(), 33);
}

TEST_F(MainFrameCases, ClosedBannerReopensAndApproveOpensTheAgent) {
  gui_conn* c = Shown();
  c->modal[GUI_MODAL_OPEN_CONN] = 0;
  Frames(2);
  // Reopen posts strip kind 4 and leaves the agent panel hidden. Approve posts no strip action,
  // hence 0, but shows and focuses the panel. Its button must still be there after Reopen.
  struct Step {
    const char* button;
    int strip_kind;
    int agent_visible;
  } steps[] = {{"Reopen", 4, 0}, {"Approve", 0, 1}};
  // The fourth argument is the connection status; 2 brings up the closed banner.
  gui_conn_set(gui_conn_shown_slot(), "local", 0, 2, "");
  gui_conn_gateway_waiting(gui_conn_shown_slot(), 1);
  Frames(2);
  EXPECT_NE(Tap("This connection is closed."), nullptr);
  for (const Step& k : steps) {
    const hob_tap_item* b = Tap(k.button);
    ASSERT_NE(b, nullptr) << k.button;
    gui_test_mouse_move(ctx_, b->x + 4, b->y + 4);
    Frame();
    gui_test_mouse_button(ctx_, 0, 1);
    Frame();
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(2);
    int value = -1;
    EXPECT_EQ(gui_conn_take(&value), k.strip_kind) << k.button;
    EXPECT_EQ(c->panel_visible[GUI_PANEL_AGENT], k.agent_visible) << k.button;
  }
  EXPECT_EQ(c->focused_panel, GUI_PANEL_AGENT);
}

TEST_F(MainFrameCases, OpenUrlRequestReachesTheBrowserOnlyForWebAddresses) {
  TempDir dir;
  auto log = dir / "calls";
  {
    std::ofstream out(dir / "xdg-open");
    out << "#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; "
           "printf '\\n'; } >> '"
        << log.string() << "'\n";
  }
  chmod((dir / "xdg-open").c_str(), 0755);
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
  // Three requests that must not launch anything: another scheme, text that looks like an option,
  // and a web address containing a space. Each is still consumed by its frame, so a refused
  // request is not tried again.
  for (const char* url : {"file:///x.html", "-h", "https://example.org/docs?a=1 b"}) {
    Shown()->shell.open_url = gui_strdup(url);
    Frame();
    EXPECT_EQ(Shown()->shell.open_url, nullptr);
  }
  // The accepted address comes last, so a launch for a refused one would add a line of its own to
  // the log and break the exact match.
  Shown()->shell.open_url = gui_strdup("https://example.org/docs?a=1");
  Frame();
  std::string calls;
  // The program runs in its own process, so the log is polled until a full line has arrived, for
  // at most 200 * 25 ms, or 5 seconds of waiting.
  for (int i = 0; i < 200 && calls.find('\n') == std::string::npos; ++i) {
    std::ifstream in(log);
    calls.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // PATH belongs to the whole process, so it is put back for the tests that follow.
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(calls, "1|https://example.org/docs?a=1\n");
}

}  // namespace
}  // namespace vantel::testing
