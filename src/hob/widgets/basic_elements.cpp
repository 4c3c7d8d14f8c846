// Canvas, keyboard hint, chip and the shared focus-ring painter.
#include <cmath>
#include <cstring>

#include "hob/widgets/widgets_internal.h"

namespace {

// Builds the canvas, key hint and chip as nodes, and paints the focus ring. hob_canvas stores the
// callback and its data in an arena record while building, and CanvasPaint later runs it clipped
// to the node; the result it returns rests on the previous layout. hob_kbd splits its string at
// spaces and adds one KeyCap per word to a row. hob_chip settles all its colours through
// ChipColorsOf before it creates nodes.
struct CanvasRecord {
  hob_canvas_fn fn;
  void* user;
  uint8_t disabled;
};

// The clip and disabled pushes are undone in reverse order around the callback, so the callback
// must leave both stacks as it found them.
void CanvasPaint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* rec = static_cast<CanvasRecord*>(data);
  hob_rect r = {node->x, node->y, node->w, node->h};
  hob_push_clip(ctx, r);
  if (rec->disabled) hob_push_disabled(ctx, 1);
  // The callback gets the node's own position, not one starting at 0, and has to add x and y to
  // what it draws.
  float rect[4] = {r.x, r.y, r.w, r.h};
  rec->fn(ctx, rect, rec->user);
  if (rec->disabled) hob_pop_disabled(ctx);
  hob_pop_clip(ctx);
}

// Reads the colour as alpha, red, green, blue from the top byte down and ignores alpha.
float Luminance(uint32_t c) {
  return hob_luminance(static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                       static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(c & 0xFF) / 255.0f);
}

// The order of the arguments does not matter; luminances 1 and 0 give 1.05 / 0.05 = 21.
float Contrast(float a, float b) { return (std::fmax(a, b) + 0.05f) / (std::fmin(a, b) + 0.05f); }

// Moves a tinted chip's text away from its background until it reads at 4.5:1 (at most 24
// steps; the last step is kept when it never gets there).
uint32_t Legible(uint32_t fg, uint32_t bg) {
  float lb = Luminance(bg);
  // Alpha is set aside because the Oklab value does not carry it, and it is given back at each
  // conversion.
  float alpha = static_cast<float>(fg >> 24) / 255.0f;
  for (int32_t i = 0; i < 24 && Contrast(Luminance(fg), lb) < 4.5f; i++) {
    hob_oklab lab = hob_srgb_to_oklab(fg);
    // Darkens the text on a background brighter than 0.18 and lightens it otherwise. 24 steps of
    // 0.025 shift the lightness by at most about 0.6, clamped to 0..1.
    lab.L = std::fmin(1.0f, std::fmax(0.0f, lab.L + (lb > 0.18f ? -0.025f : 0.025f)));
    // Shrinking a and b by the same factor keeps the hue while the colour moves towards grey;
    // after 24 steps about 48% of the chroma is left.
    lab.a *= 0.97f;
    lab.b *= 0.97f;
    fg = hob_oklab_to_srgb(lab, alpha);
  }
  return fg;
}

struct ChipColors {
  uint32_t bg, fg, dot;
};

// The cases are tested in order: hidden beats solid, and tone 0 takes plain theme colours instead
// of a tint.
ChipColors ChipColorsOf(hob_ctx* ctx, const hob_chip_opts& o) {
  bool dark = ctx->theme.dark != 0;
  int32_t tone = static_cast<int32_t>(o.tone);
  uint32_t t = hob_theme_metric(ctx, tone);
  // Zero alpha throughout hides the chip, yet hob_chip still builds its nodes, so it keeps its
  // place in the layout.
  if (o.hidden) return {0u, 0u, 0u};
  if (o.solid) {
    if (tone == 0) {
      uint32_t fg = hob_theme_color(ctx, HOB_COL_BACKGROUND);
      return {hob_theme_color(ctx, HOB_COL_TEXT), fg, fg};
    }
    uint32_t fg = dark ? 0xFF161414u : 0xFFFFFFFFu;
    return {t, fg, fg};
  }
  if (tone == 0) {
    return {hob_theme_color(ctx, HOB_COL_SELECTED), hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY),
            hob_theme_color(ctx, HOB_COL_TEXT_MUTED)};
  }
  uint32_t bg = hob_color_mix(hob_theme_color(ctx, HOB_COL_SURFACE), t, dark ? 0.18f : 0.12f);
  uint32_t fg = hob_color_mix(hob_theme_color(ctx, HOB_COL_TEXT), t, dark ? 0.8f : 0.88f);
  // Only tinted chips pass through Legible; the dot keeps the pure tone because it is not text.
  return {bg, Legible(fg, bg), t};
}

// word points into the whole key string and is not terminated after the word, so len must go with
// it.
void KeyCap(hob_ctx* ctx, const char* word, int32_t len) {
  int32_t cap = hob_node_new_sized(ctx, hob_size{}, {HOB_SIZE_FIXED, 20.0f});
  hob_node* n = hob_node_at(ctx, cap);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  // The minimum width equals the fixed height, so a short key gives a square cap while longer
  // words widen it.
  n->min_w = 20.0f;
  n->pad_left = n->pad_right = 5.0f;
  for (float& r : n->radius) r = 5.0f;
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE);
  n->border_width = 1.0f;
  n->border_color = hob_color_mix(hob_theme_color(ctx, HOB_COL_BORDER),
                                  hob_theme_color(ctx, HOB_COL_BORDER_3), 0.5775f);
  hob_push_parent(ctx, cap);
  int32_t t =
      hob_text_line(ctx, word, len, HOB_FONT_MEDIUM, ctx->theme.small_size * ctx->theme.text_scale,
                    HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  hob_node_at(ctx, t)->line_height = 1.2f;
  hob_close(ctx);
}

}  // namespace

hob_canvas_result hob_canvas(hob_ctx* ctx, const char* name, hob_size width, hob_size height,
                             hob_canvas_fn fn, const void* user, int32_t user_len) {
  uint32_t id = hob_id(ctx, name ? name : "canvas");
  hob_interaction in = hob_behavior_ex(ctx, id, HOB_BEHAVIOR_HOLD_OUTSIDE);
  // Taken before this frame's layout, so the returned rectangle and mouse position lag one layout
  // behind.
  hob_prev_rect prev = hob_rect_of(ctx, id);
  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, index);
  n->flags |= HOB_NODE_HIT_REGION;
  n->width = width;
  n->height = height;
  if (fn) {
    auto* rec = static_cast<CanvasRecord*>(hob_arena_alloc(ctx, sizeof(CanvasRecord)));
    rec->fn = fn;
    // With a length the bytes are copied and the caller's block may go after the call. Pointers
    // inside the block are not followed, so what they point to must last until painting.
    if (user && user_len > 0) {
      void* copy = hob_arena_alloc(ctx, static_cast<size_t>(user_len));
      std::memcpy(copy, user, static_cast<size_t>(user_len));
      rec->user = copy;
    } else {
      // Without a length only the pointer is kept, so the data must stay alive until the canvas is
      // painted.
      rec->user = const_cast<void*>(user);
    }
    // Recorded now because the callback runs later, outside the scope in which the canvas was
    // built.
    rec->disabled = hob_is_disabled(ctx);
    n->render_fn = CanvasPaint;
    n->render_data = rec;
  }
  ctx->last_id = id;
  hob_canvas_result r{};
  r.x = prev.rect.x;
  r.y = prev.rect.y;
  r.w = prev.rect.w;
  r.h = prev.rect.h;
  r.hovered = in.hovered;
  r.held = in.held;
  r.clicked = in.clicked;
  // Relative to the canvas: mouse 130 with the canvas at 100 gives 30. The value is negative or
  // beyond the size when the mouse is outside.
  r.mouse_x = ctx->mouse_x - prev.rect.x;
  r.mouse_y = ctx->mouse_y - prev.rect.y;
  return r;
}

void hob_kbd(hob_ctx* ctx, const char* keys) {
  int32_t row = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->gap = 3.0f;
  hob_widgets::KeepOwnSize(ctx, row);
  hob_push_parent(ctx, row);
  const char* p = keys ? keys : "";
  while (*p) {
    while (*p == ' ') p++;
    const char* start = p;
    while (*p && *p != ' ') p++;
    // After trailing spaces start already sits on the terminator, and this test prevents an empty
    // cap. Runs of spaces between words count as one separator.
    if (p > start) KeyCap(ctx, start, static_cast<int32_t>(p - start));
  }
  hob_close(ctx);
  n = hob_node_at(ctx, row);
  if (n->text_dir == HOB_TEXT_DIR_INHERIT) n->text_dir = HOB_TEXT_DIR_LTR;  // caps never mirror
}

void hob_chip(hob_ctx* ctx, const char* text, const hob_chip_opts* opts) {
  hob_chip_opts o = opts ? *opts : hob_chip_opts{};
  // Size 1 gives 20, size 2 gives 26 and any other value 22, which is also the height when opts is
  // null.
  float height = o.size == 1 ? 20.0f : o.size == 2 ? 26.0f : 22.0f;
  ChipColors c = ChipColorsOf(ctx, o);
  int32_t row = hob_node_new_sized(ctx, hob_size{}, {HOB_SIZE_FIXED, height});
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->gap = 5.0f;
  n->pad_left = n->pad_right = o.size == 1 ? 7.0f : 8.0f;
  for (float& r : n->radius) r = o.size == 1 ? 5.0f : 6.0f;
  n->align_self = HOB_ALIGN_NONE;
  n->background = c.bg;
  hob_push_parent(ctx, row);
  if (o.dot) {
    int32_t d = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, 6.0f}, {HOB_SIZE_FIXED, 6.0f});
    hob_node* dn = hob_node_at(ctx, d);
    for (float& r : dn->radius) r = 3.0f;
    dn->background = c.dot;
  }
  if (o.icon) {
    int32_t i = hob_text_line(ctx, o.icon, -1, HOB_FONT_ICONS, 12.0f, c.fg);
    hob_node_at(ctx, i)->line_height = 1.0f;
    hob_node_at(ctx, i)->align_self = HOB_ALIGN_CENTER;
  }
  // The label grows with text_scale, while the icon size and the chip height stay fixed.
  int32_t t = hob_text_line(ctx, text, -1, HOB_FONT_MEDIUM,
                            ctx->theme.caption_size * ctx->theme.text_scale, c.fg);
  hob_node_at(ctx, t)->line_height = 1.2f;
  hob_close(ctx);
}

void hob_focus_ring_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<hob_focus_ring_paint_data*>(data);
  if (!d || d->amount <= 0.01f) return;
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  // Keeps the ring at least one device pixel wide: at scale 0.5 it is 2 units, at scale 2 it stays
  // 1 unit.
  float width = std::fmax(1.0f, 1.0f / s);
  float radii[4];
  // The ring lies one unit outside the node, so its radii grow by one to run parallel to the
  // node's corners.
  for (int32_t i = 0; i < 4; i++) radii[i] = node->radius[i] + 1.0f;
  uint32_t color = hob_theme_color(ctx, HOB_COL_FOCUS_RING);
  // The fade scales the theme colour's own alpha: 128 at amount 0.5 gives 64. The cap stops an
  // amount above 1 from spilling past the alpha byte.
  float a = std::fmin(255.0f, std::round(static_cast<float>(color >> 24) * d->amount));
  color = (color & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
  hob_draw_rect_border(ctx, {node->x - 1.0f, node->y - 1.0f, node->w + 2.0f, node->h + 2.0f}, radii,
                       0u, color, width);
}
