// The code editor widget: the frame order of one hob_editor call, its box, the bar, the text area,
// the caret box and the result; plus the requests callers queue for the next frame.
#include <cmath>
#include <cstring>

#include "hob/editor/editor_internal.h"
#include "hob/widgets/hob_widgets.h"
#include "hob/widgets/widgets_internal.h"

namespace hob_editor_impl {
namespace {

// Runs one frame of the editor widget and takes requests for the next one. Main fills a Frame with
// ids, options, text binding and measures, applies queued requests, then bar keys, mouse, wheel
// and keyboard, and after that builds the box, the bar, the painting and the caret box, so what is
// shown reflects this frame's input. The Frame lives for one call; hob_editor_state carries
// scroll, modes and pending requests across frames. Callers' requests are stored in that state and
// applied inside the widget call, where the text is at hand.
int32_t IndentStyleOf(const char* language) {
  static const char* const kBraces[] = {"c",  "h",          "cpp",        "c++",  "js",
                                        "ts", "javascript", "typescript", "rust", "rs",
                                        "go", "json",       "sql"};
  if (!language) return HOB_INDENT_NONE;
  // The match is exact and case-sensitive: "json" gets brace indentation, "JSON" gets none.
  for (const char* name : kBraces) {
    if (std::strcmp(language, name) == 0) return HOB_INDENT_BRACES;
  }
  if (std::strcmp(language, "python") == 0 || std::strcmp(language, "py") == 0)
    return HOB_INDENT_PYTHON;
  return HOB_INDENT_NONE;
}

float BarHeight(const hob_editor_state* st) {
  if (st->bar_mode == 0) return 0.0f;
  return st->bar_mode == 1 && st->replace_row ? 73.0f : 41.0f;
}

void BarIds(Frame& f, const char* label) {
  // Scoping the ids under the label keeps the fields of two editors with different labels apart.
  hob_push_id(f.ctx, label);
  f.find_id = hob_id(f.ctx, "find");
  f.goto_id = hob_id(f.ctx, "goto");
  f.replace_id = hob_id(f.ctx, "replace");
  hob_pop_id(f.ctx);
}

// The previous frame's text area, or the default size of a first frame (which asks for another).
void ViewRect(Frame& f) {
  // Input is handled before this frame's box is built, so hit tests and scrolling work with the
  // rectangle of the previous frame.
  hob_prev_rect prev = hob_rect_of(f.ctx, f.area_id);
  f.e.state->view_known = prev.known;
  if (prev.known) {
    f.view = prev.rect;
    return;
  }
  float total = f.o.height > 0 ? f.o.height : 320.0f;
  // The 2 units are the box's top and bottom border. With no height given and a bar of one row,
  // 320 - 2 - 41 leaves 277.
  f.view = {0, 0, 480.0f, total - 2.0f - BarHeight(f.e.state)};
  hob_request_redraw(f.ctx);
}

void ApplyRequests(Frame& f) {
  hob_editor_state* st = f.e.state;
  if (st->pending_selection) {
    st->pending_selection = 0;
    int32_t len = f.e.length;
    // The request was stored without knowing the text, so both ends are clamped to it here: anchor
    // -5 becomes 0, and caret 900 in a text of 100 bytes becomes 100.
    st->core.anchor =
        st->pending_anchor < 0 ? 0 : (st->pending_anchor > len ? len : st->pending_anchor);
    st->core.caret =
        st->pending_caret < 0 ? 0 : (st->pending_caret > len ? len : st->pending_caret);
    st->desired_column = -1;
    hob_set_focus(f.ctx, f.area_id);
    f.e.scroll_to_caret = 1;
    f.e.center_caret = 1;
    f.show_caret = true;
  }
  int32_t command = st->queued_command;
  // Cleared before it runs, so a queued command is carried out once.
  st->queued_command = 0;
  switch (command) {
    case HOB_EDITOR_CMD_TOGGLE_COMMENT:
      // A language without a line comment marker makes this command do nothing.
      if (f.lang.line_comment) hob_editor_toggle_comment(&f.e, f.lang.line_comment);
      break;
    case HOB_EDITOR_CMD_DUPLICATE:
      hob_editor_duplicate(&f.e);
      break;
    case HOB_EDITOR_CMD_LINES_UP:
    case HOB_EDITOR_CMD_LINES_DOWN:
      hob_editor_move_lines(&f.e, command == HOB_EDITOR_CMD_LINES_UP ? -1 : 1);
      break;
    case HOB_EDITOR_CMD_FIND:
    case HOB_EDITOR_CMD_REPLACE:
      hob_editor_open_find(&f.e, command == HOB_EDITOR_CMD_REPLACE);
      break;
    default:
      break;
  }
  if (command >= 1 && command <= 4) hob_set_focus(f.ctx, f.area_id);
}

// Ctrl+F, Ctrl+H, Ctrl+Alt+F, Ctrl+G, Tab cycling between the bar fields and Esc in them.
void BarKeys(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_editor_state* st = f.e.state;
  if (hob_key_consume(ctx, Letter('F'), HOB_MOD_CTRL)) hob_editor_open_find(&f.e, 0);
  if (hob_key_consume(ctx, Letter('H'), HOB_MOD_CTRL) ||
      hob_key_consume(ctx, Letter('F'), HOB_MOD_CTRL | HOB_MOD_ALT)) {
    hob_editor_open_find(&f.e, 1);
  }
  if (hob_key_consume(ctx, Letter('G'), HOB_MOD_CTRL)) hob_editor_open_goto(&f.e);
  uint32_t focus = ctx->focused_id;
  bool in_find = focus == f.find_id, in_replace = focus == f.replace_id;
  if (st->bar_mode == 1 && st->replace_row && !f.e.read_only && (in_find || in_replace)) {
    hob_capture_tab(ctx, focus);
    bool tab = hob_key_consume(ctx, HOB_KEY_TAB, 0),
         back = hob_key_consume(ctx, HOB_KEY_TAB, HOB_MOD_SHIFT);
    if (tab || back) {
      // Tab goes from find to replace to the text; Shift+Tab goes from replace to find to the
      // text.
      uint32_t to = in_find ? (tab ? f.replace_id : f.area_id) : (tab ? f.area_id : f.find_id);
      hob_set_focus(ctx, to);
      // The text area is no text field, so its selection is left alone.
      if (to != f.area_id) hob_text_field_select_all(ctx, to);
    }
  }
  bool in_bar = focus == f.find_id || focus == f.replace_id || focus == f.goto_id;
  // Escape closes the bar just while one of its fields had the focus, and hands the focus back to
  // the text.
  if (in_bar && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0)) {
    st->bar_mode = 0;
    hob_set_focus(ctx, f.area_id);
  }
}

void Box(Frame& f) {
  hob_ctx* ctx = f.ctx;
  const hob_theme& th = ctx->theme;
  int32_t box = hob_node_new_id(ctx, f.id);
  hob_node* n = hob_node_at(ctx, box);
  n->direction = HOB_DIR_COLUMN;
  n->width = f.o.width.mode ? f.o.width : hob_size{HOB_SIZE_GROW, 1.0f};
  // A negative height fills the parent, zero means 320 units and a positive one is taken as given.
  if (f.o.height < 0)
    n->height = {HOB_SIZE_GROW, 1.0f};
  else
    n->height = {HOB_SIZE_FIXED, f.o.height > 0 ? f.o.height : 320.0f};
  n->min_h = 80;
  for (float& r : n->radius) r = th.control_radius;
  n->background = BoxBackground(ctx);
  n->flags |= HOB_NODE_CLIP | HOB_NODE_BORDER_OVER;
  n->border_width = 1;
  hob_editor_state* st = f.e.state;
  st->focus_glow = hob_widgets::Approach(ctx, st->focus_glow, Focused(f) ? 1.0f : 0.0f, 0.075f);
  uint32_t focus = th.has_accent ? hob_theme_color(ctx, HOB_COL_ACCENT)
                                 : hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY);
  n->border_color =
      hob_color_mix(hob_theme_color(ctx, HOB_COL_BORDER), focus, 0.7f * st->focus_glow);
  // Code stays left to right unless the node already has a direction.
  if (n->text_dir == 0) n->text_dir = HOB_TEXT_DIR_LTR;
  // What follows is built inside this box until hob_close in Main, so the two have to stay paired.
  hob_push_parent(ctx, box);
}

}  // namespace

uint32_t BoxBackground(hob_ctx* ctx) {
  return ctx->theme.dark ? hob_color_mix(hob_theme_color(ctx, HOB_COL_SURFACE),
                                         hob_theme_color(ctx, HOB_COL_BACKGROUND), 0.4f)
                         : hob_theme_color(ctx, HOB_COL_SURFACE_3);
}

namespace {

// Blink wake-up, IME rectangle and the invisible caret box while the text area has the focus.
void CaretBox(Frame& f) {
  hob_ctx* ctx = f.ctx;
  if (ctx->focused_id != f.area_id) return;
  hob_editor_state* st = f.e.state;
  double age = ctx->time - st->caret_time;
  // The time left in the current blink phase of 0.53 seconds: an age of 0.70 is 0.17 into the
  // second phase, which leaves 0.36.
  double edge = 0.53 - std::fmod(age < 0 ? 0 : age, 0.53);
  // A remainder below 0.01 is replaced by a full phase, which avoids waking up again almost at
  // once.
  hob_request_wakeup(ctx, static_cast<float>(edge < 0.01 ? 0.53 : edge));
  int32_t line = hob_editor_line_of(&f.e, st->core.caret);
  float col = hob_editor_x_column(&f.e, st->core.caret);
  float x = f.view.x + f.m.gutter + 8.0f - st->scroll_x + col * f.m.char_width;
  float y = static_cast<float>(f.view.y + 6.0 + line * f.m.line_height - st->scroll_y);
  if (ctx->platform.set_ime_rect) {
    // The hook takes logical pixels: the caret's UI units after the zoom.
    float zoom = ctx->zoom > 0.0f ? ctx->zoom : 1.0f;
    ctx->platform.set_ime_rect(ctx->platform.user_data, x * zoom, y * zoom, zoom,
                               f.m.line_height * zoom);
  }
  // Clamped into the visible text, relative to the text area's top-left.
  float lx = x - f.view.x, ly = y - f.view.y;
  float lo_x = f.m.gutter, hi_x = f.view.w - 1.0f;
  // A caret scrolled out of sight still gets a box at the nearest edge, instead of one outside the
  // text area.
  lx = lx < lo_x ? lo_x : (lx > hi_x ? hi_x : lx);
  float hi_y = f.view.h - f.m.line_height;
  // In a view lower than one line hi_y is negative, and the box is put at the top.
  ly = ly < 0 ? 0 : (ly > hi_y ? (hi_y < 0 ? 0 : hi_y) : ly);
  int32_t node = hob_place_at(ctx, f.caret_id, lx, ly, 1.0f, f.m.line_height);
  if (ctx->focus_visible && node >= 0) {
    // Painting happens after this function returns, so the data comes from the context's arena and
    // not from the stack.
    auto* d = static_cast<hob_focus_ring_paint_data*>(
        hob_arena_alloc(ctx, sizeof(hob_focus_ring_paint_data)));
    d->amount = 1.0f;
    hob_node* n = hob_node_at(ctx, node);
    n->render_fn = hob_focus_ring_paint;
    n->render_data = d;
  }
}

hob_editor_result Result(const Frame& f) {
  const hob_editor_state* st = f.e.state;
  hob_editor_result r = {};
  r.changed = f.e.changed;
  r.too_long = f.e.too_long;
  r.focused = Focused(f);
  // Outside vim mode a writable editor reports insert mode all the time.
  r.insert_mode = !f.e.read_only && (!f.o.vim_mode || st->insert_mode);
  r.caret = st->core.caret;
  r.anchor = st->core.anchor;
  // Line and column count from 1, while caret and anchor are byte offsets from 0.
  r.line = hob_editor_line_of(&f.e, st->core.caret) + 1;
  r.column = static_cast<int32_t>(hob_editor_visual_column(&f.e, st->core.caret)) + 1;
  r.line_count = f.e.line_count;
  r.length = f.e.length;
  r.bracket = f.bracket;
  r.partner = f.partner;
  r.caret_node_id = static_cast<int32_t>(f.caret_id);
  return r;
}

hob_editor_result Main(hob_ctx* ctx, const char* label, char* buffer, int32_t capacity,
                       const hob_editor_opts* opts) {
  Frame f = {};
  f.ctx = ctx;
  if (opts) f.o = *opts;
  f.id = hob_id(ctx, label);
  // Derived from the widget's id, so the parts keep their ids from frame to frame without names of
  // their own.
  f.area_id = f.id ^ HOB_EDITOR_AREA_SALT;
  f.scroll_id = f.id ^ HOB_EDITOR_SCROLL_SALT;
  f.caret_id = f.id ^ HOB_EDITOR_CARET_SALT;
  hob_editor_state* st = hob_editor_state_of(ctx, f.id);
  // Runs once per editor. The times far in the past keep a first g from counting as the second of
  // a pair.
  if (!st->frames_seen) {
    st->frames_seen = 1;
    st->last_scroll_time = -1e9;
    st->last_g_time = -1e9;
    st->caret_time = ctx->time;
    if (f.o.focus_on_creation) hob_set_focus(ctx, f.area_id);
  }
  BarIds(f, label);
  hob_editor_begin(&f.e, ctx, f.id, buffer, capacity, &f.o);
  // Without a usable buffer the widget is still built, but as read-only.
  if (buffer == nullptr || capacity <= 0) f.e.read_only = 1;
  // The caller may have shortened the text since the drag began, so its range is cut to the new
  // length.
  if (st->drag_first_start > f.e.length) st->drag_first_start = f.e.length;
  if (st->drag_first_end > f.e.length) st->drag_first_end = f.e.length;
  f.indent_style = IndentStyleOf(f.o.language);
  f.json = f.o.language && std::strcmp(f.o.language, "json") == 0;
  // For json no language name is passed on, although IndentStyleOf still gives it brace
  // indentation.
  hob_code_lang(&f.lang, f.json ? nullptr : f.o.language);
  // Takes the line count, so it has to follow hob_editor_begin, which binds the text.
  f.m = hob_editor_measure(ctx, f.o.font_size, f.e.line_count, !f.o.no_line_numbers);
  f.e.font_size = f.m.font_size;
  f.e.cell_width = f.m.char_width;
  // Taken before requests and input, so the rest of the frame can tell whether the caret or anchor
  // moved.
  f.caret_before = st->core.caret;
  f.anchor_before = st->core.anchor;
  f.bracket = f.partner = -1;

  ApplyRequests(f);
  // Read after ApplyRequests, which can move the focus to the text area.
  f.area_focused = ctx->focused_id == f.area_id;
  f.bar_focused =
      ctx->focused_id && (ctx->focused_id == f.find_id || ctx->focused_id == f.goto_id ||
                          ctx->focused_id == f.replace_id);
  if (f.area_focused || f.bar_focused) BarKeys(f);
  // Follows BarKeys because the default size of a first frame depends on whether the bar is open.
  ViewRect(f);
  f.e.area_id = f.area_id;
  f.e.find_id = f.find_id;
  f.e.goto_id = f.goto_id;
  f.e.replace_id = f.replace_id;
  f.e.view_width = st->view_known ? f.view.w : 0.0f;
  ComputeScrollLimits(f);
  Mouse(f);
  Wheel(f);
  // Asks the context again instead of using area_focused, since the bar keys or the mouse may have
  // moved the focus.
  if (ctx->focused_id == f.area_id) Keyboard(f);
  f.area_focused = ctx->focused_id == f.area_id;

  Box(f);
  if (st->bar_mode != 0) hob_editor_find_bar(&f.e);
  // Keys and the bar can have changed the text, so the limits are renewed before the caret is
  // brought into view.
  ComputeScrollLimits(f);
  KeepCaretInView(f);
  // Comes after the last change to the scroll offsets, as does the caret box, so both use the same
  // position.
  PaintSetup(f);
  CaretBox(f);
  hob_close(ctx);
  return Result(f);
}

}  // namespace

bool Focused(const Frame& f) {
  uint32_t id = f.ctx->focused_id;
  // Id 0 stands for no focus. The bar's fields count too, so the border keeps its glow while
  // searching.
  return id != 0 && (id == f.area_id || id == f.find_id || id == f.goto_id || id == f.replace_id);
}

}  // namespace hob_editor_impl

hob_editor_result hob_editor(hob_ctx* ctx, const char* label, char* buffer, int32_t capacity,
                             const hob_editor_opts* opts) {
  return hob_editor_impl::Main(ctx, label ? label : "", buffer, capacity, opts);
}

void hob_editor_set_selection(hob_ctx* ctx, const char* label, int32_t anchor, int32_t caret) {
  hob_editor_state* st = hob_editor_touch(ctx, label);
  if (!st) return;
  st->pending_selection = 1;
  // Stored as given; the next editor call with this label clamps them to its text.
  st->pending_anchor = anchor;
  st->pending_caret = caret;
  hob_request_redraw(ctx);
}

void hob_editor_command(hob_ctx* ctx, const char* label, int32_t command) {
  hob_editor_state* st = hob_editor_touch(ctx, label);
  if (!st) return;
  // There is one slot: a second command before the next editor call replaces the first.
  st->queued_command = command;
  hob_request_redraw(ctx);
}
