// Content nodes of dock panels: each shown panel's strip and body sit in a node under the dock's
// root that springs to its group's place and fades in, and a panel that lost its place (closed,
// or an inactive tab) fades out where it last was.
#include <math.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/dock_internal.h"
#include "hob/dock/hob_tab_bar.h"

namespace {

constexpr float kSpringStep = 1.0f / 240.0f;
constexpr float kMaxFrameStep = 0.1f;

// Read by the position pass; the view (frame arena) outlives it, so a split dragged later in
// the build still makes every content node jump.
struct ContentData {
  hob_dock_view* view;
  int32_t slot;    // -1 until the body node names it
  int32_t target;  // node whose final rectangle is the goal, -1 none
  uint8_t show;
};

bool AnimationOff(hob_ctx* ctx) { return ctx->theme.motion <= 0.0f || hob_frame_index(ctx) < 2; }

// A critically damped spring in fixed steps; returns whether it is still moving.
bool SpringTo(hob_ctx* ctx, hob_spring_state* s, float target) {
  float omega = 6.2831853f / (ctx->theme.motion * 0.13f);
  float left = ctx->dt < kMaxFrameStep ? ctx->dt : kMaxFrameStep;
  while (left > 0.0f) {
    float step = left < kSpringStep ? left : kSpringStep;
    s->velocity += ((s->position - target) * -omega * omega - 2.0f * omega * s->velocity) * step;
    s->position += s->velocity * step;
    left -= step;
  }
  float near = fabsf(target) * 0.0005f + 0.002f;
  if (fabsf(s->position - target) < near && fabsf(s->velocity) < near * 10.0f) {
    s->position = target;
    s->velocity = 0.0f;
    return false;
  }
  return true;
}

void ContentLayout(hob_ctx* ctx, hob_node* node, void* data) {
  auto* c = static_cast<ContentData*>(data);
  if (c->slot < 0) return;
  hob_dock_slot& s = c->view->dock->slots[c->slot];
  hob_rect t = s.last_rect;
  if (const hob_node* tn = c->target >= 0 ? hob_node_at(ctx, c->target) : nullptr) {
    t = {tn->x, tn->y, tn->w, tn->h};
  }
  const float goal[4] = {t.x, t.y, t.w, t.h};
  hob_spring_state* axis[4] = {&s.spring.x, &s.spring.y, &s.spring.w, &s.spring.h};
  bool jump = !s.settled || c->view->layout_changed || AnimationOff(ctx);
  bool moving = false;
  for (int i = 0; i < 4; ++i) {
    if (jump) {
      *axis[i] = {goal[i], 0.0f};
    } else {
      moving = SpringTo(ctx, axis[i], goal[i]) || moving;
    }
  }
  if (moving) hob_request_redraw(ctx);
  if (!s.seen) s.fade = hob_frame_index(ctx) < 4 ? 1.0f : 0.0f, s.fade_velocity = 0.0f;
  hob_spring_state fade{s.fade, s.fade_velocity};
  s.fade = hob_spring(ctx, &fade, c->show ? 1.0f : 0.0f, c->show ? 0.13f : 0.085f);
  s.fade_velocity = fade.velocity;
  // The children were sized against last_rect: a new size shows fully from the next frame, so
  // this frame's picture is stale.
  if (t.w != s.last_rect.w || t.h != s.last_rect.h) hob_request_rebuild(ctx);
  s.seen = 1;
  // Until a frame that lays the slot out is drawn (one that asks to be built again is not), its
  // rectangle jumps to where it belongs instead of springing from one nobody saw.
  if (!hob_wants_rebuild(ctx)) s.settled = 1;
  s.last_rect = t;
  node->x = s.spring.x.position;
  node->y = s.spring.y.position;
  node->w = s.spring.w.position > 0.0f ? s.spring.w.position : 0.0f;
  node->h = s.spring.h.position > 0.0f ? s.spring.h.position : 0.0f;
  node->opacity = s.fade < 0.0f ? 0.0f : (s.fade > 1.0f ? 1.0f : s.fade);
}

}  // namespace

int32_t hob_dock_content_node(hob_ctx* ctx, hob_dock_view* v, int32_t target, int32_t slot,
                              uint8_t show) {
  int32_t index = hob_node_new(ctx);
  hob_node_append(ctx, v->root_node, index);
  hob_node* n = hob_node_at(ctx, index);
  const hob_rect& last = v->dock->slots[slot].last_rect;
  n->flags |= HOB_NODE_POSITIONED | HOB_NODE_CLIP;
  n->direction = HOB_DIR_COLUMN;
  n->width = {HOB_SIZE_FIXED, last.w};
  n->height = {HOB_SIZE_FIXED, last.h};
  n->background = hob_theme_color(ctx, 4);
  auto* data = static_cast<ContentData*>(hob_arena_alloc(ctx, sizeof(ContentData)));
  *data = {v, -1, target, show};
  n->layout_fn = ContentLayout;
  n->layout_data = data;
  hob_push_parent(ctx, index);
  return index;
}

void hob_dock_body_node(hob_ctx* ctx, hob_dock_view* v, int32_t content, int32_t slot) {
  hob_node* cn = hob_node_at(ctx, content);
  static_cast<ContentData*>(cn->layout_data)->slot = slot;
  uint32_t id = hob_dock_content_id(v, v->dock->slots[slot].name);
  cn->id = id;
  v->content_node[slot] = content;
  int32_t b = hob_node_new_id(ctx, id ^ 0xB0D1u);
  hob_node* n = hob_node_at(ctx, b);
  n->direction = HOB_DIR_COLUMN;
  n->width = n->height = {HOB_SIZE_GROW, 1.0f};
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE);
  n->flags |= HOB_NODE_CLIP;
  v->body_node[slot] = b;
}

void hob_dock_exiting_panels(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
    hob_dock_slot& s = d->slots[i];
    if (!s.in_use || !s.seen || s.fade <= 0.002f || v->content_node[i] >= 0) continue;
    if (ctx->theme.motion <= 0.0f) {
      s.fade = 0.0f;
      continue;
    }
    v->exiting[i] = 1;
    int32_t content = hob_dock_content_node(ctx, v, -1, i, 0);
    hob_push_disabled(ctx, 1);
    hob_push_id(ctx, s.name);
    hob_tab_item item{};
    item.label = s.title;
    item.icon = s.icon[0] ? s.icon : nullptr;
    hob_tab_bar_opts o{};
    o.no_close = o.no_reorder = 1;
    int32_t sel = 0;
    (void)hob_tab_bar(nullptr, ctx, "exiting-tab", &item, 1, &sel, &o);
    hob_pop_id(ctx);
    hob_pop_disabled(ctx);
    hob_dock_body_node(ctx, v, content, i);
    hob_close(ctx);
  }
}
