// The command palette over the command table and the snippets, the header buttons of the dock
// panels, and the two selection-marker painters.
#include <stdio.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/snippet_list.h"
#include "hob/dock/hob_dock.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Lists the enabled commands and the snippets in one palette, and draws the header buttons of
// panels and the markers of tabs and rows. Each palette draw first rebuilds the shared g_palette,
// hands its items to the widget and maps the picked index back through the parallel values, either
// running a command or requesting that a snippet be opened. The entry accessors read the same
// list, so they describe the latest draw. The header buttons work on the panel state of
// g_gui.target, while the two painters depend only on the node and the marker passed as data.
constexpr int kEntries = GUI_COMMAND_COUNT + GUI_SNIPPETS_MAX;
constexpr const char* kSnippetIcon = "\xee\x82\x93";  // U+E093
constexpr const char* kZoomIcon = "\xee\x84\x93";     // U+E113
constexpr const char* kRestoreIcon = "\xee\x84\x9b";  // U+E11B
constexpr const char* kCloseIcon = "\xee\x86\xb2";    // U+E1B2

// The palette's entries of the latest build; process-wide, rebuilt while the palette is drawn.
struct PaletteList {
  // Snippet items point into snippet_labels, so that storage has to stay in place for as long as
  // the items are used.
  hob_palette_item items[kEntries];
  // Parallel to items. Below GUI_COMMAND_COUNT a value is a command id; from there on it is
  // GUI_COMMAND_COUNT plus the snippet index.
  int values[kEntries];
  char snippet_labels[GUI_SNIPPETS_MAX][160];
  int count;
  // The open flag as the previous draw saw it, kept to recognize the first draw of an opening.
  uint8_t was_open;
};
PaletteList g_palette = {};

// The label of these two ids names the state the command would switch to, so it has to be chosen
// again on each build from the connection's flags.
const char* CommandLabel(const gui_conn* c, int id, const char* label) {
  if (id == 97)
    return c->writing ? "Switch to Read-only (stop writes)"
                      : "Switch to Writing (allow confirmed writes)";
  if (id == 105)
    return c->vim_mode ? "Turn off Vim mode in the SQL editor"
                       : "Turn on Vim mode in the SQL editor";
  return label;
}

void BuildEntries(const gui_conn* c) {
  int n = 0;
  for (int id = 0; id < GUI_COMMAND_COUNT; ++id) {
    const gui_command_info* info = gui_command_get(id);
    if (!info || !gui_command_enabled(id)) continue;
    g_palette.items[n] = hob_palette_item{CommandLabel(c, id, info->label), info->icon,
                                          info->category, info->shortcut};
    // The index moves on only here, after both arrays are written, so skipped commands leave no
    // gaps and items[n] always pairs with values[n].
    g_palette.values[n++] = id;
  }
  for (int s = 0; s < gui_snippet_count(); ++s) {
    char* label = g_palette.snippet_labels[s];
    // The precision caps the name at 140 bytes; with the 9 of the prefix and the terminator that
    // is 150, within the 160 of the slot.
    snprintf(label, sizeof(g_palette.snippet_labels[s]), "Snippet: %.140s", gui_snippet_name(s));
    g_palette.items[n] =
        hob_palette_item{label, kSnippetIcon, gui_snippet_shared(s) ? "Shared snippet" : "Snippet",
                         gui_snippet_has_params(s) ? ":params" : nullptr};
    g_palette.values[n++] = GUI_COMMAND_COUNT + s;
  }
  g_palette.count = n;
}

hob_button_opts SmallButton(const char* tooltip) {
  hob_button_opts o{};
  o.variant = HOB_BUTTON_SECONDARY;
  o.size = HOB_BUTTON_SMALL;
  o.tooltip = tooltip;
  return o;
}

bool PanelClosable(hob_ctx* ctx, int panel) {
  hob_dock* dock = hob_dock_get(ctx, "workspace");
  // The slot is found by title, so a missing dock or a title that is not docked both give -1, and
  // the panel then gets no close button.
  int32_t slot = dock ? hob_dock_find_slot(dock, gui_panel_titles[panel]) : -1;
  return slot >= 0 && dock->slots[slot].closable;
}

}  // namespace

void gui_palette_open(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // The focus has to be saved before it is cleared below, or there would be nothing to go back to.
  // Without a context the palette still opens, with 0 saved.
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
  c->modal[GUI_MODAL_PALETTE] = 1;
  if (ctx) hob_set_focus(ctx, 0);
}

void gui_command_palette(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx) return;
  uint8_t* open = &c->modal[GUI_MODAL_PALETTE];
  bool open_at_start = *open != 0;
  if (open_at_start && !g_palette.was_open && c->action == GUI_ACTION_NONE)
    c->action = GUI_ACTION_LIST_SNIPPETS;  // the snippet list is refreshed on every opening
  g_palette.was_open = open_at_start;
  BuildEntries(c);
  int picked = hob_command_palette(ctx, open, g_palette.items, g_palette.count, nullptr, nullptr);
  // Runs in the draw in which the palette closed. It comes before the pick is carried out, so a
  // command that moves the focus itself has the last word; an open snippets modal keeps the focus.
  if (open_at_start && !*open && !c->modal[GUI_MODAL_SNIPPETS]) hob_set_focus(ctx, c->return_focus);
  if (picked < 0 || picked >= g_palette.count) return;
  int value = g_palette.values[picked];
  if (value < GUI_COMMAND_COUNT) {
    gui_command_run(ctx, value);
    return;
  }
  // Undoes the offset of BuildEntries: a value of GUI_COMMAND_COUNT + 2 selects snippet 2.
  gui_snippet_select(value - GUI_COMMAND_COUNT);
  c->action = GUI_ACTION_OPEN_SNIPPET;
}

int gui_palette_entry_count(void) { return g_palette.count; }
const char* gui_palette_entry_label(int i) {
  return i >= 0 && i < g_palette.count ? g_palette.items[i].label : "";
}
const char* gui_palette_entry_shortcut(int i) {
  if (i < 0 || i >= g_palette.count || !g_palette.items[i].shortcut) return "";
  return g_palette.items[i].shortcut;
}
int gui_palette_entry_value(int i) {
  return i >= 0 && i < g_palette.count ? g_palette.values[i] : -1;
}

void gui_panel_zoom(hob_ctx* ctx, int panel) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx || panel < 0 || panel >= GUI_PANELS) return;
  // Taken before the click is handled, so icon, tooltip and effect agree. With panel 2 zoomed, its
  // button sets -1 (no zoom), while the button of panel 1 moves the zoom to 1.
  bool zoomed = c->zoomed_panel == panel;
  // Panels share the same icons, so the panel number keeps their button ids apart.
  hob_push_id_int(ctx, panel);
  hob_button_opts o = SmallButton(zoomed ? "Restore layout (Esc)" : "Zoom panel to fill workspace");
  if (hob_icon_button(ctx, zoomed ? kRestoreIcon : kZoomIcon, &o)) {
    gui_focus_panel(ctx, panel);
    c->zoomed_panel = zoomed ? -1 : panel;
    hob_request_redraw(ctx);
  }
  hob_pop_id(ctx);
}

void gui_panel_header(hob_ctx* ctx, int panel) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx || panel < 0 || panel >= GUI_PANELS) return;
  gui_panel_zoom(ctx, panel);
  if (!PanelClosable(ctx, panel)) return;
  hob_push_id_int(ctx, panel);
  hob_button_opts o = SmallButton("Close panel");
  if (hob_icon_button(ctx, kCloseIcon, &o)) {
    c->panel_visible[panel] = 0;
    // A hidden panel must not stay the zoomed one.
    if (c->zoomed_panel == panel) c->zoomed_panel = -1;
  }
  hob_pop_id(ctx);
}

void gui_tab_marker_paint(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* m = static_cast<const gui_tab_marker*>(data);
  if (!m || !m->shown || m->w <= 0) return;
  hob_rect box{node->x + m->x, node->y + 3, m->w, node->h - 6};
  const float radii[4] = {6, 6, 6, 6};
  hob_draw_rect_border(ctx, box, radii, HOB_TOKEN(3), HOB_TOKEN(8), 1.0f);
  // The underline stops 8 units short of each side: a marker 100 wide gets a line of 84. At 16 or
  // less it takes the full width, since the inset would leave nothing.
  float line = m->w > 16 ? m->w - 16 : m->w;
  const float line_radii[4] = {1, 1, 1, 1};
  hob_draw_rect(ctx, hob_rect{box.x + (box.w - line) / 2, box.y + box.h - 2, line, 2}, line_radii,
                m->color);
}

void gui_row_marker_paint(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* m = static_cast<const gui_row_marker*>(data);
  if (!m || !m->shown || m->h <= 0 || node->w <= 0) return;
  float top = node->y + m->y;
  // Skips a row scrolled wholly out of the node; one that is partly visible is cut by the clip
  // below.
  if (top >= node->y + node->h || top + m->h <= node->y) return;
  hob_push_clip(ctx, hob_rect{node->x, node->y, node->w, node->h});
  const float radii[4] = {6, 6, 6, 6};
  hob_draw_rect(ctx, hob_rect{node->x, top, node->w, m->h}, radii, HOB_TOKEN(26));
  const float bar_radii[4] = {1.25f, 1.25f, 1.25f, 1.25f};
  hob_draw_rect(ctx, hob_rect{node->x, top + 4, 2.5f, m->h - 8}, bar_radii, HOB_TOKEN(35));
  hob_pop_clip(ctx);
}
