// Application-wide chords of one frame, and the list cursor keys every list shares.
#include <math.h>
#include "gui/gui_action_codes.h"
#include "gui/shell/commands_internal.h"

namespace {

// Turns one frame's key presses into commands, panel focus changes and list cursor moves.
// gui_shortcuts_handle works on the target connection in a fixed order: keys that must work under
// a modal, the modal stop, the palette and table jumps, the chord table, then the panel digits and
// Ctrl+H/J/K/L. FollowFocus runs before the chords because the guards and MoveToNeighbour read the
// focused_panel it updates. gui_list_key_nav stands apart: a list passes its cursor and row count
// and gets the new cursor back, while a half-typed "gg" is remembered in the target connection
// between frames.
constexpr int Key(char c) { return GUI_KEY_LETTER(c); }

constexpr uint32_t kCtrl = HOB_MOD_CTRL;
constexpr uint32_t kCtrlShift = HOB_MOD_CTRL | HOB_MOD_SHIFT;

struct Chord {
  int key;
  uint32_t mods;
  int command;
};

// Order matters: earlier chords run first. Ctrl+Shift+= zooms in as Ctrl+= does (Ctrl++ on a US
// keyboard).
const Chord kChords[] = {
    {HOB_KEY_F1 + 4, 0, GUI_COMMAND_REFRESH_DATASET},
    {Key('R'), kCtrlShift, GUI_COMMAND_RESYNC_CONNECTION},
    {HOB_KEY_ENTER, kCtrl, GUI_COMMAND_RUN_QUERY},
    {HOB_KEY_ENTER, kCtrlShift, GUI_COMMAND_RUN_ALL},
    {Key('E'), kCtrlShift, GUI_COMMAND_EXPLAIN_QUERY},
    {Key('A'), kCtrlShift, GUI_COMMAND_EXPLAIN_ANALYZE},
    {Key('O'), kCtrl, GUI_COMMAND_OPEN_CONNECTION},
    {Key('N'), kCtrl, GUI_COMMAND_NEW_DRAFT},
    {Key('S'), kCtrl, GUI_COMMAND_SAVE_DRAFT},
    {Key('O'), kCtrlShift, GUI_COMMAND_OPEN_SQL_FILE},
    {Key('H'), kCtrlShift, GUI_COMMAND_SEARCH_HISTORY},
    {Key('K'), kCtrlShift, GUI_COMMAND_SAVE_AS_SNIPPET},
    {Key('C'), kCtrlShift, GUI_COMMAND_CANCEL_QUERY},
    {Key('Z'), kCtrlShift, GUI_COMMAND_ZOOM_PANEL},
    {Key('B'), kCtrl, GUI_COMMAND_TOGGLE_EXPLORER},
    {HOB_KEY_EQUALS, kCtrl, GUI_COMMAND_ZOOM_IN},
    {HOB_KEY_MINUS, kCtrl, GUI_COMMAND_ZOOM_OUT},
    {HOB_KEY_0, kCtrl, GUI_COMMAND_ZOOM_RESET},
    {Key('W'), kCtrlShift, GUI_COMMAND_CLOSE_TABLE_TAB},
    {Key('W'), kCtrl, GUI_COMMAND_CLOSE_ACTIVE},
    {HOB_KEY_F1, 0, GUI_COMMAND_KEYBOARD_SHORTCUTS},
    {HOB_KEY_EQUALS, kCtrlShift, GUI_COMMAND_ZOOM_IN},
    {HOB_KEY_SPACE, kCtrl, GUI_COMMAND_COMPLETE_SQL},
    {Key('F'), kCtrlShift, GUI_COMMAND_FORMAT_SQL},
};

// Neighbouring panel in a direction: 0 left, 1 down, 2 up, 3 right.
void MoveToNeighbour(hob_ctx* ctx, gui_conn* c, int dir) {
  int a = c->focused_panel;
  // focused_panel indexes panel_rect below, so a value outside the panels ends the move here.
  if (a < 0 || a >= GUI_PANELS) return;
  const gui_rect4& ar = c->panel_rect[a];
  float ax = ar.x + ar.w * 0.5f, ay = ar.y + ar.h * 0.5f;
  int best = -1;
  float best_score = 0;
  for (int p = 0; p < GUI_PANELS; ++p) {
    const gui_rect4& r = c->panel_rect[p];
    if (p == a || !c->panel_visible[p] || r.w <= 0 || r.h <= 0) continue;
    float dx = r.x + r.w * 0.5f - ax, dy = r.y + r.h * 0.5f - ay;
    // Distance between centres along the asked direction, positive when the candidate lies that
    // way. Screen y grows downwards, so down is +dy and up is -dy.
    float along = dir == 0 ? -dx : dir == 1 ? dy : dir == 2 ? -dy : dx;
    float across = (dir == 0 || dir == 3) ? dy : dx;
    if (along <= 1.0f) continue;
    // Sideways offset weighs four times as much as distance: a panel 300 ahead and 0 aside scores
    // 90000 and beats one 100 ahead and 200 aside, which scores 170000.
    float score = 4.0f * across * across + along * along;
    if (best < 0 || score < best_score) {
      best = p;
      best_score = score;
    }
  }
  if (best >= 0) gui_focus_panel(ctx, best);
}

// Hit-tests the centre of the focused widget against the panels. With no focus, no known
// rectangle, or a centre outside every panel, focused_panel keeps its value.
void FollowFocus(hob_ctx* ctx, gui_conn* c) {
  uint32_t id = hob_focused_id(ctx);
  if (!id) return;
  hob_prev_rect pr = hob_rect_of(ctx, id);
  hob_rect fr = pr.rect;
  if (!pr.known || fr.w <= 0) return;
  float cx = fr.x + fr.w * 0.5f, cy = fr.y + fr.h * 0.5f;
  for (int p = 0; p < GUI_PANELS; ++p) {
    const gui_rect4& r = c->panel_rect[p];
    if (cx >= r.x && cx < r.x + r.w && cy >= r.y && cy < r.y + r.h) c->focused_panel = p;
  }
  // Focus on either results panel also picks the current result view; focus elsewhere leaves the
  // last choice standing.
  if (c->focused_panel == GUI_PANEL_RESULTS) c->results_current = 0;
  if (c->focused_panel == GUI_PANEL_RESULTS2) c->results_current = 1;
}

bool Editing(const gui_conn* c) { return c->focused_panel == GUI_PANEL_SQL; }

}  // namespace

void gui_shortcuts_handle(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  if (hob_key_consume(ctx, HOB_KEY_F12, 0)) gui_command_run(ctx, GUI_COMMAND_DEBUG_HUD);
  // Must come before the modal stop, which would swallow it. The consume stands last in the
  // condition, so Ctrl+Shift+C is left for the chord table when no busy export or import dialog is
  // open.
  if ((c->modal[GUI_MODAL_EXPORT] || c->modal[GUI_MODAL_IMPORT]) && c->busy &&
      hob_key_consume(ctx, Key('C'), kCtrlShift))
    gui_post_action(GUI_ACTION_CANCEL_REQUEST);
  if (gui_any_modal()) return;
  FollowFocus(ctx, c);
  if (hob_key_consume(ctx, Key('P'), kCtrl) || hob_key_consume(ctx, Key('P'), kCtrlShift)) {
    gui_palette_open(ctx);
    return;
  }
  if (hob_key_consume(ctx, Key('T'), kCtrl)) {
    gui_command_run(ctx, GUI_COMMAND_GO_TO_TABLE);
    return;
  }
  for (const Chord& ch : kChords) {
    // Only tests the key; it is consumed after the two exceptions below, so a skipped chord stays
    // available to whoever reads it later in the frame.
    if (!hob_key_pressed(ctx, ch.key, ch.mods)) continue;
    if (ch.command == GUI_COMMAND_RUN_QUERY && c->inline_editor_open &&
        c->focused_panel == GUI_PANEL_INSPECTOR)
      continue;
    if (ch.command == GUI_COMMAND_ZOOM_PANEL && Editing(c) && c->vim_mode && c->vim_insert)
      continue;
    hob_key_consume(ctx, ch.key, ch.mods);
    gui_command_run(ctx, ch.command);
  }
  // Ctrl+1 focuses panel 0, Ctrl+2 panel 1 and so on, which relies on consecutive digit key codes.
  for (int p = 0; p < GUI_PANELS; ++p)
    if (hob_key_consume(ctx, HOB_KEY_0 + 1 + p, kCtrl)) gui_focus_panel(ctx, p);
  const int dirs[4] = {Key('H'), Key('J'), Key('K'), Key('L')};
  for (int d = 0; d < 4; ++d) {
    int dir = d == 0 ? 0 : d == 1 ? 1 : d == 2 ? 2 : 3;
    if (d == 0 && Editing(c) && !c->vim_mode) continue;  // Ctrl+H is Replace in the editor
    if (hob_key_consume(ctx, dirs[d], kCtrl)) MoveToNeighbour(ctx, c, dir);
  }
}

// Returns -1 for an empty list, otherwise a row within 0 to count - 1. Presses are counted, so
// several in one frame add up: from row 15 of 20, one Ctrl+D gives 25, clamped to 19.
int gui_list_key_nav(hob_ctx* ctx, int current, int count) {
  if (count <= 0) return -1;
  gui_conn* c = g_gui.target;
  int next = current;
  if (hob_key_pressed(ctx, Key('G'), HOB_MOD_SHIFT) || hob_key_pressed(ctx, HOB_KEY_END, 0)) {
    next = count - 1;
  } else {
    next += hob_key_press_count_mods(ctx, Key('J'), 0) +
            hob_key_press_count_mods(ctx, HOB_KEY_DOWN, 0) -
            hob_key_press_count_mods(ctx, Key('K'), 0) -
            hob_key_press_count_mods(ctx, HOB_KEY_UP, 0) +
            10 * (hob_key_press_count_mods(ctx, Key('D'), kCtrl) +
                  hob_key_press_count_mods(ctx, HOB_KEY_PAGE_DOWN, 0)) -
            10 * (hob_key_press_count_mods(ctx, Key('U'), kCtrl) +
                  hob_key_press_count_mods(ctx, HOB_KEY_PAGE_UP, 0));
  }
  // Checked after End and the relative moves, so Home wins when both arrive in one frame.
  if (hob_key_pressed(ctx, HOB_KEY_HOME, 0)) next = 0;
  int g = hob_key_press_count_mods(ctx, Key('G'), 0);
  if (c) {
    double now = hob_time(ctx);
    // "gg" jumps to the top: two presses within this frame, or one now and one less than a second
    // ago.
    if (g >= 2 || (g == 1 && c->g_pending && now - c->g_time < 1.0)) {
      next = 0;
      c->g_pending = 0;
    } else if (g == 1) {
      c->g_pending = 1;
      c->g_time = now;
    } else if (c->g_pending) {
      // A different key between the two g presses breaks the pair, so g, j, g does not jump.
      for (int k = 1; k < HOB_KEY_COUNT; ++k)
        if (hob_key_was_pressed(ctx, k)) {
          c->g_pending = 0;
          break;
        }
    }
  }
  if (next < 0) next = 0;
  if (next > count - 1) next = count - 1;
  return next;
}
