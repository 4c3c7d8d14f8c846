// Drawing one chat item of the agent panel, with its table, chart or graph.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "gui/agent/agent_internal.h"
#include "gui/gui_action_codes.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/views/hob_chart.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws one entry of the target connection's chat from its index. gui_agent_item_draw opens a
// named column, pushes that name as id scope and picks a drawing by the item's kind; steps,
// proposals and running calls have their own functions, and a step's result goes through
// Attachment to a chart or a table. The interface is rebuilt each frame, so whatever must last,
// such as expanded, dismissed, started or the chosen view, lives in the item itself. Buttons that
// need work done elsewhere set agent.selected where an item must be named and then leave an action
// code.
constexpr const char* kExpandIcon = "\xee\x81\xaf";    // U+E06F
constexpr const char* kCollapseIcon = "\xee\x81\xad";  // U+E06D
constexpr const char* kCancelIcon = "\xee\x82\x84";    // U+E084

// The first line of a text, cut at limit bytes with "..." when longer or when more lines follow.
std::string FirstLine(const char* text, size_t limit) {
  const char* end = strchr(text, '\n');
  size_t n = end ? (size_t)(end - text) : strlen(text);
  // A single newline at the end does not count as more text: "a\n" gives "a", while "a\nb" gives
  // "a...".
  bool more = end && end[1];
  // The cut moves back over UTF-8 continuation bytes, so a character is never split. The dots come
  // on top of the limit, so the result can be limit + 3 bytes long.
  if (n > limit) {
    n = limit;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) --n;
    more = true;
  }
  std::string s(text, n);
  if (more) s += "...";
  return s;
}

// Keeps the last line that is not empty while walking the text: "a\nb\n\n" gives "b". Text with no
// such line gives an empty string.
std::string LastLine(const char* text, size_t limit) {
  const char* best = nullptr;
  size_t best_n = 0;
  const char* p = text;
  while (*p) {
    const char* end = strchr(p, '\n');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n > 0) {
      best = p;
      best_n = n;
    }
    // The newline is stepped over only when there was one; otherwise p would pass the terminator.
    p += n + (end ? 1 : 0);
  }
  if (!best) return "";
  // Copied out first, because FirstLine would otherwise see the lines after it and add dots for
  // them.
  std::string line(best, best_n);
  return FirstLine(line.c_str(), limit);
}

// Decides whether a step's input is shown as SQL or as plain text. Names must match exactly, so a
// new tool that takes SQL has to be added here.
bool SqlTool(const char* name) {
  static const char* const kTools[] = {"run_query",    "explain",       "explain_analyze",
                                       "render_chart", "propose_write", "draft_sql"};
  for (const char* t : kTools)
    if (strcmp(t, name) == 0) return true;
  return false;
}

void Chip(hob_ctx* ctx, const char* text, uint32_t tone) {
  hob_chip_opts o{};
  o.tone = tone;
  o.size = 1;
  hob_chip(ctx, text, &o);
}

void Row(hob_ctx* ctx) {
  hob_box_desc d{};
  d.gap = 8;
  d.cross_align = HOB_ALIGN_CENTER;
  d.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &d);
}

void Spinner(hob_ctx* ctx) {
  int32_t i = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, 12}, {HOB_SIZE_FIXED, 12});
  hob_node* n = hob_node_at(ctx, i);
  n->align_self = HOB_ALIGN_CENTER;
  // The paint data comes from the context's arena, not the stack, because the node keeps the
  // pointer after this function returns.
  auto* d =
      static_cast<hob_spinner_paint_data*>(hob_arena_alloc(ctx, sizeof(hob_spinner_paint_data)));
  d->color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  n->render_fn = hob_spinner_paint;
  n->render_data = d;
}

// "%.0f" with thousands separators for whole numbers below 1e15, else "%.2f".
std::string MetricValue(double v) {
  char buf[64];
  // Infinity fails the size test and NaN fails the equality, so both end in the "%.2f" form below.
  if (v == floor(v) && fabs(v) < 1e15) {
    snprintf(buf, sizeof(buf), "%.0f", fabs(v));
    std::string digits(buf), out;
    // The digits before the first comma: 1234567 has 7 digits, so lead is 1 and commas go before
    // positions 1 and 4, giving "1,234,567". With 6 digits lead is 0, and the i > 0 test keeps a
    // comma off the front.
    int lead = (int)digits.size() % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (int)(i - (size_t)lead) % 3 == 0 && (i >= (size_t)lead)) out += ',';
      out += digits[i];
    }
    // The digits were printed without their sign, so that a minus does not shift the grouping; it
    // is put back here.
    return v < 0 ? "-" + out : out;
  }
  snprintf(buf, sizeof(buf), "%.2f", v);
  return buf;
}

// Values lie series after series: point i of series s is values[s * x_count + i]. Attachment calls
// this only with x_count above zero, and the stat cards and the heatmap rely on that when they
// read the last point and the first label.
void ChartView(hob_ctx* ctx, const gui_agent_chart_data& ch) {
  std::vector<const char*> labels((size_t)ch.x_count);
  for (int i = 0; i < ch.x_count; ++i) labels[(size_t)i] = ch.x_labels[i] ? ch.x_labels[i] : "";
  std::vector<hob_chart_series> series((size_t)ch.series);
  for (int s = 0; s < ch.series; ++s)
    series[(size_t)s] = hob_chart_series{ch.names[s], ch.values + s * ch.x_count, ch.x_count, 0};
  hob_chart_opts o{};
  o.height = 170;
  o.x_labels = labels.data();
  o.x_label_count = ch.x_count;
  o.hide_legend = ch.series < 2;
  o.value_format = "%g";
  // Kind 1 is a line chart, 2 a pie, 4 stat cards, 5 a calendar heatmap and 6 a graph. Any other
  // kind becomes bars, stacked for 3.
  switch (ch.kind) {
    case 1:
      (void)hob_line_chart(ctx, "chart", series.data(), ch.series, &o);
      break;
    case 2:
      // A pie shows the first series only, with one slice for each label.
      if (ch.series > 0) hob_pie_chart(ctx, "chart", ch.values, labels.data(), ch.x_count, &o);
      break;
    case 4: {
      hob_box_desc d{};
      d.gap = 8;
      d.wrap = 1;
      d.width = {HOB_SIZE_GROW, 1};
      (void)hob_row_begin(ctx, &d);
      for (int s = 0; s < ch.series; ++s) {
        const float* v = ch.values + s * ch.x_count;
        double last = v[ch.x_count - 1];
        hob_stat_card_opts so{};
        // Change in percent against the point before: 80 then 100 gives 25. Dividing by the
        // absolute value keeps the direction right below zero, so -50 then -25 gives 50 and not
        // -50. A previous value of zero is skipped to avoid the division.
        if (ch.x_count >= 2 && v[ch.x_count - 2] != 0)
          so.change = (float)((last - v[ch.x_count - 2]) / fabs(v[ch.x_count - 2]) * 100);
        if (ch.x_count >= 2) {
          so.series = v;
          so.series_count = ch.x_count;
        }
        // A lone card fills the row; several get a fixed width each and wrap.
        so.width = ch.series == 1 ? hob_size{HOB_SIZE_GROW, 1} : hob_size{HOB_SIZE_FIXED, 150};
        // The index keeps the cards' ids apart even when two series share a name.
        hob_push_id_int(ctx, s);
        hob_stat_card(ctx, ch.names[s], MetricValue(last).c_str(), &so);
        hob_pop_id(ctx);
      }
      hob_close(ctx);
      if (ch.x_count >= 2) {
        char line[512];
        snprintf(line, sizeof(line), "Latest: %s, compared with %s.",
                 labels[(size_t)ch.x_count - 1], labels[(size_t)ch.x_count - 2]);
        gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
      }
      break;
    }
    case 5: {
      hob_civil_date first{1970, 1, 1};
      // Only the first label is read as a date; the days after it follow from the position of
      // their values. A failed parse may already have written the year or month, so the whole date
      // is set back.
      if (sscanf(labels[0], "%d-%d-%d", &first.year, &first.month, &first.day) != 3)
        first = {1970, 1, 1};
      hob_heatmap_opts ho{};
      ho.label = ch.series > 0 ? ch.names[0] : nullptr;
      ho.format = "%g";
      if (ch.series > 0)
        (void)hob_calendar_heatmap(ctx, "chart", &first, ch.values, ch.x_count, &ho);
      break;
    }
    case 6: {
      std::vector<hob_graph_node> nodes((size_t)ch.x_count);
      for (int i = 0; i < ch.x_count; ++i)
        nodes[(size_t)i] = hob_graph_node{labels[(size_t)i], nullptr, 0};
      // Edge ends are stored as flat pairs: edge 3 uses entries 6 and 7. The series values are not
      // used for a graph.
      std::vector<hob_graph_edge> edges((size_t)ch.edges);
      for (int e = 0; e < ch.edges; ++e)
        edges[(size_t)e] = hob_graph_edge{ch.edge_ends[2 * e], ch.edge_ends[2 * e + 1]};
      hob_graph_opts go{};
      go.height = 260;
      go.wheel_needs_ctrl = 1;
      (void)hob_graph(ctx, "chart", nodes.data(), ch.x_count, edges.data(), ch.edges, &go);
      break;
    }
    default:
      o.stacked = ch.kind == 3;
      (void)hob_bar_chart(ctx, "chart", series.data(), ch.series, &o);
      break;
  }
}

// Cells are stored row by row with the column titles as row 0, so data rows run from 1 to t.rows.
// With 3 columns, row 2 and column 1 is cells[7].
void TableView(hob_ctx* ctx, const gui_agent_table_data& t) {
  std::vector<hob_table_col> cols((size_t)t.cols);
  for (int i = 0; i < t.cols; ++i) cols[(size_t)i] = hob_table_col{t.cells[i], {}, 0, 0};
  hob_table_opts o{};
  // Room for the title row and the data rows: 3 rows give 148. The cap of 260 takes over from 7
  // rows on, where the sum would be 292.
  float h = (float)(t.rows + 1) * 36 + 4;
  o.height = {HOB_SIZE_FIXED, h > 260 ? 260 : h};
  o.compact = 1;
  (void)hob_table_begin_cols(ctx, "table", cols.data(), t.cols, &o);
  for (int r = 1; r <= t.rows; ++r) {
    (void)hob_table_row(ctx, 0);
    for (int c = 0; c < t.cols; ++c) (void)hob_table_next_cell(ctx, t.cells[r * t.cols + c]);
  }
  hob_table_end(ctx);
  if (t.rows < t.loaded) {
    char line[160];
    snprintf(line, sizeof(line), "Showing %d of %d loaded rows. Open in Results for all of them.",
             t.rows, t.loaded);
    gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  }
}

void Attachment(hob_ctx* ctx, gui_agent_item* it) {
  gui_agent_chart_data& ch = it->chart;
  bool chart = ch.x_count > 0;
  // The switch is offered only when the item has both a chart and a table. It writes ch.view in
  // place, and the choice below reads it in the same frame.
  if (chart && it->table.cols > 0) {
    Row(ctx);
    gui_agent_text(ctx, ch.caption, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    hob_spacer(ctx);
    static const char* const kViews[] = {"Chart", "Table"};
    hob_segmented_opts so{};
    so.size = 1;
    (void)hob_segmented(ctx, "view", kViews, 2, &ch.view, &so);
    hob_close(ctx);
  }
  // A chart without a table is drawn whatever view says, as there is no switch to bring it back.
  if (chart && (ch.view == 0 || it->table.cols == 0))
    ChartView(ctx, ch);
  else if (it->table.cols > 0)
    TableView(ctx, it->table);
}

// Draws a finished tool call: title holds its input and text the line about its outcome. The input
// shows only when expanded, the table or chart also when show_result is set.
void Step(hob_ctx* ctx, gui_conn* c, gui_agent_item* it, int item) {
  Row(ctx);
  hob_button_opts t = gui_small_button(
      HOB_BUTTON_GHOST, nullptr, it->expanded ? "Hide input" : "Show input and result", false);
  t.selected = it->expanded;
  // The icon was chosen before the click is known, so it changes on the next frame, while the code
  // below already follows the new state.
  if (hob_icon_button(ctx, it->expanded ? kCollapseIcon : kExpandIcon, &t))
    it->expanded = !it->expanded;
  Chip(ctx, it->name, it->ok ? 2 : 4);
  gui_agent_text(ctx, FirstLine(it->title, 72).c_str(), 12, HOB_TOKEN(HOB_COL_TEXT));
  hob_close(ctx);
  // Copies the whole input, not the 72 bytes the row shows.
  if (it->expanded) {
    (void)hob_copy_button(ctx, "copy-input", it->title);
    hob_code_block_opts co{};
    co.language = SqlTool(it->name) ? "sql" : "text";
    co.max_height = 220;
    hob_code_block(ctx, "input", it->title, &co);
  }
  gui_agent_text(ctx, it->text, 12, HOB_TOKEN(it->ok ? HOB_COL_TEXT_SECONDARY : HOB_COL_DANGER));
  bool shown = it->expanded || it->show_result;
  bool has_result = it->table.cols > 0 || it->chart.x_count > 0;
  if (has_result && shown) Attachment(ctx, it);
  bool explain = strcmp(it->name, "explain") == 0;
  // An explain step offers its plan view even while collapsed or without a table; other steps need
  // a result on screen. A negative index names nothing to open, so it gets no button.
  if (it->index >= 0 && it->ok && ((has_result && shown) || explain)) {
    if (gui_agent_button(ctx, explain ? "Open plan view" : "Open in Results", HOB_BUTTON_OUTLINE,
                         c->busy, c->busy ? "Wait for the running query to end" : nullptr)) {
      // Set before the action is stored, because gui_agent_selected is how the action's handler
      // learns which item was meant.
      c->agent.selected = it->index;
      gui_agent_store(GUI_ACTION_SHOW_AGENT_ITEM);
    }
  }
  (void)item;
}

// Draws a SQL draft or a proposed write. A dismissed write keeps its SQL and its copy buttons but
// loses Review write, Dismiss and the write mode hint.
void Proposal(hob_ctx* ctx, gui_conn* c, gui_agent_item* it) {
  gui_agent_card(ctx);
  bool write = it->kind == GUI_ITEM_WRITE;
  Chip(ctx,
       !write          ? "SQL draft"
       : it->dismissed ? "Proposed write, dismissed"
                       : "Proposed write, not run",
       write ? 3 : 8);
  hob_code_block_opts co{};
  co.language = "sql";
  co.max_height = 220;
  hob_code_block(ctx, "sql", it->title, &co);
  if (it->text[0]) gui_agent_text(ctx, it->text, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  Row(ctx);
  if (write && !it->dismissed) {
    // A non-null reason both disables the button and serves as its tooltip, so the two cannot
    // disagree.
    const char* held = gui_agent_review_held(c);
    if (gui_agent_button(ctx, "Review write", HOB_BUTTON_PRIMARY, held != nullptr,
                         held ? held
                              : "Opens Confirm database write. Nothing runs until you click "
                                "Execute and commit.")) {
      c->agent.selected = it->index;
      // Records the control that had the focus before the review opens.
      c->return_focus = hob_focused_id(ctx);
      gui_post_action(GUI_ACTION_REVIEW_AGENT_WRITE);
    }
    hob_button_opts d{};
    d.size = HOB_BUTTON_SMALL;
    d.variant = HOB_BUTTON_GHOST;
    if (hob_button(ctx, "Dismiss", &d)) it->dismissed = 1;
  }
  hob_button_opts s{};
  s.size = HOB_BUTTON_SMALL;
  s.variant = HOB_BUTTON_OUTLINE;
  s.disabled = c->busy;
  if (s.disabled) s.tooltip = "Wait for the running statement to end.";
  if (hob_button(ctx, write ? "Copy to scratchpad" : "Review in scratchpad", &s)) {
    c->return_focus = hob_focused_id(ctx);
    gui_agent_open_proposal(c, it->title);
  }
  (void)hob_copy_button(ctx, "copy-sql", it->title);
  hob_close(ctx);
  if (write && !it->dismissed && !c->writing)
    gui_agent_text(ctx,
                   "Turn write mode ON in the toolbar to review and run it. Nothing runs without "
                   "your confirmation.",
                   12, HOB_TOKEN(HOB_COL_WARNING));
  hob_card_end(ctx);
}

void Running(hob_ctx* ctx, gui_conn* c, gui_agent_item* it) {
  gui_agent_record* a = &c->agent;
  // WriteApproval shows this same statement in its dialog while it waits, so the row is left out.
  if (strcmp(it->name, "propose_write") == 0 && a->pending && a->write) return;
  // Zero means not started. At time zero a tiny value is stored instead, as zero would restart the
  // count on the next frame.
  if (it->started <= 0) it->started = hob_time(ctx) > 0 ? hob_time(ctx) : 1e-9;
  Row(ctx);
  Spinner(ctx);
  Chip(ctx, it->name, 0);
  gui_agent_text(ctx, FirstLine(it->title, 60).c_str(), 12, HOB_TOKEN(HOB_COL_TEXT));
  char elapsed[32];
  snprintf(elapsed, sizeof(elapsed), "%.0fs", hob_time(ctx) - it->started);
  gui_agent_text(ctx, elapsed, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  // No cancel while an approval waits; the answer to that approval decides the step.
  if (c->agent_running && !a->pending) {
    hob_spacer(ctx);
    hob_button_opts o = gui_small_button(HOB_BUTTON_GHOST, nullptr,
                                         "Cancel this step; the agent goes on without it", false);
    if (hob_icon_button(ctx, kCancelIcon, &o)) gui_agent_store(GUI_ACTION_CANCEL_AGENT_STEP);
  }
  hob_close(ctx);
}

}  // namespace

void gui_agent_text(hob_ctx* ctx, const char* text, float size, uint32_t color) {
  hob_text_style s{};
  s.size = size;
  s.color = color;
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text ? text : "", &s);
}

void gui_agent_item_draw(hob_ctx* ctx, int item) {
  gui_conn* c = g_gui.target;
  // Indexes come from outside this function, so one that no longer fits the chat draws nothing.
  if (!ctx || !c || item < 0 || item >= c->agent.count) return;
  gui_agent_item* it = &c->agent.items[item];
  char id[32];
  // Items in the panel builds the same name to find where this item was last laid out; changing
  // one without the other breaks its skipping of distant items.
  snprintf(id, sizeof(id), "agent-item-%d", item);
  hob_box_desc d{};
  d.name = id;
  d.gap = 6;
  d.width = {HOB_SIZE_GROW, 1};
  if (it->kind == GUI_ITEM_QUESTION) {
    d.background = HOB_TOKEN(HOB_COL_FIELD);
    d.border_width = 1;
    d.padding = 10;
    d.radius = 10;
  }
  (void)hob_column_begin(ctx, &d);
  // Items reuse ids such as "chart", "table" and "copy-sql"; this scope keeps them apart.
  hob_push_id(ctx, id);
  switch (it->kind) {
    case GUI_ITEM_QUESTION:
      gui_agent_text(ctx, it->text, 13, HOB_TOKEN(HOB_COL_TEXT));
      break;
    case GUI_ITEM_WORKING:
      Row(ctx);
      Spinner(ctx);
      gui_agent_text(ctx, it->text, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
      hob_close(ctx);
      break;
    case GUI_ITEM_STEP:
      Step(ctx, c, it, item);
      break;
    case GUI_ITEM_ANSWER: {
      hob_markdown_opts mo{};
      mo.size = 13;
      mo.length = it->length;
      // Only the last answer of a running turn can still grow. Its copy button waits until the
      // text is complete.
      mo.streaming = c->agent_running && item == c->agent.count - 1;
      hob_markdown_result r = hob_markdown(ctx, "answer", it->text, &mo);
      if (r.hovered_link) hob_tooltip(ctx, r.hovered_link);  // model-written: never followed
      if (!mo.streaming) (void)hob_copy_button(ctx, "copy-answer", it->text);
      break;
    }
    case GUI_ITEM_NOTICE:
      gui_agent_text(ctx, it->text, 12, HOB_TOKEN(HOB_COL_DANGER));
      break;
    case GUI_ITEM_INFO:
      gui_agent_text(ctx, it->text, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
      break;
    case GUI_ITEM_THINKING: {
      Row(ctx);
      hob_button_opts t = gui_small_button(HOB_BUTTON_GHOST, nullptr,
                                           it->expanded ? "Hide thinking" : "Show thinking", false);
      t.selected = it->expanded;
      if (hob_icon_button(ctx, it->expanded ? kCollapseIcon : kExpandIcon, &t))
        it->expanded = !it->expanded;
      gui_agent_text(ctx, "Thinking", 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
      // While collapsed, the last line stands in for the text, so the row moves along as thinking
      // arrives.
      if (!it->expanded)
        gui_agent_text(ctx, LastLine(it->text, 72).c_str(), 12, HOB_TOKEN(HOB_COL_TEXT_MUTED));
      hob_close(ctx);
      if (it->expanded) {
        hob_markdown_opts mo{};
        mo.size = 12;
        mo.length = it->length;
        (void)hob_markdown(ctx, "thinking", it->text, &mo);
      }
      break;
    }
    case GUI_ITEM_DRAFT:
    case GUI_ITEM_WRITE:
      Proposal(ctx, c, it);
      break;
    default:
      Running(ctx, c, it);
      break;
  }
  hob_pop_id(ctx);
  hob_close(ctx);
}
