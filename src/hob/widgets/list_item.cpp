// Selectable list rows with an icon or a coloured initials avatar, a title, an optional
// subtitle and a trailing note.
#include <cstring>

#include "hob/widgets/hob_widgets.h"
#include "hob/widgets/text_edit_internal.h"

namespace {

bool Has(const char* s) { return s && s[0]; }

bool IsSeparator(char c) { return c == ' ' || c == '-' || c == '.'; }

int32_t LabelLen(const char* s) {
  const char* cut = std::strstr(s, "##");
  return cut ? static_cast<int32_t>(cut - s) : static_cast<int32_t>(std::strlen(s));
}

int32_t Utf8Length(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

struct AvatarColors {
  uint32_t fill, border, text;
};

uint32_t Hue(hob_ctx* ctx, int32_t slot) {
  static const int32_t kHues[7] = {HOB_COL_HUE_BLUE,   HOB_COL_HUE_VIOLET, HOB_COL_HUE_TEAL,
                                   HOB_COL_HUE_YELLOW, HOB_COL_HUE_RED,    HOB_COL_HUE_GREEN,
                                   HOB_COL_HUE_PINK};
  const uint32_t* c = ctx->theme.colors;
  if (slot == 3 && ctx->theme.dark)
    return hob_color_mix(c[HOB_COL_HUE_BLUE], c[HOB_COL_HUE_VIOLET], 0.5f);
  return c[kHues[slot]];
}

uint32_t Lab(uint32_t color, float lightness, float axes) {
  hob_oklab l = hob_srgb_to_oklab(color);
  l.L = lightness;
  l.a *= axes;
  l.b *= axes;
  return hob_oklab_to_srgb(l, 1.0f);
}

AvatarColors ColorsFor(hob_ctx* ctx, const char* name) {
  uint32_t hue = Hue(ctx, hob_avatar_slot(name));
  const uint32_t* c = ctx->theme.colors;
  if (ctx->theme.dark) return {Lab(hue, 0.35f, 0.6f), Lab(hue, 0.45f, 0.6f), Lab(hue, 0.88f, 0.7f)};
  return {hob_color_mix(c[HOB_COL_SURFACE], hue, 0.16f), hob_color_alpha(hue, 0.28f),
          hob_color_mix(c[HOB_COL_TEXT], hue, 0.78f)};
}

void Avatar(hob_ctx* ctx, const char* name, bool subtitle) {
  float d = subtitle ? 34.0f : 26.0f;
  AvatarColors col = ColorsFor(ctx, name);
  int32_t i = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, i);
  n->width = n->height = {HOB_SIZE_FIXED, d};
  for (float& r : n->radius) r = d / 2;
  n->background = col.fill;
  n->border_color = col.border;
  n->border_width = ctx->theme.dark ? 1.0f : 1.0f;
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  n->direction = HOB_DIR_ROW;
  hob_push_parent(ctx, i);
  char initials[16];
  int32_t len = hob_avatar_initials(name, initials, sizeof(initials));
  int32_t t = hob_text(ctx, initials, len, HOB_FONT_MEDIUM, 0.38f * d, col.text, 0);
  hob_node_at(ctx, t)->line_height = 1.0f;
  hob_close(ctx);
}

void Texts(hob_ctx* ctx, const char* title, const hob_list_item_opts& o) {
  const hob_theme& th = ctx->theme;
  int32_t col = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, col);
  n->direction = HOB_DIR_COLUMN;
  n->gap = 1;
  n->width = {HOB_SIZE_GROW, 1};
  hob_push_parent(ctx, col);
  int32_t t = hob_text(ctx, title, LabelLen(title), HOB_FONT_MEDIUM, th.body_size * th.text_scale,
                       HOB_TOKEN(HOB_COL_TEXT), 0);
  hob_node_at(ctx, t)->line_height = 1.35f;
  if (Has(o.subtitle)) {
    int32_t s = hob_text(ctx, o.subtitle, -1, HOB_FONT_REGULAR, th.caption_size * th.text_scale,
                         HOB_TOKEN(HOB_COL_TEXT_SECONDARY), 0);
    hob_node_at(ctx, s)->line_height = 1.4f;
  }
  hob_close(ctx);
}

}  // namespace

int32_t hob_avatar_slot(const char* name) {
  if (!Has(name)) return 4;
  uint32_t h = hob_fnv1a(0x811C9DC2u, name, std::strlen(name));
  return static_cast<int32_t>(hob_id_finish(h) % 7u);
}

int32_t hob_avatar_initials(const char* name, char* out, int32_t capacity) {
  if (!out || capacity <= 0) return 0;
  int32_t n = 0;
  bool word_start = true;
  for (int32_t i = 0; name && name[i];) {
    char c = name[i];
    int32_t w = Utf8Length(static_cast<uint8_t>(c));
    if (IsSeparator(c)) {
      word_start = true;
      i++;
      continue;
    }
    if (word_start) {
      if (n + w >= capacity) break;
      if (w == 1) {
        out[n++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (n >= 2) break;
      } else {
        for (int32_t k = 0; k < w && name[i + k]; k++) out[n++] = name[i + k];
        if (n >= 8) break;
      }
      word_start = false;
    }
    for (int32_t k = 0; k < w && name[i]; k++) i++;
  }
  out[n] = 0;
  return n;
}

int32_t hob_list_item(hob_ctx* ctx, const char* title, const hob_list_item_opts* opts) {
  hob_list_item_opts o = {};
  if (opts) o = *opts;
  const char* t = title ? title : "";
  uint32_t id = hob_id(ctx, t) ^ HOB_LIST_ITEM_SALT;
  hob_interaction in = hob_behavior(ctx, id);
  float hover = hob_state_float(ctx, id, in.hovered, 0.065f);
  bool sub = Has(o.subtitle);
  int32_t row = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->flags |= HOB_NODE_HIT_REGION;
  n->width = {HOB_SIZE_PERCENT, 100};
  n->align_items = HOB_ALIGN_CENTER;
  n->gap = 12;
  n->pad_left = n->pad_right = 12;
  n->pad_top = n->pad_bottom = sub ? 10.0f : 8.0f;
  n->min_h = sub ? 52.0f : 38.0f;
  float r = ctx->theme.popup_radius - 6 > 6 ? ctx->theme.popup_radius - 6 : 6;
  for (float& c : n->radius) c = r;
  n->background = o.selected ? hob_theme_color(ctx, HOB_COL_SELECTED)
                             : hob_color_alpha(hob_theme_color(ctx, HOB_COL_HOVER), hover);
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  if (in.focused && in.focus_visible) n->render_fn = hob_focus_outline_paint;
  hob_push_parent(ctx, row);
  if (o.avatar) {
    Avatar(ctx, o.avatar, sub);
  } else if (Has(o.icon)) {
    int32_t ic =
        hob_text_line(ctx, o.icon, -1, HOB_FONT_ICONS, 16, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    hob_node_at(ctx, ic)->line_height = 1.0f;
  }
  Texts(ctx, t, o);
  if (Has(o.note)) {
    const hob_theme& th = ctx->theme;
    int32_t nt = hob_text_line(ctx, o.note, -1, HOB_FONT_REGULAR, th.caption_size * th.text_scale,
                               HOB_TOKEN(HOB_COL_TEXT_MUTED));
    hob_node_at(ctx, nt)->line_height = 1.3f;
  }
  hob_close(ctx);
  ctx->last_id = id;
  return in.clicked ? 1 : 0;
}
