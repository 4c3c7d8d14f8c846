// The explain view: the plan steps the driver extracted, drawn as a graph of boxes indented by
// depth under a QUERY root with elbow connectors, beside an agent pane with the plan summary and
// per-step explanations.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "hob/core/hob_text.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Keeps the plan of the current connection and draws it. The driver calls gui_plan_reset first,
// since node_count decides which indexes gui_plan_node and gui_plan_step accept, and
// gui_plan_answer before the steps, since it blanks their explanations. Each frame
// gui_explain_view draws from that state: Build gathers positions and text for Paint, while clicks
// and scrolling ask Rect again, so drawing and hit testing agree. Selection, mode and the open tab
// live in the same gui_plan_state.
constexpr float kColumn = 448, kRow = 82, kLeft = 164, kTop = 12, kBoxW = 400, kBoxH = 70;
constexpr int kDetailKeep = 8000;
constexpr const char* kClipNote = "[Detail clipped; see Raw plan for the original]";

// Null while no connection is current; the public calls below test for that before they touch the
// plan.
gui_plan_state* Plan() { return g_gui.target ? &g_gui.target->plan : nullptr; }

// A node_count of -1 (no plan) or 0 lets no index through. The selected step is tested here too,
// because it is not clamped when the same plan gets a smaller node_count.
bool InPlan(const gui_plan_state* p, int index) {
  return index >= 0 && index < p->node_count && index < GUI_PLAN_NODES;
}

// Walks the parent links up to the root, so a top step has depth 0. The limit on d ends the walk
// if the links form a loop, since gui_plan_node checks only the range of a parent.
int Depth(const gui_plan_state* p, int index) {
  int d = 0;
  for (int k = p->nodes[index].parent; k >= 0 && d < GUI_PLAN_NODES; k = p->nodes[k].parent) ++d;
  return d;
}

void Rect(const gui_plan_state* p, int index, float out[4]) {
  if (index < 0) {
    // Up to five steps the root is centred beside the stack: with 3 steps the boxes span 12 to
    // 246, and y = 3 * 41 - 29 = 94 puts the middle of the root at 129. Longer plans keep it at
    // the top.
    float y = p->node_count > 5 ? kTop : static_cast<float>(p->node_count) * 41 - 29;
    out[0] = 16, out[1] = y, out[2] = 100, out[3] = kBoxH;
    return;
  }
  // The depth picks the column and the index picks the row: index 2 at depth 1 lies at x = 448 +
  // 164 = 612, y = 2 * 82 + 12 = 176. That leaves 48 between columns for the connectors and 12
  // between rows.
  out[0] = static_cast<float>(Depth(p, index)) * kColumn + kLeft;
  out[1] = static_cast<float>(index) * kRow + kTop;
  out[2] = kBoxW, out[3] = kBoxH;
}

// What the painter draws, copied into the frame arena.
struct PaintBox {
  // Left, top, width and height relative to the canvas; Paint adds the canvas origin.
  float r[4];
  int32_t parent;
  uint8_t on_path, selected;
  // Both strings are borrowed. A one-line subtitle points straight into the detail of its node, so
  // that text must stay unchanged until the painter has run.
  const char* title;
  const char* subtitle;
};
struct PaintData {
  int32_t count;
  PaintBox* boxes;  // count + 1, the root last
};

// Returns the text itself when it has no line break and a frame copy otherwise. A failed
// allocation gives an empty string, so the result can be drawn without a null check.
const char* FirstLine(hob_ctx* ctx, const char* text) {
  const char* nl = strchr(text, '\n');
  if (!nl) return text;
  size_t n = static_cast<size_t>(nl - text);
  char* out = static_cast<char*>(hob_frame_alloc(ctx, n + 1));
  if (!out) return "";
  memcpy(out, text, n);
  out[n] = 0;
  return out;
}

void Box(hob_ctx* ctx, const float* o, const PaintBox& b) {
  hob_rect r{o[0] + b.r[0], o[1] + b.r[1], b.r[2], b.r[3]};
  float radii[4] = {6, 6, 6, 6};
  hob_draw_rect_border(ctx, r, radii, HOB_TOKEN(b.selected ? 13 : 2),
                       HOB_TOKEN(b.selected ? 35 : 8), 1);
  // Titles and details can be longer than the box; the clip cuts them inside the border and must
  // be popped before the next box is drawn.
  hob_push_clip(ctx, hob_rect{r.x + 10, r.y + 6, r.w - 20, r.h - 12});
  hob_text_draw_cstr(ctx, 1, 13, hob_vec2{r.x + 12, r.y + 12}, HOB_TOKEN(5), b.title, 0);
  hob_text_draw_cstr(ctx, 0, 11, hob_vec2{r.x + 12, r.y + 38}, HOB_TOKEN(6), b.subtitle, 0);
  hob_pop_clip(ctx);
}

void Paint(hob_ctx* ctx, const float* rect, void* user) {
  const PaintData* d = static_cast<const PaintData*>(user);
  float radii[4] = {6, 6, 6, 6};
  hob_draw_rect_border(ctx, hob_rect{rect[0], rect[1], rect[2], rect[3]}, radii, HOB_TOKEN(1),
                       HOB_TOKEN(8), 1);
  const PaintBox& root = d->boxes[d->count];
  for (int i = 0; i < d->count; ++i) {
    const PaintBox& b = d->boxes[i];
    // A top step hangs from the root, which Build stores behind the last step.
    const PaintBox& from = b.parent >= 0 ? d->boxes[b.parent] : root;
    float sx = rect[0] + from.r[0] + from.r[2], sy = rect[1] + from.r[1] + from.r[3] / 2;
    float ex = rect[0] + b.r[0], ey = rect[1] + b.r[1] + b.r[3] / 2;
    // The bend lies halfway between the parent's right edge and the child's left edge. From the
    // root that is (116 + 164) / 2 = 140, in the gap between columns, so the vertical stretch
    // passes beside the boxes. The line stops 6 short of the edge, under the arrow head.
    float mx = (sx + ex) / 2;
    uint32_t color = HOB_TOKEN(b.on_path ? 35 : 10);
    float width = b.on_path ? 1.5f : 1.0f;
    hob_vec2 pts[4] = {{sx, sy}, {mx, sy}, {mx, ey}, {ex - 6, ey}};
    hob_draw_polyline(ctx, pts, 4, width, color, 0);
    for (int k = 0; k <= 8; ++k)  // the arrow head, filled line by line
      hob_draw_line(ctx, hob_vec2{ex, ey}, hob_vec2{ex - 7, ey - 4 + static_cast<float>(k)}, 1.0f,
                    color);
    hob_draw_circle(ctx, hob_vec2{sx, sy}, 3, color);
  }
  Box(ctx, rect, root);
  // Boxes come after the connectors, so they cover any line end that touches them.
  for (int i = 0; i < d->count; ++i) Box(ctx, rect, d->boxes[i]);
}

// Expects a node_count of at least 0, which gui_explain_view ensures. Returns null when the frame
// arena can't supply the memory.
PaintData* Build(hob_ctx* ctx, const gui_plan_state* p) {
  int n = p->node_count;
  auto* d = static_cast<PaintData*>(hob_frame_alloc(ctx, sizeof(PaintData)));
  auto* boxes =
      static_cast<PaintBox*>(hob_frame_alloc(ctx, sizeof(PaintBox) * static_cast<size_t>(n + 1)));
  if (!d || !boxes) return nullptr;
  d->count = n;
  d->boxes = boxes;
  for (int i = 0; i < n; ++i) {
    PaintBox& b = boxes[i];
    Rect(p, i, b.r);
    b.parent = p->nodes[i].parent;
    b.on_path = 0;
    b.selected = i == p->selected;
    b.title = hob_fmt(ctx, "%d  %s", i + 1, p->nodes[i].label);
    // The subtitle is read through the current connection, not through p, so p must be that
    // connection's plan.
    b.subtitle = FirstLine(ctx, gui_plan_box_subtitle(i));
    if (!b.title) b.title = "";
  }
  // Marks the selected step and its ancestors, which highlights the connectors from the root down
  // to it. The guard bounds the walk if the parent links form a loop.
  for (int k = InPlan(p, p->selected) ? p->selected : -1, guard = 0; k >= 0 && guard <= n;
       k = p->nodes[k].parent, ++guard)
    boxes[k].on_path = 1;
  PaintBox& root = boxes[n];
  Rect(p, -1, root.r);
  root.parent = -1;
  root.on_path = root.selected = 0;
  root.title = "QUERY";
  root.subtitle = "Display group";
  return d;
}

void Text(hob_ctx* ctx, const char* text, float size, uint32_t color) {
  hob_text_style s{};
  s.size = size;
  s.color = color;
  (void)hob_text_styled(ctx, text, &s);
}

void SelectNode(gui_plan_state* p, int index) {
  p->selected = index;
  p->analysis_tab = 1;
}

void Graph(hob_ctx* ctx, gui_conn* c, gui_plan_state* p, bool focus) {
  Text(ctx, "Database plan", 13, HOB_TOKEN(5));
  hob_scroll_opts so{};
  so.name = "plan-scroll";
  so.horizontal = 1;
  so.width = {HOB_SIZE_GROW, 1};
  (void)hob_scroll_begin(ctx, &so);
  // The id carries the name of the canvas below; focus, the key handling and the panel's key
  // target all go by it.
  uint32_t gid = hob_id(ctx, "plan-graph");
  int panel = c->results_current == 1 ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
  c->panel_key_id[panel] = gid;
  bool live = !hob_is_disabled(ctx);
  // While the view is disabled the focus request is left pending instead of being used up.
  if (focus && live) {
    hob_set_focus(ctx, gid);
    c->focus_request = -1;
  }
  if (live && hob_focused_id(ctx) == gid && p->node_count > 0) {
    int move = hob_key_consume_count(ctx, HOB_KEY_DOWN, 0) +
               hob_key_consume_count(ctx, GUI_KEY_LETTER('J'), 0) -
               hob_key_consume_count(ctx, HOB_KEY_UP, 0) -
               hob_key_consume_count(ctx, GUI_KEY_LETTER('K'), 0);
    if (move != 0) {
      int n = p->node_count;
      // Wraps at both ends. The added n is needed because % keeps the sign in C++: with 5 steps,
      // going up from 0 gives -1 % 5 = -1, then (-1 + 5) % 5 = 4, the last step.
      SelectNode(p, ((p->selected + move) % n + n) % n);
      p->scroll_to_selected = 1;
    }
    if (hob_key_consume(ctx, GUI_KEY_LETTER('T'), 0)) {
      // Mode 1 is remembered with the plan, so a later gui_plan_reset for the same plan id does
      // not bring the graph back over the data.
      p->mode = 1;
      c->results.plan_shown = 0;
      gui_command_run(ctx, GUI_COMMAND_SHOW_RESULT_DATA);
    }
  }
  float size[2];
  gui_plan_canvas_size(size);
  PaintData* d = Build(ctx, p);
  // Without paint data the canvas still takes its full size, so the scroll area keeps its extent.
  hob_canvas_result res = hob_canvas(ctx, "plan-graph", {HOB_SIZE_FIXED, size[0]},
                                     {HOB_SIZE_FIXED, size[1]}, d ? Paint : nullptr, d, 0);
  if (res.clicked && live) {
    hob_set_focus(ctx, gid);
    // Mouse and box positions are both relative to the canvas. A click on the root or between
    // boxes only moves the focus. Unlike the keys, a click does not request scrolling, so the
    // graph stays put under the pointer.
    for (int i = 0; i < p->node_count; ++i) {
      float r[4];
      Rect(p, i, r);
      if (res.mouse_x >= r[0] && res.mouse_x < r[0] + r[2] && res.mouse_y >= r[1] &&
          res.mouse_y < r[1] + r[3])
        SelectNode(p, i);
    }
  }
  hob_scroll_end(ctx);
  // Runs after the keys, so it aims at the new selection and leaves 24 of space before the box.
  // The flag is cleared only once a valid step was scrolled to.
  if (p->scroll_to_selected && InPlan(p, p->selected)) {
    float r[4];
    Rect(p, p->selected, r);
    hob_scroll_set_y(ctx, "plan-scroll", r[1] - 24);
    hob_scroll_set_x(ctx, "plan-scroll", r[0] - 24);
    p->scroll_to_selected = 0;
    p->analysis_tab = 1;
  }
  gui_muted_text(ctx, "Click a node / Up, Down: select / scroll to explore", 12);
}

// Returns true in the frame the ask button is pressed; nothing is sent from here, the caller has
// to act on it.
bool AgentPane(hob_ctx* ctx, gui_conn* c, gui_plan_state* p, bool busy) {
  (void)c;  // readiness is the current connection's, read through the agent state
  hob_box_desc pane{};
  pane.padding_x = pane.padding_y = 10;
  pane.gap = 8;
  pane.width = {HOB_SIZE_GROW, 1};
  pane.height = {HOB_SIZE_GROW, 1};
  (void)hob_column_begin(ctx, &pane);
  gui_row_begin(ctx);
  Text(ctx, "Agent", 14, HOB_TOKEN(5));
  hob_spacer(ctx);
  hob_button_opts ask = gui_small_button(0, nullptr, nullptr, busy || !gui_agent_ready());
  bool clicked = hob_button(ctx, p->answer[0] ? "Ask again" : "Ask agent", &ask) != 0;
  hob_close(ctx);
  static const char* const kTabs[2] = {"Summary", "Selected step"};
  // The stored tab is brought into range before the two-entry control uses it.
  if (p->analysis_tab > 1 || p->analysis_tab < 0) p->analysis_tab = 0;
  hob_segmented_opts so{};
  so.size = 1;
  (void)hob_segmented(ctx, "plan-analysis", kTabs, 2, &p->analysis_tab, &so);
  hob_scroll_opts sc{};
  sc.name = "plan-analysis-scroll";
  sc.gap = 8;
  sc.width = {HOB_SIZE_GROW, 1};
  (void)hob_scroll_begin(ctx, &sc);
  if (p->error[0]) Text(ctx, p->error, 12, HOB_TOKEN(HOB_COL_DANGER));
  // If the selected index is not in the plan, the step tab falls through to the summary or the
  // hint.
  if (p->analysis_tab == 1 && InPlan(p, p->selected)) {
    const gui_plan_node_record* n = &p->nodes[p->selected];
    Text(ctx, hob_fmt(ctx, "Step %d / %s", p->selected + 1, n->label), 13, HOB_TOKEN(5));
    Text(ctx, n->detail, 12, HOB_TOKEN(5));
    hob_separator(ctx);
    Text(ctx,
         n->analysis[0] ? n->analysis
                        : "Ask the agent for a plain-English explanation of this step. No plan is "
                          "sent until you review and confirm.",
         12, HOB_TOKEN(5));
  } else if (p->answer[0]) {
    hob_markdown_opts mo{};
    (void)hob_markdown(ctx, "plan-summary", p->answer, &mo);
    hob_separator(ctx);
    Text(ctx,
         "Suggestions are hypotheses, not measured gains. The agent never applies index or "
         "schema changes.",
         12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  } else {
    Text(ctx,
         busy ? "The agent is working. Your plan stays here; progress shows in the agent sidebar."
              : "Ask the agent to summarize this plan and suggest improvements. Review the exact "
                "context before sending.",
         12, HOB_TOKEN(5));
  }
  hob_scroll_end(ctx);
  hob_close(ctx);
  return clicked;
}

}  // namespace

void gui_plan_state_clear(gui_plan_state* p) {
  p->plan_id = 0;
  // -1 means no plan at all, while 0 means a plan whose steps could not be listed as boxes.
  p->node_count = -1;
  p->selected = 0;
  p->mode = 0;
  p->analysis_tab = 0;
  p->status[0] = p->answer[0] = p->error[0] = 0;
  for (gui_plan_node_record& n : p->nodes) {
    n.parent = -1;
    n.label[0] = n.detail[0] = n.analysis[0] = 0;
  }
  p->scroll_to_selected = 0;
}

void gui_plan_reset(int plan_id, int node_count, const char* status) {
  gui_plan_state* p = Plan();
  if (!p) return;
  if (node_count > GUI_PLAN_NODES) node_count = GUI_PLAN_NODES;
  if (node_count < -1) node_count = -1;
  // A repeated plan id updates status and count but keeps selection, mode, answers and node texts;
  // only a different id starts afresh.
  if (plan_id != p->plan_id) {
    gui_plan_state_clear(p);
    // A new plan without steps starts in mode 1, so has_plan is set below while plan_shown stays
    // off.
    p->mode = node_count == 0 ? 1 : 0;
  }
  p->plan_id = plan_id;
  p->node_count = node_count;
  gui_copy_text(p->status, sizeof(p->status), status ? status : "");
  gui_results* r = &g_gui.target->results;
  r->has_plan = node_count >= 0;
  r->plan_shown = node_count >= 0 && p->mode == 0;
}

void gui_plan_node(int index, int parent, const char* label, const char* detail) {
  gui_plan_state* p = Plan();
  if (!p || !InPlan(p, index)) return;
  gui_plan_node_record* n = &p->nodes[index];
  // The painter reads the parent's box: a parent outside the plan hangs under the root.
  n->parent = parent >= 0 && parent < p->node_count ? parent : -1;
  gui_copy_text(n->label, sizeof(n->label), label ? label : "");
  if (!detail) detail = "";
  if (strlen(detail) < sizeof(n->detail)) {
    gui_copy_text(n->detail, sizeof(n->detail), detail);
    return;
  }
  // Cuts on a UTF-8 character boundary: while the first dropped byte is a continuation byte, the
  // cut moves back. With a three-byte character at 7999 to 8001, keep goes from 8000 to 7999 and
  // the whole character is dropped. The detail field must hold 8000 + 1 + 47 + 1 = 8049 bytes for
  // the note to fit.
  size_t keep = kDetailKeep;
  while (keep > 0 && (static_cast<unsigned char>(detail[keep]) & 0xC0) == 0x80) --keep;
  snprintf(n->detail, sizeof(n->detail), "%.*s\n%s", static_cast<int>(keep), detail, kClipNote);
}

void gui_plan_step(int index, const char* text) {
  gui_plan_state* p = Plan();
  if (!p || !InPlan(p, index)) return;
  gui_copy_text(p->nodes[index].analysis, sizeof(p->nodes[index].analysis), text ? text : "");
}

// A new summary makes the old step explanations stale, so they are blanked; explanations sent
// before the answer would be lost.
void gui_plan_answer(const char* text) {
  gui_plan_state* p = Plan();
  if (!p) return;
  gui_copy_text(p->answer, sizeof(p->answer), text ? text : "");
  for (gui_plan_node_record& n : p->nodes) n.analysis[0] = 0;
}

// The message stays above both tabs until null or empty text, or a different plan, replaces it.
void gui_plan_error(const char* text) {
  gui_plan_state* p = Plan();
  if (p) gui_copy_text(p->error, sizeof(p->error), text ? text : "");
}

int gui_plan_count(void) {
  gui_plan_state* p = Plan();
  return p ? p->node_count : -1;
}

int gui_plan_mode(void) {
  gui_plan_state* p = Plan();
  return p ? p->mode : 0;
}

// -1 only tells that no connection is current. A cleared plan still reports 0, so check
// gui_plan_count before using the index.
int gui_plan_selected(void) {
  gui_plan_state* p = Plan();
  return p ? p->selected : -1;
}

const char* gui_plan_detail(int index) {
  gui_plan_state* p = Plan();
  return p && InPlan(p, index) ? p->nodes[index].detail : "";
}

// A detail that opens with a brace would show little more than that brace as its first line, so a
// prompt stands in for it.
const char* gui_plan_box_subtitle(int index) {
  const char* detail = gui_plan_detail(index);
  return detail[0] == '{' ? "Select for engine details" : detail;
}

int gui_plan_node_depth(int index) {
  gui_plan_state* p = Plan();
  return p && InPlan(p, index) ? Depth(p, index) : 0;
}

// Index -1 asks for the root; an index outside the plan gives an all-zero rectangle.
void gui_plan_node_rect(int index, float out[4]) {
  gui_plan_state* p = Plan();
  out[0] = out[1] = out[2] = out[3] = 0;
  if (p && (index == -1 || InPlan(p, index))) Rect(p, index, out);
}

void gui_plan_canvas_size(float out[2]) {
  gui_plan_state* p = Plan();
  int deepest = 0, n = p && p->node_count > 0 ? p->node_count : 0;
  for (int i = 0; i < n; ++i) {
    int d = Depth(p, i);
    if (d > deepest) deepest = d;
  }
  // 592 is the left offset 164, one box of 400 and 28 of margin. Two levels and 3 steps give 448 +
  // 592 = 1040 by 3 * 82 + 12 = 258.
  out[0] = static_cast<float>(deepest) * kColumn + 592;
  out[1] = static_cast<float>(n) * kRow + kTop;
}

bool gui_explain_view(hob_ctx* ctx, bool busy, float panel_width, bool focus) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx) return false;
  gui_plan_state* p = &c->plan;
  uint32_t vid = hob_id(ctx, "explain-view");
  hob_prev_rect last = hob_rect_of(ctx, vid);
  // This frame's width is not known before layout, so the last one decides, with panel_width
  // standing in until the view has been laid out once.
  float width = last.known ? last.rect.w : panel_width;
  // At 760 the side-by-side layout leaves the graph 760 - 330 - 8 = 422, just over one box. Below
  // that the panes are stacked, sharing the height 3 to 2.
  bool wide = width >= 760;
  hob_box_desc view{};
  view.name = "explain-view";
  view.width = {HOB_SIZE_GROW, 1};
  view.height = {HOB_SIZE_GROW, 1};
  view.gap = 8;
  (void)hob_column_begin(ctx, &view);
  if (p->status[0]) Text(ctx, p->status, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  bool clicked = false;
  // Covers both no plan and a plan without steps, so Graph and its modulo by node_count run only
  // with at least one step.
  if (p->node_count <= 0) {
    gui_muted_text(ctx, "Use Raw plan to inspect the original database output.", 13);
  } else {
    hob_box_desc split{};
    split.width = {HOB_SIZE_GROW, 1};
    split.height = {HOB_SIZE_GROW, 1};
    split.gap = 8;
    if (wide)
      (void)hob_row_begin(ctx, &split);
    else
      (void)hob_column_begin(ctx, &split);
    hob_box_desc graph{};
    graph.width = {HOB_SIZE_GROW, 1};
    graph.height = {HOB_SIZE_GROW, wide ? 1.0f : 3.0f};
    graph.gap = 6;
    (void)hob_column_begin(ctx, &graph);
    Graph(ctx, c, p, focus);
    hob_close(ctx);
    hob_box_desc agent{};
    agent.width = wide ? hob_size{HOB_SIZE_FIXED, 330} : hob_size{HOB_SIZE_GROW, 1};
    agent.height = {HOB_SIZE_GROW, wide ? 1.0f : 2.0f};
    agent.background = HOB_TOKEN(2);
    (void)hob_column_begin(ctx, &agent);
    clicked = AgentPane(ctx, c, p, busy);
    hob_close(ctx);
    hob_close(ctx);
  }
  hob_close(ctx);
  return clicked;
}
