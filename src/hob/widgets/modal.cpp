// Modal dialogs: the caller's open flag, the appear spring, dismissal, the top-modal claim, the
// backdrop and panel, the header with its close button, moving and resizing, and the footer.
#include <cmath>
#include <cstring>

#include "hob/widgets/floating_internal.h"

namespace {

// Builds a dialog anew each frame between hob_modal and hob_modal_end, while the spring, drag,
// offset, size and stacking order last across frames in a hob_modal_state found by key. hob_modal
// advances the spring, settles dismissal and position from the rectangle the panel had in the
// previous frame, then opens backdrop, panel and header. The caller adds its content, and
// hob_modal_end closes the nesting in reverse. In the state, a width, height or top of 0 means not
// set yet. hob_modal_footer, called in between, reaches the same state through the key stack in
// hob_floating_state.
constexpr const char* kCross = "\xEE\x86\xB2";  // U+E1B2

struct Ids {
  uint32_t d, key, backdrop, panel, title, handle;
};

// The name is hashed once in the caller's id scope and the parts are derived by XOR with fixed
// salts, so they stay the same from frame to frame. hob_modal must call this before PushStacks
// changes the scope.
Ids IdsOf(hob_ctx* ctx, const char* name) {
  uint32_t d = hob_id(ctx, name);
  return {d,
          d ^ HOB_MODAL_SALT,
          d ^ HOB_MODAL_BACKDROP_SALT,
          d ^ HOB_MODAL_PANEL_SALT,
          d ^ HOB_MODAL_TITLE_SALT,
          d ^ HOB_MODAL_HANDLE_SALT};
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// The minimum shrinks with the window so that it cannot pass MaxWidth: in a window 200 wide both
// are 168, and Clamp gets a valid range.
float MinWidth(hob_ctx* ctx) { return std::fmin(240.0f, ctx->viewport_w - 32.0f); }
float MaxWidth(hob_ctx* ctx) { return ctx->viewport_w - 32.0f; }

// The edge code under the mouse (0 none) for a panel rectangle on screen.
int32_t EdgeAt(hob_ctx* ctx, hob_rect r) {
  // The grab band reaches 3 outside the panel and 6 inside. For x = 100 and w = 400, a mouse at 98
  // is on the left edge and one at 500 on the right. Bits are 1 left, 2 right, 4 top, 8 bottom, so
  // the top left corner gives 5.
  float mx = ctx->mouse_x, my = ctx->mouse_y;
  if (mx < r.x - 3.0f || my < r.y - 3.0f || mx > r.x + r.w + 3.0f || my > r.y + r.h + 3.0f) {
    return 0;
  }
  int32_t code = 0;
  if (mx < r.x + 6.0f) {
    code |= 1;
  } else if (mx > r.x + r.w - 6.0f) {
    code |= 2;
  }
  if (my < r.y + 6.0f) {
    code |= 4;
  } else if (my > r.y + r.h - 6.0f) {
    code |= 8;
  }
  return code;
}

// Works from the values saved at the start of the drag, not from the last frame, so rounding and
// time spent against a limit do not add up.
void ApplyResize(hob_ctx* ctx, hob_modal_state* s) {
  float dx = ctx->mouse_x - s->drag_mouse[0], dy = ctx->mouse_y - s->drag_mouse[1];
  if (s->drag & 3) {
    float w = s->drag_size[0] + ((s->drag & 2) ? dx : -dx);
    w = Clamp(w, MinWidth(ctx), MaxWidth(ctx));
    // The change is taken after clamping, so the offset stops together with the width once a limit
    // is reached.
    float change = w - s->drag_size[0];
    s->width = w;
    // The panel is centred, so extra width spreads to both sides; half the change as offset keeps
    // the opposite edge still. Dragging the right edge by 40 takes 400 to 440 and moves the centre
    // by 20, which leaves the left edge in place.
    s->offset[0] = s->drag_offset[0] + ((s->drag & 2) ? change : -change) * 0.5f;
  }
  if (s->drag & 12) {
    float h = s->drag_size[1] + ((s->drag & 8) ? dy : -dy);
    // The inner maximum keeps the upper limit from falling below 120 in a low window.
    h = Clamp(h, 120.0f, std::fmax(120.0f, ctx->viewport_h - 48.0f));
    float change = h - s->drag_size[1];
    s->height = h;
    // The panel hangs from its top edge: only a drag of that edge moves it.
    s->offset[1] = s->drag_offset[1] + ((s->drag & 8) ? 0.0f : -change);
  }
}

void CursorFor(hob_ctx* ctx, int32_t edge) {
  // A corner carries bits of both kinds and gets the horizontal cursor, because that test comes
  // first.
  if (edge & 3) {
    hob_set_cursor(ctx, HOB_CURSOR_RESIZE_EW);
  } else if (edge & 12) {
    hob_set_cursor(ctx, HOB_CURSOR_RESIZE_NS);
  }
}

void StartResize(hob_ctx* ctx, hob_modal_state* s, const Ids& ids, int32_t edge, hob_rect r) {
  // Claiming active_id here is what keeps the drag alive: MoveAndResize ends it as soon as another
  // id takes over.
  ctx->active_id = ids.handle;
  s->drag = edge;
  s->drag_mouse[0] = ctx->mouse_x;
  s->drag_mouse[1] = ctx->mouse_y;
  s->drag_offset[0] = s->offset[0];
  s->drag_offset[1] = s->offset[1];
  // A panel that has never been resized has no stored size, so the measured one becomes the start.
  // Both dimensions are set even when one edge is dragged; from then on the height is fixed and no
  // longer follows the content.
  if (s->width <= 0.0f) s->width = r.w;
  if (s->height <= 0.0f) s->height = r.h;
  s->drag_size[0] = s->width;
  s->drag_size[1] = s->height;
}

void MoveAndResize(hob_ctx* ctx, hob_modal_state* s, const Ids& ids, const hob_modal_opts& o) {
  hob_prev_rect pr = hob_rect_of(ctx, ids.panel);
  // Waits until the panel has nearly finished appearing, since until then it is drawn scaled and
  // shifted, and until a rectangle from an earlier frame exists to test against.
  if (s->anim <= 0.99f || !pr.known) return;
  hob_rect r = pr.rect;  // laid out with the offset already applied
  if (o.resizable && (ctx->active_id == 0 || ctx->active_id == ids.handle)) {
    // A widget under the mouse takes precedence over the edge band. The backdrop does not count as
    // such, because the outer 3 of the band lie over it.
    bool other = ctx->hovered_id != 0 && ctx->hovered_id != ids.title &&
                 ctx->hovered_id != ids.backdrop && ctx->hovered_id != ids.panel;
    int32_t edge = other ? 0 : EdgeAt(ctx, r);
    if (s->drag == 0 && edge) CursorFor(ctx, edge);
    if (edge && ctx->mouse_pressed[HOB_MOUSE_LEFT] && ctx->active_id == 0 && s->drag == 0) {
      StartResize(ctx, s, ids, edge, r);
    }
  }
  if (o.movable) {
    hob_interaction t = hob_behavior_ex(ctx, ids.title, HOB_BEHAVIOR_KEEP_FOCUS);
    if (t.hovered || t.active) hob_set_cursor(ctx, HOB_CURSOR_MOVE);
    // A resize begun just above has already set drag, so the same press cannot turn it into a
    // move.
    if (t.pressed && s->drag == 0) {
      // 16 lies outside the four edge bits and marks a move of the whole panel.
      s->drag = 16;
      s->drag_mouse[0] = ctx->mouse_x;
      s->drag_mouse[1] = ctx->mouse_y;
      s->drag_offset[0] = s->offset[0];
      s->drag_offset[1] = s->offset[1];
    }
  }
  if (s->drag != 0) {
    bool held = ctx->active_id == ids.handle || ctx->active_id == ids.title;
    // The drag ends on release, or when active_id has passed to something else. Only the handle's
    // claim is cleared here, as StartResize set it directly; the title's claim came through
    // hob_behavior_ex.
    if (!ctx->mouse_down[HOB_MOUSE_LEFT] || !held) {
      if (s->drag != 16 && ctx->active_id == ids.handle) ctx->active_id = 0;
      s->drag = 0;
    } else if (s->drag == 16) {
      s->offset[0] = s->drag_offset[0] + ctx->mouse_x - s->drag_mouse[0];
      s->offset[1] = s->drag_offset[1] + ctx->mouse_y - s->drag_mouse[1];
    } else {
      CursorFor(ctx, s->drag);
      ApplyResize(ctx, s);
    }
  }
  // The handle has no node; registering it keeps the foundation from dropping it as active.
  if (s->drag != 0 && s->drag != 16) {
    hob_behavior_ex(ctx, ids.handle, HOB_BEHAVIOR_HOLD_OUTSIDE | HOB_BEHAVIOR_KEEP_FOCUS);
  }
}

// The panel's top edge: centred on the height it first had, then kept there while its content
// grows or shrinks, so that nothing moves under the pointer; it rises only as far as the window
// needs to show it whole.
void PlaceTop(hob_ctx* ctx, hob_modal_state* s, float panel_h) {
  // The floor of 1 keeps a placed top above 0, which would read as not placed and centre the panel
  // again.
  if (s->top <= 0.0f) s->top = std::fmax(1.0f, (ctx->viewport_h - panel_h) * 0.5f);
  // With a window height of 800 and a panel of 300 the top is 250. If the panel grows to 600 the
  // top rises to 176, and it stays there when the panel shrinks again.
  s->top = std::fmax(1.0f, std::fmin(s->top, ctx->viewport_h - 24.0f - panel_h));
}

// Keeps a resized width in range and the panel inside the window.
void KeepInside(hob_ctx* ctx, hob_modal_state* s, float panel_w, float panel_h) {
  if (s->width > 0.0f) s->width = Clamp(s->width, MinWidth(ctx), MaxWidth(ctx));
  // Half the free width is the room on each side of a centred panel: 1000 minus 400 allows offsets
  // from -300 to 300.
  float mx = std::fmax(0.0f, (ctx->viewport_w - panel_w) * 0.5f);
  s->offset[0] = Clamp(s->offset[0], -mx, mx);
  // The offset counts from top, so -top puts the panel at the window's upper edge. PlaceTop must
  // have run first, so that top is at least 1 and the lower limit stays below the upper one.
  s->offset[1] = Clamp(s->offset[1], -s->top, std::fmax(0.0f, ctx->viewport_h - panel_h - s->top));
}

// Leaves the floating layer open as the parent for the panel; hob_modal_end closes it.
hob_interaction Backdrop(hob_ctx* ctx, const Ids& ids, int32_t order, float t, float top) {
  int32_t index = hob_floating_begin(ctx, ids.key, order, 0, HOB_PLACE_COVER, 0.0f);
  hob_node* n = hob_node_at(ctx, index);
  n->id = ids.backdrop;
  uint32_t shade = hob_theme_color(ctx, HOB_COL_SHADOW);
  n->background = hob_widgets::AlphaTimes(shade, t);
  n->flags |= HOB_NODE_BLOCKS_INPUT | HOB_NODE_HIT_REGION;
  n->direction = HOB_DIR_COLUMN;
  // Centred until the panel's height is known, then hung from its top edge.
  n->justify = top > 0.0f ? HOB_JUSTIFY_START : HOB_JUSTIFY_CENTER;
  n->pad_top = top;
  n->align_items = HOB_ALIGN_CENTER;
  return hob_behavior_ex(ctx, ids.backdrop, 0);
}

void Panel(hob_ctx* ctx, const Ids& ids, const hob_modal_state* s, float width, float t) {
  int32_t index = hob_node_new_id(ctx, ids.panel);
  hob_node* n = hob_node_at(ctx, index);
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE_2);
  n->border_color = hob_widgets::PanelBorder(ctx, 0x0F000000u);
  n->border_width = 1.0f;
  for (float& r : n->radius) r = ctx->theme.dialog_radius;
  n->pad_top = n->pad_right = n->pad_bottom = n->pad_left = 24.0f;
  n->gap = 16.0f;
  n->shadow_level = 3;
  n->shadow_strength = 1.0f;
  n->flags |= HOB_NODE_HIT_REGION;
  n->align_self = HOB_ALIGN_CENTER;
  // A width from resizing replaces the caller's, which is cut to the window here because
  // KeepInside checks the stored width alone.
  n->width = {HOB_SIZE_FIXED,
              s->width > 0.0f ? s->width : std::fmin(width, ctx->viewport_w - 32.0f)};
  n->max_h = ctx->viewport_h - 48.0f;
  if (s->height > 0.0f) {
    n->height = {HOB_SIZE_FIXED, s->height};
    // A fixed height can be smaller than the content, which would otherwise be drawn past the
    // panel.
    n->flags |= HOB_NODE_CLIP;
  }
  n->opacity = t;
  // At t = 0.5 the scale is 0.9875 and the panel sits 5 below its place. A finished dialog gets
  // exactly 1 rather than a rounded sum.
  n->scale = t >= 1.0f ? 1.0f : 0.975f + 0.025f * t;
  n->translate_x = s->offset[0];
  n->translate_y = s->offset[1] + (1.0f - t) * 10.0f;
  hob_push_parent(ctx, index);
}

void Header(hob_ctx* ctx, const char* name, const Ids& ids, uint8_t* open,
            const hob_modal_opts& o) {
  const hob_theme& th = ctx->theme;
  // The row carries the title id when the dialog is movable, which gives the title behavior in
  // MoveAndResize an area to hit.
  int32_t row = hob_node_new_id(ctx, o.movable ? ids.title : 0u);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->gap = 12.0f;
  n->align_items = HOB_ALIGN_START;
  n->align_self = HOB_ALIGN_STRETCH;
  if (o.movable) n->flags |= HOB_NODE_HIT_REGION;
  hob_push_parent(ctx, row);
  int32_t col = hob_node_new(ctx);
  hob_node* c = hob_node_at(ctx, col);
  c->direction = HOB_DIR_COLUMN;
  c->gap = 6.0f;
  // The growing column takes the spare width and so pushes the close button to the right end.
  c->width = {HOB_SIZE_GROW, 1.0f};
  hob_push_parent(ctx, col);
  int32_t title = hob_text(ctx, name, hob_widgets::LabelLength(name), HOB_FONT_MEDIUM,
                           th.title_size * th.text_scale, hob_theme_color(ctx, HOB_COL_TEXT), 1);
  hob_node_at(ctx, title)->line_height = 1.3f;
  if (o.description) {
    int32_t d = hob_text(ctx, o.description, -1, HOB_FONT_REGULAR, th.body_size * th.text_scale,
                         hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY), 1);
    hob_node_at(ctx, d)->line_height = 1.5f;
  }
  hob_close(ctx);
  if (!o.no_close_button) {
    // Hashed inside the scope PushStacks opened, so close buttons of different dialogs get
    // different ids.
    uint32_t close_id = hob_id_finish(hob_fnv1a(hob_id(ctx, "Close"), kCross, std::strlen(kCross)));
    hob_button_opts b{};
    b.size = HOB_BUTTON_SMALL;
    b.tooltip = "Close";
    b.variant = HOB_BUTTON_GHOST;
    int32_t clicked = hob_button_ex(ctx, close_id, nullptr, kCross, &b);
    hob_node* last = hob_node_at(ctx, hob_node_at(ctx, row)->last_child);
    if (last) {
      last->translate_x = 6.0f;
      last->translate_y = -4.0f;
    }
    // The button works even with no_dismiss set, which governs Esc and the backdrop;
    // no_close_button is what removes it.
    if (clicked && open) *open = 0;
  }
  hob_close(ctx);
}

// Esc, while no field held the keyboard at the end of the previous frame.
void DismissByEscape(hob_ctx* ctx, uint8_t* open) {
  // The order of the tests matters: when a field had the keyboard, ConsumeEscape is not called and
  // the key press is left alone. The caller guarantees that open is not null.
  if (!ctx->text_field_was_active && hob_widgets::ConsumeEscape(ctx)) *open = 0;
}

void Offer(hob_ctx* ctx, const hob_modal_state* s, uint32_t key) {
  // The highest order wins whatever order the dialogs are built in; on a tie the first to offer
  // keeps the claim.
  if (ctx->modal_candidate_key != 0 && ctx->modal_candidate_order >= s->order) return;
  ctx->modal_candidate_key = key;
  ctx->modal_candidate_order = s->order;
  // On the frame a dialog opens, a visible keyboard focus is dropped, as it belongs to something
  // outside the dialog.
  if (s->opened_frame == ctx->frame && ctx->focus_visible) {
    ctx->focused_id = 0;
    ctx->focus_visible = 0;
  }
}

void PushStacks(hob_ctx* ctx, uint32_t key, bool closing) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  hob_modal_entry e = {key, static_cast<uint8_t>(closing)};
  if (f->modal_stack_count < HOB_MODALS_MAX) {
    f->modal_stack[f->modal_stack_count++] = e;
  } else {
    f->modal_stack[HOB_MODALS_MAX - 1] = e;
  }
  if (f->modal_key_count < HOB_MODALS_MAX) {
    f->modal_keys[f->modal_key_count++] = key;
  } else {
    // Keys that do not fit are counted, so that hob_modal_end can match its calls to them before
    // it removes stored ones.
    f->modal_key_overflow++;
  }
  // While the dialog fades out, its header and content are still built but must not react. The
  // closing flag in the stack entry tells hob_modal_end to undo this.
  if (closing) hob_push_disabled(ctx, 1);
  hob_push_id_int(ctx, static_cast<int32_t>(key));
}

}  // namespace

// Returns 1 when the caller must add content and call hob_modal_end, which includes the frames of
// the closing fade after *open has become 0. On 0 nothing has been pushed and hob_modal_end must
// not be called. A null open counts as closed.
int32_t hob_modal(hob_ctx* ctx, const char* name, uint8_t* open, const hob_modal_opts* opts) {
  hob_modal_opts o = opts ? *opts : hob_modal_opts{};
  float width = o.width > 0.0f ? o.width : 440.0f;
  Ids ids = IdsOf(ctx, name);
  auto* s = static_cast<hob_modal_state*>(hob_state(ctx, ids.key, sizeof(hob_modal_state)));
  bool is_open = open && *open;
  hob_spring_state sp = {s->anim, s->anim_velocity};
  if (is_open) {
    // Runs on the first open frame, also when a dialog is reopened while still fading. Placement
    // and size start over, but the spring goes on from its current value, so there is no jump.
    if (!s->shown) {
      s->opened_frame = ctx->frame;
      s->order = hob_popup_next_order(ctx);
      s->drag = 0;
      s->offset[0] = s->offset[1] = 0.0f;
      s->width = s->height = 0.0f;
      s->top = 0.0f;
      // A menu or popup left open would stay drawn under the backdrop and keep the dialog from
      // taking input: a dialog that opens closes them.
      hob_popup_close_all(ctx);
    }
    s->shown = 1;
    s->anim = hob_spring(ctx, &sp, 1.0f, 0.15f);
  } else {
    s->shown = 0;
    s->anim = hob_spring(ctx, &sp, 0.0f, 0.085f);
    // Ends the fade before anything is pushed, and zeroes the velocity so that the next opening
    // starts from rest.
    if (s->anim <= 0.01f) {
      s->anim = s->anim_velocity = 0.0f;
      return 0;
    }
  }
  s->anim_velocity = sp.velocity;
  float t = std::fmin(std::fmax(s->anim, 0.0f), 1.0f);
  if (s->order == 0) s->order = hob_popup_next_order(ctx);
  // While a popup is open the dialog does not count as on top, so Esc and a click outside do not
  // dismiss the dialog beneath it.
  bool on_top =
      (ctx->top_modal_key == 0 || ctx->top_modal_key == ids.key) && !hob_popup_any_open(ctx);
  bool dismissable = is_open && !o.no_dismiss && on_top;
  // This may clear *open, but is_open keeps its value: the dialog is still built as open in this
  // frame and starts to fade in the next.
  if (dismissable) DismissByEscape(ctx, open);
  if (is_open) Offer(ctx, s, ids.key);
  hob_prev_rect pr = hob_rect_of(ctx, ids.panel);
  if (pr.known) PlaceTop(ctx, s, pr.rect.h);
  // The backdrop's layer is opened first so that its elements count under the top modal.
  hob_interaction backdrop = Backdrop(ctx, ids, s->order, t, s->top);
  if (dismissable && backdrop.clicked) *open = 0;  // pressed and released on the backdrop
  // Must come before Panel, which copies the offset and size into this frame's node.
  if (is_open && (o.movable || o.resizable)) MoveAndResize(ctx, s, ids, o);
  // The width may have just changed through a drag, so the stored one is preferred; the height is
  // still that of the previous frame.
  if (pr.known) KeepInside(ctx, s, s->width > 0.0f ? s->width : pr.rect.w, pr.rect.h);
  Panel(ctx, ids, s, width, t);
  PushStacks(ctx, ids.key, !is_open);
  Header(ctx, name, ids, open, o);
  return 1;
}

void hob_modal_end(hob_ctx* ctx) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  hob_pop_id(ctx);
  hob_close(ctx);         // panel
  hob_floating_end(ctx);  // backdrop and layer
  // The overflowed keys belong to the innermost dialogs, which end first, so they are counted down
  // before a stored key is dropped.
  if (f->modal_key_overflow > 0) {
    f->modal_key_overflow--;
  } else if (f->modal_key_count > 0) {
    f->modal_key_count--;
  }
  if (f->modal_stack_count > 0) {
    if (f->modal_stack[--f->modal_stack_count].closing) hob_pop_disabled(ctx);
  }
}

void hob_modal_footer(hob_ctx* ctx) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  if (f->modal_key_count > 0) {
    uint32_t key = f->modal_keys[f->modal_key_count - 1];
    auto* s = static_cast<hob_modal_state*>(hob_state(ctx, key, sizeof(hob_modal_state)));
    // In a panel of fixed height a growing spacer pushes the footer to the bottom. A panel that
    // fits its content has no spare height to fill.
    if (s->height > 0.0f) {
      int32_t sp = hob_node_new(ctx);
      hob_node_at(ctx, sp)->height = {HOB_SIZE_GROW, 1.0f};
    }
  }
  int32_t row = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->gap = 8.0f;
  n->pad_top = 8.0f;
  n->justify = HOB_JUSTIFY_END;
  n->align_self = HOB_ALIGN_STRETCH;
  n->align_items = HOB_ALIGN_CENTER;
  // The row stays open for the caller's buttons until hob_modal_footer_end.
  hob_push_parent(ctx, row);
}

void hob_modal_footer_end(hob_ctx* ctx) { hob_close(ctx); }
