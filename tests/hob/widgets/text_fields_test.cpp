// The text-field family: labels, the search field's icon and clear button, password masking and
// its eye button, error and helper lines, prefixes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text_field_fixture.h"

namespace {

using hob_test::FieldTest;

// One bullet in UTF-8, three bytes long, drawn for each character of a masked password.
constexpr const char* kBullet = "\xe2\x80\xa2";

class Fields : public FieldTest {
 protected:
  // Hovers the point for a second of frames (tooltips wait 0.55 s) with build in every frame.
  void Hover(float x, float y, const std::function<void()>& build) {
    Move(x, y);
    for (int i = 0; i < 12; i++) Frame(build, 0.1f);
  }
  // Moving, pressing and releasing each get their own frame, so the control sees the pointer over
  // it before the button goes down, and the release as a separate event.
  void Click(float x, float y, const std::function<void()>& build) {
    Move(x, y);
    Frame(build);
    Press();
    Frame(build);
    Release();
    Frame(build);
  }
};

// The name "port" gives the id; the label "Port##p" only supplies the visible text, cut at the
// hashes.
TEST_F(Fields, ALabelShowsItsTextBeforeTheHashesAndTheIdComesFromTheName) {
  char buf[16] = "5432";
  hob_text_field_opts o = {};
  o.label = "Port##p";
  Frame([&] { hob_text_field(ctx, "port", buf, sizeof(buf), &o); });
  Frame([&] { hob_text_field(ctx, "port", buf, sizeof(buf), &o); });
  EXPECT_TRUE(Drew("Port"));
  EXPECT_FALSE(DrewContaining("##"));
  EXPECT_TRUE(hob_rect_of(ctx, hob_id(ctx, "port")).known);
}

TEST_F(Fields, ASearchFieldShowsItsPlaceholderIconAndAClearButtonOnceTyped) {
  char buf[32] = "";
  uint32_t bits = 0;
  // Results accumulate over frames here, so the bits are cleared just before the click whose
  // effect is tested.
  auto build = [&] { bits |= hob_search_field(ctx, "q", buf, sizeof(buf), nullptr); };
  Frame(build);
  Frame(build);
  EXPECT_TRUE(Drew("Search"));
  EXPECT_TRUE(Drew(HOB_GLYPH_SEARCH));
  EXPECT_FALSE(Drew(HOB_GLYPH_CLEAR));
  hob_set_focus(ctx, hob_id(ctx, "q"));
  hob_input_text(ctx, "pg");
  // The first frame takes in the typed text; the second is drawn with it already in the buffer, so
  // the clear button replaces the placeholder.
  Frame(build);
  Frame(build);
  EXPECT_STREQ(buf, "pg");
  EXPECT_TRUE(Drew(HOB_GLYPH_CLEAR));
  EXPECT_FALSE(Drew("Search"));
  hob_rect box = Rect(hob_id(ctx, "q"));
  bits = 0;
  // 19 in from the right edge, at mid height, lands on the clear button. Clearing counts as a
  // change and leaves the focus in the field, so typing can go on.
  Click(box.x + box.w - 8 - 11, box.y + box.h / 2, build);
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(bits & HOB_TEXT_CHANGED);
  EXPECT_EQ(ctx->focused_id, hob_id(ctx, "q"));
}

TEST_F(Fields, APasswordFieldShowsBulletsKeepsNoCopiesAndRefusesTheClipboard) {
  char buf[32] = "";
  hob_text_field_opts o = {};
  o.password = 1;
  auto build = [&] { hob_text_field(ctx, "pw", buf, sizeof(buf), &o); };
  uint32_t id = hob_id(ctx, "pw");
  Frame(build);
  hob_set_focus(ctx, id);
  Frame(build);
  // Typed in pieces over several frames, which in an ordinary field would leave undo snapshots
  // behind.
  for (const char* part : {"se", "cr", "et"}) {
    hob_input_text(ctx, part);
    Frame(build);
  }
  Frame(build);
  ASSERT_STREQ(buf, "secret");
  std::string bullets;
  for (int i = 0; i < 6; i++) bullets += kBullet;
  EXPECT_TRUE(Drew(bullets));
  EXPECT_FALSE(DrewContaining("se"));
  EXPECT_EQ(State(id)->snap_count, 0);  // no undo copies of the secret
  // Ctrl stays held from here until Mods(0). Copy must not reach the clipboard callback, and cut
  // must neither reach it nor delete the selected text.
  Key(Letter('A'), HOB_MOD_CTRL);
  Frame(build);
  Key(Letter('C'), HOB_MOD_CTRL);
  Frame(build);
  Key(Letter('X'), HOB_MOD_CTRL);
  Frame(build);
  Mods(0);
  EXPECT_FALSE(plat.has_clip);
  EXPECT_STREQ(buf, "secret");

  hob_rect box = Rect(id);
  float ex = box.x + box.w - 6 - 13, ey = box.y + box.h / 2;
  // The tooltip says which way the button will switch, so it reveals the state: "Show password"
  // while masked, "Hide password" after the click. It appears only after a wait, hence the second
  // hover.
  Hover(ex, ey, build);
  EXPECT_TRUE(Drew("Show password"));
  Click(ex, ey, build);
  Hover(ex, ey, build);
  EXPECT_TRUE(Drew("Hide password"));
  EXPECT_TRUE(Drew("secret"));
}

TEST_F(Fields, AnErrorTurnsTheBorderRedAndReplacesTheHelper) {
  char buf[16] = "x";
  hob_text_field_opts o = {};
  o.label = "Host";
  o.helper = "Name or address";
  // Captures the options by reference, so the error set between the frames takes effect in the
  // next one.
  auto build = [&] { hob_text_field(ctx, "host", buf, sizeof(buf), &o); };
  Frame(build);
  EXPECT_TRUE(Drew("Name or address"));
  hob_node* n = NodeOf(hob_id(ctx, "host"));
  ASSERT_NE(n, nullptr);
  EXPECT_NE(n->border_color, hob_theme_color(ctx, HOB_COL_DANGER));
  o.error = "Unknown host";
  Frame(build);
  EXPECT_TRUE(Drew("Unknown host"));
  EXPECT_FALSE(Drew("Name or address"));
  // Each frame builds a new tree, so the node has to be looked up again.
  n = NodeOf(hob_id(ctx, "host"));
  EXPECT_EQ(n->border_color, hob_theme_color(ctx, HOB_COL_DANGER));
}

TEST_F(Fields, PrefixAndSuffixFrameTheEditableText) {
  char buf[64] = "db.example:5432";
  hob_text_field_opts o = {};
  o.prefix = "postgres://";
  o.suffix = "/app";
  Frame([&] { hob_text_field(ctx, "url", buf, sizeof(buf), &o); });
  Frame([&] { hob_text_field(ctx, "url", buf, sizeof(buf), &o); });
  EXPECT_TRUE(Drew("postgres://"));
  EXPECT_TRUE(Drew("/app"));
  EXPECT_TRUE(Drew("db.example:5432"));
  hob_rect text = TextRect(hob_id(ctx, "url"));
  hob_rect box = Rect(hob_id(ctx, "url"));
  EXPECT_GT(text.x, box.x + 11 * 0.6f * ctx->theme.body_size);
}

// The root column is 400 high, so a height of -1 must give well over 300. A height of 0 does not
// mean empty but selects the default of 96.
TEST_F(Fields, ATextAreaWithNegativeHeightFillsItsParentButNeverShrinksBelow80) {
  char buf[64] = "";
  hob_text_field_opts o = {};
  o.height = -1;
  Frame([&] { hob_text_area(ctx, "a", buf, sizeof(buf), &o); });
  Frame([&] { hob_text_area(ctx, "a", buf, sizeof(buf), &o); });
  EXPECT_GT(Rect(hob_id(ctx, "a")).h, 300);
  o.height = 0;
  Frame([&] { hob_text_area(ctx, "a", buf, sizeof(buf), &o); });
  Frame([&] { hob_text_area(ctx, "a", buf, sizeof(buf), &o); });
  EXPECT_FLOAT_EQ(Rect(hob_id(ctx, "a")).h, 96);
}

TEST_F(Fields, TheWheelScrollsALongTextArea) {
  std::string text;
  for (int i = 0; i < 30; i++) text += "line\n";
  char buf[512];
  std::strcpy(buf, text.c_str());
  uint32_t id = hob_id(ctx, "a");
  auto build = [&] { hob_text_area(ctx, "a", buf, sizeof(buf), nullptr); };
  Frame(build);
  Frame(build);
  hob_rect r = TextRect(id);
  Move(r.x + 5, r.y + 5);
  // The pointer needs a frame over the text before the wheel turns, so that the scroll goes to
  // this area.
  Frame(build);
  // Two notches down move the text by 80, 40 for each; a negative wheel value increases the scroll
  // offset.
  hob_input_scroll(ctx, 0, -2);
  Frame(build);
  EXPECT_FLOAT_EQ(State(id)->scroll_y, 80);
}

}  // namespace

namespace {

using hob_test::FieldTest;

// Calls the shared core directly with a ready id. The label and helper are set on purpose: an
// ordinary field would draw both, and this style must ignore them while still showing the icon.
TEST_F(FieldTest, PaletteStyleBuildsABareRowWithoutLabelBorderOrBackground) {
  char buf[32] = "";
  hob_text_field_opts o = {};
  o.label = "Ignored";
  o.helper = "Ignored too";
  uint32_t id = hob_id(ctx, "palette");
  Frame([&] { hob_text_field_core(ctx, id, buf, sizeof(buf), &o, 0, 1, HOB_GLYPH_SEARCH); });
  hob_node* n = NodeOf(id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->background, 0u);
  EXPECT_EQ(n->border_width, 0.0f);
  EXPECT_EQ(n->pad_left, 0.0f);
  EXPECT_FALSE(Drew("Ignored"));
  EXPECT_FALSE(Drew("Ignored too"));
  EXPECT_TRUE(Drew(HOB_GLYPH_SEARCH));
}

}  // namespace
