// The text seam: layout and render pass reach text only through ctx->layout.text_seam, filled by
// the text step. Without it (or with use_standin) a fixed-advance metric stands in: every byte
// advances 0.6 x size, lines break after spaces and at "\n" (a word wider than the line breaks
// between bytes), and drawing only reports the text to the text tap.
#include "hob/core/hob_internal.h"

namespace {

constexpr float kAdvance = 0.6f;

int32_t TextLength(const char* text, int32_t len) {
  if (!text) return 0;
  if (len >= 0) return len;
  int32_t n = 0;
  while (text[n]) n++;
  return n;
}

hob_vec2 StandinMeasure(hob_ctx*, int32_t, float size, const char* text, int32_t len) {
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
void WrapParagraph(LineSink* sink, const char* text, int32_t start, int32_t end, int32_t per_line) {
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

int32_t StandinWrap(hob_ctx*, int32_t, float size, const char* text, int32_t len, float width,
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

void StandinDraw(hob_ctx* ctx, const hob_seam_line* line) {
  int32_t len = TextLength(line->text, line->len);
  if (!ctx->text.tap || len == 0 || (line->color >> 24) == 0) return;
  hob_vec2 m = StandinMeasure(ctx, line->role, line->size, line->text, len);
  hob_rect clip = hob_current_clip(ctx);
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  hob_text_tap_info info = {line->text,
                            len,
                            {line->x, line->y, m.x, line->size * line->line_height},
                            {clip.x / s, clip.y / s, clip.w / s, clip.h / s},
                            line->size};
  ctx->text.tap(ctx->text.tap_user, &info);
}

bool UseStandin(hob_ctx* ctx) { return ctx->layout.text_seam.use_standin != 0; }

}  // namespace

hob_vec2 hob_seam_measure(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len) {
  hob_text_measure_fn fn = ctx->layout.text_seam.measure;
  if (!fn || UseStandin(ctx)) fn = StandinMeasure;
  return fn(ctx, role, size, text, len);
}

int32_t hob_seam_wrap(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len,
                      float width, hob_text_span* spans, int32_t capacity) {
  hob_text_wrap_fn fn = ctx->layout.text_seam.wrap;
  if (!fn || UseStandin(ctx)) fn = StandinWrap;
  return fn(ctx, role, size, text, len, width, spans, capacity);
}

void hob_seam_draw(hob_ctx* ctx, const hob_seam_line* line) {
  hob_text_draw_fn fn = ctx->layout.text_seam.draw;
  if (!fn || UseStandin(ctx)) fn = StandinDraw;
  fn(ctx, line);
}
