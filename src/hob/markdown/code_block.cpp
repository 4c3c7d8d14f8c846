// The read-only code block: a rounded box with an optional header (icon, label, language chip,
// copy button) over highlighted code in a scroll area.
#include <cmath>
#include <cstring>

#include "hob/editor/hob_code.h"
#include "hob/markdown/md_internal.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Builds the layout nodes of a read-only code block and leaves the drawing to hob_code_paint.
// hob_code_block wraps hob_code_block_body, which measures the text first, because gutter, content
// height and minimum width depend on the line count and the widest line. It then opens a bordered
// node, an optional header and a scroll box, and puts one code node inside. What that node needs
// when painted goes into a hob_code_paint_data from md_alloc, with a copy of the text. Pushes and
// closes must stay balanced, or later nodes end up under the wrong parent.
const char* const kTitleIcon = "\xEE\x83\x8C";  // U+E0CC
const char* const kLangIcon = "\xEE\x82\x93";   // U+E093

struct Measured {
  float widest;
  int32_t lines;
};

Measured MeasureLines(hob_ctx* ctx, const char* t, int32_t n, float size) {
  Measured m{0.0f, 0};
  int32_t font = hob_font_resolve(ctx, HOB_FONT_MONO);
  // Tabs get three extra space widths on top of whatever the raw measure gives the tab character
  // itself.
  float tab = 3.0f * hob_text_measure_raw(ctx, font, size, " ", 1, 1).w;
  int32_t s = 0;
  while (true) {
    int32_t e = s;
    while (e < n && t[e] != '\n') e++;
    float w = e > s ? hob_text_measure_raw(ctx, font, size, t + s, e - s, 1).w : 0.0f;
    for (int32_t i = s; i < e; i++) w += t[i] == '\t' ? tab : 0.0f;
    m.widest = std::fmax(m.widest, w);
    m.lines++;
    // A final line feed ends the last line and opens no new one: "a\n" counts 1 line, "a\n\nb"
    // counts 3. Empty text still counts 1, so the block keeps the height of one line.
    if (e >= n || e + 1 >= n) break;
    s = e + 1;
  }
  return m;
}

uint32_t HighlightFill(hob_ctx* ctx) {
  const hob_theme* th = hob_get_theme(ctx);
  uint32_t base =
      hob_theme_color(ctx, th->accent != HOB_ACCENT_NEUTRAL ? HOB_COL_ACCENT : HOB_COL_TEXT);
  float a = static_cast<float>(base >> 24);
  // Scales the colour's own alpha; the 0.5 rounds to nearest. An opaque base (255) gives 31 in a
  // dark theme and 20 in a light one.
  auto alpha = static_cast<uint32_t>(0.5f + a * (th->dark ? 0.12f : 0.08f));
  return (base & 0x00FFFFFFu) | (alpha << 24);
}

void Colors(hob_ctx* ctx, uint32_t* c) {
  const hob_theme* th = hob_get_theme(ctx);
  c[0] = hob_theme_color(ctx, HOB_COL_TEXT);
  c[1] = th->syntax[1];
  c[2] = th->syntax[2];
  c[3] = th->syntax[3];
  c[4] = th->syntax[4];
  c[5] = hob_theme_color(ctx, HOB_COL_TEXT_MUTED);
  c[6] = th->syntax[5];
  c[7] = th->syntax[6];
  c[8] = hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY);
  c[9] = th->syntax[7];
  uint32_t muted = hob_theme_color(ctx, HOB_COL_TEXT_MUTED);
  auto a = static_cast<uint32_t>(std::lround(static_cast<float>(muted >> 24) * 0.7f));
  c[10] = (muted & 0x00FFFFFFu) | (a << 24);
  c[11] = HighlightFill(ctx);
}

void Header(hob_ctx* ctx, const hob_code_block_opts& o, const char* text) {
  const hob_theme* th = hob_get_theme(ctx);
  int32_t row = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 40.0f});
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->pad_left = 14;
  n->pad_right = 6;
  n->gap = 8;
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE);
  n->radius[0] = n->radius[1] = th->control_radius;
  hob_push_parent(ctx, row);
  // The caller makes sure that title or language is set, so the fallback to language here and in
  // the label below has a string to show.
  hob_icon_ex(ctx, o.title ? kTitleIcon : kLangIcon, 14, HOB_TOKEN(HOB_COL_TEXT_MUTED));
  int32_t label = hob_text_str(ctx, o.title ? o.title : o.language, HOB_FONT_MEDIUM,
                               th->caption_size * th->text_scale,
                               hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY), 0);
  hob_node* l = hob_node_at(ctx, label);
  // The growing label takes the free width, which pushes the chip and the copy button to the right
  // edge.
  l->width = {HOB_SIZE_GROW, 1.0f};
  l->line_height = 1.3f;
  if (o.title && o.language) {
    hob_chip_opts chip{};
    chip.size = 1;
    hob_chip(ctx, o.language, &chip);
  }
  hob_copy_button(ctx, "copy", text);
  hob_close(ctx);
  int32_t sep = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 1.0f});
  hob_node_at(ctx, sep)->background = hob_theme_color(ctx, HOB_COL_BORDER);
}

uint32_t EnclosingOpaque(hob_ctx* ctx) {
  const hob_layout_state* l = &ctx->layout;
  // Walks the open parents from the innermost outwards. The block's outer node is already pushed
  // when this runs, so its background is the first one tested; translucent ones are passed over.
  for (int32_t i = l->parent_depth - 1; i >= 0; i--) {
    uint32_t bg = l->nodes[l->parents[i]].background;
    if ((bg >> 24) == 0xFF) return bg;
  }
  return hob_theme_color(ctx, HOB_COL_BACKGROUND);
}

}  // namespace

float md_code_width(hob_ctx* ctx, const char* text, int32_t length, float size) {
  return MeasureLines(ctx, text, length, size).widest;
}

void hob_code_block_body(hob_ctx* ctx, const char* label, const char* text,
                         const hob_code_block_opts* opts) {
  hob_code_block_opts o = opts ? *opts : hob_code_block_opts{};
  if (!text) text = "";
  if (!label) label = "";
  const hob_theme* th = hob_get_theme(ctx);
  auto n = static_cast<int32_t>(std::strlen(text));
  float f = (o.size > 0.0f ? o.size : 13.0f) * th->text_scale;
  float h = 1.6f * f;
  Measured m = MeasureLines(ctx, text, n, f);
  float gutter = 0.0f;
  // The gutter is measured on two digits below 100 lines and on three from there on, so its width
  // does not depend on which numbers are in view.
  if (o.line_numbers) {
    int32_t font = hob_font_resolve(ctx, HOB_FONT_MONO);
    gutter = font < 0 ? 20.0f
                      : hob_text_measure_raw(ctx, font, f, m.lines >= 100 ? "000" : "00", -1, 1).w +
                            20.0f;
  }
  // The 32 is the 16 of padding above and below the text. Ten lines at size 13 and scale 1 give 10
  // * 20.8 + 32 = 240.
  float content_h = static_cast<float>(m.lines) * h + 32.0f;
  uint32_t id = hob_id(ctx, label);

  int32_t outer = hob_node_new_id(ctx, id);
  hob_node* on = hob_node_at(ctx, outer);
  on->width = {HOB_SIZE_GROW, 1.0f};
  for (float& r : on->radius) r = th->control_radius;
  on->background = th->dark ? hob_color_mix(hob_theme_color(ctx, HOB_COL_SURFACE),
                                            hob_theme_color(ctx, HOB_COL_BACKGROUND), 0.4f)
                            : hob_theme_color(ctx, HOB_COL_SURFACE_3);
  on->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
  on->border_width = 1.0f;
  on->flags |= HOB_NODE_CLIP;
  hob_push_parent(ctx, outer);
  if ((o.title || o.language) && !o.no_header) {
    // The copy button has the fixed id "copy"; pushing the label keeps the buttons of two blocks
    // under one parent apart.
    hob_push_id(ctx, label);
    Header(ctx, o, text);
    hob_pop_id(ctx);
  }

  uint32_t sid = id ^ HOB_CODE_BLOCK_SCROLL_SALT;
  // Written before hob_scroll_box opens the area with the same id, so the fade colour is in its
  // state by then.
  static_cast<hob_scroll_state*>(hob_state(ctx, sid, sizeof(hob_scroll_state)))->fade_color =
      EnclosingOpaque(ctx);
  hob_box_desc d{};
  d.width = {HOB_SIZE_GROW, 1.0f};
  // The height is fixed just when the content exceeds the limit; a shorter block is not stretched
  // to max_height.
  if (o.max_height > 0.0f && content_h > o.max_height) d.height = {HOB_SIZE_FIXED, o.max_height};
  hob_scroll_box(ctx, sid, &d, 1);

  auto* paint = static_cast<hob_code_paint_data*>(md_alloc(ctx, sizeof(hob_code_paint_data)));
  // The painter runs after this function has returned, so it gets a copy and does not depend on
  // the caller's buffer.
  auto* copy = static_cast<char*>(md_alloc(ctx, static_cast<size_t>(n) + 1));
  std::memcpy(copy, text, static_cast<size_t>(n));
  paint->text = copy;
  paint->length = n;
  // JSON is signalled by its own flag, with a null language passed to hob_code_lang. The
  // comparison is case-sensitive, so "JSON" goes the other way.
  bool json = o.language && std::strcmp(o.language, "json") == 0;
  hob_code_lang(&paint->language, json ? nullptr : o.language);
  paint->json = json;
  paint->line_numbers = o.line_numbers;
  paint->first_highlighted_line = o.first_highlighted_line;
  paint->last_highlighted_line =
      o.last_highlighted_line > 0 ? o.last_highlighted_line : o.first_highlighted_line;
  paint->font_size = f;
  paint->line_height = h;
  paint->gutter_width = gutter;
  paint->padding = 16.0f;
  Colors(ctx, paint->colors);
  int32_t code = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, content_h});
  hob_node* cn = hob_node_at(ctx, code);
  cn->min_w = m.widest + gutter + 40.0f;
  cn->render_fn = hob_code_paint;
  cn->render_data = paint;
  hob_close(ctx);  // scroll area
  hob_close(ctx);  // outer
  // Set last, so that it holds the block's id and not that of a widget created inside it.
  ctx->last_id = id;
}

void hob_code_block(hob_ctx* ctx, const char* label, const char* text,
                    const hob_code_block_opts* opts) {
  // The next node created takes this index, and that is the block's outer node. A direction
  // already set on it is kept.
  int32_t first = hob_node_count(ctx);
  hob_code_block_body(ctx, label, text, opts);
  hob_node* n = hob_node_at(ctx, first);
  if (n && n->text_dir == HOB_TEXT_DIR_INHERIT) n->text_dir = HOB_TEXT_DIR_LTR;
}
