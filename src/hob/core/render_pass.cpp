// The render pass: a pre-order walk of the laid-out tree, then of the floating layers in order.
// Per node: shadow, background, border (unless drawn over), render callback (unless after the
// children), text, hit region, children (draw-on-top ones after the rest) inside the node's clip,
// scroll painter, border over, after-children callback. Opacity multiplies down the tree and the
// node's scale acts around its centre, both through the render transform stack.
#include <algorithm>
#include <cmath>

#include "base/assert.h"
#include "hob/core/draw_internal.h"

namespace {

// Turns the solved tree into draw calls and, in the same walk, hit regions, so both follow the
// same clip and transform stacks. hob_render_pass indexes the registered behaviours, then draws
// the ordinary roots and the layers through DrawNode, which recurses through DrawChildren. Regions
// are stamped with the current layer and a running sequence number. Callbacks and seam calls may
// create nodes and move the array, so code here fetches nodes again by index after calling out.
hob_node* Node(hob_ctx* ctx, int32_t i) { return &ctx->layout.nodes[i]; }

hob_rect RectOf(const hob_node* n) { return {n->x, n->y, n->w, n->h}; }

bool HasTransform(const hob_node* n) { return n->opacity != 1.0f || n->scale != 1.0f; }

void PushNodeTransform(hob_ctx* ctx, const hob_node* n) {
  float s = n->scale > 0.0f ? n->scale : 0.0f;
  float cx = n->x + n->w * 0.5f, cy = n->y + n->h * 0.5f;
  float opacity = n->opacity < 0.0f ? 0.0f : n->opacity;
  // The offset c * (1 - s) keeps the centre still. For a node from 0 to 100 at scale 0.5 the
  // offset is 25, so its edges land on 25 and 75 and its centre stays at 50.
  hob_push_transform(ctx, s, cx * (1.0f - s), cy * (1.0f - s), opacity);
}

void DrawBox(hob_ctx* ctx, const hob_node* n, bool with_border) {
  hob_rect r = RectOf(n);
  if (n->shadow_level > 0) {
    // A strength left at 0 counts as full strength, so setting the level alone gives a shadow.
    float strength = n->shadow_strength > 0.0f ? n->shadow_strength : 1.0f;
    hob_detail::DrawShadowLevel(ctx, r, n->radius, n->shadow_level, strength);
  }
  // Width 0 leaves the border for DrawNode to paint over the children.
  float bw = with_border ? n->border_width : 0.0f;
  hob_draw_rect_border(ctx, r, n->radius, n->background, n->border_color, bw);
}

// A node's own text direction, or the nearest ancestor's that names one.
int32_t ResolvedDirection(hob_ctx* ctx, int32_t i) {
  for (; i >= 0; i = Node(ctx, i)->parent) {
    if (Node(ctx, i)->text_dir != HOB_TEXT_DIR_INHERIT) return Node(ctx, i)->text_dir;
  }
  return HOB_TEXT_DIR_INHERIT;  // the text decides from its first strong character
}

// Offset of a line in its node: start and end follow the reading direction, left and right not.
float AlignLine(uint8_t align, bool rtl, float free) {
  switch (align) {
    case HOB_TEXT_ALIGN_CENTER:
      return free * 0.5f;
    case HOB_TEXT_ALIGN_RIGHT:
      return free;
    case HOB_TEXT_ALIGN_LEFT:
      return 0.0f;
    case HOB_TEXT_ALIGN_END:
      return rtl ? 0.0f : free;
    default:
      // This covers start alignment as well: with 40 units free, a right-to-left line moves by 40
      // and a left-to-right one by 0.
      return rtl ? free : 0.0f;
  }
}

void DrawText(hob_ctx* ctx, int32_t i) {
  hob_node* n = Node(ctx, i);
  uint32_t color = n->text_color;
  if ((color >> 24) == 0 || n->text_len <= 0) return;
  // The layout's line count sizes the span buffer; without a count there is still room for one
  // line.
  int32_t lines = ctx->layout.scratch[i].lines;
  if (lines < 1) lines = 1;
  float cw = n->w - n->pad_left - n->pad_right;
  // The lines the layout counted: snapping to device pixels may have narrowed the node since.
  const hob_layout_scratch& sc = ctx->layout.scratch[i];
  float laid = sc.lines > 0 ? sc.wrap_width : std::fmax(0.0f, cw);
  float wrap_w = (n->flags & HOB_NODE_WRAP_TEXT) ? laid : 1e9f;
  auto* spans = static_cast<hob_text_span*>(
      hob_arena_alloc(ctx, sizeof(hob_text_span) * static_cast<size_t>(lines)));
  lines =
      hob_seam_wrap(ctx, n->font_role, n->font_size, n->text, n->text_len, wrap_w, spans, lines);
  n = Node(ctx, i);
  float line_box = n->font_size * n->line_height;
  int32_t tabular = (n->flags & HOB_NODE_TABULAR) ? 1 : 0;
  // Limits the loop to the number of spans allocated above, whatever count the wrap call returned.
  int32_t count =
      std::min(lines, ctx->layout.scratch[i].lines > 0 ? ctx->layout.scratch[i].lines : 1);
  hob_render_transform_info t = hob_current_transform(ctx);
  hob_seam_line line = {};
  line.role = n->font_role;
  // The line is handed over already transformed: size and position are scaled here and the opacity
  // is folded into the colour. line_height stays unscaled because it is a multiple of the size.
  line.size = n->font_size * t.scale;
  line.color = hob_color_with_opacity(ctx, color);
  line.tabular = tabular;
  line.line_height = n->line_height;
  line.direction = ResolvedDirection(ctx, i);
  line.glyph_color = n->glyph_color_fn;
  line.glyph_color_data = n->glyph_color_data;
  bool rtl = line.direction == HOB_TEXT_DIR_RTL;
  for (int32_t k = 0; k < count; k++) {
    float dx = AlignLine(n->text_align, rtl, cw - spans[k].width);
    line.x = (n->x + n->pad_left + dx) * t.scale + t.offset_x;
    // Lines are spaced by line_box before scaling: size 20 with line height 1.45 puts them 29
    // apart.
    line.y = (n->y + n->pad_top + static_cast<float>(k) * line_box) * t.scale + t.offset_y;
    line.text = n->text + spans[k].start;
    line.len = spans[k].end - spans[k].start;
    line.byte_offset = spans[k].start;
    hob_seam_draw(ctx, &line);
    n = Node(ctx, i);
  }
}

uint32_t ScrollMarks(const hob_scroll_state* s) {
  uint32_t flags = HOB_HIT_SCROLL_BOX;
  if (s->laid_out_y > 0.5f) flags |= HOB_HIT_CAN_SCROLL_UP;
  // With content 500 high in a view of 200 the end is at 300, and the down mark goes once the
  // offset reaches 299.5.
  if (s->laid_out_y < s->content_h - s->view_h - 0.5f) flags |= HOB_HIT_CAN_SCROLL_DOWN;
  return flags;
}

// The ids registered by behaviour calls this frame, hashed so regions can carry their marks.
void IndexRegistrations(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  // The capacity is a power of two so that a mask can replace the modulo, and at least twice the
  // count so that probing meets a free slot. Twenty registrations need 40, so it goes 16, 32, 64.
  uint32_t cap = 16;
  while (cap < static_cast<uint32_t>(l->registered.count) * 2u) cap *= 2;
  l->registered_index =
      static_cast<hob_registration*>(hob_arena_alloc(ctx, sizeof(hob_registration) * cap));
  l->registered_mask = cap - 1;
  for (int32_t i = 0; i < l->registered.count; i++) {
    const hob_registration& r = l->registered.items[i];
    uint32_t h = hob_id_finish(r.id) & l->registered_mask;
    // Id 0 marks a free slot, so probing relies on the block starting out zeroed. A repeated id
    // stops at its own slot, where the later registration replaces the earlier.
    while (l->registered_index[h].id != 0 && l->registered_index[h].id != r.id) {
      h = (h + 1) & l->registered_mask;
    }
    l->registered_index[h] = r;
  }
}

uint32_t BehaviorMarks(hob_ctx* ctx, uint32_t id) {
  const hob_layout_state* l = &ctx->layout;
  // The index exists only during the render pass; outside it a region gets no behaviour marks.
  if (id == 0 || !l->registered_index) return 0;
  for (uint32_t h = hob_id_finish(id) & l->registered_mask;; h = (h + 1) & l->registered_mask) {
    const hob_registration& r = l->registered_index[h];
    if (r.id == 0) return 0;
    if (r.id == id) {
      return HOB_HIT_BEHAVIOR | ((r.options & HOB_BEHAVIOR_FOCUSABLE) ? HOB_HIT_FOCUSABLE : 0u);
    }
  }
}

// One node can add up to three regions under the same id. They are recorded before its children's,
// so the children get higher sequence numbers.
void RecordRegions(hob_ctx* ctx, const hob_node* n) {
  hob_rect r = RectOf(n);
  if (n->scroll) hob_hit_region_add(ctx, n->id, r, ScrollMarks(n->scroll));
  if (n->flags & HOB_NODE_HIT_REGION) {
    hob_hit_region_add(ctx, n->id, r, HOB_HIT_REGION | BehaviorMarks(ctx, n->id));
  }
  if (n->flags & HOB_NODE_BLOCKS_INPUT) hob_hit_region_add(ctx, n->id, r, HOB_HIT_BLOCKS);
}

// A hit region node cuts its children to its rectangle even without the clip flag, in drawing and
// in hits.
bool ClipsChildren(const hob_node* n) {
  return (n->flags & (HOB_NODE_HIT_REGION | HOB_NODE_CLIP)) != 0 || n->scroll != nullptr;
}

void DrawNode(hob_ctx* ctx, int32_t i);

void DrawChildren(hob_ctx* ctx, int32_t i) {
  // The first pass draws ordinary children and the second those marked draw-on-top, keeping
  // sibling order within both. Floating children are skipped because hob_render_pass draws them as
  // layers.
  for (int32_t pass = 0; pass < 2; pass++) {
    uint32_t want = pass == 0 ? 0u : HOB_NODE_DRAW_ON_TOP;
    for (int32_t c = Node(ctx, i)->first_child; c >= 0; c = Node(ctx, c)->next_sibling) {
      uint32_t f = Node(ctx, c)->flags;
      if ((f & HOB_NODE_FLOATING) || (f & HOB_NODE_DRAW_ON_TOP) != want) continue;
      DrawNode(ctx, c);
    }
  }
}

void DrawNode(hob_ctx* ctx, int32_t i) {
  hob_node* n = Node(ctx, i);
  // Remembered in a local so that the pop matches the push even if a callback changes the node's
  // opacity or scale meanwhile.
  bool transformed = HasTransform(n);
  if (transformed) PushNodeTransform(ctx, n);
  bool border_over = (n->flags & HOB_NODE_BORDER_OVER) != 0;
  bool after = (n->flags & HOB_NODE_RENDER_AFTER) != 0;
  DrawBox(ctx, n, !border_over);
  if (n->render_fn && !after) n->render_fn(ctx, n, n->render_data);
  n = Node(ctx, i);
  if (n->flags & HOB_NODE_TEXT) DrawText(ctx, i);
  n = Node(ctx, i);
  RecordRegions(ctx, n);
  bool clip = ClipsChildren(n);
  if (clip) hob_push_clip(ctx, RectOf(n));
  // An empty clip skips the whole subtree, hit regions and callbacks included, but the pop below
  // must still happen.
  if (!clip || !hob_detail::ClipEmpty(ctx)) DrawChildren(ctx, i);
  if (clip) hob_pop_clip(ctx);
  n = Node(ctx, i);
  // Painted after the clip is popped and the children are drawn, so the bar lies over the content
  // and its region comes later in sequence than theirs.
  if (n->scroll) hob_scroll_paint(ctx, n, nullptr);
  n = Node(ctx, i);
  if (border_over && n->border_width > 0.0f) {
    hob_draw_rect_border(ctx, RectOf(n), n->radius, 0u, n->border_color, n->border_width);
  }
  if (n->render_fn && after) n->render_fn(ctx, n, n->render_data);
  if (transformed) hob_pop_transform(ctx);
}

}  // namespace

void hob_render_pass(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  // Must come before drawing, since RecordRegions looks behaviours up as nodes are visited.
  IndexRegistrations(ctx);
  l->render_layer = 0;
  l->render_order = 0;
  for (int32_t c = l->root_first; c >= 0; c = Node(ctx, c)->next_sibling) {
    if (!(Node(ctx, c)->flags & HOB_NODE_FLOATING)) DrawNode(ctx, c);
  }
  for (int32_t k = 0; k < l->layers_frame.count; k++) {
    // order_buf lists positions in layers_frame in drawing order, so later entries cover earlier
    // ones. Their roots go straight to DrawNode, past the floating checks.
    const hob_layer_record& rec = l->layers_frame.items[l->order_buf[k]];
    l->render_layer = rec.id;
    l->render_order = rec.order;
    DrawNode(ctx, rec.node);
  }
  // Resetting the layer and dropping the index keeps later hob_hit_region_add calls from
  // inheriting the last layer or reading this frame's table.
  l->render_layer = 0;
  l->registered_index = nullptr;
  // Painters pop what they push; an unbalanced one is a painter's bug.
  VANTEL_ASSERT(l->clip_depth == 1 && l->clip_overflow == 0, "hob_push_clip without hob_pop_clip");
  VANTEL_ASSERT(l->transform_depth == 1 && l->transform_overflow == 0,
                "hob_push_transform without hob_pop_transform");
}

// Takes a rectangle in the node's own coordinates and stores the visible part after the current
// transform. The clip is in device pixels, so it is divided by the total scale first: at scale 2 a
// clip from 100 to 300 becomes 50 to 150, and a region from 40 to 120 is stored as 50 to 120. A
// region with nothing left inside the clip is dropped and uses no sequence number.
void hob_hit_region_add(hob_ctx* ctx, uint32_t id, hob_rect rect, uint32_t flags) {
  hob_layout_state* l = &ctx->layout;
  hob_render_transform_info t = hob_current_transform(ctx);
  hob_rect r = {rect.x * t.scale + t.offset_x, rect.y * t.scale + t.offset_y, rect.w * t.scale,
                rect.h * t.scale};
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  hob_rect c = hob_current_clip(ctx);
  float x0 = std::fmax(r.x, c.x / s), y0 = std::fmax(r.y, c.y / s);
  float x1 = std::fmin(r.x + r.w, (c.x + c.w) / s), y1 = std::fmin(r.y + r.h, (c.y + c.h) / s);
  if (x1 <= x0 || y1 <= y0) return;
  // The list doubles from 256, so adding stays cheap on average. The old size goes along because
  // hob_mem_realloc passes it to the allocator.
  if (l->hits.count >= l->hits.capacity) {
    int32_t cap = l->hits.capacity > 0 ? l->hits.capacity * 2 : 256;
    l->hits.items = static_cast<hob_hit_region*>(hob_mem_realloc(
        ctx, l->hits.items, sizeof(hob_hit_region) * static_cast<size_t>(l->hits.capacity),
        sizeof(hob_hit_region) * static_cast<size_t>(cap)));
    l->hits.capacity = cap;
  }
  l->hits.items[l->hits.count++] = {
      id, {x0, y0, x1 - x0, y1 - y0}, flags, l->render_layer, l->hit_sequence++};
}
