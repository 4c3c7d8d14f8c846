// Filters of a table tab: the WHERE draft kept in step with filter rows (the driver builds and
// parses both ways), the rows editor, Describe, the quick filter from the selected cell and the
// getters of the loaded-row value filters.
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_select.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Holds each table tab's filter twice, as WHERE text and as rows, and keeps the two in step
// through the driver. gui_filter_sync reports which side changed: edited rows come back through
// gui_filter_built as text, and edited text comes back through gui_filter_rules_reset followed by
// one gui_filter_rule_add per row. The synced copy of the text marks what the rows already
// reflect, which stops the two directions from triggering each other. Changing the draft does not
// filter anything until gui_filter_apply runs. The position in this operator list is the stored
// op, so NoValue and Placeholder depend on its order.
const char* const kOps[GUI_FILTER_OPERATORS] = {
    "=",  "<>",     "<",       "<=",      ">",           ">=",       "LIKE",        "NOT LIKE",
    "IN", "NOT IN", "BETWEEN", "IS NULL", "IS NOT NULL", "IS EMPTY", "IS NOT EMPTY"};
const char* const kJoins[2] = {"AND", "OR"};
// Indexed by quick_filter_mode; gui_quick_filter treats 2 as edit first, without applying.
const char* const kModes[3] = {"equal", "exclude", "column"};
constexpr const char* kTooLong = "The WHERE condition would exceed 2 KiB.";

// The four operators from IS NULL to IS NOT EMPTY, which stand without a value.
bool NoValue(int op) { return op >= 11 && op <= 14; }

const char* Placeholder(int op) {
  if (op == 6 || op == 7) return "pattern, e.g. %@example.com";
  if (op == 8 || op == 9) return "a, b, c";
  if (op == 10) return "low and high, e.g. 10 and 20";
  return NoValue(op) ? nullptr : "value";
}

// The table-tab test comes before the array access, so a driver call with a stale or foreign tab
// number ends in null.
gui_tab_slot* Tab(int tab) {
  gui_conn* c = g_gui.target;
  if (!c || !gui_is_table_tab(tab) || !c->tabs[tab].in_use) return nullptr;
  return &c->tabs[tab];
}

// The pointer leads into the tab's fixed row array; removing a row or resetting the rules puts
// other content behind it.
gui_filter_row_record* Row(int tab, int i) {
  gui_tab_slot* t = Tab(tab);
  if (!t || i < 0 || i >= t->filter.row_count) return nullptr;
  return &t->filter.rows[i];
}

bool Blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Whether text holds word (ASCII, either case) standing alone: after the start, a blank or ")",
// before the end, a blank or "(".
bool HasWord(const char* text, const char* word) {
  // Quoted text is not recognised: a value such as 'this or that' counts as holding the word,
  // while "order" and "color" do not. For the caller a false hit only adds a pair of parentheses.
  size_t n = strlen(word);
  for (const char* p = text; *p; ++p) {
    if (strncasecmp(p, word, n) != 0) continue;
    bool before = p == text || Blank(p[-1]) || p[-1] == ')';
    char after = p[n];
    if (before && (after == 0 || Blank(after) || after == '(')) return true;
  }
  return false;
}

void SetError(gui_filter_tab* f, const char* text) {
  gui_copy_text(f->error, sizeof(f->error), text ? text : "");
}

// Also drops a pending build and apply, so emptying the rows is not itself reported as a row
// change. The AND/OR choice is kept.
void ClearRows(gui_tab_slot* t) {
  t->filter.row_count = 0;
  memset(t->filter.rows, 0, sizeof(t->filter.rows));
  t->filter.not_representable = 0;
  t->filter.rows_changed = 0;
  t->filter.apply_after_build = 0;
}

// ---- Rows editor -------------------------------------------------------------------------------

void Label(hob_ctx* ctx, const char* text) {
  hob_box_desc d{};
  // As wide as the join selector, so the column selectors of all rows line up.
  d.width = {HOB_SIZE_FIXED, 72};
  d.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &d);
  gui_muted_text(ctx, text, 12);
  hob_close(ctx);
}

// One filter row; returns true when it asks to be removed.
bool EditorRow(hob_ctx* ctx, gui_conn* c, gui_tab_slot* t, int i) {
  gui_filter_tab* f = &t->filter;
  gui_filter_row_record* row = &f->rows[i];
  bool busy = c->busy != 0;
  // The widgets of each row share the names "column", "op" and "value"; the row number in the id
  // keeps their state apart.
  hob_push_id_int(ctx, i);
  gui_row_begin(ctx);
  if (i == 0) {
    Label(ctx, "Where");
  } else if (i == 1) {
    // One join serves the whole filter: the second row edits it and later rows merely repeat it as
    // a label.
    int32_t join = f->or_join ? 1 : 0;
    hob_select_opts so{};
    so.disabled = busy;
    so.width = {HOB_SIZE_FIXED, 72};
    if (hob_select(ctx, "join", kJoins, 2, &join, &so)) {
      f->or_join = join == 1;
      f->rows_changed = 1;
    }
  } else {
    Label(ctx, kJoins[f->or_join ? 1 : 0]);
  }
  const gui_results* r = &c->results;
  const char** names = static_cast<const char**>(
      hob_frame_alloc(ctx, sizeof(char*) * static_cast<size_t>(r->cols > 0 ? r->cols : 1)));
  int32_t column = -1;
  for (int k = 0; k < r->cols; ++k) {
    names[k] = r->col_names[k];
    // Rows store the column by name, so the index is looked up again each frame and the first
    // match wins. A name that is not among the loaded columns stays at -1 and is shown as the
    // placeholder instead.
    if (column < 0 && strcmp(r->col_names[k], row->column) == 0) column = k;
  }
  hob_select_opts co{};
  co.disabled = busy;
  co.width = {HOB_SIZE_FIXED, 200};
  co.placeholder = row->column[0] ? row->column : "Column";
  co.searchable = 1;
  if (hob_select(ctx, "column", names, r->cols, &column, &co) && column >= 0 && column < r->cols) {
    gui_copy_text(row->column, sizeof(row->column), r->col_names[column]);
    f->rows_changed = 1;
  }
  hob_select_opts oo{};
  oo.disabled = busy;
  oo.width = {HOB_SIZE_FIXED, 132};
  int32_t op = row->op;
  if (hob_select(ctx, "op", kOps, GUI_FILTER_OPERATORS, &op, &oo) && op >= 0 &&
      op < GUI_FILTER_OPERATORS) {
    row->op = op;
    f->rows_changed = 1;
  }
  uint32_t value_id = hob_id(ctx, "value");
  // value_focus is the row number plus one, with 0 for no request. It stays pending while the
  // editor is disabled.
  if (c->filter_ui.value_focus == i + 1 && !hob_is_disabled(ctx)) {
    hob_set_focus(ctx, value_id);
    c->filter_ui.value_focus = 0;
  }
  hob_text_field_opts vo{};
  vo.placeholder = Placeholder(row->op);
  // The typed value is kept when the operator takes none, so it is back after switching to another
  // operator.
  vo.disabled = busy || NoValue(row->op);
  vo.size = 1;
  uint32_t bits = hob_text_field(ctx, "value", row->value, sizeof(row->value), &vo);
  if (bits & HOB_TEXT_CHANGED) f->rows_changed = 1;
  if ((bits & HOB_TEXT_SUBMITTED) && !busy) {
    // Enter counts as a change even if the text is the same: the apply waits for gui_filter_built,
    // which needs a build to be requested.
    f->rows_changed = 1;
    f->apply_after_build = 1;
  }
  hob_button_opts ro = gui_small_button(HOB_BUTTON_GHOST, nullptr, "Remove condition", busy);
  bool remove = hob_icon_button(ctx, "\xEE\x86\xB2", &ro) != 0;
  hob_close(ctx);
  hob_pop_id(ctx);
  return remove;
}

void RemoveRow(gui_filter_tab* f, int i) {
  // Closes the gap and zeroes the freed slot. Removing row 1 of 4 moves rows 2 and 3 down and
  // clears slot 3; removing the last row moves nothing.
  memmove(&f->rows[i], &f->rows[i + 1],
          sizeof(f->rows[0]) * static_cast<size_t>(f->row_count - i - 1));
  --f->row_count;
  memset(&f->rows[f->row_count], 0, sizeof(f->rows[0]));
  f->rows_changed = 1;
}

void AddRow(gui_conn* c, gui_filter_tab* f) {
  const gui_results* r = &c->results;
  if (f->row_count >= GUI_FILTER_ROWS || r->cols <= 0) return;
  // Starts from the column under the result cursor, or the first column if the cursor is outside
  // the result.
  int col = r->cur_col >= 0 && r->cur_col < r->cols ? r->cur_col : 0;
  gui_filter_row_record* row = &f->rows[f->row_count++];
  memset(row, 0, sizeof(*row));
  gui_copy_text(row->column, sizeof(row->column), r->col_names[col]);
  // The count was already raised, so it equals the new row's index plus one, the form EditorRow
  // compares with.
  c->filter_ui.value_focus = f->row_count;
  f->rows_changed = 1;
}

bool SentenceBlank(const char* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t') return false;
  return true;
}

void Describe(gui_conn* c, gui_filter_tab* f) {
  f->error[0] = 0;
  gui_post_action(GUI_ACTION_DESCRIBE_FILTER);
  // The waiting message is switched on only if the posted action was really taken up;
  // gui_filter_described switches it off.
  if (c->action == GUI_ACTION_DESCRIBE_FILTER) c->filter_ui.describing = 1;
}

void ClosingRow(hob_ctx* ctx, gui_conn* c, gui_filter_tab* f) {
  bool busy = c->busy != 0;
  gui_row_begin(ctx);
  hob_button_opts ao =
      gui_small_button(HOB_BUTTON_GHOST, "\xEE\x84\xBD", nullptr,
                       busy || f->row_count >= GUI_FILTER_ROWS || c->results.cols <= 0);
  if (hob_button(ctx, "Add condition", &ao)) AddRow(c, f);
  hob_text_field_opts fo{};
  fo.icon = "\xEE\x90\x92";
  fo.placeholder = "Describe the rows, e.g. trial users who signed up this month";
  fo.disabled = busy;
  fo.size = 1;
  uint32_t bits = hob_text_field(ctx, "filter-describe", c->filter_ui.describe,
                                 sizeof(c->filter_ui.describe), &fo);
  bool blank = SentenceBlank(c->filter_ui.describe);
  hob_button_opts dop = gui_small_button(
      0, nullptr,
      "Ask the agent for filter rows. Sends the table and column names with your sentence, no "
      "rows.",
      busy || blank);
  bool go = hob_button(ctx, "Describe", &dop) != 0;
  // Enter bypasses the button and its disabled state, so the same conditions are tested again
  // here.
  if ((bits & HOB_TEXT_SUBMITTED) && !blank && !busy) go = true;
  hob_close(ctx);
  if (go) Describe(c, f);
}

}  // namespace

// ---- The rows editor and applying --------------------------------------------------------------

void gui_filter_rows_editor(hob_ctx* ctx, gui_conn* c, int tab) {
  gui_tab_slot* t = &c->tabs[tab];
  gui_filter_tab* f = &t->filter;
  if (f->not_representable) {
    gui_row_begin(ctx);
    gui_muted_text(ctx, "This WHERE can't be shown as filter rows; edit it as text.", 12);
    hob_button_opts o = gui_small_button(HOB_BUTTON_GHOST, nullptr, nullptr, c->busy);
    if (hob_button(ctx, "Clear and use rows", &o)) {
      // Text and synced copy are emptied together; otherwise gui_filter_sync would see a
      // difference and ask for a parse.
      f->synced[0] = 0;
      t->where[0] = 0;
      f->reload = 1;
      ClearRows(t);
    }
    hob_close(ctx);
  } else {
    // Removal waits until the loop is done, so no row shifts under an index that is still being
    // drawn.
    int remove = -1;
    for (int i = 0; i < f->row_count; ++i)
      if (EditorRow(ctx, c, t, i)) remove = i;
    if (remove >= 0) RemoveRow(f, remove);
    ClosingRow(ctx, c, f);
  }
  hob_text_style s{};
  s.size = 12;
  s.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  // While a request is running its message takes the place of an earlier error.
  if (c->filter_ui.describing)
    (void)hob_text_styled(ctx, "Asking the agent for filter rows...", &s);
  else if (f->error[0])
    (void)hob_text_styled(ctx, f->error, &s);
}

void gui_filter_apply(gui_conn* c, int tab) {
  // The tab is not passed on to gui_apply_where, so a request for a tab other than the active one
  // is dropped.
  if (!c || tab != c->active_tab || !gui_is_table_tab(tab)) return;
  c->explorer_cursor = c->tabs[tab].index;
  gui_apply_where(nullptr, c);
}

// Empties the draft and the rows but leaves applied_where alone; the caller has to apply for the
// data to change.
void gui_filter_clear(gui_conn* c, int tab) {
  gui_tab_slot* t = &c->tabs[tab];
  t->where[0] = 0;
  t->filter.synced[0] = 0;
  t->filter.error[0] = 0;
  t->filter.reload = 1;
  ClearRows(t);
}

int gui_filter_row_counts(const gui_conn* c, int tab) {
  const gui_filter_tab* f = &c->tabs[tab].filter;
  int n = 0;
  // Counts the rows that say something: a filled value or an operator without one. Of "= 5", "=
  // (empty)" and "IS NULL" two are counted.
  for (int i = 0; i < f->row_count; ++i) n += f->rows[i].value[0] != 0 || NoValue(f->rows[i].op);
  return n;
}

// Returns the slot of the first used filter on the column that has a source row, or -1.
int gui_value_filter_find(const gui_conn* c, int column) {
  for (int i = 0; i < GUI_VALUE_FILTERS; ++i) {
    const gui_value_filter& v = c->results.filters[i];
    if (v.used && v.row >= 0 && v.column == column) return i;
  }
  return -1;
}

// ---- The driver's side -------------------------------------------------------------------------

const char* gui_filter(void) {
  gui_conn* c = g_gui.target;
  if (!c || c->active_tab < 0 || c->active_tab >= GUI_RESULT_TABS) return "";
  return c->tabs[c->active_tab].applied_where;
}

char* gui_filter_draft(int tab) {
  gui_tab_slot* t = Tab(tab);
  return t ? t->where : nullptr;
}

// Returns 1 when rows must be built into text, 2 when text must be parsed into rows and 0 when
// nothing is due. The answer repeats until gui_filter_built or gui_filter_rules_reset settles it.
int gui_filter_sync(int* tab) {
  gui_conn* c = g_gui.target;
  if (!c) return 0;
  int a = c->active_tab;
  if (!gui_is_table_tab(a) || !c->tabs[a].in_use || c->results.view != 0 || c->results.cols <= 0)
    return 0;
  // Set even when the result is 0, once a loaded table tab is active.
  if (tab) *tab = a;
  gui_tab_slot* t = &c->tabs[a];
  // Rows win when both sides changed. Text being typed is held back until editing ends, so a
  // half-written condition is not parsed.
  if (t->filter.rows_changed) return 1;
  if (strcmp(t->where, t->filter.synced) != 0 && !c->filter_ui.where_editing) return 2;
  return 0;
}

int gui_filter_rule_count(int tab) {
  gui_tab_slot* t = Tab(tab);
  return t ? t->filter.row_count : 0;
}

char* gui_filter_rule_column(int tab, int i) {
  gui_filter_row_record* r = Row(tab, i);
  return r ? r->column : nullptr;
}

const char* gui_filter_rule_op(int tab, int i) {
  gui_filter_row_record* r = Row(tab, i);
  return r ? gui_filter_op_word(r->op) : nullptr;
}

char* gui_filter_rule_value(int tab, int i) {
  gui_filter_row_record* r = Row(tab, i);
  return r ? r->value : nullptr;
}

int gui_filter_rules_or(int tab) {
  gui_tab_slot* t = Tab(tab);
  return t && t->filter.or_join ? 1 : 0;
}

const char* gui_filter_op_word(int op) {
  return op >= 0 && op < GUI_FILTER_OPERATORS ? kOps[op] : "";
}

void gui_filter_built(int tab, const char* where, const char* error) {
  gui_tab_slot* t = Tab(tab);
  if (!t) return;
  gui_conn* c = g_gui.target;
  gui_filter_tab* f = &t->filter;
  // Read before both flags are cleared. Clearing them ahead of the error check keeps a failed
  // build from being requested again until a row changes.
  bool apply = f->apply_after_build != 0;
  f->rows_changed = f->apply_after_build = 0;
  if (!where) where = "";
  // A condition that doesn't fit is refused rather than cut, since a shortened WHERE could mean
  // something else. An error from the driver takes precedence.
  if ((!error || !error[0]) && strlen(where) >= GUI_FILTER_WHERE_BYTES) error = kTooLong;
  SetError(f, error);
  if (f->error[0]) return;
  gui_copy_text(t->where, sizeof(t->where), where);
  // Equal copies tell gui_filter_sync that this text came from the rows and needs no parse. After
  // an error neither copy is touched.
  gui_copy_text(f->synced, sizeof(f->synced), where);
  f->reload = 1;
  // The user may have switched tabs or started other work since pressing Enter; then the text is
  // updated but not applied.
  if (apply && !c->busy && tab == c->active_tab) gui_filter_apply(c, tab);
}

void gui_filter_rules_reset(int tab, int representable, int or_join) {
  gui_tab_slot* t = Tab(tab);
  if (!t) return;
  gui_filter_tab* f = &t->filter;
  f->not_representable = !representable;
  f->row_count = 0;
  memset(f->rows, 0, sizeof(f->rows));
  f->error[0] = 0;
  f->or_join = or_join != 0;
  // Recorded even when the text can't be shown as rows, so the same text is not handed out for
  // parsing again.
  gui_copy_text(f->synced, sizeof(f->synced), t->where);
}

void gui_filter_rule_add(int tab, const char* column, const char* op, const char* value) {
  gui_tab_slot* t = Tab(tab);
  // Rows beyond the capacity are dropped. rows_changed is not set, because these rows come from
  // the text and need no build.
  if (!t || t->filter.row_count >= GUI_FILTER_ROWS) return;
  gui_filter_row_record* r = &t->filter.rows[t->filter.row_count++];
  memset(r, 0, sizeof(*r));
  gui_copy_text(r->column, sizeof(r->column), column ? column : "");
  gui_copy_text(r->value, sizeof(r->value), value ? value : "");
  // Index 0 is "=", which remains when op is null or matches no entry; the comparison is
  // case-sensitive.
  r->op = 0;
  for (int i = 0; op && i < GUI_FILTER_OPERATORS; ++i)
    if (strcmp(op, kOps[i]) == 0) r->op = i;
}

char* gui_filter_describe_text(void) {
  gui_conn* c = g_gui.target;
  return c ? c->filter_ui.describe : nullptr;
}

void gui_filter_described(int tab, const char* where, const char* error) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // Reset before the tab lookup, so the waiting message ends even if the tab has been closed
  // meanwhile.
  c->filter_ui.describing = 0;
  gui_tab_slot* t = Tab(tab);
  if (!t) return;
  if (error && error[0]) {
    // The sentence stays in its field after an error, ready for another try; success empties it.
    snprintf(t->filter.error, sizeof(t->filter.error), "Describe: %s", error);
    return;
  }
  // synced is left as it was, so a differing text makes gui_filter_sync ask for a parse and the
  // rows follow. The new condition is only a draft and is not applied here.
  gui_copy_text(t->where, sizeof(t->where), where ? where : "");
  t->filter.reload = 1;
  c->filter_ui.describe[0] = 0;
}

const char* gui_quick_filter_mode(void) {
  gui_conn* c = g_gui.target;
  int m = c ? c->quick_filter_mode : 0;
  // Without a connection, or with a mode out of range, "equal" is used.
  return kModes[m >= 0 && m < 3 ? m : 0];
}

// Returns the length the full text needs, as snprintf does, so a result of cap or more means out
// was cut.
int gui_quick_filter_where(const char* applied, const char* condition, char* out, int cap) {
  if (!applied) applied = "";
  if (!condition) condition = "";
  int n;
  if (!applied[0]) {
    n = snprintf(out, static_cast<size_t>(cap), "%s", condition);
  } else {
    // A trailing line comment would swallow the condition, and on some engines || and XOR bind
    // looser than AND: such a WHERE is wrapped, with a line break before ")" after a comment.
    bool comment = strstr(applied, "--") || strchr(applied, '#');
    bool wrap = comment || HasWord(applied, "or") || HasWord(applied, "xor") ||
                strstr(applied, "||") != nullptr;
    // "a = 1 OR b = 2" with "c = 3" gives "(a = 1 OR b = 2) AND c = 3"; without the parentheses
    // AND would bind to b = 2 alone.
    n = snprintf(out, static_cast<size_t>(cap),
                 !wrap     ? "%s AND %s"
                 : comment ? "(%s\n) AND %s"
                           : "(%s) AND %s",
                 applied, condition);
  }
  return n;
}

void gui_quick_filter(const char* condition, const char* error) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  char notice[384];
  if (error && error[0]) {
    snprintf(notice, sizeof(notice), "Filter not applied: %s", error);
    gui_copy_notice(nullptr, notice);
    return;
  }
  int a = c->active_tab;
  if (!gui_is_table_tab(a) || !c->tabs[a].in_use) return;
  gui_tab_slot* t = &c->tabs[a];
  char where[GUI_FILTER_WHERE_BYTES + 8];
  // Builds on the applied condition, so draft text that was not applied is replaced. The limit
  // includes the terminating zero, hence a length equal to it is already refused, and the draft is
  // left untouched.
  if (gui_quick_filter_where(t->applied_where, condition, where, sizeof(where)) >=
      GUI_FILTER_WHERE_BYTES) {
    gui_copy_notice(nullptr, "Filter not applied: the WHERE condition would exceed 2 KiB.");
    return;
  }
  gui_copy_text(t->where, sizeof(t->where), where);
  t->filter.reload = 1;
  // This mode opens the WHERE field with the new text and gives it focus, leaving the apply to the
  // user.
  if (c->quick_filter_mode == 2) {
    t->extra.where_open = 1;
    c->filter_ui.where_focus = 1;
    return;
  }
  gui_filter_apply(c, a);
}

// 0 also stands for no filter on the column; gui_filter_row tells the two apart by returning -1.
int gui_filter_exclude(int column) {
  gui_conn* c = g_gui.target;
  if (!c) return 0;
  int i = gui_value_filter_find(c, column);
  return i >= 0 && c->results.filters[i].exclude ? 1 : 0;
}

int gui_filter_row(int column) {
  gui_conn* c = g_gui.target;
  if (!c) return -1;
  int i = gui_value_filter_find(c, column);
  return i >= 0 ? c->results.filters[i].row : -1;
}
