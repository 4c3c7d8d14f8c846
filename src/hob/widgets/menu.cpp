// Menu building blocks on the popup registry: the menu button, the context menu, menu items,
// separators and captions.
#include <cmath>

#include "hob/widgets/floating_internal.h"

namespace {

constexpr const char* kChevron = "\xEE\x81\xAD";  // U+E06D
constexpr const char* kDots = "\xEE\x82\xB6";     // U+E0B6
constexpr const char* kCheck = "\xEE\x81\xAC";    // U+E06C

struct ItemState {
  float highlight;
};

bool MouseMoved(hob_ctx* ctx) {
  return ctx->mouse_x != ctx->mouse_prev_x || ctx->mouse_y != ctx->mouse_prev_y;
}

int32_t TextNode(hob_ctx* ctx, const char* text, int32_t len, int32_t font, float size,
                 uint32_t color, float line_height) {
  int32_t index = hob_text(ctx, text, len, font, size, color, 0);
  hob_node_at(ctx, index)->line_height = line_height;
  return index;
}

float ItemHeight(hob_ctx* ctx, float size) {
  if (size <= 0.0f) return 32.0f;
  return std::fmax(32.0f, std::round(size * ctx->theme.text_scale) + 20.0f);
}

void ItemContent(hob_ctx* ctx, const char* label, const hob_group_item_opts& o) {
  const hob_theme& th = ctx->theme;
  int32_t fg = o.danger ? HOB_COL_DANGER : HOB_COL_TEXT;
  if (o.icon)
    hob_icon_ex(ctx, o.icon, 16.0f, hob_theme_color(ctx, o.danger ? fg : HOB_COL_TEXT_SECONDARY));
  float size = (o.size > 0.0f ? o.size : th.body_size) * th.text_scale;
  int32_t t = TextNode(ctx, label, hob_widgets::LabelLength(label), o.font, size,
                       hob_theme_color(ctx, fg), 1.3f);
  hob_node_at(ctx, t)->width = {HOB_SIZE_GROW, 1.0f};
  if (o.hint) {
    hob_highlight_push(ctx, nullptr);
    TextNode(ctx, o.hint, -1, HOB_FONT_REGULAR, th.caption_size * th.text_scale,
             hob_theme_color(ctx, HOB_COL_TEXT_MUTED), 1.3f);
    hob_highlight_pop(ctx);
  }
  if (o.checked) hob_icon_ex(ctx, kCheck, 16.0f, hob_theme_color(ctx, HOB_COL_TEXT));
}

// The item's row: fixed height, rounded, its background faded in by the highlight amount.
int32_t ItemRow(hob_ctx* ctx, uint32_t id, const hob_group_item_opts& o, float highlight,
                bool disabled) {
  const hob_theme& th = ctx->theme;
  int32_t row = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->align_self = HOB_ALIGN_STRETCH;
  n->height = {HOB_SIZE_FIXED, ItemHeight(ctx, o.size)};
  n->pad_left = n->pad_right = 10.0f;
  n->gap = 10.0f;
  n->align_items = HOB_ALIGN_CENTER;
  for (float& r : n->radius) r = std::fmax(6.0f, th.popup_radius - 6.0f);
  uint32_t bg = o.danger ? hob_widgets::AlphaTimes(hob_theme_color(ctx, HOB_COL_DANGER), 0.1f)
                         : hob_theme_color(ctx, HOB_COL_SELECTED);
  n->background = hob_widgets::AlphaTimes(bg, highlight);
  n->flags |= HOB_NODE_HIT_REGION;
  if (disabled) n->opacity = 0.45f;
  return row;
}

}  // namespace

int32_t hob_menu_button(hob_ctx* ctx, const char* label, const hob_menu_button_opts* opts) {
  hob_menu_button_opts o = opts ? *opts : hob_menu_button_opts{};
  uint32_t key = hob_id(ctx, label) ^ HOB_MENU_BUTTON_SALT;
  hob_popup* p = hob_popup_find(ctx, key, 1);
  bool open = p && p->open;
  hob_button_opts b{};
  b.variant = static_cast<uint32_t>(o.variant);
  b.selected = open ? 1 : 0;
  bool key_press = ctx->key_presses[HOB_KEY_ENTER] || ctx->key_presses[HOB_KEY_SPACE];
  int32_t clicked;
  if (o.icon_only) {
    b.tooltip = label;
    clicked = hob_icon_button(ctx, o.icon ? o.icon : kDots, &b);
  } else {
    b.trailing_icon = kChevron;
    clicked = hob_button_ex(ctx, hob_id(ctx, label), label, o.icon, &b);
  }
  uint32_t trigger = hob_last_id(ctx);
  // The trigger keeps its size while pressed, so the menu does not jump under the pointer.
  hob_node* parent = hob_node_at(ctx, hob_open_parent(ctx));
  hob_node* button = parent ? hob_node_at(ctx, parent->last_child) : nullptr;
  if (button && button->id == trigger) button->scale = 1.0f;
  bool keyboard_focus = ctx->focused_id == trigger && ctx->focus_visible;
  if (!p) return 0;
  if (clicked) {
    bool by_key = keyboard_focus && key_press;
    hob_popup_set_open(ctx, key, by_key ? 1 : !p->open);
    p->positioned = 0;
  } else if (!p->open && keyboard_focus && hob_key_consume(ctx, HOB_KEY_DOWN, 0)) {
    hob_popup_set_open(ctx, key, 1);
    p->positioned = 0;
  }
  if (!hob_popup_begin_ex(ctx, key, trigger, o.placement, o.width, 6.0f, 0.0f, 1)) return 0;
  hob_widgets::MenuItemsBegin(ctx);
  return 1;
}

int32_t hob_context_menu(hob_ctx* ctx, const char* name) {
  uint32_t key = hob_id(ctx, name) ^ HOB_CONTEXT_MENU_SALT;
  uint32_t target = hob_last_id(ctx);
  if (target != 0 && ctx->hovered_id == target && ctx->mouse_pressed[HOB_MOUSE_RIGHT]) {
    hob_popup_close_all(ctx);
    hob_popup_set_open(ctx, key, 1);
    hob_popup* p = hob_popup_find(ctx, key, 0);
    if (p) {
      p->positioned = 1;
      p->position[0] = ctx->mouse_x;
      p->position[1] = ctx->mouse_y;
    }
  }
  if (!hob_popup_find(ctx, key, 0)) return 0;
  if (!hob_popup_begin_ex(ctx, key, target, 0, 0.0f, 6.0f, 0.0f, 1)) return 0;
  hob_widgets::MenuItemsBegin(ctx);
  return 1;
}

int32_t hob_group_item(hob_ctx* ctx, const char* label, const hob_group_item_opts* opts) {
  hob_group_item_opts o = opts ? *opts : hob_group_item_opts{};
  hob_floating_state* f = hob_widgets::Floating(ctx);
  hob_menu_nav* nav = nullptr;
  hob_popup_layer* layer = nullptr;
  int32_t index = -1;
  if (f->popup_layer_count > 0) {
    layer = &f->popup_layers[f->popup_layer_count - 1];
    index = layer->item_count++;
    nav = static_cast<hob_menu_nav*>(
        hob_state(ctx, layer->id ^ HOB_MENU_NAV_SALT, sizeof(hob_menu_nav)));
    nav->count++;
  }
  uint32_t id = hob_id(ctx, label);
  if (o.disabled) hob_push_disabled(ctx, 1);
  bool disabled = hob_is_disabled(ctx);
  hob_interaction in = hob_behavior_ex(ctx, id, 0);
  if (o.disabled) hob_pop_disabled(ctx);

  float target = 0.0f;
  if (nav) {
    if (in.hovered && (MouseMoved(ctx) || !nav->keyboard)) {
      nav->highlight = index;
      nav->keyboard = 0;
      target = 1.0f;
    } else if (nav->highlight == index) {
      target = 1.0f;
    }
  }
  if (disabled) target = 0.0f;
  auto* st = static_cast<ItemState*>(hob_state(ctx, id, sizeof(ItemState)));
  st->highlight = hob_widgets::Approach(ctx, st->highlight, target, 0.045f);

  // An item the arrow keys reach is scrolled into the menu's view.
  bool arrows = hob_key_press_count(ctx, HOB_KEY_DOWN) + hob_key_press_count(ctx, HOB_KEY_UP) > 0;
  if (nav && nav->keyboard && nav->highlight == index && arrows && layer->scroll)
    hob_widgets::ScrollToItem(ctx, layer->scroll, id);

  int32_t row = ItemRow(ctx, id, o, st->highlight, disabled);
  if (in.hovered && !disabled) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  hob_push_parent(ctx, row);
  ItemContent(ctx, label, o);
  hob_close(ctx);

  if (disabled) return 0;
  bool enter = nav && nav->highlight == index && ctx->key_presses[HOB_KEY_ENTER] > 0;
  if (!in.clicked && !enter) return 0;
  hob_popup_close_all(ctx);
  ctx->key_presses[HOB_KEY_ENTER] = 0;
  return 1;
}

void hob_menu_separator(hob_ctx* ctx) {
  int32_t box = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, box);
  n->pad_top = n->pad_right = n->pad_bottom = n->pad_left = 4.0f;
  n->align_self = HOB_ALIGN_STRETCH;
  hob_push_parent(ctx, box);
  int32_t line = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 1.0f});
  hob_node* l = hob_node_at(ctx, line);
  l->align_self = HOB_ALIGN_STRETCH;
  l->background = hob_theme_color(ctx, HOB_COL_BORDER);
  hob_close(ctx);
}

// A caption wider than its menu wraps onto further lines instead of running past the edge.
void hob_menu_label(hob_ctx* ctx, const char* text) {
  int32_t box = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, box);
  n->pad_top = 8.0f;
  n->pad_bottom = 4.0f;
  n->pad_left = 10.0f;
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->align_self = HOB_ALIGN_STRETCH;
  hob_push_parent(ctx, box);
  const hob_theme& th = ctx->theme;
  int32_t t = hob_text(ctx, text, -1, HOB_FONT_MEDIUM, th.caption_size * th.text_scale,
                       hob_theme_color(ctx, HOB_COL_TEXT_MUTED), 1);
  hob_node* tn = hob_node_at(ctx, t);
  tn->line_height = 1.3f;
  tn->width = {HOB_SIZE_GROW, 1.0f};
  hob_close(ctx);
}
