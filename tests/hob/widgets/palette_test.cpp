// The command palette through real input: grouped caller order, ranked typing with stable ties,
// Ctrl+J/K, no results, clicks, Esc with the field focused and an initial highlight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hob/widgets/hob_floating.h"
#include "widget_fixture.h"

namespace {

// Drives the command palette one frame at a time and checks what it lists, highlights and returns.
// The open flag and the highlight live in the fixture and are passed by pointer, so what the
// palette writes in one frame is its input for the next. Input queued between frames takes effect
// in the next Scene call. Picks and highlights are positions in this array, not positions among
// the listed rows.
const hob_palette_item kItems[] = {
    {"Open file", nullptr, "File", "Ctrl O"},
    {"Save file", nullptr, "File", "Ctrl S"},
    {"Close tab", nullptr, "View", nullptr},
    {nullptr, nullptr, "View", nullptr},  // never listed
    {"Toggle sidebar", nullptr, "View", nullptr},
    {"Run query", nullptr, "Query", "Ctrl Enter"},
    {"Format query", nullptr, "Query", nullptr},
    {"Explain query", nullptr, "Query", nullptr},
};
// Counts the entry with the null label too, so there are 8 items and the indices run from 0 to 7.
constexpr int32_t kCount = sizeof kItems / sizeof kItems[0];

class Palette : public hob_test::WidgetTest {
 protected:
  void SetUp() override { hob_set_display(ctx, 800, 600, 1.0f); }

  int32_t Scene(const char* name = nullptr) {
    int32_t picked = -1;
    Frame([&] { picked = hob_command_palette(ctx, &open, kItems, kCount, name, &highlighted); });
    return picked;
  }
  void Type(const char* text) {
    hob_input_text(ctx, text);
    Scene();
  }
  // Texts drawn this frame in drawing order, limited to item labels and headers.
  std::vector<std::string> Listed() {
    // Matching is on the whole text, so the header "Query" is not confused with "Run query".
    // Labels and headers are all distinct, so a drawn text is added at most once.
    std::vector<std::string> out;
    for (const auto& t : taps) {
      for (const char* known : {"File", "View", "Query"}) {
        if (t.text == known) out.push_back(t.text);
      }
      for (const auto& it : kItems) {
        // The null test must come first, because a std::string cannot be compared with a null
        // pointer.
        if (it.label && t.text == it.label) out.push_back(t.text);
      }
    }
    return out;
  }
  // Rebuilds a row's id from the palette's id and the item's index as four bytes, low byte first.
  // Only the low byte is filled, so this works for items 0 to 255. It must stay in step with how
  // the widget derives its ids.
  uint32_t RowId(int32_t item) {
    uint32_t p = hob_id(ctx, "#command-palette");
    unsigned char b[4] = {static_cast<unsigned char>(item), 0, 0, 0};
    return hob_id_finish(hob_fnv1a(p ^ 0x811C9DC5u, b, 4));
  }

  uint8_t open = 1;
  // -1 means that no row is highlighted.
  int32_t highlighted = -1;
};

TEST_F(Palette, AnEmptyQueryListsTheCallersOrderUnderGroupHeaders) {
  Scene();
  Scene();
  // Seven labels and three headers. The unlisted item sits between "Close tab" and "Toggle
  // sidebar" but does not split their group, so "View" appears once.
  std::vector<std::string> want = {"File",         "Open file",      "Save file", "View",
                                   "Close tab",    "Toggle sidebar", "Query",     "Run query",
                                   "Format query", "Explain query"};
  EXPECT_EQ(Listed(), want);
  // The field started at -1, so the palette itself put the highlight on the first row.
  EXPECT_EQ(highlighted, 0);
}

TEST_F(Palette, TypingRanksByScoreWithTiesInCallerOrder) {
  Scene();
  Type("query");
  std::vector<std::string> listed = Listed();
  // No headers while a query is typed; the three equal-scoring matches keep the caller's order.
  std::vector<std::string> want = {"Run query", "Format query", "Explain query"};
  EXPECT_EQ(listed, want);
  // A frame built closed and then one built open start the palette afresh before the second query.
  open = 0;
  Scene();
  open = 1;
  Scene();
  Type("xqzwv");
  EXPECT_TRUE(Tapped("No results found"));
  EXPECT_EQ(highlighted, -1);
  // With nothing listed, Enter picks nothing and leaves the palette open.
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Scene(), -1);
  EXPECT_EQ(open, 1);
}

TEST_F(Palette, RankingMatchesTheFuzzyScoreOrder) {
  int32_t rows[kCount];
  int64_t keys[kCount];
  int32_t n = hob_palette_rank(kItems, kCount, "fi", rows, keys);
  // At least two rows are needed, or the loop below would compare nothing.
  ASSERT_GT(n, 1);
  for (int32_t i = 1; i < n; i++) {
    int32_t a = hob_fuzzy_score(kItems[rows[i - 1]].label, "fi");
    int32_t b = hob_fuzzy_score(kItems[rows[i]].label, "fi");
    // A higher score comes first. On equal scores the lower index does, so if items 0 and 1 tie, 0
    // must precede 1.
    EXPECT_TRUE(a > b || (a == b && rows[i - 1] < rows[i]));
  }
  // An empty query keeps every item that has a label: 8 - 1 = 7.
  EXPECT_EQ(hob_palette_rank(kItems, kCount, "", rows, keys), kCount - 1);
}

TEST_F(Palette, CtrlJAndKMoveButNotWithShift) {
  struct Case {
    int32_t key;
    uint32_t mods;
    int32_t expect;  // item highlighted after one press from item 0
  };
  // Letter key codes are taken to be consecutive, so A + 9 is J and A + 10 is K. Wrapping gives 7,
  // the item's index, although only seven rows are listed.
  const Case cases[] = {
      {HOB_KEY_A + 9, HOB_MOD_CTRL, 1},                  // Ctrl+J
      {HOB_KEY_A + 9, HOB_MOD_CTRL | HOB_MOD_SHIFT, 0},  // Ctrl+Shift+J
      {HOB_KEY_A + 10, HOB_MOD_CTRL, 7},                 // Ctrl+K wraps to the last row
      {HOB_KEY_DOWN, 0, 1},
      {HOB_KEY_UP, 0, 7},
  };
  for (const Case& c : cases) {
    // Closing for a frame puts the highlight back on item 0, so no case starts from where the
    // previous one ended.
    open = 0;
    Scene();
    open = 1;
    Scene();
    Key(c.key, c.mods);
    Scene();
    EXPECT_EQ(highlighted, c.expect) << c.key << " " << c.mods;
  }
}

TEST_F(Palette, AClickReturnsItsIndexOnceAndClearsTheFlag) {
  Scene();
  Scene();
  Move(Rect(RowId(2)));
  Scene();
  Down();
  Scene();
  Up();
  EXPECT_EQ(Scene(), 2);
  EXPECT_EQ(open, 0);
  // The pick lasts one frame. The next one is built closed, returns -1 and resets the highlight.
  EXPECT_EQ(Scene(), -1);
  EXPECT_EQ(highlighted, -1);
}

TEST_F(Palette, EnterPicksTheHighlightedRow) {
  Scene();
  Key(HOB_KEY_DOWN);
  Scene();
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Scene(), 1);
  EXPECT_EQ(open, 0);
}

TEST_F(Palette, EscClosesItWithFocusInTheField) {
  Scene();
  Scene();
  // The field's id is scoped under the palette's id, so that id has to be on the stack while
  // "#query" is hashed and popped again afterwards.
  hob_push_id_int(ctx, static_cast<int32_t>(hob_id(ctx, "#command-palette")));
  uint32_t field = hob_id(ctx, "#query");
  hob_pop_id(ctx);
  EXPECT_EQ(hob_focused_id(ctx), field);
  Key(HOB_KEY_ESCAPE);
  Scene();
  EXPECT_EQ(open, 0);
}

TEST_F(Palette, AnInitialIndexStartsHighlightedAndScrolledIntoView) {
  std::vector<hob_palette_item> many;
  // All the strings are stored before any c_str() is taken, since a growing vector could move them
  // and leave the items with dangling pointers.
  std::vector<std::string> labels;
  for (int i = 0; i < 40; i++) labels.push_back("Theme " + std::to_string(i));
  for (const auto& l : labels) many.push_back({l.c_str(), nullptr, nullptr, nullptr});
  for (int32_t initial : {5, 25, 39}) {
    int32_t out = initial;
    auto scene = [&] {
      Frame([&] {
        hob_command_palette(ctx, &open, many.data(), static_cast<int32_t>(many.size()),
                            "Pick a theme", &out);
      });
    };
    open = 0;
    for (int i = 0; i < 2; i++) scene();
    EXPECT_EQ(out, -1);  // closed
    // The closed frames overwrote the index with -1, so it is set again before opening.
    out = initial;
    open = 1;
    for (int i = 0; i < 4; i++) scene();
    EXPECT_EQ(out, initial);
    // A palette given a name takes its id from that name instead of "#command-palette".
    uint32_t p = hob_id(ctx, "Pick a theme");
    unsigned char b[4] = {static_cast<unsigned char>(initial), 0, 0, 0};
    hob_rect row = Rect(hob_id_finish(hob_fnv1a(p ^ 0x811C9DC5u, b, 4)));
    hob_push_id_int(ctx, static_cast<int32_t>(p));
    hob_rect list = Rect(hob_id(ctx, "#list"));
    hob_pop_id(ctx);
    EXPECT_GE(row.y, list.y) << initial;
    EXPECT_LE(row.y + row.h, list.y + list.h + 0.5f) << initial;
  }
  EXPECT_TRUE(Tapped("Pick a theme"));  // the name is the placeholder
}

}  // namespace
