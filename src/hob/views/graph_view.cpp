// The graph widget: re-layout on input change, fitting, panning and zooming, selection by mouse
// and keys, hover with tooltips, and the paint record for hob_graph_paint.
#include <cmath>
#include <cstring>

#include "hob/views/graph_internal.h"
#include "hob/widgets/hob_widgets.h"

using namespace hob_views;

namespace {

// Returns the graph's per-id state, filling in defaults on first use. This relies on a new entry
// reading as zero, since initialised is tested before anything is written. -1 stands for no node,
// and zoom must not stay 0 because ZoomAbout divides by it.
hob_graph_state* StateOf(hob_ctx* ctx, uint32_t graph_id) {
  uint32_t key = graph_id ^ HOB_GRAPH_STATE_SALT;
  auto* st = static_cast<hob_graph_state*>(hob_state(ctx, key, sizeof(hob_graph_state)));
  if (!st->initialised) {
    st->initialised = 1;
    st->fit_pending = 1;
    st->own_selection = -1;
    st->zoom = 1;
    st->pressed_node = -1;
    // The state holds a pointer to a separately built layout, so the entry needs its own
    // destructor and not just a release of its bytes.
    hob_state_find(ctx, key)->destructor = hob_graph_state_free;
  }
  return st;
}

// Rebuilds the layout when the hash of nodes, edges and direction changes, so an unchanged graph
// costs one hash per call. hob_graph runs this before input, so hit tests and key steps see boxes
// that match the caller's current nodes.
void Relayout(hob_ctx* ctx, hob_graph_state* st, const hob_graph_node* nodes, int32_t n,
              const hob_graph_edge* edges, int32_t m, uint8_t ttb) {
  uint32_t h = hob_graph_hash(nodes, n, edges, m, ttb);
  // With nodes present, a null layout is tried again on the next call. An empty graph accepts null
  // and is not rebuilt again and again.
  if (h == st->hash && n == st->node_count && (st->layout || n == 0)) return;
  hob_graph_layout_free(ctx, st->layout);
  st->layout = hob_graph_layout_build(ctx, nodes, n, edges, m, ttb);
  st->hash = h;
  st->node_count = n;
  st->box_count = st->layout ? st->layout->box_count : 0;
  st->content_w = st->layout ? st->layout->content_w : 0;
  st->content_h = st->layout ? st->layout->content_h : 0;
  st->top_to_bottom = ttb;
  // A new layout discards the user's pan and zoom; hob_graph fits the view again once the box size
  // is known.
  st->fit_pending = 1;
  st->relayouts++;
}

// Scales the content to leave 24 pixels on both sides and centres it. Zoom stops at 1, so a small
// graph is not enlarged, and at 0.2, so a huge one may still overflow. Content of 800 by 400 in a
// view of 448 by 248 gives 0.5 for both ratios and offsets of (448 - 400) / 2 = 24 and (248 - 200)
// / 2 = 24.
void Fit(hob_graph_state* st, float vw, float vh) {
  float cw = st->content_w, ch = st->content_h;
  if (cw <= 0 || ch <= 0 || vw <= 0) {
    st->offset_x = st->offset_y = 24;
    st->zoom = 1;
    return;
  }
  float z = Clamp(std::fmin((vw - 48) / cw, (vh - 48) / ch), 0.2f, 1.0f);
  st->zoom = z;
  st->offset_x = (vw - cw * z) * 0.5f;
  st->offset_y = (vh - ch * z) * 0.5f;
}

// The topmost real node under (x, y) relative to the box, -1 none.
int32_t NodeAt(const hob_graph_state* st, float x, float y) {
  if (!st->layout) return -1;
  // Searching from the last box down lets the higher index win where boxes overlap. The range ends
  // at node_count because the result also indexes the caller's nodes.
  for (int32_t i = st->layout->node_count - 1; i >= 0; --i) {
    const hob_graph_box& b = st->layout->boxes[i];
    float bx = st->offset_x + b.x * st->zoom, by = st->offset_y + b.y * st->zoom;
    if (x >= bx && y >= by && x <= bx + b.w * st->zoom && y <= by + b.h * st->zoom) return i;
  }
  return -1;
}

// Changes zoom while keeping the content under (px, py) in place. With offset 20, zoom 1, px 120
// and factor 1.25, the offset becomes 120 - 100 * 1.25 = -5, and the point at content x 100 is
// still drawn at 120. The clamped zoom is used for the offsets, so at a limit the view does not
// drift.
void ZoomAbout(hob_graph_state* st, float px, float py, float factor) {
  float old = st->zoom;
  float z = Clamp(old * factor, 0.2f, 2.5f);
  st->offset_x = px - (px - st->offset_x) * z / old;
  st->offset_y = py - (py - st->offset_y) * z / old;
  st->zoom = z;
}

void Wheel(hob_ctx* ctx, hob_graph_state* st, uint32_t wheel_id, hob_rect box, bool ctrl_ok) {
  if (hob_wheel_target(ctx) != wheel_id || !ctrl_ok) return;
  if (ctx->wheel_x != 0) {
    st->offset_x += 40 * ctx->wheel_x;
  } else if (ctx->wheel_y != 0 && (ctx->mods & HOB_MOD_SHIFT)) {
    st->offset_x += 40 * ctx->wheel_y;
  } else if (ctx->wheel_y != 0) {
    hob_vec2 m = hob_mouse_pos(ctx);
    // hob_graph_wheel_area records this transform while painting. Undoing it puts the pointer in
    // the same space as box; until a positive scale has been recorded, the raw position is used.
    auto* t = static_cast<hob_render_transform_info*>(
        hob_state(ctx, wheel_id ^ kGraphTransformSalt, sizeof(hob_render_transform_info)));
    if (t->scale > 0) {
      m.x = (m.x - t->offset_x) / t->scale;
      m.y = (m.y - t->offset_y) / t->scale;
    }
    // Powers make the steps multiply, so equal motion up and down cancels out unless a limit is
    // hit. A wheel_y of 2 gives a factor of about 1.25.
    ZoomAbout(st, m.x - box.x, m.y - box.y, std::pow(1.12f, ctx->wheel_y));
  }
  // Clearing the motion keeps code that reads it later in the frame from scrolling as well.
  ctx->wheel_x = ctx->wheel_y = 0;
}

// Runs a press through three drag states: 0 is idle, 1 is pressed but still a possible click, 2 is
// panning. Selection changes on release and not on press, so a drag that starts on a node pans
// without selecting it.
void Mouse(hob_ctx* ctx, hob_graph_state* st, const hob_interaction& in, hob_rect box,
           int32_t* selected, hob_graph_result* res) {
  hob_vec2 m = hob_mouse_pos(ctx);
  float x = m.x - box.x, y = m.y - box.y;
  if (st->drag == 0 && in.hovered && hob_mouse_pressed(ctx, HOB_MOUSE_LEFT)) {
    st->drag = 1;
    st->press_x = st->last_x = x;
    st->press_y = st->last_y = y;
    st->pressed_node = NodeAt(st, x, y);
    st->press_double = in.double_clicked || hob_click_count(ctx) > 1;
    return;
  }
  bool down = hob_mouse_down(ctx, HOB_MOUSE_LEFT);
  if (st->drag == 1 && down) {
    float dx = x - st->press_x, dy = y - st->press_y;
    // The pointer must travel more than 3 pixels to turn a press into a pan. A move of (2, 2)
    // gives 8 and stays a click, while (3, 1) gives 10 and pans.
    if (dx * dx + dy * dy > 9) st->drag = 2;
  }
  if (st->drag == 2) {
    // last_x and last_y still hold the press position on the first panning frame, so the pixels
    // spent reaching the threshold are included.
    st->offset_x += x - st->last_x;
    st->offset_y += y - st->last_y;
    st->last_x = x;
    st->last_y = y;
    hob_set_cursor(ctx, HOB_CURSOR_MOVE);
    if (!down) st->drag = 0;
    return;
  }
  // The node found at press time is reported, wherever the pointer is now. A click on empty space
  // carries -1 and so clears the selection.
  if (st->drag == 1 && !down) {
    *selected = st->pressed_node;
    res->clicked = st->pressed_node;
    res->activated = st->press_double ? st->pressed_node : -1;
    st->drag = 0;
  }
}

// Pans just far enough to bring the node 8 pixels inside the view. With vw 400, a box drawn from
// 380 to 430 passes the limit of 392, so the offset drops by 38. It needs a layout and a valid
// index.
void ScrollIntoView(hob_graph_state* st, int32_t node, float vw, float vh) {
  const hob_graph_box& b = st->layout->boxes[node];
  float left = st->offset_x + b.x * st->zoom, top = st->offset_y + b.y * st->zoom;
  if (left < 8) st->offset_x += 8 - left;
  if (left + b.w * st->zoom > vw - 8) st->offset_x -= left + b.w * st->zoom - (vw - 8);
  if (top < 8) st->offset_y += 8 - top;
  if (top + b.h * st->zoom > vh - 8) st->offset_y -= top + b.h * st->zoom - (vh - 8);
}

void Keys(hob_ctx* ctx, hob_graph_state* st, const hob_graph_edge* edges, int32_t m, float vw,
          float vh, int32_t* selected, hob_graph_result* res) {
  int32_t sel = *selected;
  const int32_t keys[4] = {HOB_KEY_RIGHT, HOB_KEY_LEFT, HOB_KEY_DOWN, HOB_KEY_UP};
  const int32_t dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (int32_t k = 0; k < 4; ++k) {
    // Consuming a count applies several presses within one frame as several steps, each starting
    // from the node the last one reached.
    int32_t presses = hob_key_consume_count(ctx, keys[k], 0);
    for (int32_t p = 0; p < presses; ++p)
      sel = hob_graph_step(st, edges, m, sel, dirs[k][0], dirs[k][1]);
  }
  // hob_graph_step gives -1 when there is no layout, so passing this test also means
  // ScrollIntoView has boxes to read.
  if (sel != *selected && sel >= 0 && sel < st->node_count) {
    *selected = sel;
    ScrollIntoView(st, sel, vw, vh);
  }
  // Tested after the arrows, so a move and Enter in the same frame activate the new node.
  if (hob_key_pressed(ctx, HOB_KEY_ENTER, 0) && *selected >= 0) res->activated = *selected;
  bool plus = hob_key_was_pressed(ctx, HOB_KEY_EQUALS),
       minus = hob_key_was_pressed(ctx, HOB_KEY_MINUS);
  if (plus) ZoomAbout(st, vw * 0.5f, vh * 0.5f, 1.25f);
  if (minus) ZoomAbout(st, vw * 0.5f, vh * 0.5f, 1.0f / 1.25f);
  if (hob_key_was_pressed(ctx, HOB_KEY_A + ('F' - 'A')) && !(hob_mods(ctx) & HOB_MOD_CTRL))
    Fit(st, vw, vh);
  if (hob_key_pressed(ctx, HOB_KEY_ESCAPE, 0)) *selected = -1;
}

// Gathers what hob_graph_paint needs into arena memory. Titles and subtitles are copied, so
// painting does not depend on the caller's strings outliving this call.
GraphPaint* PaintRecord(hob_ctx* ctx, const hob_graph_state* st, const hob_graph_node* nodes,
                        int32_t n, int32_t hovered, int32_t selected) {
  auto* d = static_cast<GraphPaint*>(hob_arena_alloc(ctx, sizeof(GraphPaint)));
  d->state = st;
  d->node_count = n;
  // The extra element keeps the allocation size above zero for an empty graph.
  d->titles =
      static_cast<const char**>(hob_arena_alloc(ctx, sizeof(char*) * static_cast<size_t>(n + 1)));
  d->subtitles =
      static_cast<const char**>(hob_arena_alloc(ctx, sizeof(char*) * static_cast<size_t>(n + 1)));
  d->kinds =
      static_cast<int32_t*>(hob_arena_alloc(ctx, sizeof(int32_t) * static_cast<size_t>(n + 1)));
  d->marks = static_cast<uint8_t*>(hob_arena_alloc(ctx, static_cast<size_t>(n + 1)));
  for (int32_t i = 0; i < n; ++i) {
    d->titles[i] = hob_arena_strdup(ctx, nodes[i].title);
    d->subtitles[i] = nodes[i].subtitle ? hob_arena_strdup(ctx, nodes[i].subtitle) : nullptr;
    d->kinds[i] = nodes[i].kind;
  }
  // Hover takes precedence over selection as the node to emphasise. In marks, 1 is that node, 2 is
  // a direct neighbour and 0 is the rest; the array is not cleared here, so the arena must hand
  // out zeroed memory.
  int32_t focus = hovered >= 0 ? hovered : (selected >= 0 && selected < n ? selected : -1);
  if (focus >= 0 && st->layout) {
    d->marks[focus] = 1;
    for (int32_t e = 0; e < st->layout->edge_count; ++e) {
      const hob_graph_laid_edge& le = st->layout->edges[e];
      int32_t other = le.from == focus ? le.to : le.to == focus ? le.from : -1;
      // A self-edge yields the focus node as its own neighbour; the zero test keeps its mark at 1.
      if (other >= 0 && d->marks[other] == 0) d->marks[other] = 2;
    }
  }
  d->offset_x = st->offset_x;
  d->offset_y = st->offset_y;
  d->zoom = st->zoom;
  d->hovered = hovered;
  d->selected = selected;
  d->empty = n == 0;
  d->focus_fraction = st->focus_fraction;
  return d;
}

uint32_t BoxFill(hob_ctx* ctx) {
  if (!ctx->theme.dark) return Theme(ctx, HOB_COL_SURFACE_3);
  return hob_color_mix(Theme(ctx, HOB_COL_BACKGROUND), Theme(ctx, HOB_COL_SURFACE), 0.45f);
}

}  // namespace

// Lays out, applies input, then builds the nodes, so the paint record carries this frame's pan,
// zoom and selection. Input needs the box rectangle from an earlier frame; until that is known, a
// redraw is requested and the fit stays pending.
hob_graph_result hob_graph(hob_ctx* ctx, const char* name, const hob_graph_node* nodes,
                           int32_t node_count, const hob_graph_edge* edges, int32_t edge_count,
                           const hob_graph_opts* opts) {
  hob_graph_opts zero = {};
  const hob_graph_opts* o = opts ? opts : &zero;
  if (!nodes || node_count < 0) node_count = 0;
  if (!edges || edge_count < 0) edge_count = 0;
  hob_graph_result res = {-1, -1, -1};
  uint32_t id = hob_id(ctx, name);
  uint32_t wheel_id = id ^ HOB_GRAPH_WHEEL_SALT;
  hob_graph_state* st = StateOf(ctx, id);
  int32_t* selected = o->selected ? o->selected : &st->own_selection;
  // The node list may have shrunk since the selection was made.
  if (*selected >= node_count) *selected = -1;
  Relayout(ctx, st, nodes, node_count, edges, edge_count, o->top_to_bottom);

  hob_prev_rect last = hob_rect_of(ctx, id);
  hob_interaction in = hob_behavior_ex(
      ctx, id, HOB_BEHAVIOR_FOCUSABLE | HOB_BEHAVIOR_HOLD_OUTSIDE | HOB_BEHAVIOR_NO_KEY_ACTIVATE);
  bool ctrl_ok = !o->wheel_needs_ctrl || (hob_mods(ctx) & HOB_MOD_CTRL);
  if (!last.known) {
    hob_request_redraw(ctx);
  } else {
    hob_rect box = last.rect;
    if (st->fit_pending && box.w > 0) {
      Fit(st, box.w, box.h);
      st->fit_pending = 0;
    }
    Wheel(ctx, st, wheel_id, box, ctrl_ok);
    Mouse(ctx, st, in, box, selected, &res);
    if (in.focused) Keys(ctx, st, edges, edge_count, box.w, box.h, selected, &res);
    if (in.hovered && st->drag != 2) {
      hob_vec2 m = hob_mouse_pos(ctx);
      res.hovered = NodeAt(st, m.x - box.x, m.y - box.y);
      if (res.hovered >= 0) hob_set_cursor(ctx, HOB_CURSOR_HAND);
    }
  }
  st->focus_fraction =
      Approach(ctx, st->focus_fraction, in.focus_visible && in.focused ? 1.0f : 0.0f, 0.075f);

  int32_t box = hob_node_new_id(ctx, id);
  hob_node* b = hob_node_at(ctx, box);
  b->width = o->width.mode ? o->width : hob_size{HOB_SIZE_GROW, 1};
  b->height = {HOB_SIZE_FIXED, o->height > 0 ? o->height : 360.0f};
  b->direction = HOB_DIR_STACK;
  b->flags |= HOB_NODE_HIT_REGION;
  b->background = BoxFill(ctx);
  b->border_color = Theme(ctx, HOB_COL_BORDER);
  b->border_width = 1;
  for (float& r : b->radius) r = ctx->theme.popup_radius;
  b->render_fn = hob_graph_paint;
  b->render_data = PaintRecord(ctx, st, nodes, node_count, res.hovered, *selected);
  hob_push_parent(ctx, box);
  // Without the needed Ctrl key no wheel area is created, so the graph adds no scroll region to
  // claim the wheel.
  if (ctrl_ok) {
    int32_t wa = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1}, {HOB_SIZE_GROW, 1});
    hob_node* w = hob_node_at(ctx, wa);
    w->render_fn = hob_graph_wheel_area;
    auto* payload = static_cast<uint32_t*>(hob_arena_alloc(ctx, sizeof(uint32_t)));
    *payload = wheel_id;
    w->render_data = payload;
  }
  // No tooltip is shown while some widget is active, such as during a press.
  if (res.hovered >= 0 && hob_active_id(ctx) == 0 && nodes[res.hovered].subtitle && st->layout) {
    const hob_graph_box& nb = st->layout->boxes[res.hovered];
    // Adding 1 keeps node 0 from multiplying to 0, which would make its anchor equal the graph's
    // own id.
    uint32_t anchor = (static_cast<uint32_t>(res.hovered + 1) * 28951u) ^ id;
    hob_place_at(ctx, anchor, st->offset_x + nb.x * st->zoom, st->offset_y + nb.y * st->zoom,
                 nb.w * st->zoom, nb.h * st->zoom);
    const char* title = nodes[res.hovered].title ? nodes[res.hovered].title : "";
    hob_tooltip_for(ctx, anchor, hob_fmt(ctx, "%s\n%s", title, nodes[res.hovered].subtitle));
  }
  hob_close(ctx);
  ctx->last_id = id;
  return res;
}

// Picks the node one step away in direction (dx, dy). Movement across the layers follows edges,
// and movement inside a layer goes to the nearest box on that side. If nothing fits, current is
// returned, so the selection stays put.
int32_t hob_graph_step(const hob_graph_state* state, const hob_graph_edge* edges,
                       int32_t edge_count, int32_t current, int32_t dx, int32_t dy) {
  int32_t n = state && state->layout ? state->layout->node_count : 0;
  // With no valid current node, the first step lands on node 0.
  if (current < 0 || current >= n) return n > 0 ? 0 : -1;
  const hob_graph_box* boxes = state->layout->boxes;
  bool ttb = state->layout->top_to_bottom != 0;
  const hob_graph_box& c = boxes[current];
  auto across = [&](const hob_graph_box& b) { return ttb ? b.x : b.y; };
  int32_t best = -1;
  float best_d = 1e30f;
  int32_t within = ttb ? dx : dy;  // move inside the layer
  int32_t along = ttb ? dy : dx;   // move along edges
  if (within != 0) {
    for (int32_t i = 0; i < n; ++i) {
      if (i == current || boxes[i].layer != c.layer) continue;
      // Multiplying by the direction makes boxes on the wanted side positive. Moving by -1 from
      // 100, a box at 60 gives 40 and a box at 130 gives -30, which is rejected.
      float d = (across(boxes[i]) - across(c)) * static_cast<float>(within);
      if (d > 0 && d < best_d) {
        best_d = d;
        best = i;
      }
    }
  } else if (along != 0 && edges) {
    for (int32_t e = 0; e < edge_count; ++e) {
      // Moving backwards swaps the ends, so one loop serves both directions. Among several linked
      // nodes the one best aligned with the current box wins, and the earlier edge wins a tie.
      uint32_t from = along > 0 ? edges[e].from : edges[e].to;
      uint32_t to = along > 0 ? edges[e].to : edges[e].from;
      if (from != static_cast<uint32_t>(current) || to >= static_cast<uint32_t>(n)) continue;
      float d = std::fabs(across(boxes[to]) - across(c));
      if (d < best_d) {
        best_d = d;
        best = static_cast<int32_t>(to);
      }
    }
  }
  return best >= 0 ? best : current;
}

// Registers the node as a scroll region during painting, so hob_wheel_target can name it. The
// scroll state claims a million pixels of extra content, although Wheel does the real panning and
// zooming.
void hob_graph_wheel_area(hob_ctx* ctx, hob_node* node, void* data) {
  uint32_t wheel_id = *static_cast<const uint32_t*>(data);
  auto* s = static_cast<hob_scroll_state*>(hob_state(ctx, wheel_id, sizeof(hob_scroll_state)));
  s->view_w = node->w;
  s->view_h = node->h;
  s->content_w = node->w + 1e6f;
  s->content_h = node->h + 1e6f;
  s->x = s->target_x = 5e5f;  // mid-way, so the wheel counts as scrollable both ways
  s->y = s->target_y = 5e5f;
  hob_hit_region_add(ctx, wheel_id, {node->x, node->y, node->w, node->h}, HOB_HIT_SCROLL_BOX);
  auto* t = static_cast<hob_render_transform_info*>(
      hob_state(ctx, wheel_id ^ kGraphTransformSalt, sizeof(hob_render_transform_info)));
  *t = hob_current_transform(ctx);
}
