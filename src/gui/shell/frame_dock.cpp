// The banners, the "workspace" dock with its six panels, the steps after the dock and the status
// bar of the main window.
#include <stdio.h>
#include <string.h>

#include "gui/agent/agent.h"
#include "gui/connect/connect.h"
#include "gui/desktop/desktop.h"
#include "gui/explorer/explorer.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_results.h"
#include "gui/results/results.h"
#include "gui/shell/frame_internal.h"
#include "hob/dock/hob_dock.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Builds the main window from the banners down to the status bar; gui_frame_main calls the four
// entry points in the order banners, dock, after-dock steps, status bar. Both results panels read
// the one loaded view in c->results, so DockPanel swaps in the view it needs and puts back
// results_current when it is done. The panels leave their rectangles, key ids and focus in the
// record and their drawn flags in g_drawn. Commands that would change views are held in the record
// until the dock has been drawn.
constexpr const char* kWarningIcon = "\xee\x86\x93";  // U+E193
constexpr const char* kStatusIcon = "\xee\x81\xac";   // U+E06C
constexpr const char* kDismissIcon = "\xee\x86\xb2";  // U+E1B2
constexpr const char* kInfoIcon = "\xee\x83\xb9";     // U+E0F9
constexpr const char* kSuccessIcon = "\xee\x88\xa6";  // U+E226
constexpr const char* kErrorIcon = "\xee\x81\xb7";    // U+E077

// The sign of a notice and the colour token of its sign and text, by its kind.
struct NoticeSign {
  const char* icon;
  // Token numbers, not colours: they become colours through HOB_TOKEN at the point of drawing.
  uint32_t icon_token, text_token;
};

// Warnings and errors tint the text as well as the sign, success only the sign. An unknown kind
// falls to the neutral info sign.
NoticeSign SignOf(int kind) {
  switch (kind) {
    case GUI_NOTICE_SUCCESS:
      return {kSuccessIcon, HOB_COL_SUCCESS, HOB_COL_TEXT};
    case GUI_NOTICE_WARNING:
      return {kWarningIcon, HOB_COL_WARNING, HOB_COL_WARNING};
    case GUI_NOTICE_ERROR:
      return {kErrorIcon, HOB_COL_DANGER, HOB_COL_DANGER};
    default:
      return {kInfoIcon, HOB_COL_TEXT_SECONDARY, HOB_COL_TEXT};
  }
}

// Panels drawn in this frame, for the steps after the dock.
uint8_t g_drawn[GUI_PANELS];

void SmallText(hob_ctx* ctx, const char* text, uint32_t color) {
  hob_text_style s{};
  s.size = 12;
  s.color = color;
  s.no_wrap = 1;
  (void)hob_text_styled(ctx, text, &s);
}

// Leaves the row open: the caller adds its content and must call hob_close. The Results 2 header
// uses it too.
void BannerRow(hob_ctx* ctx, const char* name) {
  hob_box_desc row{};
  row.name = name;
  row.width = {HOB_SIZE_GROW, 1};
  row.padding_x = 12;
  row.padding_y = 6;
  row.gap = 8;
  row.cross_align = HOB_ALIGN_CENTER;
  row.background = HOB_TOKEN(2);
  (void)hob_row_begin(ctx, &row);
}

bool SmallButton(hob_ctx* ctx, const char* label, uint32_t variant, bool disabled,
                 const char* tooltip, const char* shortcut = nullptr) {
  hob_button_opts o{};
  o.variant = variant;
  o.size = HOB_BUTTON_SMALL;
  o.disabled = disabled;
  o.tooltip = tooltip;
  o.shortcut = shortcut;
  return hob_button(ctx, label, &o) != 0;
}

// Tests the loaded view, so the answer belongs to whichever view was swapped in last.
bool HoldsResult(const gui_conn* c) { return c->results.cols > 0; }

// Draws the body of panel k. r2_table matters only for Results 2, where it picks between the
// shared results panel and the hint about comparing tables.
void PanelContent(hob_ctx* ctx, gui_conn* c, int k, bool r2_table) {
  switch (k) {
    case GUI_PANEL_EXPLORER:
      gui_explorer_panel(ctx);
      return;
    case GUI_PANEL_SQL:
      gui_editor_panel(ctx);
      return;
    case GUI_PANEL_INSPECTOR:
      gui_inspector_panel(ctx);
      return;
    case GUI_PANEL_AGENT:
      gui_agent_panel(ctx);
      return;
    default:
      break;
  }
  if (k == GUI_PANEL_RESULTS || r2_table) {
    // The call names no view: it depends on the swap DockPanel made before coming here.
    gui_results_panel(ctx);
    return;
  }
  BannerRow(ctx, "results2-header");
  hob_dock_grip(ctx);
  hob_text_style title{};
  title.size = 13;
  title.font = HOB_FONT_MEDIUM;
  (void)hob_text_styled(ctx, "Results 2", &title);
  hob_spacer(ctx);
  gui_panel_header(ctx, GUI_PANEL_RESULTS2);
  hob_close(ctx);
  hob_empty_state_opts e{};
  e.description =
      "Right-click a table in the Explorer and choose Open in Results 2, or use Split right / "
      "Split down in a table's result actions, to compare two tables side by side.";
  (void)hob_empty_state(ctx, "Results 2", &e);
  (void)c;
}

// Focus rules of one drawn panel: its tab, a press inside it, a pending focus request.
void PanelFocus(hob_ctx* ctx, gui_conn* c, int k, uint32_t key_id, bool disabled,
                bool result_keys) {
  const gui_rect4& r = c->panel_rect[k];
  hob_vec2 m = hob_mouse_pos(ctx);
  // Left and top edges count, right and bottom do not: a panel at x 100 with width 200 takes 100
  // but not 300, so neighbours never both claim a press on their border.
  bool inside = m.x >= r.x && m.y >= r.y && m.x < r.x + r.w && m.y < r.y + r.h;
  if (!disabled && hob_mouse_pressed(ctx, 0) && inside) {
    c->focused_panel = k;
    if (k == GUI_PANEL_EXPLORER) {
      // A press in the Explorer overrides a focus request still waiting, which could otherwise
      // move the focus away again.
      c->focus_request = -1;
      hob_set_focus(ctx, key_id);
    }
  }
  // For the SQL editor, the agent and a results panel that holds columns, the request is left
  // pending here and the column gets no focus.
  if (c->focus_request == k && k != GUI_PANEL_SQL && k != GUI_PANEL_AGENT && !result_keys &&
      !disabled) {
    hob_set_focus(ctx, key_id);
    c->focus_request = -1;
  }
}

// Draws one dock panel and keeps the record in step: rectangle, key id, focused panel and current
// results view. Every way out swaps results_current back in, so the next panel and the later steps
// start from a known view.
void DockPanel(hob_ctx* ctx, gui_conn* c, hob_dock_view* view, int k, bool disabled) {
  // Cleared before the visibility test: a hidden panel keeps an empty rectangle, which no pointer
  // position can be inside.
  c->panel_rect[k] = gui_rect4{};
  bool r2_table = false;
  // Must come before anything that reads c->results, such as HoldsResult below.
  if (k == GUI_PANEL_RESULTS || k == GUI_PANEL_RESULTS2) gui_results_swap(k == 2 ? 0 : 1);
  if (k == GUI_PANEL_RESULTS2) r2_table = gui_split_active() != 0;
  if (!hob_dock_panel(ctx, gui_panel_titles[k], &c->panel_visible[k], nullptr)) {
    gui_results_swap(c->results_current);  // a hidden view must not stay loaded
    return;
  }
  g_drawn[k] = 1;
  hob_dock* dock = view ? view->dock : nullptr;
  // Stays -1 without a dock view, and the slot test below then keeps tab_id from being read.
  int32_t slot = dock ? hob_dock_find_slot(dock, gui_panel_titles[k]) : -1;
  // Keyboard focus on the panel's tab also makes it the focused panel, as a press in its body
  // does.
  if (!disabled && slot >= 0 && view->tab_id[slot] && hob_focused_id(ctx) == view->tab_id[slot])
    c->focused_panel = k;
  hob_box_desc col{};
  col.name = "keyboard-panel";
  col.width = {HOB_SIZE_GROW, 1};
  col.height = {HOB_SIZE_GROW, 1};
  uint32_t id = hob_column_begin(ctx, &col);
  // The column has only just been opened, so this is its rectangle from an earlier layout, not
  // from this frame.
  hob_prev_rect pr = hob_rect_of(ctx, id);
  c->panel_rect[k] = gui_rect4{pr.rect.x, pr.rect.y, pr.rect.w, pr.rect.h};
  bool is_results = k == GUI_PANEL_RESULTS || k == GUI_PANEL_RESULTS2;
  bool result_keys = is_results && HoldsResult(c);
  // Zero when the panel holds a result, the same condition that stops PanelFocus from focusing the
  // column.
  c->panel_key_id[k] = result_keys ? 0 : id;
  PanelFocus(ctx, c, k, id, disabled, result_keys);
  PanelContent(ctx, c, k, r2_table);
  hob_close(ctx);
  // Checked after the content, so a press in this frame counts. Results 2 becomes the current view
  // only when it shows a table; its empty state never does.
  if (is_results && c->focused_panel == k && (k == GUI_PANEL_RESULTS || r2_table))
    c->results_current = k == GUI_PANEL_RESULTS ? 0 : 1;
  gui_results_swap(c->results_current);
  (void)hob_dock_current(ctx);
}

// The SQL editor's mode as the status bar names it.
const char* EditorModeText(const gui_conn* c) {
  // The insert flag is looked at only in vim mode; without it the word is EDIT.
  if (!c->vim_mode) return "EDIT";
  return c->vim_insert ? "INSERT" : "NORMAL";
}

// The status word and its sign: a failure its error sign, a cancel its notice, work under way
// the neutral sign, and otherwise the check in the connection's colour.
void StatusText(hob_ctx* ctx, const gui_conn* c) {
  const char* status = "Ready";
  // This sign stays for both Ready and Committed; the other states replace it.
  NoticeSign sign{kStatusIcon, static_cast<uint32_t>(gui_conn_dot_color()), HOB_COL_TEXT};
  // The order of the tests is the priority: agent work hides loading, either hides an old result,
  // and a cancelled query is named as such before the failure flag is looked at.
  if (c->agent_running || c->loading) {
    status = c->agent_running ? "Agent working..." : "Loading...";
    sign = SignOf(GUI_NOTICE_INFO);
  } else if (gui_query_cancelled(c)) {
    status = "Cancelled";
    sign = SignOf(GUI_NOTICE_INFO);
  } else if (c->failed) {
    status = "Request failed";
    sign = SignOf(GUI_NOTICE_ERROR);
  } else if (c->committed) {
    status = "Committed";
  }
  (void)hob_icon(ctx, sign.icon, 13, HOB_TOKEN(sign.icon_token));
  SmallText(ctx, status, HOB_TOKEN(5));
  if (c->focused_panel == GUI_PANEL_SQL) SmallText(ctx, EditorModeText(c), HOB_TOKEN(6));
  // The focused panel may be no valid index, so it is checked before the title table is read.
  if (c->focused_panel >= 0 && c->focused_panel < GUI_PANELS)
    SmallText(ctx, gui_panel_titles[c->focused_panel], HOB_TOKEN(6));
  SmallText(ctx, "Ctrl+P commands / F1 keys", HOB_TOKEN(7));
}

void MessageLine(hob_ctx* ctx, gui_conn* c) {
  if (!c->message[0]) return;
  NoticeSign sign = SignOf(c->message_kind);
  (void)hob_icon(ctx, sign.icon, 13, HOB_TOKEN(sign.icon_token));
  hob_text_style s{};
  s.size = 12;
  s.color = HOB_TOKEN(sign.text_token);
  s.no_wrap = 1;
  (void)hob_text_styled(ctx, c->message, &s);
  // The line does not wrap, so the tooltip carries the whole message.
  hob_tooltip(ctx, c->message);
  hob_button_opts o{};
  o.variant = HOB_BUTTON_GHOST;
  o.size = HOB_BUTTON_SMALL;
  o.tooltip = "Dismiss";
  // A zero first byte is the empty message that the test at the top skips.
  if (hob_icon_button(ctx, kDismissIcon, &o)) c->message[0] = 0;
}

// Reporting or copying leaves the notice up here; only the dismiss button clears the flag in this
// function.
void CrashNotice(hob_ctx* ctx) {
  if (!g_gui.crash_notice) return;
  if (SmallButton(ctx, "Report crash...", HOB_BUTTON_OUTLINE, false,
                  "Open the bug report dialog with the last crash report attached for review."))
    gui_command_run(ctx, GUI_COMMAND_REPORT_BUG);
  if (SmallButton(ctx, "Copy crash report", HOB_BUTTON_OUTLINE, false,
                  "Vantel closed unexpectedly last time. The report stayed on this computer; copy "
                  "it into a bug report."))
    gui_command_run(ctx, GUI_COMMAND_COPY_DIAGNOSTICS);
  hob_button_opts o{};
  o.variant = HOB_BUTTON_GHOST;
  o.size = HOB_BUTTON_SMALL;
  o.tooltip = "Dismiss the crash report";
  // MessageLine may draw a button with the same glyph in this row; the extra scope keeps the two
  // ids apart.
  hob_push_id(ctx, "crash");
  if (hob_icon_button(ctx, kDismissIcon, &o)) g_gui.crash_notice = 0;
  hob_pop_id(ctx);
}

}  // namespace

void gui_environment_chip(hob_ctx* ctx) {
  const char* label = gui_connection_env_label();
  if (!label || !label[0]) return;
  hob_chip_opts o{};
  // Exact, case-sensitive match: "production" gets tone 4, "staging" 3 and any other label,
  // "Production" included, 2.
  o.tone = strcmp(label, "production") == 0 ? 4 : (strcmp(label, "staging") == 0 ? 3 : 2);
  hob_chip(ctx, label, &o);
}

// The two banners are independent and can both show, the closed connection above the zoomed panel.
void gui_frame_banners(hob_ctx* ctx, gui_conn* c) {
  if (g_gui.shown && g_gui.shown->status == 2) {
    BannerRow(ctx, "closed-banner");
    (void)hob_icon(ctx, kWarningIcon, 14, HOB_TOKEN(16));
    SmallText(ctx, g_gui.shown->detail[0] ? g_gui.shown->detail : "This connection is closed.",
              HOB_TOKEN(5));
    hob_spacer(ctx);
    if (SmallButton(ctx, "Reopen", HOB_BUTTON_PRIMARY, c->busy != 0, nullptr)) {
      // Nothing is reopened here: the request and its slot are left in g_gui for the connection
      // strip's handling.
      g_gui.strip_kind = 4;
      g_gui.strip_value = gui_conn_shown_slot();
    }
    hob_close(ctx);
  }
  if (c->zoomed_panel >= 0 && c->zoomed_panel < GUI_PANELS) {
    BannerRow(ctx, "zoom-banner");
    SmallText(ctx, hob_fmt(ctx, "%s / zoomed", gui_panel_titles[c->zoomed_panel]), HOB_TOKEN(5));
    hob_spacer(ctx);
    // "Esc" is only the hint on the button; the key itself is handled in gui_frame_deferred.
    if (SmallButton(ctx, "Restore layout", HOB_BUTTON_OUTLINE, false, nullptr, "Esc"))
      c->zoomed_panel = -1;
    hob_close(ctx);
  }
}

void gui_frame_dock(hob_ctx* ctx, gui_conn* c, bool disabled) {
  hob_dock_opts o{};
  o.default_layout = GUI_DOCK_DEFAULT_LAYOUT;
  o.width = {HOB_SIZE_GROW, 1};
  o.height = {HOB_SIZE_GROW, 1};
  o.min_width = 180;
  o.min_height = 160;
  // The focused group's tab bar takes Ctrl+Tab; a panel alone in its group shows its grip
  // instead of a tab bar; Ctrl+Alt with a drag picks up the panel under the pointer.
  o.keyboard = !disabled;
  o.bare_single = 1;
  o.rearrange_mods = disabled ? 0 : HOB_MOD_CTRL | HOB_MOD_ALT;
  bool zoomed = c->zoomed_panel >= 0 && c->zoomed_panel < GUI_PANELS;
  // The dock knows a panel by its title, so this must be the same string that DockPanel passes.
  o.zoom = zoomed ? gui_panel_titles[c->zoomed_panel] : nullptr;
  hob_dock_cell* cell = hob_dock_space(ctx, "workspace", &o);
  // Cleared before the loop, since a hidden panel does not write its own flag.
  memset(g_drawn, 0, sizeof(g_drawn));
  for (int k = 0; k < GUI_PANELS; ++k) DockPanel(ctx, c, cell ? cell->view : nullptr, k, disabled);
  // Only after the loop is it known that the Inspector was not drawn; an inline edit still open is
  // then committed.
  if (c->inline_editor_open && !g_drawn[GUI_PANEL_INSPECTOR]) gui_inline_edit_commit(ctx);
  hob_dock_panel_end(ctx);
}

void gui_frame_after_dock(hob_ctx* ctx, gui_conn* c) {
  // A copy the driver made (copy as CSV, JSON, Markdown, INSERT, the column name) reaches the
  // clipboard with its notice.
  gui_copy_deliver(ctx);
  if (c->deferred_results_cmd >= 0) {
    // Any value other than 1 counts as the first view.
    int view = c->deferred_results_view == 1 ? 1 : 0;
    int command = c->deferred_results_cmd;
    c->deferred_results_cmd = -1;
    // View and focused panel are switched before the command runs, so it acts on the results it
    // was asked for.
    c->results_current = view;
    gui_results_swap(view);
    c->focused_panel = view ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
    gui_command_run(ctx, command);
  }
  if (c->shell.deferred_tab_close > 0) {
    // Stored as tab plus one, so 0 means none: a value of 3 closes tab 2.
    int tab = c->shell.deferred_tab_close - 1;
    c->shell.deferred_tab_close = 0;
    c->results_current = c->tabs[tab].results_view;
    gui_results_swap(c->results_current);
    // Only tabs 1 to 8 are table tabs; for another number just the view switch and the sync take
    // place.
    if (tab >= 1 && tab <= 8) gui_table_tab_close(ctx, tab, 0);  // pending edits ask first
    gui_results_sync(ctx);
  }
  // Under 540 wide, the focused panel is brought forward in the dock. The request lasts one frame:
  // it is cleared below even when the window is wider.
  if (hob_viewport_size(ctx).x < 540 && c->shell.narrow_focus && c->focused_panel >= 0 &&
      c->focused_panel < GUI_PANELS)
    (void)hob_dock_focus(ctx, "workspace", gui_panel_titles[c->focused_panel]);
  c->shell.narrow_focus = 0;
  bool any = false;
  for (uint8_t v : c->panel_visible) any = any || v;
  if (!any)
    SmallText(ctx, "All panels hidden. Use Panels to reopen them or reset the layout.",
              HOB_TOKEN(7));
}

void gui_frame_status_bar(hob_ctx* ctx, gui_conn* c) {
  hob_separator(ctx);
  hob_box_desc row{};
  row.name = "status-bar";
  row.width = {HOB_SIZE_GROW, 1};
  row.height = {HOB_SIZE_FIXED, 26};
  row.padding_x = 10;
  row.gap = 8;
  row.cross_align = HOB_ALIGN_CENTER;
  row.background = HOB_TOKEN(2);
  (void)hob_row_begin(ctx, &row);
  StatusText(ctx, c);
  MessageLine(ctx, c);
  gui_update_badge(ctx);
  CrashNotice(ctx);
  hob_spacer(ctx);
  // The time belongs to the current view, which the dock and the steps after it left loaded.
  SmallText(ctx, hob_fmt(ctx, "%.1f ms", c->results.duration_ms), HOB_TOKEN(7));
  hob_close(ctx);
  // Records the values this bar was drawn from, before the deferred commands later in the frame
  // can change them.
  gui_debug_seen(c->busy, c->loading, c->agent_running);
}
