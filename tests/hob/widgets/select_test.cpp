// The select box through real input: placeholder, keyboard opening and picking, search filtering,
// focus return after a pick, clicking the current option, the disabled look.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_select.h"
#include "widget_fixture.h"

namespace {

// Drives a select box over these four names and checks its popup, highlight, search and result.
// The chosen index and the options live in the fixture, so a pick made in one frame is shown by
// the next. Scene returns 1 for the frame in which the index changes and 0 otherwise. Besides
// drawn text, the tests read the popup record, the navigation state and the layout nodes, which
// they reach through ids derived from the field's id.
const char* const kEngines[] = {"PostgreSQL", "MySQL", "SQLite", "MariaDB"};

class Select : public hob_test::WidgetTest {
 protected:
  void SetUp() override { hob_set_display(ctx, 800, 600, 1.0f); }

  int32_t Scene() {
    int32_t r = 0;
    Frame([&] {
      hob_column_begin(ctx, nullptr);
      r = hob_select(ctx, "engine", kEngines, 4, &index, &opts);
      hob_close(ctx);
    });
    return r;
  }
  uint32_t FieldId() { return hob_id(ctx, "engine"); }
  uint32_t PopupKey() { return FieldId() ^ HOB_SELECT_POPUP_SALT; }
  bool IsOpen() {
    hob_popup* p = hob_popup_find(ctx, PopupKey(), 0);
    // No record may exist before the first opening, so null counts as closed.
    return p && p->open;
  }
  int32_t Highlight() {
    // The keys are chained: the popup's comes from the field's id, and the navigation state's from
    // the popup's.
    auto* nav = static_cast<hob_menu_nav*>(
        hob_state(ctx, PopupKey() ^ HOB_MENU_NAV_SALT, sizeof(hob_menu_nav)));
    return nav->highlight;
  }
  // Returns the first node whose whole text matches, or null. The pointer leads into the current
  // layout, so use it before building another frame.
  const hob_node* TextNode(const char* text) {
    for (int32_t i = 0; i < ctx->layout.node_count; i++) {
      const hob_node& n = ctx->layout.nodes[i];
      // Lengths are compared first, so "Select" does not match a longer text that begins with it
      // and memcmp stays within both.
      if (n.text && static_cast<size_t>(n.text_len) == std::strlen(text) &&
          std::memcmp(n.text, text, n.text_len) == 0)
        return &n;
    }
    return nullptr;
  }
  void Type(const char* text) {
    hob_input_text(ctx, text);
    Scene();
  }

  // -1 means no selection, which makes the box show its placeholder.
  int32_t index = -1;
  hob_select_opts opts = {};
};

TEST_F(Select, PlaceholderIsMutedAndACustomOneReplacesIt) {
  Scene();
  const hob_node* n = TextNode("Select");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->text_color, hob_theme_color(ctx, HOB_COL_TEXT_MUTED));
  opts.placeholder = "Choose an engine";
  Scene();
  EXPECT_TRUE(Tapped("Choose an engine"));
  EXPECT_FALSE(Tapped("Select"));
  index = 2;
  Scene();
  ASSERT_NE(TextNode("SQLite"), nullptr);
  EXPECT_EQ(TextNode("SQLite")->text_color, hob_theme_color(ctx, HOB_COL_TEXT));
}

TEST_F(Select, DownOpensOnTheCurrentOptionAndDownEnterPicksTheNext) {
  index = 1;
  Scene();
  // Focus is set directly, so the popup can only be opened by the key.
  hob_set_focus(ctx, FieldId());
  Scene();
  Key(HOB_KEY_DOWN);
  EXPECT_EQ(Scene(), 0);
  ASSERT_TRUE(IsOpen());
  EXPECT_EQ(Highlight(), 1);
  EXPECT_EQ(index, 1);  // the opening press does not also move the highlight
  Key(HOB_KEY_DOWN);
  Scene();
  EXPECT_EQ(Highlight(), 2);
  Key(HOB_KEY_ENTER);
  // The highlight went from 1 to 2, so Enter changes the index and reports it.
  EXPECT_EQ(Scene(), 1);
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(hob_focused_id(ctx), FieldId());
}

TEST_F(Select, EnterOpensWithNothingHighlightedForNoSelection) {
  Scene();
  hob_set_focus(ctx, FieldId());
  Scene();
  Key(HOB_KEY_ENTER);
  Scene();
  ASSERT_TRUE(IsOpen());
  // With no selection there is no option to start on, and opening does not choose one.
  EXPECT_EQ(Highlight(), -1);
  EXPECT_EQ(index, -1);
}

TEST_F(Select, SearchFiltersBySubstringAndFocusReturnsAfterAPick) {
  opts.searchable = 1;
  Scene();
  Move(Rect(FieldId()));
  Down();
  Up();
  Scene();
  ASSERT_TRUE(IsOpen());
  Scene();  // the search field takes the focus the frame after opening
  // Lower-case "post" finds "PostgreSQL", so the search ignores case.
  Type("post");
  EXPECT_TRUE(Tapped("PostgreSQL"));
  EXPECT_FALSE(Tapped("MySQL"));
  EXPECT_FALSE(Tapped("No results"));
  // The letter is added to the query, giving "postx", which matches nothing. Backspace below
  // restores "post" and its single match.
  Type("x");
  EXPECT_TRUE(Tapped("No results"));
  EXPECT_FALSE(Tapped("PostgreSQL"));
  Key(HOB_KEY_BACKSPACE);
  Scene();
  Key(HOB_KEY_DOWN);
  Scene();
  Key(HOB_KEY_ENTER);
  // PostgreSQL is option 0 and the index was -1, so this counts as a change.
  EXPECT_EQ(Scene(), 1);
  EXPECT_EQ(index, 0);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(hob_focused_id(ctx), FieldId());
  // Reopening starts with an empty query: every option is listed again.
  Move(Rect(FieldId()));
  Down();
  Up();
  Scene();
  Scene();
  // "MySQL" does not match "post", so seeing it shows that the old filter is gone.
  EXPECT_TRUE(Tapped("MySQL"));
}

TEST_F(Select, ClickingTheCurrentOptionClosesAndReportsNoChange) {
  index = 3;
  Scene();
  Move(Rect(FieldId()));
  Down();
  Up();
  Scene();
  Scene();
  hob_rect item = {};
  for (const auto& t : taps) {
    // The current option's name is drawn in the field as well as in the list. Only a text more
    // than 1 unit below the field's top is taken, which selects the row in the popup.
    if (t.text == "MariaDB" && t.rect.y > Rect(FieldId()).y + 1) item = t.rect;
  }
  ASSERT_GT(item.w, 0);
  Move(item);
  Scene();
  Down();
  Up();
  // The row picked is the current one, so the popup closes but the result is 0.
  EXPECT_EQ(Scene(), 0);
  EXPECT_FALSE(IsOpen());
  EXPECT_EQ(index, 3);
}

TEST_F(Select, ALongListScrollsWithinThreeHundredUnits) {
  const char* many[40];
  // The strings stay in this array for the whole test, because the pointers in the other one refer
  // to them.
  std::string names[40];
  for (int i = 0; i < 40; i++) {
    names[i] = "Option " + std::to_string(i);
    many[i] = names[i].c_str();
  }
  auto scene = [&] { Frame([&] { hob_select(ctx, "many", many, 40, &index, nullptr); }); };
  scene();
  Move(Rect(hob_id(ctx, "many")));
  Down();
  Up();
  scene();
  scene();
  scene();
  bool found = false;
  for (int32_t i = 0; i < ctx->layout.node_count; i++) {
    const hob_node& n = ctx->layout.nodes[i];
    // The list is recognised as a scrolling node with this height limit. The flag makes the test
    // fail if no such node exists, instead of passing with nothing checked.
    if (n.scroll && n.max_h == HOB_SELECT_LIST_MAX_HEIGHT) {
      found = true;
      EXPECT_LE(n.h, HOB_SELECT_LIST_MAX_HEIGHT);
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(Select, ADisabledBoxIsFadedAndCannotOpen) {
  opts.disabled = 1;
  Scene();
  Move(Rect(FieldId()));
  Down();
  Up();
  Scene();
  Scene();
  EXPECT_FALSE(IsOpen());
  const hob_node* field = nullptr;
  // The field is found by id, as the faded look is a property of its node and not of a drawn text.
  for (int32_t i = 0; i < ctx->layout.node_count; i++) {
    if (ctx->layout.nodes[i].id == FieldId()) field = &ctx->layout.nodes[i];
  }
  ASSERT_NE(field, nullptr);
  EXPECT_FLOAT_EQ(field->opacity, 0.45f);
}

}  // namespace
