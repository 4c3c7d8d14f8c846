// The cell edit box: a value opened decoded from its escaped display text (backslash n and t as
// line breaks and tabs) and kept encoded again, so that an unchanged value records no edit.
#include <string.h>
#include "gui/conn_record.h"
#include "hob/widgets/hob_widgets.h"

namespace {

struct Box {
  uint8_t open, was_null, literal, select_all;
  gui_conn* record;
  int32_t dataset, row, column;
  char text[GUI_EDIT_TEXT];
};
Box g_box;

// Literal mode keeps backslashes as typed: the text holds an escape other than \\, \n and \t.
bool Literal(const char* s) {
  for (; *s; ++s) {
    if (*s != '\\') continue;
    char n = s[1];
    if (n != '\\' && n != 'n' && n != 't') return true;
    ++s;
  }
  return false;
}

void Decode(const char* s, bool literal, char* out, size_t cap) {
  size_t o = 0;
  while (*s && o + 2 < cap) {
    if (s[0] == '\\' && s[1] == 'n') {
      out[o++] = '\n';
      s += 2;
    } else if (s[0] == '\\' && s[1] == 't') {
      out[o++] = '\t';
      s += 2;
    } else if (s[0] == '\\' && s[1] == '\\') {
      out[o++] = '\\';
      if (literal) out[o++] = '\\';
      s += 2;
    } else {
      out[o++] = *s++;
    }
  }
  out[o] = 0;
}

// Encoded text: false when it would not fit the pending value's 65,535 bytes.
bool Encode(const char* s, bool literal, char* out, size_t cap) {
  size_t o = 0;
  for (; *s; ++s) {
    const char* rep = nullptr;
    char one[2] = {*s, 0};
    if (*s == '\t')
      rep = "\\t";
    else if (*s == '\n')
      rep = "\\n";
    else if (*s == '\r')
      rep = "\\r";
    else if (*s == '\\' && !literal)
      rep = "\\\\";
    else
      rep = one;
    size_t n = strlen(rep);
    if (o + n + 1 > cap) return false;
    memcpy(out + o, rep, n);
    o += n;
  }
  out[o] = 0;
  return true;
}

}  // namespace

void gui_cell_edit_open(hob_ctx* ctx, int row, int column) {
  gui_conn* c = g_gui.target;
  if (!c || row < 0 || !gui_cell_edit_check(ctx, row, column)) return;
  int i = gui_edit_find(row, column);
  const gui_results* r = &c->results;
  const gui_cell* cell = &r->cells[static_cast<int64_t>(row) * r->cols + column];
  const char* source = i >= 0 ? gui_edit_value(i) : cell->kind ? cell->text : "";
  if (strlen(source) > GUI_EDIT_TEXT - 1) {
    (void)gui_status_message(ctx, "Too long to edit here. Use the SQL scratchpad.");
    return;
  }
  g_box.literal = Literal(source);
  Decode(source, g_box.literal, g_box.text, sizeof(g_box.text));
  g_box.was_null = i >= 0 ? gui_edit_null(i) != 0 : cell->kind == 0;
  g_box.record = c;
  g_box.dataset = static_cast<int32_t>(r->dataset_id);
  g_box.row = row;
  g_box.column = column;
  g_box.select_all = 1;
  g_box.open = 1;
  c->edits.message[0] = 0;
  if (ctx) hob_request_redraw(ctx);
}

void gui_cell_edit_commit(int commit) {
  if (!g_box.open) return;
  g_box.open = 0;
  gui_conn* c = g_gui.target;
  if (!commit || g_box.record != c || !c) return;
  if (c->results.dataset_id != g_box.dataset) return;
  if (gui_cell_edit_begin(g_box.row, g_box.column)) return;
  if (!g_box.text[0] && g_box.was_null) return;
  static char encoded[GUI_EDIT_TEXT];
  if (!Encode(g_box.text, g_box.literal, encoded, sizeof(encoded))) {
    (void)gui_status_message(nullptr, "Too long to edit here. Use the SQL scratchpad.");
    return;
  }
  gui_edit_set(g_box.row, g_box.column, 0, encoded);
}

int gui_cell_edit_is_open(void) { return g_box.open; }
char* gui_cell_edit_text(void) { return g_box.text; }
int gui_cell_edit_literal(void) { return g_box.literal; }
