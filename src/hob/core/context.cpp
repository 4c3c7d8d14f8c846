// Context creation and teardown, display metrics, zoom, hooks.
#include <cmath>
#include <cstring>

#include "hob/core/hob_internal.h"
#include "hob/core/text_internal.h"

namespace {

// Builds a context in one zeroed block from the chosen allocator, fills in defaults for theme,
// scale and viewport, then sets up the state table, text and layout. Teardown runs the hooks while
// the data they may use still exists, and frees the block last. The display and zoom setters keep
// the raw inputs and derive the viewport and total scale from them through UpdateViewport, so
// those two must not be set separately.
void InitDefaults(hob_ctx* ctx, int32_t dark, int32_t accent) {
  ctx->dark = dark ? 1 : 0;
  ctx->accent = accent;
  hob_theme_build(&ctx->theme_build, ctx->dark, accent);
  ctx->theme = ctx->theme_build;
  ctx->theme_target = ctx->theme_build;
  ctx->zoom = 1.0f;
  ctx->display_scale = 1.0f;
  ctx->total_scale = 1.0f;
  ctx->viewport_w = ctx->logical_w = 800.0f;
  ctx->viewport_h = ctx->logical_h = 600.0f;
  ctx->frames_to_draw = 2;
  ctx->wakeup = -1.0f;
  ctx->window_focused = 1;
  ctx->caret_move_time = -1.0;
  ctx->last_node = -1;
  ctx->last_press_button = -1;
}

void InitText(hob_ctx* ctx) {
  hob_text_state* t = &ctx->text;
  // -1 marks a slot as unset, because the zero left by the memset would read as index 0.
  for (int32_t& f : t->embedded) f = -1;
  for (int32_t& r : t->roles) r = -1;
  t->atlas.width = t->atlas.height = HOB_ATLAS_START;
  // One byte per atlas pixel. The cast makes the product a size_t.
  size_t bytes = static_cast<size_t>(HOB_ATLAS_START) * HOB_ATLAS_START;
  t->atlas.pixels = static_cast<uint8_t*>(hob_mem_calloc(ctx, bytes));
}

void FreeLayoutArrays(hob_ctx* ctx) {
  hob_layout_state* l = &ctx->layout;
  hob_mem_free(ctx, l->nodes);
  hob_mem_free(ctx, l->hits.items);
  hob_mem_free(ctx, l->hits_prev.items);
  hob_mem_free(ctx, l->hits_prev2.items);
  hob_mem_free(ctx, l->vertices);
  hob_mem_free(ctx, l->indices);
  hob_mem_free(ctx, l->commands);
  // Clears counts and capacities along with the freed pointers, so nothing in the layout state
  // still refers to the old arrays.
  std::memset(l, 0, sizeof(*l));
}

void RunHook(hob_ctx* ctx, hob_frame_hook hook) {
  if (hook) hook(ctx);
}

}  // namespace

hob_ctx* hob_ctx_create(int32_t dark, int32_t accent) {
  return hob_ctx_create_ex(dark, accent, nullptr);
}

hob_ctx* hob_ctx_create_ex(int32_t dark, int32_t accent, const hob_allocator* a) {
  hob_allocator alloc = {hob_default_malloc, hob_default_realloc, hob_default_free, nullptr};
  if (a) alloc = *a;
  auto* ctx = static_cast<hob_ctx*>(alloc.alloc(sizeof(hob_ctx), alloc.user));
  if (!ctx) return nullptr;
  std::memset(ctx, 0, sizeof(*ctx));
  // Must come before the setup calls below, which allocate through the context.
  ctx->allocator = alloc;
  InitDefaults(ctx, dark, accent);
  hob_state_table_init(ctx);
  InitText(ctx);
  // The widget layer installs its own hooks and record on its first use in this context.
  hob_text_init(ctx);  // before the layout, which reads text through the seam
  hob_layout_install(ctx);
  return ctx;
}

void hob_ctx_destroy(hob_ctx* ctx) {
  if (!ctx) return;
  // The renderer hears first, while the atlas and the rest of the context are still intact.
  if (ctx->renderer_event) ctx->renderer_event(ctx, HOB_RENDERER_EVENT_DESTROY);
  RunHook(ctx, ctx->hooks.destroy_widgets);
  RunHook(ctx, ctx->hooks.destroy_text);
  RunHook(ctx, ctx->hooks.destroy_layout);
  // The hooks above run before this, so they can still reach their stored state.
  hob_state_table_release(ctx);
  hob_input_release(ctx);
  FreeLayoutArrays(ctx);
  hob_mem_free(ctx, ctx->text.atlas.pixels);
  hob_arena_release(ctx);
  // The allocator lives inside the block being freed, so it is copied out first.
  hob_allocator alloc = ctx->allocator;
  alloc.free(ctx, alloc.user);
}

void hob_set_platform(hob_ctx* ctx, const hob_platform* platform) {
  if (platform) {
    ctx->platform = *platform;
  } else {
    std::memset(&ctx->platform, 0, sizeof(ctx->platform));
  }
}

void hob_set_event_filter(hob_ctx* ctx, hob_event_filter filter, void* user) {
  ctx->event_filter = filter;
  // Clearing the filter also drops its user pointer.
  ctx->event_filter_user = filter ? user : nullptr;
}

namespace {

// With a logical width of 1600, zoom 2 and display scale 1.5, the viewport is 800 units wide and
// the total scale 3. That gives 2400 device pixels, the same as 1600 x 1.5: zoom changes the unit,
// not the window.
void UpdateViewport(hob_ctx* ctx) {
  ctx->viewport_w = ctx->logical_w / ctx->zoom;
  ctx->viewport_h = ctx->logical_h / ctx->zoom;
  ctx->total_scale = ctx->zoom * ctx->display_scale;
}

}  // namespace

void hob_set_display(hob_ctx* ctx, float logical_w, float logical_h, float display_scale) {
  // A zero, negative or non-finite size becomes 0, while a bad scale falls back to 1 so that
  // nothing is scaled away.
  ctx->logical_w = std::isfinite(logical_w) && logical_w > 0 ? logical_w : 0.0f;
  ctx->logical_h = std::isfinite(logical_h) && logical_h > 0 ? logical_h : 0.0f;
  ctx->display_scale = std::isfinite(display_scale) && display_scale > 0 ? display_scale : 1.0f;
  UpdateViewport(ctx);
}

void hob_set_zoom(hob_ctx* ctx, float zoom) {
  // Zero, negative, NaN and infinite zooms mean 1.
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) zoom = 1.0f;
  if (zoom < HOB_ZOOM_MIN) zoom = HOB_ZOOM_MIN;
  if (zoom > HOB_ZOOM_MAX) zoom = HOB_ZOOM_MAX;
  // Compared after clamping, so repeated requests beyond a limit change nothing.
  if (std::fabs(zoom - ctx->zoom) < 0.001f) return;
  ctx->zoom = zoom;
  UpdateViewport(ctx);
}

float hob_zoom(hob_ctx* ctx) { return ctx->zoom > 0.0f ? ctx->zoom : 1.0f; }

hob_vec2 hob_viewport_size(hob_ctx* ctx) { return {ctx->viewport_w, ctx->viewport_h}; }

void hob_set_cursor(hob_ctx* ctx, int32_t shape) {
  // Shapes outside the enum's range are ignored and the current cursor stays.
  if (shape >= HOB_CURSOR_ARROW && shape <= HOB_CURSOR_NOT_ALLOWED) ctx->cursor = shape;
}
