// Tooltips: hob_tooltip and hob_tooltip_for fill one shared record; the end of the frame turns
// it into the visible tooltip above its owner, fades it and glides it between owners.
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "hob/widgets/widgets_internal.h"

namespace {

// Shows a single tooltip from a record kept in the context's state. During the frame, hob_tooltip
// and hob_tooltip_for time the hovered candidate and, once its delay has passed, store text and
// owner and set request. hob_widgets::TooltipEndFrame uses up that request, steps the fade and the
// glide and builds the layer. A request counts for one frame, so callers must ask again on each
// frame the tooltip should stay. Text and owner outlive it, which lets the tooltip fade out with
// its last content.
constexpr double kDelay = 0.55;
constexpr double kDelayFor = 0.7;
constexpr double kWarm = 0.4;    // a tooltip shown this recently makes the next one immediate
constexpr double kSlack = 1e-6;  // frame clocks add float steps
const char* const kKeySeparator = "  \xC2\xB7  ";  // two spaces, a middle dot, two spaces

struct TooltipState {
  char text[256];
  uint32_t owner;
  uint32_t last_owner;
  float anim, anim_velocity;
  float glide_x, glide_x_velocity;
  float glide_y, glide_y_velocity;
  double last_shown;
  uint8_t request;
  // Set for requests from hob_tooltip_for, whose owner doesn't have to match hovered_id at the end
  // of the frame.
  uint8_t free_owner;
};

TooltipState* StateOf(hob_ctx* ctx) {
  (void)hob_widgets::Record(ctx);  // its end-of-frame hook shows the tooltip
  return static_cast<TooltipState*>(hob_state(ctx, HOB_TOOLTIP_STATE_ID, sizeof(TooltipState)));
}

// Never cut inside a UTF-8 sequence: the text keeps whole characters only.
void CopyText(TooltipState* st, const char* text) {
  std::string_view cut = vantel::CutUTF8(text, sizeof(st->text) - 1);
  std::memcpy(st->text, cut.data(), cut.size());
  st->text[cut.size()] = '\0';
}

double DelayFor(hob_ctx* ctx, const TooltipState* st, double cold) {
  // Zero last_shown means no tooltip has been shown yet. After one last shown at 10.0, a hover at
  // 10.3 shows the next at once, while one at 10.5 waits the full delay.
  bool warm = st->last_shown > 0.0 && ctx->time - st->last_shown < kWarm;
  return warm ? 0.0 : cold;
}

// Tracks the candidate; returns whether its hover has lasted the delay (else asks for a wake-up).
bool HoverLasted(hob_ctx* ctx, const TooltipState* st, uint32_t id, double cold) {
  // A new candidate restarts the clock, so moving from one element to another never adds up their
  // hover times.
  if (ctx->tooltip_candidate != id) {
    ctx->tooltip_candidate = id;
    ctx->tooltip_hover_start = ctx->time;
  }
  double delay = DelayFor(ctx, st, cold);
  double hovered = ctx->time - ctx->tooltip_hover_start;
  if (hovered + kSlack >= delay) return true;
  // A resting pointer may bring no new frame, so one is requested just past the end of the delay.
  hob_request_wakeup(ctx, static_cast<float>(delay - hovered + 0.01));
  return false;
}

void Request(TooltipState* st, uint32_t owner, const char* text, uint8_t free_owner) {
  CopyText(st, text);
  st->owner = owner;
  st->request = 1;
  st->free_owner = free_owner;
}

}  // namespace

// Applies to the element built last, so call it right after that element and again on each frame.
void hob_tooltip(hob_ctx* ctx, const char* text) {
  uint32_t e = hob_last_id(ctx);
  if (e == 0 || !text) return;
  TooltipState* st = StateOf(ctx);
  bool hovered = ctx->hovered_id == e && ctx->active_id == 0 && !ctx->mouse_down[HOB_MOUSE_LEFT];
  if (!hovered) {
    // Clears only its own candidacy; the other elements that call this in the same frame must not
    // reset the hovered one's clock.
    if (ctx->tooltip_candidate == e) ctx->tooltip_candidate = 0;
    return;
  }
  if (HoverLasted(ctx, st, e, kDelay)) Request(st, e, text, 0);
}

// Doesn't check the pointer against id: the caller must have found the hover itself, as for plain
// text that takes no input.
void hob_tooltip_for(hob_ctx* ctx, uint32_t id, const char* text) {
  if (id == 0 || !text) return;
  TooltipState* st = StateOf(ctx);
  if (st->request && !st->free_owner) return;  // a plain request of this frame wins
  // Stays quiet during a press and when the pointer is over a different layer, such as a popup
  // covering this one.
  if (ctx->active_id != 0 || hob_current_layer(ctx) != ctx->hovered_layer) return;
  if (HoverLasted(ctx, st, id, kDelayFor)) Request(st, id, text, 1);
}

namespace {

// Gives the middle of the top edge, not of the whole rectangle, as the reference point for a
// tooltip placed above.
hob_vec2 Centre(hob_ctx* ctx, uint32_t id, bool* known) {
  hob_prev_rect p = hob_rect_of(ctx, id);
  *known = p.known != 0;
  return {p.rect.x + p.rect.w * 0.5f, p.rect.y};
}

// A new owner while the tooltip is still visible: start from the old position and glide over.
void StartGlide(hob_ctx* ctx, TooltipState* st) {
  if (st->last_owner == 0 || st->last_owner == st->owner || st->anim <= 0.3f) return;
  bool a = false, b = false;
  hob_vec2 from = Centre(ctx, st->last_owner, &a);
  hob_vec2 to = Centre(ctx, st->owner, &b);
  if (!a || !b) return;
  // The offset is added to what is left of an earlier glide, so a quick second change of owner
  // doesn't jump. Going from x 100 to x 160 adds -60, which the spring then takes back to 0.
  st->glide_x += from.x - to.x;
  st->glide_y += from.y - to.y;
}

void StepGlide(hob_ctx* ctx, TooltipState* st) {
  hob_spring_state x = {st->glide_x, st->glide_x_velocity};
  hob_spring_state y = {st->glide_y, st->glide_y_velocity};
  st->glide_x = hob_spring_damped(ctx, &x, 0.0f, 0.32f, 0.08f);
  st->glide_y = hob_spring_damped(ctx, &y, 0.0f, 0.32f, 0.08f);
  st->glide_x_velocity = x.velocity;
  st->glide_y_velocity = y.velocity;
}

struct Look {
  uint32_t background, text;
};

Look LookOf(hob_ctx* ctx) {
  if (ctx->theme.dark) return {hob_oklch(0.93f, 0.0f, 0.0f), hob_oklch(0.18f, 0.0f, 0.0f)};
  return {hob_oklch(0.2f, 0.0f, 0.0f), hob_oklch(0.98f, 0.0f, 0.0f)};
}

// Makes one cap for each word between spaces: "Ctrl K" gives two.
void KeyCaps(hob_ctx* ctx, const char* keys, uint32_t color) {
  int32_t row = hob_node_new(ctx);
  hob_node_at(ctx, row)->direction = HOB_DIR_ROW;
  hob_node_at(ctx, row)->gap = 3.0f;
  hob_push_parent(ctx, row);
  const char* p = keys;
  while (*p) {
    while (*p == ' ') p++;
    const char* w = p;
    while (*p && *p != ' ') p++;
    // Reached when only trailing spaces were left, which would otherwise make an empty cap.
    if (p == w) break;
    int32_t cap = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, cap);
    n->background = hob_color_alpha(color, 0.14f);
    n->pad_top = n->pad_bottom = 1.0f;
    n->pad_left = n->pad_right = 5.0f;
    for (float& r : n->radius) r = 4.0f;
    n->min_w = 18.0f;
    n->align_items = HOB_ALIGN_CENTER;
    hob_push_parent(ctx, cap);
    int32_t t =
        hob_text_line(ctx, w, static_cast<int32_t>(p - w), HOB_FONT_MEDIUM,
                      ctx->theme.small_size * ctx->theme.text_scale, hob_color_alpha(color, 0.75f));
    hob_node_at(ctx, t)->line_height = 1.4f;
    hob_node_at(ctx, t)->text_align = HOB_TEXT_ALIGN_CENTER;
    hob_close(ctx);
  }
  hob_close(ctx);
}

void Content(hob_ctx* ctx, int32_t layer, const char* text, uint32_t color) {
  float size = ctx->theme.caption_size * ctx->theme.text_scale;
  // Only the first separator splits the text. Whatever follows it becomes key caps, so a title of
  // "Save" followed by the separator and "Ctrl S" shows Save and two caps.
  const char* sep = std::strstr(text, kKeySeparator);
  if (!sep) {
    int32_t t = hob_text(ctx, text, -1, HOB_FONT_MEDIUM, size, color, 1);
    hob_node_at(ctx, t)->line_height = 1.35f;
    return;
  }
  hob_node* n = hob_node_at(ctx, layer);
  n->direction = HOB_DIR_ROW;
  n->gap = 8.0f;
  // Replaces the padding set by BuildLayer, so Content has to run after those assignments.
  n->pad_right = 5.0f;
  n->pad_left = 8.0f;
  n->align_items = HOB_ALIGN_CENTER;
  int32_t t =
      hob_text_line(ctx, text, static_cast<int32_t>(sep - text), HOB_FONT_MEDIUM, size, color);
  hob_node_at(ctx, t)->line_height = 1.35f;
  KeyCaps(ctx, sep + std::strlen(kKeySeparator), color);
}

void BuildLayer(hob_ctx* ctx, const TooltipState* st) {
  Look look = LookOf(ctx);
  int32_t layer = hob_floating_begin(ctx, HOB_TOOLTIP_LAYER_ID, HOB_TOOLTIP_ORDER, st->owner,
                                     HOB_PLACE_ABOVE + 1, 6.0f);
  // The spring may pass 1, so it is capped before it drives opacity, scale and the 3 unit rise.
  float opacity = std::fmin(st->anim, 1.0f);
  hob_node* n = hob_node_at(ctx, layer);
  n->background = look.background;
  n->opacity = opacity;
  n->scale = 0.975f + 0.025f * opacity;
  n->translate_x = st->glide_x;
  n->translate_y = (1.0f - opacity) * 3.0f + st->glide_y;
  float r = std::fmax(6.0f, ctx->theme.popup_radius - 6.0f);
  for (float& c : n->radius) c = r;
  n->pad_top = n->pad_bottom = 5.0f;
  n->pad_left = n->pad_right = 9.0f;
  n->max_w = 280.0f;
  n->shadow_level = 2;
  n->shadow_strength = 1.0f;
  Content(ctx, layer, st->text, look.text);
  hob_floating_end(ctx);
}

}  // namespace

namespace hob_widgets {

void TooltipEndFrame(hob_ctx* ctx) {
  hob_state_entry* e = hob_state_find(ctx, HOB_TOOLTIP_STATE_ID);
  // Looks the state up without creating it: if no tooltip was ever asked for, there is nothing to
  // step.
  if (!e || !e->storage) return;
  TooltipState* st = StateOf(ctx);
  // A plain request is dropped if the hover moved elsewhere later in the frame.
  bool keep = st->request && (st->owner == ctx->hovered_id || st->free_owner);
  hob_spring_state fade = {st->anim, st->anim_velocity};
  if (keep) {
    // Must run before last_owner is updated below, because the glide starts from the difference
    // between the two owners.
    StartGlide(ctx, st);
    st->anim = hob_spring(ctx, &fade, 1.0f, 0.2f);
    st->last_shown = ctx->time;
    st->last_owner = st->owner;
    st->request = 0;
  } else {
    st->anim = hob_spring(ctx, &fade, 0.0f, 0.12f);
    st->request = 0;
    st->free_owner = 0;
  }
  st->anim_velocity = fade.velocity;
  StepGlide(ctx, st);
  // Also builds without a request while the fade-out is still visible, using the stored text and
  // owner.
  if (st->anim > 0.01f && st->owner != 0) BuildLayer(ctx, st);
}

}  // namespace hob_widgets
