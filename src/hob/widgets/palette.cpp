// The command palette: a search field over a fuzzy-ranked list with group headers, keyboard
// navigation, a sliding highlight marker, key-cap hints and a footer; it claims the top modal
// above every dialog while open.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hob/widgets/floating_internal.h"
#include "hob/widgets/hob_text_edit.h"

namespace {

// Shows a searchable list of items over the window and returns the index of the one picked, or -1.
// Each frame hob_command_palette runs Animate for opening and closing, reads the keys, builds the
// search field, ranks the items by the edited query and only then moves the highlight and builds
// the rows. PaletteState lasts across frames, while Build carries one frame's data through the
// helpers. Two kinds of index are in use: the highlight is a position in the ranked rows, whereas
// picked, initial and the caller's highlighted are indexes into items.
constexpr const char* kSearch = "\xEE\x85\x91";  // U+E151
// XORed with the palette's id. Animate and Backdrop must derive the backdrop's id in the same way,
// or clicks outside the panel would not be recognised.
constexpr uint32_t kBackdropSalt = 0x5C819u;
constexpr uint32_t kPanelSalt = 0x9A4Eu;
// Relies on the letter codes being consecutive from HOB_KEY_A.
constexpr int32_t kKeyJ = HOB_KEY_A + 9;
constexpr int32_t kKeyK = HOB_KEY_A + 10;

// initial is the item to highlight on opening, or -1 once dealt with. scroll_request counts down:
// at 2 it waits a frame, at 1 the highlighted row is scrolled into view, at 0 nothing is pending.
// marker_jump makes the marker skip its spring once.
struct PaletteState {
  char query[HOB_PALETTE_QUERY_MAX];
  uint32_t highlight;
  uint8_t was_open;
  float anim, anim_velocity;
  float marker_y, marker_y_velocity, marker_h, marker_h_velocity;
  uint8_t marker_valid, marker_jump;
  int32_t initial;
  int32_t scroll_request;
};

// The keys of one frame, read before the field consumes any of them.
struct Keys {
  int32_t down, up;
  bool enter;
};

// input is false while the palette fades out or is disabled; the helpers then still draw but move
// no highlight by key and pick nothing. rows has n valid entries, each an index into items.
struct Build {
  hob_ctx* ctx;
  PaletteState* s;
  uint32_t p;
  const hob_palette_item* items;
  const int32_t* rows;
  int32_t n;
  bool input;
  Keys keys;
  int32_t picked;
};

Keys ReadKeys(hob_ctx* ctx) {
  Keys k;
  k.down =
      hob_key_press_count(ctx, HOB_KEY_DOWN) + hob_key_press_count_mods(ctx, kKeyJ, HOB_MOD_CTRL);
  k.up = hob_key_press_count(ctx, HOB_KEY_UP) + hob_key_press_count_mods(ctx, kKeyK, HOB_MOD_CTRL);
  k.enter = ctx->key_presses[HOB_KEY_ENTER] > 0;
  return k;
}

void Divider(hob_ctx* ctx) {
  int32_t line = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 1.0f});
  hob_node* l = hob_node_at(ctx, line);
  l->align_self = HOB_ALIGN_STRETCH;
  l->background = hob_theme_color(ctx, HOB_COL_BORDER);
}

int32_t Caption(hob_ctx* ctx, const char* text, int32_t font, int32_t token) {
  const hob_theme& th = ctx->theme;
  int32_t t = hob_text(ctx, text, -1, font, th.caption_size * th.text_scale,
                       hob_theme_color(ctx, token), 0);
  hob_node_at(ctx, t)->line_height = 1.3f;
  return t;
}

void Backdrop(hob_ctx* ctx, uint32_t p, float t) {
  int32_t index = hob_floating_begin(ctx, p, HOB_PALETTE_ORDER, 0, HOB_PLACE_COVER, 0.0f);
  hob_node* n = hob_node_at(ctx, index);
  n->id = p ^ kBackdropSalt;
  n->background = hob_widgets::AlphaTimes(hob_theme_color(ctx, HOB_COL_SHADOW), 0.7f * t);
  n->flags |= HOB_NODE_BLOCKS_INPUT | HOB_NODE_HIT_REGION;
  n->direction = HOB_DIR_COLUMN;
  n->align_items = HOB_ALIGN_CENTER;
  // Places the panel at 14 percent of the window's height, so 140 in a window of 1000, but no less
  // than 24 from the top.
  n->pad_top = std::fmax(24.0f, 0.14f * ctx->viewport_h);
  // The result is not needed here: Animate compares hovered_id and active_id with this id itself.
  hob_behavior_ex(ctx, p ^ kBackdropSalt, 0);
}

void Panel(hob_ctx* ctx, uint32_t p, float t) {
  int32_t index = hob_node_new_id(ctx, p ^ kPanelSalt);
  hob_node* n = hob_node_at(ctx, index);
  n->width = {HOB_SIZE_FIXED, std::fmin(580.0f, ctx->viewport_w - 32.0f)};
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE_2);
  n->border_color = hob_widgets::PanelBorder(ctx, 0x12000000u);
  n->border_width = 1.0f;
  for (float& r : n->radius) r = ctx->theme.popup_radius;
  n->flags |= HOB_NODE_HIT_REGION;
  n->shadow_level = 3;
  n->shadow_strength = 1.0f;
  n->opacity = t;
  n->scale = 0.975f + 0.025f * t;
  n->translate_y = (1.0f - t) * -5.0f;
  hob_push_parent(ctx, index);
}

void SearchRow(Build& b, const char* placeholder) {
  hob_ctx* ctx = b.ctx;
  int32_t row = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->align_self = HOB_ALIGN_STRETCH;
  n->pad_top = n->pad_bottom = 8.0f;
  n->pad_left = n->pad_right = 10.0f;
  hob_push_parent(ctx, row);
  uint32_t qid = hob_id(ctx, "#query");
  // Focus is set again in each frame that takes input, so typing goes to the query even after a
  // click on a row.
  if (b.input) ctx->focused_id = qid;
  hob_text_field_opts o{};
  o.placeholder = placeholder;
  o.icon = kSearch;
  o.size = 2;
  uint32_t r = hob_text_field_core(ctx, qid, b.s->query, HOB_PALETTE_QUERY_MAX, &o, 0, 1, kSearch);
  if (r & HOB_TEXT_CHANGED) {
    // A new query reorders the rows, so the old position means nothing: the first row is
    // highlighted, the marker jumps there and a pending scroll is dropped.
    b.s->highlight = 0;
    b.s->marker_jump = 1;
    b.s->scroll_request = 0;
  }
  hob_close(ctx);
}

// Turns the caller's item index into a position: if initial is 7 and rows[3] is 7, the highlight
// becomes 3. An item that is not in the rows leaves the highlight alone. In either case initial is
// spent afterwards, so later frames do not pull the highlight back.
void ApplyInitial(PaletteState* s, const int32_t* rows, int32_t n) {
  if (s->initial < 0) return;
  if (n == 0) {
    s->initial = -1;
    return;
  }
  for (int32_t i = 0; i < n; i++) {
    if (rows[i] == s->initial) {
      s->highlight = static_cast<uint32_t>(i);
      // The rows may have no rectangles yet on the opening frame, so scrolling is put off to the
      // next one.
      s->scroll_request = 2;
    }
  }
  s->initial = -1;
}

void MoveHighlight(Build& b) {
  if (b.n <= 0 || !b.input) return;
  int64_t n = b.n;
  // Wraps at both ends. The inner remainder can be negative, hence the added n: with 5 rows, Up
  // from position 0 gives -1 and then 4. The cast to int64_t is needed because the highlight is
  // unsigned.
  int64_t h = (n + ((b.keys.down - b.keys.up + static_cast<int64_t>(b.s->highlight)) % n)) % n;
  b.s->highlight = static_cast<uint32_t>(std::min<int64_t>(h, n - 1));
}

void GroupHeader(hob_ctx* ctx, const char* group, bool first) {
  int32_t box = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, box);
  n->pad_top = first ? 4.0f : 10.0f;
  n->pad_bottom = 4.0f;
  n->pad_left = 10.0f;
  hob_push_parent(ctx, box);
  Caption(ctx, group, HOB_FONT_MEDIUM, HOB_COL_TEXT_MUTED);
  hob_close(ctx);
}

// Keeps the highlighted row inside the list's view.
void ScrollIntoView(Build& b, uint32_t row_id, uint32_t list_id) {
  hob_prev_rect row = hob_rect_of(b.ctx, row_id), list = hob_rect_of(b.ctx, list_id);
  // Returns with the request still pending, so a later frame tries again once both rectangles are
  // known.
  if (!row.known || !list.known) return;
  auto* sc = static_cast<hob_scroll_state*>(hob_state(b.ctx, list_id, sizeof(hob_scroll_state)));
  float before = sc->target_y;
  float row_bottom = row.rect.y + row.rect.h, list_bottom = list.rect.y + list.rect.h;
  if (row_bottom > list_bottom) {
    // Moves by the hidden part plus a margin of 6: a row ending at 420 in a list ending at 400
    // raises the target by 26.
    sc->target_y += row_bottom - list_bottom + 6.0f;
  } else if (row.rect.y < list.rect.y) {
    sc->target_y = std::fmax(0.0f, sc->target_y - (list.rect.y - row.rect.y + 6.0f));
  }
  if (sc->target_y != before) hob_request_redraw(b.ctx);
  b.s->scroll_request = 0;
}

void Row(Build& b, int32_t pos, bool marker, uint32_t list_id) {
  hob_ctx* ctx = b.ctx;
  const hob_theme& th = ctx->theme;
  int32_t item = b.rows[pos];
  const hob_palette_item& it = b.items[item];
  // Built from the item's index, not its position, so a row keeps its identity when the ranking
  // changes. Marker computes the same id to find the row's rectangle.
  uint32_t id = hob_widgets::HashInt(b.p, item);
  hob_interaction in = hob_behavior_ex(ctx, id, 0);
  bool moved = ctx->mouse_x != ctx->mouse_prev_x || ctx->mouse_y != ctx->mouse_prev_y;
  // Hovering counts only when the mouse has moved. Otherwise rows that scroll under a resting
  // pointer during keyboard navigation would take the highlight back.
  if (in.hovered && moved) b.s->highlight = static_cast<uint32_t>(pos);
  bool lit = b.s->highlight == static_cast<uint32_t>(pos);
  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, index);
  n->direction = HOB_DIR_ROW;
  n->height = {HOB_SIZE_FIXED, 40.0f};
  n->align_items = HOB_ALIGN_CENTER;
  n->align_self = HOB_ALIGN_STRETCH;
  n->pad_left = n->pad_right = 12.0f;
  n->gap = 12.0f;
  for (float& r : n->radius) r = th.popup_radius - 6.0f;
  n->flags |= HOB_NODE_HIT_REGION;
  // The sliding marker normally shows the selection; the row paints its own background when no
  // marker was drawn, as when no rectangles are known yet.
  if (lit && !marker) n->background = hob_theme_color(ctx, HOB_COL_SELECTED);
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  hob_push_parent(ctx, index);
  if (it.icon) {
    hob_icon_ex(ctx, it.icon, 16.0f,
                hob_theme_color(ctx, lit ? HOB_COL_TEXT : HOB_COL_TEXT_SECONDARY));
  }
  hob_highlight_push(ctx, b.s->query);
  int32_t label =
      hob_text(ctx, it.label, -1, HOB_FONT_REGULAR, (th.body_size + 0.5f) * th.text_scale,
               hob_theme_color(ctx, HOB_COL_TEXT), 0);
  hob_highlight_pop(ctx);
  hob_node_at(ctx, label)->line_height = 1.3f;
  hob_node_at(ctx, label)->width = {HOB_SIZE_GROW, 1.0f};
  if (it.shortcut) hob_kbd(ctx, it.shortcut);
  hob_close(ctx);
  // Scrolls after keyboard movement or a due request, but not for hovering, which would move the
  // list under the pointer.
  if (lit && (b.keys.down + b.keys.up > 0 || b.s->scroll_request == 1))
    ScrollIntoView(b, id, list_id);
  if (b.input && (in.clicked || (lit && b.keys.enter))) b.picked = item;
}

void Marker(Build& b, uint32_t list_id, bool* drawn) {
  *drawn = false;
  // Runs before the rows are built, so a highlight changed by hovering in Row reaches the marker
  // in the next frame.
  if (b.n <= 0 || b.s->highlight >= static_cast<uint32_t>(b.n)) return;
  uint32_t row_id = hob_widgets::HashInt(b.p, b.rows[b.s->highlight]);
  hob_prev_rect row = hob_rect_of(b.ctx, row_id), list = hob_rect_of(b.ctx, list_id);
  if (!row.known || !list.known) return;
  auto* sc = static_cast<hob_scroll_state*>(hob_state(b.ctx, list_id, sizeof(hob_scroll_state)));
  // Adding the scroll offset turns screen positions into a position within the content: a row at
  // 260 in a list at 100 scrolled by 80 gives 240. Scrolling alone thus does not set the spring in
  // motion.
  float y = row.rect.y - list.rect.y + sc->y, h = row.rect.h;
  PaletteState* s = b.s;
  // Jumps straight to the row the first time, after a new query, or over more than 400; shorter
  // moves are sprung.
  if (!s->marker_valid || s->marker_jump || std::fabs(y - s->marker_y) > 400.0f) {
    s->marker_y = y;
    s->marker_h = h;
    s->marker_y_velocity = s->marker_h_velocity = 0.0f;
    s->marker_valid = 1;
    s->marker_jump = 0;
  } else {
    hob_spring_state sy = {s->marker_y, s->marker_y_velocity},
                     sh = {s->marker_h, s->marker_h_velocity};
    s->marker_y = hob_spring(b.ctx, &sy, y, 0.1f);
    s->marker_h = hob_spring(b.ctx, &sh, h, 0.1f);
    s->marker_y_velocity = sy.velocity;
    s->marker_h_velocity = sh.velocity;
  }
  int32_t m =
      hob_place_at(b.ctx, 0, row.rect.x - list.rect.x, s->marker_y, row.rect.w, s->marker_h);
  hob_node* n = hob_node_at(b.ctx, m);
  n->background = hob_theme_color(b.ctx, HOB_COL_SELECTED);
  for (float& r : n->radius) r = b.ctx->theme.popup_radius - 6.0f;
  *drawn = true;
}

void List(Build& b) {
  hob_ctx* ctx = b.ctx;
  hob_scroll_opts so{};
  so.name = "#list";
  so.padding = 6.0f;
  so.width = {HOB_SIZE_GROW, 1.0f};
  int32_t node = hob_scroll_begin(ctx, &so);
  hob_node* n = hob_node_at(ctx, node);
  // The list is as high as its rows up to 340 and scrolls beyond that.
  n->height = {HOB_SIZE_FIT, 0.0f};
  n->max_h = 340.0f;
  n->align_self = HOB_ALIGN_STRETCH;
  uint32_t list_id = hob_id(ctx, "#list");
  if (b.n == 0) {
    int32_t box = hob_node_new(ctx);
    hob_node* bx = hob_node_at(ctx, box);
    bx->pad_top = bx->pad_bottom = 28.0f;
    bx->align_self = HOB_ALIGN_CENTER;
    hob_push_parent(ctx, box);
    const hob_theme& th = ctx->theme;
    int32_t t = hob_text(ctx, "No results found", -1, HOB_FONT_REGULAR,
                         th.body_size * th.text_scale, hob_theme_color(ctx, HOB_COL_TEXT_MUTED), 0);
    hob_node_at(ctx, t)->text_align = HOB_TEXT_ALIGN_CENTER;
    hob_close(ctx);
  } else {
    bool marker = false;
    Marker(b, list_id, &marker);
    const char* last_group = nullptr;
    bool first_header = true;
    for (int32_t pos = 0; pos < b.n; pos++) {
      const hob_palette_item& it = b.items[b.rows[pos]];
      // Headers appear while the query is empty, since ranking by score can split the groups. One
      // is added where the group differs from the last one seen, so A, A, B, A gives three
      // headers; an item without a group does not reset this.
      if (!b.s->query[0] && it.group && (!last_group || std::strcmp(last_group, it.group) != 0)) {
        GroupHeader(ctx, it.group, first_header);
        first_header = false;
        last_group = it.group;
      }
      Row(b, pos, marker, list_id);
    }
  }
  hob_scroll_end(ctx);
  // Takes a fresh request from 2 to 1 after the rows are built, which makes Row act on it in the
  // next frame. The step to 0 is left to ScrollIntoView, once it has succeeded.
  if (b.s->scroll_request > 1) b.s->scroll_request--;
}

void Hint(hob_ctx* ctx, const char* keys, const char* text) {
  int32_t row = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->gap = 6.0f;
  n->align_items = HOB_ALIGN_CENTER;
  hob_push_parent(ctx, row);
  hob_kbd(ctx, keys);
  Caption(ctx, text, HOB_FONT_REGULAR, HOB_COL_TEXT_SECONDARY);
  hob_close(ctx);
}

void Footer(hob_ctx* ctx) {
  Divider(ctx);
  int32_t row = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->flags |= HOB_NODE_WRAP_ROW;
  n->align_self = HOB_ALIGN_STRETCH;
  n->pad_top = n->pad_bottom = 10.0f;
  n->pad_left = n->pad_right = 14.0f;
  n->gap = 16.0f;
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE_3);
  // One less than the panel's radius, so that the footer's corners follow the inside of the
  // panel's border of width 1.
  n->radius[2] = n->radius[3] = ctx->theme.popup_radius - 1.0f;
  hob_push_parent(ctx, row);
  Hint(ctx, "Ctrl J/K", "Navigate");
  Hint(ctx, "\xE2\x86\xB5", "Select");
  Hint(ctx, "Esc", "Close");
  hob_close(ctx);
}

// Step 1 and 3: opening, closing, the appear spring. Returns false when the palette is hidden.
bool Animate(hob_ctx* ctx, PaletteState* s, uint8_t* open, int32_t* highlighted, int32_t count,
             uint32_t p, float* t) {
  hob_spring_state sp = {s->anim, s->anim_velocity};
  if (open && *open) {
    // Start of a new session: the old query and highlight are dropped. The spring is not reset, so
    // reopening during the fade continues from where it was.
    if (!s->was_open) {
      s->query[0] = '\0';
      s->highlight = 0;
      s->marker_valid = 0;
      s->marker_jump = 1;
      // An index outside the items is treated as no preference.
      s->initial = highlighted && *highlighted >= 0 && *highlighted < count ? *highlighted : -1;
    }
    s->was_open = 1;
    s->anim = hob_spring(ctx, &sp, 1.0f, 0.13f);
    s->anim_velocity = sp.velocity;
    *t = std::fmin(std::fmax(s->anim, 0.0f), 1.0f);
    uint32_t backdrop = p ^ kBackdropSalt;
    // Still returns true after clearing *open, so the palette is drawn in this frame and fades
    // from the next.
    if (hob_widgets::ConsumeEscape(ctx)) *open = 0;
    // Both ids must be the backdrop's, so a press that began on a row and was released outside
    // does not close the palette.
    if (ctx->mouse_released[HOB_MOUSE_LEFT] && ctx->hovered_id == backdrop &&
        ctx->active_id == backdrop) {
      *open = 0;
    }
    return true;
  }
  s->was_open = 0;
  s->anim = hob_spring(ctx, &sp, 0.0f, 0.085f);
  s->anim_velocity = sp.velocity;
  if (s->anim <= 0.01f) {
    // Settles the spring at rest, so the next opening starts from zero.
    s->anim = s->anim_velocity = 0.0f;
    return false;
  }
  *t = std::fmin(s->anim, 1.0f);
  return true;
}

}  // namespace

// Fills rows with the indexes of the matching items and returns how many there are. rows and keys
// must each have room for count entries; keys is scratch space. Items without a label or with a
// negative score are left out.
int32_t hob_palette_rank(const hob_palette_item* items, int32_t count, const char* query,
                         int32_t* rows, int64_t* keys) {
  int32_t n = 0;
  const char* q = query ? query : "";
  for (int32_t i = 0; i < count; i++) {
    if (!items[i].label) continue;
    int32_t score = hob_fuzzy_score(items[i].label, q);
    if (score < 0) continue;
    // Packs the score into the upper half and the reversed index into the lower, so one descending
    // sort puts high scores first and, on a tie, the earlier item: for indexes 2 and 3 the lower
    // halves are 0x7FFFFFFD and 0x7FFFFFFC.
    keys[n++] = static_cast<int64_t>(score) * (int64_t{1} << 32) + (0x7FFFFFFF - i);
  }
  // Without a query the caller's order is kept, which also keeps its groups together.
  if (q[0] && n > 1) std::sort(keys, keys + n, [](int64_t a, int64_t b) { return a > b; });
  for (int32_t i = 0; i < n; i++) {
    // Undoes the packing: the lower half subtracted from 0x7FFFFFFF is the item's index again.
    rows[i] = 0x7FFFFFFF - static_cast<int32_t>(keys[i] & 0xFFFFFFFF);
  }
  return n;
}

int32_t hob_command_palette(hob_ctx* ctx, uint8_t* open, const hob_palette_item* items,
                            int32_t count, const char* name, int32_t* highlighted) {
  uint32_t p = hob_id(ctx, name ? name : "#command-palette");
  auto* s = static_cast<PaletteState*>(hob_state(ctx, p, sizeof(PaletteState)));
  float t = 0.0f;
  if (!Animate(ctx, s, open, highlighted, count, p, &t)) {
    // Overwritten on hidden frames too, so a caller that wants an item highlighted must set this
    // in the frame in which it opens the palette.
    if (highlighted) *highlighted = -1;
    return -1;
  }
  // Reads *open again after Animate, so a palette dismissed in this very frame no longer claims
  // the modal or accepts a pick.
  bool input = open && *open && !hob_is_disabled(ctx);
  if (input && ctx->modal_candidate_order < HOB_PALETTE_ORDER) {
    ctx->modal_candidate_key = p;
    ctx->modal_candidate_order = HOB_PALETTE_ORDER;
  }
  // Must come before SearchRow.
  Keys keys = input ? ReadKeys(ctx) : Keys{};
  if (!input) hob_push_disabled(ctx, 1);
  Backdrop(ctx, p, t);
  hob_push_id_int(ctx, static_cast<int32_t>(p));
  Panel(ctx, p, t);
  Build b{ctx, s, p, items, nullptr, 0, input, keys, -1};
  // Edits the query before the ranking below, so the list already matches a letter typed in this
  // frame.
  SearchRow(b, name ? name : "Type a command or search");
  Divider(ctx);
  int32_t n_items = count > 0 ? count : 0;
  // Room for one extra entry keeps the size above zero when there are no items.
  auto* rows = static_cast<int32_t*>(hob_arena_alloc(ctx, sizeof(int32_t) * (n_items + 1)));
  auto* sort_keys = static_cast<int64_t*>(hob_arena_alloc(ctx, sizeof(int64_t) * (n_items + 1)));
  b.n = hob_palette_rank(items, n_items, s->query, rows, sort_keys);
  b.rows = rows;
  // The initial item is applied before the keys, so a press in the opening frame moves on from it.
  ApplyInitial(s, rows, b.n);
  MoveHighlight(b);
  List(b);
  Footer(ctx);
  hob_close(ctx);  // panel
  hob_pop_id(ctx);
  hob_floating_end(ctx);
  if (!input) hob_pop_disabled(ctx);
  // A pick requires input and therefore a valid open pointer. Enter is used up so that widgets
  // built after the palette do not react to it as well.
  if (b.picked >= 0) {
    *open = 0;
    ctx->key_presses[HOB_KEY_ENTER] = 0;
  }
  if (highlighted) {
    bool in_range = b.n > 0 && s->highlight < static_cast<uint32_t>(b.n);
    *highlighted = input && in_range ? rows[s->highlight] : -1;
  }
  return b.picked;
}

// Uses the default id, so two such palettes in the same id scope would share one state.
int32_t hob_command_palette_basic(hob_ctx* ctx, uint8_t* open, const hob_palette_item* items,
                                  int32_t count) {
  return hob_command_palette(ctx, open, items, count, nullptr, nullptr);
}
