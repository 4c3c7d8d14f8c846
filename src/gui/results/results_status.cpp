// The loading line of a running request and the status line under a Results panel's grid:
// row and column counts, the table page, cache age, row count, range size and paging.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <cmath>
#include <string>
#include "base/text.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/core/hob_text.h"
#include "hob/views/hob_grid.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// A fixed time in seconds that replaces the system clock; 0 means the real clock is used.
int64_t g_wall_override = 0;

bool TableData(const gui_conn* c) {
  return gui_is_table_tab(c->active_tab) && c->results.view == 0;
}

// The plan graph of a draft result stands in the grid's place.
bool PlanGraph(const gui_conn* c) {
  const gui_results* r = &c->results;
  return r->has_plan && r->plan_shown && !gui_is_table_tab(c->active_tab);
}

// Writes the start of the status text in one of three forms: plan steps, a row range for table
// data, or row and column counts for the rest. Extras appends to it.
void Summary(gui_conn* c, char* out, size_t cap) {
  const gui_results* r = &c->results;
  char a[32], b[32];
  if (PlanGraph(c)) {
    snprintf(out, cap, "%d plan steps / database structure", c->plan.node_count);
    return;
  }
  if (TableData(c)) {
    const gui_tab_slot* t = &c->tabs[c->active_tab];
    // Counts from the loaded page, not the requested one, so the range matches the rows on screen.
    // Page 0 with 40 rows gives 1 to 40, and an empty page gives 0 to 0. The cast comes before the
    // multiplication so a high page number cannot overflow an int.
    int64_t from =
        r->loaded_rows > 0 ? static_cast<int64_t>(t->extra.loaded_page) * GUI_PAGE_ROWS + 1 : 0;
    int64_t to = r->loaded_rows > 0 ? from - 1 + r->loaded_rows : 0;
    int n = snprintf(out, cap, "Rows %lld\xE2\x80\x93%lld", static_cast<long long>(from),
                     static_cast<long long>(to));
    // A total is shown only if it was counted under the filter now applied. After the WHERE text
    // changes, the old total disappears until a new count.
    if (t->extra.counted && strcmp(t->extra.count_filter, t->applied_where) == 0 && n > 0) {
      gui_format_count(t->extra.counted_rows, a);
      snprintf(out + n, cap - static_cast<size_t>(n), " of %s", a);
    }
    return;
  }
  // The columns view lists one row for each column of the result, in three columns of its own, so
  // cols serves as its row count.
  bool cv = gui_columns_view_active(c);
  gui_format_count(cv ? r->cols : r->rows, a);
  int n = snprintf(out, cap, "%s rows \xC2\xB7 %d columns", a, cv ? 3 : r->cols);
  if (!gui_is_table_tab(c->active_tab) && c->drafts.row_limit > 0 && n > 0) {
    gui_format_count(c->drafts.row_limit, b);
    snprintf(out + n, cap - static_cast<size_t>(n), " \xC2\xB7 limit %s", b);
  }
}

// Appends to the text already in out, so Summary must have filled it first.
void Extras(gui_conn* c, char* out, size_t cap) {
  gui_results* r = &c->results;
  size_t n = strlen(out);
  // Find takes precedence over the local filter, so only one of the two row counts appears.
  if (r->find.on)
    n += static_cast<size_t>(snprintf(out + n, cap - n, " \xC2\xB7 %d matching", r->rows));
  else if (TableData(c) && r->store.local_filter)
    n += static_cast<size_t>(snprintf(out + n, cap - n, " \xC2\xB7 %d shown", r->rows));
  // snprintf returns the length it wanted to write, so n can pass cap after a cut. Without this
  // check cap - n would wrap to a huge size.
  if (n < cap && !gui_columns_view_active(c) && r->cols > 0) {
    // 12 columns with 9 visible gives "3 columns hidden".
    int hidden = r->cols - gui_grid_visible_columns(c, nullptr);
    if (hidden > 0)
      snprintf(out + n, cap - n, " \xC2\xB7 %d column%s hidden", hidden, hidden > 1 ? "s" : "");
  }
}

void CacheAge(hob_ctx* ctx, gui_conn* c) {
  const gui_results_store* s = &c->results.store;
  int64_t now = gui_wall_now();
  // cache_note is the time from which the age is shown. Before it, or when either time is 0, there
  // is no button.
  if (!s->fetched || !s->cache_note || now < s->cache_note) return;
  long long age = static_cast<long long>(now - s->fetched);
  char label[64];
  // Ages are rounded down: 150 seconds reads 2 min, 7199 reads 119 min, and 7200 is the first to
  // switch to hours, reading 2 h.
  if (age < 60)
    snprintf(label, sizeof(label), "Cached <1 min ago");
  else if (age < 7200)
    snprintf(label, sizeof(label), "Cached %lld min ago", age / 60);
  else
    snprintf(label, sizeof(label), "Cached %lld h ago", age / 3600);
  hob_button_opts o =
      gui_small_button(HOB_BUTTON_GHOST, "\xEE\x82\x87",
                       "Shown from the cache; a background read updates it while the "
                       "connection is open. Click to refresh now (r).",
                       false);
  if (hob_button(ctx, label, &o)) gui_command_run(ctx, GUI_COMMAND_REFRESH_DATASET);
}

void CountRows(hob_ctx* ctx, gui_conn* c) {
  const gui_tab_slot* t = &c->tabs[c->active_tab];
  // Summary already shows this total. The button comes back once the applied filter differs from
  // the counted one.
  if (t->extra.counted && strcmp(t->extra.count_filter, t->applied_where) == 0) return;
  hob_button_opts o =
      gui_small_button(HOB_BUTTON_GHOST, "\xEE\x83\xAF",
                       "Count all rows of this table that match its WHERE filter (runs "
                       "SELECT COUNT(*))",
                       false);
  if (hob_button(ctx, t->extra.counting ? "Counting..." : "Count rows", &o))
    gui_command_run(ctx, GUI_COMMAND_COUNT_ROWS);
}

void Paging(hob_ctx* ctx, gui_conn* c) {
  gui_tab_slot* t = &c->tabs[c->active_tab];
  int page = t->extra.loaded_page;
  // Having no next page does not prove the table ended. Only complete does; otherwise the read
  // stopped at a limit and the text says the end is unknown.
  if (!t->extra.has_next)
    gui_muted_text(ctx, t->extra.complete ? "Last page" : "End unknown / limit reached", 12);
  else if (page > 999999)
    gui_muted_text(ctx, "Offset limit / narrow WHERE", 12);
  hob_button_opts prev = gui_small_button(
      HOB_BUTTON_GHOST, nullptr, "Previous database page (Alt+Left)", c->busy || page == 0);
  if (hob_icon_button(ctx, "\xEE\x81\xAE", &prev)) {
    // The target is worked out from the loaded page, which is also the one in the label, and must
    // be set before the action is posted.
    t->page = page - 1;
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
  }
  char label[32];
  // Pages count from 0 inside and from 1 on screen, so page 0 reads "Page 1".
  snprintf(label, sizeof(label), "Page %d", page + 1);
  gui_muted_text(ctx, label, 12);
  hob_button_opts next =
      gui_small_button(HOB_BUTTON_GHOST, nullptr, "Next database page (Alt+Right)",
                       c->busy || !t->extra.has_next || page > 999999);
  if (hob_icon_button(ctx, "\xEE\x81\xAF", &next)) {
    t->page = page + 1;
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
  }
}

// What DrawShrinking needs, with the text held in the struct itself, so the block given to
// hob_canvas carries no pointer to the caller's string.
struct shrinkingText {
  float size;
  char text[256];
};

void DrawShrinking(hob_ctx* ctx, const float* rect, void* user) {
  const auto* t = static_cast<const shrinkingText*>(user);
  // Centres one line of text in the height of the rectangle: a height of 20 and a line of 16 start
  // 2 below the top.
  const float top = rect[1] + (rect[3] - t->size * HOB_TEXT_LINE_HEIGHT) / 2.0f;
  hob_text_draw_ellipsis(ctx, HOB_FONT_REGULAR, t->size, rect[0], top, rect[2],
                         HOB_TOKEN(HOB_COL_TEXT_SECONDARY), t->text, -1);
}

// The status line's muted text at its own width, or narrower and ellipsized where the line
// has less room.
void ShrinkingText(hob_ctx* ctx, const char* name, const char* text) {
  shrinkingText t{};
  t.size = 12 * hob_get_theme(ctx)->text_scale;
  gui_copy_text(t.text, sizeof(t.text), text);
  // Measures the copy and not the argument, so the width fits the text that is drawn even if the
  // copy was cut.
  const hob_text_size size = hob_text_measure(ctx, HOB_FONT_REGULAR, t.size, t.text, -1);
  (void)hob_canvas(ctx, name, hob_size{HOB_SIZE_GROW, 1},
                   hob_size{HOB_SIZE_FIXED, t.size * HOB_TEXT_LINE_HEIGHT}, DrawShrinking, &t,
                   sizeof(t));
  // The newest node is the canvas just added. It grows with the line but stops at the text's
  // width, so it takes no spare room. Rounding up and adding 1 keeps a full-width text from being
  // ellipsized: 80.3 becomes 82.
  if (hob_node* n = hob_node_at(ctx, hob_node_count(ctx) - 1)) n->max_w = std::ceil(size.w) + 1;
}

bool MenuItem(hob_ctx* ctx, const char* label, const char* hint, bool disabled) {
  hob_group_item_opts o{};
  o.hint = hint;
  o.disabled = disabled ? 1 : 0;
  return hob_group_item(ctx, label, &o) != 0;
}

// Label and enabled state come from the command itself. An id without a command record draws no
// item.
void CommandItem(hob_ctx* ctx, int command, const char* hint) {
  const gui_command_info* info = gui_command_get(command);
  if (info && MenuItem(ctx, info->label, hint, !gui_command_enabled(command)))
    gui_command_run(ctx, command);
}

void OrderMenu(hob_ctx* ctx, gui_conn* c) {
  gui_tab_slot* t = &c->tabs[c->active_tab];
  const gui_results* r = &c->results;
  // sort_col counts from 1 and 0 means no chosen column, so 3 is index 2 and 0 becomes -1. The
  // range test below also covers a column the loaded result does not have.
  int col = t->sort_col - 1;
  char label[96];
  if (col >= 0 && col < r->cols)
    snprintf(label, sizeof(label), "Order: %.32s %s", r->col_names[col],
             t->sort_desc ? "DESC" : "ASC");
  else
    snprintf(label, sizeof(label), "Order: %s",
             strncmp(t->extra.order_note, "No primary key", 14) == 0 ? "Default" : "Primary key");
  hob_menu_button_opts mo{};
  mo.width = 320;
  mo.variant = HOB_BUTTON_GHOST;
  // The items and hob_menu_end belong to an open menu only, so a closed one returns here.
  if (!hob_menu_button(ctx, label, &mo)) return;
  hob_menu_label(ctx, "Database-wide ordering / headers also sort");
  if (MenuItem(ctx, "Reset order", nullptr, t->sort_col == 0 || c->busy)) {
    // Back to the first page, because a page number from the old order would point at other rows.
    // All three fields are set before the read is posted.
    t->sort_desc = 0;
    t->page = 0;
    t->sort_col = 0;
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
  }
  if (MenuItem(ctx, "Selected column ascending", "s",
               !gui_command_enabled(GUI_COMMAND_SORT_ASCENDING)))
    gui_command_run(ctx, GUI_COMMAND_SORT_ASCENDING);
  if (MenuItem(ctx, "Selected column descending", "Shift s",
               !gui_command_enabled(GUI_COMMAND_SORT_DESCENDING)))
    gui_command_run(ctx, GUI_COMMAND_SORT_DESCENDING);
  hob_menu_separator(ctx);
  gui_muted_text(ctx, t->extra.order_note, 12);
  gui_muted_text(
      ctx,
      "Pages are cached independently, not a shared snapshot. Concurrent changes can shift rows.",
      12);
  hob_menu_end(ctx);
}

void ExploreMenu(hob_ctx* ctx, gui_conn* c) {
  // The columns view and the DDL view have no loaded data rows to filter or to draft a SELECT
  // from.
  if (gui_columns_view_active(c) || c->results.view == 4) return;
  hob_menu_button_opts mo{};
  mo.icon = "\xEE\x8A\x9A";
  mo.width = 340;
  mo.variant = HOB_BUTTON_GHOST;
  if (!hob_menu_button(ctx, "Explore loaded rows", &mo)) return;
  hob_menu_label(ctx, "Loaded rows only / exact typed values");
  CommandItem(ctx, GUI_COMMAND_KEEP_VALUE, "f");
  CommandItem(ctx, GUI_COMMAND_EXCLUDE_VALUE, "Shift f");
  CommandItem(ctx, GUI_COMMAND_CLEAR_LOADED_FILTERS, "u");
  hob_menu_separator(ctx);
  hob_menu_label(ctx, "New SELECT draft / does not run");
  // These are command ids, not the action codes given to gui_post_action. The four draft commands
  // must keep consecutive ids for this loop to reach them.
  for (int id = 19; id <= 22; ++id) CommandItem(ctx, id, nullptr);
  hob_menu_end(ctx);
}

void RangeSize(hob_ctx* ctx, gui_conn* c) {
  const gui_results* r = &c->results;
  // A negative anchor_row means no range was started.
  if (r->rows <= 0 || r->anchor_row < 0 || r->view == 4) return;
  // Both ends count and the anchor may lie above or below the cursor: anchor 7 and cursor 3 give 5
  // rows.
  int rows =
      (r->anchor_row > r->cur_row ? r->anchor_row - r->cur_row : r->cur_row - r->anchor_row) + 1;
  // Arguments 2 and 3 ask for the first and last column of the range, both included, so columns 2
  // to 4 count as 3.
  int cols = gui_copy_range(3) - gui_copy_range(2) + 1;
  char text[64];
  snprintf(text, sizeof(text), "%d \xC3\x97 %d selected", rows, cols);
  ShrinkingText(ctx, "status-range", text);
}

}  // namespace

// Passing 0 returns to the system clock.
void gui_test_wall_clock(int64_t seconds) { g_wall_override = seconds; }

int64_t gui_wall_now(void) {
  return g_wall_override ? g_wall_override : static_cast<int64_t>(time(nullptr));
}

// out must have room for 32 bytes, the size every caller here declares.
void gui_format_count(int64_t value, char* out) {
  std::string s = vantel::GroupDigits(value);
  gui_copy_text(out, 32, s.c_str());
}

void gui_loading_line(hob_ctx* ctx, gui_conn* c) {
  // With two Results panels or several tabs, only the tab that started the request shows its
  // progress.
  if (!c->loading || c->active_tab != c->action_tab) return;
  double elapsed = hob_time(ctx) - c->results_ui.loading_start;
  // Requests that finish within 0.15 seconds never show the line, which avoids a flicker. The
  // redraw request makes sure this check runs again even if no input arrives.
  if (elapsed < 0.15) {
    hob_request_redraw(ctx);
    return;
  }
  char text[160], a[32], b[32];
  const gui_results* r = &c->results;
  if (gui_is_table_tab(c->active_tab)) {
    snprintf(text, sizeof(text), "Loading from the database / %.1f s", elapsed);
  } else if (r->rows > 0 && c->drafts.row_limit > 0) {
    gui_format_count(r->rows, a);
    gui_format_count(c->drafts.row_limit, b);
    snprintf(text, sizeof(text), "Running query / %s of up to %s rows / %.1f s", a, b, elapsed);
  } else if (r->rows > 0) {
    gui_format_count(r->rows, a);
    snprintf(text, sizeof(text), "Running query / %s rows so far / %.1f s", a, elapsed);
  } else {
    snprintf(text, sizeof(text), "Running query / %.1f s", elapsed);
  }
  gui_row_begin(ctx);
  hob_dot_matrix(ctx, 14, nullptr);
  gui_muted_text(ctx, text, 12);
  hob_button_opts o =
      gui_small_button(HOB_BUTTON_GHOST, "\xEE\x85\xA7", "Stop this request (Ctrl+Shift+C)", false);
  if (hob_button(ctx, "Cancel", &o)) gui_post_action(GUI_ACTION_CANCEL_REQUEST);
  hob_close(ctx);
}

void gui_status_line(hob_ctx* ctx, gui_conn* c) {
  gui_row_begin(ctx);
  // The line stays in its pane (a Results split halves it): the paging keeps its width, the
  // texts and buttons left of it take the rest, and of those the texts (the summary and the
  // range size) give way first, ellipsized.
  hob_box_desc left{};
  left.gap = 8;
  left.cross_align = HOB_ALIGN_CENTER;
  left.width = hob_size{HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &left);
  // The open parent is the row begun just above. Clipping it keeps buttons that do not fit from
  // being drawn over the paging.
  if (hob_node* n = hob_node_at(ctx, hob_open_parent(ctx))) n->flags |= HOB_NODE_CLIP;
  char summary[256];
  // Summary starts the text and Extras continues it, so their order is fixed. The buffer is as
  // large as the one in shrinkingText, so nothing more is cut there.
  Summary(c, summary, sizeof(summary));
  Extras(c, summary, sizeof(summary));
  ShrinkingText(ctx, "status-summary", summary);
  hob_tooltip(ctx, PlanGraph(c) ? "Click a plan node or use Up/Down. Raw plan preserves the "
                                  "original database output."
                   : c->results.view == 4
                       ? "Read-only DDL. Select text and Ctrl+C to copy; t returns to Data."
                       : "Drag or Shift+click to select a range; v toggles visual selection. "
                         "Copy uses escaped display TSV; NULL = \\N; clipped cells are refused. "
                         "In query results, header clicks sort the loaded rows only.");
  CacheAge(ctx, c);
  if (TableData(c)) {
    CountRows(ctx, c);
    OrderMenu(ctx, c);
  }
  ExploreMenu(ctx, c);
  RangeSize(ctx, c);
  hob_close(ctx);
  // Paging stands outside the clipped row, which is what keeps it visible in a narrow pane. Only
  // table data is read in pages, so other views leave it out.
  if (TableData(c)) {
    gui_row_begin(ctx);
    Paging(ctx, c);
    hob_close(ctx);
  }
  hob_close(ctx);
}
