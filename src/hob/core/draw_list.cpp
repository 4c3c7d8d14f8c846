// The draw-list builder: vertex, index and command arrays, the clip stack and the render transform
// stack of the render pass, and hob_draw_reserve.
#include <cmath>
#include <cstring>

#include "hob/core/draw_internal.h"
#include "hob/core/grow_array.h"

namespace {

// Collects the geometry of one render pass into growing vertex, index and command arrays and
// publishes them as the context's draw list. hob_draw_list_begin opens the pass by putting a base
// entry on the clip and transform stacks, and hob_draw_list_finish closes it by emptying both. In
// between, hob_draw_reserve hands out room and assigns it to a command that matches the current
// clip and texture. Shapes go through ToDevice and EmitQuad, so vertices and clips are in device
// pixels.
constexpr int32_t kFirstVertices = 1024;
constexpr int32_t kFirstCommands = 64;

// Outside the render pass there is no clip (depth 0): whatever is drawn there is clipped away.
hob_rect CurrentClip(const hob_layout_state* l) {
  return l->clip_depth > 0 ? l->clips[l->clip_depth - 1] : hob_rect{0.0f, 0.0f, 0.0f, 0.0f};
}

// Exact comparison is enough: an unchanged clip is the same stored value, and a near miss just
// costs one more command.
bool SameRect(hob_rect a, hob_rect b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Rectangles that don't meet give zero size, not a negative one: spans 0..10 and 20..30 yield x 20
// and width 0.
hob_rect Intersect(hob_rect a, hob_rect b) {
  float x0 = std::fmax(a.x, b.x), y0 = std::fmax(a.y, b.y);
  float x1 = std::fmin(a.x + a.w, b.x + b.w), y1 = std::fmin(a.y + a.h, b.y + b.h);
  return {x0, y0, std::fmax(0.0f, x1 - x0), std::fmax(0.0f, y1 - y0)};
}

// The command that the next geometry joins: the last one when its clip and texture still hold
// (or when it is empty, which it then takes over), else a new one.
hob_draw_cmd* CurrentCommand(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  hob_rect clip = CurrentClip(l);
  if (l->command_count > 0) {
    hob_draw_cmd* last = &l->commands[l->command_count - 1];
    bool same = SameRect({last->clip_x, last->clip_y, last->clip_w, last->clip_h}, clip) &&
                last->texture == l->texture;
    if (same) return last;
    // An empty command can arise from a reserve with no indices. Taking it over keeps commands
    // without geometry out of the middle of the list.
    if (last->index_count == 0) {
      *last = {clip.x, clip.y, clip.w, clip.h, l->texture, static_cast<uint32_t>(l->index_count),
               0};
      return last;
    }
  }
  hob_detail::GrowArray(ctx, &l->commands, &l->command_capacity, l->command_count + 1,
                        kFirstCommands);
  hob_draw_cmd* cmd = &l->commands[l->command_count++];
  *cmd = {clip.x, clip.y, clip.w, clip.h, l->texture, static_cast<uint32_t>(l->index_count), 0};
  return cmd;
}

}  // namespace

void hob_draw_list_begin(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  // Counts go back to zero but the arrays and their capacities stay, so a frame of similar size
  // needn't grow them again.
  l->vertex_count = l->index_count = l->command_count = 0;
  l->texture = 0;
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  // The base clip is the whole viewport, rounded to whole device pixels. Pushed clips are
  // intersected with it, so none can reach beyond.
  l->clips[0] = {0.0f, 0.0f, std::round(ctx->viewport_w * s), std::round(ctx->viewport_h * s)};
  l->clip_depth = 1;
  l->clip_overflow = 0;
  l->transforms[0] = {1.0f, 0.0f, 0.0f, 1.0f};
  l->transform_depth = 1;
  l->transform_overflow = 0;
}

void hob_draw_list_finish(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  hob_draw_list* d = &ctx->draw_list;
  // The list borrows the layout's arrays instead of copying them, so its contents last until the
  // next pass overwrites them.
  d->vertices = l->vertices;
  d->vertex_count = l->vertex_count;
  d->indices = l->indices;
  d->index_count = l->index_count;
  d->commands = l->commands;
  d->command_count = l->command_count;
  // Only the last command can be empty, since CurrentCommand reuses an empty one before adding
  // another.
  if (d->command_count > 0 && l->commands[d->command_count - 1].index_count == 0) {
    d->command_count--;
  }
  hob_detail::ColorBytes(hob_theme_color(ctx, HOB_COL_BACKGROUND), d->clear_color);
  d->default_texture = ctx->text.atlas.texture;
  // Drawing belongs to the render pass; after it the stacks are closed.
  l->clip_depth = 0;
  l->clip_overflow = 0;
  l->transform_depth = 0;
  l->transform_overflow = 0;
}

hob_vertex* hob_draw_reserve(hob_ctx* ctx, int32_t vertex_count, int32_t index_count,
                             int32_t* first_vertex) {
  hob_layout_state* l = &ctx->layout;
  if (vertex_count < 0) vertex_count = 0;
  if (index_count < 0) index_count = 0;
  if (l->clip_depth < 1) {
    // Outside the render pass: room that goes nowhere, so the published list stays intact.
    auto* v = static_cast<hob_vertex*>(
        hob_arena_alloc(ctx, sizeof(hob_vertex) * static_cast<size_t>(vertex_count + 1)));
    l->reserved_indices = static_cast<uint32_t*>(
        hob_arena_alloc(ctx, sizeof(uint32_t) * static_cast<size_t>(index_count + 1)));
    if (first_vertex) *first_vertex = 0;
    return v;
  }
  // Must run before index_count rises, because a new command takes that count as its start. Two
  // quads under one clip make a command from 0 with 12 indices; a third quad under another clip
  // starts a command at 12.
  hob_draw_cmd* cmd = CurrentCommand(ctx);
  cmd->index_count += static_cast<uint32_t>(index_count);
  hob_detail::GrowArray(ctx, &l->vertices, &l->vertex_capacity, l->vertex_count + vertex_count,
                        kFirstVertices);
  hob_detail::GrowArray(ctx, &l->indices, &l->index_capacity, l->index_count + index_count,
                        kFirstVertices);
  int32_t first = l->vertex_count;
  l->vertex_count += vertex_count;
  // Holds just the latest reservation, so the caller must fetch and fill its indices before the
  // next reserve. Growing can also move the arrays, which ends the use of earlier vertex pointers.
  l->reserved_indices = l->indices + l->index_count;
  l->index_count += index_count;
  if (first_vertex) *first_vertex = first;
  return l->vertices + first;
}

uint32_t* hob_draw_reserved_indices(hob_ctx* ctx) { return ctx->layout.reserved_indices; }

int32_t hob_draw_vertex_count(hob_ctx* ctx) { return ctx->layout.vertex_count; }

hob_vertex* hob_draw_vertex_at(hob_ctx* ctx, int32_t index) {
  hob_layout_state* l = &ctx->layout;
  return index >= 0 && index < l->vertex_count ? &l->vertices[index] : nullptr;
}

// Takes effect at the next reserve. Switching away and back with nothing drawn in between doesn't
// split the command.
void hob_draw_set_texture(hob_ctx* ctx, uint64_t texture) { ctx->layout.texture = texture; }

void hob_push_clip(hob_ctx* ctx, hob_rect rect) {
  hob_layout_state* l = &ctx->layout;
  if (l->clip_depth >= HOB_CLIP_STACK_MAX || l->clip_depth < 1) {
    // A push that doesn't fit is counted, so that its matching pop removes the count and not a
    // real entry. Until then the last stored clip stays in force.
    l->clip_overflow++;
    return;
  }
  hob_detail::DeviceRect d = hob_detail::ToDevice(ctx, rect);
  // Converted with the transform in force now; transforms pushed later don't move this clip.
  // Intersecting means a nested clip can only shrink the area.
  l->clips[l->clip_depth] = Intersect(CurrentClip(l), {d.x, d.y, d.w, d.h});
  l->clip_depth++;
}

void hob_pop_clip(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  if (l->clip_overflow > 0) {
    l->clip_overflow--;
  } else if (l->clip_depth > 1) {
    // The base clip is never popped, so a surplus pop during the pass does no harm to the stack.
    l->clip_depth--;
  }
}

hob_rect hob_current_clip(hob_ctx* ctx) { return CurrentClip(&ctx->layout); }

void hob_push_transform(hob_ctx* ctx, float scale, float offset_x, float offset_y, float opacity) {
  hob_layout_state* l = &ctx->layout;
  if (l->transform_depth >= HOB_TRANSFORM_STACK_MAX || l->transform_depth < 1) {
    l->transform_overflow++;
    return;
  }
  hob_render_transform t = l->transforms[l->transform_depth - 1];
  // The new offset is in the parent's units. With parent scale 2 and offset 10, pushing scale 0.5
  // and offset 5 gives scale 1 and offset 20: x 4 lands at 24, just as (4 x 0.5 + 5) x 2 + 10
  // does. Opacities multiply.
  l->transforms[l->transform_depth++] = {t.scale * scale, t.offset_x + offset_x * t.scale,
                                         t.offset_y + offset_y * t.scale, t.opacity * opacity};
}

void hob_pop_transform(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  if (l->transform_overflow > 0) {
    l->transform_overflow--;
  } else if (l->transform_depth > 1) {
    l->transform_depth--;
  }
}

hob_render_transform_info hob_current_transform(hob_ctx* ctx) {
  const hob_layout_state* l = &ctx->layout;
  // Outside the pass the transform is the identity, so measuring in device units still works
  // there.
  if (l->transform_depth < 1) return {1.0f, 0.0f, 0.0f, 1.0f};
  hob_render_transform t = l->transforms[l->transform_depth - 1];
  return {t.scale, t.offset_x, t.offset_y, t.opacity};
}

namespace hob_detail {

float DevicePerUnit(hob_ctx* ctx) {
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  return hob_current_transform(ctx).scale * s;
}

// The transform applies first, then the total scale. With transform scale 0.5, offset 10 and total
// scale 2, x 100 becomes (50 + 10) x 2 = 120; widths take the scales but not the offset.
DeviceRect ToDevice(hob_ctx* ctx, hob_rect r) {
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  hob_render_transform_info t = hob_current_transform(ctx);
  return {(r.x * t.scale + t.offset_x) * s, (r.y * t.scale + t.offset_y) * s, r.w * t.scale * s,
          r.h * t.scale * s};
}

float ToDeviceLength(hob_ctx* ctx, float v) { return v * DevicePerUnit(ctx); }

// Reorders to R, G, B, A bytes: 0x80112233 becomes 11 22 33 80.
void ColorBytes(uint32_t argb, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(argb >> 16);
  out[1] = static_cast<uint8_t>(argb >> 8);
  out[2] = static_cast<uint8_t>(argb);
  out[3] = static_cast<uint8_t>(argb >> 24);
}

// Also true outside the render pass, where the clip is the zero rectangle.
bool ClipEmpty(hob_ctx* ctx) {
  hob_rect c = hob_current_clip(ctx);
  return c.w <= 0.0f || c.h <= 0.0f;
}

hob_vertex* EmitQuad(hob_ctx* ctx, const Quad& q) {
  int32_t first = 0;
  hob_vertex* v = hob_draw_reserve(ctx, 4, 6, &first);
  uint32_t* idx = hob_draw_reserved_indices(ctx);
  // The margin enlarges the quad only; hw and hh go out unchanged, so the shape keeps its size
  // inside the larger area.
  const float ex = q.hw + q.margin, ey = q.hh + q.margin;
  const float lxs[4] = {-ex, ex, ex, -ex}, lys[4] = {-ey, -ey, ey, ey};
  uint8_t fill[4], border[4];
  ColorBytes(q.fill, fill);
  ColorBytes(q.border, border);
  for (int32_t i = 0; i < 4; i++) {
    hob_vertex& o = v[i];
    // Positions are rotated but lx and ly stay in the shape's own frame, where its half sizes and
    // radii apply.
    o.x = q.cx + lxs[i] * q.cos_a - lys[i] * q.sin_a;
    o.y = q.cy + lxs[i] * q.sin_a + lys[i] * q.cos_a;
    o.u = o.v = 0.0f;
    o.lx = lxs[i];
    o.ly = lys[i];
    o.hw = q.hw;
    o.hh = q.hh;
    std::memcpy(o.radius, q.radius, sizeof(o.radius));
    o.param_x = q.param_x;
    o.param_y = static_cast<float>(q.mode);
    std::memcpy(o.fill, fill, 4);
    std::memcpy(o.border, border, 4);
  }
  // Indices count from the start of the whole vertex array. With first 8, the two triangles are 8,
  // 9, 10 and 8, 10, 11.
  const uint32_t f = static_cast<uint32_t>(first);
  idx[0] = f;
  idx[1] = f + 1;
  idx[2] = f + 2;
  idx[3] = f;
  idx[4] = f + 2;
  idx[5] = f + 3;
  return v;
}

}  // namespace hob_detail

uint32_t hob_color_with_opacity(hob_ctx* ctx, uint32_t color) {
  // Plain colours under a fully opaque transform (nearly every shape) take no call at all.
  uint32_t c = (color & 0xFFFFFF00u) == HOB_TOKEN_BASE ? hob_color_resolve(ctx, color) : color;
  const hob_layout_state* l = &ctx->layout;
  float opacity = l->transform_depth > 0 ? l->transforms[l->transform_depth - 1].opacity : 1.0f;
  // Opacity can only lower alpha: values of 1 or more leave the colour as it is, and negative ones
  // count as 0. At opacity 0.5 an opaque colour gets alpha 128.
  if (opacity >= 1.0f || (c >> 24) == 0) return c;
  return hob_color_alpha(c, opacity < 0.0f ? 0.0f : opacity);
}
