// Search highlighting: the query stack of the context and the marks that make a text node draw
// the bytes a query matched in theme colour 35.
#include <cstring>

#include "hob/widgets/fuzzy_internal.h"
#include "hob/widgets/widgets_internal.h"

using namespace hob_fuzzy;

namespace {

// Keeps a stack of search queries on the context and recolours the bytes of a text node that a
// query matches. hob_highlight_matches filters out unsuitable nodes, then Mark lets the score's
// band choose which helper fills an array with one flag per text byte. That array and its colour
// hang on the node, where MarkColor reads them back for a byte index.
constexpr int32_t kMaxText = 4096;
constexpr int32_t kSubsequenceMax = 64;

struct MatchMarks {
  uint8_t* marks;
  int32_t len;
  uint32_t color;
};

// An index outside the marks keeps the colour passed in, as does an unmarked byte.
uint32_t MarkColor(void* data, int32_t byte_index, uint32_t color) {
  auto* m = static_cast<MatchMarks*>(data);
  if (byte_index >= 0 && byte_index < m->len && m->marks[byte_index]) return m->color;
  return color;
}

void MarkRange(uint8_t* marks, int32_t from, int32_t count) {
  std::memset(marks + from, 1, static_cast<size_t>(count));
}

// Prefers the first occurrence that starts a word and falls back to the first one of all: "art" in
// "cart art" marks bytes 5 to 7, not 1 to 3. Stepping by one byte also finds overlapping
// occurrences.
void MarkSubstring(const char* s, int32_t len, const char* q, int32_t n, uint8_t* marks) {
  int32_t first = -1;
  for (int32_t i = Find(s, len, q, n, 0); i >= 0; i = Find(s, len, q, n, i + 1)) {
    if (first < 0) first = i;
    if (WordStartAt(s, i)) {
      first = i;
      break;
    }
  }
  if (first >= 0) MarkRange(marks, first, n);
}

void MarkWords(const char* s, int32_t len, const char* q, uint8_t* marks) {
  const char* p = q;
  while (*p) {
    while (*p == ' ') p++;
    const char* w = p;
    while (*p && *p != ' ') p++;
    int32_t wlen = static_cast<int32_t>(p - w);
    if (wlen == 0) break;
    int32_t at = Find(s, len, w, wlen, 0);
    if (at >= 0) {
      MarkRange(marks, at, wlen);
      continue;
    }
    int32_t start = 0, seg = 0;
    if (BestSegment(s, len, w, wlen, &start, &seg) >= 0) {
      // The word and its closest segment can differ in length, so the shorter one bounds the run:
      // a 5-byte word against a 4-byte segment marks 4 bytes.
      MarkRange(marks, start, wlen < seg ? wlen : seg);
    }
  }
}

// Greedy and left to right: "gc" in "git commit" marks bytes 0 and 4.
void MarkSubsequence(const char* s, int32_t len, const char* q, uint8_t* marks) {
  int32_t at = 0;
  for (const char* p = q; *p && at < len; p++) {
    if (*p == ' ') continue;
    while (at < len && !SameFolded(s[at], *p)) at++;
    if (at < len) marks[at++] = 1;
  }
}

// Marks what the band of the score matched; false when nothing matched.
bool Mark(const char* s, int32_t len, const char* q, uint8_t* marks) {
  int32_t score = hob_fuzzy_score(s, q);
  if (score < 0) return false;
  int32_t n = static_cast<int32_t>(std::strlen(q));
  int32_t tail = TailStart(s, len);
  // The millions digit selects the case, so a score of 4,200,000 gives band 4.
  int32_t band = score / 1000000;
  switch (band) {
    case 6:
      if (len == n && EqualFolded(s, q, n))
        MarkRange(marks, 0, len);
      else
        MarkRange(marks, tail, len - tail);
      break;
    case 5:
      // The length test comes first so that EqualFolded does not compare past the end of a text
      // shorter than the query.
      MarkRange(marks, len >= n && EqualFolded(s, q, n) ? 0 : tail, n);
      break;
    case 4:
    case 3:
      MarkSubstring(s, len, q, n, marks);
      break;
    case 2:
      MarkWords(s, len, q, marks);
      break;
    default:
      if (len <= kSubsequenceMax) MarkSubsequence(s, len, q, marks);
      break;
  }
  return true;
}

}  // namespace

int32_t hob_highlight_push(hob_ctx* ctx, const char* query) {
  (void)hob_widgets::Record(ctx);  // its hook marks the text nodes added inside the push
  int32_t depth = ++ctx->highlight_depth;
  // Pushes deeper than 4 are counted but not stored, which keeps each pop paired with its push.
  if (depth <= 4) ctx->highlight_queries[depth - 1] = query;
  return depth;
}

int32_t hob_highlight_pop(hob_ctx* ctx) {
  if (ctx->highlight_depth > 0) ctx->highlight_depth--;
  return ctx->highlight_depth;
}

void hob_highlight_matches(hob_ctx* ctx, int32_t index, const char* query) {
  hob_node* n = hob_node_at(ctx, index);
  if (!n || !query || !query[0] || !n->text) return;
  int32_t len = n->text_len;
  // The scorer gets the text without a length, so a node whose text does not end in NUL at len is
  // left unmarked.
  if (len < 1 || len > kMaxText || n->text[len] != '\0') return;
  if (n->text_color == hob_theme_color(ctx, HOB_COL_ON_ACCENT)) return;
  // Arena memory, because the node keeps pointers to the marks and their record after this call
  // returns.
  auto* marks = static_cast<uint8_t*>(hob_arena_alloc(ctx, static_cast<size_t>(len)));
  while (*query == ' ') query++;
  if (!*query || !Mark(n->text, len, query, marks)) return;
  auto* m = static_cast<MatchMarks*>(hob_arena_alloc(ctx, sizeof(MatchMarks)));
  *m = {marks, len, hob_theme_color(ctx, HOB_COL_SEARCH_MATCH)};
  n = hob_node_at(ctx, index);
  n->glyph_color_fn = MarkColor;
  n->glyph_color_data = m;
}
