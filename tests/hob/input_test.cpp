// Input recording: click counting, key presses and modifiers, the event filter, typed text,
// clipboard, zoom and dropped files.
#include <cmath>
#include <string>
#include <vector>

#include "hob_fixture.h"

namespace hob_test {
namespace {

// Feeds raw input to a context and reads it back through the query functions and a few context
// fields. Events are mostly sent before hob_begin_frame, queried inside that frame and gone after
// hob_end_frame, while held keys, the modifier mask and the zoom carry over. Tests that loop over
// cases on the shared context therefore set the state they depend on anew for each case. Small
// fakes stand in for the event filter's user and the platform clipboard.
class InputTest : public HobTest {};

struct ClickCase {
  const char* name;
  float gap_s;    // time between presses
  float step_px;  // logical pixels moved right before each press
  float zoom;
  // Expected click count after each press; its length also sets how many presses the case makes.
  std::vector<int> counts;
};

TEST_F(InputTest, ClickCountingByTimeAndDistance) {
  const ClickCase cases[] = {
      {"quick and near", 0.38f, 5.0f, 1.0f, {1, 2, 3}},
      {"triple restarts", 0.38f, 0.0f, 1.0f, {1, 2, 3, 1, 2}},
      {"too slow", 0.42f, 0.0f, 1.0f, {1, 1, 1}},
      {"too far", 0.10f, 6.0f, 1.0f, {1, 1, 1}},
      {"logical pixels under zoom", 0.38f, 5.0f, 2.0f, {1, 2, 3}},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh context per case, so no click of the case before can continue the count.
    hob_ctx* local = hob_ctx_create(0, 0);
    hob_set_zoom(local, c.zoom);
    float x = 100.0f;
    std::vector<int> got;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      // The frame's time step is what puts the gap between two presses: 0.38 s still continues a
      // click series, 0.42 s starts a new one.
      hob_begin_frame(local, i == 0 ? 1.0f / 60.0f : c.gap_s);
      // Moving before the press makes the distance count for this press. In the first case x runs
      // 100, 105, 110 and the third press still counts as 3, so distance is measured from the
      // previous press, not from the first.
      if (i > 0) x += c.step_px;
      hob_input_mouse_move(local, x, 50.0f);
      hob_input_mouse_button(local, HOB_MOUSE_LEFT, 1);
      hob_input_mouse_button(local, HOB_MOUSE_LEFT, 0);
      got.push_back(hob_click_count(local));
      hob_end_frame(local);
    }
    EXPECT_EQ(got, c.counts);
    hob_ctx_destroy(local);
  }
}

TEST_F(InputTest, ButtonPressReleaseAndOtherButtonsIgnored) {
  hob_input_mouse_move(ctx, 10, 20);
  hob_input_mouse_button(ctx, HOB_MOUSE_LEFT, 1);
  hob_input_mouse_button(ctx, 7, 1);  // not a button
  hob_begin_frame(ctx, 0.016f);
  EXPECT_TRUE(hob_mouse_pressed(ctx, HOB_MOUSE_LEFT));
  EXPECT_TRUE(hob_mouse_down(ctx, HOB_MOUSE_LEFT));
  EXPECT_FALSE(hob_mouse_pressed(ctx, 7));
  hob_end_frame(ctx);
  // The pointer moves before the button goes up, so the release position must be the new 30, 40
  // and not the press position 10, 20.
  hob_input_mouse_move(ctx, 30, 40);
  hob_input_mouse_button(ctx, HOB_MOUSE_LEFT, 0);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_FALSE(hob_mouse_pressed(ctx, HOB_MOUSE_LEFT));
  EXPECT_TRUE(hob_mouse_released(ctx, HOB_MOUSE_LEFT));
  EXPECT_FLOAT_EQ(ctx->release_x, 30);
  EXPECT_FLOAT_EQ(ctx->release_y, 40);
  hob_end_frame(ctx);
}

TEST_F(InputTest, KeyPressesSaturateAt255) {
  // No key-up comes between, so repeated downs count as presses. The count stops at 255; wrapping
  // in eight bits would give 300 - 256 = 44.
  for (int i = 0; i < 300; ++i) hob_input_key(ctx, HOB_KEY_DOWN, 1, 0);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(hob_key_press_count(ctx, HOB_KEY_DOWN), 255);
  EXPECT_TRUE(hob_key_down(ctx, HOB_KEY_DOWN));
  hob_end_frame(ctx);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(hob_key_press_count(ctx, HOB_KEY_DOWN), 0);  // presses belong to one frame
  EXPECT_TRUE(hob_key_down(ctx, HOB_KEY_DOWN));          // still held
  hob_end_frame(ctx);
}

TEST_F(InputTest, ExactModifiersAndConsumption) {
  struct Case {
    uint32_t recorded;
    bool ctrl_a;
  } cases[] = {{HOB_MOD_CTRL, true},
               {HOB_MOD_CTRL | HOB_MOD_SHIFT, false},
               {0, false},
               {HOB_MOD_ALT, false}};
  for (const Case& c : cases) {
    hob_input_key(ctx, HOB_KEY_A, 1, c.recorded);
    // The key is up again, with an empty mask, before the frame begins. The press must still be
    // reported, under the mask it was pressed with.
    hob_input_key(ctx, HOB_KEY_A, 0, 0);
    hob_begin_frame(ctx, 0.016f);
    // The mask must match exactly: Ctrl+Shift is not taken for Ctrl. Plain numbers instead of the
    // named constants make this fail if the key or modifier values are renumbered.
    EXPECT_EQ(hob_key_pressed(ctx, 15, 2) != 0, c.ctrl_a) << c.recorded;
    EXPECT_TRUE(hob_key_was_pressed(ctx, HOB_KEY_A));
    EXPECT_EQ(hob_key_press_count_mods(ctx, HOB_KEY_A, c.recorded), 1);
    hob_end_frame(ctx);
  }

  hob_input_key(ctx, HOB_KEY_Z, 1, HOB_MOD_CTRL);
  hob_input_key(ctx, HOB_KEY_Z, 1, HOB_MOD_CTRL);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(hob_key_consume_count(ctx, HOB_KEY_Z, HOB_MOD_SHIFT), 0);  // wrong mods keep them
  // Consuming takes both presses at once and returns their number, so the later queries in this
  // frame find none.
  EXPECT_EQ(hob_key_consume_count(ctx, HOB_KEY_Z, HOB_MOD_CTRL), 2);
  EXPECT_EQ(hob_key_press_count(ctx, HOB_KEY_Z), 0);
  EXPECT_FALSE(hob_key_consume(ctx, HOB_KEY_Z, HOB_MOD_CTRL));
  hob_end_frame(ctx);

  hob_input_key(ctx, HOB_KEY_ENTER, 1, 0);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_TRUE(hob_key_consume(ctx, HOB_KEY_ENTER, 0));
  EXPECT_FALSE(hob_key_pressed(ctx, HOB_KEY_ENTER, 0));  // a second reader sees nothing
  EXPECT_EQ(hob_key_press_count(ctx, HOB_KEY_ENTER), 0);
  hob_end_frame(ctx);
}

TEST_F(InputTest, ModifierAloneOnlyUpdatesMask) {
  // Key code 0 carries only a modifier change. The mask can be read at once, without beginning a
  // frame.
  hob_input_key(ctx, 0, 1, HOB_MOD_SHIFT);
  EXPECT_EQ(hob_mods(ctx), HOB_MOD_SHIFT);
  for (int k = 1; k < HOB_KEY_COUNT; ++k) EXPECT_EQ(hob_key_press_count(ctx, k), 0);
  // A code outside the key range still updates the mask, replacing Shift with Alt, but records no
  // press.
  hob_input_key(ctx, 99, 1, HOB_MOD_ALT);  // outside 1..67
  EXPECT_EQ(hob_mods(ctx), HOB_MOD_ALT);
  EXPECT_EQ(hob_key_press_count(ctx, 99), 0);
}

struct FilterLog {
  std::vector<int> kinds;
  bool consume = false;
};

uint8_t RecordingFilter(hob_ctx*, const hob_event* ev, void* user) {
  auto* log = static_cast<FilterLog*>(user);
  // The event is logged before the verdict, so the log also shows the ones that are swallowed. A
  // nonzero return swallows the event.
  log->kinds.push_back(ev->kind);
  return log->consume ? 1 : 0;
}

TEST_F(InputTest, ConsumingFilterRecordsNothingButMarksInput) {
  FilterLog log;
  log.consume = true;
  hob_set_event_filter(ctx, RecordingFilter, &log);
  hob_input_key(ctx, HOB_KEY_TAB, 1, HOB_MOD_SHIFT);
  hob_input_scroll(ctx, 0, 2);
  hob_input_mouse_move(ctx, 40, 40);
  hob_input_mouse_button(ctx, 0, 1);
  hob_input_text(ctx, "x");
  EXPECT_EQ(log.kinds, (std::vector<int>{HOB_EVENT_KEY, HOB_EVENT_WHEEL, HOB_EVENT_MOUSE_MOVE,
                                         HOB_EVENT_MOUSE_BUTTON, HOB_EVENT_TEXT}));
  // A swallowed event still counts as input having happened, though none of its effects reach the
  // context: even the Shift that came with the Tab key is missing from the mask below.
  EXPECT_TRUE(ctx->input_happened);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(hob_key_press_count(ctx, HOB_KEY_TAB), 0);
  EXPECT_EQ(hob_mods(ctx), 0u);
  EXPECT_EQ(ctx->wheel_y, 0.0f);
  EXPECT_FALSE(ctx->mouse_known);
  EXPECT_FALSE(hob_mouse_pressed(ctx, 0));
  EXPECT_STREQ(hob_typed_text(ctx), "");
  hob_end_frame(ctx);

  // The filter reads this flag on each call, so the same filter now lets events through. One press
  // and a wheel of 2, not two and 4, show that the swallowed events were not kept for later.
  log.consume = false;
  hob_input_key(ctx, HOB_KEY_TAB, 1, 0);
  hob_input_scroll(ctx, 0, 2);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(hob_key_press_count(ctx, HOB_KEY_TAB), 1);
  EXPECT_EQ(ctx->wheel_y, 2.0f);
  hob_end_frame(ctx);
}

TEST_F(InputTest, MouseMoveMarksInputOnlyOnChange) {
  hob_input_mouse_move(ctx, 10, 10);
  EXPECT_TRUE(ctx->input_happened);
  // A whole frame clears the input flag, so the check after it sees only what the repeated move
  // does.
  Frames(1);
  hob_input_mouse_move(ctx, 10, 10);
  EXPECT_FALSE(ctx->input_happened);
  hob_input_mouse_move(ctx, 11, 10);
  EXPECT_TRUE(ctx->input_happened);
}

TEST_F(InputTest, TypedTextRules) {
  struct Case {
    const char* name;
    uint32_t mods;
    std::vector<std::string> chunks;
    std::string typed;
  };
  // A frame holds 255 bytes of text: 200 + 55 fits exactly, 200 + 56 is one too many. An oversized
  // chunk is dropped whole rather than cut, and a later "z" still fits behind the 200. With three
  // tabs the sum would be 258, but they are stripped before the length is checked.
  const std::string b200(200, 'a'), b55(55, 'b'), b56(56, 'c');
  const Case cases[] = {
      {"exactly 255 kept", 0, {b200, b55}, b200 + b55},
      {"a chunk past 255 dropped whole", 0, {b200, b56, "z"}, b200 + "z"},
      {"full frame takes nothing more", 0, {b200, b55, "z"}, b200 + b55},
      {"control bytes stripped", 0, {"a\tb\x7f\r\nc\x01"}, "abc"},
      {"control bytes do not count", 0, {b200 + "\t\t\t", b55}, b200 + b55},
      {"ctrl without alt ignored", HOB_MOD_CTRL, {"x"}, ""},
      {"ctrl with alt types", HOB_MOD_CTRL | HOB_MOD_ALT, {"@"}, "@"},
      {"utf-8 kept", HOB_MOD_SHIFT, {"\xC3\xA9\xE2\x82\xAC"}, "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Text is judged by the current modifier mask, which outlives the frame, so each case sets its
    // own, including 0.
    hob_input_key(ctx, 0, 1, c.mods);
    for (const std::string& chunk : c.chunks) hob_input_text(ctx, chunk.c_str());
    // Null text is accepted and adds nothing.
    hob_input_text(ctx, nullptr);
    hob_begin_frame(ctx, 0.016f);
    EXPECT_EQ(std::string(hob_typed_text(ctx)), c.typed);
    hob_end_frame(ctx);
  }
}

struct FakeClipboard {
  // Borrowed, not owned: the string must stay alive while the context reads the clipboard.
  const char* text = nullptr;
  std::string stored;
  uint8_t accept = 1;
};

const char* ClipGet(void* ud) { return static_cast<FakeClipboard*>(ud)->text; }
uint8_t ClipSet(void* ud, const char* text) {
  auto* c = static_cast<FakeClipboard*>(ud);
  // A refused text leaves the stored one untouched.
  if (c->accept) c->stored = text;
  return c->accept;
}

TEST_F(InputTest, ClipboardEndsLinesWithLineFeeds) {
  EXPECT_STREQ(hob_clipboard_get(ctx), "");  // no hook
  EXPECT_EQ(hob_clipboard_set(ctx, "x"), 0);

  FakeClipboard clip;
  hob_platform p = {};
  p.user_data = &clip;
  p.clipboard_get = ClipGet;
  p.clipboard_set = ClipSet;
  hob_set_platform(ctx, &p);
  EXPECT_STREQ(hob_clipboard_get(ctx), "");  // hook returns null
  // A carriage return followed by a line feed becomes one line feed, not two, and a lone carriage
  // return becomes one as well.
  const char* cases[][2] = {
      {"a\r\nb\rc", "a\nb\nc"}, {"\r", "\n"}, {"\r\n\r\n", "\n\n"}, {"plain", "plain"}, {"", ""}};
  for (auto& c : cases) {
    clip.text = c[0];
    EXPECT_STREQ(hob_clipboard_get(ctx), c[1]);
  }
  // Clipboard text is not bound by the 255-byte limit of typed text and must come back uncut.
  std::string big(100000, 'q');
  clip.text = big.c_str();
  EXPECT_EQ(std::string(hob_clipboard_get(ctx)), big);

  EXPECT_EQ(hob_clipboard_set(ctx, "copied"), 1);
  EXPECT_EQ(clip.stored, "copied");
  // The fake still accepts here, so the 0 comes from hob_clipboard_set itself. The refusal below
  // comes from the hook and is passed on.
  EXPECT_EQ(hob_clipboard_set(ctx, nullptr), 0);
  clip.accept = 0;
  EXPECT_EQ(hob_clipboard_set(ctx, "refused"), 0);
}

TEST_F(InputTest, ZoomLimitsAndPointerSpace) {
  // Zero, negative and NaN zooms fall back to 1, not to the lower limit; other values are clamped
  // to 0.75 to 2. The last row leaves the zoom at 1, which the small-change check after the loop
  // relies on.
  struct Case {
    float zoom, expect;
  } cases[] = {{1.5f, 1.5f},  {0.0f, 1.0f}, {-2.0f, 1.0f}, {NAN, 1.0f},
               {0.5f, 0.75f}, {3.0f, 2.0f}, {2.0f, 2.0f},  {1.0f, 1.0f}};
  for (const Case& c : cases) {
    hob_set_zoom(ctx, c.zoom);
    EXPECT_FLOAT_EQ(hob_zoom(ctx), c.expect) << c.zoom;
  }
  hob_set_zoom(ctx, 1.0009f);  // under 0.001: ignored
  EXPECT_FLOAT_EQ(hob_zoom(ctx), 1.0f);
  hob_set_zoom(ctx, 1.25f);
  hob_set_display(ctx, 1000, 500, 1.0f);
  // The viewport is the display size divided by the zoom: 1000 / 1.25 = 800 and 500 / 1.25 = 400.
  // The pointer is converted the same way, from 100, 50 to 80, 40.
  EXPECT_FLOAT_EQ(hob_viewport_size(ctx).x, 800);
  EXPECT_FLOAT_EQ(hob_viewport_size(ctx).y, 400);
  hob_input_mouse_move(ctx, 100, 50);
  EXPECT_FLOAT_EQ(hob_mouse_pos(ctx).x, 80);
  EXPECT_FLOAT_EQ(hob_mouse_pos(ctx).y, 40);
}

TEST_F(InputTest, DroppedFilesLastOneFrame) {
  EXPECT_EQ(hob_input_drop_file(ctx, "/a/b.sql", 20, 30), 1);
  EXPECT_EQ(hob_input_drop_file(ctx, "c.csv", 20, 30), 1);
  hob_begin_frame(ctx, 0.016f);
  ASSERT_EQ(hob_dropped_count(ctx), 2);
  EXPECT_STREQ(hob_dropped_path(ctx, 0), "/a/b.sql");
  EXPECT_STREQ(hob_dropped_path(ctx, 1), "c.csv");
  EXPECT_EQ(hob_dropped_path(ctx, 2), nullptr);
  EXPECT_FLOAT_EQ(hob_dropped_pos(ctx).x, 20);
  hob_end_frame(ctx);
  EXPECT_EQ(hob_dropped_count(ctx), 0);
  // The ended frame emptied the list, so exactly HOB_DROP_MAX files fit again. The next one is
  // refused with 0.
  for (int i = 0; i < HOB_DROP_MAX; ++i) ASSERT_EQ(hob_input_drop_file(ctx, "p", 0, 0), 1);
  EXPECT_EQ(hob_input_drop_file(ctx, "one too many", 0, 0), 0);
}

}  // namespace
}  // namespace hob_test
