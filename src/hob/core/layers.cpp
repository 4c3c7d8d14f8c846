// Floating layers: opening and closing them, the overlay canvas, and their layout as roots of
// their own placed next to an anchor's previous-frame rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hob/core/grow_array.h"
#include "hob/core/hob_internal.h"
#include "hob/core/layout_solve.h"

namespace {

using hob_detail::kX;
using hob_detail::kY;

// Records floating nodes while the tree is built, then sizes and places them as roots of their
// own. hob_floating_begin appends a record to layers_frame and makes its layer current until the
// matching hob_floating_end. SolveLayers later walks those records in opening order and leaves
// their indices, sorted by order, in order_buf. hob_layer_chain_reaches follows the records'
// parent links to tell whether a layer was opened inside another.
constexpr float kMargin = HOB_LAYER_MARGIN;

// Past the depth limit only the overflow counter moves and the current layer stays, so PopLayer
// undoes those pushes first and begin and end still pair up.
void PushLayer(hob_ctx* ctx, uint32_t id) {
  hob_layout_state* l = &ctx->layout;
  if (l->layer_depth >= HOB_LAYER_STACK_MAX) {
    l->layer_overflow++;
    return;
  }
  l->layers[l->layer_depth++] = l->layer;
  l->layer = id;
}

void PopLayer(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  if (l->layer_overflow > 0) {
    l->layer_overflow--;
  } else if (l->layer_depth > 0) {
    l->layer = l->layers[--l->layer_depth];
  }
}

}  // namespace

int32_t hob_floating_begin(hob_ctx* ctx, uint32_t id, int32_t order, uint32_t anchor_id,
                           int32_t placement, float offset) {
  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = &ctx->layout.nodes[index];
  n->flags |= HOB_NODE_FLOATING;
  n->layer_order = order;
  n->anchor_id = anchor_id;
  n->placement = placement;
  n->placement_offset = offset;
  hob_layer_list* list = &ctx->layout.layers_frame;
  hob_detail::GrowArray(ctx, &list->items, &list->capacity, list->count + 1, 16);
  // The parent is the layer current until PushLayer replaces it, so the record comes first; parent
  // 0 means opened outside any layer.
  list->items[list->count++] = {id, ctx->layout.layer, order, index};
  hob_push_parent(ctx, index);
  PushLayer(ctx, id);
  return index;
}

void hob_floating_end(hob_ctx* ctx) {
  hob_close(ctx);
  PopLayer(ctx);
}

uint32_t hob_current_layer(hob_ctx* ctx) { return ctx->layout.layer; }

int32_t hob_overlay_canvas(hob_ctx* ctx, const char* id_text, hob_rect rect, hob_render_fn fn,
                           const void* user, int32_t size) {
  uint32_t id = hob_id(ctx, id_text ? id_text : "overlay");
  int32_t index = hob_floating_begin(ctx, id, HOB_OVERLAY_ORDER, 0, HOB_PLACE_EXPLICIT, 0.0f);
  hob_node* n = &ctx->layout.nodes[index];
  n->pos_x = rect.x;
  n->pos_y = rect.y;
  n->width = {HOB_SIZE_FIXED, rect.w};
  n->height = {HOB_SIZE_FIXED, rect.h};
  n->flags |= HOB_NODE_POSITIONED;  // exactly at the rectangle: no margins, no size caps
  n->render_fn = fn;
  // A positive size copies the data into the arena; otherwise the caller's pointer is kept and
  // must stay valid until fn has used it.
  if (user && size > 0) {
    void* copy = hob_arena_alloc(ctx, static_cast<size_t>(size));
    std::memcpy(copy, user, static_cast<size_t>(size));
    n->render_data = copy;
  } else {
    n->render_data = const_cast<void*>(user);
  }
  hob_floating_end(ctx);
  return index;
}

// Modal 0 lets every layer through, while layer 0 fails against any other modal. With B opened
// inside A, B reaches A but not the reverse.
uint8_t hob_layer_chain_reaches(const hob_layer_list* list, uint32_t layer, uint32_t modal) {
  if (modal == 0) return 1;
  // The bound ends the walk even if parent links loop, as when an id is opened inside itself; an
  // id without a record ends it through parent 0.
  for (int32_t guard = 0; layer != 0 && guard <= list->count; guard++) {
    if (layer == modal) return 1;
    uint32_t parent = 0;
    for (int32_t i = 0; i < list->count; i++) {
      if (list->items[i].id == layer) {
        parent = list->items[i].parent;
        break;
      }
    }
    layer = parent;
  }
  return 0;
}

uint8_t hob_layer_in_modal_chain(hob_ctx* ctx, uint32_t layer) {
  return hob_layer_chain_reaches(&ctx->layout.layers_frame, layer, ctx->top_modal_key);
}

namespace {

struct Placement {
  float x, y;
};

// Below (or above when it does not fit below but fits above), horizontally by alignment.
Placement Vertical(hob_rect a, float w, float h, float off, float vh, int32_t code) {
  // Codes 0 to 5 repeat left, centre, right: code 4 gives 1, so an anchor at x 20, 100 wide, puts
  // a 60 wide layer at 40.
  int32_t align = code % 3;
  float x = align == 0 ? a.x : align == 1 ? a.x + (a.w - w) * 0.5f : a.x + a.w - w;
  float below = a.y + a.h + off, above = a.y - off - h;
  bool fits_below = below + h <= vh - kMargin, fits_above = above >= kMargin;
  bool prefer_below = code <= 2;
  float y;
  if (prefer_below) {
    // If neither side fits, the preferred one stays and ClampEdge later pulls the layer back, so
    // it may cover the anchor.
    y = !fits_below && fits_above ? above : below;
  } else {
    y = !fits_above && fits_below ? below : above;
  }
  return {x, y};
}

// Right (6, 8) or left (7, 9) of the anchor, top-aligned or centred vertically.
Placement Horizontal(hob_rect a, float w, float h, float off, float vw, int32_t code) {
  float y = (code == 8 || code == 9) ? a.y + (a.h - h) * 0.5f : a.y;
  float right = a.x + a.w + off, left = a.x - off - w;
  bool fits_right = right + w <= vw - kMargin, fits_left = left >= kMargin;
  float x;
  if (code == 6 || code == 8) {
    x = !fits_right && fits_left ? left : right;
  } else {
    x = !fits_left && fits_right ? right : left;
  }
  return {x, y};
}

Placement Place(hob_ctx* ctx, const hob_node* n, float vw, float vh) {
  hob_rect a = hob_rect_of(ctx, n->anchor_id).rect;
  float w = n->w, h = n->h, off = n->placement_offset;
  int32_t code = n->placement;
  if (code >= 0 && code <= 5) return Vertical(a, w, h, off, vh, code);
  if (code >= 6 && code <= 9) return Horizontal(a, w, h, off, vw, code);
  if (code == HOB_PLACE_CENTER) return {(vw - w) * 0.5f, (vh - h) * 0.5f};
  if (code == HOB_PLACE_EXPLICIT) return {n->pos_x, n->pos_y};
  return {kMargin, kMargin};
}

float ClampEdge(float v, float size, float window) {
  float hi = window - kMargin - size;
  if (v > hi) v = hi;
  // Applied last, so the near edge wins when the layer is too large: window 200 and size 300 put
  // hi below zero, and v becomes kMargin.
  if (v < kMargin) v = kMargin;
  return std::round(v);
}

void SizeLayer(hob_ctx* ctx, int32_t i, float vw, float vh) {
  hob_detail::IntrinsicWidthsOf(ctx, i);
  hob_node* n = &ctx->layout.nodes[i];
  bool cover = n->placement == HOB_PLACE_COVER;
  bool exact = (n->flags & HOB_NODE_POSITIONED) != 0;
  float w = cover ? vw : hob_detail::ResolveOwn(ctx, i, kX, vw, true);
  // The window cap yields to min_w: in a 300 wide window a layer with min_w 400 stays at least 400
  // wide. The height cap has no such floor.
  if (!cover && !exact) w = std::fmin(w, std::fmax(vw - 2.0f * kMargin, n->min_w));
  n->w = w;
  // Descendants get their widths before heights are measured, because wrapped text counts its
  // lines at its solved width.
  hob_detail::SolveSizesOf(ctx, i, kX);
  hob_detail::IntrinsicHeightsOf(ctx, i);
  n = &ctx->layout.nodes[i];
  float h = cover ? vh : hob_detail::ResolveOwn(ctx, i, kY, vh, false);
  if (!cover && !exact) h = std::fmin(h, std::fmin(n->max_h, vh - 2.0f * kMargin));
  n->h = h;
  hob_detail::SolveSizesOf(ctx, i, kY);
}

void PositionLayer(hob_ctx* ctx, int32_t i, float vw, float vh) {
  hob_node* n = &ctx->layout.nodes[i];
  if (n->placement == HOB_PLACE_COVER) {
    n->x = n->y = 0.0f;
  } else if (n->flags & HOB_NODE_POSITIONED) {
    n->x = n->pos_x;
    n->y = n->pos_y;
  } else {
    Placement p = Place(ctx, n, vw, vh);
    n->x = ClampEdge(p.x, n->w, vw);
    n->y = ClampEdge(p.y, n->h, vh);
  }
  // PlaceSubtree adds the node's translation after the clamp, so a translated layer may cross the
  // margin.
  hob_detail::PlaceSubtree(ctx, i);
}

void SortLayers(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  int32_t count = l->layers_frame.count;
  hob_detail::GrowArray(ctx, &l->order_buf, &l->order_capacity, count, 16);
  for (int32_t i = 0; i < count; i++) l->order_buf[i] = i;
  const hob_layer_record* items = l->layers_frame.items;
  // Stable, so layers of equal order keep their opening order: orders 5, 0, 5 give indices 1, 0,
  // 2.
  std::stable_sort(l->order_buf, l->order_buf + count,
                   [items](int32_t a, int32_t b) { return items[a].order < items[b].order; });
}

}  // namespace

namespace hob_detail {

void SolveLayers(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  float vw = ctx->viewport_w, vh = ctx->viewport_h;
  for (int32_t k = 0; k < l->layers_frame.count; k++) {
    int32_t i = l->layers_frame.items[k].node;
    SizeLayer(ctx, i, vw, vh);
    PositionLayer(ctx, i, vw, vh);
  }
  SortLayers(ctx);
}

}  // namespace hob_detail
