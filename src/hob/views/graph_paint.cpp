// The graph painter: curved edges through their bend points with arrow heads, then node boxes
// with their kind dots and texts; highlighting of the focus node's neighbourhood.
#include <cmath>

#include "hob/views/graph_internal.h"

using namespace hob_views;

namespace {

// Draws a finished layout by mapping its coordinates to the screen through a View, which scales by
// the zoom and then adds the offset. hob_graph_paint goes from back to front: plain edges, edges
// of the focus node, then nodes, so boxes cover line ends and highlighted lines lie over plain
// ones. Edge chains curves from box to box through the bends. Highlighting relies on the marks,
// hovered and selected values supplied in GraphPaint; nothing here changes the layout.
struct View {
  float ox, oy, zoom;
  bool ttb;
};

// Middle of the side facing the next layer: bottom when layers run downwards, otherwise right.
// With ox 10, zoom 2 and a box at x 5 of width 20, the x is 20 + 40 = 60.
hob_vec2 Exit(const View& v, const hob_graph_box& b) {
  float x = v.ox + b.x * v.zoom, y = v.oy + b.y * v.zoom, w = b.w * v.zoom, h = b.h * v.zoom;
  return v.ttb ? hob_vec2{x + w * 0.5f, y + h} : hob_vec2{x + w, y + h * 0.5f};
}

hob_vec2 Entry(const View& v, const hob_graph_box& b) {
  float x = v.ox + b.x * v.zoom, y = v.oy + b.y * v.zoom, w = b.w * v.zoom, h = b.h * v.zoom;
  return v.ttb ? hob_vec2{x + w * 0.5f, y} : hob_vec2{x, y + h * 0.5f};
}

// Cubic Bezier curve drawn as twelve straight pieces.
void Curve(hob_ctx* ctx, const View& v, hob_vec2 s, hob_vec2 t, float width, uint32_t color) {
  hob_vec2 c1, c2;
  if (v.ttb) {
    // Both handles point along the layer direction, so the curve leaves and enters at a right
    // angle to the box side. The added 4 * zoom keeps them from shrinking to nothing when the ends
    // are level. An edge running back to an earlier layer loops out and round for the same reason.
    float k = std::fabs(t.y - s.y) * 0.5f + 4 * v.zoom;
    c1 = {s.x, s.y + k};
    c2 = {t.x, t.y - k};
  } else {
    float k = std::fabs(t.x - s.x) * 0.5f + 4 * v.zoom;
    c1 = {s.x + k, s.y};
    c2 = {t.x - k, t.y};
  }
  hob_vec2 pts[13];
  for (int32_t i = 0; i <= 12; ++i) {
    float u = static_cast<float>(i) / 12.0f, a = 1 - u;
    float b0 = a * a * a, b1 = 3 * a * a * u, b2 = 3 * a * u * u, b3 = u * u * u;
    pts[i] = {b0 * s.x + b1 * c1.x + b2 * c2.x + b3 * t.x,
              b0 * s.y + b1 * c1.y + b2 * c2.y + b3 * t.y};
  }
  hob_draw_polyline(ctx, pts, 13, width, color, 0);
}

void Edge(hob_ctx* ctx, const View& v, const hob_graph_layout* L, const hob_graph_laid_edge& e,
          float width, uint32_t color) {
  int32_t prev = e.from;
  // Runs once more than there are bends, the last time to the target. Two bends give three curves
  // and two straight lines.
  for (int32_t k = 0; k <= e.bend_count; ++k) {
    int32_t next = k < e.bend_count ? L->bends[e.bend_start + k] : e.to;
    hob_vec2 s = Exit(v, L->boxes[prev]), t = Entry(v, L->boxes[next]);
    Curve(ctx, v, s, t, width, color);
    // Crosses the bend box from its entry to its exit side; Place made it as thick as its layer,
    // so the line clears the nodes beside it.
    if (next != e.to) hob_draw_line(ctx, t, Exit(v, L->boxes[next]), width, color);
    prev = next;
  }
  hob_vec2 tip = Entry(v, L->boxes[e.to]);
  // The arrow head shrinks with the zoom but more slowly: 4.2 long at zoom 0.5, and 6 from zoom
  // 0.8 upwards.
  float len = std::fmin(1.0f, 0.2f + v.zoom) * 6;
  float hw = 0.6f * len;
  if (v.ttb)
    FillTriangle(ctx, tip, {tip.x - hw, tip.y - len}, {tip.x + hw, tip.y - len}, color);
  else
    FillTriangle(ctx, tip, {tip.x - len, tip.y - hw}, {tip.x - len, tip.y + hw}, color);
}

uint32_t KindColor(hob_ctx* ctx, int32_t kind) {
  if (kind == 0) return Theme(ctx, HOB_COL_TEXT_MUTED);
  return hob_theme_metric(ctx, kind);
}

void Node(hob_ctx* ctx, const GraphPaint* d, const View& v, int32_t i, hob_rect r, bool dimmed,
          uint32_t highlight) {
  float z = v.zoom;
  float rad = 6 * z;
  const float radii[4] = {rad, rad, rad, rad};
  uint32_t fill = Theme(ctx, i == d->hovered ? HOB_COL_HOVER : HOB_COL_SURFACE);
  if (dimmed) fill = hob_color_mix(fill, Theme(ctx, HOB_COL_BACKGROUND), 0.5f);
  uint32_t border = Theme(ctx, HOB_COL_BORDER);
  float bw = 1;
  // Selection is tested first, so a selected node that is also a neighbour gets the full highlight
  // and the thicker border.
  if (i == d->selected) {
    border = highlight;
    bw = 2;
  } else if (d->marks[i] == 2) {
    border = hob_color_alpha(highlight, 0.6f);
  }
  hob_draw_rect_border(ctx, r, radii, fill, border, bw);
  bool sub = d->subtitles[i] != nullptr;
  uint32_t dot = KindColor(ctx, d->kinds[i]);
  if (dimmed) dot = hob_color_alpha(dot, 0.4f);
  hob_draw_circle(ctx, {r.x + 12 * z, r.y + (sub ? 17 * z : r.h * 0.5f)}, 3.5f * z, dot);
  float ts = ctx->theme.caption_size * TextScale(ctx) * z;
  // Text this small is left out, the subtitle along with the title; box and dot are already drawn.
  if (ts < 4) return;
  float lh = LineHeight(ts);
  // With a subtitle the title is centred on the same height as the dot, 17 * z below the top, and
  // the subtitle takes the next line. Without one, both are centred in the box.
  float ty = sub ? r.y + 17 * z - lh * 0.5f : r.y + (r.h - lh) * 0.5f;
  DrawTextEllipsis(ctx, HOB_FONT_MEDIUM, ts, r.x + 22 * z, ty, r.w - 25 * z,
                   Theme(ctx, dimmed ? HOB_COL_TEXT_MUTED : HOB_COL_TEXT), d->titles[i]);
  float ss = ctx->theme.small_size * TextScale(ctx) * z;
  if (sub && ss >= 4) {
    DrawTextEllipsis(ctx, HOB_FONT_REGULAR, ss, r.x + 22 * z, ty + lh, r.w - 25 * z,
                     Theme(ctx, HOB_COL_TEXT_MUTED), d->subtitles[i]);
  }
}

}  // namespace

void hob_graph_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<const GraphPaint*>(data);
  if (!d) return;
  hob_rect box = {node->x, node->y, node->w, node->h};
  // The inset of 1 keeps graph content off the outermost rim of the widget.
  hob_push_clip(ctx, {box.x + 1, box.y + 1, box.w - 2, box.h - 2});
  const hob_graph_layout* L = d->state->layout;
  if (d->empty || !L) {
    float fs = ctx->theme.caption_size * TextScale(ctx);
    const char* t = "No nodes";
    DrawText(ctx, HOB_FONT_REGULAR, fs,
             box.x + (box.w - TextWidth(ctx, HOB_FONT_REGULAR, fs, t)) * 0.5f,
             box.y + box.h * 0.5f - 8, HOB_TOKEN(HOB_COL_TEXT_MUTED), t);
  } else {
    View v = {box.x + d->offset_x, box.y + d->offset_y, d->zoom, L->top_to_bottom != 0};
    bool active = d->hovered >= 0 || d->selected >= 0;
    // A negative index means none. Hovering takes precedence over the selection while it lasts.
    int32_t focus = d->hovered >= 0 ? d->hovered : d->selected;
    uint32_t highlight = Theme(ctx, ctx->theme.has_accent ? HOB_COL_ACCENT : HOB_COL_TEXT);
    uint32_t edge = Theme(ctx, HOB_COL_BORDER_3);
    uint32_t plain = active ? hob_color_alpha(edge, 0.45f) : edge;
    // Two passes over the edges, because a single one would let later plain edges cross over
    // highlighted ones.
    for (int32_t e = 0; e < L->edge_count; ++e) {
      const hob_graph_laid_edge& le = L->edges[e];
      bool hot = active && (le.from == focus || le.to == focus);
      if (!hot) Edge(ctx, v, L, le, 1.25f, plain);
    }
    for (int32_t e = 0; active && e < L->edge_count; ++e) {
      const hob_graph_laid_edge& le = L->edges[e];
      if (le.from == focus || le.to == focus) Edge(ctx, v, L, le, 2.0f, highlight);
    }
    hob_rect clip = hob_current_clip(ctx);
    // The clip is compared in device units, so node rectangles go through the current transform
    // and this scale first; a scale of zero or less counts as 1.
    float dev = ctx->total_scale > 0 ? ctx->total_scale : 1.0f;
    // Boxes from node_count on are bends and are not drawn as nodes. The second bound keeps the
    // index inside the per-node arrays of GraphPaint.
    for (int32_t i = 0; i < L->node_count && i < d->node_count; ++i) {
      const hob_graph_box& b = L->boxes[i];
      hob_rect r = {v.ox + b.x * v.zoom, v.oy + b.y * v.zoom, b.w * v.zoom, b.h * v.zoom};
      hob_render_transform_info t = hob_current_transform(ctx);
      float dx = (r.x * t.scale + t.offset_x) * dev, dy = (r.y * t.scale + t.offset_y) * dev;
      float dw = r.w * t.scale * dev, dh = r.h * t.scale * dev;
      // Skips nodes wholly outside the clip; one that just touches its edge is still drawn.
      if (dx > clip.x + clip.w || dy > clip.y + clip.h || dx + dw < clip.x || dy + dh < clip.y)
        continue;
      Node(ctx, d, v, i, r, active && d->marks[i] == 0, highlight);
    }
  }
  hob_pop_clip(ctx);
  // Drawn after the clip is popped, so the inset does not cut the ring off.
  if (d->focus_fraction > 0.01f) {
    float rad = ctx->theme.popup_radius;
    const float radii[4] = {rad, rad, rad, rad};
    hob_draw_focus_ring(ctx, box, radii, d->focus_fraction);
  }
}
