// The command palette's entries, its snippet refresh and choice, and the panel header buttons.
#include <string>

#include "gui/snippet_list.h"
#include "shell_fixture.h"

namespace vantel::testing {
namespace {

// Runs the palette inside the headless shell, starting with the connection dialog closed and no
// snippets. Tests open the palette, draw frames so that its entries are rebuilt from the current
// commands and snippets, and then read the entries or send keys. Choices come out as actions in
// the mailbox. Find compares whole labels and returns an index into the present list, or -1, so an
// index must not be kept across a change of state.
class CommandPalette : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_snippets_reset(nullptr, nullptr);
    Frames(2);
  }
  int Find(const std::string& label) {
    for (int i = 0; i < gui_palette_entry_count(); ++i)
      if (label == gui_palette_entry_label(i)) return i;
    return -1;
  }
};

TEST_F(CommandPalette, ListsEnabledCommandsThenSnippets) {
  gui_conn_set_database("app");
  for (int n = 0; n < 205; ++n)
    gui_snippet_add(("id" + std::to_string(n)).c_str(), ("report " + std::to_string(n)).c_str(), "",
                    "SELECT 1", n % 50 == 0, n % 2 ? "day,limit" : "");
  // 205 were added, but the list stops at 200, so the last five are dropped.
  ASSERT_EQ(gui_snippet_count(), 200);
  gui_palette_open(ctx_);
  Frames(2);
  int commands = 0;
  // Counts the commands that can run now; each takes one entry, and the snippets begin right after
  // them.
  for (int id = 0; id < GUI_COMMAND_COUNT; ++id) commands += gui_command_enabled(id);
  ASSERT_EQ(gui_palette_entry_count(), commands + 200);
  for (int i = 0; i < commands; ++i)
    EXPECT_TRUE(gui_command_enabled(gui_palette_entry_value(i))) << gui_palette_entry_label(i);
  EXPECT_EQ(Find("Commit open transaction"), -1);  // no transaction: disabled, not listed
  for (int n = 0; n < 200; ++n) {
    int i = commands + n;
    // One number covers both kinds: values below GUI_COMMAND_COUNT are command ids, and the rest
    // are snippet indexes shifted by that count.
    EXPECT_EQ(gui_palette_entry_value(i), GUI_COMMAND_COUNT + n);
    EXPECT_EQ(gui_palette_entry_label(i), "Snippet: report " + std::to_string(n));
    EXPECT_STREQ(gui_palette_entry_shortcut(i), n % 2 ? ":params" : "");
  }
  EXPECT_GE(Find("Switch to Writing (allow confirmed writes)"), 0);
  gui_write_state(1);
  // The entries follow the new write state only once a frame has been drawn.
  Frame();
  EXPECT_GE(Find("Switch to Read-only (stop writes)"), 0);
  EXPECT_EQ(Find("Switch to Writing (allow confirmed writes)"), -1);
}

TEST_F(CommandPalette, OpeningAsksForSnippetsAndAChosenSnippetIsOpened) {
  gui_conn* c = Shown();
  ASSERT_EQ(c->action, 0);
  gui_palette_open(ctx_);
  Frame();
  // Opening posts 102 to ask for the snippets. The frame after the take must not post it again, or
  // an open palette would keep asking.
  EXPECT_EQ(gui_take_action(), 102);
  Frame();
  EXPECT_EQ(c->action, 0);  // only on opening
  // The snippets arrive while the palette is already open, as an answer to the request would, and
  // must still become entries that the query can find.
  gui_snippet_add("a", "alpha weekly", "", "SELECT 1", 0, "");
  gui_snippet_add("b", "zebra monthly", "", "SELECT 2", 1, "");
  Frames(2);
  gui_test_text(ctx_, "zebra monthly");
  Frames(2);
  Press(HOB_KEY_ENTER, 0);
  Frames(2);
  EXPECT_EQ(c->modal[GUI_MODAL_PALETTE], 0);
  EXPECT_EQ(gui_snippet_selected(), 1);
  EXPECT_STREQ(gui_snippet_selected_id(), "b");
  EXPECT_EQ(gui_take_action(), 105);
}

// A query and Enter typed within one frame choose the entry the whole query ranks first; what was
// typed after the Enter is not a letter of the query.
TEST_F(CommandPalette, EnterOfOneFrameChoosesByTheQueryTypedBeforeIt) {
  gui_conn* c = Shown();
  gui_snippet_add("a", "alpha weekly", "", "SELECT 1", 0, "");
  gui_snippet_add("b", "zebra monthly", "", "SELECT 2", 1, "");
  struct Case {
    const char* before;
    const char* after;
    const char* id;
  } cases[] = {{"zebra monthly", "", "b"}, {"alpha weekly", "", "a"}, {"zebra month", "x", "b"}};
  for (const Case& k : cases) {
    gui_palette_open(ctx_);
    Frames(2);
    (void)gui_take_action();
    // No frame is drawn between the query, Enter and the later keys, so all of them reach the
    // palette together. In the third case the "x" must not turn the query into "zebra monthx".
    TypeKeys(k.before);
    Press(HOB_KEY_ENTER, 0);
    TypeKeys(k.after);
    Frames(2);
    EXPECT_EQ(c->modal[GUI_MODAL_PALETTE], 0) << k.before;
    EXPECT_STREQ(gui_snippet_selected_id(), k.id) << k.before;
    EXPECT_EQ(gui_take_action(), 105) << k.before;
  }
}

TEST_F(CommandPalette, HeaderZoomButtonZoomsAndRestores) {
  gui_conn* c = Shown();
  ASSERT_EQ(gui_split_open(ctx_, 0), 1);
  Frames(3);
  struct Step {
    const char* glyph;  // the button's icon before the click
    int zoomed;         // after it
  } steps[] = {{"\xee\x84\x93", GUI_PANEL_RESULTS2}, {"\xee\x84\x9b", -1}};
  for (const Step& s : steps) {
    // Looked up again in each step, because the icon changes with the zoom: the second step finds
    // the button by the icon the first click gave it.
    const hob_tap_item* b = TapLast(s.glyph);  // Results 2's, drawn after the Explorer's
    ASSERT_NE(b, nullptr) << s.zoomed;
    gui_test_mouse_move(ctx_, b->x + b->w / 2, b->y + b->h / 2);
    // Move, press and release each get a frame of their own, so the button sees them one after the
    // other.
    Frame();
    gui_test_mouse_button(ctx_, 0, 1);
    Frame();
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(3);
    EXPECT_EQ(c->zoomed_panel, s.zoomed);
    EXPECT_EQ(c->focused_panel, GUI_PANEL_RESULTS2);
  }
  // After the second click no zoomed title may remain on screen.
  EXPECT_EQ(Tap("Results 2 / zoomed"), nullptr);
}

}  // namespace
}  // namespace vantel::testing
