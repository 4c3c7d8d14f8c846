// Wrapping: greedy line breaking over the widths of the laid-out clusters, and its cache of 256
// entries (cleared every 600 frames) whose hits compare the text bytes.
#include <cmath>
#include <cstring>

#include "hob/core/text_internal.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

struct Lines {
  hob_ctx* ctx;
  hob_text_span* spans;
  int32_t count, capacity;
};

void Emit(Lines* out, int32_t start, int32_t end, float width) {
  if (out->count == out->capacity) {
    int32_t cap = out->capacity ? out->capacity * 2 : 16;
    out->spans = static_cast<hob_text_span*>(hob_mem_realloc(
        out->ctx, out->spans, sizeof(hob_text_span) * static_cast<size_t>(out->capacity),
        sizeof(hob_text_span) * static_cast<size_t>(cap)));
    out->capacity = cap;
  }
  out->spans[out->count++] = hob_text_span{start, end, width};
}

// Per-cluster advances in logical order: adv[b] is the width of the cluster starting at byte b
// and start[b] marks cluster starts (clusters never split a character). In a logical run the
// kerning before a cluster counts toward it, so the widths add up to the line's width.
void ClusterWidths(hob_ctx* ctx, int32_t font, float size, const char* text, int32_t len,
                   float* adv, uint8_t* start) {
  for (int32_t i = 0; i < len; ++i) adv[i] = 0, start[i] = 0;
  const hob_glyph_run* run = hob_text_layout_line(ctx, font, size, text, len, 0, HOB_TEXT_DIR_AUTO);
  bool logical = true;
  for (int32_t i = 1; i < run->count && logical; ++i) {
    logical = run->glyphs[i].byte >= run->glyphs[i - 1].byte;
  }
  float pen = 0;  // end of the previous cluster's last glyph
  for (int32_t i = 0; i < run->count;) {
    int32_t j = i;
    while (j < run->count && run->glyphs[j].byte == run->glyphs[i].byte) ++j;
    const hob_glyph_pos& first = run->glyphs[i];
    const hob_glyph_pos& last = run->glyphs[j - 1];
    float end = last.x + last.advance;
    float w = 0;
    if (logical) {
      w = end - pen;
      pen = end;
    } else {
      for (int32_t k = i; k < j; ++k) w += run->glyphs[k].advance;
    }
    if (first.byte >= 0 && first.byte < len) {
      adv[first.byte] += w;
      start[first.byte] = 1;
    }
    i = j;
  }
}

// One paragraph (no "\n") of len bytes at byte base of the whole text.
void WrapParagraph(hob_ctx* ctx, int32_t font, float size, const char* text, int32_t base,
                   int32_t len, float width, float* adv, uint8_t* start_mark, Lines* out) {
  const char* p = text + base;
  ClusterWidths(ctx, font, size, p, len, adv, start_mark);
  int32_t start = 0;
  float w = 0;           // from start, spaces included
  float w_trim = 0;      // from start, trailing spaces left out
  int32_t brk = -1;      // byte after the last run of spaces on the line
  float w_brk_trim = 0;  // w_trim before that run of spaces
  float w_at_brk = 0;    // w after it
  for (int32_t b = 0; b < len;) {
    int32_t e = b + 1;
    while (e < len && !start_mark[e]) ++e;
    float cw = adv[b];
    if (IsSpace(p[b])) {
      w += cw;
      brk = e;
      w_brk_trim = w_trim;
      w_at_brk = w;
      b = e;
      continue;
    }
    if (w_trim > 0 && w + cw > width) {
      if (brk > start) {
        Emit(out, base + start, base + brk, w_brk_trim);
        w -= w_at_brk;
        start = brk;
        if (w > 0 && w + cw > width) {  // the word carried down is too long by itself
          Emit(out, base + start, base + b, w);
          start = b;
          w = 0;
        }
      } else {
        Emit(out, base + start, base + b, w_trim);
        start = b;
        w = 0;
      }
      brk = -1;
    }
    w += cw;
    w_trim = w;
    b = e;
  }
  Emit(out, base + start, base + len, w_trim);
}

uint32_t Hash(const char* text, int32_t len) {
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < len; ++i) h = (h ^ static_cast<uint8_t>(text[i])) * 16777619u;
  return h;
}

void Compute(hob_ctx* ctx, int32_t font, float size, const char* text, int32_t len, float width,
             Lines* out) {
  hob_text_impl* t = hob_text_of(ctx);
  size_t n = static_cast<size_t>(len + 1);
  size_t need = n * (sizeof(float) + 1);
  if (need > t->wrap_scratch_capacity) {  // kept: recomputing after a cache clear allocates nothing
    hob_mem_free(ctx, t->wrap_scratch);
    t->wrap_scratch = static_cast<uint8_t*>(hob_mem_alloc(ctx, need));
    t->wrap_scratch_capacity = need;
  }
  auto* adv = reinterpret_cast<float*>(t->wrap_scratch);
  auto* marks = t->wrap_scratch + n * sizeof(float);
  int32_t start = 0;
  for (int32_t i = 0; i <= len; ++i) {
    if (i < len && text[i] != '\n') continue;
    WrapParagraph(ctx, font, size, text, start, i - start, width, adv, marks, out);
    start = i + 1;
  }
}

}  // namespace

int32_t hob_text_wrap(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len,
                      float width, hob_text_span* spans, int32_t capacity) {
  if (!text) text = "";
  if (len < 0) len = static_cast<int32_t>(std::strlen(text));
  int32_t font = hob_font_resolve(ctx, role);
  if (font < 0 || !(size > 0)) return 0;
  hob_text_impl* t = hob_text_of(ctx);
  if (ctx->frame >= t->wrap_cleared_frame + HOB_WRAP_CACHE_CLEAR) {
    for (hob_wrap_entry& e : t->wrap) e.valid = 0;
    t->wrap_cleared_frame = ctx->frame;
  }
  if (std::isnan(width) || width > 1e9f) width = 1e9f;  // no limit
  if (width < 0) width = 0;
  float width_half = std::round(width * 2.0f) * 0.5f;
  uint32_t h = Hash(text, len);
  uint32_t key = h ^ (static_cast<uint32_t>(font) * 0x9E3779B1u) ^
                 static_cast<uint32_t>(std::lround(size * 64.0f)) * 0x85EBCA6Bu ^
                 static_cast<uint32_t>(std::lround(width_half * 2.0f)) * 0xC2B2AE35u ^
                 (ctx->text.plain_text ? 0x5bd1e995u : 0u);
  hob_wrap_entry& e = t->wrap[key % HOB_WRAP_CACHE_SIZE];
  bool hit = e.valid && e.font == font && e.size == size && e.width_half == width_half &&
             e.hash == h && e.len == len && e.plain == ctx->text.plain_text &&
             std::memcmp(e.text, text, static_cast<size_t>(len)) == 0;
  if (hit) {
    t->wrap_hits++;
  } else {
    t->wrap_misses++;
    Lines out{ctx, e.spans, 0, e.span_capacity};
    // Every width of the half-unit step shares the result: break at its upper edge, so a text
    // never wraps inside the width it measured.
    Compute(ctx, font, size, text, len, width_half + 0.25f, &out);
    e.spans = out.spans;
    e.span_capacity = out.capacity;
    e.span_count = out.count;
    if (len + 1 > e.text_capacity) {
      hob_mem_free(ctx, e.text);
      e.text = static_cast<char*>(hob_mem_alloc(ctx, static_cast<size_t>(len + 1)));
      e.text_capacity = len + 1;
    }
    std::memcpy(e.text, text, static_cast<size_t>(len));
    e.font = font;
    e.size = size;
    e.width_half = width_half;
    e.hash = h;
    e.len = len;
    e.plain = ctx->text.plain_text;
    e.valid = 1;
  }
  if (spans) {
    int32_t n = e.span_count < capacity ? e.span_count : capacity;
    if (n > 0) std::memcpy(spans, e.spans, sizeof(hob_text_span) * static_cast<size_t>(n));
  }
  return e.span_count;
}

void hob_wrap_cache_release(hob_ctx* ctx) {
  hob_text_impl* t = hob_text_of(ctx);
  hob_mem_free(ctx, t->wrap_scratch);
  t->wrap_scratch = nullptr;
  for (hob_wrap_entry& e : t->wrap) {
    hob_mem_free(ctx, e.text);
    hob_mem_free(ctx, e.spans);
    e = hob_wrap_entry{};
  }
}

void hob_wrap_cache_stats(hob_ctx* ctx, int64_t* hits, int64_t* misses) {
  hob_text_impl* t = hob_text_of(ctx);
  if (hits) *hits = t->wrap_hits;
  if (misses) *misses = t->wrap_misses;
}
