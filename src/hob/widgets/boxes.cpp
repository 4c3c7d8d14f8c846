// Layout boxes: hob_box_begin, hob_row_begin, hob_column_begin and the descriptor they share
// with scroll areas.
#include "hob/widgets/widgets_internal.h"

namespace {

// Zero and negative values both count as unset, so a zero-filled descriptor falls through to the
// fallback.
float Above0(float v, float fallback) { return v > 0.0f ? v : fallback; }

// Resolves from general to specific: padding, then the axis value, then the single side. With
// padding 8, padding_x 12 and padding_left 4, the left side gets 4, the right 12, top and bottom
// 8. An explicit zero cannot override a positive wider setting.
void ApplyPadding(hob_node* n, const hob_box_desc* d) {
  float px = Above0(d->padding_x, d->padding);
  float py = Above0(d->padding_y, d->padding);
  n->pad_top = Above0(d->padding_top, py);
  n->pad_right = Above0(d->padding_right, px);
  n->pad_bottom = Above0(d->padding_bottom, py);
  n->pad_left = Above0(d->padding_left, px);
}

// Unset limits are skipped rather than written as zero, so the node keeps the limits it already
// had.
void ApplyLimits(hob_node* n, const hob_box_desc* d) {
  if (d->min_width > 0.0f) n->min_w = d->min_width;
  if (d->max_width > 0.0f) n->max_w = d->max_width;
  if (d->min_height > 0.0f) n->min_h = d->min_height;
  if (d->max_height > 0.0f) n->max_h = d->max_height;
}

void ApplyLook(hob_ctx* ctx, hob_node* n, const hob_box_desc* d) {
  n->background = hob_color_resolve(ctx, d->background);
  n->border_color = hob_widgets::ColorOr(ctx, d->border_color, HOB_COL_BORDER);
  n->border_width = d->border_width;
  // Corners run clockwise from the top left; each falls back to the shared radius by itself.
  n->radius[0] = Above0(d->radius_top_left, d->radius);
  n->radius[1] = Above0(d->radius_top_right, d->radius);
  n->radius[2] = Above0(d->radius_bottom_right, d->radius);
  n->radius[3] = Above0(d->radius_bottom_left, d->radius);
  n->shadow_level = static_cast<int32_t>(d->shadow);
  n->shadow_strength = 1.0f;
  if (d->border_over) n->flags |= HOB_NODE_BORDER_OVER;
  if (d->opacity > 0.0f) n->opacity = d->opacity;
}

// Unnamed scrolling boxes still need a stable id for their scroll state.
uint32_t BoxId(hob_ctx* ctx, const hob_box_desc* d) {
  if (d->name) return hob_id(ctx, d->name);
  // Boxes that neither scroll nor have a name share id 0, so no per-id state can be attached to
  // them.
  if (!d->scroll_x && !d->scroll_y) return 0;
  hob_node* parent = hob_node_at(ctx, hob_open_parent(ctx));
  return hob_auto_id(ctx, parent ? parent->id : 0u);
}

// Leaves the new box open as the current parent, so the caller has to balance it with hob_close.
// The scrolling path hands node creation to hob_scroll_box.
uint32_t BeginWith(hob_ctx* ctx, const hob_box_desc* d) {
  uint32_t id = BoxId(ctx, d);
  if (d->scroll_x || d->scroll_y) {
    hob_scroll_box(ctx, id, d, d->scroll_x);
    return id;
  }
  int32_t index = hob_node_new_id(ctx, id);
  hob_box_apply(ctx, index, d);
  hob_push_parent(ctx, index);
  return id;
}

}  // namespace

void hob_box_apply(hob_ctx* ctx, int32_t index, const hob_box_desc* d) {
  hob_node* n = hob_node_at(ctx, index);
  if (!n || !d) return;
  n->direction = static_cast<uint8_t>(d->direction);
  n->text_dir = static_cast<uint8_t>(d->text_direction);
  n->width = d->width;
  n->height = d->height;
  ApplyLimits(n, d);
  ApplyPadding(n, d);
  n->gap = d->gap;
  n->grid_columns = d->columns;
  if (d->min_cell_width > 0.0f) n->min_cell_width = d->min_cell_width;
  // Wrapping is honoured for rows only; on other directions the request is ignored.
  if (d->wrap && d->direction == HOB_DIR_ROW) n->flags |= HOB_NODE_WRAP_ROW;
  n->align_items = static_cast<uint8_t>(d->cross_align);
  n->justify = static_cast<uint8_t>(d->main_align);
  ApplyLook(ctx, n, d);
}

uint32_t hob_box_begin(hob_ctx* ctx, const hob_box_desc* desc) {
  if (!desc) {
    hob_push_parent(ctx, hob_node_new(ctx));
    return 0;
  }
  return BeginWith(ctx, desc);
}

uint32_t hob_row_begin(hob_ctx* ctx, const hob_box_desc* desc) {
  // Works on a copy because the direction is forced and the caller's descriptor is const.
  hob_box_desc d = desc ? *desc : hob_box_desc{};
  d.direction = HOB_DIR_ROW;
  return BeginWith(ctx, &d);
}

uint32_t hob_column_begin(hob_ctx* ctx, const hob_box_desc* desc) {
  hob_box_desc d = desc ? *desc : hob_box_desc{};
  d.direction = HOB_DIR_COLUMN;
  return BeginWith(ctx, &d);
}
