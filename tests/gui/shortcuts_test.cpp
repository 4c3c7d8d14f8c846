// Application-wide chords through fed keys, and the shared list cursor keys.
#include <algorithm>
#include <vector>

#include "gui/shell/shortcut_sheet.h"
#include "gui_fixture.h"

namespace vantel::testing {
namespace {

using GuiKeys = GuiApp;

// The case tables can hold letters as plain characters, such as 'K', and turn them into key codes
// only when the chord is fed.
constexpr int Key(char c) { return GUI_KEY_LETTER(c); }

// The connection starts busy, and the cancel chord still gets through as action 5. Taking the
// action empties it, so the second take gives 0, but busy stays 1 until gui_request_finish:
// cancelling only asks, and the end of the request is what clears the state.
TEST_F(GuiKeys, CancelPassesWhileBusyAndBusyStaysUntilFinish) {
  ASSERT_EQ(gui_debug_busy(), 1);  // gui_init posted open_connection
  Chord(Key('C'), kCtrl | kShift);
  EXPECT_EQ(gui_take_action(), 5);
  EXPECT_EQ(gui_debug_busy(), 1);
  EXPECT_EQ(gui_take_action(), 0);
  gui_request_finish();
  EXPECT_EQ(gui_debug_busy(), 0);
  EXPECT_EQ(gui_debug_loading(), 0);
}

// One press moves the zoom by 0.1 within fixed ends. From 1.93 a full step would give 2.03, and
// the result is held at 2.0.
TEST_F(GuiKeys, ZoomChordsClampAndAnnounce) {
  gui_test_tap_install(ctx_);
  hob_set_zoom(ctx_, 1.93f);
  Chord(HOB_KEY_EQUALS, kCtrl);
  EXPECT_FLOAT_EQ(gui_test_get_zoom(ctx_), 2.0f);
  // The zoom can be read right after the chord, but the announcement must be drawn before the tap
  // can hold its text, hence the further frames.
  Step();
  Step();
  EXPECT_TRUE(TapHas("UI zoom 200%"));

  // Ctrl+Shift+= is Ctrl++ on a US keyboard: it zooms in as Ctrl+= does; Alt added is no chord.
  hob_set_zoom(ctx_, 1.0f);
  Chord(HOB_KEY_EQUALS, kCtrl | kShift);
  EXPECT_NEAR(gui_test_get_zoom(ctx_), 1.1f, 1e-5);
  Chord(HOB_KEY_EQUALS, kCtrl | kShift | HOB_MOD_ALT);
  // A second step would have given 1.2, so an unchanged 1.1 shows that the chord with Alt was not
  // taken.
  EXPECT_NEAR(gui_test_get_zoom(ctx_), 1.1f, 1e-5);

  // Each case sets its own starting zoom, so the order is free. From 0.8 a full step down would
  // give 0.7, but the lower end holds it at 0.75; Ctrl+0 goes straight back to 1.0 from wherever
  // it was.
  struct Case {
    float from;
    int key;
    float to;
  } cases[] = {{0.8f, HOB_KEY_MINUS, 0.75f},
               {1.0f, HOB_KEY_EQUALS, 1.1f},
               {1.6f, HOB_KEY_0, 1.0f},
               {1.0f, HOB_KEY_MINUS, 0.9f}};
  for (const Case& c : cases) {
    hob_set_zoom(ctx_, c.from);
    Chord(c.key, kCtrl);
    EXPECT_NEAR(gui_test_get_zoom(ctx_), c.to, 1e-5) << c.from;
  }
}

// With the quit question open, Ctrl+= must leave the zoom at 1.0 instead of 1.1, while F12 still
// toggles the HUD. The second F12 shows that it toggles both ways and leaves the flag as the test
// found it.
TEST_F(GuiKeys, OpenDialogBlocksChordsButF12) {
  gui_quit_confirm(1);
  hob_set_zoom(ctx_, 1.0f);
  Chord(HOB_KEY_EQUALS, kCtrl);
  EXPECT_FLOAT_EQ(gui_test_get_zoom(ctx_), 1.0f);
  int hud = gui_debug_perf_hud();
  Chord(HOB_KEY_F12, 0);
  EXPECT_EQ(gui_debug_perf_hud(), !hud);
  Chord(HOB_KEY_F12, 0);
  EXPECT_EQ(gui_debug_perf_hud(), hud);
}

TEST_F(GuiKeys, ChordsRunTheirCommands) {
  // Ends the opening request that gui_init posted; with the action drained as well, the chords
  // below start from an idle connection with nothing waiting.
  gui_request_finish();
  (void)gui_take_action();
  gui_conn* c = g_gui.target;
  Chord(Key('B'), kCtrl);
  EXPECT_EQ(c->panel_visible[GUI_PANEL_EXPLORER], 0);
  Chord(Key('B'), kCtrl);
  EXPECT_EQ(c->panel_visible[GUI_PANEL_EXPLORER], 1);
  // Digit keys are reached as an offset from HOB_KEY_0, which relies on their codes being
  // consecutive.
  Chord(HOB_KEY_0 + 4, kCtrl);  // Ctrl+4: Inspector
  EXPECT_EQ(c->focused_panel, GUI_PANEL_INSPECTOR);
  // This panel is hidden in a new record, so the chord has to make it visible as well as focus it.
  Chord(HOB_KEY_0 + 6, kCtrl);  // Ctrl+6: Results 2, shown on demand
  EXPECT_EQ(c->focused_panel, GUI_PANEL_RESULTS2);
  EXPECT_EQ(c->panel_visible[GUI_PANEL_RESULTS2], 1);
  // F1 comes last because it opens a dialog, and an open dialog holds back other chords.
  Chord(HOB_KEY_F1, 0);
  EXPECT_TRUE(gui_shortcuts_open());
  EXPECT_EQ(c->shortcut_focus_request, 1);
}

// Enter and E each appear with two sets of modifiers and different results. A match that only
// looked for Ctrl would give Ctrl+Shift+Enter the 1 of Ctrl+Enter, and would let plain Ctrl+E
// start something although it must leave the request at 0.
TEST_F(GuiKeys, RunChordsMatchModifiersExactly) {
  gui_request_finish();
  (void)gui_take_action();
  gui_conn_set_database("main");
  gui_conn* c = g_gui.target;
  struct Case {
    int key, mods, run;
  } cases[] = {{HOB_KEY_ENTER, kCtrl | kShift, 4},  // run all
               {HOB_KEY_ENTER, kCtrl, 1},
               {Key('E'), kCtrl | kShift, 2},
               {Key('A'), kCtrl | kShift, 3},  // explain analyze
               {Key('E'), kCtrl, 0}};
  for (const Case& k : cases) {
    // Cleared for each case, or the value left by the one before could pass for this one's; the
    // last case, which wants 0, depends on it.
    c->run_request = 0;
    Chord(k.key, k.mods);
    EXPECT_EQ(c->run_request, k.run) << k.key << " " << k.mods;
  }
}

// The rectangles are written by hand, so the geometry is fixed without drawing a layout. Going
// right from Explorer, the editor and Results both start at x 200, so the distance along is equal.
// Across, Explorer's middle is at y 400, Results' at 550 and the editor's at 150: Results is 150
// away against 250 and wins.
TEST_F(GuiKeys, CtrlHjklMovesToTheNearestPanel) {
  gui_conn* c = g_gui.target;
  // Explorer left, editor top middle, Results below it, Inspector right.
  c->panel_rect[GUI_PANEL_EXPLORER] = {0, 0, 200, 800};
  c->panel_rect[GUI_PANEL_SQL] = {200, 0, 800, 300};
  c->panel_rect[GUI_PANEL_RESULTS] = {200, 300, 800, 500};
  c->panel_rect[GUI_PANEL_INSPECTOR] = {1000, 0, 440, 800};
  // The agent panel gets no rectangle here, so it is hidden to keep it out of the search.
  c->panel_visible[GUI_PANEL_AGENT] = 0;
  struct Case {
    int from;
    char key;
    int to;
  } cases[] = {{GUI_PANEL_RESULTS, 'K', GUI_PANEL_SQL},
               {GUI_PANEL_SQL, 'J', GUI_PANEL_RESULTS},
               {GUI_PANEL_RESULTS, 'H', GUI_PANEL_EXPLORER},
               {GUI_PANEL_EXPLORER, 'L', GUI_PANEL_RESULTS},  // equal along; nearer across wins
               {GUI_PANEL_SQL, 'L', GUI_PANEL_INSPECTOR},
               {GUI_PANEL_SQL, 'H', GUI_PANEL_SQL}};  // the editor keeps Ctrl+H (Replace)
  for (const Case& k : cases) {
    c->focused_panel = k.from;
    Chord(Key(k.key), kCtrl);
    EXPECT_EQ(c->focused_panel, k.to) << k.from << " " << k.key;
  }
}

// List keys on a bare context whose clock the test steps.
class GuiListNav : public ::testing::Test {
 protected:
  // Leaves a frame open, so a test body always runs inside one. Next and the loop in
  // MovesAndClamps therefore end the current frame first, and TearDown ends the last one before
  // anything is destroyed.
  void SetUp() override {
    ctx_ = hob_ctx_create(0, 0);
    ASSERT_NE(ctx_, nullptr);
    gui_init("x.db", 0);
    hob_begin_frame(ctx_, 0.016f);
  }
  void TearDown() override {
    hob_end_frame(ctx_);
    gui_destroy();
    hob_ctx_destroy(ctx_);
  }
  // Ends the open frame, feeds the presses, begins the next frame dt seconds later.
  void Next(std::initializer_list<std::pair<int, int>> presses, float dt = 0.016f) {
    hob_end_frame(ctx_);
    // Keys are fed between two frames, for the frame begun below to see. Each press is released at
    // once, so the same key can be pressed again within one frame and nothing stays held into the
    // next.
    for (auto [key, mods] : presses) {
      hob_input_key(ctx_, key, 1, static_cast<uint32_t>(mods));
      hob_input_key(ctx_, key, 0, static_cast<uint32_t>(mods));
    }
    hob_begin_frame(ctx_, dt);
  }
  hob_ctx* ctx_ = nullptr;
};

// Keys fed in one frame are applied in order and the result is held inside the list: j j k from
// row 3 goes 4, 5, 4, and Up then Page Up stops at 0. An empty list has no valid row and gives -1.
TEST_F(GuiListNav, MovesAndClamps) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> keys;
    int current, count, want;
  } cases[] = {
      {"two half pages", {{Key('D'), kCtrl}, {Key('D'), kCtrl}}, 3, 10, 9},
      {"half pages and Home", {{Key('D'), kCtrl}, {Key('D'), kCtrl}, {HOB_KEY_HOME, 0}}, 3, 10, 0},
      {"j j k", {{Key('J'), 0}, {Key('J'), 0}, {Key('K'), 0}}, 3, 10, 4},
      {"up past the top", {{HOB_KEY_UP, 0}, {HOB_KEY_PAGE_UP, 0}}, 3, 10, 0},
      {"G", {{Key('G'), kShift}}, 3, 10, 9},
      {"End", {{HOB_KEY_END, 0}}, 0, 4, 3},
      {"Ctrl+J is not j", {{Key('J'), kCtrl}}, 3, 10, 3},
      {"empty list", {{Key('J'), 0}}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    // The cases keep their keys in vectors, which Next cannot take as an initializer_list, so the
    // loop feeds them itself in the same order of steps.
    hob_end_frame(ctx_);
    for (auto [key, mods] : c.keys) {
      hob_input_key(ctx_, key, 1, static_cast<uint32_t>(mods));
      hob_input_key(ctx_, key, 0, static_cast<uint32_t>(mods));
    }
    hob_begin_frame(ctx_, 0.016f);
    EXPECT_EQ(gui_list_key_nav(ctx_, c.current, c.count), c.want) << c.name;
  }
}

// A single g moves nothing and waits for a second one, so the pending state must outlive the call
// and the frame. Frames last 0.016 s unless a step is given, so only the 0.9 and 1.1 passed here
// fall near the limit of one second.
TEST_F(GuiListNav, GgWithinOneSecond) {
  Next({{Key('G'), 0}});
  EXPECT_EQ(gui_list_key_nav(ctx_, 5, 10), 5);  // pending
  Next({{Key('G'), 0}}, 0.9f);
  EXPECT_EQ(gui_list_key_nav(ctx_, 5, 10), 0);

  Next({{Key('G'), 0}});
  EXPECT_EQ(gui_list_key_nav(ctx_, 5, 10), 5);
  Next({{Key('G'), 0}}, 1.1f);
  EXPECT_EQ(gui_list_key_nav(ctx_, 5, 10), 5);  // too late: a new pending g

  Next({{Key('G'), 0}, {Key('G'), 0}});  // both in one frame
  EXPECT_EQ(gui_list_key_nav(ctx_, 5, 10), 0);

  Next({{Key('G'), 0}});
  EXPECT_EQ(gui_list_key_nav(ctx_, 5, 10), 5);
  Next({{Key('J'), 0}});  // another key drops the pending g
  EXPECT_EQ(gui_list_key_nav(ctx_, 5, 10), 6);
  // Had the first g survived the j, this one would complete the pair and jump to 0; staying at 5
  // shows that it starts a new wait.
  Next({{Key('G'), 0}});
  EXPECT_EQ(gui_list_key_nav(ctx_, 5, 10), 5);
}

// The function fills rows with the indices of the rows to show and returns how many. The
// lower-case filter finds "Ctrl Shift Enter", so letter case does not matter.
TEST(GuiSheet, FilterMatchesTextsKeysAndHeadings) {
  int rows[GUI_SHEET_ROWS];
  int n = gui_shortcut_shown_rows("shift", rows, GUI_SHEET_ROWS);
  std::vector<int> shown(rows, rows + n);
  auto has = [&](int r) { return std::find(shown.begin(), shown.end(), r) != shown.end(); };
  EXPECT_TRUE(has(51));  // its own keys
  EXPECT_TRUE(has(5));   // command 67's "Ctrl Shift Enter"
  EXPECT_FALSE(has(3));  // "Ctrl O"
  // A filter that only names a heading shows its whole section.
  n = gui_shortcut_shown_rows("Editing rows", rows, GUI_SHEET_ROWS);
  // Stops here on a wrong count, since rows still holds entries of the earlier call and the two
  // reads below could look at those.
  ASSERT_EQ(n, 6);
  EXPECT_EQ(rows[0], 37);
  EXPECT_EQ(rows[5], 42);
  EXPECT_EQ(gui_shortcut_shown_rows("", rows, GUI_SHEET_ROWS), GUI_SHEET_ROWS - 8);
  EXPECT_EQ(gui_shortcut_shown_rows("zzqqxx", rows, GUI_SHEET_ROWS), 0);
}

// The sheet keeps 64 units free beside it and is at most 920 wide: 1000 - 64 = 936 is cut to 920,
// 900 - 64 gives 836, and 800 - 64 gives 736, which is drawn in one column.
TEST(GuiSheet, WidthAndColumnsFollowTheViewport) {
  struct Case {
    float viewport, width;
    int columns;
  } cases[] = {{1440, 920, 2}, {1000, 920, 2}, {900, 836, 2}, {800, 736, 1}};
  for (const Case& c : cases) {
    float w = 0;
    int cols = 0;
    gui_shortcut_sheet_layout(c.viewport, &w, &cols);
    EXPECT_FLOAT_EQ(w, c.width) << c.viewport;
    EXPECT_EQ(cols, c.columns) << c.viewport;
  }
}

}  // namespace
}  // namespace vantel::testing

namespace vantel::testing {
namespace {

using GuiSheetDialog = GuiApp;

// Draws the dialog directly instead of through the main frame, then changes the filter in the
// record as if it had been typed.
TEST_F(GuiSheetDialog, DrawsFilteredSectionsAndCloses) {
  gui_test_tap_install(ctx_);
  gui_command_run(ctx_, 28);
  ASSERT_TRUE(gui_shortcuts_open());
  gui_shortcuts_dialog(ctx_);
  Step();
  gui_shortcuts_dialog(ctx_);
  Step();
  EXPECT_TRUE(TapHas("Keyboard shortcuts"));
  EXPECT_TRUE(TapHas("Results and Inspector"));  // the second column
  EXPECT_TRUE(TapHas("Open a database connection"));
  EXPECT_TRUE(TapHas("Ctrl O"));
  EXPECT_TRUE(TapHas("Ctrl P"));  // one key cap per alternative
  EXPECT_TRUE(TapHas("Ctrl Shift P"));

  gui_copy_text(g_gui.target->shortcut_filter, 64, "shift");
  // The tap gathers texts until it is cleared. Without this, rows of the unfiltered draws would
  // still be found and the EXPECT_FALSE below would fail.
  gui_test_tap_clear();
  gui_shortcuts_dialog(ctx_);
  Step();
  EXPECT_TRUE(TapHas("Extend the selection to a rectangle"));
  EXPECT_TRUE(TapHas("Run all statements"));
  EXPECT_FALSE(TapHas("Open a database connection"));

  gui_copy_text(g_gui.target->shortcut_filter, 64, "zzqqxx");
  gui_test_tap_clear();
  gui_shortcuts_dialog(ctx_);
  Step();
  EXPECT_TRUE(TapHas("No shortcut matches. The command palette (Ctrl+P) lists every action."));
  g_gui.target->modal[GUI_MODAL_SHORTCUTS] = 0;
}

}  // namespace
}  // namespace vantel::testing
