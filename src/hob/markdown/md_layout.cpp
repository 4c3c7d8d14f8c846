// Rich-text layout: wraps styled runs into placed pieces, makes one text node of the right
// height, and turns links into hover and click targets with tooltips.
#include <cmath>
#include <cstring>

#include "hob/markdown/md_internal.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Breaks styled runs into lines, records where every stretch of text lands, and hands those pieces
// to a single text node for painting. hob_md_layout_runs drives it: a Wrapper walks the runs,
// collecting words and placing them, and its line count sets the node's height. The paint record
// then takes the pieces, and Links goes over them again to add link interaction and hit areas.
// Links therefore has to come after wrapping and after the hover and focus arrays exist, since it
// fills them by link index.
constexpr uint32_t kLinkSalt = 0x811F4CDFu;
// Lower bound of the wrap width: a requested width of 0 or 10 is still wrapped at 24.
constexpr float kMinWrap = 24.0f;

bool Sep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Font {
  int32_t role;
  float size;
};

Font FontOf(const hob_md_text_style* st, uint8_t flags) {
  // Code is tested first, so a run that is both code and strong gets the code font and size.
  if (flags & HOB_MD_CODE) return {st->code_role, st->code_size};
  if (flags & HOB_MD_STRONG) return {st->bold_role, st->size};
  return {st->regular_role, st->size};
}

struct Part {
  int32_t run;
  int32_t start, len;  // within the run
  float width;
};

// Greedy line breaker. The word being read waits in parts and the gap before it in space_run;
// neither reaches pieces until Word knows whether the word fits on the line. A word may span
// several runs, so a style change inside it gives no chance to wrap.
struct Wrapper {
  hob_ctx* ctx;
  const hob_md_runs* runs;
  const hob_md_text_style* st;
  float wrap;
  int32_t align;
  hob_md_pieces pieces{};
  int32_t line = 0;
  float x = 0.0f;
  int32_t line_first = 0;  // first piece of the line
  bool has_content = false;
  int32_t space_run = -1;  // pending space: its run and byte
  const char* space_at = nullptr;
  Part parts[64];
  int32_t part_count = 0;

  float Measure(int32_t run, const char* t, int32_t len) {
    Font f = FontOf(st, runs->runs[run].flags);
    return hob_text_measure(ctx, f.role, f.size, t, len).w;
  }
  float PartWidth(const Part& p) {
    const hob_md_run& r = runs->runs[p.run];
    float w = Measure(p.run, r.text + p.start, p.len);
    if (r.flags & HOB_MD_CODE) {
      if (p.start == 0) w += st->code_padding;
      if (p.start + p.len == r.length) w += st->code_padding;
    }
    return w;
  }
  void Place(const Part& p, int32_t start, int32_t len, float w) {
    const hob_md_run& r = runs->runs[p.run];
    hob_md_piece_add(ctx, &pieces, runs, p.run, r.text + start, len, x, w, line);
    // Set after the add because the text may have been merged into an earlier piece; |= keeps the
    // mark that piece already has.
    pieces.items[pieces.count - 1].starts_run |= (r.flags & HOB_MD_CODE) && start == 0;
    x += w;
    has_content = true;
  }
  // Closes the line. Its pieces were placed from x = 0, so centring (1) and right alignment (2)
  // move them now that the width is known: with wrap 200 and x 120 the shift is 40 or 80. A
  // pending space is dropped, so it neither counts in the shift nor starts the next line.
  void EndLine() {
    if (align == 1 || align == 2) {
      float shift = (wrap - x) * (align == 1 ? 0.5f : 1.0f);
      for (int32_t i = line_first; i < pieces.count; i++) pieces.items[i].x += shift;
    }
    line++;
    x = 0.0f;
    line_first = pieces.count;
    has_content = false;
    space_run = -1;
  }
  void PlaceSpace() {
    if (space_run < 0) return;
    float w = Measure(space_run, " ", 1);
    // Pointing at the real space keeps the bytes contiguous, so hob_md_piece_add can merge "a b"
    // into one piece. A tab or line feed is drawn as a plain space from a literal instead.
    const char* t = *space_at == ' ' ? space_at : " ";
    hob_md_piece_add(ctx, &pieces, runs, space_run, t, 1, x, w, line);
    x += w;
    space_run = -1;
  }
  // Width of bytes [s, e) of a part's run, with the code padding at the run's own ends.
  float Slice(const Part& p, int32_t s, int32_t e) {
    const hob_md_run& r = runs->runs[p.run];
    float w = Measure(p.run, r.text + s, e - s);
    if (r.flags & HOB_MD_CODE) {
      if (s == 0) w += st->code_padding;
      if (e == r.length) w += st->code_padding;
    }
    return w;
  }
  // A word wider than the wrap width, cut between characters (never inside a UTF-8 sequence).
  void Split() {
    for (int32_t q = 0; q < part_count; q++) {
      const Part& p = parts[q];
      const char* t = runs->runs[p.run].text;
      int32_t s = p.start, e = p.start, end = p.start + p.len;
      while (e < end) {
        // c ends the next character: for a two-byte sequence it moves two bytes past e.
        int32_t c = e + 1;
        while (c < end && (static_cast<unsigned char>(t[c]) & 0xC0) == 0x80) c++;
        // The second condition lets the first character of an empty line through even when it is
        // wider than the wrap width; without it the loop would end lines forever without
        // advancing.
        if (x + Slice(p, s, c) > wrap && (has_content || e > s)) {
          if (e > s) Place(p, s, e - s, Slice(p, s, e));
          EndLine();
          s = e;
          continue;
        }
        e = c;
      }
      if (e > s) Place(p, s, e - s, Slice(p, s, e));
    }
  }
  // Places the collected word, preceded by the pending space if the line already has content. With
  // wrap 100, x 60 and a space of 5, a word of 35 fits exactly, while one of 40 moves to the next
  // line. With no parts it returns early and leaves the pending space alone, which Run relies on
  // when separators continue into the next run.
  void Word() {
    if (part_count == 0) return;
    float w = 0.0f;
    for (int32_t q = 0; q < part_count; q++) w += parts[q].width = PartWidth(parts[q]);
    if (has_content) {
      float sw = space_run >= 0 ? Measure(space_run, " ", 1) : 0.0f;
      if (x + sw + w > wrap) {
        EndLine();
      } else {
        PlaceSpace();
      }
    }
    // A space still pending here would lead the line, so it is discarded.
    space_run = -1;
    if (w > wrap) {
      Split();
    } else {
      for (int32_t q = 0; q < part_count; q++)
        Place(parts[q], parts[q].start, parts[q].len, parts[q].width);
    }
    part_count = 0;
  }
  void AddPart(int32_t run, int32_t start, int32_t len) {
    if (part_count == 64) {
      Word();  // an unusually fragmented word is placed in pieces
    }
    parts[part_count++] = {run, start, len, 0.0f};
  }
  // Returns the line count.
  int32_t Run() {
    bool ended_by_break = false;
    for (int32_t i = 0; i < runs->run_count; i++) {
      const hob_md_run& r = runs->runs[i];
      if (r.flags & HOB_MD_BREAK) {
        Word();
        EndLine();
        ended_by_break = true;
        continue;
      }
      ended_by_break = false;
      int32_t p = 0;
      while (p < r.length) {
        if (Sep(r.text[p])) {
          Word();
          // Only the first separator is remembered, so whitespace collapses to one space, even
          // across runs, and takes that first run's font.
          if (space_run < 0) {
            space_run = i;
            space_at = r.text + p;
          }
          while (p < r.length && Sep(r.text[p])) p++;
          continue;
        }
        int32_t s = p;
        while (p < r.length && !Sep(r.text[p])) p++;
        AddPart(i, s, p - s);
      }
    }
    Word();
    // Text that placed nothing and had no break takes no height.
    if (pieces.count == 0 && line == 0) return 0;
    // A final break ends its line without opening another: "a" and a break make one line, and "a",
    // a break and "b" make two.
    int32_t lines = ended_by_break ? line : line + 1;
    // The last line has to be closed as well, or it would miss its alignment shift.
    if (!ended_by_break) EndLine();
    return lines;
  }
};

// Exponential approach that does not depend on the frame rate: exp(-4.6) is about 0.01, so 99% of
// the distance is covered once the summed dt reaches duration * motion. It asks for another frame
// until the value is within 0.002 of the target, then snaps. With motion at zero or below, or
// before frame 2, it jumps straight there.
float LinkApproach(hob_ctx* ctx, float v, float target, float duration) {
  float motion = ctx->theme.motion;
  if (motion <= 0.0f || ctx->frame < 2) return target;
  v += (target - v) * (1.0f - std::exp(-4.6f * ctx->dt / (duration * motion)));
  if (std::fabs(target - v) < 0.002f) return target;
  hob_request_redraw(ctx);
  return v;
}

// Hashes the link's number, low byte first, into the view id and mixes the bits. The result
// depends on position and not on the target, so a link keeps its state between frames while its
// number stays the same. Zero is replaced by 1.
uint32_t LinkId(uint32_t view, int32_t number) {
  uint32_t h = view ^ kLinkSalt;
  auto u = static_cast<uint32_t>(number);
  for (int b = 0; b < 4; b++) {
    h ^= (u >> (8 * b)) & 0xFFu;
    h *= 16777619u;
  }
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h ? h : 1u;
}

const char* LinkTarget(hob_ctx* ctx, const hob_md_runs* runs, int32_t li) {
  const hob_md_link& l = runs->links[li];
  if (l.www) return hob_fmt(ctx, "http://%.*s", l.target_length, l.target);
  // The extra byte is the terminator, already zero from md_alloc. The string lives in the frame
  // arena, and so do the link pointers stored in the result.
  auto* out = static_cast<char*>(md_alloc(ctx, static_cast<size_t>(l.target_length) + 1));
  if (l.target_length > 0) std::memcpy(out, l.target, static_cast<size_t>(l.target_length));
  return out;
}

// Interaction of every laid-out link and its hit nodes under the text node.
void Links(hob_md_renderer* r, const hob_md_runs* runs, hob_md_text_paint* paint, int32_t node,
           float line_h) {
  hob_ctx* ctx = r->ctx;
  bool opened = false;
  for (int32_t li = 0; li < runs->link_count; li++) {
    const hob_md_link& l = runs->links[li];
    bool placed = false;
    for (int32_t p = 0; p < paint->count && !placed; p++) placed = paint->pieces[p].link == li;
    // Skipped links keep hover and focus at the zero they were allocated with.
    if (!placed || l.pending || !l.target) continue;
    uint32_t id = LinkId(r->id, r->link_counter + li);
    hob_interaction in = hob_behavior(ctx, id);
    auto* anim = static_cast<float*>(hob_state(ctx, id, 2 * sizeof(float)));
    anim[0] = LinkApproach(ctx, anim[0], in.hovered ? 1.0f : 0.0f, 0.065f);
    anim[1] = LinkApproach(ctx, anim[1], in.focused && in.focus_visible ? 1.0f : 0.0f, 0.075f);
    paint->hover[li] = anim[0];
    paint->focus[li] = anim[1];
    const char* target = LinkTarget(ctx, runs, li);
    if (in.hovered) {
      hob_set_cursor(ctx, HOB_CURSOR_HAND);
      r->result->hovered_link = target;
    }
    if (in.clicked) r->result->clicked_link = target;
    if (!l.autolink) {
      ctx->last_id = id;
      hob_tooltip(ctx, in.hovered ? target : "");
    }
    // The text node becomes the parent only once a link needs it, and a single hob_close at the
    // end matches the push.
    if (!opened) {
      hob_push_parent(ctx, node);
      opened = true;
    }
    for (int32_t p = 0; p < paint->count;) {
      const hob_md_piece& a = paint->pieces[p];
      if (a.link != li) {
        p++;
        continue;
      }
      // Neighbouring pieces of the link on one line share a hit node, so there are no gaps between
      // styles. A link wrapped over two lines gets two nodes with the same id.
      float x0 = a.x, x1 = a.x + a.width;
      int32_t q = p + 1;
      for (; q < paint->count && paint->pieces[q].link == li && paint->pieces[q].line == a.line;
           q++)
        x1 = paint->pieces[q].x + paint->pieces[q].width;
      int32_t hit = hob_place_at(ctx, id, x0, static_cast<float>(a.line) * line_h,
                                 std::fmax(1.0f, x1 - x0), line_h);
      hob_node_at(ctx, hit)->flags |= HOB_NODE_HIT_REGION;
      p = q;
    }
  }
  if (opened) hob_close(ctx);
  // Advances by all links, including skipped ones, so a pending link that becomes active does not
  // renumber those after it.
  r->link_counter += runs->link_count;
}

}  // namespace

void hob_md_piece_add(hob_ctx* ctx, hob_md_pieces* list, const hob_md_runs* runs, int32_t run,
                      const char* text, int32_t length, float x, float width, int32_t line) {
  if (list->count > 0) {
    hob_md_piece& p = list->items[list->count - 1];
    // Text that directly continues the last piece in the same run and line extends it, so a line
    // of plain words usually ends up as one piece.
    if (p.run == run && p.line == line && p.text + p.length == text) {
      p.length += length;
      p.width = x + width - p.x;
      return;
    }
  }
  if (list->count == list->capacity) {
    int32_t cap = list->capacity ? list->capacity * 2 : 32;
    auto* items =
        static_cast<hob_md_piece*>(md_alloc(ctx, static_cast<size_t>(cap) * sizeof(hob_md_piece)));
    if (list->count)
      std::memcpy(items, list->items, static_cast<size_t>(list->count) * sizeof(hob_md_piece));
    list->items = items;
    list->capacity = cap;
  }
  const hob_md_run& r = runs->runs[run];
  list->items[list->count++] = {text, length, x, width, line, run, r.link, r.flags, 0};
}

float md_runs_natural_width(hob_ctx* ctx, const hob_md_runs* runs, const hob_md_text_style* st) {
  float best = 0.0f, cur = 0.0f;
  for (int32_t i = 0; i < runs->run_count; i++) {
    const hob_md_run& r = runs->runs[i];
    if (r.flags & HOB_MD_BREAK) {
      // A break starts a new stretch: widths 30 and 40, a break, then 50 give 70.
      cur = 0.0f;
      continue;
    }
    Font f = FontOf(st, r.flags);
    cur += hob_text_measure(ctx, f.role, f.size, r.text, r.length).w;
    if (r.flags & HOB_MD_CODE) cur += 2.0f * st->code_padding;
    best = std::fmax(best, cur);
  }
  return best;
}

float hob_md_layout_runs(hob_md_renderer* r, const hob_md_runs* runs, const hob_md_text_style* st,
                         uint32_t color, int32_t align, float width) {
  hob_ctx* ctx = r->ctx;
  Wrapper w{};
  w.ctx = ctx;
  w.runs = runs;
  w.st = st;
  w.wrap = std::fmax(kMinWrap, width);
  w.align = align;
  int32_t lines = w.Run();
  int32_t node = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f},
                                    {HOB_SIZE_FIXED, static_cast<float>(lines) * st->line_height});
  // The style is copied, but the pieces still point into the run text, which must stay alive until
  // the node is painted.
  auto* paint = static_cast<hob_md_text_paint*>(md_alloc(ctx, sizeof(hob_md_text_paint)));
  paint->pieces = w.pieces.items;
  paint->count = w.pieces.count;
  paint->style = *st;
  paint->color = color;
  paint->link_color = r->custom ? color : r->link;
  paint->code_bg = r->code_bg;
  paint->custom = r->custom;
  size_t links = static_cast<size_t>(runs->link_count) + 1;
  paint->hover = static_cast<float*>(md_alloc(ctx, links * sizeof(float)));
  paint->focus = static_cast<float*>(md_alloc(ctx, links * sizeof(float)));
  hob_node* n = hob_node_at(ctx, node);
  n->render_fn = hob_md_paint_text;
  n->render_data = paint;
  if (runs->link_count > 0) Links(r, runs, paint, node, st->line_height);
  return r->fit ? md_runs_natural_width(ctx, runs, st) : 0.0f;
}
