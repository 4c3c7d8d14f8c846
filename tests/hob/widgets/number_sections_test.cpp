// The number field, collapsible sections and list items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hob/widgets/hob_widgets.h"
#include "text_field_fixture.h"

namespace {

using hob_test::FieldTest;

// Exercises number input, collapsible sections and list rows through simulated keys and clicks,
// and checks the number formatter and avatar helpers directly. Input is sent between frames and
// takes effect in the next one, so tests alternate an action with a build and often build twice
// before reading positions. In the Number fixture, Run builds the field, Focus and Retype wrap the
// usual input sequences, and the typed text and the numeric value are checked separately because
// they may differ while editing.
class Number : public FieldTest {
 protected:
  void Run() {
    // Reset on each run, so it reports the latest frame only.
    changed = 0;
    Frame([&] { changed = hob_number_input(ctx, "n", &value, minimum, 100, &o); });
  }
  uint32_t id() { return hob_id(ctx, "n"); }
  const char* Text() {
    // The result is used without a check, so the field must have been built by at least one Run
    // before this is called.
    auto* st =
        static_cast<hob_number_state*>(hob_state_find(ctx, id() ^ HOB_NUMBER_STATE_SALT)->storage);
    return st->text;
  }
  void Focus() {
    // The first run creates the field so that there is something to focus; the second lets it
    // react to the focus.
    Run();
    hob_set_focus(ctx, id());
    Run();
  }
  void Retype(const char* s) {
    // Selects the whole text so that the typed string replaces it; the modifier is dropped again
    // before typing.
    Key(Letter('A'), HOB_MOD_CTRL);
    Run();
    Mods(0);
    hob_input_text(ctx, s);
    Run();
  }
  // Opacity of a step button (0.45 while disabled).
  float ButtonOpacity(const char* tooltip, const char* glyph) {
    hob_push_id(ctx, "n");
    // Repeats the way a button's id is made: the tooltip hashed in the field's scope, mixed with
    // the FNV-1a offset basis, then the glyph's bytes. If the two recipes drift apart, no node is
    // found and the result is -1, which matches neither expected opacity.
    uint32_t seed = hob_id(ctx, tooltip) ^ 0x811C9DC5u;
    hob_pop_id(ctx);
    uint32_t bid = hob_id_finish(hob_fnv1a(seed, glyph, std::strlen(glyph)));
    hob_node* n = NodeOf(bid);
    return n ? n->opacity : -1.0f;
  }
  double value = 1.5;
  double minimum = -100;
  hob_number_opts o = {};
  int32_t changed = 0;
};

TEST_F(Number, TypedTextDrivesTheValueAndEnterNormalisesIt) {
  o.decimals = 2;
  Run();
  Run();
  EXPECT_TRUE(Drew("1.50"));
  Focus();
  Retype("2");
  // The value follows the typing at once; Enter is needed only to rewrite "2" as "2.00".
  EXPECT_EQ(value, 2.0);
  EXPECT_EQ(changed, 1);
  EXPECT_STREQ(Text(), "2");
  Key(HOB_KEY_ENTER);
  Run();
  EXPECT_STREQ(Text(), "2.00");
  Retype("2x");  // does not parse: the value stays, the text stays as typed
  EXPECT_EQ(value, 2.0);
  EXPECT_STREQ(Text(), "2x");
}

TEST_F(Number, TheMinimumClampsWhileTheTypedTextStaysUntilLeaving) {
  o.decimals = 2;
  minimum = 0;
  value = 0;
  Run();
  Run();
  // The value equals the minimum, so there is nothing left to step down to.
  EXPECT_FLOAT_EQ(ButtonOpacity("Decrease", HOB_GLYPH_MINUS), 0.45f);
  EXPECT_FLOAT_EQ(ButtonOpacity("Increase", HOB_GLYPH_PLUS), 1.0f);
  // Moves the value off the minimum, so that the 0 expected below proves the clamp worked.
  value = 3;
  Focus();
  Retype("-5");
  EXPECT_EQ(value, 0.0);
  EXPECT_STREQ(Text(), "-5");
  Key(HOB_KEY_ESCAPE);  // releases the field (nothing selected)
  Run();
  EXPECT_STREQ(Text(), "0.00");
}

TEST_F(Number, UpAndDownStepAndShiftTakesTenSteps) {
  value = 0;
  o.step = 0.5;
  Focus();
  Key(HOB_KEY_UP);
  Run();
  EXPECT_EQ(value, 0.5);
  Key(HOB_KEY_UP, HOB_MOD_SHIFT);
  Run();
  Mods(0);
  // Ten steps of 0.5 on top of 0.5.
  EXPECT_EQ(value, 5.5);
  Key(HOB_KEY_DOWN);
  Run();
  EXPECT_EQ(value, 5.0);
  EXPECT_STREQ(Text(), "5");
  o.step = 0;  // defaults to 1
  Key(HOB_KEY_UP, HOB_MOD_SHIFT);
  Run();
  Mods(0);
  // With the default step of 1, Shift adds 10 to 5.
  EXPECT_EQ(value, 15.0);
}

TEST(NumberFormat, HugeValuesKeepTheirWorthAndDecimalsAreClamped) {
  char out[HOB_NUMBER_TEXT_MAX];
  // Written out in full this needs 301 digits before the point, so the test asks only that the
  // text fits and reads back as the same number.
  hob_number_format(1e300, 2, out, sizeof(out));
  EXPECT_EQ(std::strtod(out, nullptr), 1e300);
  EXPECT_LT(std::strlen(out), sizeof(out));
  hob_number_format(1.5, 40, out, sizeof(out));
  // A request for 40 decimals is cut to 15.
  EXPECT_STREQ(out, "1.500000000000000");
  hob_number_format(1.5, -3, out, sizeof(out));
  // Negative decimals count as 0, and 1.5 rounds to 2.
  EXPECT_STREQ(out, "2");
}

class Sections : public FieldTest {};

TEST_F(Sections, AClosingBodyTakesNoClicksUntilTheSectionReturnsZero) {
  uint8_t open = 1;
  int32_t shown = 0;
  hob_interaction in = {};
  uint32_t inner = 4242;
  auto build = [&] {
    shown = hob_collapsible(ctx, "Advanced", &open);
    // The body is built and ended only for a nonzero return, which continues while the section is
    // closing.
    if (shown) {
      int32_t i = hob_node_new_id(ctx, inner);
      hob_node* n = hob_node_at(ctx, i);
      n->width = n->height = {HOB_SIZE_FIXED, 40};
      n->flags |= HOB_NODE_HIT_REGION;
      in = hob_behavior(ctx, inner);
      hob_collapsible_end(ctx);
    }
  };
  Frame(build);
  Frame(build);
  ASSERT_EQ(shown, 1);
  hob_rect r = Rect(inner);
  Move(r.x + 5, r.y + 5);
  Frame(build);
  EXPECT_TRUE(in.hovered);  // open: the body is live
  open = 0;
  int frames = 0;
  // Every pass tries a full click over two frames; the limit of 200 keeps a section that never
  // closes from looping forever.
  for (; frames < 200; frames++) {
    Press();
    Frame(build);
    EXPECT_FALSE(in.pressed || in.hovered) << "frame " << frames;
    Release();
    Frame(build);
    EXPECT_FALSE(in.clicked) << "frame " << frames;
    if (!shown) break;
  }
  EXPECT_EQ(shown, 0);
  EXPECT_GT(frames, 0);  // it animated closed over several frames
  // The body is disabled while it closes, and that must be undone by the end or later widgets
  // would stay disabled.
  EXPECT_EQ(ctx->disabled_depth, 0);
}

TEST_F(Sections, TheHeaderTogglesTheFlagAndOnlyLaterSectionsHaveADivider) {
  uint8_t a = 0, b = 0;
  auto build = [&] {
    if (hob_collapsible(ctx, "First", &a)) hob_collapsible_end(ctx);
    if (hob_collapsible(ctx, "Second", &b)) hob_collapsible_end(ctx);
  };
  Frame(build);
  Frame(build);
  hob_rect h1 = Rect(hob_id(ctx, "First") ^ HOB_COLLAPSIBLE_SALT);
  hob_rect h2 = Rect(hob_id(ctx, "Second") ^ HOB_COLLAPSIBLE_SALT);
  EXPECT_FLOAT_EQ(h1.y, 10);                    // no divider above the first
  EXPECT_FLOAT_EQ(h2.y, h1.y + h1.h + 10 + 1);  // gap, then the 1-unit divider
  // Aims at the second header only, so the first flag must stay 0.
  Move(h2.x + 20, h2.y + h2.h / 2);
  Frame(build);
  Press();
  Frame(build);
  Release();
  Frame(build);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 0);
}

// The byte limit is checked between characters, not inside one: the three-byte characters of the
// last case reach 6 bytes after two, so a third is still added and the result is 9 bytes long.
TEST(Avatars, InitialsStopAtTwoAsciiLettersOrEightBytes) {
  struct Case {
    const char* name;
    const char* initials;
  } cases[] = {
      {"sales report", "SR"},
      {"orders-archive", "OA"},
      {"a.b.c", "AB"},
      {"x", "X"},
      {"", ""},
      {"\xc3\xa9mile zola", "\xc3\xa9Z"},
      {"\xe6\x97\xa5 \xe6\x9c\xac \xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
  };
  for (const Case& c : cases) {
    char out[16];
    hob_avatar_initials(c.name, out, sizeof(out));
    EXPECT_STREQ(out, c.initials) << c.name;
  }
  // FNV-1a from 0x811C9DC2 over the bytes, the id finaliser, modulo 7; an empty name takes 4.
  const struct {
    const char* name;
    int32_t slot;
  } kSlots[] = {{"orders", 3},         {"a", 4},         {"b", 6}, {"sales", 4},
                {"orders-archive", 2}, {"customers", 5}, {"", 4}};
  for (const auto& c : kSlots) EXPECT_EQ(hob_avatar_slot(c.name), c.slot) << c.name;
}

class Items : public FieldTest {};

TEST_F(Items, RowsHaveTheirMinimumHeightsShowInitialsAndReportClicks) {
  hob_list_item_opts with = {};
  with.subtitle = "3 tables";
  with.avatar = "sales report";
  with.note = "now";
  int32_t clicked = 0;
  auto build = [&] {
    // Collects clicks over all frames, since a plain assignment would be overwritten by the next
    // build. The part of the label from ## on counts for the id but is not drawn.
    clicked |= hob_list_item(ctx, "Sales##1", &with);
    hob_list_item(ctx, "Orders", nullptr);
  };
  Frame(build);
  Frame(build);
  EXPECT_TRUE(Drew("SR"));
  EXPECT_TRUE(Drew("Sales"));
  EXPECT_TRUE(Drew("3 tables"));
  hob_rect a = Rect(hob_id(ctx, "Sales##1") ^ HOB_LIST_ITEM_SALT);
  hob_rect b = Rect(hob_id(ctx, "Orders") ^ HOB_LIST_ITEM_SALT);
  // A row with a subtitle is at least 52 high and a plain one at least 38, but the plain one must
  // stay below 52.
  EXPECT_GE(a.h, 52);
  EXPECT_GE(b.h, 38);
  EXPECT_LT(b.h, 52);
  Move(a.x + 50, a.y + 10);
  Frame(build);
  Press();
  Frame(build);
  Release();
  Frame(build);
  EXPECT_EQ(clicked, 1);
}

}  // namespace
