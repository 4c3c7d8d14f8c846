// The frame cycle: per-frame resets, loop requests, clamps, hook order, draw-list size.
#include <cmath>
#include <string>
#include <vector>

#include "hob_fixture.h"

namespace hob_test {
namespace {

// Drives whole frames and inspects the context before, inside and after them. hob_begin_frame
// advances the time and clears what the last frame asked for, the test then sets requests or
// fields as widgets would, and hob_end_frame runs the hooks and settles the wakeup delay. State
// that has to outlive a frame, such as the top modal, is handed over at the next begin, so several
// tests run two or three frames in a row.
class FrameTest : public HobTest {};

TEST_F(FrameTest, CreateDefaults) {
  EXPECT_EQ(ctx->frames_to_draw, 2);
  // -1 stands for no wakeup, since 0 is a real request to wake at once.
  EXPECT_EQ(hob_wakeup_delay(ctx), -1.0f);
  EXPECT_TRUE(ctx->window_focused);
  EXPECT_FLOAT_EQ(hob_viewport_size(ctx).x, 800);
  EXPECT_FLOAT_EQ(hob_viewport_size(ctx).y, 600);
  EXPECT_FLOAT_EQ(ctx->total_scale, 1.0f);
  EXPECT_FLOAT_EQ(hob_zoom(ctx), 1.0f);
  EXPECT_EQ(ctx->state.capacity, 1024u);
  EXPECT_EQ(ctx->text.atlas.width, 1024);
  EXPECT_EQ(ctx->text.atlas.height, 1024);
  ASSERT_NE(ctx->text.atlas.pixels, nullptr);
  EXPECT_EQ(ctx->text.atlas.pixels[1024 * 1024 - 1], 0);
  // A new context has no embedded fonts until they are loaded, and -1 marks an empty slot.
  for (int32_t f : ctx->text.embedded) EXPECT_EQ(f, -1);
  EXPECT_TRUE(ctx->dark);
  EXPECT_EQ(ctx->accent, HOB_ACCENT_NEUTRAL);
  EXPECT_EQ(ctx->theme.colors[5], ctx->theme_build.colors[5]);
}

TEST_F(FrameTest, BeginClearsRequestsSoIdleFramesAskForNothing) {
  std::vector<int> to_draw;
  for (int i = 0; i < 4; ++i) {
    hob_begin_frame(ctx, 0.016f);
    to_draw.push_back(ctx->frames_to_draw);
    EXPECT_FALSE(ctx->redraw);
    EXPECT_EQ(hob_wakeup_delay(ctx), -1.0f);
    // Requests are made in the first frame only, so the checks in the second show that begin
    // clears them.
    if (i == 0) {
      hob_request_redraw(ctx);
      hob_request_wakeup(ctx, 0.5f);
    }
    hob_end_frame(ctx);
  }
  // The counter starts at 2, each begin takes one off, and it stops at 0 instead of going
  // negative.
  EXPECT_EQ(to_draw, (std::vector<int>{1, 0, 0, 0}));
  EXPECT_FALSE(hob_wants_redraw(ctx));
}

TEST_F(FrameTest, SmallestNonNegativeWakeupWins) {
  hob_begin_frame(ctx, 0.016f);
  hob_request_wakeup(ctx, -1.0f);
  EXPECT_EQ(hob_wakeup_delay(ctx), -1.0f);  // negative asks for nothing
  hob_request_wakeup(ctx, 0.4f);
  hob_request_wakeup(ctx, 2.0f);
  hob_request_wakeup(ctx, -3.0f);
  // Every ordered comparison with NaN is false, so it must neither replace the 0.4 nor block the
  // later 0.
  hob_request_wakeup(ctx, NAN);
  EXPECT_FLOAT_EQ(hob_wakeup_delay(ctx), 0.4f);
  hob_request_wakeup(ctx, 0.0f);
  EXPECT_FLOAT_EQ(hob_wakeup_delay(ctx), 0.0f);
  hob_end_frame(ctx);
}

TEST_F(FrameTest, TimeStepClamps) {
  // A long step of 0.5 s is cut to 0.1 for dt but kept whole in raw_dt; negative and NaN steps
  // count as 0 in both.
  struct Case {
    float dt, anim, raw;
  } cases[] = {{0.016f, 0.016f, 0.016f}, {0.5f, 0.1f, 0.5f}, {-1.0f, 0, 0}, {NAN, 0, 0}};
  double time = 0;
  for (const Case& c : cases) {
    hob_begin_frame(ctx, c.dt);
    EXPECT_FLOAT_EQ(ctx->dt, c.anim);
    EXPECT_FLOAT_EQ(ctx->raw_dt, c.raw);
    // The clock follows the raw step: after two frames it shows 0.516 s, not 0.116.
    time += c.raw;
    EXPECT_NEAR(hob_time(ctx), time, 1e-6);
    hob_end_frame(ctx);
  }
  // The first frame has index 0, so four frames end at 3.
  EXPECT_EQ(hob_frame_index(ctx), 3u);
}

// The hooks receive nothing but the context, so they reach the list through this global; the
// cursor callback gets it as user data.
std::vector<std::string>* g_calls = nullptr;
void HookPick(hob_ctx*) { g_calls->push_back("pick"); }
void HookPopups(hob_ctx*) { g_calls->push_back("popups"); }
void HookToasts(hob_ctx*) { g_calls->push_back("toasts"); }
void HookTooltip(hob_ctx*) { g_calls->push_back("tooltip"); }
void HookLayout(hob_ctx*) { g_calls->push_back("layout"); }
void HookAtlas(hob_ctx*) { g_calls->push_back("atlas"); }
void Cursor(void* ud, int32_t shape) {
  static_cast<std::vector<std::string>*>(ud)->push_back("cursor " + std::to_string(shape));
}

TEST_F(FrameTest, HooksRunInFrameOrder) {
  std::vector<std::string> calls;
  g_calls = &calls;
  ctx->hooks.pick_hover = HookPick;
  ctx->hooks.end_popups = HookPopups;
  ctx->hooks.end_toasts = HookToasts;
  ctx->hooks.end_tooltip = HookTooltip;
  ctx->hooks.layout_render = HookLayout;
  ctx->hooks.upload_atlas = HookAtlas;
  hob_platform p = {};
  p.user_data = &calls;
  p.set_cursor = Cursor;
  hob_set_platform(ctx, &p);
  hob_begin_frame(ctx, 0.016f);
  hob_set_cursor(ctx, HOB_CURSOR_IBEAM);
  calls.push_back("widgets");
  hob_end_frame(ctx);
  hob_begin_frame(ctx, 0.016f);
  hob_end_frame(ctx);
  // The second frame sets no cursor, so the shape falls back to 0: a cursor request lasts one
  // frame.
  EXPECT_EQ(calls, (std::vector<std::string>{"pick", "widgets", "popups", "toasts", "tooltip",
                                             "layout", "atlas", "cursor 2", "pick", "popups",
                                             "toasts", "tooltip", "layout", "atlas", "cursor 0"}));
  // The list is local to this test, so the global must not keep pointing to it.
  g_calls = nullptr;
}

TEST_F(FrameTest, FrameStartResets) {
  hob_begin_frame(ctx, 0.016f);
  ctx->active_text_field = 9;
  ctx->highlight_depth = 2;
  ctx->popup_layer_count = 3;
  ctx->modal_count = 1;
  ctx->modal_candidate_key = 55;
  ctx->modal_candidate_order = 1002;
  hob_end_frame(ctx);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(ctx->active_text_field, 0u);
  // Begin notes that a field was active before it clears the id, and one frame without a field
  // resets the note.
  EXPECT_TRUE(ctx->text_field_was_active);
  EXPECT_EQ(ctx->highlight_depth, 0);
  EXPECT_EQ(ctx->popup_layer_count, 0);
  EXPECT_EQ(ctx->modal_count, 0);
  // The candidate of one frame becomes the top modal of the next; as none is set again, the top is
  // 0 a frame later.
  EXPECT_EQ(ctx->top_modal_key, 55u);
  EXPECT_EQ(ctx->top_modal_order, 1002);
  EXPECT_EQ(ctx->modal_candidate_key, 0u);
  hob_end_frame(ctx);
  hob_begin_frame(ctx, 0.016f);
  EXPECT_EQ(ctx->top_modal_key, 0u);
  EXPECT_FALSE(ctx->text_field_was_active);
  hob_end_frame(ctx);
}

TEST_F(FrameTest, CaretBlinkWakesAtTheNextEdge) {
  hob_begin_frame(ctx, 1.0f);
  // Edges come every 0.53 s after the move, hence 0.53 - 0.2 = 0.33.
  ctx->caret_move_time = hob_time(ctx) - 0.2;  // 0.2 s after the move: next edge in 0.33 s
  ctx->active_text_field = 3;
  hob_end_frame(ctx);
  EXPECT_NEAR(hob_wakeup_delay(ctx), 0.33f, 1e-4);
  // The blink runs on the unclamped time: 1.06 - 0.8 = 0.26, while a step cut to 0.1 s would give
  // 0.23.
  hob_begin_frame(ctx, 0.6f);  // 0.8 s after the move: the edge at 1.06 s
  ctx->active_text_field = 3;
  hob_end_frame(ctx);
  EXPECT_NEAR(hob_wakeup_delay(ctx), 0.26f, 1e-4);
  hob_begin_frame(ctx, 0.1f);  // no active field: no blink
  hob_end_frame(ctx);
  EXPECT_EQ(hob_wakeup_delay(ctx), -1.0f);
}

TEST_F(FrameTest, DrawListTakesTheDeviceSize) {
  hob_set_display(ctx, 1001, 500, 1.5f);
  // Zoom halves the logical viewport, 1001 / 2 = 500.5, but leaves the draw list at its device
  // size.
  hob_set_zoom(ctx, 2.0f);
  Frames(1);
  const hob_draw_list* dl = hob_get_draw_list(ctx);
  EXPECT_EQ(dl->width, 1502);  // 1001 x 1.5 = 1501.5, rounded to nearest
  EXPECT_EQ(dl->height, 750);
  EXPECT_FLOAT_EQ(hob_viewport_size(ctx).x, 500.5f);
}

TEST_F(FrameTest, DestroyTellsTheRenderer) {
  // Static, so that the lambda can write to it without a capture and still convert to a plain
  // function pointer.
  static int events = -1;
  ctx->renderer_event = [](hob_ctx*, int32_t code) { events = code; };
  hob_ctx_destroy(ctx);
  ctx = nullptr;
  EXPECT_EQ(events, HOB_RENDERER_EVENT_DESTROY);
  // Destroying a null context must be accepted and do no harm.
  hob_ctx_destroy(nullptr);
}

}  // namespace
}  // namespace hob_test
