// The "Schema ER diagram" dialog: the catalog's tables and declared foreign keys as a graph, a
// filterable table list and the relationships of the selected table; any table opens in a tab.
#include <stdio.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/explorer/explorer.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_shell.h"
#include "gui/gui_structure.h"
#include "hob/views/hob_chart.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Keeps one global graph, g_er, that the driver fills and the dialog draws. Loading goes in order:
// gui_er_start opens the dialog, gui_er_reset ends the loading state and empties the graph, then
// nodes are added, then the edges that refer to them by index. The graph, the table list and the
// footer share one selection, and each can choose a table through OpenNode, which stores its key,
// closes the dialog and sets an action. gui_er_open_index then shows that table in a tab.
constexpr int kNodes = 128;
// gui_er_edge ignores edges past this count.
constexpr int kEdges = 512;

struct ErNode {
  // The key is what to_open receives when the table is chosen; the label is only shown and
  // searched.
  char key[512], label[160];
};
struct ErEdge {
  // Indices into ErState::nodes, checked when the edge is added. They hold only until the nodes
  // are next emptied.
  int32_t from, to;
  char from_column[128], to_column[128];
};
struct ErState {
  // seen records that the dialog was drawn since it last closed, so the focus is returned once.
  uint8_t open, loading, truncated, seen;
  ErNode nodes[kNodes];
  int32_t node_count;
  ErEdge edges[kEdges];
  int32_t edge_count;
  int32_t selected;
  char error[512], filter[128], to_open[512];
  double last_click;
  int32_t last_clicked;
  uint32_t graph_id;  // the graph widget's id in the last frame that drew it
};

// Zero is a valid node index, so a plainly zeroed state would start with the first table selected.
// Both indices start at -1 for none.
ErState g_er = [] {
  ErState s{};
  s.selected = s.last_clicked = -1;
  return s;
}();

// Sets the two open flags together. gui_er_dialog takes a cleared modal flag as a request to
// close, so setting only g_er.open would shut the dialog on its next frame.
void SetOpen(gui_conn* c, bool open) {
  g_er.open = open;
  if (c) c->modal[GUI_MODAL_ER] = open;
}

// Chooses node i: its key becomes the table to open, the dialog closes and the driver is asked.
void OpenNode(gui_conn* c, int i) {
  if (i < 0 || i >= g_er.node_count) return;
  // The key is copied because the action is handled later, when the nodes may have been replaced.
  gui_copy_text(g_er.to_open, sizeof(g_er.to_open), g_er.nodes[i].key);
  SetOpen(c, false);
  c->action = GUI_ACTION_OPEN_ER_TABLE;  // stored directly
}

}  // namespace

void gui_er_start(gui_conn* c) {
  SetOpen(c, true);
  g_er.loading = 1;
  g_er.node_count = g_er.edge_count = 0;
  g_er.truncated = 0;
  g_er.error[0] = g_er.filter[0] = g_er.to_open[0] = 0;
  g_er.selected = g_er.last_clicked = -1;
}

// Call this before the new nodes and edges. The selection is an index into the old nodes, so it
// goes with them, while the filter text stays and applies to the new list. A null error counts as
// none.
void gui_er_reset(int truncated, const char* error) {
  g_er.loading = 0;
  g_er.truncated = truncated != 0;
  g_er.node_count = g_er.edge_count = 0;
  g_er.selected = g_er.last_clicked = -1;
  g_er.to_open[0] = 0;
  gui_copy_text(g_er.error, sizeof(g_er.error), error ? error : "");
}

void gui_er_node(const char* key, const char* label) {
  // A skipped node takes no index. If the second of three keys is empty, the third becomes node 1,
  // and edges must use that number.
  if (!key || !key[0] || g_er.node_count >= kNodes) return;
  ErNode* n = &g_er.nodes[g_er.node_count++];
  gui_copy_text(n->key, sizeof(n->key), key);
  // A missing or empty label falls back to the key, so every row has a text.
  gui_copy_text(n->label, sizeof(n->label), label && label[0] ? label : key);
}

void gui_er_edge(int from, int to, const char* from_column, const char* to_column) {
  // Both ends must already be stored as nodes; an edge added before its nodes is dropped.
  if (from < 0 || to < 0 || from >= g_er.node_count || to >= g_er.node_count ||
      g_er.edge_count >= kEdges)
    return;
  ErEdge* e = &g_er.edges[g_er.edge_count++];
  e->from = from;
  e->to = to;
  gui_copy_text(e->from_column, sizeof(e->from_column), from_column ? from_column : "");
  gui_copy_text(e->to_column, sizeof(e->to_column), to_column ? to_column : "");
}

const char* gui_er_selected_table(void) { return g_er.to_open; }
int gui_er_node_count(void) { return g_er.node_count; }
uint32_t gui_er_graph_id(void) { return g_er.graph_id; }
int gui_er_edge_count(void) { return g_er.edge_count; }
int gui_er_selected(void) { return g_er.selected; }
void gui_er_select(int node) { g_er.selected = node >= 0 && node < g_er.node_count ? node : -1; }

// Writes node indices to out, which needs room for node_count entries, and returns how many it
// wrote. A null filter is treated as an empty one.
int gui_er_filtered(const char* filter, int* out) {
  int scores[kNodes];
  for (int i = 0; i < g_er.node_count; ++i) {
    int a = hob_fuzzy_match(g_er.nodes[i].label, filter ? filter : "");
    int b = hob_fuzzy_match(g_er.nodes[i].key, filter ? filter : "");
    // The better of label and key counts; a node is left out only when both scores are negative.
    scores[i] = a > b ? a : b;
  }
  int n = 0;
  for (int i = 0; i < g_er.node_count; ++i)
    if (scores[i] >= 0) out[n++] = i;
  // Highest score first, ties in node order (a stable insertion sort).
  for (int i = 1; i < n; ++i) {
    // Moves v left past strictly lower scores only. Scores 5, 9, 5 for nodes 0, 1, 2 give the
    // order 1, 0, 2.
    int v = out[i], j = i - 1;
    while (j >= 0 && scores[out[j]] < scores[v]) {
      out[j + 1] = out[j];
      --j;
    }
    out[j + 1] = v;
  }
  return n;
}

int gui_er_list_click(int node, double t) {
  if (node < 0 || node >= g_er.node_count) return 0;
  // The second click must hit the same node within 0.4 seconds, and the node must still be
  // selected. Clicks at 10.0 and 10.3 open the table; clicks at 10.0 and 10.5 only select it.
  bool second = g_er.selected == node && g_er.last_clicked == node && t - g_er.last_click <= 0.4;
  g_er.selected = node;
  g_er.last_clicked = node;
  g_er.last_click = t;
  if (!second) return 0;
  if (g_gui.target) OpenNode(g_gui.target, node);
  return 1;
}

// Takes an index into the explorer's tables, not a node index. Returns the tab, or -1 when there
// is no target, the index is out of range or no tab could be opened.
int gui_er_open_index(int table) {
  gui_conn* c = g_gui.target;
  if (!c || table < 0 || table >= c->explorer_table_count) return -1;
  c->explorer_cursor = table;
  int tab = gui_table_tab_open(nullptr, table);
  if (tab < 0) return -1;
  // The tab's own results view becomes current before c->results is written below, so the table
  // name and index are set after the swap.
  c->results_current = c->tabs[tab].results_view;
  gui_results_swap(c->results_current);
  gui_result_tab(tab, 0);
  c->results.catalog_table = table;
  const char* key = g_er.to_open;
  if (key[0]) gui_copy_text(c->results.table, sizeof(c->results.table), key);
  // A title the tab already has is kept; the key only fills an empty one.
  if (!c->tabs[tab].title[0] && key[0])
    gui_copy_text(c->tabs[tab].title, sizeof(c->tabs[tab].title), key);
  c->focused_panel = c->results_current ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
  // Rows are requested only when the tab has nothing loaded yet.
  if (!c->tabs[tab].extra.loaded[0]) gui_post_action(GUI_ACTION_BROWSE_TABLE);
  return tab;
}

namespace {

void Muted(hob_ctx* ctx, const char* text) { gui_muted_text(ctx, text, 13); }

// Gives the table list and the edge list the same height: 96 in a window 600 high, 130 at 700, 180
// from 760 up.
float ListHeight(float h) { return h < 680 ? 96.0f : h < 760 ? 130.0f : 180.0f; }

void Graph(hob_ctx* ctx, gui_conn* c, float window_h) {
  hob_graph_node nodes[kNodes];
  hob_graph_edge edges[kEdges];
  for (int i = 0; i < g_er.node_count; ++i) nodes[i] = {g_er.nodes[i].label, nullptr, 0};
  for (int i = 0; i < g_er.edge_count; ++i)
    edges[i] = {static_cast<uint32_t>(g_er.edges[i].from), static_cast<uint32_t>(g_er.edges[i].to)};
  hob_graph_opts o{};
  o.width = {HOB_SIZE_GROW, 1};
  o.height = window_h < 680 ? 160.0f : window_h < 760 ? 220.0f : 300.0f;
  o.wheel_needs_ctrl = 1;
  // The widget gets the address of the shared selection, so the graph and the list below work on
  // the same value.
  o.selected = &g_er.selected;
  g_er.graph_id = hob_id(ctx, "er-diagram-graph");
  hob_graph_result r =
      hob_graph(ctx, "er-diagram-graph", nodes, g_er.node_count, edges, g_er.edge_count, &o);
  if (r.activated >= 0 && r.activated < g_er.node_count) OpenNode(c, r.activated);
}

void TableList(hob_ctx* ctx, float window_h) {
  hob_box_desc left{};
  left.gap = 6;
  left.width = {HOB_SIZE_FIXED, 310};
  (void)hob_column_begin(ctx, &left);
  hob_text_field_opts f{};
  f.placeholder = "Filter tables";
  f.size = 1;
  (void)hob_search_field(ctx, "er-table-search", g_er.filter, sizeof(g_er.filter), &f);
  hob_box_desc list{};
  list.name = "er-table-list";
  list.scroll_y = 1;
  list.gap = 2;
  list.width = {HOB_SIZE_GROW, 1};
  list.height = {HOB_SIZE_FIXED, ListHeight(window_h)};
  (void)hob_column_begin(ctx, &list);
  int order[kNodes];
  int n = gui_er_filtered(g_er.filter, order);
  // Push and pop test the same text. Nothing between them changes the filter, so they stay paired.
  if (g_er.filter[0]) hob_highlight_push(ctx, g_er.filter);
  for (int k = 0; k < n; ++k) {
    int i = order[k];
    // The node index as id keeps tables with equal labels apart and stays with a row when the
    // filter reorders the list.
    hob_push_id_int(ctx, i);
    hob_button_opts b{};
    b.variant = g_er.selected == i ? HOB_BUTTON_PRIMARY : HOB_BUTTON_GHOST;
    b.size = HOB_BUTTON_SMALL;
    b.fill_width = 1;
    bool clicked = hob_button(ctx, g_er.nodes[i].label, &b) != 0;
    hob_pop_id(ctx);
    // A double click has closed the dialog by now, so the remaining rows are skipped. The id is
    // already popped and the columns are still closed below.
    if (clicked && gui_er_list_click(i, hob_time(ctx))) break;
  }
  if (g_er.filter[0]) hob_highlight_pop(ctx);
  if (n == 0) Muted(ctx, g_er.node_count ? "No matching tables." : "No tables.");
  hob_close(ctx);
  hob_close(ctx);
}

void EdgeButton(hob_ctx* ctx, int node, const char* column, int* open) {
  // Fits the longest case: 159 bytes of label, a dot and 127 of column name make 287.
  char text[320];
  snprintf(text, sizeof(text), "%s.%s", g_er.nodes[node].label, column);
  hob_button_opts b{};
  b.variant = HOB_BUTTON_GHOST;
  b.size = HOB_BUTTON_SMALL;
  b.tooltip = "Open this table";
  if (hob_button(ctx, text, &b)) *open = node;
}

void EdgeList(hob_ctx* ctx, gui_conn* c, float window_h) {
  hob_box_desc right{};
  right.gap = 6;
  right.width = {HOB_SIZE_GROW, 1};
  (void)hob_column_begin(ctx, &right);
  // A local copy limited to valid nodes, since it is used below to index the labels.
  int sel = g_er.selected >= 0 && g_er.selected < g_er.node_count ? g_er.selected : -1;
  hob_box_desc head{};
  head.gap = 8;
  head.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &head);
  char title[200];
  if (sel < 0)
    snprintf(title, sizeof(title), "Foreign-key relationships");
  else
    snprintf(title, sizeof(title), "Relationships involving %s", g_er.nodes[sel].label);
  hob_text_style ts{};
  ts.size = 13;
  (void)hob_text_styled(ctx, title, &ts);
  // Clearing sel along with the shared selection makes the list below show all edges in this
  // frame; the title drawn above changes on the next.
  if (sel >= 0 && hob_link(ctx, "Show all")) g_er.selected = sel = -1;
  hob_close(ctx);
  hob_box_desc list{};
  list.name = "er-edge-list";
  list.scroll_y = 1;
  list.gap = 2;
  list.width = {HOB_SIZE_GROW, 1};
  list.height = {HOB_SIZE_FIXED, ListHeight(window_h)};
  (void)hob_column_begin(ctx, &list);
  int shown = 0, open = -1;
  for (int i = 0; i < g_er.edge_count; ++i) {
    const ErEdge& e = g_er.edges[i];
    // With a selection, an edge stays if either end is the selected table. A table that refers to
    // itself is listed once.
    if (sel >= 0 && e.from != sel && e.to != sel) continue;
    ++shown;
    hob_push_id_int(ctx, i);
    hob_box_desc row{};
    row.gap = 4;
    row.cross_align = HOB_ALIGN_CENTER;
    (void)hob_row_begin(ctx, &row);
    // Both buttons of a row can have the same text when a key points back to its own column, so
    // each end gets its own id scope.
    hob_push_id(ctx, "from");
    EdgeButton(ctx, e.from, e.from_column, &open);
    hob_pop_id(ctx);
    (void)hob_icon(ctx, "\xEE\x81\x89", 12, HOB_TOKEN(HOB_COL_TEXT_MUTED));
    hob_push_id(ctx, "to");
    EdgeButton(ctx, e.to, e.to_column, &open);
    hob_pop_id(ctx);
    hob_close(ctx);
    hob_pop_id(ctx);
  }
  if (shown == 0)
    Muted(ctx, g_er.edge_count ? "No foreign keys for the selected table."
                               : "No declared foreign keys found.");
  hob_close(ctx);
  hob_close(ctx);
  // Opening waits until the rows and columns are closed, so the loop never runs on after the
  // dialog has been shut.
  if (open >= 0) OpenNode(c, open);
}

void Content(hob_ctx* ctx, gui_conn* c, float window_h) {
  if (g_er.loading) {
    Muted(ctx, "Loading schema foreign keys...");
    return;
  }
  if (g_er.error[0]) {
    hob_alert_opts a{};
    a.kind = 4;
    a.body = g_er.error;
    (void)hob_alert(ctx, "Cannot load ER diagram", &a);
    return;
  }
  if (g_er.truncated) {
    hob_alert_opts a{};
    a.kind = 3;
    // The number in this text has to match kNodes, where gui_er_node stops adding.
    a.body = "Showing the first 128 catalog tables.";
    (void)hob_alert(ctx, "Catalog truncated", &a);
  }
  char counts[96];
  snprintf(counts, sizeof(counts), "%d tables, %d foreign-key relationships", g_er.node_count,
           g_er.edge_count);
  Muted(ctx, counts);
  if (g_er.node_count == 0)
    Muted(ctx, "No tables found in the active catalog.");
  else
    Graph(ctx, c, window_h);
  // Activating a node in the graph may just have closed the dialog; the lists are then skipped.
  // The same test follows the table list, where a double click can close it.
  if (!g_er.open) return;
  hob_box_desc row{};
  row.gap = 12;
  row.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &row);
  TableList(ctx, window_h);
  if (g_er.open) EdgeList(ctx, c, window_h);
  hob_close(ctx);
}

}  // namespace

void gui_er_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  if (g_er.open && !c->modal[GUI_MODAL_ER]) g_er.open = 0;  // closed from outside
  if (!g_er.open) {
    if (g_er.seen && c->return_focus) hob_set_focus(ctx, c->return_focus);
    g_er.seen = 0;
    return;
  }
  g_er.seen = 1;
  float window_h = hob_viewport_size(ctx).y;
  hob_modal_opts o{};
  o.width = 920;
  o.description =
      "Declared foreign-key relationships across the active catalog. Ctrl+wheel zooms, drag "
      "pans; double-click a node to open its table.";
  // A local flag, so that closing goes through SetOpen below and clears both flags together.
  uint8_t open = 1;
  if (hob_modal(ctx, "Schema ER diagram", &open, &o)) {
    Content(ctx, c, window_h);
    hob_modal_footer(ctx);
    hob_button_opts r{};
    r.disabled = g_er.loading || c->busy;
    if (hob_button(ctx, "Refresh##er", &r)) {
      // Set at once, so the next frame shows the loading text and the button stays disabled until
      // gui_er_reset. The old nodes remain stored until then.
      g_er.loading = 1;
      g_er.error[0] = 0;
      gui_post_action(GUI_ACTION_LOAD_ER_DIAGRAM);
    }
    if (hob_button(ctx, "Close##er", nullptr)) open = 0;
    hob_button_opts go{};
    go.variant = HOB_BUTTON_PRIMARY;
    // The range test matches the one in OpenNode, so the button is enabled only when a click can
    // open something.
    go.disabled = g_er.loading || g_er.selected < 0 || g_er.selected >= g_er.node_count;
    if (hob_button(ctx, "Open selected table", &go)) OpenNode(c, g_er.selected);
    hob_modal_footer_end(ctx);
    hob_modal_end(ctx);
  }
  // Skipped when OpenNode has already closed the dialog in this frame. The focus goes back on the
  // next call, through the closed branch at the top.
  if (!open && g_er.open) SetOpen(c, false);
}
