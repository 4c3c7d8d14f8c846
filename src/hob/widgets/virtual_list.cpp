// Virtual lists: only the rows that can be visible are built, between two spacers, so the node
// count follows the view's height whatever the row count.
#include <cmath>

#include "hob/widgets/widgets_internal.h"

namespace {

constexpr float kDefaultRow = 36.0f;
constexpr float kUnknownView = 400.0f;
constexpr int32_t kExtraRows = 2;

void Spacer(hob_ctx* ctx, float height) {
  hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, height});
}

hob_vlist_entry* Slot(hob_ctx* ctx, int32_t depth) {
  return &ctx->vlists[depth < HOB_VLIST_STACK_MAX ? depth : HOB_VLIST_STACK_MAX - 1];
}

}  // namespace

void hob_virtual_list_begin(hob_ctx* ctx, const char* name, int32_t row_count, float row_height,
                            hob_size height, int32_t* first_out, int32_t* end_out) {
  (void)hob_widgets::State(ctx);  // a new frame starts with an empty list stack
  uint32_t id = hob_id(ctx, name);
  int32_t count = row_count > 0 ? row_count : 0;
  float r = row_height > 0.0f ? row_height : kDefaultRow;
  auto* s = static_cast<hob_scroll_state*>(hob_state(ctx, id, sizeof(hob_scroll_state)));
  s->content_h = static_cast<float>(count) * r;  // the maximum is right in this frame already
  float max_y = std::fmax(0.0f, s->content_h - s->view_h);
  s->y = std::fmin(s->y, max_y);
  s->target_y = std::fmin(s->target_y, max_y);
  hob_box_desc d{};
  d.width = {HOB_SIZE_GROW, 1.0f};
  d.height = height.mode != HOB_SIZE_FIT ? height : hob_size{HOB_SIZE_GROW, 1.0f};
  hob_scroll_box(ctx, id, &d, 0);
  float o = std::fmax(0.0f, s->y);
  float v = s->view_h > 0.0f ? s->view_h : kUnknownView;
  // end first: the first row is clamped to it.
  double last = std::ceil((static_cast<double>(v) + o) / r) + kExtraRows;
  int32_t end = last < count ? static_cast<int32_t>(last) : count;
  int32_t first = static_cast<int32_t>(std::floor(o / r)) - kExtraRows;
  first = first < 0 ? 0 : first > end ? end : first;
  if (first > 0) Spacer(ctx, static_cast<float>(first) * r);
  *Slot(ctx, ctx->vlist_depth) = {count, r, first};
  ctx->vlist_depth++;
  int32_t rows = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f},
                                    {HOB_SIZE_FIXED, static_cast<float>(end - first) * r});
  hob_push_parent(ctx, rows);
  if (first_out) *first_out = first;
  if (end_out) *end_out = end;
}

void hob_virtual_list_end(hob_ctx* ctx) {
  hob_node* rows = hob_node_at(ctx, hob_open_parent(ctx));
  float rows_h = rows ? rows->height.value : 0.0f;
  hob_close(ctx);
  if (ctx->vlist_depth <= 0) return;
  ctx->vlist_depth--;
  const hob_vlist_entry* e = Slot(ctx, ctx->vlist_depth);
  float rest = static_cast<float>(e->row_count - e->first_row) * e->row_height - rows_h;
  if (rest > 0.0f) Spacer(ctx, rest);
  hob_close(ctx);
}
