// The built-in theme: a neutral OKLCH grey ramp, accent shades from the accent's hue, status and
// hue colours from fixed hues, the syntax colours and the metrics. The app's theme callback may
// override any of it after every build.
#include "hob/core/hob_internal.h"

namespace {

// Arguments for hob_oklch in its order: lightness from 0 to 1, chroma (0 is grey) and hue in
// degrees.
struct Lch {
  float L, C, h;
};

// Accent hues in index order; neutral (0) has no chroma.
constexpr float kAccentHue[HOB_ACCENT_COUNT] = {0, 290, 250, 150, 75, 50, 30, 5};

// Per mode: grey lightness of the roles without hue, in role order.
struct GreyRamp {
  // Index into hob_theme::colors, so the order of the rows below does not matter.
  int32_t role;
  float dark, light;
};
// Dark surfaces get lighter step by step (0.16 up to 0.25). In light mode SURFACE is the brightest
// at 1.00, and SURFACE_2 and SURFACE_3 go below the background's 0.99.
constexpr GreyRamp kGreys[] = {
    {HOB_COL_BACKGROUND, 0.16f, 0.99f}, {HOB_COL_SURFACE, 0.19f, 1.00f},
    {HOB_COL_SURFACE_2, 0.22f, 0.975f}, {HOB_COL_SURFACE_3, 0.25f, 0.955f},
    {HOB_COL_TEXT, 0.96f, 0.20f},       {HOB_COL_TEXT_SECONDARY, 0.78f, 0.42f},
    {HOB_COL_TEXT_MUTED, 0.62f, 0.56f}, {HOB_COL_BORDER, 0.28f, 0.91f},
    {HOB_COL_BORDER_2, 0.33f, 0.87f},   {HOB_COL_BORDER_3, 0.40f, 0.80f},
    {HOB_COL_INVERSE, 0.94f, 0.22f},    {HOB_COL_FIELD, 0.20f, 0.985f},
    {HOB_COL_FIELD_2, 0.23f, 0.96f},    {HOB_COL_FIELD_3, 0.26f, 0.93f},
    {HOB_COL_FIELD_4, 0.30f, 0.89f},    {HOB_COL_FIELD_5, 0.35f, 0.84f},
    {HOB_COL_HOVER, 0.26f, 0.95f},
};

// Status, hue and chart colours: {role, dark, light}.
struct HueColor {
  int32_t role;
  Lch dark, light;
};
// The hue may differ between modes as well as the lightness: WARNING is 80 in dark and 70 in
// light. The CHART_1 + n and EXTRA_1 + n rows rely on those tokens being consecutive.
constexpr HueColor kHues[] = {
    {HOB_COL_SUCCESS, {0.72f, 0.15f, 150}, {0.55f, 0.15f, 150}},
    {HOB_COL_WARNING, {0.80f, 0.14f, 80}, {0.66f, 0.15f, 70}},
    {HOB_COL_DANGER, {0.66f, 0.19f, 25}, {0.55f, 0.20f, 25}},
    {HOB_COL_INFO, {0.70f, 0.13f, 236}, {0.55f, 0.12f, 240}},
    {HOB_COL_CHART_1 + 0, {0.70f, 0.14f, 250}, {0.58f, 0.15f, 250}},
    {HOB_COL_CHART_1 + 1, {0.70f, 0.14f, 150}, {0.58f, 0.15f, 150}},
    {HOB_COL_CHART_1 + 2, {0.70f, 0.14f, 60}, {0.58f, 0.15f, 60}},
    {HOB_COL_CHART_1 + 3, {0.70f, 0.14f, 305}, {0.58f, 0.15f, 305}},
    {HOB_COL_CHART_1 + 4, {0.70f, 0.14f, 195}, {0.58f, 0.15f, 195}},
    {HOB_COL_CHART_1 + 5, {0.70f, 0.14f, 25}, {0.58f, 0.15f, 25}},
    {HOB_COL_HUE_BLUE, {0.72f, 0.13f, 236}, {0.55f, 0.12f, 240}},
    {HOB_COL_HUE_TEAL, {0.74f, 0.12f, 182}, {0.55f, 0.09f, 182}},
    {HOB_COL_HUE_GREEN, {0.74f, 0.14f, 150}, {0.55f, 0.15f, 150}},
    {HOB_COL_HUE_YELLOW, {0.82f, 0.14f, 90}, {0.62f, 0.14f, 85}},
    {HOB_COL_HUE_RED, {0.68f, 0.18f, 25}, {0.55f, 0.20f, 25}},
    {HOB_COL_HUE_PINK, {0.72f, 0.16f, 322}, {0.55f, 0.18f, 322}},
    {HOB_COL_HUE_VIOLET, {0.72f, 0.15f, 290}, {0.55f, 0.18f, 290}},
    {HOB_COL_EXTRA_1 + 0, {0.74f, 0.15f, 55}, {0.60f, 0.16f, 55}},
    {HOB_COL_EXTRA_1 + 1, {0.80f, 0.16f, 125}, {0.60f, 0.16f, 125}},
    {HOB_COL_EXTRA_1 + 2, {0.76f, 0.12f, 210}, {0.56f, 0.12f, 210}},
    {HOB_COL_EXTRA_1 + 3, {0.68f, 0.14f, 270}, {0.52f, 0.17f, 270}},
    {HOB_COL_EXTRA_1 + 4, {0.70f, 0.15f, 305}, {0.54f, 0.18f, 305}},
    {HOB_COL_EXTRA_1 + 5, {0.72f, 0.15f, 5}, {0.56f, 0.18f, 5}},
    {HOB_COL_EXTRA_1 + 6, {0.66f, 0.06f, 60}, {0.50f, 0.06f, 60}},
};

// Syntax colours 1..6 (7 repeats 4): {dark, light}.
constexpr Lch kSyntax[6][2] = {
    {{0.76f, 0.14f, 305}, {0.52f, 0.20f, 305}}, {{0.80f, 0.11f, 195}, {0.52f, 0.11f, 200}},
    {{0.80f, 0.13f, 145}, {0.52f, 0.14f, 150}}, {{0.80f, 0.13f, 60}, {0.58f, 0.16f, 50}},
    {{0.78f, 0.12f, 250}, {0.50f, 0.17f, 255}}, {{0.76f, 0.12f, 350}, {0.52f, 0.18f, 355}},
};

constexpr Lch kNeutralMatch = {0.6f, 0.13f, 250};  // search match and focus ring without accent

uint32_t Of(Lch c) { return hob_oklch(c.L, c.C, c.h); }

// Fills the seven roles that depend on the accent. The accent indexes kAccentHue unchecked, so it
// must already be in range, which hob_theme_build ensures.
void BuildAccent(hob_theme* t, bool dark, int32_t accent) {
  float h = kAccentHue[accent];
  // Without chroma only lightness can set the accent apart, so it flips with the mode: dark pairs
  // a 0.92 fill with 0.16 content, light pairs 0.22 with 0.99. The focus ring and search match
  // still get a hue, the same one in both modes.
  if (accent == HOB_ACCENT_NEUTRAL) {
    t->colors[HOB_COL_ACCENT] = Of({dark ? 0.92f : 0.22f, 0, 0});
    t->colors[HOB_COL_ACCENT_2] = Of({dark ? 0.86f : 0.30f, 0, 0});
    t->colors[HOB_COL_ACCENT_3] = Of({dark ? 0.80f : 0.15f, 0, 0});
    t->colors[HOB_COL_ON_ACCENT] = Of({dark ? 0.16f : 0.99f, 0, 0});
    t->colors[HOB_COL_SELECTED] = Of({dark ? 0.30f : 0.92f, 0, 0});
    t->colors[HOB_COL_FOCUS_RING] = Of(kNeutralMatch);
    t->colors[HOB_COL_SEARCH_MATCH] = Of(kNeutralMatch);
    return;
  }
  // In dark mode ACCENT_2 is lighter than the accent (0.74 against 0.68) and ACCENT_3 darker
  // (0.62). In light mode both are darker, 0.50 and 0.45 against 0.55.
  t->colors[HOB_COL_ACCENT] = Of(dark ? Lch{0.68f, 0.15f, h} : Lch{0.55f, 0.17f, h});
  t->colors[HOB_COL_ACCENT_2] = Of(dark ? Lch{0.74f, 0.14f, h} : Lch{0.50f, 0.17f, h});
  t->colors[HOB_COL_ACCENT_3] = Of(dark ? Lch{0.62f, 0.15f, h} : Lch{0.45f, 0.16f, h});
  t->colors[HOB_COL_ON_ACCENT] = Of({0.99f, 0, 0});
  t->colors[HOB_COL_SELECTED] = Of(dark ? Lch{0.35f, 0.08f, h} : Lch{0.93f, 0.04f, h});
  t->colors[HOB_COL_FOCUS_RING] = Of(dark ? Lch{0.70f, 0.14f, h} : Lch{0.60f, 0.15f, h});
  // Copies the finished colour, so a theme callback that changes only ACCENT leaves the search
  // match at the built-in shade.
  t->colors[HOB_COL_SEARCH_MATCH] = t->colors[HOB_COL_ACCENT];
}

// These values depend on neither mode nor accent.
void BuildMetrics(hob_theme* t) {
  t->control_radius = 10;
  t->popup_radius = 14;
  t->dialog_radius = 18;
  t->control_height_small = 30;
  t->control_height = 36;
  t->control_height_large = 44;
  t->small_size = 11;
  t->caption_size = 12;
  t->body_size = 13;
  t->large_size = 15;
  t->title_size = 17;
  t->display_size[0] = 22;
  t->display_size[1] = 28;
  t->display_size[2] = 36;
  // Scales animation time: the dock's springs multiply their duration by it, and 0 or less makes
  // them jump. hob_theme_apply replaces this default with the value already in use.
  t->motion = 1.0f;
  t->text_scale = 1.0f;
  // Colour 27 is half-transparent (it also dims the page behind dialogs), so each level asks
  // for twice the strength it draws with.
  t->shadows[1] = {1, 2, 0.20f};
  // By that rule level 2 draws at about 0.14 and level 3 at about 0.22.
  t->shadows[2] = {4, 8, 0.28f};
  t->shadows[3] = {12, 24, 0.44f};
}

}  // namespace

// Overwrites the whole theme. The reset comes first, so a role that none of the steps below sets
// ends up as 0 instead of keeping an old colour.
void hob_theme_build(hob_theme* t, int32_t dark, int32_t accent) {
  *t = hob_theme{};
  bool d = dark != 0;
  // Must come before BuildAccent, which uses the accent as an array index. An unknown accent
  // becomes neutral, and the theme records the corrected value.
  if (accent < 0 || accent >= HOB_ACCENT_COUNT) accent = HOB_ACCENT_NEUTRAL;
  t->dark = d ? 1 : 0;
  t->accent = accent;
  t->has_accent = accent != HOB_ACCENT_NEUTRAL;
  for (const GreyRamp& g : kGreys) t->colors[g.role] = Of({d ? g.dark : g.light, 0, 0});
  // Runs after the greys, so a role listed in both tables would end up with its hue colour.
  for (const HueColor& c : kHues) t->colors[c.role] = Of(d ? c.dark : c.light);
  t->colors[HOB_COL_SHADOW] = 0x80000000u;  // dialog backdrops let the page show through
  BuildAccent(t, d, accent);
  // Table rows are stored one place up: kSyntax[0] becomes syntax[1], and syntax[0] stays 0.
  for (int i = 0; i < 6; ++i) t->syntax[i + 1] = Of(kSyntax[i][d ? 0 : 1]);
  // Has to follow the loop, which fills syntax[4].
  t->syntax[7] = t->syntax[4];
  BuildMetrics(t);
}

// theme_build keeps the plain built-in result, while ctx->theme is a copy that the callback may
// edit.
void hob_theme_apply(hob_ctx* ctx) {
  // Saved before the copy below overwrites it, so a motion setting survives a change of mode or
  // accent. The callback runs after it is put back and can still change it.
  float motion = ctx->theme.motion;
  hob_theme_build(&ctx->theme_build, ctx->dark, ctx->accent);
  ctx->theme = ctx->theme_build;
  ctx->theme.motion = motion;
  if (ctx->theme_callback) ctx->theme_callback(&ctx->theme, ctx->dark, ctx->theme_callback_user);
  // Copied after the callback, so the target includes its overrides.
  ctx->theme_target = ctx->theme;
  ctx->redraw = 1;
}

// Only stores the choice; the colours change at the next hob_theme_apply. The accent is kept as
// given, because hob_theme_build does the range check.
void hob_set_theme_mode(hob_ctx* ctx, int32_t dark, int32_t accent) {
  ctx->dark = dark ? 1 : 0;
  ctx->accent = accent;
}

void hob_ctx_set_theme_callback(hob_ctx* ctx, hob_theme_callback cb, void* user) {
  ctx->theme_callback = cb;
  // Removing the callback also drops its user pointer, so no stale one is kept.
  ctx->theme_callback_user = cb ? user : nullptr;
}

// Points at the live theme. Direct edits other than motion last until the next hob_theme_apply,
// which rebuilds the rest.
hob_theme* hob_get_theme(hob_ctx* ctx) { return &ctx->theme; }

// Tokens count from 1. Token 0 and values out of range give 0, which is fully transparent.
uint32_t hob_theme_color(hob_ctx* ctx, int32_t token) {
  return token >= 1 && token <= HOB_TOKEN_COUNT ? ctx->theme.colors[token] : 0u;
}

// A colour whose upper 24 bits equal HOB_TOKEN_BASE is a reference with the token in its low byte:
// HOB_TOKEN_BASE | 4 gives colors[4]. Any other value is a literal colour and passes through
// unchanged.
uint32_t hob_color_resolve(hob_ctx* ctx, uint32_t color) {
  if ((color & 0xFFFFFF00u) != HOB_TOKEN_BASE) return color;
  return hob_theme_color(ctx, static_cast<int32_t>(color & 0xFFu));
}

// Maps a tone number to a colour of the current theme, not to a size. Tone 0 and unknown tones
// fall back to the secondary text colour.
uint32_t hob_theme_metric(hob_ctx* ctx, int32_t tone) {
  const uint32_t* c = ctx->theme.colors;
  switch (tone) {
    case 1:
      return c[HOB_COL_HUE_BLUE];
    case 2:
      return c[HOB_COL_SUCCESS];
    case 3:
      return c[HOB_COL_WARNING];
    case 4:
      return c[HOB_COL_DANGER];
    case 5:
      return c[HOB_COL_HUE_VIOLET];
    case 6:
      return c[HOB_COL_HUE_TEAL];
    case 7:
      return c[HOB_COL_HUE_PINK];
    case 8:
      return c[HOB_COL_ACCENT];
    default:
      return c[HOB_COL_TEXT_SECONDARY];
  }
}

// Kinds share the numbering of tones, so a change to the switch above changes both.
uint32_t hob_theme_kind_color(hob_ctx* ctx, int32_t kind) { return hob_theme_metric(ctx, kind); }
