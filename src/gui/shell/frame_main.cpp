// The main window of TARGET in its fixed order, and the top bar.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gui/editor/editor.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "gui/shell/frame_internal.h"
#include "hob/dock/hob_dock.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Lays out the main window for g_gui.target and fills its top bar. gui_frame_main serves leftover
// requests, handles shortcuts, builds the page from top to bottom, and only then runs deferred
// commands and dialogs. Most of the bar's buttons hand their work to gui_command_run, and labels
// shorten as the window drops below 1120 and 940. The loaded results view is shared state: it is
// swapped to results_current before the page and again at the very end.
constexpr const char* kSidebarIcon = "\xee\x84\xaa";  // U+E12A
constexpr const char* kAgentIcon = "\xee\x86\x9e";    // U+E19E
constexpr const char* kPanelsIcon = "\xee\x87\x81";   // U+E1C1
constexpr const char* kCommandIcon = "\xee\x82\xad";  // U+E0AD
constexpr const char* kThemeIcon = "\xee\x85\xb8";    // U+E178

float WindowWidth(hob_ctx* ctx) { return hob_viewport_size(ctx).x; }

bool Button(hob_ctx* ctx, const char* label, uint32_t variant, bool disabled, const char* tooltip,
            int size = 0) {
  hob_button_opts o{};
  o.variant = variant;
  o.size = size;
  o.disabled = disabled;
  o.tooltip = tooltip;
  return hob_button(ctx, label, &o) != 0;
}

bool IconButton(hob_ctx* ctx, const char* glyph, const char* tooltip) {
  hob_button_opts o{};
  o.variant = HOB_BUTTON_GHOST;
  o.tooltip = tooltip;
  return hob_icon_button(ctx, glyph, &o) != 0;
}

// Labelled buttons keep to the start of a column; in the bar they sit on its middle line.
void CentreChildren(hob_ctx* ctx) {
  // Works on the row that is still open, so it has to run after the last child is added and before
  // hob_close.
  hob_node* row = hob_node_at(ctx, hob_open_parent(ctx));
  for (int32_t i = row ? row->first_child : -1; i >= 0;) {
    hob_node* n = hob_node_at(ctx, i);
    // Only children aligned to the start are moved; any other alignment was chosen on purpose and
    // stays.
    if (n->align_self == HOB_ALIGN_START) n->align_self = HOB_ALIGN_CENTER;
    i = n->next_sibling;
  }
}

void DatabaseButton(hob_ctx* ctx, gui_conn* c, float width) {
  char text[64];
  const char* name = c->database[0] ? c->database : "Open database";
  // The widest label is 34 bytes, which fits the 64-byte buffer with its terminator.
  size_t limit = width < 940 ? 14 : (width < 1120 ? 22 : 34);
  gui_database_label(name, limit, text, sizeof(text));
  // Decides what the button does: it opens a connection in the demo, without an open connection or
  // database, or for an engine class outside 1 to 3. Otherwise it switches database.
  bool opener = g_gui.demo || !g_gui.shown || g_gui.shown->status != 1 || !c->database[0] ||
                c->engine_class < 1 || c->engine_class > 3;
  const char* tip;
  if (opener)
    tip = hob_fmt(ctx, "%s \xe2\x80\x94 Open database connection (Ctrl+O)", name);
  else if (gui_conn_pending_edits(c) > 0 || c->tx_open)
    tip = hob_fmt(ctx,
                  "%s \xe2\x80\x94 Finish pending changes or transaction before switching database",
                  name);
  else
    tip = hob_fmt(ctx, "%s \xe2\x80\x94 Switch database", name);
  int command = opener ? GUI_COMMAND_OPEN_CONNECTION : GUI_COMMAND_SWITCH_DATABASE;
  // Opening is blocked only while busy; switching follows the command's own enabled state.
  bool disabled = opener ? c->busy != 0 : !gui_command_enabled(GUI_COMMAND_SWITCH_DATABASE);
  if (Button(ctx, hob_fmt(ctx, "%s##database", text), HOB_BUTTON_OUTLINE, disabled, tip))
    gui_command_run(ctx, command);
}

// Shows the write mode, then either Begin or the pair that ends a transaction. Each press goes
// through a command, and none of the flags is changed here.
void ModeAndTransaction(hob_ctx* ctx, gui_conn* c, float width) {
  // Both branches run the same toggle; only the label, colour and tooltip tell the modes apart.
  if (c->writing)
    Button(ctx, "Writing", HOB_BUTTON_DANGER, c->busy || !c->database[0],
           "Writes allowed; every change shows its SQL to confirm. Click to go read-only.")
        ? gui_command_run(ctx, GUI_COMMAND_TOGGLE_WRITE_MODE)
        : void();
  else if (Button(ctx, "Read-only", HOB_BUTTON_SECONDARY, c->busy || !c->database[0],
                  "Nothing can change data. Click to allow writes; every change is still "
                  "confirmed."))
    gui_command_run(ctx, GUI_COMMAND_TOGGLE_WRITE_MODE);
  if (c->writing && !c->tx_open) {
    if (Button(ctx, width < 1120 ? "Begin##tx" : "Begin transaction##tx", HOB_BUTTON_OUTLINE,
               c->busy, "Hold your changes until Commit; this connection's queries see them."))
      gui_command_run(ctx, GUI_COMMAND_BEGIN_TRANSACTION);
  }
  // From here on a transaction is open, and its buttons show whether or not write mode is still
  // on.
  if (!c->tx_open) return;
  // The chip only informs, so it is the part left out when the window is narrow.
  if (width >= 940) {
    hob_chip_opts chip{};
    chip.tone = 5;
    hob_chip(ctx, "Transaction", &chip);
  }
  if (Button(ctx, width < 940 ? "Undo##tx" : "Roll back##tx", HOB_BUTTON_OUTLINE, c->busy,
             "Undo everything since Begin and end the transaction"))
    gui_command_run(ctx, GUI_COMMAND_ROLLBACK_TRANSACTION);
  if (Button(ctx, "Commit##tx", HOB_BUTTON_PRIMARY, c->busy,
             "Commit everything since Begin and end the transaction", HOB_BUTTON_SMALL))
    gui_command_run(ctx, GUI_COMMAND_COMMIT_TRANSACTION);
}

void AgentButton(hob_ctx* ctx, gui_conn* c) {
  bool approval = c->agent_running && c->agent_waiting;
  bool gateway = c->gateway_waiting > 0;
  bool visible = c->panel_visible[GUI_PANEL_AGENT] != 0;
  // The plain icon is used when the sidebar is already open or nothing waits; otherwise the
  // Approve button takes its place.
  if (visible || (!approval && !gateway)) {
    if (IconButton(ctx, kAgentIcon,
                   visible ? "Close the agent sidebar" : "Agent sidebar (Ctrl+5)")) {
      if (visible) {
        c->panel_visible[GUI_PANEL_AGENT] = 0;
        // Leaves zoom too, since the zoomed panel may be the one just hidden.
        c->zoomed_panel = -1;
      } else {
        gui_focus_panel(ctx, GUI_PANEL_AGENT);
      }
    }
    return;
  }
  if (Button(ctx, "Approve##agent", HOB_BUTTON_PRIMARY, false,
             "Agent waiting for your approval \xe2\x80\x94 click to open sidebar (Ctrl+5)",
             HOB_BUTTON_SMALL)) {
    // An approval in the agent's own run comes first; the gateway is called on only when it alone
    // is waiting.
    if (gateway && !approval) gui_gateway_attention();
    gui_focus_panel(ctx, GUI_PANEL_AGENT);
  }
}

void PanelsMenu(hob_ctx* ctx, gui_conn* c, float width) {
  hob_menu_button_opts mb{};
  mb.icon = kPanelsIcon;
  mb.icon_only = width < 940;
  // hob_menu_end below belongs to an open menu, so a closed one returns before it.
  if (!hob_menu_button(ctx, "Panels", &mb)) return;
  for (int p = 0; p < GUI_PANELS; ++p) {
    hob_group_item_opts o{};
    o.checked = c->panel_visible[p];
    if (hob_group_item(ctx, gui_panel_titles[p], &o)) {
      c->panel_visible[p] = !c->panel_visible[p];
      // A zoomed panel would cover the layout and hide the effect of the change.
      c->zoomed_panel = -1;
    }
  }
  hob_menu_separator(ctx);
  hob_menu_label(ctx,
                 hob_fmt(ctx, "UI Zoom (%d%%)", static_cast<int>(lroundf(hob_zoom(ctx) * 100))));
  const struct {
    const char* label;
    const char* keys;
    int command;
  } zoom[3] = {{"Zoom in", "Ctrl+=", GUI_COMMAND_ZOOM_IN},
               {"Zoom out", "Ctrl+-", GUI_COMMAND_ZOOM_OUT},
               {"Reset zoom", "Ctrl+0", GUI_COMMAND_ZOOM_RESET}};
  for (const auto& z : zoom) {
    hob_group_item_opts o{};
    o.hint = z.keys;
    // The zoom is a float, so it counts as 100% within 0.01: 1.005 is checked, 1.05 is not.
    o.checked = z.command == GUI_COMMAND_ZOOM_RESET && fabsf(hob_zoom(ctx) - 1.0f) <= 0.01f;
    if (hob_group_item(ctx, z.label, &o)) gui_command_run(ctx, z.command);
  }
  hob_menu_separator(ctx);
  hob_menu_label(ctx, "Drag panel grip (or Ctrl+Alt+drag) to move");
  if (hob_group_item(ctx, "Reset layout", nullptr))
    gui_command_run(ctx, GUI_COMMAND_RESET_PANEL_LAYOUT);
  hob_menu_end(ctx);
}

// Serves what earlier work left in the record: the clipboard notice and the address to open. Each
// is reset once handled, so it happens one time only.
void FrameRequests(hob_ctx* ctx, gui_conn* c) {
  if (c->shell.clipboard_toast != 0) {
    hob_toast_opts o{};
    // Positive means the copy worked, negative that it failed, and 0 that there is nothing to
    // tell.
    bool ok = c->shell.clipboard_toast > 0;
    o.kind = ok ? 2 : 4;
    o.detail = ok ? "display text, not raw data" : nullptr;
    hob_toast(ctx,
              ok ? "Clipboard updated" : "Copy failed: browser clipboard permission unavailable",
              &o);
  }
  c->shell.clipboard_toast = 0;
  // Asks for another frame soon, so progress keeps showing without any input.
  if (c->busy) hob_request_wakeup(ctx, 0.03f);
  if (c->shell.open_url) {
    (void)gui_open_url_checked(c->shell.open_url);
    if (c->shell.open_url_toast[0]) hob_toast(ctx, c->shell.open_url_toast, nullptr);
    // The record owns this heap string; the pointer is nulled after the free so the next frame
    // does not use it again.
    free(c->shell.open_url);
    c->shell.open_url = nullptr;
    c->shell.open_url_toast[0] = 0;
  }
}

}  // namespace

// Limits count bytes, not characters. A name longer than limit needs a limit of at least 3,
// because limit - 3 is unsigned and would wrap below that.
void gui_database_label(const char* name, size_t limit, char* out, size_t cap) {
  size_t len = strlen(name);
  if (len <= limit) {
    gui_copy_text(out, cap, name);
    return;
  }
  // With limit 14 a 20-byte name keeps 11 bytes plus the dots. If byte 11 continues a UTF-8
  // character, the cut moves back to that character's first byte and drops it whole.
  size_t keep = limit - 3;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  snprintf(out, cap, "%.*s...", static_cast<int>(keep), name);
}

void gui_frame_top_bar(hob_ctx* ctx, gui_conn* c, bool disabled) {
  (void)disabled;
  float width = WindowWidth(ctx);
  hob_box_desc row{};
  row.name = "top-bar";
  row.width = {HOB_SIZE_GROW, 1};
  row.height = {HOB_SIZE_FIXED, 42};
  row.gap = width < 940 ? 4 : 6;
  row.padding_x = 8;
  row.cross_align = HOB_ALIGN_CENTER;
  (void)hob_row_begin(ctx, &row);
  if (IconButton(ctx, kSidebarIcon, "Toggle Explorer sidebar (Ctrl+B)"))
    gui_command_run(ctx, GUI_COMMAND_TOGGLE_EXPLORER);
  gui_conn_strip(ctx);
  DatabaseButton(ctx, c, width);
  gui_environment_chip(ctx);
  ModeAndTransaction(ctx, c, width);
  AgentButton(ctx, c);
  PanelsMenu(ctx, c, width);
  if (IconButton(ctx, kCommandIcon, "Commands (Ctrl+P)")) gui_palette_open(ctx);
  if (IconButton(ctx, kThemeIcon, "Switch theme")) gui_theme_picker_open(ctx);
  CentreChildren(ctx);
  hob_close(ctx);
  hob_separator(ctx);
}

// Builds one frame of the window. The order matters: shortcuts may open a modal, the modal
// disables the page, and the dialogs come after the page so they stay usable.
void gui_frame_main(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  FrameRequests(ctx, c);
  // Covers the page up to the status bar, while in_frame_panels lasts until gui_frame_deferred
  // clears it.
  c->shell.inside_frame = 1;
  g_gui.in_frame_panels = 1;
  // A hidden Results 2 cannot stay current, or commands would act on results that are not on
  // screen.
  if (!c->panel_visible[GUI_PANEL_RESULTS2] && c->results_current == 1) c->results_current = 0;
  gui_results_swap(c->results_current);
  gui_shortcuts_handle(ctx);
  // Read after the shortcuts and kept for the whole page, so a modal opened by a key already
  // disables this frame.
  bool disabled = gui_any_modal() != 0;
  if (disabled) {
    gui_completion_close(ctx);
  } else if (c->focus_request >= 0 && c->focus_request < GUI_PANELS) {
    (void)hob_dock_focus(ctx, "workspace", gui_panel_titles[c->focus_request]);
  }
  hob_box_desc page{};
  page.name = "main-window";
  page.width = {HOB_SIZE_GROW, 1};
  page.height = {HOB_SIZE_GROW, 1};
  page.background = HOB_TOKEN(1);
  (void)hob_column_begin(ctx, &page);
  // Popped before the dialogs are drawn; inside this scope they would be disabled together with
  // the page.
  hob_push_disabled(ctx, disabled);
  gui_frame_top_bar(ctx, c, disabled);
  gui_frame_banners(ctx, c);
  gui_results_sync(ctx);
  gui_frame_dock(ctx, c, disabled);
  gui_frame_after_dock(ctx, c);
  gui_frame_status_bar(ctx, c);
  c->shell.inside_frame = 0;
  hob_pop_disabled(ctx);
  hob_close(ctx);
  gui_frame_deferred(ctx, c);
  gui_frame_dialogs(ctx, c);
  // Commands and dialogs may have loaded the other view, so the current one is put back for
  // whatever runs between frames.
  gui_results_swap(c->results_current);
}

// Shows a panel and asks for its focus. Without a context only the record changes, and the waiting
// focus_request is picked up by the next frame; a bad index or a missing target does nothing.
void gui_focus_panel(hob_ctx* ctx, int panel) {
  gui_conn* c = g_gui.target;
  if (!c || panel < 0 || panel >= GUI_PANELS) return;
  if (panel == GUI_PANEL_RESULTS || panel == GUI_PANEL_RESULTS2) {
    c->results_current = panel == GUI_PANEL_RESULTS ? 0 : 1;
    gui_results_swap(c->results_current);
  }
  c->panel_visible[panel] = 1;
  // Zoom on this same panel is kept; zoom on another would hide the panel being focused.
  if (c->zoomed_panel >= 0 && c->zoomed_panel != panel) c->zoomed_panel = -1;
  c->focused_panel = c->focus_request = panel;
  if (!ctx) return;
  (void)hob_dock_focus(ctx, "workspace", gui_panel_titles[panel]);
  // Lets go of the widget that has the focus now, leaving focus_request to place it when the panel
  // is drawn.
  hob_set_focus(ctx, 0);
  hob_request_redraw(ctx);
}
