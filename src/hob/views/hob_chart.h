// hob data views: chart arithmetic, line and bar charts, the donut chart, chart annotations, the
// layered graph layout and graph view, and the calendar heatmap.
//
// Flat C-style API on the context of hob.h. Every widget takes all of its data every frame, copies
// what it draws into the frame arena and paints in the render pass of the same frame, so the
// caller's arrays and texts need to live only during the call. Options records are zeroed by the
// caller and then filled; a null options pointer is a zeroed record. Colours are 0xAARRGGBB or
// theme references HOB_TOKEN(n); 0 picks the widget's default colour.
//
// Index of this file:
// [SECTION] Chart arithmetic
// [SECTION] Line and bar charts
// [SECTION] Donut chart
// [SECTION] Annotations
// [SECTION] Graph
// [SECTION] Calendar heatmap
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"

//-----------------------------------------------------------------------------------------------
// [SECTION] Chart arithmetic
//-----------------------------------------------------------------------------------------------
// Results that are texts or point arrays live in the frame arena until the next frame.

typedef struct hob_chart_series {
  const char* name;     // legend and tooltip; null shows as ""
  const float* values;  // values[k] belongs to x position k
  int32_t count;        // series may differ in length
  uint32_t color;       // 0: palette colour 29 + (index mod 6)
} hob_chart_series;

// The colour to draw series number index with, resolved: a colour with alpha as it is, a theme
// reference its theme colour (0 outside 1..35), anything else the chart palette.
uint32_t hob_series_color(hob_ctx* ctx, const hob_chart_series* series, int32_t index);
// Rounds a value range to an axis: lo <= min, hi >= max, about four steps of 1, 2, 2.5 or 5.
void hob_axis_nice(float min, float max, float* out_lo, float* out_hi, float* out_step);
// The value scale of a cartesian chart over all series (stack totals when stacked). Returns 0 when
// no series has a value. fixed_min == fixed_max means no fixed range.
uint8_t hob_chart_value_scale(const hob_chart_series* series, int32_t count, uint8_t bars,
                              uint8_t stacked, float fixed_min, float fixed_max, float* out_lo,
                              float* out_hi, float* out_step);
// A short label of a value. format null: automatic (12k, 1.5k, -2.5M, 7.25). A caller format
// must hold exactly one e, f or g conversion (flags, width and precision of up to three digits,
// "%%" and plain text allowed); any other format falls back to the automatic labels. Null when formatting fails.
const char* hob_format_value(hob_ctx* ctx, const char* format, float value);
// A smoothed copy of a polyline: 8 points per span plus the last point (monotone per span).
void hob_smooth_curve(hob_ctx* ctx, const hob_vec2* points, int32_t count, hob_vec2** out_points,
                      int32_t* out_count);

//-----------------------------------------------------------------------------------------------
// [SECTION] Line and bar charts
//-----------------------------------------------------------------------------------------------

typedef struct hob_chart_annotation hob_chart_annotation;

typedef struct hob_chart_opts {
  uint32_t reserved;
  uint32_t width_mode;  // HOB_SIZE_*; 0 grows with weight 1
  float width_value;
  float height;                 // plot height; <= 0: 220 (donut: 180)
  const char* const* x_labels;  // one per x position, or null
  int32_t x_label_count;        // < 1: as many as the longest series
  uint8_t area;                 // lines: translucent fill under the first series
  uint8_t hide_grid;
  uint8_t hide_legend;
  uint8_t stacked;
  uint8_t smooth;            // lines through hob_smooth_curve when a series has more than 2 values
  const char* value_format;  // hob_format_value; null automatic
  float value_min, value_max;  // fixed value range when they differ
  const hob_chart_annotation* annotations;
  int32_t annotation_count;
  uint8_t gradient_area;  // lines: dithered fade under every series
  double x_min, x_max;    // x domain of the annotations when x_max > x_min, else value index
} hob_chart_opts;

// Per-id state of a chart (under the chart's id).
typedef struct hob_chart_state {
  hob_spring_state entrance;
  hob_spring_state crosshair;
  float hover;
  int32_t hovered_index;
  uint8_t crosshair_set;
  float plot_offset, plot_width;  // written by the painter for the next frame's hit test
} hob_chart_state;

// Builds a chart (bars = 1: bar chart). Returns the plot node's id (chart id XOR 0x9107), which
// also becomes the context's last item.
uint32_t hob_xy_chart(hob_ctx* ctx, const char* name, const hob_chart_series* series,
                      int32_t series_count, const hob_chart_opts* opts, uint8_t bars);
uint32_t hob_line_chart(hob_ctx* ctx, const char* name, const hob_chart_series* series,
                        int32_t series_count, const hob_chart_opts* opts);
uint32_t hob_bar_chart(hob_ctx* ctx, const char* name, const hob_chart_series* series,
                       int32_t series_count, const hob_chart_opts* opts);
void hob_xy_chart_paint(hob_ctx* ctx, hob_node* node, void* data);  // hob_chart_data

// The sparkline painter hob_sparkline_paint and its hob_sparkline_data are declared with the
// metric card in hob/widgets/hob_floating.h.

//-----------------------------------------------------------------------------------------------
// [SECTION] Donut chart
//-----------------------------------------------------------------------------------------------
// Reads width_mode, width_value, height, hide_legend and value_format of hob_chart_opts.

typedef struct hob_pie_state {
  hob_spring_state entrance;
  float hover;
  int32_t hovered;
} hob_pie_state;

// The ring node's id is the chart id XOR 0xD0 and becomes the last item.
void hob_pie_chart(hob_ctx* ctx, const char* name, const float* values, const char* const* labels,
                   int32_t count, const hob_chart_opts* opts);
void hob_pie_paint(hob_ctx* ctx, hob_node* node, void* data);
void hob_pie_share_bar_paint(hob_ctx* ctx, hob_node* node, void* data);

//-----------------------------------------------------------------------------------------------
// [SECTION] Annotations
//-----------------------------------------------------------------------------------------------

struct hob_chart_annotation {
  int32_t kind;  // 1 horizontal line at y, 2 point at (x, y), other: vertical line at x
  double x, y;
  const char* label;  // first line, or null
  const char* note;   // second line (not for kind 1), or null
  uint8_t accent;     // accent colour when no colour is given
  uint32_t color;     // 0: by kind and accent
};

#define HOB_ANNOTATION_ROWS 8  // label rows tried before a label overlaps

// Draws the layer over plot (render pass). Nothing for an empty domain or no annotations.
void hob_chart_annotations(hob_ctx* ctx, const hob_chart_annotation* items, int32_t count,
                           hob_rect plot, double x_from, double x_to, double y_from, double y_to,
                           float label_top);

//-----------------------------------------------------------------------------------------------
// [SECTION] Graph
//-----------------------------------------------------------------------------------------------

typedef struct hob_graph_node {
  const char* title;     // may be null
  const char* subtitle;  // may be null; makes the box taller
  int32_t kind;          // dot colour: 0 theme colour 7, 1..8 the tone colours, other colour 6
} hob_graph_node;

typedef struct hob_graph_edge {
  uint32_t from, to;
} hob_graph_edge;

typedef struct hob_graph_opts {
  hob_size width;            // mode 0: grow with weight 1
  float height;              // <= 0: 360
  uint8_t top_to_bottom;     // 0: layers are columns left to right; 1: rows top to bottom
  uint8_t wheel_needs_ctrl;  // the wheel pans and zooms only with Ctrl held
  int32_t* selected;         // read and written; null: the widget keeps its own selection
} hob_graph_opts;

typedef struct hob_graph_result {
  int32_t clicked;    // node pressed and released without dragging; -1 none or empty space
  int32_t activated;  // double click or Enter; -1 none
  int32_t hovered;    // -1 none
} hob_graph_result;

// One placed box: real nodes first (0..n-1), then bend points.
typedef struct hob_graph_box {
  float x, y, w, h;
  int32_t layer;
} hob_graph_box;

typedef struct hob_graph_laid_edge {
  int32_t from, to;
  int32_t bend_start, bend_count;  // run in the bend list
} hob_graph_laid_edge;

// A layout result: one block from the context's allocator, replaced whole on every re-layout.
typedef struct hob_graph_layout {
  hob_graph_box* boxes;
  hob_graph_laid_edge* edges;
  int32_t* bends;
  int32_t node_count, box_count, edge_count, bend_count;
  float content_w, content_h;
  uint8_t top_to_bottom;
  uint32_t hash;
} hob_graph_layout;

#define HOB_GRAPH_STATE_SALT 0x6A9Fu
#define HOB_GRAPH_WHEEL_SALT 0x6A90u

// Per-id state of a graph at graph id XOR 0x6A9F; destructor hob_graph_state_free.
typedef struct hob_graph_state {
  uint8_t initialised;
  uint8_t fit_pending;
  int32_t own_selection;
  uint32_t hash;
  int32_t node_count;
  int32_t box_count;
  hob_graph_layout* layout;  // null before the first frame with nodes
  float content_w, content_h;
  uint8_t top_to_bottom;
  float offset_x, offset_y;  // screen pixels from the box origin to graph coordinate 0
  float zoom;
  int32_t drag;  // 0 idle, 1 pressed, 2 panning
  float press_x, press_y, last_x, last_y;
  int32_t pressed_node;
  uint8_t press_double;  // the press had a click count of 2 or more
  float focus_fraction;
  int32_t relayouts;  // count of re-layouts (for diagnostics)
} hob_graph_state;

// The input hash of a graph (node count, edge count, direction, texts, edge bytes; not kinds).
uint32_t hob_graph_hash(const hob_graph_node* nodes, int32_t node_count,
                        const hob_graph_edge* edges, int32_t edge_count, uint8_t top_to_bottom);
// Lays the graph out from scratch (scratch from the frame arena, result from the allocator).
// Null for no nodes. Free with hob_graph_layout_free.
hob_graph_layout* hob_graph_layout_build(hob_ctx* ctx, const hob_graph_node* nodes,
                                         int32_t node_count, const hob_graph_edge* edges,
                                         int32_t edge_count, uint8_t top_to_bottom);
void hob_graph_layout_free(hob_ctx* ctx, hob_graph_layout* layout);
void hob_graph_state_free(hob_ctx* ctx, void* storage);

hob_graph_result hob_graph(hob_ctx* ctx, const char* name, const hob_graph_node* nodes,
                           int32_t node_count, const hob_graph_edge* edges, int32_t edge_count,
                           const hob_graph_opts* opts);
// The node to select after one arrow key from current (dx, dy in -1..1).
int32_t hob_graph_step(const hob_graph_state* state, const hob_graph_edge* edges,
                       int32_t edge_count, int32_t current, int32_t dx, int32_t dy);
void hob_graph_paint(hob_ctx* ctx, hob_node* node, void* data);
void hob_graph_wheel_area(hob_ctx* ctx, hob_node* node, void* data);

//-----------------------------------------------------------------------------------------------
// [SECTION] Calendar heatmap
//-----------------------------------------------------------------------------------------------

typedef struct hob_civil_date {
  int32_t year, month, day;  // month 1..12, day 1..31
} hob_civil_date;

typedef struct hob_heatmap_opts {
  float cell;          // square side; <= 0: 11
  uint32_t color;      // heat colour; 0: theme colour 11
  const char* format;  // hob_format_value; null automatic
  const char* label;   // value name (tooltip row, total); null: "Value" and no total
} hob_heatmap_opts;

typedef struct hob_heatmap_state {
  hob_spring_state entrance;
  float hover;
  int32_t hovered;
  int32_t last_hovered;
} hob_heatmap_state;

hob_civil_date hob_civil_from_days(int32_t days);  // days since 1970-01-01
int32_t hob_days_from_civil(hob_civil_date date);
// Returns the index (from the first shown day) of the day clicked this frame, or -1.
int32_t hob_calendar_heatmap(hob_ctx* ctx, const char* name, const hob_civil_date* first_day,
                             const float* values, int32_t count, const hob_heatmap_opts* opts);
// Draws the legend ending at right; returns its left end, or right when it does not fit.
float hob_heatmap_legend(hob_ctx* ctx, uint32_t heat_color, float right, float y, float size,
                         float min_left, uint8_t labels);
void hob_heatmap_paint(hob_ctx* ctx, hob_node* node, void* data);
