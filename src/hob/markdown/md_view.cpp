// The markdown view: options, derived colours, the wrap width carried from the previous frame,
// the line index and the top-level node.
#include <cmath>
#include <cstring>

#include "hob/markdown/md_internal.h"

namespace {

// Sets up one renderer per call, splits the text into lines and hands them to hob_markdown_render
// inside a node of its own. Wrapping needs a width before layout has run, so the previous frame's
// is used, and WidthCheck asks for another frame when the new layout disagrees. The renderer holds
// a pointer to the local result, which list rendering fills in when a checkbox is clicked. Lines
// are slices of the caller's text with their byte offsets, not copies.
constexpr float kFirstWrapMax = 640.0f;

uint32_t WithAlpha(uint32_t c, float f) {
  // Adding 0.5 rounds to nearest: 0.14 of alpha 255 is 35.7 and becomes 36.
  auto a = static_cast<uint32_t>(f * static_cast<float>(c >> 24) + 0.5f);
  return (c & 0x00FFFFFFu) | ((a > 255 ? 255 : a) << 24);
}

// Returns false for a colour token outside the theme's range: the view then shows nothing.
bool DeriveColors(hob_md_renderer* r, uint32_t color) {
  hob_ctx* ctx = r->ctx;
  // Tokens have to be resolved before WithAlpha can scale a real alpha byte.
  bool token = (color & 0xFFFFFF00u) == HOB_TOKEN_BASE;
  if (token) {
    uint32_t n = color & 0xFFu;
    if (n < 1 || n > HOB_TOKEN_COUNT) {
      r->custom = 1;
      r->text_color = r->secondary = r->link = r->code_bg = r->marker = r->rule = r->quote_bar = 0;
      return false;
    }
    color = hob_color_resolve(ctx, color);
  }
  // A plain colour with zero alpha, such as the default 0, falls through to the theme's colours; a
  // valid token counts as custom whatever it resolves to.
  if (token || (color >> 24) != 0) {
    r->custom = 1;
    r->text_color = color;
    r->secondary = WithAlpha(color, 0.78f);
    r->link = color;
    r->code_bg = WithAlpha(color, 0.14f);
    r->marker = WithAlpha(color, 0.7f);
    r->rule = WithAlpha(color, 0.22f);
    r->quote_bar = WithAlpha(color, 0.35f);
    return true;
  }
  const hob_theme* th = hob_get_theme(ctx);
  r->text_color = hob_theme_color(ctx, HOB_COL_TEXT);
  r->secondary = hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY);
  // The factor is 1 or 0, so this picks one of the two colours: the accent, or the text colour
  // when the accent is neutral.
  r->link = hob_color_mix(hob_theme_color(ctx, HOB_COL_ACCENT_2), r->text_color,
                          th->accent == HOB_ACCENT_NEUTRAL ? 1.0f : 0.0f);
  r->code_bg = hob_theme_color(ctx, HOB_COL_SELECTED);
  r->marker = r->secondary;
  r->rule = hob_theme_color(ctx, HOB_COL_BORDER);
  r->quote_bar = hob_color_mix(hob_theme_color(ctx, HOB_COL_BORDER),
                               hob_theme_color(ctx, HOB_COL_BORDER_3), 0.45f);
  return true;
}

void WidthCheck(hob_ctx* ctx, hob_node* node, void* data) {
  float used = *static_cast<const float*>(data);
  // Half a unit of tolerance keeps rounding from requesting frames without end.
  if (std::fabs(node->w - used) > 0.5f) hob_request_redraw(ctx);
}

hob_md_line* Lines(hob_ctx* ctx, const char* t, int32_t n, int32_t* count) {
  // Line feeds plus one is an upper bound: "a\n" fills one line, since the loop stops at the end
  // of the text.
  int32_t feeds = 0;
  for (int32_t i = 0; i < n; i++) feeds += t[i] == '\n';
  auto* lines = static_cast<hob_md_line*>(
      md_alloc(ctx, sizeof(hob_md_line) * static_cast<size_t>(feeds + 1)));
  int32_t c = 0, s = 0;
  while (s < n) {
    int32_t e = s;
    while (e < n && t[e] != '\n') e++;
    int32_t len = e - s;
    // The carriage return is dropped only in front of a line feed: "ab\r\nc" gives "ab" at offset
    // 0 and "c" at offset 4.
    if (len > 0 && t[e - 1] == '\r' && e < n) len--;
    lines[c++] = {t + s, len, s};
    s = e + 1;
  }
  *count = c;
  return lines;
}

}  // namespace

hob_markdown_result hob_markdown(hob_ctx* ctx, const char* label, const char* text,
                                 const hob_markdown_opts* opts) {
  hob_markdown_opts o = opts ? *opts : hob_markdown_opts{};
  if (!label) label = "markdown";
  if (!text) text = "";
  hob_markdown_result result{};
  // Stays -1 unless a checkbox is clicked in this frame; 0 could be mistaken for an offset.
  result.task_offset = -1;
  hob_md_renderer r{};
  r.ctx = ctx;
  r.text = text;
  // A length of zero or less means the text is null-terminated.
  r.length = o.length > 0 ? o.length : static_cast<int32_t>(std::strlen(text));
  r.trimmed = r.length;
  while (r.trimmed > 0 && md_is_space(static_cast<unsigned char>(text[r.trimmed - 1]))) r.trimmed--;
  r.id = hob_id(ctx, label);
  const hob_theme* th = hob_get_theme(ctx);
  r.size = o.size > 0.0f ? o.size : th->body_size;
  r.k = r.size / 13.0f;
  r.streaming = o.streaming;
  r.compact = o.compact;
  r.fit = o.fit;
  r.result = &result;
  bool visible = DeriveColors(&r, o.color);

  hob_prev_rect prev = hob_rect_of(ctx, r.id);
  float wrap;
  if (o.width.mode == HOB_SIZE_FIXED) {
    wrap = o.width.value;
  } else if (prev.known && prev.rect.w > 0.0f) {
    wrap = prev.rect.w;
  } else {
    // On the first frame the width is a guess, so a second frame is requested to wrap at the real
    // one.
    wrap = std::fmin(hob_viewport_size(ctx).x, kFirstWrapMax);
    hob_request_redraw(ctx);
  }
  result.previous_height = prev.known ? prev.rect.h : 0.0f;

  int32_t node = hob_node_new_id(ctx, r.id);
  hob_node* n = hob_node_at(ctx, node);
  if (!visible) n->opacity = 0.0f;  // code blocks and tables too, not only the derived colours
  if (o.fit) {
    n->width = {HOB_SIZE_FIT, 0.0f};
    n->align_self = HOB_ALIGN_NONE;
  } else {
    n->width = o.width.mode != 0 ? o.width : hob_size{HOB_SIZE_GROW, 1.0f};
  }
  // Allocated rather than local, because WidthCheck reads it during layout, after this function
  // has returned.
  auto* used = static_cast<float*>(md_alloc(ctx, sizeof(float)));
  *used = wrap;
  n->layout_fn = WidthCheck;
  n->layout_data = used;
  hob_push_parent(ctx, node);
  // Scopes the ids made by the content to this view's label, so two views can hold tables of the
  // same name.
  hob_push_id(ctx, label);
  int32_t count = 0;
  hob_md_line* lines = Lines(ctx, text, r.length, &count);
  hob_md_frame top{wrap, 0, 0, r.text_color};
  float widest = hob_markdown_render(&r, lines, count, &top);
  hob_pop_id(ctx);
  hob_close(ctx);
  // The fitted width is known only after rendering; the clamp keeps it positive and finite in
  // size.
  if (o.fit) hob_node_at(ctx, node)->content_width = std::fmin(1e6f, std::fmax(1.0f, widest));
  // Set after the content, whose widgets may have put their own id here.
  ctx->last_id = r.id;
  return result;
}
