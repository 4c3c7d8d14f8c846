// The donut chart: ring of slices with gaps, the centre value and caption, and a legend with one
// row per slice (label, percentage, share bar).
#include <cmath>
#include <cstring>

#include "hob/views/views_internal.h"

using namespace hob_views;

namespace {

// Draws a set of values as a ring of slices with a text in the middle and an optional legend.
// hob_pie_chart runs while the frame is built: it finds the hovered slice from the ring's previous
// rectangle, advances the entrance and hover animation kept per chart id, sizes the ring and adds
// the nodes. Values, labels and format are copied into frame-arena records, which the two paint
// callbacks read later in the frame. Ring, legend and hit test must keep the same slice order,
// starting at twelve o'clock and running clockwise.
constexpr uint32_t kRingSalt = 0xD0u;

// Snapshot for hob_pie_paint. hovered is -1 when nothing is highlighted, and sum is the total of
// the clamped values, so it is 0 for an empty or all-negative chart.
struct RingData {
  float* values;  // clamped at 0
  int32_t count;
  float entrance;
  int32_t hovered;
  float hover;
  float sum;
  const char* format;
  const char** labels;  // null when none given
};

struct ShareData {
  // Share of the largest value, not of the sum, already multiplied by the entrance progress.
  float fraction;
  uint32_t color;
};

// Maps the mouse to a slice index, or -1. It relies on the rectangle known from an earlier layout,
// so a chart's first frame has no hovered slice.
int32_t HoveredSlice(hob_ctx* ctx, uint32_t ring_id, const float* values, int32_t count,
                     float sum) {
  hob_interaction in = hob_behavior_ex(ctx, ring_id, 0);
  hob_prev_rect r = hob_rect_of(ctx, ring_id);
  if (!in.hovered || !r.known || r.rect.w <= 0 || sum <= 0) return -1;
  float size = std::fmin(r.rect.w, r.rect.h);
  hob_vec2 m = hob_mouse_pos(ctx);
  float dx = m.x - (r.rect.x + r.rect.w * 0.5f), dy = m.y - (r.rect.y + r.rect.h * 0.5f);
  float dist = std::sqrt(dx * dx + dy * dy);
  // The accepted band, from a quarter to half of the ring's size, is wider than the painted
  // stroke, which makes thin rings easier to hit.
  if (!(dist > 0.25f * size && dist < 0.5f * size)) return -1;
  // Turns the angle so that 0 is straight up and it grows clockwise, as y points down. A mouse
  // directly left gives pi + pi/2, three quarters of the way round; the upper left quarter comes
  // out negative and is wrapped below.
  float angle = std::atan2(dy, dx) + kPi * 0.5f;
  if (angle < 0) angle += 2 * kPi;
  float end = 0;
  for (int32_t i = 0; i < count; ++i) {
    end += std::fmax(values[i], 0.0f) / sum * 2 * kPi;
    // With values 1, 1, 2 the ends are pi/2, pi and 2*pi, so an angle of 1.5*pi picks index 2.
    if (end >= angle) return i;
  }
  return -1;
}

// Each share is rounded on its own, so a column need not add up to 100: three equal values show
// 33% each.
const char* Percent(hob_ctx* ctx, float v, float sum) {
  return hob_fmt(ctx, "%.0f%%", sum > 0 ? static_cast<double>(v / sum * 100) : 0.0);
}

void LegendRows(hob_ctx* ctx, const float* values, const char* const* labels, int32_t count,
                float sum, float legend_w, const hob_pie_state* st, float entrance, float fs) {
  int32_t col = hob_node_new(ctx);
  hob_node* c = hob_node_at(ctx, col);
  c->direction = HOB_DIR_COLUMN;
  c->gap = 14;
  c->min_w = legend_w;
  hob_push_parent(ctx, col);
  float largest = 0;
  for (int32_t i = 0; i < count; ++i) largest = std::fmax(largest, values[i]);
  bool any = st->hover > 0.01f && st->hovered >= 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t item = hob_node_new(ctx);
    hob_node* it = hob_node_at(ctx, item);
    it->direction = HOB_DIR_COLUMN;
    it->gap = 6;
    it->width = {HOB_SIZE_GROW, 1};
    // Rows other than the hovered one fade to 0.6 at full hover.
    it->opacity = !any || i == st->hovered ? 1.0f : 1.0f - 0.4f * st->hover;
    hob_push_parent(ctx, item);
    int32_t row = hob_node_new(ctx);
    hob_node* rw = hob_node_at(ctx, row);
    rw->direction = HOB_DIR_ROW;
    rw->gap = 8;
    rw->width = {HOB_SIZE_GROW, 1};
    hob_push_parent(ctx, row);
    int32_t t = hob_text_line(ctx, labels[i] ? labels[i] : "", -1, HOB_FONT_REGULAR, fs,
                              HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    hob_node_at(ctx, t)->line_height = 1.3f;
    int32_t sp = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1}, {});
    hob_node_at(ctx, sp)->min_w = 16;
    int32_t p = hob_text_line(ctx, Percent(ctx, values[i], sum), -1, HOB_FONT_MEDIUM, fs,
                              HOB_TOKEN(HOB_COL_TEXT));
    hob_node_at(ctx, p)->line_height = 1.3f;
    hob_node_at(ctx, p)->flags |= HOB_NODE_TABULAR;
    // Closes only the text row, so that the bar becomes the second child of the item column, below
    // the texts.
    hob_close(ctx);
    int32_t bar = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1}, {HOB_SIZE_FIXED, 4});
    auto* sd = static_cast<ShareData*>(hob_arena_alloc(ctx, sizeof(ShareData)));
    // Values 50 and 25 give bars of 1 and 0.5, while their percentages read 67% and 33%. Negative
    // values clamp to an empty bar.
    sd->fraction = largest > 0 ? Clamp(values[i] / largest * entrance, 0, 1) : 0.0f;
    sd->color = hob_theme_color(ctx, HOB_COL_CHART_1 + i % 6);
    hob_node_at(ctx, bar)->render_fn = hob_pie_share_bar_paint;
    hob_node_at(ctx, bar)->render_data = sd;
    hob_close(ctx);
  }
  hob_close(ctx);
}

}  // namespace

void hob_pie_chart(hob_ctx* ctx, const char* name, const float* values, const char* const* labels,
                   int32_t count, const hob_chart_opts* opts) {
  hob_chart_opts zero = {};
  const hob_chart_opts* o = opts ? opts : &zero;
  // With no values the count drops to 0, so none of the loops below touches the null pointer.
  if (!values || count < 0) count = 0;
  uint32_t id = hob_id(ctx, name);
  uint32_t ring_id = id ^ kRingSalt;
  auto* st = static_cast<hob_pie_state*>(hob_state(ctx, id, sizeof(hob_pie_state)));
  float sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += std::fmax(values[i], 0.0f);
  int32_t hot = HoveredSlice(ctx, ring_id, values, count, sum);
  float entrance = hob_spring(ctx, &st->entrance, 1.0f, 1.0f);
  st->hover = Approach(ctx, st->hover, hot >= 0 ? 1.0f : 0.0f, 0.065f);
  // The index is kept when the mouse leaves, so the highlight fades out on the slice it was on.
  if (hot >= 0) st->hovered = hot;

  bool legend = labels && !(o->hide_legend & 1);
  float fs = CaptionSize(ctx) * TextScale(ctx);
  float legend_w = 0;
  if (legend) {
    float wl = 0, wp = 0;
    for (int32_t i = 0; i < count; ++i) {
      wl = std::fmax(wl, TextWidth(ctx, HOB_FONT_REGULAR, fs, labels[i]));
      wp = std::fmax(wp, TextWidth(ctx, HOB_FONT_MEDIUM, fs, Percent(ctx, values[i], sum)));
    }
    // 16 is the minimum width of the spacer between label and percentage in LegendRows; change
    // both together.
    legend_w = std::fmax(132.0f, wl + 16 + wp + 2);
  }
  float H = o->height > 0 ? o->height : 180.0f;
  hob_prev_rect last = hob_rect_of(ctx, id);
  float W = last.known ? last.rect.w : 0;
  float D;
  bool row = true;
  if (!legend)
    D = W <= 0 ? H : W >= 120 ? std::fmin(W, H) : std::fmax(W, 80.0f);
  else if (W <= 0)
    D = H;
  else if (W - 24 - legend_w >= 120)
    D = std::fmin(W - 24 - legend_w, H);
  else {
    D = std::fmin(std::fmax(W, 120.0f), H);
    row = false;
  }
  int32_t chart = hob_node_new_id(ctx, id);
  hob_node* c = hob_node_at(ctx, chart);
  c->direction = row ? HOB_DIR_ROW : HOB_DIR_COLUMN;
  c->gap = row ? 24.0f : 16.0f;
  c->align_items = row ? HOB_ALIGN_CENTER : HOB_ALIGN_START;
  if (o->width_mode) {
    c->width = {o->width_mode, o->width_value};
  } else {
    c->width = {HOB_SIZE_FIT, 0};
    // Computed from the height and legend width rather than from D, so last frame's choice of row
    // or column does not feed back into the requested width.
    c->content_width = legend ? H + 24 + legend_w : H;
    c->min_w = legend ? std::fmax(120.0f, legend_w) : 80.0f;
  }
  hob_push_parent(ctx, chart);
  int32_t ring = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, D}, {HOB_SIZE_FIXED, D});
  auto* rd = static_cast<RingData*>(hob_arena_alloc(ctx, sizeof(RingData)));
  rd->values =
      static_cast<float*>(hob_arena_alloc(ctx, sizeof(float) * static_cast<size_t>(count + 1)));
  for (int32_t i = 0; i < count; ++i) rd->values[i] = std::fmax(values[i], 0.0f);
  rd->count = count;
  rd->entrance = entrance;
  rd->hovered = st->hover > 0.01f ? st->hovered : -1;
  rd->hover = st->hover;
  rd->sum = sum;
  rd->format = o->value_format ? hob_arena_strdup(ctx, o->value_format) : nullptr;
  if (labels) {
    rd->labels = static_cast<const char**>(
        hob_arena_alloc(ctx, sizeof(char*) * static_cast<size_t>(count + 1)));
    for (int32_t i = 0; i < count; ++i) rd->labels[i] = hob_arena_strdup(ctx, labels[i]);
  }
  hob_node* rn = hob_node_at(ctx, ring);
  rn->id = ring_id;
  rn->flags |= HOB_NODE_HIT_REGION;
  rn->render_fn = hob_pie_paint;
  rn->render_data = rd;
  if (legend)
    LegendRows(ctx, values, rd->labels, count, sum, legend_w, st, Clamp(entrance, 0, 1), fs);
  hob_close(ctx);
  ctx->last_id = ring_id;
}

void hob_pie_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<const RingData*>(data);
  if (!d) return;
  float r = std::fmin(node->w, node->h);
  float t = std::fmax(6.0f, 0.085f * r);
  // Radius of the stroke's centre line. The 4 pixels kept free at the edge leave room for the
  // hovered slice, which gets up to 3 pixels thicker. A size of 180 gives t = 15.3 and u = 78.35.
  float u = r * 0.5f - t * 0.5f - 4;
  hob_vec2 c = {node->x + node->w * 0.5f, node->y + node->h * 0.5f};
  // Stands in for a zero sum so that the divisions below stay defined.
  float I = d->sum > 0 ? d->sum : 1.0f;
  float J = d->entrance < 0 ? 0.0f : Clamp(d->entrance, 0, 1) * 2 * kPi;
  // The track covers only the part the entrance sweep has not reached, and is dropped just short
  // of a full turn (about 6.2832).
  if (J < 6.2821856f) {
    hob_draw_arc(ctx, c, u, J - kPi * 0.5f, kPi * 1.5f, t,
                 hob_color_alpha(Theme(ctx, HOB_COL_FIELD_2), 0.5f));
  }
  float start = -kPi * 0.5f;
  bool any = d->hovered >= 0;
  for (int32_t i = 0; i < d->count; ++i) {
    float end = start + d->values[i] / I * J;
    // Trims 2 pixels of arc, as an angle, from both ends, leaving gaps of 4 pixels. At u = 78.35 a
    // full-sweep slice below about 0.8% of the sum has nothing left and is not drawn, but start
    // still moves past it.
    float a0 = start + 2 / u, a1 = end - 2 / u;
    if (a1 > a0) {
      uint32_t col = hob_theme_color(ctx, HOB_COL_CHART_1 + i % 6);
      float w = t;
      if (i == d->hovered)
        w = t + 3 * d->hover;
      else if (any)
        col = hob_color_alpha(col, 1 - 0.45f * d->hover);
      hob_draw_arc(ctx, c, u, a0, a1, w, col);
    }
    start = end;
  }
  // Centre: the hovered slice, the largest slice for percentage formats, else the total.
  int32_t shown = -1;
  // The text switches halfway through the hover fade, not at its start.
  if (d->hovered >= 0 && d->hover > 0.5f)
    shown = d->hovered;
  else if (d->format && std::strstr(d->format, "%%") && d->count > 0) {
    shown = 0;
    for (int32_t i = 1; i < d->count; ++i) {
      // The strict comparison keeps the first of several equal largest values.
      if (d->values[i] > d->values[shown]) shown = i;
    }
  }
  float value = shown >= 0 ? d->values[shown] : d->sum;
  const char* caption = "Total";
  if (shown >= 0) {
    caption =
        d->labels ? d->labels[shown] : hob_fmt(ctx, "%.0f%%", static_cast<double>(value / I * 100));
  }
  const char* text = hob_format_value(ctx, d->format, value);
  float vs = std::fmax(14.0f, 0.19f * r);
  float vlh = LineHeight(vs);
  DrawText(ctx, HOB_FONT_DISPLAY, vs, c.x - TextWidth(ctx, HOB_FONT_DISPLAY, vs, text) * 0.5f,
           c.y - 0.62f * vlh, HOB_TOKEN(HOB_COL_TEXT), text, 1);
  float cs = CaptionSize(ctx);
  DrawText(ctx, HOB_FONT_REGULAR, cs, c.x - TextWidth(ctx, HOB_FONT_REGULAR, cs, caption) * 0.5f,
           c.y + 0.42f * vlh, HOB_TOKEN(HOB_COL_TEXT_SECONDARY), caption);
}

void hob_pie_share_bar_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* d = static_cast<const ShareData*>(data);
  if (!d) return;
  float h = node->h;
  const float pill[4] = {h * 0.5f, h * 0.5f, h * 0.5f, h * 0.5f};
  uint32_t track = Theme(ctx, HOB_COL_FIELD_2);
  if ((track >> 24) != 0) hob_draw_rect(ctx, {node->x, node->y, node->w, h}, pill, track);
  if (d->fraction < 0) return;
  float fill = node->w * std::fmin(1.0f, d->fraction);
  // A fill shorter than the bar's height cannot form a pill, so it becomes a round dot whose alpha
  // carries the amount: 1 pixel of fill in a bar 4 high gives a dot at 25%. Half a pixel or less
  // draws nothing.
  if (fill >= h) {
    hob_draw_rect(ctx, {node->x, node->y, fill, h}, pill, d->color);
  } else if (fill > 0.5f) {
    hob_draw_rect(ctx, {node->x, node->y, h, h}, pill, hob_color_alpha(d->color, fill / h));
  }
}
