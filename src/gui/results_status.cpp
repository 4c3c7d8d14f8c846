// The loading line of a running request and the status line under a Results panel's grid:
// row and column counts, the table page, cache age, row count, range size and paging.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <string>
#include "base/text.h"
#include "gui/conn_record.h"
#include "hob/views/hob_grid.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Zero means that the real clock is used. Any other value set through gui_test_wall_clock is
// returned unchanged by gui_wall_now until zero is set again, so the clock cannot be pinned at
// second 0.
int64_t g_wall_override = 0;

// Gates the parts that speak in database pages: the row range in Summary, the "Count rows" button
// and Paging. A table tab showing another view, such as its columns, gets none of them.
bool TableData(const gui_conn* c) {
  return gui_is_table_tab(c->active_tab) && c->results.view == 0;
}

hob_button_opts Small(uint32_t variant, const char* icon, const char* tooltip, bool disabled) {
  hob_button_opts o{};
  o.size = HOB_BUTTON_SMALL;
  o.variant = variant;
  o.leading_icon = icon;
  o.tooltip = tooltip;
  o.disabled = disabled ? 1 : 0;
  return o;
}

void Muted(hob_ctx* ctx, const char* text) {
  hob_text_style s{};
  s.size = 12;
  s.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  s.no_wrap = 1;
  (void)hob_text_styled(ctx, text, &s);
}

// Writes the first part of the line and leaves a terminated string in out, which Extras then
// extends.
void Summary(gui_conn* c, char* out, size_t cap) {
  const gui_results* r = &c->results;
  char a[32], b[32];
  if (TableData(c)) {
    const gui_tab_slot* t = &c->tabs[c->active_tab];
    // Uses loaded_page, not the requested page that Paging changes before its action is handled.
    // Pages count from 0, so page 2 starts at 2 * GUI_PAGE_ROWS + 1. The cast comes before the
    // multiplication so that high page numbers are computed in 64 bits. An empty page reads as 0
    // to 0.
    int64_t from =
        r->loaded_rows > 0 ? static_cast<int64_t>(t->extra.loaded_page) * GUI_PAGE_ROWS + 1 : 0;
    // The end is inclusive: from 201 with 50 loaded rows gives 250.
    int64_t to = r->loaded_rows > 0 ? from - 1 + r->loaded_rows : 0;
    int n = snprintf(out, cap, "Rows %lld\xE2\x80\x93%lld", static_cast<long long>(from),
                     static_cast<long long>(to));
    // A total belongs to the filter it was counted under, so it is appended only while that filter
    // equals the applied WHERE. The append starts at n, which relies on cap exceeding the range
    // text; gui_status_line passes 256.
    if (t->extra.counted && strcmp(t->extra.count_filter, t->applied_where) == 0 && n > 0) {
      gui_format_count(t->extra.counted_rows, a);
      snprintf(out + n, cap - static_cast<size_t>(n), " of %s", a);
    }
    return;
  }
  // The columns view lists one row for each result column, so the row count is cols and the width
  // is a fixed 3.
  bool cv = gui_columns_view_active(c);
  gui_format_count(cv ? r->cols : r->rows, a);
  int n = snprintf(out, cap, "%s rows \xC2\xB7 %d columns", a, cv ? 3 : r->cols);
  if (!gui_is_table_tab(c->active_tab) && c->results_ui.query_limit > 0 && n > 0) {
    gui_format_count(c->results_ui.query_limit, b);
    snprintf(out + n, cap - static_cast<size_t>(n), " \xC2\xB7 limit %s", b);
  }
}

// Appends at the end of the existing string, so Summary has to run first.
void Extras(gui_conn* c, char* out, size_t cap) {
  gui_results* r = &c->results;
  size_t n = strlen(out);
  if (TableData(c) && r->store.local_filter)
    n += static_cast<size_t>(snprintf(out + n, cap - n, " \xC2\xB7 %d shown", r->rows));
  // snprintf returns the length it wanted to write, so n can pass cap when the text is cut.
  // Without this test cap - n would wrap to a huge size.
  if (n < cap && !gui_columns_view_active(c) && r->cols > 0) {
    // For example, 12 columns with 9 visible gives "3 columns hidden"; with 11 visible it is "1
    // column hidden".
    int hidden = r->cols - gui_grid_visible_columns(c, nullptr);
    if (hidden > 0)
      snprintf(out + n, cap - n, " \xC2\xB7 %d column%s hidden", hidden, hidden > 1 ? "s" : "");
  }
}

void CacheAge(hob_ctx* ctx, gui_conn* c) {
  const gui_results_store* s = &c->results.store;
  int64_t now = gui_wall_now();
  // cache_note is a time, not a flag: the label stays away until the clock reaches it, and also
  // when it or fetched is zero.
  if (!s->fetched || !s->cache_note || now < s->cache_note) return;
  long long age = static_cast<long long>(now - s->fetched);
  char label[64];
  // Division rounds down and minutes run up to two hours: 7199 seconds shows 119 min, 7200 shows 2
  // h.
  if (age < 60)
    snprintf(label, sizeof(label), "Cached <1 min ago");
  else if (age < 7200)
    snprintf(label, sizeof(label), "Cached %lld min ago", age / 60);
  else
    snprintf(label, sizeof(label), "Cached %lld h ago", age / 3600);
  hob_button_opts o = Small(HOB_BUTTON_GHOST, "\xEE\x82\x87",
                            "Shown from the cache; a background read updates it while the "
                            "connection is open. Click to refresh now (r).",
                            false);
  // The button is never drawn disabled; gui_command_run checks the command and ignores the click
  // when it cannot run.
  if (hob_button(ctx, label, &o)) gui_command_run(ctx, 11);
}

void CountRows(hob_ctx* ctx, gui_conn* c) {
  const gui_tab_slot* t = &c->tabs[c->active_tab];
  // The same test as in Summary, so the button gives way to the total and returns as soon as the
  // applied WHERE differs from the counted one.
  if (t->extra.counted && strcmp(t->extra.count_filter, t->applied_where) == 0) return;
  hob_button_opts o = Small(HOB_BUTTON_GHOST, "\xEE\x83\xAF",
                            "Count all rows of this table that match its WHERE filter (runs "
                            "SELECT COUNT(*))",
                            false);
  if (hob_button(ctx, t->extra.counting ? "Counting..." : "Count rows", &o))
    gui_command_run(ctx, 76);
}

void Paging(hob_ctx* ctx, gui_conn* c) {
  gui_tab_slot* t = &c->tabs[c->active_tab];
  // Both buttons step from the page on screen, so a click stores loaded_page plus or minus one as
  // the requested page.
  int page = t->extra.loaded_page;
  // Having no next page proves the end of the table only when the read was complete; otherwise the
  // end is reported as unknown.
  if (!t->extra.has_next)
    Muted(ctx, t->extra.complete ? "Last page" : "End unknown / limit reached");
  else if (page > 999999)
    Muted(ctx, "Offset limit / narrow WHERE");
  // Blocking page 0 keeps the requested page from becoming -1.
  hob_button_opts prev =
      Small(HOB_BUTTON_GHOST, nullptr, "Previous database page (Alt+Left)", c->busy || page == 0);
  if (hob_icon_button(ctx, "\xEE\x81\xAE", &prev)) {
    t->page = page - 1;
    gui_post_action(2);
  }
  char label[32];
  snprintf(label, sizeof(label), "Page %d", page + 1);
  Muted(ctx, label);
  // Page 999999 may still move on to 1000000, which is the last one reachable, the same limit as
  // in the next-page command.
  hob_button_opts next = Small(HOB_BUTTON_GHOST, nullptr, "Next database page (Alt+Right)",
                               c->busy || !t->extra.has_next || page > 999999);
  if (hob_icon_button(ctx, "\xEE\x81\xAF", &next)) {
    t->page = page + 1;
    gui_post_action(2);
  }
}

void RangeSize(hob_ctx* ctx, gui_conn* c) {
  const gui_results* r = &c->results;
  // A negative anchor_row means that no range was started, and view 4 shows DDL text instead of
  // cells.
  if (r->rows <= 0 || r->anchor_row < 0 || r->view == 4) return;
  // The anchor can lie on either side of the cursor and both ends count: anchor 7 and cursor 3
  // give 5 rows.
  int rows =
      (r->anchor_row > r->cur_row ? r->anchor_row - r->cur_row : r->cur_row - r->anchor_row) + 1;
  int cols = gui_copy_range(3) - gui_copy_range(2) + 1;
  char text[64];
  snprintf(text, sizeof(text), "%d \xC3\x97 %d selected", rows, cols);
  Muted(ctx, text);
}

}  // namespace

void gui_test_wall_clock(int64_t seconds) { g_wall_override = seconds; }

int64_t gui_wall_now(void) {
  return g_wall_override ? g_wall_override : static_cast<int64_t>(time(nullptr));
}

// out must have room for 32 bytes; the bare pointer carries no size to check.
void gui_format_count(int64_t value, char* out) {
  std::string s = vantel::GroupDigits(value);
  gui_copy_text(out, 32, s.c_str());
}

void gui_loading_line(hob_ctx* ctx, gui_conn* c) {
  if (!c->loading || c->active_tab != c->action_tab) return;
  double elapsed = hob_time(ctx) - c->results_ui.loading_start;
  // Requests shorter than 0.15 s show no line, which avoids a flicker. The redraw request is
  // needed because otherwise no later frame might come to show the line once the delay is over.
  if (elapsed < 0.15) {
    hob_request_redraw(ctx);
    return;
  }
  char text[160], a[32], b[32];
  const gui_results* r = &c->results;
  if (gui_is_table_tab(c->active_tab)) {
    snprintf(text, sizeof(text), "Loading from the database / %.1f s", elapsed);
  } else if (r->rows > 0 && c->results_ui.query_limit > 0) {
    gui_format_count(r->rows, a);
    gui_format_count(c->results_ui.query_limit, b);
    snprintf(text, sizeof(text), "Running query / %s of up to %s rows / %.1f s", a, b, elapsed);
  } else if (r->rows > 0) {
    gui_format_count(r->rows, a);
    snprintf(text, sizeof(text), "Running query / %s rows so far / %.1f s", a, elapsed);
  } else {
    snprintf(text, sizeof(text), "Running query / %.1f s", elapsed);
  }
  hob_box_desc row{};
  row.gap = 8;
  row.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &row);
  hob_dot_matrix(ctx, 14, nullptr);
  Muted(ctx, text);
  hob_button_opts o =
      Small(HOB_BUTTON_GHOST, "\xEE\x85\xA7", "Stop this request (Ctrl+Shift+C)", false);
  if (hob_button(ctx, "Cancel", &o)) gui_post_action(5);
  hob_close(ctx);
}

void gui_status_line(hob_ctx* ctx, gui_conn* c) {
  hob_box_desc row{};
  row.gap = 8;
  row.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &row);
  char summary[256];
  Summary(c, summary, sizeof(summary));
  Extras(c, summary, sizeof(summary));
  Muted(ctx, summary);
  hob_tooltip(ctx, c->results.view == 4
                       ? "Read-only DDL. Select text and Ctrl+C to copy; t returns to Data."
                       : "Drag or Shift+click to select a range; v toggles visual selection. "
                         "Copy uses escaped display TSV; NULL = \\N; clipped cells are refused. "
                         "In query results, header clicks sort the loaded rows only.");
  CacheAge(ctx, c);
  // Both calls read the active tab's slot as a table page, so they stay behind TableData; query
  // results end after the range size.
  if (TableData(c)) CountRows(ctx, c);
  RangeSize(ctx, c);
  hob_spacer(ctx);
  if (TableData(c)) Paging(ctx, c);
  hob_close(ctx);
}
