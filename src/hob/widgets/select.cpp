// The select box: a field showing the chosen option and a chevron; its list is a menu popup of
// hob_group_item rows, optionally filtered by a search field at the top.
#include <cmath>
#include <cstring>

#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/widgets_internal.h"

namespace {

constexpr const char* kChevron = HOB_GLYPH_CHEVRON;

bool FoldedContains(const char* text, const char* query) {
  size_t qn = std::strlen(query), tn = std::strlen(text);
  if (qn > tn) return false;
  for (size_t i = 0; i + qn <= tn; i++) {
    size_t k = 0;
    while (k < qn) {
      unsigned char a = static_cast<unsigned char>(text[i + k]);
      unsigned char b = static_cast<unsigned char>(query[k]);
      if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
      if (a != b) break;
      k++;
    }
    if (k == qn) return true;
  }
  return false;
}

struct Select {
  hob_ctx* ctx;
  uint32_t id, key;
  const char* const* options;
  int32_t count;
  int32_t* selected;
  hob_select_opts o;
  hob_select_state* st;
  hob_popup* popup;
  uint32_t search_id;  // computed outside the popup's id scope, so both uses agree
};

bool ValidIndex(const Select& s) { return *s.selected >= 0 && *s.selected < s.count; }

void Open(Select& s) {
  hob_popup_set_open(s.ctx, s.key, 1);
  s.popup->positioned = 0;
  s.st->query[0] = 0;
  auto* nav =
      static_cast<hob_menu_nav*>(hob_state(s.ctx, s.key ^ HOB_MENU_NAV_SALT, sizeof(hob_menu_nav)));
  nav->highlight = ValidIndex(s) ? *s.selected : -1;
}

// Opens and closes the popup from the field's interaction (clicks, Enter, Space, Up, Down).
void OpenClose(Select& s, const hob_interaction& in) {
  hob_ctx* ctx = s.ctx;
  if (!s.popup) return;
  if (s.popup->open) {
    if (in.clicked && !in.keyboard_activated) {
      hob_popup_set_open(ctx, s.key, 0);
      s.popup->positioned = 0;
      s.st->query[0] = 0;
    }
    return;
  }
  if (in.clicked) {
    Open(s);
    if (in.keyboard_activated) ctx->key_presses[HOB_KEY_ENTER] = 0;
    return;
  }
  if (in.focus_visible && ctx->focused_id == s.id &&
      (ctx->key_presses[HOB_KEY_UP] || ctx->key_presses[HOB_KEY_DOWN])) {
    ctx->key_presses[HOB_KEY_UP] = ctx->key_presses[HOB_KEY_DOWN] = 0;
    Open(s);
  }
}

void Label(Select& s) {
  hob_ctx* ctx = s.ctx;
  int32_t col = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, col);
  n->direction = HOB_DIR_COLUMN;
  n->gap = 6;
  n->width = s.o.width.mode ? s.o.width : hob_size{HOB_SIZE_GROW, 1.0f};
  hob_push_parent(ctx, col);
  const hob_theme& th = ctx->theme;
  int32_t t = hob_text_line(ctx, s.o.label, hob_widgets::LabelLength(s.o.label), HOB_FONT_MEDIUM,
                            th.body_size * th.text_scale, hob_theme_color(ctx, HOB_COL_TEXT));
  hob_node_at(ctx, t)->line_height = 1.35f;
}

void Field(Select& s, bool labelled, bool disabled, bool focus_shown) {
  hob_ctx* ctx = s.ctx;
  const hob_theme& th = ctx->theme;
  int32_t f = hob_node_new_id(ctx, s.id);
  hob_node* n = hob_node_at(ctx, f);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->gap = 8;
  n->pad_left = 12;
  n->pad_right = 10;
  n->height = {HOB_SIZE_FIXED, th.control_height};
  if (labelled) {
    n->width = {HOB_SIZE_GROW, 1.0f};
    n->align_self = HOB_ALIGN_STRETCH;
  } else if (s.o.width.mode) {
    n->width = s.o.width;
  } else {
    n->min_w = 220;
  }
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE);
  n->border_width = 1;
  bool open = s.popup && s.popup->open;
  uint32_t accent = th.has_accent ? hob_theme_color(ctx, HOB_COL_ACCENT)
                                  : hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY);
  n->border_color =
      open ? accent
           : hob_color_mix(hob_theme_color(ctx, HOB_COL_BORDER_3),
                           hob_theme_color(ctx, HOB_COL_TEXT_MUTED), s.st->hover * 0.5f);
  float r = std::fmin(th.control_radius, th.control_height * 0.5f);
  for (float& c : n->radius) c = r;
  n->flags |= HOB_NODE_HIT_REGION;
  if (disabled) n->opacity = 0.45f;
  if (focus_shown) n->render_fn = hob_focus_outline_paint;
  hob_push_parent(ctx, f);
  float size = th.body_size * th.text_scale;
  if (ValidIndex(s)) {
    const char* icon = s.o.icons ? s.o.icons[*s.selected] : nullptr;
    if (icon) {
      int32_t g = hob_text_line(ctx, icon, -1, HOB_FONT_ICONS, 16,
                                hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY));
      hob_node_at(ctx, g)->line_height = 1.0f;
      hob_node_at(ctx, g)->align_self = HOB_ALIGN_CENTER;
    }
    const char* text = s.options[*s.selected] ? s.options[*s.selected] : "";
    int32_t t =
        hob_text_line(ctx, text, -1, HOB_FONT_REGULAR, size, hob_theme_color(ctx, HOB_COL_TEXT));
    hob_node_at(ctx, t)->line_height = 1.3f;
    hob_node_at(ctx, t)->width = {HOB_SIZE_GROW, 1.0f};
  } else {
    int32_t t = hob_text_line(ctx, s.o.placeholder ? s.o.placeholder : "Select", -1,
                              HOB_FONT_REGULAR, size, hob_theme_color(ctx, HOB_COL_TEXT_MUTED));
    hob_node_at(ctx, t)->line_height = 1.3f;
    hob_node_at(ctx, t)->width = {HOB_SIZE_GROW, 1.0f};
  }
  int32_t c = hob_text_line(ctx, kChevron, -1, HOB_FONT_ICONS, 16,
                            hob_theme_color(ctx, HOB_COL_TEXT_MUTED));
  hob_node_at(ctx, c)->line_height = 1.0f;
  hob_node_at(ctx, c)->align_self = HOB_ALIGN_CENTER;
  hob_close(ctx);
  ctx->last_id = s.id;
  ctx->last_node = f;
}

uint32_t SearchId(hob_ctx* ctx, uint32_t key) {
  hob_push_id_int(ctx, static_cast<int32_t>(key));
  uint32_t q = hob_id(ctx, "#q");
  hob_pop_id(ctx);
  return q;
}

void SearchField(Select& s) {
  hob_ctx* ctx = s.ctx;
  int32_t box = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, box);
  n->pad_top = 2;
  n->pad_bottom = 4;
  n->direction = HOB_DIR_COLUMN;
  n->width = {HOB_SIZE_GROW, 1.0f};
  hob_push_parent(ctx, box);
  uint32_t qid = s.search_id;
  if (s.popup->opened_frame + 1 == ctx->frame) hob_set_focus(ctx, qid);
  hob_text_field_opts fo = {};
  fo.placeholder = "Search";
  fo.size = 1;
  uint8_t enters = ctx->key_presses[HOB_KEY_ENTER];
  uint32_t r =
      hob_text_field_core(ctx, qid, s.st->query, HOB_SELECT_QUERY_MAX, &fo, 0, 0, HOB_GLYPH_SEARCH);
  // Enter in the search field picks the highlighted option.
  if (r & HOB_TEXT_SUBMITTED) ctx->key_presses[HOB_KEY_ENTER] = enters;
  hob_close(ctx);
}

// The option rows; returns how many were shown.
int32_t Options(Select& s) {
  hob_ctx* ctx = s.ctx;
  hob_scroll_opts so = {};
  so.name = "#list";
  int32_t list = hob_scroll_begin(ctx, &so);
  hob_node* ln = hob_node_at(ctx, list);
  ln->max_h = HOB_SELECT_LIST_MAX_HEIGHT;
  ln->min_h = 0;
  ln->height = {};
  bool filter = s.o.searchable && s.st->query[0];
  int32_t shown = 0;
  for (int32_t i = 0; i < s.count; i++) {
    const char* text = s.options[i] ? s.options[i] : "";
    if (filter && (!text[0] || !FoldedContains(text, s.st->query))) continue;
    hob_push_id_int(ctx, i);
    hob_group_item_opts go = {};
    go.icon = s.o.icons ? s.o.icons[i] : nullptr;
    go.checked = i == *s.selected;
    if (hob_group_item(ctx, text, &go)) *s.selected = i;
    hob_pop_id(ctx);
    shown++;
  }
  hob_scroll_end(ctx);
  return shown;
}

void NoResults(hob_ctx* ctx) {
  int32_t box = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, box);
  n->pad_top = n->pad_bottom = n->pad_left = 10;
  hob_push_parent(ctx, box);
  const hob_theme& th = ctx->theme;
  hob_text_line(ctx, "No results", -1, HOB_FONT_REGULAR, th.body_size * th.text_scale,
                hob_theme_color(ctx, HOB_COL_TEXT_MUTED));
  hob_close(ctx);
}

}  // namespace

int32_t hob_select(hob_ctx* ctx, const char* name, const char* const* options, int32_t count,
                   int32_t* selected, const hob_select_opts* opts) {
  if (!selected) return 0;
  if (!options) count = 0;
  Select s = {};
  s.ctx = ctx;
  s.id = hob_id(ctx, name ? name : "");
  s.key = s.id ^ HOB_SELECT_POPUP_SALT;
  s.options = options;
  s.count = count < 0 ? 0 : count;
  s.selected = selected;
  s.o = opts ? *opts : hob_select_opts{};
  s.st = static_cast<hob_select_state*>(hob_state(ctx, s.id, sizeof(hob_select_state)));
  s.popup = hob_popup_find(ctx, s.key, 1);
  s.search_id = SearchId(ctx, s.key);
  int32_t entry = *selected;

  if (s.o.disabled) hob_push_disabled(ctx, 1);
  bool disabled = hob_is_disabled(ctx);
  uint8_t enters = ctx->key_presses[HOB_KEY_ENTER], spaces = ctx->key_presses[HOB_KEY_SPACE];
  hob_interaction in = hob_behavior(ctx, s.id);
  if (s.o.disabled) hob_pop_disabled(ctx);
  // While the list is open, Enter and Space belong to its highlighted item.
  if (in.keyboard_activated && s.popup && s.popup->open) {
    ctx->key_presses[HOB_KEY_ENTER] = enters;
    ctx->key_presses[HOB_KEY_SPACE] = spaces;
  }
  if (!disabled) OpenClose(s, in);

  s.st->hover = hob_widgets::Approach(ctx, s.st->hover, in.hovered ? 1.0f : 0.0f, 0.065f);
  if (in.hovered && !disabled) hob_set_cursor(ctx, HOB_CURSOR_HAND);

  bool labelled = s.o.label && s.o.label[0];
  if (labelled) Label(s);
  Field(s, labelled, disabled, in.focus_visible && in.focused);
  if (labelled) hob_close(ctx);
  ctx->last_id = s.id;

  if (s.popup && hob_popup_begin_ex(ctx, s.key, s.id, 0, 0.0f, 6.0f, 0.0f, 1)) {
    if (s.o.searchable) SearchField(s);
    if (Options(s) == 0) NoResults(ctx);
    hob_popup_end(ctx);
  }

  bool closed = !s.popup || !s.popup->open;
  if ((closed || !s.o.searchable) && ctx->focused_id == s.search_id) {
    hob_set_focus(ctx, disabled ? 0u : s.id);
  }
  ctx->last_id = s.id;
  return *selected != entry ? 1 : 0;
}
