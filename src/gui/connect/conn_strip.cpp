// The connection strip (one tab per occupied slot, the new-tab button, the tab-limit menu, Alt
// keys) and the confirmation before closing a tab that still holds work.
#include <stdio.h>
#include <string.h>
#include "gui/connect/connect_state.h"
#include "gui/gui_shell.h"
#include "hob/views/hob_grid.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws the tab row and turns clicks and Alt keys into one pending request, left in
// g_gui.strip_kind and strip_value and not carried out here. Tab records where the shown tab lay
// in the last frame; gui_conn_strip steers the sliding marker by that record at its start, so the
// marker follows a switch a frame later. Keys runs after the pointer widgets and yields to a
// request they made. Closing a tab that needs confirmation goes through close_slot and close_open,
// which gui_conn_close_confirm turns into a close request or drops.
constexpr int kSwitch = 1, kClose = 2, kOpenAnother = 3, kLimit = 5;
const char* const kDot = "\xee\x81\xb6";    // U+E076
const char* const kPlus = "\xee\x84\xbd";   // U+E13D
const char* const kCross = "\xee\x86\xb2";  // U+E1B2

// There is room for one request: a second call replaces the first, and kind 0 means nothing is
// pending.
void Request(int kind, int value) {
  g_gui.strip_kind = kind;
  g_gui.strip_value = value;
}

// The environment colours a tab only at status 1; any other status is muted, even for production.
// Levels other than 1 and 2 count as harmless.
uint32_t DotColor(const gui_conn* c) {
  if (c->status != 1) return HOB_TOKEN(HOB_COL_TEXT_MUTED);
  if (c->env_level == 2) return HOB_TOKEN(HOB_COL_DANGER);
  if (c->env_level == 1) return HOB_TOKEN(HOB_COL_WARNING);
  return HOB_TOKEN(HOB_COL_SUCCESS);
}

void Chips(hob_ctx* ctx, const gui_conn* c) {
  hob_chip_opts o{};
  o.size = 1;
  auto chip = [&](const char* text, uint32_t tone) {
    o.tone = tone;
    hob_chip(ctx, text, &o);
  };
  if (c->status == 3) chip("Connecting", 1);
  if (c->status == 2) chip("Closed", 0);
  // A waiting agent counts only while it runs, a waiting gateway request counts by itself. The
  // chip is left off the shown tab.
  bool approve = (c->agent_running && c->agent_waiting) || c->gateway_waiting > 0;
  if (c != g_gui.shown && approve) chip("Approve", 3);
  if (c->writing) chip("Writing", 4);
  if (c->tx_open) chip("Transaction", 5);
  int edits = gui_conn_pending_edits(c);
  if (edits > 0) {
    char text[32];
    gui_format(text, sizeof(text), "%d edit%s", edits, edits == 1 ? "" : "s");
    chip(text, 3);
  }
}

void Tab(hob_ctx* ctx, int slot, int position, hob_rect visible, float stack_x) {
  gui_conn* c = g_gui.slots[slot];
  // Tabs reuse the same widget names, so the slot number keeps their ids apart. A slot, unlike a
  // position, stays the same when an earlier tab closes. The matching pop is at the end of the
  // function.
  hob_push_id_int(ctx, slot);
  hob_box_desc d{};
  d.name = "conn-tab";
  d.height = hob_size{HOB_SIZE_FIXED, 28};
  d.padding = 6;
  d.gap = 4;
  d.cross_align = HOB_ALIGN_CENTER;
  uint32_t id = hob_row_begin(ctx, &d);
  if (c->status == 3 || c->busy)
    hob_dot_matrix(ctx, 13, nullptr);
  else
    hob_icon(ctx, kDot, 13, DotColor(c));
  char tip[256];
  gui_conn_tab_tooltip(c->detail, position, tip, sizeof(tip));
  const char* text = c->status == 3 ? "Connecting..." : (c->label[0] ? c->label : "New connection");
  char label[48];
  gui_conn_tab_label(text, label, sizeof(label));
  hob_button_opts b{};
  b.variant = HOB_BUTTON_GHOST;
  b.size = HOB_BUTTON_SMALL;
  // Once the marker has a measured tab, it shows the selection; the button's own highlight stands
  // in until then.
  b.selected = c == g_gui.shown && !g_connect.glide_active;
  b.tooltip = tip;
  // The name after ### stays fixed while the label changes. If hob_fmt yields null, the plain
  // label is used.
  char* button = hob_fmt(ctx, "%s###tab-label", label);
  bool clicked = hob_button(ctx, button ? button : label, &b);
  if (clicked) Request(kSwitch, slot);
  Chips(ctx, c);
  b = hob_button_opts{};
  b.variant = HOB_BUTTON_GHOST;
  b.size = HOB_BUTTON_SMALL;
  b.tooltip = "Close connection (its pool and tunnel)";
  bool closed = hob_icon_button(ctx, kCross, &b);
  // Must be read directly after the close button, before another widget becomes the last one; the
  // press test below needs it.
  uint32_t close_id = hob_last_id(ctx);
  if (closed) {
    // The modal flag goes on the shown connection, which may not be the one being closed. No close
    // is requested until the user confirms.
    if (gui_conn_close_needs_confirm(slot)) {
      g_gui.close_slot = slot;
      g_gui.close_open = 1;
      if (g_gui.shown) g_gui.shown->modal[GUI_MODAL_CLOSE_CONN] = 1;
    } else {
      Request(kClose, slot);
    }
  }
  hob_close(ctx);
  // This is the last frame's rectangle. A tab drawn for the first time has none, so it takes no
  // press on its body and places no marker yet.
  hob_prev_rect pr = hob_rect_of(ctx, id);
  hob_rect r = pr.rect;
  hob_vec2 m = hob_mouse_pos(ctx);
  // The right and bottom edges are exclusive, so touching tabs never both match. The check against
  // the visible range stops a tab scrolled out of view from taking presses meant for what is drawn
  // beside the tabs.
  bool inside = pr.known && m.x >= r.x && m.x < r.x + r.w && m.y >= r.y && m.y < r.y + r.h &&
                m.x >= visible.x && m.x < visible.x + visible.w;
  // A press on the close button is that button's, not a switch.
  if (!clicked && !closed && !hob_is_disabled(ctx) && !gui_any_modal() &&
      hob_mouse_pressed(ctx, 0) && inside && hob_hovered_id(ctx) != close_id)
    Request(kSwitch, slot);
  // Example: a tab at x 300 in a stack at x 180 is stored as 120. Scrolling shifts both alike, so
  // it does not set the marker moving.
  if (c == g_gui.shown && pr.known && r.h > 0) {
    g_connect.glide_x = r.x - stack_x;  // the indicator paints relative to the stack
    g_connect.glide_w = r.w;
    g_connect.glide_active = 1;
  }
  hob_pop_id(ctx);
}

// Counts by status, not by tab: a tab at status 2 is in neither number, so the label can show
// fewer than the strip holds.
void LimitMenu(hob_ctx* ctx) {
  int open = 0, connecting = 0;
  for (gui_conn* c : g_gui.slots) {
    open += c && c->status == 1;
    connecting += c && c->status == 3;
  }
  char label[96];
  if (connecting)
    gui_format(label, sizeof(label), "%d of %d tabs open (%d connecting)###conn-limit", open,
               g_gui.limit, connecting);
  else
    gui_format(label, sizeof(label), "%d of %d tabs open###conn-limit", open, g_gui.limit);
  hob_menu_button_opts mo{};
  mo.variant = HOB_BUTTON_GHOST;
  // A closed menu returns here, so hob_menu_end is reached only for an open one.
  if (!hob_menu_button(ctx, label, &mo)) return;
  hob_menu_label(ctx, "Keep at most this many connection tabs open");
  for (int n = 1; n <= 10; ++n) {
    char item[16];
    gui_format(item, sizeof(item), "%d tab%s", n, n == 1 ? "" : "s");
    hob_group_item_opts io{};
    io.checked = n == g_gui.limit;
    if (hob_group_item(ctx, item, &io)) {
      g_gui.limit = n;
      Request(kLimit, n);
    }
  }
  hob_menu_end(ctx);
}

void Keys(hob_ctx* ctx, const int* slots, int count, int shown) {
  // The count check also protects the remainders below from dividing by zero.
  if (hob_is_disabled(ctx) || gui_any_modal() || count == 0) return;
  int choice = -1;
  // Alt+1 to Alt+9 are consumed even when no tab has that position, so the key press goes no
  // further.
  for (int i = 0; i < 9; ++i)
    if (hob_key_pressed(ctx, HOB_KEY_0 + 1 + i, HOB_MOD_ALT)) {
      (void)hob_key_consume(ctx, HOB_KEY_0 + 1 + i, HOB_MOD_ALT);
      if (i < count) choice = slots[i];
    }
  // Here shown is a position in slots, not a slot number. With no tab shown, stepping starts from
  // position 0.
  int from = shown < 0 ? 0 : shown;
  if (hob_key_consume(ctx, HOB_KEY_PAGE_DOWN, HOB_MOD_ALT)) choice = slots[(from + 1) % count];
  // Adding count keeps the value from going negative: from position 0 of 4 it is (0 + 4 - 1) % 4 =
  // 3, the last tab.
  if (hob_key_consume(ctx, HOB_KEY_PAGE_UP, HOB_MOD_ALT))
    choice = slots[(from + count - 1) % count];
  // A pointer request of this frame wins; the key's choice is then dropped though the key was
  // consumed.
  if (choice >= 0 && g_gui.strip_kind == 0) Request(kSwitch, choice);
}

}  // namespace

void gui_conn_tab_tooltip(const char* detail, int position, char* out, size_t cap) {
  const char* base = detail && detail[0] ? detail : "Switch to this connection";
  // Matches the nine digits Keys listens to: position 8 shows Alt+9, position 9 shows no shortcut.
  if (position < 9)
    gui_format(out, cap, "%s (Alt+%d)", base, position + 1);
  else
    gui_format(out, cap, "%s", base);
}

void gui_conn_tab_label(const char* text, char* out, size_t cap) {
  size_t n = strlen(text);
  if (n <= 28) {
    gui_format(out, cap, "%s", text);
    return;
  }
  // text[keep] is the first byte dropped. If it continues a character, the cut moves back to that
  // character's start: a three-byte character at bytes 25 to 27 gives keep = 25 and goes as a
  // whole.
  int keep = 26;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  gui_format(out, cap, "%.*s\xe2\x80\xa6", keep, text);
}

void gui_conn_strip(hob_ctx* ctx) {
  // Packs the occupied slots into positions: with slots 0 and 3 in use, slots is {0, 3}, and shown
  // is 1 when slot 3 is shown. It stays -1 when none is.
  int slots[GUI_SLOTS], count = 0, shown = -1;
  for (int i = 0; i < GUI_SLOTS; ++i) {
    if (!g_gui.slots[i]) continue;
    if (g_gui.slots[i] == g_gui.shown) shown = count;
    slots[count++] = i;
  }
  // The active tab's marker glides to the tab measured in the last frame.
  auto* glide = static_cast<gui_tab_marker*>(hob_frame_alloc(ctx, sizeof(gui_tab_marker)));
  static hob_spring_state s_x, s_w;
  static int s_shown = -1;
  static bool s_placed = false, s_switched = false;
  // A change before the marker has its first place is no switch to animate. As shown is a
  // position, closing an earlier tab counts as a change too.
  if (shown != s_shown) s_switched = s_placed;
  s_shown = shown;
  if (glide) {
    *glide = gui_tab_marker{};
    if (g_connect.glide_active && g_connect.glide_w > 0) {
      // It glides from tab to tab once the newly shown tab is measured. Its first place, and a
      // tab that only moved or changed its width (the layout settling, a resize), it takes at
      // once.
      const bool moving = s_x.velocity != 0.0f || s_w.velocity != 0.0f;
      if (!s_placed || (!s_switched && !moving)) {
        s_x = {g_connect.glide_x, 0.0f};
        s_w = {g_connect.glide_w, 0.0f};
        s_placed = true;
      }
      // In the frame of a switch glide_x still holds the old tab's measurement, so the flag must
      // last until the target really differs. After that the springs' velocity keeps the glide
      // going.
      if (s_x.position != g_connect.glide_x || s_w.position != g_connect.glide_w)
        s_switched = false;
      glide->x = hob_spring(ctx, &s_x, g_connect.glide_x, 0.14f);
      glide->w = hob_spring(ctx, &s_w, g_connect.glide_w, 0.14f);
      glide->shown = 1;
    }
    glide->color = HOB_TOKEN(gui_conn_dot_color());
  }
  hob_box_desc bar{};
  bar.name = "conn-strip-bar";
  bar.height = hob_size{HOB_SIZE_FIXED, 34};
  bar.gap = 4;
  bar.cross_align = HOB_ALIGN_CENTER;
  hob_row_begin(ctx, &bar);
  hob_scroll_opts so{};
  so.name = "conn-tabs-scroll";
  so.horizontal = 1;
  so.height = hob_size{HOB_SIZE_FIXED, 34};
  so.width = hob_size{HOB_SIZE_FIT, 0};
  int32_t scroll = hob_scroll_begin(ctx, &so);
  hob_prev_rect vr = hob_rect_of(ctx, hob_node_at(ctx, scroll) ? hob_node_at(ctx, scroll)->id : 0);
  // Before the scroll area is measured, a huge width keeps tabs from being clipped on the right.
  hob_rect visible{vr.rect.x, vr.rect.y, vr.known ? vr.rect.w : 1e9f, vr.rect.h};
  hob_box_desc stack{};
  stack.name = "conn-strip-stack";
  stack.gap = 4;
  stack.height = hob_size{HOB_SIZE_FIXED, 34};
  stack.cross_align = HOB_ALIGN_CENTER;
  uint32_t stack_id = hob_row_begin(ctx, &stack);
  hob_prev_rect sr = hob_rect_of(ctx, stack_id);
  float stack_x = sr.known ? sr.rect.x : visible.x;
  // The stack row was just opened, so it is the open parent here. Inside Tab the parent would be a
  // tab's row.
  if (hob_node* n = hob_node_at(ctx, hob_open_parent(ctx))) {
    n->render_fn = gui_tab_marker_paint;
    n->render_data = glide;
  }
  bool measured = false;
  for (int i = 0; i < count; ++i) {
    Tab(ctx, slots[i], i, visible, stack_x);
    measured |= g_gui.slots[slots[i]] == g_gui.shown;
  }
  hob_close(ctx);
  hob_scroll_end(ctx);
  hob_button_opts b{};
  b.variant = HOB_BUTTON_GHOST;
  b.size = HOB_BUTTON_SMALL;
  b.tooltip = "Open another connection in a new tab";
  // This kind sets no value of its own, so strip_value is passed back unchanged.
  if (hob_icon_button(ctx, kPlus, &b)) Request(kOpenAnother, g_gui.strip_value);
  LimitMenu(ctx);
  hob_close(ctx);
  // With no tabs the stored measurement belongs to nothing; the marker stays hidden until a tab is
  // measured again.
  if (count == 0 && !measured) g_connect.glide_active = 0;
  Keys(ctx, slots, count, shown);
}

void gui_conn_close_confirm(hob_ctx* ctx) {
  gui_conn* shown = g_gui.shown;
  gui_conn* c = gui_slot(g_gui.close_slot);
  // The connection may vanish while the dialog is up. The request is dropped and the modal flag
  // cleared, so it cannot go on blocking the strip's keys.
  if (!c || !shown) {
    g_gui.close_open = 0;
    g_gui.close_slot = -1;
    if (shown) shown->modal[GUI_MODAL_CLOSE_CONN] = 0;
    return;
  }
  if (!g_gui.close_open) return;
  const char* name = c->label[0] ? c->label : "This connection";
  int edits = gui_conn_pending_edits(c);
  bool running = gui_conn_running(g_gui.close_slot) != 0;
  char text[384];
  const char *title, *confirm;
  // The gravest loss names the dialog: an open transaction with 3 edits gets the rollback text,
  // with the edits covered by its last clause. The final branch catches whatever else needed
  // confirming.
  if (c->tx_open) {
    gui_format(text, sizeof(text),
               "%s has an open transaction. Closing it rolls back everything since Begin%s.", name,
               edits > 0 || running ? " and stops or discards pending work" : "");
    title = "Roll back the open transaction?";
    confirm = "Roll back and close";
  } else if (edits > 0) {
    gui_format(text, sizeof(text),
               "%s has %d uncommitted edit%s%s. Closing the connection discards them; nothing is "
               "written.",
               name, edits, edits == 1 ? "" : "s", running ? " and active work" : "");
    title = "Close connection with pending edits?";
    confirm = "Discard edits and close";
  } else {
    gui_format(text, sizeof(text),
               "%s has active work or an uncommitted structure draft. Closing the connection stops "
               "and discards it.",
               name);
    title = "Close connection with active work?";
    confirm = "Stop and close";
  }
  hob_modal_opts m{};
  m.width = 460;
  // The title can change while the dialog is open, for example when a transaction ends; the part
  // after ### does not.
  char* id = hob_fmt(ctx, "%s###close-conn", title);
  if (hob_modal(ctx, id ? id : title, &g_gui.close_open, &m)) {
    hob_text_style t{};
    (void)hob_text_styled(ctx, text, &t);
    hob_modal_footer(ctx);
    if (hob_button(ctx, "Keep open", nullptr)) g_gui.close_open = 0;
    hob_button_opts b{};
    b.variant = HOB_BUTTON_DANGER;
    if (hob_button(ctx, confirm, &b)) {
      g_gui.close_open = 0;
      // Reads close_slot before the end of the function resets it to -1.
      Request(kClose, g_gui.close_slot);
    }
    hob_modal_footer_end(ctx);
    hob_modal_end(ctx);
  }
  // Copied after the modal and both buttons have run, so a close by any of them reaches the flag
  // in the same frame.
  shown->modal[GUI_MODAL_CLOSE_CONN] = g_gui.close_open;
  if (!g_gui.close_open) g_gui.close_slot = -1;
}
