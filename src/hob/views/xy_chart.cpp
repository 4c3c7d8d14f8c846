// The cartesian chart builder: hover index, fades, the legend row and the plot node.
#include <cmath>
#include <cstring>

#include "hob/views/chart_internal.h"

using namespace hob_views;

namespace {

// Builds a chart as a column holding an optional legend and one plot node, and leaves the drawing
// to hob_xy_chart_paint. hob_line_chart and hob_bar_chart differ only in the bars flag they pass
// to hob_xy_chart. That function works out the hovered index from the previous layout, advances
// the fades, then creates the nodes and hands the painter an arena copy of the data. The state
// kept under the chart's id links the frames: the painter stores the plot's offset and width
// there, and the next build reads them for hit testing.
constexpr uint32_t kPlotSalt = 0x9107u;

// Each hob_push_parent here is matched by a hob_close, one per item and one for the row, so the
// caller's parent is current again on return.
void Legend(hob_ctx* ctx, const hob_chart_series* series, int32_t count) {
  int32_t row = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->flags |= HOB_NODE_WRAP_ROW;
  n->gap = 16;
  n->width = {HOB_SIZE_GROW, 1};
  hob_push_parent(ctx, row);
  float fs = CaptionSize(ctx) * TextScale(ctx);
  for (int32_t i = 0; i < count; ++i) {
    int32_t item = hob_node_new(ctx);
    hob_node* it = hob_node_at(ctx, item);
    it->direction = HOB_DIR_ROW;
    it->gap = 6;
    it->align_items = HOB_ALIGN_CENTER;
    hob_push_parent(ctx, item);
    int32_t sw = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, 8}, {HOB_SIZE_FIXED, 8});
    hob_node* s = hob_node_at(ctx, sw);
    // The tooltip passes the same series and index to hob_series_color, which keeps swatches and
    // tooltip rows in step.
    s->background = hob_series_color(ctx, &series[i], i);
    for (float& r : s->radius) r = 2.5f;
    int32_t t = hob_text_line(ctx, series[i].name ? series[i].name : "", -1, HOB_FONT_REGULAR, fs,
                              HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    hob_node_at(ctx, t)->line_height = 1.3f;
    hob_close(ctx);
  }
  hob_close(ctx);
}

// Copies of everything the painter reads, so the caller's data may go after the call.
void CopyData(hob_ctx* ctx, ChartData* d, const hob_chart_series* series, int32_t count,
              const hob_chart_opts* o, int32_t n) {
  // Room for at least one entry, so an empty chart does not ask for zero bytes.
  d->series = static_cast<hob_chart_series*>(
      hob_arena_alloc(ctx, sizeof(hob_chart_series) * static_cast<size_t>(count > 0 ? count : 1)));
  for (int32_t i = 0; i < count; ++i) {
    hob_chart_series s = series[i];
    s.name = hob_arena_strdup(ctx, s.name);
    // A series with null values gets count 0, so a reader that checks an index against count never
    // touches the null pointer.
    if (s.count < 0 || !s.values) s.count = 0;
    if (s.count > 0) {
      auto* v =
          static_cast<float*>(hob_arena_alloc(ctx, sizeof(float) * static_cast<size_t>(s.count)));
      std::memcpy(v, series[i].values, sizeof(float) * static_cast<size_t>(s.count));
      s.values = v;
    }
    d->series[i] = s;
  }
  d->series_count = count;
  // Copies the struct with its pointers; the format string and annotations are redirected to arena
  // copies below, and the labels go to d->labels.
  d->opts = *o;
  if (o->x_labels) {
    // Without an explicit label count the longest series decides, so x_labels must then hold at
    // least n entries.
    d->label_count = o->x_label_count >= 1 ? o->x_label_count : n;
    d->labels = static_cast<const char**>(
        hob_arena_alloc(ctx, sizeof(char*) * static_cast<size_t>(d->label_count + 1)));
    for (int32_t i = 0; i < d->label_count; ++i)
      d->labels[i] = hob_arena_strdup(ctx, o->x_labels[i]);
  }
  if (o->value_format) d->opts.value_format = hob_arena_strdup(ctx, o->value_format);
  if (o->annotations && o->annotation_count > 0) {
    auto* a = static_cast<hob_chart_annotation*>(hob_arena_alloc(
        ctx, sizeof(hob_chart_annotation) * static_cast<size_t>(o->annotation_count)));
    for (int32_t i = 0; i < o->annotation_count; ++i) {
      a[i] = o->annotations[i];
      if (a[i].label) a[i].label = hob_arena_strdup(ctx, a[i].label);
      if (a[i].note) a[i].note = hob_arena_strdup(ctx, a[i].note);
    }
    d->opts.annotations = a;
  } else {
    // The count is cleared along with the pointer, so a positive count never accompanies a null
    // array.
    d->opts.annotations = nullptr;
    d->opts.annotation_count = 0;
  }
}

}  // namespace

// Series with null values do not count, so lengths 5, 8 and 3 give 8. The builder runs this on the
// caller's series and the painter on the copies; both get the same answer because CopyData zeroes
// the counts ignored here.
int32_t hob_views::LongestSeries(const hob_chart_series* series, int32_t count) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (series[i].values && series[i].count > n) n = series[i].count;
  }
  return n;
}

uint32_t hob_xy_chart(hob_ctx* ctx, const char* name, const hob_chart_series* series,
                      int32_t series_count, const hob_chart_opts* opts, uint8_t bars) {
  hob_chart_opts zero = {};
  const hob_chart_opts* o = opts ? opts : &zero;
  if (!series || series_count < 0) series_count = 0;
  uint32_t id = hob_id(ctx, name);
  // The plot needs an id of its own because the column uses id; the state belongs to id, the hit
  // region to plot_id.
  uint32_t plot_id = id ^ kPlotSalt;
  auto* st = static_cast<hob_chart_state*>(hob_state(ctx, id, sizeof(hob_chart_state)));
  int32_t n = LongestSeries(series, series_count);
  hob_interaction in = hob_behavior_ex(ctx, plot_id, 0);
  hob_prev_rect last = hob_rect_of(ctx, plot_id);
  bool hovered = false;
  // This frame is not laid out yet, so hovering is judged against the previous rectangle; without
  // one the chart counts as not hovered.
  if (in.hovered && n > 0 && last.known && last.rect.w > 0) {
    // Until the painter has stored a plot width, 40 and 42 stand in for the horizontal margins.
    float left = st->plot_width > 0 ? last.rect.x + st->plot_offset : last.rect.x + 40;
    float width = st->plot_width > 0 ? st->plot_width : last.rect.w - 42;
    float v = width > 0 ? (hob_mouse_pos(ctx).x - left) / width : 0;
    // Bars pick the band under the mouse, lines the nearest point. With n = 5 and v = 0.15, bars
    // give floor(0.75) = 0 and lines give floor(0.6 + 0.5) = 1.
    float fi = bars ? std::floor(static_cast<float>(n) * v)
                    : std::floor(static_cast<float>(n - 1) * v + 0.5f);
    // The mouse may be over the tick labels, where v is negative, or at the right edge, where bars
    // yield n; the clamp keeps the index valid.
    st->hovered_index = static_cast<int32_t>(Clamp(fi, 0, static_cast<float>(n - 1)));
    hovered = true;
  }
  float entrance = hob_spring(ctx, &st->entrance, 1.0f, 0.9f);
  float target = hovered ? 1.0f : 0.0f;
  // Fades in with the shorter time constant and out with the longer one.
  st->hover = FadesJump(ctx) ? target : Approach(ctx, st->hover, target, hovered ? 0.12f : 0.2f);

  int32_t col = hob_node_new_id(ctx, id);
  hob_node* c = hob_node_at(ctx, col);
  c->direction = HOB_DIR_COLUMN;
  c->gap = 12;
  c->width = o->width_mode ? hob_size{o->width_mode, o->width_value} : hob_size{HOB_SIZE_GROW, 1};
  hob_push_parent(ctx, col);
  if (!o->hide_legend && series_count >= 2) Legend(ctx, series, series_count);
  float height = o->height > 0 ? o->height : 220.0f;
  int32_t plot = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1}, {HOB_SIZE_FIXED, height});
  auto* d = static_cast<ChartData*>(hob_arena_alloc(ctx, sizeof(ChartData)));
  CopyData(ctx, d, series, series_count, o, n);
  d->entrance = entrance;
  // The last index stays in use while the hover fades out, so the overlay does not vanish at once;
  // -1 means no hover.
  d->hovered = st->hover > 0.01f || hovered ? st->hovered_index : -1;
  d->hover = st->hover;
  d->bars = bars;
  d->state = st;
  if (!bars && last.known && last.rect.w > 0 && n > 0) {
    float left = last.rect.x + st->plot_offset;
    // Points are spread over n - 1 gaps: left 50, width 400, n = 5 and index 3 give 50 + 3 * 400 /
    // 4 = 350. A single point sits at left, which also avoids dividing by zero.
    float tx = n > 1 ? left + static_cast<float>(st->hovered_index) * st->plot_width /
                                  static_cast<float>(n - 1)
                     : left;
    // While the overlay is nearly invisible the crosshair jumps to its target, so a new hover does
    // not slide in from where the last one ended.
    if (!st->crosshair_set || st->hover < 0.05f) {
      st->crosshair = {tx, 0};
      st->crosshair_set = 1;
    }
    hob_spring(ctx, &st->crosshair, tx, 0.22f);
  }
  d->crosshair_x = st->crosshair.position;
  hob_node* p = hob_node_at(ctx, plot);
  p->id = plot_id;
  p->flags |= HOB_NODE_HIT_REGION;
  p->render_fn = hob_xy_chart_paint;
  p->render_data = d;
  hob_close(ctx);
  // Both last_id and the return value name the plot, which takes the mouse, not the enclosing
  // column.
  ctx->last_id = plot_id;
  return plot_id;
}

uint32_t hob_line_chart(hob_ctx* ctx, const char* name, const hob_chart_series* series,
                        int32_t series_count, const hob_chart_opts* opts) {
  return hob_xy_chart(ctx, name, series, series_count, opts, 0);
}

uint32_t hob_bar_chart(hob_ctx* ctx, const char* name, const hob_chart_series* series,
                       int32_t series_count, const hob_chart_opts* opts) {
  return hob_xy_chart(ctx, name, series, series_count, opts, 1);
}
