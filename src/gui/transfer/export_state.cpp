// The export's state: kind, format, path, what a table export reads, progress and outcome.
#include <stdlib.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_drafts.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"
#include "gui/transfer/job_widgets.h"

namespace {

gui_export_state* State() { return g_gui.target ? &g_gui.target->jobs.export_ : nullptr; }

void ClearOutcome(gui_export_state* e) {
  e->outcome[0] = 0;
  e->failed = e->saved = e->finished = e->scrolled = 0;
}

// Catalog table `index` as SQL names it: its schema and name from the catalog, each quoted
// once; the catalog key (already in its SQL form) when the catalog gave no identity or the
// quoting refuses it.
void QuotedTable(const gui_conn* c, int index, char* out) {
  const gui_catalog_table& t = c->explorer.tables[index];
  if (t.name && t.name[0] && gui_sql_quoted_name(t.schema ? t.schema : "", t.name, out)) return;
  gui_copy_text(out, GUI_SQL_NAME_BYTES, c->explorer.keys[index]);
}

}  // namespace

const char* gui_job_table_key(const gui_conn* c, int index, char* buf, int cap) {
  buf[0] = 0;
  if (index < 0 || index >= c->explorer_table_count || !c->explorer.keys) return buf;
  gui_copy_text(buf, static_cast<size_t>(cap), c->explorer.keys[index]);
  return buf;
}

const char* gui_export_format(void) {
  static const char* const kFormats[4] = {"csv", "json", "insert", "xlsx"};
  gui_export_state* e = State();
  return e && e->format >= 0 && e->format < 4 ? kFormats[e->format] : "csv";
}
const char* gui_export_path(void) { return State() ? State()->path : ""; }
const char* gui_export_query(void) { return State() && State()->query ? State()->query : ""; }
int gui_export_tab(void) { return State() ? State()->tab : 0; }
int gui_export_table(void) { return State() ? State()->table : -1; }
int gui_export_order_column(void) { return State() ? State()->order_column : -1; }
int gui_export_descending(void) { return State() ? State()->descending : 0; }
const char* gui_export_filter(void) { return State() ? State()->filter : ""; }

void gui_export_progress(int64_t rows, int64_t bytes, double seconds) {
  gui_export_state* e = State();
  if (!e) return;
  e->rows = rows;
  e->bytes = bytes;
  e->seconds = seconds;
}

void gui_export_finish(const char* message, int failed) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // The busy state is the request's: a view that waited behind the export runs marked busy.
  gui_export_state* e = &c->jobs.export_;
  e->finished = 1;
  e->failed = failed != 0;
  e->saved = failed == 0;
  e->scrolled = 0;
  gui_copy_text(e->outcome, sizeof(e->outcome), message ? message : "");
}

void gui_export_open(hob_ctx* ctx, gui_conn* c, int kind) {
  gui_export_state* e = &c->jobs.export_;
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
  e->kind = kind;
  ClearOutcome(e);
  free(e->query);
  gui_conn* keep = g_gui.target;
  g_gui.target = c;
  e->query = gui_strdup(gui_query());
  g_gui.target = keep;
  c->modal[GUI_MODAL_EXPORT] = 1;
}

void gui_export_table_open(hob_ctx* ctx, int table, int tab) {
  gui_conn* c = g_gui.target;
  if (!c || table < 0 || table >= c->explorer_table_count) return;
  gui_export_state* e = &c->jobs.export_;
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
  e->kind = 3;
  e->table = table;
  e->tab = tab;
  QuotedTable(c, table, e->quoted);
  if (tab > 0 && tab < GUI_RESULT_TABS) {
    const gui_tab_slot& t = c->tabs[tab];
    gui_copy_text(e->filter, sizeof(e->filter), t.applied_where);
    e->order_column = t.sort_col - 1;
    e->descending = t.sort_desc != 0;
  } else {
    e->filter[0] = 0;
    e->order_column = -1;
    e->descending = 0;
  }
  ClearOutcome(e);
  c->modal[GUI_MODAL_EXPORT] = 1;
}
