// Drawing text: glyph quads through the glyph sink at whole device pixels, the text tap, the
// ellipsis cut and the NUL-terminated, optionally wrapped form.
#include <cmath>
#include <cstring>

#include "hob/core/text_internal.h"

namespace {

// Three bytes in UTF-8, the same length as the "..." substitute, so hob_text_draw_ellipsis can use
// one mark_len for both.
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026

// A negative length means NUL-terminated text; null text counts as empty whatever the length.
int32_t Length(const char* text, int32_t len) {
  if (!text) return 0;
  return len < 0 ? static_cast<int32_t>(std::strlen(text)) : len;
}

// The clip in force, in UI units (outside the render pass there is none: an empty rectangle).
hob_rect CurrentClip(hob_ctx* ctx) {
  hob_rect c = hob_current_clip(ctx);
  float s = ctx->total_scale > 0 ? ctx->total_scale : 1.0f;
  return hob_rect{c.x / s, c.y / s, c.w / s, c.h / s};
}

// Unpacks 0xAARRGGBB into bytes in the order red, green, blue, alpha: 0x80FF4000 becomes FF, 40,
// 00, 80.
void SetColor(uint8_t* out, uint32_t c) {
  out[0] = static_cast<uint8_t>(c >> 16);
  out[1] = static_cast<uint8_t>(c >> 8);
  out[2] = static_cast<uint8_t>(c);
  out[3] = static_cast<uint8_t>(c >> 24);
}

// Fills one glyph quad: vertices top-left, top-right, bottom-right, bottom-left.
void WriteQuad(hob_ctx* ctx, hob_vertex* q, float x0, float y0, float x1, float y1,
               const hob_glyph_entry* e, uint32_t color) {
  // Clears the fields that the loop does not set; the texture coordinates are written after it.
  std::memset(q, 0, sizeof(hob_vertex) * 4);
  float hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  for (int32_t i = 0; i < 4; ++i) {
    q[i].x = xs[i];
    q[i].y = ys[i];
    // Position relative to the quad's centre: for x from 10 to 20, hw is 5 and lx is -5 on the
    // left and 5 on the right.
    q[i].lx = xs[i] - (x0 + hw);
    q[i].ly = ys[i] - (y0 + hh);
    q[i].hw = hw;
    q[i].hh = hh;
    q[i].param_y = HOB_SHADE_GLYPH;
    SetColor(q[i].fill, color);
  }
  hob_glyph_write_uv(ctx, q, e);
}

// One line at (x, baseline) in UI units; returns its width.
float DrawLine(hob_ctx* ctx, const hob_text_draw_desc* d, int32_t font, const char* line,
               int32_t len, int32_t line_offset, float baseline, uint32_t color) {
  hob_text_impl* t = hob_text_of(ctx);
  const hob_glyph_run* run =
      hob_text_layout_line(ctx, font, d->size, line, len, d->tabular, d->direction);
  // The width is still returned, since hob_text_draw_ex needs it for the tap. With a colour hook
  // set, the loop runs even without a sink so that the hook sees each glyph.
  if (!t->sink.reserve && !d->glyph_color) return run->width;  // nothing to draw into
  float scale = ctx->total_scale > 0 ? ctx->total_scale : 1.0f;
  float px = d->size * scale;
  for (int32_t i = 0; i < run->count; ++i) {
    const hob_glyph_pos g = run->glyphs[i];  // copy: the run may be re-laid out below
    if (g.font < 0) continue;
    uint32_t c = color;
    // The hook gets a byte offset into the whole text, not the line, hence line_offset.
    if (d->glyph_color)
      c = hob_color_resolve(ctx, d->glyph_color(d->glyph_color_data, line_offset + g.byte, color));
    // Invisible glyphs are dropped before hob_glyph_get, so they cost no rasterising or atlas
    // room.
    if ((c >> 24) == 0) continue;
    int32_t entry = hob_glyph_get(ctx, g.font, g.glyph, px);
    // Looked up by index after hob_glyph_get, since adding a glyph may move the entries array.
    const hob_glyph_entry* e = &t->entries[entry];
    if (e->w <= 0 || !t->sink.reserve) continue;
    // The pen is rounded to a device pixel before the whole-pixel bitmap offset is added, so the
    // bitmap is not resampled between pixels. At scale 1.5, x 10.3 gives 15.45, which rounds to
    // 15.
    float ox = std::round((d->x + g.x) * scale) + e->off_x;
    float oy = std::round((baseline + g.y) * scale) + e->off_y;
    int32_t first = 0;
    hob_vertex* q = t->sink.reserve(ctx, 1, &first, t->sink.user);
    if (!q) continue;
    WriteQuad(ctx, q, ox, oy, ox + e->w, oy + e->h, e, c);
    // Pairs the quad's first vertex with its cache entry, so the texture coordinates can be
    // rewritten if the atlas changes later in the frame.
    hob_glyph_note_drawn(ctx, first, entry);
  }
  return run->width;
}

// Reports the text once as a whole, with the box around all its lines. The text need not be
// NUL-terminated, so the tap must go by len.
void Tap(hob_ctx* ctx, const hob_text_draw_desc* d, int32_t len, float w, float h) {
  if (!ctx->text.tap) return;
  hob_text_tap_info info{d->text, len, hob_rect{d->x, d->y, w, h}, CurrentClip(ctx), d->size};
  ctx->text.tap(ctx->text.tap_user, &info);
}

}  // namespace

void hob_text_draw_ex(hob_ctx* ctx, const hob_text_draw_desc* d) {
  int32_t len = Length(d->text, d->len);
  int32_t font = hob_font_resolve(ctx, d->role);
  uint32_t color = hob_color_resolve(ctx, d->color);
  // Written as !(size > 0) so that a NaN size is refused as well. Text refused here does not reach
  // the tap.
  if (len == 0 || font < 0 || (color >> 24) == 0 || !(d->size > 0)) return;
  float factor = d->line_height > 0 ? d->line_height : HOB_TEXT_LINE_HEIGHT;
  // With size 10, factor 1.5, ascent 0.8 and descent 0.2, the box is 15 high and the first
  // baseline lies (15 - 10) / 2 + 8 = 10.5 below y.
  float box = d->size * factor;
  hob_font* f = hob_font_get(ctx, font);
  // The glyphs' ascent and descent centred in the line box.
  float baseline0 = d->y + (box - (f->ascent + f->descent) * d->size) * 0.5f + f->ascent * d->size;
  float widest = 0;
  int32_t lines = 0, start = 0;
  // Running to i == len closes the last line without a newline, and the test on i keeps text[len]
  // from being read. "ab\n" gives two lines, "ab" and an empty one, and both count in the height.
  for (int32_t i = 0; i <= len; ++i) {
    if (i < len && d->text[i] != '\n') continue;
    float w =
        DrawLine(ctx, d, font, d->text + start, i - start, start, baseline0 + box * lines, color);
    if (w > widest) widest = w;
    ++lines;
    start = i + 1;
  }
  Tap(ctx, d, len, widest, box * static_cast<float>(lines));
}

void hob_text_draw(hob_ctx* ctx, int32_t role, float size, float x, float y, uint32_t color,
                   const char* text, int32_t len, int32_t tabular) {
  // Zeroed fields choose the defaults: line_height 0 means HOB_TEXT_LINE_HEIGHT, and there is no
  // colour hook.
  hob_text_draw_desc d{};
  d.role = role;
  d.size = size;
  d.x = x;
  d.y = y;
  d.color = color;
  d.text = text;
  d.len = len;
  d.tabular = tabular;
  hob_text_draw_ex(ctx, &d);
}

void hob_text_draw_ellipsis(hob_ctx* ctx, int32_t role, float size, float x, float y, float width,
                            uint32_t color, const char* text, int32_t len) {
  len = Length(text, len);
  int32_t font = hob_font_resolve(ctx, role);
  if (len == 0 || font < 0) return;
  // Text with a newline is always cut, even when it is narrow: "ab\ncd" becomes "ab" plus the
  // mark.
  if (hob_text_line_width(ctx, font, size, text, len, 0) <= width &&
      !std::memchr(text, '\n', static_cast<size_t>(len))) {
    hob_text_draw(ctx, role, size, x, y, color, text, len, 0);
    return;
  }
  uint32_t glyph = 0;
  hob_font_pick(ctx, font, 0x2026, &glyph);
  // Glyph 0 means that neither the font nor its fallbacks have U+2026.
  const char* mark = glyph ? kEllipsis : "...";
  const int32_t mark_len = 3;
  const char* nl = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(len)));
  int32_t limit = nl ? static_cast<int32_t>(nl - text) : len;
  // Character boundaries of the first line; the widths of prefix + mark grow with the prefix.
  auto* cuts =
      static_cast<int32_t*>(hob_arena_alloc(ctx, sizeof(int32_t) * static_cast<size_t>(limit + 1)));
  auto* buf = static_cast<char*>(hob_arena_alloc(ctx, static_cast<size_t>(limit + mark_len + 1)));
  if (!cuts || !buf) return;
  int32_t n = 0;
  for (int32_t i = 0; i < limit;) {
    cuts[n++] = i;
    int32_t k = hob_utf8_decode(text + i, limit - i, nullptr);
    // Steps one byte over input that does not decode, so the loop always advances.
    i += k > 0 ? k : 1;
  }
  // At most limit character starts plus this end position, which is why cuts has limit + 1
  // entries.
  cuts[n++] = limit;
  // Builds the candidate in buf and returns its length without the NUL. Each call overwrites the
  // one before.
  auto compose = [&](int32_t cut) {
    while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\t')) --cut;  // no trailing space
    std::memcpy(buf, text, static_cast<size_t>(cut));
    std::memcpy(buf + cut, mark, static_cast<size_t>(mark_len));
    buf[cut + mark_len] = 0;
    return cut + mark_len;
  };
  // Finds the longest prefix that fits. With cuts 0 to 4 and room for 2 characters, mid 2 fits,
  // then mid 3 does not, and best stays 2. Cut 0 tries the mark alone.
  int32_t lo = 0, hi = n - 1, best = -1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    int32_t blen = compose(cuts[mid]);
    if (hob_text_line_width(ctx, font, size, buf, blen, 0) <= width) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (best < 0) return;  // not even the mark fits
  // Composed again because buf holds the last candidate tried, which may be one that was too wide.
  int32_t blen = compose(cuts[best]);
  hob_text_draw(ctx, role, size, x, y, color, buf, blen, 0);
}

void hob_text_draw_cstr(hob_ctx* ctx, int32_t font, float size, hob_vec2 pos, uint32_t color,
                        const char* text, float wrap_width) {
  if (!text || !*text) return;
  int32_t len = static_cast<int32_t>(std::strlen(text));
  if (!(wrap_width > 0)) {
    hob_text_draw(ctx, font, size, pos.x, pos.y, color, text, len, 0);
    return;
  }
  // The first call only counts the lines; the second fills the spans once there is room for them.
  int32_t n = hob_text_wrap(ctx, font, size, text, len, wrap_width, nullptr, 0);
  auto* spans = static_cast<hob_text_span*>(
      hob_arena_alloc(ctx, sizeof(hob_text_span) * static_cast<size_t>(n > 0 ? n : 1)));
  if (!spans) return;
  n = hob_text_wrap(ctx, font, size, text, len, wrap_width, spans, n);
  // Must match the line height that hob_text_draw uses by default, as each wrapped line is drawn
  // by a call of its own. The tap is therefore called per line here.
  float box = size * HOB_TEXT_LINE_HEIGHT;
  for (int32_t i = 0; i < n; ++i) {
    // Trailing blanks are trimmed, and a newline left in would make hob_text_draw_ex count a
    // second line. An empty line draws nothing but still takes up its row, since y follows i.
    int32_t s = spans[i].start, e = spans[i].end;
    while (e > s && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n')) --e;
    hob_text_draw(ctx, font, size, pos.x, pos.y + box * static_cast<float>(i), color, text + s,
                  e - s, 0);
  }
}

void hob_set_text_tap(hob_ctx* ctx, hob_text_tap_fn fn, void* user) {
  ctx->text.tap = fn;
  // Clearing the tap also drops the user pointer, so no stale one is kept.
  ctx->text.tap_user = fn ? user : nullptr;
}
