// A fixed-advance text metric for layout tests: every byte advances 0.6 x size, lines break
// after spaces and at "\n" (a word wider than the line breaks between bytes), and drawing only
// reports the text to the text tap. It puts exact numbers where real glyph advances would vary.
#pragma once

#include "hob/core/hob_internal.h"

namespace fixed_metric {

inline constexpr float kAdvance = 0.6f;

inline int32_t TextLength(const char* text, int32_t len) {
  if (!text) return 0;
  if (len >= 0) return len;
  int32_t n = 0;
  while (text[n]) n++;
  return n;
}

inline hob_vec2 Measure(hob_ctx*, int32_t, float size, const char* text, int32_t len) {
  len = TextLength(text, len);
  int32_t widest = 0, run = 0, lines = 1;
  for (int32_t i = 0; i < len; i++) {
    if (text[i] == '\n') {
      lines++;
      run = 0;
      continue;
    }
    if (++run > widest) widest = run;
  }
  return {static_cast<float>(widest) * kAdvance * size, static_cast<float>(lines) * size};
}

struct LineSink {
  hob_text_span* spans;
  int32_t capacity;
  int32_t count = 0;
  float advance;
  void Add(const char* text, int32_t start, int32_t end) {
    int32_t visible = end;
    while (visible > start && text[visible - 1] == ' ') visible--;  // trailing spaces are free
    if (spans && count < capacity) {
      spans[count] = {start, end, static_cast<float>(visible - start) * advance};
    }
    count++;
  }
};

// One paragraph [start, end) without "\n", broken greedily after spaces.
inline void WrapParagraph(LineSink* sink, const char* text, int32_t start, int32_t end,
                          int32_t per_line) {
  int32_t line = start;
  while (end - line > per_line) {
    int32_t cut = -1;
    for (int32_t i = line + per_line; i > line; i--) {
      if (text[i - 1] == ' ') {
        cut = i;
        break;
      }
    }
    if (cut < 0) cut = line + per_line;  // a word longer than the line
    int32_t next = cut;
    while (next < end && text[next] == ' ') next++;
    sink->Add(text, line, next);
    line = next;
  }
  sink->Add(text, line, end);
}

inline int32_t Wrap(hob_ctx*, int32_t, float size, const char* text, int32_t len, float width,
                    hob_text_span* spans, int32_t capacity) {
  len = TextLength(text, len);
  float advance = kAdvance * (size > 0.0f ? size : 0.0f);
  int32_t per_line = 1 << 30;
  if (advance > 0.0f && width < 1e8f) {
    per_line = static_cast<int32_t>((width + 0.001f) / advance);
    if (per_line < 1) per_line = 1;
  }
  LineSink sink{spans, capacity, 0, advance};
  int32_t start = 0;
  for (int32_t i = 0; i <= len; i++) {
    if (i == len || text[i] == '\n') {
      WrapParagraph(&sink, text, start, i, per_line);
      start = i + 1;
    }
  }
  return sink.count;
}

inline void Draw(hob_ctx* ctx, const hob_seam_line* line) {
  int32_t len = TextLength(line->text, line->len);
  if (!ctx->text.tap || len == 0 || (line->color >> 24) == 0) return;
  hob_vec2 m = Measure(ctx, line->role, line->size, line->text, len);
  hob_rect clip = hob_current_clip(ctx);
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  hob_text_tap_info info = {line->text,
                            len,
                            {line->x, line->y, m.x, line->size * line->line_height},
                            {clip.x / s, clip.y / s, clip.w / s, clip.h / s},
                            line->size};
  ctx->text.tap(ctx->text.tap_user, &info);
}

}  // namespace fixed_metric

// Puts the fixed metric in the seam of ctx.
inline void UseFixedMetric(hob_ctx* ctx) {
  ctx->layout.text_seam = {fixed_metric::Measure, fixed_metric::Wrap, fixed_metric::Draw, 1};
}

// Gives the seam back to the text step.
inline void UseTextStep(hob_ctx* ctx) { ctx->layout.text_seam = {}; }
