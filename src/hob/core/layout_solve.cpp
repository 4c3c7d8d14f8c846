// The layout algorithm, as named passes run in a fixed order by hob_layout_solve:
//   1. intrinsic widths, bottom-up (text unwrapped, boxes from their children; percent counts as
//      fit here and resolves against the final size later);
//   2. widths, top-down (fixed and percent first, fit capped by the space, grow shares the rest by
//      weight with one re-distribution round when a clamp binds; cross axis stretch; grid cells;
//      wrapping rows break before a child that does not fit);
//   3. intrinsic heights, bottom-up, now that widths are known (wrapped text = lines x size x
//      line height);
//   4. heights, top-down (the same rules along y);
//   5. positions, top-down (padding, distribution, cross alignment, explicit positions,
//      translation, scroll offsets, layout callbacks);
//   6. device-pixel snapping and the rectangles recorded for hob_rect_of.
// Floating layers run passes 1-5 as roots against the window and are placed by their code
// (layers.cpp). One routine serves both axes where the rule is the same.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hob/core/grow_array.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/core/layout_solve.h"

namespace {

using hob_detail::Axis;
using hob_detail::kX;
using hob_detail::kY;

hob_node* Nodes(hob_ctx* ctx) { return ctx->layout.nodes; }
hob_layout_scratch* Scratch(hob_ctx* ctx, int32_t i) { return &ctx->layout.scratch[i]; }

bool InFlow(const hob_node* n) {
  return (n->flags & (HOB_NODE_FLOATING | HOB_NODE_POSITIONED)) == 0;
}

float Clamp(float v, float lo, float hi) {
  if (v > hi) v = hi;
  if (v < lo) v = lo;
  return v;
}

hob_size Sizing(const hob_node* n, Axis a) { return a == kX ? n->width : n->height; }
float MinOf(const hob_node* n, Axis a) { return a == kX ? n->min_w : n->min_h; }
float MaxOf(const hob_node* n, Axis a) { return a == kX ? n->max_w : n->max_h; }
float& SizeOf(hob_node* n, Axis a) { return a == kX ? n->w : n->h; }
float& PosOf(hob_node* n, Axis a) { return a == kX ? n->x : n->y; }
float PadSum(const hob_node* n, Axis a) {
  return a == kX ? n->pad_left + n->pad_right : n->pad_top + n->pad_bottom;
}
float ClampSize(const hob_node* n, Axis a, float v) {
  return Clamp(v, MinOf(n, a), MaxOf(n, a) > MinOf(n, a) ? MaxOf(n, a) : MinOf(n, a));
}
float Intrinsic(hob_ctx* ctx, int32_t i, Axis a) {
  const hob_layout_scratch* s = Scratch(ctx, i);
  return a == kX ? s->intrinsic_w : s->intrinsic_h;
}
float Weight(const hob_node* n, Axis a) {
  float v = Sizing(n, a).value;
  return v > 0.0f ? v : 1.0f;
}
bool Scrolls(const hob_node* n, Axis a) {
  if (!n->scroll) return false;
  bool x = (n->flags & HOB_NODE_SCROLL_X) != 0;
  bool y = (n->flags & HOB_NODE_SCROLL_Y) != 0 || !x;
  return a == kX ? x : y;
}
bool IsWrapRow(const hob_node* n) {
  return n->direction == HOB_DIR_ROW && (n->flags & HOB_NODE_WRAP_ROW) != 0;
}

// Main axis of a flow direction; stacks and grids have none in this sense.
bool MainAxisIs(const hob_node* n, Axis a) {
  return (n->direction == HOB_DIR_ROW && a == kX) || (n->direction == HOB_DIR_COLUMN && a == kY);
}

int32_t FlowCount(hob_ctx* ctx, const hob_node* n) {
  int32_t k = 0;
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    if (InFlow(&Nodes(ctx)[c])) k++;
  }
  return k;
}

}  // namespace

namespace hob_detail {

int32_t GridColumns(const hob_node* n, float available, int32_t count) {
  int32_t cols;
  if (n->min_cell_width > 0.0f) {
    cols = static_cast<int32_t>(std::floor((available + n->gap) / (n->min_cell_width + n->gap)));
    int32_t cap = n->grid_columns > 0 ? n->grid_columns : count;
    if (cols > cap) cols = cap;
  } else {
    cols = n->grid_columns;
  }
  return cols < 1 ? 1 : cols;
}

float GridCell(const hob_node* n, float available, int32_t cols) {
  float cell = (available - static_cast<float>(cols - 1) * n->gap) / static_cast<float>(cols);
  return cell > 0.0f ? cell : 0.0f;
}

// Size of a child from its own sizing against the available space (no stretch).
float ResolveOwn(hob_ctx* ctx, int32_t c, Axis a, float available, bool bounded) {
  hob_node* n = &Nodes(ctx)[c];
  hob_size s = Sizing(n, a);
  float v;
  switch (s.mode) {
    case HOB_SIZE_FIXED:
      v = s.value;
      break;
    case HOB_SIZE_PERCENT:
      v = available * s.value / 100.0f;
      break;
    case HOB_SIZE_GROW:
      v = available;
      break;
    default:
      v = Intrinsic(ctx, c, a);
      if (bounded && a == kX && v > available) v = available;
      break;
  }
  return ClampSize(n, a, v);
}

// Cross-axis size: stretch fills the space for fit-sized children; align 7 keeps its own size.
float CrossSize(hob_ctx* ctx, const hob_node* parent, int32_t c, Axis a, float available,
                bool stretch_default, bool bounded) {
  hob_node* n = &Nodes(ctx)[c];
  uint8_t align = n->align_self ? n->align_self : parent->align_items;
  bool stretch = align == HOB_ALIGN_STRETCH || (align == HOB_ALIGN_DEFAULT && stretch_default);
  if (n->align_self == HOB_ALIGN_NONE) stretch = false;
  if (stretch && Sizing(n, a).mode == HOB_SIZE_FIT) {
    // Across a scrolling axis content may be wider than the view: stretch, but never shrink.
    float v = bounded ? available : std::fmax(available, Intrinsic(ctx, c, a));
    return ClampSize(n, a, v);
  }
  return ResolveOwn(ctx, c, a, available, bounded);
}

// A row wider than its space gives the excess back from its fit-sized wrapping texts, in
// proportion to their widths and not below their minimums, so a label beside an icon wraps
// instead of running out of the row.
void ShrinkWrappingText(hob_ctx* ctx, int32_t first, int32_t stop, float excess) {
  auto shrinkable = [](const hob_node* n) {
    return InFlow(n) && (n->flags & HOB_NODE_WRAP_TEXT) && n->width.mode == HOB_SIZE_FIT &&
           n->align_self != HOB_ALIGN_NONE;
  };
  float total = 0.0f;
  for (int32_t c = first; c != stop; c = Nodes(ctx)[c].next_sibling) {
    if (shrinkable(&Nodes(ctx)[c])) total += Nodes(ctx)[c].w;
  }
  if (total <= 0.0f) return;
  float share = std::fmin(1.0f, excess / total);
  for (int32_t c = first; c != stop; c = Nodes(ctx)[c].next_sibling) {
    hob_node* n = &Nodes(ctx)[c];
    if (shrinkable(n)) n->w = ClampSize(n, kX, n->w * (1.0f - share));
  }
}

// Shares the main-axis space of a run of children [first, stop) among them.
void DistributeMain(hob_ctx* ctx, int32_t first, int32_t stop, Axis a, float available, float gap,
                    bool bounded) {
  float used = 0.0f, weights = 0.0f;
  int32_t k = 0;
  for (int32_t c = first; c != stop; c = Nodes(ctx)[c].next_sibling) {
    hob_node* n = &Nodes(ctx)[c];
    if (!InFlow(n)) continue;
    k++;
    if (Sizing(n, a).mode == HOB_SIZE_GROW) {
      weights += Weight(n, a);
      continue;
    }
    float v = ResolveOwn(ctx, c, a, available, bounded);
    SizeOf(n, a) = v;
    used += v;
  }
  float gaps = gap * static_cast<float>(k > 0 ? k - 1 : 0);
  if (weights <= 0.0f) {
    if (bounded && a == kX && used + gaps > available) {
      ShrinkWrappingText(ctx, first, stop, used + gaps - available);
    }
    return;
  }
  float remaining = available - used - gaps;
  if (remaining < 0.0f) remaining = 0.0f;
  // Round one; a grower whose clamp binds keeps its clamped size and leaves the rest to others.
  float clamped_total = 0.0f, free_weights = 0.0f;
  for (int32_t c = first; c != stop; c = Nodes(ctx)[c].next_sibling) {
    hob_node* n = &Nodes(ctx)[c];
    if (!InFlow(n) || Sizing(n, a).mode != HOB_SIZE_GROW) continue;
    float share = remaining * Weight(n, a) / weights;
    float v = ClampSize(n, a, share);
    SizeOf(n, a) = v;
    Scratch(ctx, c)->clamped = v != share ? 1 : 0;
    if (v != share) {
      clamped_total += v;
    } else {
      free_weights += Weight(n, a);
    }
  }
  if (clamped_total == 0.0f && free_weights == weights) return;
  float rest = remaining - clamped_total;
  if (rest < 0.0f) rest = 0.0f;
  for (int32_t c = first; c != stop; c = Nodes(ctx)[c].next_sibling) {
    hob_node* n = &Nodes(ctx)[c];
    if (!InFlow(n) || Sizing(n, a).mode != HOB_SIZE_GROW || Scratch(ctx, c)->clamped) continue;
    SizeOf(n, a) = ClampSize(n, a, free_weights > 0 ? rest * Weight(n, a) / free_weights : 0.0f);
  }
}

}  // namespace hob_detail

namespace {

using hob_detail::CrossSize;
using hob_detail::DistributeMain;
using hob_detail::GridCell;
using hob_detail::GridColumns;
using hob_detail::ResolveOwn;

// ---- Pass 1 and 3: intrinsic sizes -------------------------------------------------------

// Tabular figures (ASCII digits at the font's tabular advance) are measured as they are drawn,
// so right-aligned numbers end where their node ends.
float TextIntrinsicWidth(hob_ctx* ctx, const hob_node* n) {
  bool one_line =
      n->text && std::memchr(n->text, '\n', static_cast<size_t>(n->text_len)) == nullptr;
  if ((n->flags & HOB_NODE_TABULAR) && one_line && !ctx->layout.text_seam.replaced) {
    int32_t font = hob_font_resolve(ctx, n->font_role);
    if (font >= 0) return hob_text_measure_raw(ctx, font, n->font_size, n->text, n->text_len, 1).w;
  }
  return hob_seam_measure(ctx, n->font_role, n->font_size, n->text, n->text_len).x;
}

float TextIntrinsicHeight(hob_ctx* ctx, int32_t i) {
  hob_node* n = &Nodes(ctx)[i];
  float width = (n->flags & HOB_NODE_WRAP_TEXT) ? n->w - PadSum(n, kX) : 1e9f;
  if (width < 0.0f) width = 0.0f;
  int32_t lines =
      hob_seam_wrap(ctx, n->font_role, n->font_size, n->text, n->text_len, width, nullptr, 0);
  if (lines < 1) lines = 1;
  Scratch(ctx, i)->lines = lines;
  Scratch(ctx, i)->wrap_width = width;
  return static_cast<float>(lines) * n->font_size * n->line_height;
}

// Content size of a box along an axis from its children's intrinsic sizes.
float BoxContent(hob_ctx* ctx, const hob_node* n, Axis a) {
  float sum = 0.0f, widest = 0.0f;
  int32_t k = 0;
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    if (!InFlow(&Nodes(ctx)[c])) continue;
    float v = Intrinsic(ctx, c, a);
    sum += v;
    if (v > widest) widest = v;
    k++;
  }
  if (k == 0) return 0.0f;
  float gaps = n->gap * static_cast<float>(k - 1);
  if (n->direction == HOB_DIR_GRID) {  // widths only; grid heights come from RowsHeight
    int32_t cols = n->grid_columns > 0 ? std::min(n->grid_columns, k) : k;
    float cell = std::fmax(widest, n->min_cell_width);
    return cell * static_cast<float>(cols) + n->gap * static_cast<float>(cols - 1);
  }
  return MainAxisIs(n, a) ? sum + gaps : widest;
}

// Heights of grid rows or wrapped-row lines: each row is as tall as its tallest child.
float RowsHeight(hob_ctx* ctx, const hob_node* n) {
  float total = 0.0f, line = 0.0f;
  int32_t current = -1, rows = 0;
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    if (!InFlow(&Nodes(ctx)[c])) continue;
    int32_t r = Scratch(ctx, c)->row;
    if (r != current) {
      total += line;
      line = 0.0f;
      current = r;
      rows++;
    }
    line = std::fmax(line, Scratch(ctx, c)->intrinsic_h);
  }
  total += line;
  return rows > 0 ? total + n->gap * static_cast<float>(rows - 1) : 0.0f;
}

float OwnIntrinsic(const hob_node* n, Axis a, float content) {
  hob_size s = Sizing(n, a);
  float v = content + PadSum(n, a);
  if (s.mode == HOB_SIZE_FIXED) v = s.value;
  if (a == kX && s.mode == HOB_SIZE_FIT && n->content_width > 0.0f) {
    v = n->content_width + PadSum(n, a);
  }
  return ClampSize(n, a, v);
}

void IntrinsicWidths(hob_ctx* ctx, int32_t i) {
  hob_node* n = &Nodes(ctx)[i];
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    if (!(Nodes(ctx)[c].flags & HOB_NODE_FLOATING)) IntrinsicWidths(ctx, c);
  }
  n = &Nodes(ctx)[i];
  float content = (n->flags & HOB_NODE_TEXT) ? TextIntrinsicWidth(ctx, n) : BoxContent(ctx, n, kX);
  Scratch(ctx, i)->intrinsic_w = OwnIntrinsic(n, kX, content);
}

void IntrinsicHeights(hob_ctx* ctx, int32_t i) {
  hob_node* n = &Nodes(ctx)[i];
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    if (!(Nodes(ctx)[c].flags & HOB_NODE_FLOATING)) IntrinsicHeights(ctx, c);
  }
  n = &Nodes(ctx)[i];
  float content;
  if (n->flags & HOB_NODE_TEXT) {
    content = TextIntrinsicHeight(ctx, i);
  } else if (n->direction == HOB_DIR_GRID || IsWrapRow(n)) {
    content = RowsHeight(ctx, n);
  } else {
    content = BoxContent(ctx, n, kY);
  }
  Scratch(ctx, i)->intrinsic_h = OwnIntrinsic(n, kY, content);
}

// ---- Pass 2 and 4: sizes top-down --------------------------------------------------------

void WrapRowWidths(hob_ctx* ctx, hob_node* n, float available) {
  int32_t line = 0, in_line = 0, line_first = -1;
  float x = 0.0f;
  auto finish = [&](int32_t stop) {
    if (line_first >= 0) DistributeMain(ctx, line_first, stop, kX, available, n->gap, true);
  };
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    hob_node* cn = &Nodes(ctx)[c];
    if (!InFlow(cn)) continue;
    float base = Sizing(cn, kX).mode == HOB_SIZE_GROW
                     ? ClampSize(cn, kX, std::fmin(Intrinsic(ctx, c, kX), available))
                     : ResolveOwn(ctx, c, kX, available, true);
    if (in_line > 0 && x + n->gap + base > available) {
      finish(c);
      line++;
      in_line = 0;
      x = 0.0f;
      line_first = -1;
    }
    if (line_first < 0) line_first = c;
    x += (in_line > 0 ? n->gap : 0.0f) + base;
    in_line++;
    Scratch(ctx, c)->row = line;
  }
  finish(-1);
}

void GridWidths(hob_ctx* ctx, hob_node* n, float available) {
  int32_t cols = GridColumns(n, available, FlowCount(ctx, n));
  float cell = GridCell(n, available, cols);
  int32_t k = 0;
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    hob_node* cn = &Nodes(ctx)[c];
    if (!InFlow(cn)) continue;
    hob_size s = cn->width;
    float v = s.mode == HOB_SIZE_FIXED     ? s.value
              : s.mode == HOB_SIZE_PERCENT ? available * s.value / 100.0f
                                           : cell;
    cn->w = ClampSize(cn, kX, v);
    Scratch(ctx, c)->row = k / cols;
    k++;
  }
}

void ChildSizes(hob_ctx* ctx, hob_node* n, Axis a) {
  float available = SizeOf(n, a) - PadSum(n, a);
  if (available < 0.0f) available = 0.0f;
  bool bounded = !Scrolls(n, a);
  if (a == kX && n->direction == HOB_DIR_GRID) {
    GridWidths(ctx, n, available);
  } else if (a == kX && IsWrapRow(n)) {
    WrapRowWidths(ctx, n, available);
  } else if (MainAxisIs(n, a)) {
    DistributeMain(ctx, n->first_child, -1, a, available, n->gap, bounded);
  } else if (a == kY && (n->direction == HOB_DIR_GRID || IsWrapRow(n))) {
    // Cells take their row's height unless sized otherwise; lines keep cross alignment.
    for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
      hob_node* cn = &Nodes(ctx)[c];
      if (!InFlow(cn)) continue;
      cn->h = ResolveOwn(ctx, c, kY, available, false);
    }
  } else {
    bool stretch_default = n->direction == HOB_DIR_COLUMN && a == kX;
    for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
      if (!InFlow(&Nodes(ctx)[c])) continue;
      SizeOf(&Nodes(ctx)[c], a) = CrossSize(ctx, n, c, a, available, stretch_default, bounded);
    }
  }
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    hob_node* cn = &Nodes(ctx)[c];
    if (cn->flags & HOB_NODE_POSITIONED) SizeOf(cn, a) = ResolveOwn(ctx, c, a, available, false);
  }
}

void SolveSizes(hob_ctx* ctx, int32_t i, Axis a) {
  ChildSizes(ctx, &Nodes(ctx)[i], a);
  for (int32_t c = Nodes(ctx)[i].first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    if (!(Nodes(ctx)[c].flags & HOB_NODE_FLOATING)) SolveSizes(ctx, c, a);
  }
}

}  // namespace

namespace hob_detail {

void IntrinsicWidthsOf(hob_ctx* ctx, int32_t root) { IntrinsicWidths(ctx, root); }
void IntrinsicHeightsOf(hob_ctx* ctx, int32_t root) { IntrinsicHeights(ctx, root); }
void SolveSizesOf(hob_ctx* ctx, int32_t root, Axis a) { SolveSizes(ctx, root, a); }
float IntrinsicOf(hob_ctx* ctx, int32_t i, Axis a) { return Intrinsic(ctx, i, a); }

}  // namespace hob_detail

namespace {

// ---- Pass 5: positions --------------------------------------------------------------------

float AlignOffset(uint8_t align, float free, uint8_t fallback) {
  if (align == HOB_ALIGN_DEFAULT || align == HOB_ALIGN_NONE) align = fallback;
  if (align == HOB_ALIGN_CENTER) return free * 0.5f;
  if (align == HOB_ALIGN_END) return free;
  return 0.0f;
}

// Lead space and the extra space between children for a main-axis distribution.
void Justify(const hob_node* n, float free, int32_t k, float* lead, float* between) {
  *lead = 0.0f;
  *between = 0.0f;
  if (free <= 0.0f || k == 0) return;
  uint8_t j = n->justify;
  if (j == HOB_JUSTIFY_START) {
    if (n->text_align == HOB_TEXT_ALIGN_CENTER) j = HOB_JUSTIFY_CENTER;
    if (n->text_align == HOB_TEXT_ALIGN_RIGHT || n->text_align == HOB_TEXT_ALIGN_END) {
      j = HOB_JUSTIFY_END;
    }
  }
  switch (j) {
    case HOB_JUSTIFY_CENTER:
      *lead = free * 0.5f;
      break;
    case HOB_JUSTIFY_END:
      *lead = free;
      break;
    case HOB_JUSTIFY_BETWEEN:
      if (k > 1) *between = free / static_cast<float>(k - 1);
      break;
    case HOB_JUSTIFY_AROUND:
      *between = free / static_cast<float>(k);
      *lead = *between * 0.5f;
      break;
    default:
      break;
  }
}

uint8_t ChildAlign(const hob_node* parent, const hob_node* child) {
  return child->align_self ? child->align_self : parent->align_items;
}

// Places the run [first, stop) along the main axis a from origin; cross axis within cross_size.
void PlaceRun(hob_ctx* ctx, const hob_node* n, int32_t first, int32_t stop, Axis a, float main0,
              float cross0, float available, float cross_size, uint8_t cross_default) {
  Axis b = a == kX ? kY : kX;
  float total = 0.0f;
  int32_t k = 0;
  for (int32_t c = first; c != stop; c = Nodes(ctx)[c].next_sibling) {
    if (!InFlow(&Nodes(ctx)[c])) continue;
    total += SizeOf(&Nodes(ctx)[c], a);
    k++;
  }
  total += n->gap * static_cast<float>(k > 0 ? k - 1 : 0);
  float lead, between;
  Justify(n, available - total, k, &lead, &between);
  float p = main0 + lead;
  for (int32_t c = first; c != stop; c = Nodes(ctx)[c].next_sibling) {
    hob_node* cn = &Nodes(ctx)[c];
    if (!InFlow(cn)) continue;
    PosOf(cn, a) = p;
    PosOf(cn, b) =
        cross0 + AlignOffset(ChildAlign(n, cn), cross_size - SizeOf(cn, b), cross_default);
    p += SizeOf(cn, a) + n->gap + between;
  }
}

// Grid cells and wrapped lines: rows of children, each row as tall as its tallest child.
void PlaceRows(hob_ctx* ctx, const hob_node* n, float x0, float y0, float cw) {
  bool grid = n->direction == HOB_DIR_GRID;
  int32_t cols = grid ? GridColumns(n, cw, FlowCount(ctx, n)) : 1;
  float cell = grid ? GridCell(n, cw, cols) : 0.0f;
  float y = y0;
  int32_t c = n->first_child;
  while (c >= 0) {
    if (!InFlow(&Nodes(ctx)[c])) {
      c = Nodes(ctx)[c].next_sibling;
      continue;
    }
    int32_t row = Scratch(ctx, c)->row, stop = c;
    float line_h = 0.0f;
    while (stop >= 0 && (!InFlow(&Nodes(ctx)[stop]) || Scratch(ctx, stop)->row == row)) {
      if (InFlow(&Nodes(ctx)[stop])) line_h = std::fmax(line_h, Nodes(ctx)[stop].h);
      stop = Nodes(ctx)[stop].next_sibling;
    }
    if (grid) {
      int32_t col = 0;
      for (int32_t i = c; i != stop; i = Nodes(ctx)[i].next_sibling) {
        hob_node* cn = &Nodes(ctx)[i];
        if (!InFlow(cn)) continue;
        cn->x = x0 + static_cast<float>(col++) * (cell + n->gap);
        cn->y = y + AlignOffset(ChildAlign(n, cn), line_h - cn->h, HOB_ALIGN_START);
      }
    } else {
      PlaceRun(ctx, n, c, stop, kX, x0, y, cw, line_h, HOB_ALIGN_CENTER);
    }
    y += line_h + n->gap;
    c = stop;
  }
}

float SnapOffset(hob_ctx* ctx, float v) {
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  return std::round(v * s) / s;
}

// Content extent of the direct children (before scrolling) and the offsets then applied.
void ApplyScroll(hob_ctx* ctx, hob_node* n) {
  float right = n->x, bottom = n->y;
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    hob_node* cn = &Nodes(ctx)[c];
    if (cn->flags & HOB_NODE_FLOATING) continue;
    right = std::fmax(right, cn->x + cn->w);
    bottom = std::fmax(bottom, cn->y + cn->h);
  }
  hob_scroll_state* s = n->scroll;
  s->content_w = right - n->x + n->pad_right;
  s->content_h = bottom - n->y + n->pad_bottom;
  s->view_w = n->w;
  s->view_h = n->h;
  float ox = 0.0f, oy = 0.0f;
  if (Scrolls(n, kX)) ox = SnapOffset(ctx, Clamp(s->x, 0.0f, std::fmax(0.0f, s->content_w - n->w)));
  if (Scrolls(n, kY)) oy = SnapOffset(ctx, Clamp(s->y, 0.0f, std::fmax(0.0f, s->content_h - n->h)));
  s->laid_out_y = oy;
  if (ox == 0.0f && oy == 0.0f) return;
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    hob_node* cn = &Nodes(ctx)[c];
    if (cn->flags & HOB_NODE_FLOATING) continue;
    cn->x -= ox;
    cn->y -= oy;
  }
}

void PlaceChildren(hob_ctx* ctx, hob_node* n) {
  float x0 = n->x + n->pad_left, y0 = n->y + n->pad_top;
  float cw = std::fmax(0.0f, n->w - PadSum(n, kX)), ch = std::fmax(0.0f, n->h - PadSum(n, kY));
  switch (n->direction) {
    case HOB_DIR_ROW:
      if (IsWrapRow(n)) {
        PlaceRows(ctx, n, x0, y0, cw);
      } else {
        PlaceRun(ctx, n, n->first_child, -1, kX, x0, y0, cw, ch, HOB_ALIGN_CENTER);
      }
      break;
    case HOB_DIR_COLUMN:
      PlaceRun(ctx, n, n->first_child, -1, kY, y0, x0, ch, cw, HOB_ALIGN_START);
      break;
    case HOB_DIR_GRID:
      PlaceRows(ctx, n, x0, y0, cw);
      break;
    default:  // stack: cross alignment across, distribution down
      for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
        hob_node* cn = &Nodes(ctx)[c];
        if (!InFlow(cn)) continue;
        cn->x = x0 + AlignOffset(ChildAlign(n, cn), cw - cn->w, HOB_ALIGN_START);
        float free = ch - cn->h;
        cn->y =
            y0 + (n->justify == HOB_JUSTIFY_CENTER || n->justify == HOB_JUSTIFY_AROUND ? free * 0.5f
                  : n->justify == HOB_JUSTIFY_END                                      ? free
                                                                                       : 0.0f);
      }
      break;
  }
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    hob_node* cn = &Nodes(ctx)[c];
    if (!(cn->flags & HOB_NODE_POSITIONED) || (cn->flags & HOB_NODE_FLOATING)) continue;
    cn->x = n->x + cn->pos_x;
    cn->y = n->y + cn->pos_y;
  }
  if (n->scroll) ApplyScroll(ctx, n);
}

}  // namespace

namespace hob_detail {

// Translation, the layout callback, then the children, top-down.
void PlaceSubtree(hob_ctx* ctx, int32_t i) {
  hob_node* n = &Nodes(ctx)[i];
  n->x += n->translate_x;
  n->y += n->translate_y;
  if (n->layout_fn) n->layout_fn(ctx, n, n->layout_data);
  n = &Nodes(ctx)[i];
  PlaceChildren(ctx, n);
  for (int32_t c = n->first_child; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    if (!(Nodes(ctx)[c].flags & HOB_NODE_FLOATING)) PlaceSubtree(ctx, c);
  }
}

}  // namespace hob_detail

namespace {

// Explicitly placed nodes without a parent sit at their position in the window.
void SolvePositionedRoots(hob_ctx* ctx, float vw, float vh) {
  for (int32_t c = ctx->layout.root_first; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    hob_node* n = &Nodes(ctx)[c];
    if ((n->flags & (HOB_NODE_POSITIONED | HOB_NODE_FLOATING)) != HOB_NODE_POSITIONED) continue;
    IntrinsicWidths(ctx, c);
    Nodes(ctx)[c].w = ResolveOwn(ctx, c, kX, vw, false);
    SolveSizes(ctx, c, kX);
    IntrinsicHeights(ctx, c);
    Nodes(ctx)[c].h = ResolveOwn(ctx, c, kY, vh, false);
    SolveSizes(ctx, c, kY);
    n = &Nodes(ctx)[c];
    n->x = n->pos_x;
    n->y = n->pos_y;
    hob_detail::PlaceSubtree(ctx, c);
  }
}

// The nodes made without a parent stack up as a column of the window's size.
void SolveRoots(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  float vw = ctx->viewport_w, vh = ctx->viewport_h;
  for (int32_t c = l->root_first; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    if (!InFlow(&Nodes(ctx)[c])) continue;
    IntrinsicWidths(ctx, c);
    Nodes(ctx)[c].w = ResolveOwn(ctx, c, kX, vw, true);
    SolveSizes(ctx, c, kX);
    IntrinsicHeights(ctx, c);
  }
  DistributeMain(ctx, l->root_first, -1, kY, vh, 0.0f, false);
  float y = 0.0f;
  for (int32_t c = l->root_first; c >= 0; c = Nodes(ctx)[c].next_sibling) {
    hob_node* n = &Nodes(ctx)[c];
    if (!InFlow(n)) continue;
    SolveSizes(ctx, c, kY);
    n = &Nodes(ctx)[c];
    n->x = 0.0f;
    n->y = y;
    y += n->h;
    hob_detail::PlaceSubtree(ctx, c);
  }
  SolvePositionedRoots(ctx, vw, vh);
}

// Rounds every box to whole device pixels. A child is rounded by its offset from its parent's
// unrounded corner and placed from the parent's rounded corner, so it keeps its place inside
// the parent whatever fraction the parent sat at (a caption centred in its button stays
// centred in the rounded button). Parents come before their children in the node array.
void Snap(hob_ctx* ctx) {
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  hob_layout_state* l = &ctx->layout;
  hob_detail::GrowArray(ctx, &l->snap_origin, &l->snap_origin_capacity, l->node_count, 64);
  for (int32_t i = 0; i < l->node_count; i++) {
    hob_node* n = &l->nodes[i];
    float ox = 0.0f, oy = 0.0f, sx = 0.0f, sy = 0.0f;  // parent's corner: unrounded, rounded
    if (n->parent >= 0 && n->parent < i) {
      ox = l->snap_origin[n->parent].x;
      oy = l->snap_origin[n->parent].y;
      sx = l->nodes[n->parent].x;
      sy = l->nodes[n->parent].y;
    }
    l->snap_origin[i] = {n->x, n->y};
    float x0 = sx + std::round((n->x - ox) * s) / s, y0 = sy + std::round((n->y - oy) * s) / s;
    float x1 = sx + std::round((n->x + n->w - ox) * s) / s;
    float y1 = sy + std::round((n->y + n->h - oy) * s) / s;
    n->x = x0;
    n->y = y0;
    n->w = x1 - x0;
    n->h = y1 - y0;
    if (n->id) hob_state_set_rect(ctx, n->id, {n->x, n->y, n->w, n->h});
  }
}

}  // namespace

void hob_layout_solve(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  hob_detail::GrowArray(ctx, &l->scratch, &l->scratch_capacity, l->node_count, 64);
  for (int32_t i = 0; i < l->node_count; i++) l->scratch[i] = {};
  SolveRoots(ctx);
  hob_detail::SolveLayers(ctx);
  Snap(ctx);
}
