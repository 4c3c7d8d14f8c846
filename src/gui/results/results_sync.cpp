// Sync scroll of the two Results panels: while both show the same table under the same filter
// and order, scrolling, the selected row and paging of one side follow on the other; otherwise
// the sync bar says why it is paused.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

namespace {

const char* const kNames[2] = {"Results", "Results 2"};

// The working block belongs to whichever view is loaded, so neither results nor results_other
// stands for a fixed panel. With loaded_view 1, view 0 is found in results_other. The pointer is
// good only until the next gui_results_swap, which exchanges the contents of the two blocks.
gui_results* BlockOf(gui_conn* c, int view) {
  return view == c->shell.loaded_view ? &c->results : &c->results_other;
}

// Follows the same rule as BlockOf: active_tab belongs to the loaded view and kept_active_tab to
// the other one.
int SideTab(const gui_conn* c, int view) {
  return view == c->shell.loaded_view ? c->active_tab : c->shell.kept_active_tab;
}

// Packs row and anchor into one number so that a selection change is a single compare. Row 3 with
// anchor 5 gives 3 * 2048 + 6 = 6150; the same row without an anchor (-1) gives 6144.
int Key(int row, int anchor) { return row * 2048 + anchor + 1; }

// The first reason one side cannot follow, or null.
const char* SideCheck(gui_conn* c, int view) {
  int tab = SideTab(c, view);
  if (!gui_is_table_tab(tab) || !c->tabs[tab].in_use)
    return "Sync needs a table in both Results panels.";
  gui_results* r = BlockOf(c, view);
  if (r->view != 0) return "Sync follows the Data view on both sides.";
  if (r->store.local_filter || r->find.on)
    return "Local filters on one side hide rows the other shows.";
  return nullptr;
}

// Looks at the applied WHERE, not the draft, so typing a condition does not pause the sync. A page
// difference is no reason here, because gui_results_sync closes that gap through Follow.
const char* Compare(const gui_tab_slot* a, const gui_tab_slot* b) {
  if (a->index != b->index) return "The two sides show different tables.";
  if (strcmp(a->applied_where, b->applied_where) != 0)
    return "The two sides use different WHERE filters.";
  if (a->sort_col != b->sort_col || a->sort_desc != b->sort_desc)
    return "The two sides use a different order.";
  return nullptr;
}

// True when the page the tab asks for is the one its rows came from; false while a page change is
// still on its way.
bool Loaded(const gui_tab_slot* t) { return t->extra.loaded[0] && t->page == t->extra.loaded_page; }

// Pending edits belong to one tab at a time, so both the count and the owning tab are tested. A
// nonzero override replaces that test and holds the tab plus one.
bool EditsOn(const gui_conn* c, int tab) {
  if (c->sync.pending_edits_override) return c->sync.pending_edits_override - 1 == tab;
  return gui_conn_pending_edits(c) > 0 && c->edits.tab == tab;
}

// Starts a sync from the currently selected side. Its applied and seen values match the shared
// state, so nothing moves there, while -1 on the other side differs from a scroll of 0 or more and
// makes gui_sync_before_grid apply the position on its next draw.
void Seed(gui_conn* c) {
  gui_sync_state* s = &c->sync;
  int v = c->results_current == 1 ? 1 : 0;
  gui_results* r = BlockOf(c, v);
  s->scroll = r->store.scroll[1];
  s->row = r->cur_row;
  s->anchor = r->anchor_row;
  s->view[v].applied_scroll = s->view[v].seen_scroll = s->scroll;
  s->view[v].applied_key = s->view[v].seen_key = Key(s->row, s->anchor);
  s->view[1 - v].applied_scroll = -1;
  s->view[1 - v].applied_key = -1;
}

// The following side opens the leading side's loaded page.
void Follow(hob_ctx* ctx, gui_conn* c, int follower, int page) {
  int before = c->results_current;
  // The browse action works on the loaded view, so the follower is swapped in while its page,
  // cursor and table name are set. The selected side is put back at the end.
  c->results_current = follower;
  gui_results_swap(follower);
  gui_tab_slot* t = &c->tabs[c->active_tab];
  t->page = page;
  c->explorer_cursor = t->index;
  gui_copy_text(c->results_ui.table_to_browse, sizeof(c->results_ui.table_to_browse), t->title);
  gui_post_action(GUI_ACTION_BROWSE_TABLE);
  // Remembers the request so that gui_results_sync does not post it again each frame. The tab is
  // stored plus one, leaving 0 for no request.
  c->sync.followed_tab = c->active_tab + 1;
  c->sync.followed_page = page;
  c->results_current = before;
  gui_results_swap(before);
  if (ctx) hob_request_redraw(ctx);
}

}  // namespace

int gui_side_tab(int view) {
  gui_conn* c = g_gui.target;
  if (!c || (view != 0 && view != 1)) return -1;
  return SideTab(c, view);
}

// Makes the panel that owns the tab the current one. A tab that is not a table tab or not in use
// changes nothing.
void gui_result_side_use(int tab) {
  gui_conn* c = g_gui.target;
  if (!c || !gui_is_table_tab(tab) || !c->tabs[tab].in_use) return;
  (void)gui_results_select(c->tabs[tab].results_view);
}

// Needs Results 2 to be visible and to own at least one table tab; a visible but empty panel is
// not enough.
bool gui_sync_available(const gui_conn* c) {
  if (!c->panel_visible[GUI_PANEL_RESULTS2]) return false;
  for (int t = 1; t <= GUI_TABLE_TABS; ++t)
    if (c->tabs[t].in_use && c->tabs[t].results_view == 1) return true;
  return false;
}

void gui_sync_toggle(gui_conn* c) {
  c->shell.sync_scroll = !c->shell.sync_scroll;
  // Clearing synced makes the next successful gui_results_sync count as a fresh start and seed
  // again. The side selected now leads if the pages differ.
  c->sync.synced = 0;
  c->sync.leading = c->results_current == 1 ? 1 : 0;
}

// Decides the state anew on every call: synced, paused with a message, or waiting for the
// follower's page. It posts at most one browse per call.
void gui_results_sync(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_sync_state* s = &c->sync;
  // Kept before synced is cleared, because only the change from off to on may seed. Seeding on
  // every call would overwrite the shared position with the current side's.
  bool was = s->synced != 0;
  s->message[0] = 0;
  s->synced = 0;
  if (!c->shell.sync_scroll || !gui_sync_available(c)) {
    s->followed_tab = 0;
    return;
  }
  const char* why = SideCheck(c, 0);
  if (!why) why = SideCheck(c, 1);
  int t0 = SideTab(c, 0), t1 = SideTab(c, 1);
  if (!why) why = Compare(&c->tabs[t0], &c->tabs[t1]);
  if (why) {
    gui_copy_text(s->message, sizeof(s->message), why);
    // Forgets the earlier request, so once the reason is gone the same page may be asked for
    // again.
    s->followed_tab = 0;
    return;
  }
  const gui_tab_slot* a = &c->tabs[t0];
  const gui_tab_slot* b = &c->tabs[t1];
  if (Loaded(a) && Loaded(b) && a->extra.loaded_page == b->extra.loaded_page) {
    s->synced = 1;
    s->followed_tab = 0;
    if (!was) {
      if (ctx) hob_request_redraw(ctx);
      Seed(c);
    }
    return;
  }
  int lead = s->leading == 1 ? 1 : 0, follower = 1 - lead;
  int tl = lead == 0 ? t0 : t1, tf = follower == 0 ? t0 : t1;
  const gui_tab_slot* l = &c->tabs[tl];
  const gui_tab_slot* f = &c->tabs[tf];
  // Opening another page would replace the rows the edits belong to, so the follower stays where
  // it is. Pages count from 0 and are shown from 1: loaded_page 2 reads as page 3.
  if (EditsOn(c, tf)) {
    snprintf(s->message, sizeof(s->message),
             "Pending edits keep %s on page %d. Commit or discard them to follow.",
             kNames[follower], f->extra.loaded_page + 1);
  } else if (s->followed_tab == tf + 1 && s->followed_page == l->extra.loaded_page) {
    // The page was already requested and the sides still differ. While busy that is just waiting;
    // once idle, the request has failed, and it is not repeated until the leader shows another
    // page.
    if (!c->busy)
      snprintf(s->message, sizeof(s->message), "%s could not open page %d.", kNames[follower],
               s->followed_page + 1);
  } else if (!c->busy && c->action == 0 && l->page == l->extra.loaded_page &&
             f->page == f->extra.loaded_page) {
    Follow(ctx, c, follower, l->extra.loaded_page);
  }
}

const char* gui_sync_message(void) {
  gui_conn* c = g_gui.target;
  return c ? c->sync.message : "";
}

int gui_sync_synced(void) {
  gui_conn* c = g_gui.target;
  return c ? c->sync.synced : 0;
}

// Tab 3 is stored as 4, and a negative tab stores 0, which gives the decision back to the real
// pending edits.
void gui_sync_test_edits(int tab) {
  if (gui_conn* c = g_gui.target) c->sync.pending_edits_override = tab >= 0 ? tab + 1 : 0;
}

// ---- The exchange around the grid of the drawn view --------------------------------------------

void gui_sync_before_grid(gui_conn* c, int* applied) {
  *applied = 0;
  // The Columns view has its own scroll and rows, so it neither takes nor changes the shared
  // position.
  if (!c->sync.synced || gui_columns_view_active(c)) return;
  gui_sync_state* s = &c->sync;
  gui_sync_view* v = &s->view[c->shell.loaded_view == 1 ? 1 : 0];
  gui_results* r = &c->results;
  // applied_scroll records the last shared value taken, not where the grid ended up, so each
  // shared change is applied once and the user can scroll on afterwards.
  if (s->scroll != v->applied_scroll) {
    v->applied_scroll = s->scroll;
    r->store.scroll[1] = s->scroll;
    r->store.refresh = 1;  // the grid takes the scroll this frame
    *applied = 1;
  }
  int key = Key(s->row, s->anchor);
  if (key != v->applied_key) {
    v->applied_key = key;
    int last = r->rows - 1;
    // Clamps to the rows of this side: shared row 40 on 30 loaded rows selects row 29, and an
    // empty result gives -1.
    r->cur_row = s->row < last ? s->row : last;
    if (s->anchor >= 0 && s->anchor < r->rows) {
      r->anchor_row = s->anchor;
      // The anchor needs a column too; without one, the range starts in the cursor's column.
      if (r->anchor_col < 0) r->anchor_col = r->cur_col;
    } else {
      r->anchor_row = r->anchor_col = -1;
    }
    r->store.follow = 1;
    *applied = 1;
  }
}

void gui_sync_after_grid(hob_ctx* ctx, gui_conn* c, int applied) {
  if (!c->sync.synced || gui_columns_view_active(c)) return;
  gui_sync_state* s = &c->sync;
  gui_sync_view* v = &s->view[c->shell.loaded_view == 1 ? 1 : 0];
  gui_results* r = &c->results;
  float scroll = r->store.scroll[1];
  int key = Key(r->cur_row, r->anchor_row);
  // After an applied frame the grid's position is only recorded, not shared. If the other side
  // stands at 900 and this grid stops at 700, sharing 700 would pull the other side back; instead
  // 700 becomes the seen value and counts as no movement next frame.
  if (!applied) {
    if (scroll != v->seen_scroll) {
      // This side already stands at the new value, so it is marked as applied here and only the
      // other view has to take it.
      v->applied_scroll = s->scroll = scroll;
      if (ctx) hob_request_redraw(ctx);
    }
    if (key != v->seen_key) {
      s->row = r->cur_row;
      s->anchor = r->anchor_row;
      v->applied_key = key;
      if (ctx) hob_request_redraw(ctx);
    }
  }
  v->seen_key = key;
  v->seen_scroll = scroll;
}

// Drawn once per panel, so the text names the opposite one: Results 2 says it follows Results.
// With neither a message nor synced, the follower's page is still being opened.
void gui_sync_bar(hob_ctx* ctx, gui_conn* c) {
  if (!c->shell.sync_scroll || !gui_command_enabled(GUI_COMMAND_SYNC_SCROLL)) return;
  gui_sync_state* s = &c->sync;
  char text[256];
  if (s->message[0])
    gui_copy_text(text, sizeof(text), s->message);
  else if (s->synced)
    snprintf(text, sizeof(text), "Scrolling, row selection and paging follow %s.",
             kNames[c->shell.loaded_view == 1 ? 0 : 1]);
  else
    gui_copy_text(text, sizeof(text), "Opening the same page on both sides...");
  gui_row_begin(ctx);
  hob_chip_opts o{};
  o.icon = "\xEE\x84\x82";
  o.tone = s->message[0] ? 3 : 8;
  o.size = 1;
  hob_chip(ctx, s->message[0] ? "Sync scroll paused" : "Sync scroll on", &o);
  gui_muted_text(ctx, text, 12);
  hob_spacer(ctx);
  hob_button_opts b = gui_small_button(HOB_BUTTON_GHOST, nullptr, nullptr, false);
  if (hob_button(ctx, "Turn off", &b)) gui_command_run(ctx, GUI_COMMAND_SYNC_SCROLL);
  hob_close(ctx);
}
