// Splits: two panes along one axis with a 1 px divider that the user drags; the ratio is the
// caller's float.
#include <cmath>

#include "hob/widgets/widgets_internal.h"

namespace {

// These salts are xored into the split's id to give the grab strip and the divider node their own
// ids, so neither collides with the container, which uses the plain id.
constexpr uint32_t kGrabSalt = 0x77u;
constexpr uint32_t kDividerSalt = 0x78u;
constexpr float kDefaultMin = 120.0f;
// The strip reaches 4 px to either side of the 1 px divider, hence the 9.0f used when it is
// placed: 4 + 1 + 4.
constexpr float kGrabHalf = 4.0f;

struct DividerState {
  float hover;
  uint8_t rtl;
};

// State that outlives the frame, kept under the same key as the grab strip's interaction. The
// split record itself is arena memory and is built anew by each hob_split_begin.
DividerState* Divider(hob_ctx* ctx, uint32_t split_id) {
  return static_cast<DividerState*>(hob_state(ctx, split_id ^ kGrabSalt, sizeof(DividerState)));
}

// Records each frame whether the container runs right to left (read by the next frame's drag).
struct DirectionRecord {
  uint32_t split_id;
};

// Runs as the container's render callback. It only looks the state up, because Drag, which asks
// for it, is skipped while the container has no size from an earlier frame.
void RecordDirection(hob_ctx* ctx, hob_node* node, void* data) {
  auto* rec = static_cast<DirectionRecord*>(data);
  hob_state_entry* e = hob_state_find(ctx, rec->split_id ^ kGrabSalt);
  if (!e || !e->storage) return;
  static_cast<DividerState*>(e->storage)->rtl = node->text_dir == HOB_TEXT_DIR_RTL;
}

struct DividerPaint {
  float hover;
  uint8_t vertical;
};

void PaintDivider(hob_ctx* ctx, hob_node* node, void* data) {
  auto* p = static_cast<DividerPaint*>(data);
  // At rest nothing is drawn here; the thin border-coloured line is the divider node's own
  // background.
  if (p->hover <= 0.01f) return;
  uint32_t color = hob_color_alpha(hob_theme_color(ctx, HOB_COL_ACCENT), p->hover);
  float cx = node->x + node->w * 0.5f, cy = node->y + node->h * 0.5f;
  float pill[4] = {2.0f, 2.0f, 2.0f, 2.0f};
  // Vertical means that the panes are stacked, so the divider itself lies flat and its pill is 32
  // wide by 4 high.
  if (p->vertical) {
    hob_draw_rect(ctx, {node->x, cy - 0.5f, node->w, 1.0f}, nullptr, color);
    hob_draw_rect(ctx, {cx - 16.0f, cy - 2.0f, 32.0f, 4.0f}, pill, color);
  } else {
    hob_draw_rect(ctx, {cx - 0.5f, node->y, 1.0f, node->h}, nullptr, color);
    hob_draw_rect(ctx, {cx - 2.0f, cy - 16.0f, 4.0f, 32.0f}, pill, color);
  }
}

// Turns the mouse position into a new ratio and eases the highlight. It must run before Clamped is
// read for the first pane, so that both panes follow the mouse in this same frame.
void Drag(hob_ctx* ctx, hob_split_record* s, hob_rect box, float length) {
  hob_interaction in = hob_behavior_ex(ctx, s->id ^ kGrabSalt, HOB_BEHAVIOR_HOLD_OUTSIDE);
  DividerState* d = Divider(ctx, s->id);
  // Without a caller's float there is nowhere to store a drag, so the split stays at the 0.5 that
  // Clamped supplies.
  if (in.held && ctx->mouse_down[HOB_MOUSE_LEFT] && s->ratio) {
    // The first pane sits at the right edge in a right-to-left row, so its length is measured from
    // there.
    float p = s->vertical ? ctx->mouse_y - box.y
              : d->rtl    ? box.x + box.w - ctx->mouse_x
                          : ctx->mouse_x - box.x;
    // Keeps both panes at their minimum. With length 599 and minimums of 120, a mouse at 550 gives
    // 479 and a ratio of about 0.8. The inner fmax stops the upper bound from falling below min1.
    float at = p < s->min1 ? s->min1 : std::fmin(std::fmax(s->min1, length - s->min2), p);
    *s->ratio = at / length;
  }
  bool lit = in.hovered || in.held;
  if (lit) hob_set_cursor(ctx, s->vertical ? HOB_CURSOR_RESIZE_NS : HOB_CURSOR_RESIZE_EW);
  d->hover = hob_widgets::Approach(ctx, d->hover, lit ? 1.0f : 0.0f, 0.065f);
  // Copied to the record because hob_split_next paints the highlight from there.
  s->hover = d->hover;
}

// Limits only the value used for layout, to 0.02 through 0.98; the caller's float is not written
// back.
float Clamped(const hob_split_record* s) {
  float r = s->ratio ? *s->ratio : 0.5f;
  if (!(r >= 0.02f)) r = 0.02f;  // NaN too
  return r > 0.98f ? 0.98f : r;
}

// Opens a pane and leaves it as the current parent; hob_split_next or hob_split_end closes it.
void Pane(hob_ctx* ctx, const hob_split_record* s, float weight, float min) {
  int32_t pane = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, pane);
  hob_size along = {HOB_SIZE_GROW, weight};
  // Across the axis the pane fills the container (stretch; a grow weight acts only along).
  if (s->vertical) {
    n->height = along;
  } else {
    n->width = along;
  }
  n->align_self = HOB_ALIGN_STRETCH;
  if (s->vertical) {
    n->min_h = min;
  } else {
    n->min_w = min;
  }
  hob_push_parent(ctx, pane);
}

}  // namespace

// Opens the container and the first pane. The caller fills that pane, calls hob_split_next, fills
// the second and calls hob_split_end.
void hob_split_begin(hob_ctx* ctx, const char* name, float* ratio, const hob_split_opts* opts) {
  hob_split_opts o = opts ? *opts : hob_split_opts{};
  hob_widgets_state* w = hob_widgets::State(ctx);
  auto* s = static_cast<hob_split_record*>(hob_arena_alloc(ctx, sizeof(hob_split_record)));
  s->id = hob_id(ctx, name ? name : "");
  s->ratio = ratio;
  s->vertical = o.vertical;
  s->min1 = o.min1 > 0.0f ? o.min1 : kDefaultMin;
  s->min2 = o.min2 > 0.0f ? o.min2 : kDefaultMin;
  // Open splits form a stack, so a split may be nested inside a pane of another.
  s->below = w->splits;
  w->splits = s;
  hob_size wsz = o.width.mode != HOB_SIZE_FIT ? o.width : hob_size{HOB_SIZE_GROW, 1.0f};
  hob_size hsz = o.height.mode != HOB_SIZE_FIT ? o.height : hob_size{HOB_SIZE_GROW, 1.0f};
  hob_size along = o.vertical ? hsz : wsz;
  hob_prev_rect prev = hob_rect_of(ctx, s->id);
  float previous = o.vertical ? prev.rect.h : prev.rect.w;
  // The divider's 1 px is not shared out. A fixed size is taken from the options at once, while
  // other sizes are known only from the previous frame.
  float length = along.mode == HOB_SIZE_FIXED ? along.value - 1.0f : previous - 1.0f;
  if (previous > 0.0f && length > 0.0f) {
    if (s->min1 + s->min2 > length) {
      // Minimums that do not fit shrink in proportion: 100 and 200 in a length of 150 become 50
      // and 100. min2 is taken from the remainder afterwards, so the two fill the length.
      s->min1 = s->min1 / (s->min1 + s->min2) * length;
      s->min2 = length - s->min1;
    }
    Drag(ctx, s, prev.rect, length);
  }
  int32_t box = hob_node_new_id(ctx, s->id);
  s->container = box;
  hob_node* n = hob_node_at(ctx, box);
  n->direction = o.vertical ? HOB_DIR_COLUMN : HOB_DIR_ROW;
  n->width = wsz;
  n->height = hsz;
  n->align_self = HOB_ALIGN_STRETCH;
  auto* rec = static_cast<DirectionRecord*>(hob_arena_alloc(ctx, sizeof(DirectionRecord)));
  rec->split_id = s->id;
  n->render_fn = RecordDirection;
  n->render_data = rec;
  hob_push_parent(ctx, box);
  // Grow weights split the space after the divider: a ratio of 0.3 gives 300 here and 700 for the
  // second pane.
  Pane(ctx, s, Clamped(s) * 1000.0f, s->min1);
}

void hob_split_next(hob_ctx* ctx) {
  hob_split_record* s = hob_widgets::State(ctx)->splits;
  if (!s) return;
  // Closes the first pane so that the divider becomes its sibling inside the container.
  hob_close(ctx);
  uint32_t divider_id = s->id ^ kDividerSalt;
  int32_t div = hob_node_new_id(ctx, divider_id);
  hob_node* n = hob_node_at(ctx, div);
  hob_size one = {HOB_SIZE_FIXED, 1.0f};
  if (s->vertical) {
    n->height = one;
  } else {
    n->width = one;
  }
  n->align_self = HOB_ALIGN_STRETCH;
  n->background = hob_theme_color(ctx, HOB_COL_BORDER);
  hob_prev_rect dr = hob_rect_of(ctx, divider_id);
  hob_prev_rect cr = hob_rect_of(ctx, s->id);
  // The strip is positioned from last frame's rectangles, so a new split cannot be grabbed until
  // it has been laid out once.
  if (dr.known && cr.known && dr.rect.w > 0.0f && dr.rect.h > 0.0f && cr.rect.w > 0.0f &&
      cr.rect.h > 0.0f) {
    float x = dr.rect.x - cr.rect.x, y = dr.rect.y - cr.rect.y;
    int32_t grab = s->vertical
                       ? hob_place_at(ctx, s->id ^ kGrabSalt, x, y - kGrabHalf, dr.rect.w, 9.0f)
                       : hob_place_at(ctx, s->id ^ kGrabSalt, x - kGrabHalf, y, 9.0f, dr.rect.h);
    hob_node* g = hob_node_at(ctx, grab);
    // The strip overlaps both panes, and the second is built after it, so it has to be raised
    // above them.
    g->flags |= HOB_NODE_HIT_REGION | HOB_NODE_DRAW_ON_TOP;
    auto* p = static_cast<DividerPaint*>(hob_arena_alloc(ctx, sizeof(DividerPaint)));
    *p = {s->hover, s->vertical};
    g->render_fn = PaintDivider;
    g->render_data = p;
  }
  Pane(ctx, s, (1.0f - Clamped(s)) * 1000.0f, s->min2);
}

// Closes the open pane and then the container. hob_split_next closes one pane and opens another,
// so two closes fit the depth left by hob_split_begin.
void hob_split_end(hob_ctx* ctx) {
  hob_widgets_state* w = hob_widgets::State(ctx);
  hob_split_record* s = w->splits;
  if (!s) return;
  w->splits = s->below;
  hob_close(ctx);
  hob_close(ctx);
}
