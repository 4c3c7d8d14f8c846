// Composite display elements: the progress bar and its painter, the text link, cards, the
// metric card, the empty state and the alert banner.
#include <cmath>
#include <cstring>

#include "hob/widgets/floating_internal.h"

namespace {

// Builds its elements as nodes each frame and hands painters their values through arena records,
// since painting happens after the building call has returned. What must outlast a frame, such as
// hover amounts, springs and the dismissed flag, lives in hob_state under ids mixed with the salts
// here or made from names. Open makes a node the current parent and needs a matching hob_close.
// hob_card leaves its node open for the caller's content, and hob_stat_card is built on it; the
// other elements close what they open.
constexpr uint32_t kAnimSalt = 0x00A11A11u;
constexpr uint32_t kLinkSalt = 0x11AC0009u;
constexpr uint32_t kAlertSalt = 0xA1E70010u;
constexpr const char* kCross = "\xEE\x86\xB2";      // U+E1B2
constexpr const char* kInfo = "\xEE\x83\xB9";       // U+E0F9
constexpr const char* kSuccess = "\xEE\x88\xA6";    // U+E226
constexpr const char* kWarning = "\xEE\x86\x93";    // U+E193
constexpr const char* kDanger = "\xEE\x81\xB7";     // U+E077
constexpr const char* kTrendUp = "\xEE\x86\x91";    // U+E191
constexpr const char* kTrendDown = "\xEE\x86\x90";  // U+E190
constexpr const char* kPlus = "\xEE\x84\xBD";       // U+E13D

// The spring of one bar, carried between frames; initialised tells a fresh record from one that
// rests at 0.
struct ProgressState {
  float value, velocity;
  uint8_t initialised;
};

int32_t Text(hob_ctx* ctx, const char* text, int32_t len, int32_t font, float size, uint32_t color,
             int32_t wrap, float lh) {
  int32_t t = hob_text(ctx, text, len, font, size, color, wrap);
  hob_node_at(ctx, t)->line_height = lh;
  return t;
}

// Callers must balance this with hob_close; an id of 0 is passed for rows and columns that need no
// identity.
int32_t Open(hob_ctx* ctx, uint32_t id, uint8_t dir) {
  int32_t index = hob_node_new_id(ctx, id);
  hob_node_at(ctx, index)->direction = dir;
  hob_push_parent(ctx, index);
  return index;
}

// Mixes the number of nodes built so far into the id, so two bars with the same label, or with
// none, keep separate springs. The key therefore depends on what is built before the bar.
uint32_t ProgressKey(hob_ctx* ctx, uint32_t id) {
  unsigned char bytes[4];
  uint32_t v = static_cast<uint32_t>(hob_node_count(ctx));
  // Low byte first, whatever the machine's byte order: 300 becomes 0x2C, 0x01, 0, 0.
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  uint32_t key = hob_id_finish(hob_fnv1a(id ^ 0x811C9DC5u, bytes, 4)) ^ kAnimSalt;
  // Replaces a zero key, so the result is never 0.
  return key ? key : 0x00A11A10u;
}

// An explicit tone wins over the dithered style, which in turn uses the accent where the theme has
// one and the text colour otherwise.
uint32_t FillColor(hob_ctx* ctx, const hob_progress_opts& o) {
  if (o.tone) return hob_theme_metric(ctx, static_cast<int32_t>(o.tone));
  if (o.dithered)
    return hob_theme_color(ctx, ctx->theme.has_accent ? HOB_COL_ACCENT : HOB_COL_TEXT);
  return hob_theme_color(ctx, HOB_COL_INVERSE);
}

void ProgressLabelRow(hob_ctx* ctx, const hob_progress_opts& o, const char* label, float value) {
  const hob_theme& th = ctx->theme;
  int32_t row = Open(ctx, 0, HOB_DIR_ROW);
  hob_node_at(ctx, row)->align_self = HOB_ALIGN_STRETCH;
  if (o.label) {
    Text(ctx, label, hob_widgets::LabelLength(label), HOB_FONT_MEDIUM, th.body_size * th.text_scale,
         hob_theme_color(ctx, HOB_COL_TEXT), 0, 1.3f);
  }
  // Takes the free width, which pushes the percentage to the far end even when there is no label.
  hob_spacer(ctx);
  if (o.show_percent && !o.indeterminate) {
    // Adding 0.5 before the cast rounds to the nearest whole: 0.456 gives 46.1 and prints 46%.
    const char* pct = hob_fmt(ctx, "%d%%", static_cast<int32_t>(value * 100.0f + 0.5f));
    int32_t t = Text(ctx, pct, -1, HOB_FONT_REGULAR, th.body_size * th.text_scale,
                     hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY), 0, 1.3f);
    hob_node_at(ctx, t)->flags |= HOB_NODE_TABULAR;
  }
  hob_close(ctx);
}

void PaintPlain(hob_ctx* ctx, const hob_progress_paint_data* d, hob_rect r, bool rtl) {
  float rad = r.h * 0.5f;
  const float radii[4] = {rad, rad, rad, rad};
  if (!d->indeterminate) {
    if (d->value <= 0.0f) return;
    // The fill is never narrower than the bar is high, so its rounded ends keep their shape: 1% of
    // a 200 x 6 bar would be 2 wide and is drawn 6 wide. Right to left, it is anchored at the
    // right edge instead.
    float w = std::fmax(r.h, r.w * std::fmin(d->value, 1.0f));
    hob_draw_rect(ctx, {rtl ? r.x + r.w - w : r.x, r.y, w, r.h}, radii, d->fill);
    return;
  }
  // The fraction of a sweep done so far; at 0.75 sweeps a second one takes 4/3 s.
  double u = d->time * 0.75 - std::floor(d->time * 0.75);
  // Eases both ends of the sweep: u = 0.25 gives about 0.156, u = 0.5 gives 0.5.
  float s = static_cast<float>(u * u * (3.0 - 2.0 * u));
  float seg = 0.35f * r.w;
  // Runs from one segment before the bar to its far edge. On a 200 wide bar at x = 0 the segment
  // is 70 and left goes from -70 to 200, so the jump back to the start happens out of sight.
  float left = (r.x - seg) + s * (r.w + seg);
  if (rtl) left = r.x + r.w - (left - r.x) - seg;
  // The segment lies partly outside the bar at both ends of its sweep, so it needs the clip.
  hob_push_clip(ctx, r);
  hob_draw_rect(ctx, {left, r.y, seg, r.h}, radii, d->fill);
  hob_pop_clip(ctx);
  // Asks for the next frame; the motion would stop without it.
  hob_request_redraw(ctx);
}

void PaintDithered(hob_ctx* ctx, const hob_progress_paint_data* d, hob_rect r, bool rtl) {
  hob_stipple_style st{};
  st.color = d->fill;
  // The pattern shifts the opposite way in right-to-left text, as the fill does.
  st.shift = static_cast<float>(rtl ? d->phase : -d->phase);
  if (!d->indeterminate) {
    if (d->value <= 0.0f) return;
    // Rounds the fill to an even width: half of a 101 wide bar is 50.5 and becomes 50.
    float fill = 2.0f * std::round(0.5f * r.w * std::fmin(d->value, 1.0f));
    // Below 5% the fading band starts thinner, so it grows in with the value: 0.02 gives 0.4, and
    // from 0.05 on it is 1.
    float edge = std::fmin(1.0f, 20.0f * d->value);
    if (!rtl) {
      hob_draw_stipple(ctx, &st, {r.x, r.y, fill, r.h}, 1.0f, 1.0f);
      // The band fades out over up to 60 beyond the fill, or whatever is left: a 200 wide bar at
      // 80% has a fill of 160 and a band of 40.
      float band = std::fmin(60.0f, r.w - fill);
      if (band > 0.0f) hob_draw_stipple(ctx, &st, {r.x + fill, r.y, band, r.h}, edge, 0.0f);
    } else {
      // Mirror image of the case above; the band now lies left of the fill, so its two densities
      // swap places.
      hob_draw_stipple(ctx, &st, {r.x + r.w - fill, r.y, fill, r.h}, 1.0f, 1.0f);
      float band = std::fmin(60.0f, r.w - fill);
      if (band > 0.0f)
        hob_draw_stipple(ctx, &st, {r.x + r.w - fill - band, r.y, band, r.h}, 0.0f, edge);
    }
    return;
  }
  // With motion turned off the blob rests in the middle and asks for no further frames.
  bool moving = ctx->theme.motion > 0.0f;
  // The centre travels from a quarter width before the bar to a quarter width past it, once in 1.5
  // / 0.42, about 3.6 s.
  float c = moving ? r.x + r.w * static_cast<float>(std::fmod(d->time * 0.42, 1.5) - 0.25)
                   : r.x + r.w * 0.5f;
  if (rtl) c = r.x + r.w - (c - r.x);
  float unit = std::fmin(0.22f * r.w, 110.0f);
  // Covers 1.8 units on each side of the centre in 24 slices: a 300 wide bar has a unit of 66, so
  // the blob spans 237.6 in slices of 9.9.
  float start = c - 1.8f * unit, slice = 3.6f * unit / 24.0f;
  // A bell curve around the centre. Its peak of 1.08 is cut to 1, which gives a short solid
  // middle, and at 1.8 units it has dropped to about 0.006, so the blob has no visible edge.
  auto density = [&](float x) {
    float k = (x - c) / unit;
    return std::fmin(1.0f, 1.08f * std::exp(-1.6f * k * k));
  };
  for (int32_t i = 0; i < 24; i++) {
    float x0 = start + slice * static_cast<float>(i), x1 = x0 + slice;
    // Slices are cut to the bar here, and the density is taken at the cut ends, so the gradient
    // keeps its shape at the borders. A slice wholly outside ends up with b <= a and is skipped.
    float a = std::fmax(x0, r.x), b = std::fmin(x1, r.x + r.w);
    if (b <= a) continue;
    hob_draw_stipple(ctx, &st, {a, r.y, b - a, r.h}, density(a), density(b));
  }
  if (moving) hob_request_redraw(ctx);
}

// Kinds without a case, 0 included, get the info icon.
const char* AlertIcon(int32_t kind) {
  switch (kind) {
    case 2:
      return kSuccess;
    case 3:
      return kWarning;
    case 4:
      return kDanger;
    default:
      return kInfo;
  }
}

// The alert's small Dismiss button, fixed to 24 x 24 at the end of row; returns its click.
bool DismissButton(hob_ctx* ctx, const char* label, int32_t row) {
  // The alert's label enters the id scope so that alerts with different titles have separate
  // buttons; the two pops below match these pushes.
  hob_push_id(ctx, label);
  hob_push_id(ctx, "Dismiss");
  uint32_t bid = hob_id(ctx, kCross);
  hob_button_opts b{};
  b.size = HOB_BUTTON_SMALL;
  b.tooltip = "Dismiss";
  b.width = {HOB_SIZE_FIXED, 24.0f};
  int32_t clicked = hob_button_ex(ctx, bid, nullptr, kCross, &b);
  // Relies on the button just built being the newest child of row, so row must be the open parent
  // when this is called.
  hob_node* last = hob_node_at(ctx, hob_node_at(ctx, row)->last_child);
  if (last) {
    last->width = {HOB_SIZE_FIXED, 24.0f};
    last->height = {HOB_SIZE_FIXED, 24.0f};
  }
  hob_pop_id(ctx);
  hob_pop_id(ctx);
  return clicked != 0;
}

}  // namespace

void hob_progress_paint(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* d = static_cast<const hob_progress_paint_data*>(data);
  hob_rect r = {node->x, node->y, node->w, node->h};
  float rad = r.h * 0.5f;
  const float radii[4] = {rad, rad, rad, rad};
  // The track goes first because the fill is drawn over it.
  hob_draw_rect(ctx, r, radii, d->track);
  bool rtl = node->text_dir == HOB_TEXT_DIR_RTL;
  if (d->dithered) {
    PaintDithered(ctx, d, r, rtl);
  } else {
    PaintPlain(ctx, d, r, rtl);
  }
}

void hob_progress(hob_ctx* ctx, float value, const hob_progress_opts* opts) {
  hob_progress_opts o = opts ? *opts : hob_progress_opts{};
  const char* label = o.label ? o.label : "progress";
  uint32_t id = hob_id(ctx, label);
  auto* s =
      static_cast<ProgressState*>(hob_state(ctx, ProgressKey(ctx, id), sizeof(ProgressState)));
  // Holds the target in 0..1: 1.7 becomes 1 and -0.2 becomes 0. std::fmax returns its other
  // argument for a NaN, so that becomes 0 too.
  float target = std::fmin(std::fmax(value, 0.0f), 1.0f);
  if (!(target == target)) target = 0.0f;
  // A new bar appears at its value instead of growing from 0.
  if (!s->initialised) {
    s->value = target;
    s->initialised = 1;
  }
  hob_spring_state sp = {s->value, s->velocity};
  s->value = hob_spring_damped(ctx, &sp, target, 0.18f, 0.0f);
  s->velocity = sp.velocity;
  bool labelled = o.label || o.show_percent;
  if (labelled) {
    // With a label or percentage, a column holds the text row above the bar and takes the caller's
    // width in the bar's place.
    int32_t col = Open(ctx, 0, HOB_DIR_COLUMN);
    hob_node* c = hob_node_at(ctx, col);
    c->gap = 8.0f;
    c->width = o.width;
    ProgressLabelRow(ctx, o, label, value);
  }
  float height = o.height > 0.0f ? o.height : (o.dithered ? 8.0f : 6.0f);
  int32_t bar = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, bar);
  n->height = {HOB_SIZE_FIXED, height};
  // The bar has no content to fit around, so a fit width turns into growing to the space
  // available.
  if (labelled || o.width.mode == HOB_SIZE_FIT) {
    n->width = {HOB_SIZE_GROW, 1.0f};
    n->align_self = HOB_ALIGN_STRETCH;
  } else {
    n->width = o.width;
  }
  auto* d =
      static_cast<hob_progress_paint_data*>(hob_arena_alloc(ctx, sizeof(hob_progress_paint_data)));
  d->value = s->value;
  d->indeterminate = o.indeterminate;
  d->dithered = o.dithered;
  d->track = hob_theme_color(ctx, HOB_COL_FIELD_2);
  d->fill = FillColor(ctx, o);
  d->time = ctx->time;
  // The pattern moves just while the fill is partly across; an empty or full bar requests no
  // wakeups from here.
  if (o.dithered && !o.indeterminate && ctx->theme.motion > 0.0f && s->value > 0.0f &&
      s->value < 1.0f) {
    // Steps the pattern ten times a second through eight phases and wakes up for the next step: at
    // 3.47 s tenth is 34, the phase is 2 and the wakeup is due in 0.03 s.
    double tenth = std::floor(ctx->time * 10.0);
    d->phase = static_cast<int32_t>(std::fmod(tenth, 8.0));
    hob_request_wakeup(ctx, static_cast<float>(std::fmax(0.0, (tenth + 1.0) / 10.0 - ctx->time)));
  }
  n->render_fn = hob_progress_paint;
  n->render_data = d;
  if (labelled) hob_close(ctx);
}

int32_t hob_link(hob_ctx* ctx, const char* label) {
  uint32_t id = hob_id(ctx, label) ^ kLinkSalt;
  hob_interaction in = hob_behavior(ctx, id);
  float hover = 0.0f;
  // State is created at the first hover or focus, so an untouched link holds none. Once it exists
  // it is found here, which lets the underline fade out after the pointer leaves.
  if (in.hovered || in.focused || hob_state_find(ctx, id)) {
    auto* amount = static_cast<float*>(hob_state(ctx, id, 16));
    *amount = hob_widgets::Approach(ctx, *amount, in.hovered ? 1.0f : 0.0f, 0.065f);
    hover = *amount;
  }
  uint32_t color = hob_theme_color(ctx, ctx->theme.has_accent ? HOB_COL_ACCENT_2 : HOB_COL_TEXT);
  const hob_theme& th = ctx->theme;
  int32_t t = hob_text_line(ctx, label, hob_widgets::LabelLength(label), HOB_FONT_MEDIUM,
                            th.body_size * th.text_scale, color);
  hob_node* n = hob_node_at(ctx, t);
  // The text node takes the id that hob_behavior was asked about, tying the hit region to the
  // interaction.
  n->id = id;
  n->flags |= HOB_NODE_HIT_REGION | HOB_NODE_RENDER_AFTER;
  n->align_self = HOB_ALIGN_NONE;
  auto* u = static_cast<hob_underline_paint_data*>(
      hob_arena_alloc(ctx, sizeof(hob_underline_paint_data)));
  u->amount = hover;
  u->color = color;
  n->render_fn = hob_underline_paint;
  n->render_data = u;
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  ctx->last_id = id;
  return in.clicked;
}

// Leaves the card open as the current parent whatever it returns, so hob_card_end must follow; the
// result is the click of an interactive card, 0 for others.
int32_t hob_card(hob_ctx* ctx, const hob_card_opts* opts) {
  hob_card_opts o = opts ? *opts : hob_card_opts{};
  uint32_t id = 0;
  if (o.name) {
    id = hob_id(ctx, o.name);
  } else if (o.interactive) {
    // An unnamed interactive card takes its id from the number of nodes before it. If that number
    // can vary between frames, a name is needed to keep its hover and click state.
    uint32_t seed = static_cast<uint32_t>(hob_node_count(ctx)) * 0x9E3779B1u;
    id = hob_id_finish(hob_fnv1a(seed ^ 0x811C9DC5u, "card", 4));
  }
  hob_interaction in{};
  float hover = 0.0f, lift = 0.0f;
  if (o.interactive) {
    in = hob_behavior(ctx, id);
    // Three floats in the 16 bytes: hover amount, lift, and the velocity of the lift spring.
    auto* st = static_cast<float*>(hob_state(ctx, id, 16));
    st[0] = hob_widgets::Approach(ctx, st[0], in.hovered ? 1.0f : 0.0f, 0.065f);
    hob_spring_state sp = {st[1], st[2]};
    st[1] = hob_spring(ctx, &sp, in.hovered ? -2.0f : 0.0f, 0.18f);
    st[2] = sp.velocity;
    hover = st[0];
    lift = st[1];
  }
  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, index);
  n->direction = static_cast<uint8_t>(o.direction);
  n->align_items = static_cast<uint8_t>(o.cross_align);
  n->width = o.width;
  n->height = o.height;
  if (o.min_width > 0.0f) n->min_w = o.min_width;
  if (o.max_width > 0.0f) n->max_w = o.max_width;
  // Zero or less means not given, here and for the gap. With padding 20 and padding_y 8 the card
  // has 8 above and below and 20 at the sides.
  float pad = o.padding > 0.0f ? o.padding : 24.0f;
  n->pad_top = n->pad_bottom = o.padding_y > 0.0f ? o.padding_y : pad;
  n->pad_left = n->pad_right = o.padding_x > 0.0f ? o.padding_x : pad;
  n->gap = o.gap > 0.0f ? o.gap : 12.0f;
  if (o.wrap && o.direction == HOB_DIR_ROW) n->flags |= HOB_NODE_WRAP_ROW;
  for (float& r : n->radius) r = ctx->theme.dialog_radius;
  // A flat card has no border, so accent_border has no effect on it.
  if (o.flat) {
    n->background = hob_theme_color(ctx, HOB_COL_SURFACE_3);
  } else {
    n->background = hob_theme_color(ctx, HOB_COL_SURFACE);
    n->border_width = 1.0f;
    n->border_color = o.accent_border
                          ? hob_theme_color(ctx, HOB_COL_ACCENT)
                          : hob_color_mix(hob_theme_color(ctx, HOB_COL_BORDER),
                                          hob_theme_color(ctx, HOB_COL_BORDER_3), hover);
  }
  if (o.interactive) {
    n->shadow_level = 2;
    // Shadow and lift follow the eased values, so both fade out after the pointer leaves.
    n->shadow_strength = hover;
    n->flags |= HOB_NODE_HIT_REGION;
    n->translate_y = lift;
    if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  }
  hob_push_parent(ctx, index);
  // A card without an id leaves last_id at the previous widget.
  if (id) ctx->last_id = id;
  return o.interactive ? in.clicked : 0;
}

void hob_stat_card(hob_ctx* ctx, const char* caption, const char* value,
                   const hob_stat_card_opts* opts) {
  hob_stat_card_opts o = opts ? *opts : hob_stat_card_opts{};
  const hob_theme& th = ctx->theme;
  hob_card_opts c{};
  c.padding = 20.0f;
  c.gap = 10.0f;
  // A fit width is treated as unset, and the card shares the row's space.
  c.width = o.width.mode == HOB_SIZE_FIT ? hob_size{HOB_SIZE_GROW, 1.0f} : o.width;
  hob_card(ctx, &c);
  int32_t head = Open(ctx, 0, HOB_DIR_ROW);
  hob_node_at(ctx, head)->gap = 8.0f;
  if (o.icon) hob_icon_ex(ctx, o.icon, 16.0f, hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY));
  Text(ctx, caption, -1, HOB_FONT_REGULAR, th.body_size * th.text_scale,
       hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY), 0, 1.3f);
  hob_close(ctx);
  int32_t vrow = Open(ctx, 0, HOB_DIR_ROW);
  hob_node* vr = hob_node_at(ctx, vrow);
  vr->flags |= HOB_NODE_WRAP_ROW;
  vr->align_items = HOB_ALIGN_END;
  vr->gap = 10.0f;
  vr->width = {HOB_SIZE_GROW, 1.0f};
  int32_t v = Text(ctx, value, -1, HOB_FONT_DISPLAY, 28.0f * th.text_scale,
                   hob_theme_color(ctx, HOB_COL_TEXT), 0, 1.1f);
  hob_node_at(ctx, v)->flags |= HOB_NODE_TABULAR;
  bool nan = o.change != o.change;
  // A change of 0 with no text counts as not given and shows nothing; with a text it is shown. A
  // NaN counts as given.
  bool has_change = o.change != 0.0f || nan || (o.change == 0.0f && o.change_text);
  if (has_change) {
    // Zero is good in both directions, a NaN in neither.
    bool good = !nan && (o.lower_is_better ? o.change <= 0.0f : o.change >= 0.0f);
    uint32_t col = hob_theme_color(ctx, good ? HOB_COL_SUCCESS : HOB_COL_DANGER);
    int32_t cr = Open(ctx, 0, HOB_DIR_ROW);
    hob_node_at(ctx, cr)->gap = 3.0f;
    hob_node_at(ctx, cr)->pad_bottom = 4.0f;
    // The arrow follows the sign while the colour follows the judgement: -3 with lower_is_better
    // is a downward arrow in the success colour.
    hob_icon_ex(ctx, !nan && o.change >= 0.0f ? kTrendUp : kTrendDown, 14.0f, col);
    const char* text =
        o.change_text ? o.change_text : hob_fmt(ctx, "%+.1f%%", static_cast<double>(o.change));
    int32_t t = Text(ctx, text, -1, HOB_FONT_MEDIUM, th.caption_size * th.text_scale, col, 0, 1.2f);
    hob_node_at(ctx, t)->flags |= HOB_NODE_TABULAR;
    hob_close(ctx);
  }
  hob_close(ctx);
  // A line needs two points, so shorter series draw nothing.
  if (o.series && o.series_count > 1) {
    hob_space(ctx, 2.0f);
    int32_t sp = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 36.0f});
    hob_node* n = hob_node_at(ctx, sp);
    n->align_self = HOB_ALIGN_STRETCH;
    auto* d = static_cast<hob_sparkline_data*>(hob_arena_alloc(ctx, sizeof(hob_sparkline_data)));
    size_t bytes = sizeof(float) * static_cast<size_t>(o.series_count);
    auto* values = static_cast<float*>(hob_arena_alloc(ctx, bytes));
    // The painter runs later, so it gets a copy and the caller's array need not outlive this call.
    std::memcpy(values, o.series, bytes);
    d->values = values;
    d->count = o.series_count;
    bool bad = o.lower_is_better ? o.change > 0.0f : o.change < 0.0f;
    d->color = hob_theme_color(ctx, bad ? HOB_COL_DANGER : HOB_COL_CHART_1);
    n->render_fn = hob_sparkline_paint;
    n->render_data = d;
  }
  hob_card_end(ctx);
}

int32_t hob_empty_state(hob_ctx* ctx, const char* title, const hob_empty_state_opts* opts) {
  hob_empty_state_opts o = opts ? *opts : hob_empty_state_opts{};
  const hob_theme& th = ctx->theme;
  int32_t col = Open(ctx, 0, HOB_DIR_COLUMN);
  hob_node* c = hob_node_at(ctx, col);
  c->align_items = HOB_ALIGN_CENTER;
  c->gap = 6.0f;
  c->width = {HOB_SIZE_GROW, 1.0f};
  c->pad_top = c->pad_bottom = 40.0f;
  c->pad_left = c->pad_right = 24.0f;
  if (o.icon) {
    int32_t box = Open(ctx, 0, HOB_DIR_STACK);
    hob_node* b = hob_node_at(ctx, box);
    b->width = {HOB_SIZE_FIXED, 32.0f};
    b->height = {HOB_SIZE_FIXED, 32.0f};
    b->align_items = HOB_ALIGN_CENTER;
    b->justify = HOB_JUSTIFY_CENTER;
    hob_icon_ex(ctx, o.icon, 28.0f, hob_theme_color(ctx, HOB_COL_TEXT_MUTED));
    hob_close(ctx);
    hob_space(ctx, 8.0f);
  }
  int32_t t = Text(ctx, title, -1, HOB_FONT_MEDIUM, th.large_size * th.text_scale,
                   hob_theme_color(ctx, HOB_COL_TEXT), 1, 1.45f);
  hob_node_at(ctx, t)->text_align = HOB_TEXT_ALIGN_CENTER;
  hob_node_at(ctx, t)->align_self = HOB_ALIGN_CENTER;
  if (o.description) {
    int32_t d = Text(ctx, o.description, -1, HOB_FONT_REGULAR, th.body_size * th.text_scale,
                     hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY), 1, 1.45f);
    hob_node* dn = hob_node_at(ctx, d);
    dn->text_align = HOB_TEXT_ALIGN_CENTER;
    dn->align_self = HOB_ALIGN_CENTER;
    // Long descriptions wrap at this width instead of spanning the whole area.
    dn->max_w = 360.0f;
  }
  int32_t clicked = 0;
  if (o.action) {
    hob_space(ctx, 10.0f);
    hob_button_opts b{};
    b.variant = HOB_BUTTON_PRIMARY;
    b.leading_icon = kPlus;
    // The button's id comes from the action text in the current id scope, so two empty states with
    // the same action there need separate scopes.
    clicked = hob_button_ex(ctx, hob_id(ctx, o.action), o.action, kPlus, &b);
  }
  hob_close(ctx);
  return clicked;
}

int32_t hob_alert(hob_ctx* ctx, const char* title, const hob_alert_opts* opts) {
  hob_alert_opts o = opts ? *opts : hob_alert_opts{};
  const hob_theme& th = ctx->theme;
  const char* label = title ? title : "";
  uint32_t id = hob_id(ctx, label) ^ kAlertSalt;
  auto* dismissed = static_cast<uint8_t*>(hob_state(ctx, id, 8));
  // Returns before a node is opened, so nothing needs closing. The flag is keyed by title, so
  // alerts with the same title in one id scope are dismissed together.
  if (*dismissed) return 0;
  const char* icon = o.icon ? o.icon : AlertIcon(o.kind);
  uint32_t tone =
      o.kind != 0 ? hob_theme_metric(ctx, o.kind) : hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY);
  bool dark = th.dark != 0;
  int32_t row = Open(ctx, id, HOB_DIR_ROW);
  hob_node* n = hob_node_at(ctx, row);
  n->align_items = HOB_ALIGN_START;
  n->align_self = HOB_ALIGN_STRETCH;
  n->gap = 12.0f;
  n->pad_top = n->pad_right = n->pad_bottom = 14.0f;
  n->pad_left = 16.0f;
  for (float& r : n->radius) r = th.control_radius;
  n->border_width = 1.0f;
  if (o.kind == 0) {
    n->background = hob_theme_color(ctx, HOB_COL_SURFACE_3);
    n->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
  } else {
    // Tints the surface with 12% of the tone in dark themes and 7% in light ones.
    n->background =
        hob_color_mix(hob_theme_color(ctx, HOB_COL_SURFACE), tone, dark ? 0.12f : 0.07f);
    n->border_color =
        hob_color_mix(hob_theme_color(ctx, HOB_COL_BORDER), tone, dark ? 0.2f : 0.12f);
  }
  int32_t ib = Open(ctx, 0, HOB_DIR_COLUMN);
  hob_node_at(ctx, ib)->pad_top = 1.0f;
  hob_icon_ex(ctx, icon, 16.0f, tone);
  hob_close(ctx);
  int32_t col = Open(ctx, 0, HOB_DIR_COLUMN);
  hob_node_at(ctx, col)->gap = 3.0f;
  hob_node_at(ctx, col)->width = {HOB_SIZE_GROW, 1.0f};
  Text(ctx, label, hob_widgets::LabelLength(label), HOB_FONT_MEDIUM, th.body_size * th.text_scale,
       hob_theme_color(ctx, HOB_COL_TEXT), 1, 1.4f);
  if (o.body) {
    uint32_t bc = o.kind != 0 ? hob_color_mix(hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY), tone,
                                              dark ? 0.18f : 0.22f)
                              : hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY);
    Text(ctx, o.body, -1, HOB_FONT_REGULAR, th.body_size * th.text_scale, bc, 1, 1.45f);
  }
  hob_close(ctx);
  // The button is built last, when row is the open parent again, and not at all unless
  // dismissible. In the frame of the click the alert is still drawn while the result is already 0.
  int32_t result = o.dismissible && DismissButton(ctx, label, row) ? 0 : 1;
  if (result == 0) *dismissed = 1;
  hob_close(ctx);
  return result;
}
