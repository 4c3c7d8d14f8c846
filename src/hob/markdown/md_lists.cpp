// Bullet, ordered and task lists: item extents, lazy lines and nesting, loose or tight spacing,
// the marker column, and the task checkboxes whose clicks are reported, never applied.
#include <cmath>
#include <cstring>

#include "hob/markdown/md_internal.h"
#include "hob/markdown/md_paint.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Turns a run of source lines into rows that set a marker cell beside the item's content. md_list
// first collects the items: ItemHead reads the marker line, ItemEnd finds how far the item
// reaches, and the scan goes on while a marker of the same type follows. Looseness, the highest
// number and the presence of tasks are known only then, so layout is a second pass, where Marker
// fills the first cell and Content cuts out the lines handed to hob_markdown_render. Source
// offsets travel with the lines, so a checkbox click can be traced to its byte.
constexpr uint32_t kTaskSalt = 0xC0EC0001u;

struct Item {
  int32_t first, end;  // line range, end exclusive
  // Column where the content starts; later lines indented at least this far belong to the item.
  int32_t content_col;
  hob_md_line head;  // first-line content
  uint8_t task, checked;
  int32_t task_offset;
};

bool SameType(const md_marker& a, const md_marker& b) {
  // A "*" item after "-" items therefore starts a new list, and "2)" does not continue "1.".
  return a.ordered == b.ordered && a.ch == b.ch;
}

// The marker after a line's indentation, when there is one.
bool MarkerOf(const hob_md_line& l, md_marker* m, int32_t* col, int32_t* byte) {
  *col = md_indent(l, byte);
  // col and byte are set even when this returns false; ItemEnd needs col for lines without a
  // marker.
  return hob_md_list_marker(l.text + *byte, l.length - *byte, m);
}

void ItemHead(const hob_md_line& l, Item* it) {
  md_marker m;
  int32_t col = 0, b = 0;
  // The result is not checked: callers must pass a line already known to carry a marker.
  MarkerOf(l, &m, &col, &b);
  int32_t p = b + m.width, c = col + m.width, run = 0;
  int32_t q = p;
  while (q < l.length && (l.text[q] == ' ' || l.text[q] == '\t')) {
    // run counts columns, not bytes, and a tab reaches the next multiple of 4. In "-\tfoo" the
    // marker ends at column 1, so the tab makes run 3 and the content column 4.
    run = l.text[q] == '\t' ? ((c + run) / 4 + 1) * 4 - c : run + 1;
    q++;
  }
  // A marker with nothing after it still gets a content column, one past the marker, and an empty
  // head placed at the line's end.
  if (q >= l.length) {
    it->content_col = c + 1;
    it->head = {l.text + l.length, 0, l.offset + l.length};
  } else if (run >= 5) {
    // With five or more columns of space only one belongs to the marker. The rest stays in the
    // head as indentation: six spaces after "-" leave five, enough for indented code.
    it->content_col = c + 1;
    it->head = {l.text + p + 1, l.length - p - 1, l.offset + p + 1};
  } else {
    it->content_col = c + run;
    it->head = {l.text + q, l.length - q, l.offset + q};
  }
  const hob_md_line& h = it->head;
  if (h.length >= 3 && h.text[0] == '[' && (h.text[1] == ' ' || (h.text[1] | 0x20) == 'x') &&
      h.text[2] == ']' && (h.length == 3 || h.text[3] == ' ' || h.text[3] == '\t')) {
    it->task = 1;
    it->checked = h.text[1] != ' ';
    // Offset of the character between the brackets: for "- [x] done" at the start of the text it
    // is 3.
    it->task_offset = h.offset + 1;
    int32_t skip = h.length > 3 ? 4 : 3;
    it->head = {h.text + skip, h.length - skip, h.offset + skip};
  }
}

// Takes the item's following lines; returns the end (after the last taken line).
int32_t ItemEnd(const hob_md_line* lines, int32_t count, int32_t first, int32_t marker_col,
                int32_t content_col, bool* blank_inside) {
  int32_t last = first + 1;
  for (int32_t j = first + 1; j < count; j++) {
    const hob_md_line& l = lines[j];
    // Blank lines are passed over without moving last, so trailing ones stay outside the item
    // unless a later line is taken.
    if (md_blank(l)) continue;
    md_marker m;
    int32_t col = 0, b = 0;
    bool marker = MarkerOf(l, &m, &col, &b);
    bool take;
    if (col >= content_col) {
      take = true;
    } else if (marker && col <= marker_col + 3) {
      // A marker short of the content column nests if it is right of this item's marker; at the
      // same column or further left it ends the item.
      take = col > marker_col;
    } else {
      // A lazy line must directly follow a taken line (j == last means no blank between) and must
      // not open a block of its own.
      take = j == last && !hob_md_starts_block(l);
    }
    if (!take) break;
    if (j > last) *blank_inside = true;
    last = j + 1;
  }
  return last;
}

hob_md_line* Content(hob_ctx* ctx, const hob_md_line* lines, const Item& it, int32_t* n) {
  auto* out = static_cast<hob_md_line*>(
      md_alloc(ctx, sizeof(hob_md_line) * static_cast<size_t>(it.end - it.first)));
  int32_t m = 0;
  out[m++] = it.head;
  for (int32_t j = it.first + 1; j < it.end; j++) {
    const hob_md_line& l = lines[j];
    int32_t col = 0, b = 0;
    // Strips at most content_col columns, so deeper indentation survives for nested blocks, while
    // a lazy line just loses what little it has.
    while (b < l.length && col < it.content_col && (l.text[b] == ' ' || l.text[b] == '\t')) {
      col = l.text[b] == '\t' ? (col / 4 + 1) * 4 : col + 1;
      b++;
    }
    out[m++] = {l.text + b, l.length - b, l.offset + b};
  }
  *n = m;
  return out;
}

int32_t LineOf(const hob_md_renderer* r, int32_t offset) {
  int32_t line = 1;
  for (int32_t i = 0; i < offset && i < r->length; i++) line += r->text[i] == '\n';
  return line;
}

void Marker(hob_md_renderer* r, const hob_md_frame* f, const Item& it, const md_marker& type,
            int32_t number, float w, float line_h) {
  hob_ctx* ctx = r->ctx;
  int32_t node = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, w}, {HOB_SIZE_FIXED, line_h});
  if (it.task) {
    hob_node* n = hob_node_at(ctx, node);
    n->direction = HOB_DIR_ROW;
    n->align_items = HOB_ALIGN_CENTER;
    hob_push_parent(ctx, node);
    // The source offset makes the label distinct for each checkbox in the text.
    const char* label = hob_fmt(ctx, "##task%d", it.task_offset);
    uint8_t disabled = 0;
    hob_interaction in = hob_toggle_core(ctx, hob_id(ctx, label) ^ kTaskSalt, HOB_TOGGLE_CHECKBOX,
                                         it.checked, label, nullptr, &disabled);
    if (in.clicked && !disabled) {
      r->result->task_offset = it.task_offset;
      r->result->task_line = LineOf(r, it.task_offset);
      // Reports the state the click asks for, the opposite of the one drawn; the source text stays
      // as it is.
      r->result->task_checked = it.checked ? 0 : 1;
    }
    hob_close(ctx);
    return;
  }
  auto* m = static_cast<hob_md_marker_paint*>(md_alloc(ctx, sizeof(hob_md_marker_paint)));
  m->ordered = type.ordered;
  m->depth = f->depth;
  m->color = r->marker;
  if (type.ordered) m->number = hob_fmt(ctx, "%d%c", number, type.ch);
  m->style = md_paragraph_style(r);
  hob_node* n = hob_node_at(ctx, node);
  n->render_fn = hob_md_paint_marker;
  n->render_data = m;
}

}  // namespace

float md_list(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t* index,
              const hob_md_frame* f, const md_marker& type) {
  hob_ctx* ctx = r->ctx;
  Item* items = nullptr;
  int32_t n = 0, capacity = 0;
  bool loose = false, any_task = false;
  int32_t i = *index, after = i + 1;
  while (i < count) {
    if (n == capacity) {
      capacity = capacity ? capacity * 2 : 8;
      auto* grown = static_cast<Item*>(md_alloc(ctx, sizeof(Item) * static_cast<size_t>(capacity)));
      if (n) std::memcpy(grown, items, sizeof(Item) * static_cast<size_t>(n));
      items = grown;
    }
    // This reference holds only until the next growth replaces the items array.
    Item& it = items[n++];
    it = Item{};
    it.first = i;
    ItemHead(lines[i], &it);
    any_task |= it.task != 0;
    int32_t marker_col = md_indent(lines[i], nullptr);
    bool blank_inside = false;
    it.end = ItemEnd(lines, count, i, marker_col, it.content_col, &blank_inside);
    loose |= blank_inside;
    // The caller resumes right after the last item's content, so blank lines after the list are
    // left to it.
    after = it.end;
    int32_t next = it.end;
    while (next < count && md_blank(lines[next])) next++;
    md_marker m;
    int32_t col = 0, b = 0;
    // The list goes on only with a marker of the same type indented less than four columns.
    if (next >= count || !MarkerOf(lines[next], &m, &col, &b) || col >= 4 || !SameType(m, type))
      break;
    // One blank line between two items, or inside one, loosens the whole list.
    if (next > it.end) loose = true;
    i = next;
  }
  *index = after;

  hob_md_text_style st = md_paragraph_style(r);
  float k = r->k, w = 18.0f * k;
  if (type.ordered) {
    // Numbers count up from the first item's, whatever the later markers say, so the last one is
    // measured as the widest: start 3 with three items measures "5".
    const char* last = hob_fmt(ctx, "%d%c", type.start + n - 1, type.ch);
    float tw =
        hob_text_measure_raw(ctx, hob_font_resolve(ctx, HOB_FONT_REGULAR), st.size, last, -1, 1).w;
    // At k = 1 a 12 wide number needs 21, while a 7 wide one needs 16 and keeps the default 18.
    if (tw + 9.0f * k >= 18.0f * k) w = tw + 9.0f * k;
  }
  // One task widens the marker column for the whole list, so the contents stay aligned; the
  // minimum of 26 does not shrink with small text.
  if (any_task) w = std::fmax(w, 26.0f * std::fmax(1.0f, k));
  int32_t list = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIT, 0.0f});
  hob_node_at(ctx, list)->gap = (loose ? 10.0f : r->compact ? 3.0f : 4.0f) * k;
  hob_push_parent(ctx, list);
  float widest = 0.0f;
  for (int32_t q = 0; q < n; q++) {
    const Item& it = items[q];
    int32_t row = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIT, 0.0f});
    hob_node* rn = hob_node_at(ctx, row);
    rn->direction = HOB_DIR_ROW;
    rn->align_items = HOB_ALIGN_START;
    hob_push_parent(ctx, row);
    Marker(r, f, it, type, type.start + q, w, st.line_height);
    int32_t content = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIT, 0.0f});
    hob_push_parent(ctx, content);
    int32_t lc = 0;
    hob_md_line* inner = Content(ctx, lines, it, &lc);
    // The content gets the width left beside the marker and a depth one higher, which changes the
    // bullet shape of a list inside it. A checked task passes on the secondary colour.
    hob_md_frame sub{f->width - w, f->depth + 1, static_cast<uint8_t>(!loose),
                     it.task && it.checked ? r->secondary : f->color};
    widest = std::fmax(widest, w + hob_markdown_render(r, inner, lc, &sub));
    hob_close(ctx);
    hob_close(ctx);
  }
  hob_close(ctx);
  return widest;
}
