// The review dialogs that show what is about to happen before anything is sent or run: "Review
// agent context" (what goes to the model provider), "Explain analyze" over the statement that
// executes once, and "Review SQL draft" before a SELECT replaces the draft.
#include <stdlib.h>
#include <string.h>
#include <string>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/writes/writes.h"
#include "hob/editor/hob_editor.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

// Stages work in the target connection's record and shows it in a modal before the user lets it go
// on. The setters copy text into fixed buffers and raise a flag; the review functions return early
// while that flag is clear and otherwise draw the dialog and act on its buttons. Confirming lowers
// the flag and posts an action or, for a SQL draft, hands the text to the draft code. Setters and
// dialogs meet only in g_gui.target and do nothing when it is null.
void gui_analyze_review(const char* sql) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_copy_text(c->analyze_sql, sizeof(c->analyze_sql), sql ? sql : "");
  c->modal[GUI_MODAL_EXPLAIN_ANALYZE] = 1;
}

void gui_explain_analyze_review(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !c->modal[GUI_MODAL_EXPLAIN_ANALYZE]) return;
  hob_modal_opts o{};
  o.width = 720;
  o.description = "One real execution of the statement below";
  // The footer and end calls below belong to a modal that was really begun, so a zero result has
  // to leave before them.
  if (!hob_modal(ctx, "Explain analyze", &c->modal[GUI_MODAL_EXPLAIN_ANALYZE], &o)) return;
  hob_text_style s{};
  s.size = 14;
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(
      ctx,
      "The statement below executes once on the read-only session to measure actual rows and "
      "timings. The result opens in the plan view with measured values beside the estimates; "
      "caches can make a repeated run faster. Cancel (Ctrl+Shift+C) and the query timeout still "
      "apply.",
      &s);
  hob_box_desc area{};
  area.name = "analyze-sql-review";
  area.scroll_y = 1;
  area.width = {HOB_SIZE_GROW, 1};
  // The SQL area shrinks on low windows: a viewport height of 699 gives 65, while 700 gives 140.
  area.height = {HOB_SIZE_FIXED, hob_viewport_size(ctx).y < 700 ? 65.0f : 140.0f};
  (void)hob_box_begin(ctx, &area);
  hob_text_style m{};
  m.size = 13;
  m.font = HOB_FONT_MONO;
  m.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, c->analyze_sql, &m);
  hob_close(ctx);
  hob_modal_footer(ctx);
  if (hob_button(ctx, "Cancel", nullptr)) c->modal[GUI_MODAL_EXPLAIN_ANALYZE] = 0;
  hob_button_opts run{};
  run.variant = 2;
  // A busy connection can still show the dialog but cannot start the run from it.
  run.disabled = c->busy;
  // The click is only remembered here, because the footer and the modal must be ended before the
  // function returns or switches tabs.
  bool once = hob_button(ctx, "Run once", &run) != 0;
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
  if (!once) return;
  // Closed before the post, so a second click cannot post twice.
  c->modal[GUI_MODAL_EXPLAIN_ANALYZE] = 0;
  gui_activate_tab(ctx, gui_query_tab());
  gui_post_action(GUI_ACTION_EXPLAIN_ANALYZE_QUERY);
}

namespace {

void Muted(hob_ctx* ctx, const char* text) {
  hob_text_style s{};
  s.size = 12;
  s.color = HOB_TOKEN(HOB_COL_TEXT_MUTED);
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

// One "name<TAB>value" line of the context summary.
void SummaryRow(hob_ctx* ctx, const char* line, size_t length) {
  // These sizes have to match the array lengths gui_agent_summary_line copies into.
  char name[64], value[512];
  if (!gui_agent_summary_line(line, length, name, value)) return;
  hob_box_desc row{};
  row.gap = 8;
  row.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &row);
  hob_text_style ns{};
  ns.size = 13;
  ns.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  ns.width = {HOB_SIZE_FIXED, 150};
  (void)hob_text_styled(ctx, name, &ns);
  hob_text_style vs{};
  vs.size = 13;
  vs.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, value, &vs);
  hob_close(ctx);
}

// Remembers the focused element when a dialog first shows, and gives it back once it closed.
void FocusReturn(hob_ctx* ctx, gui_conn* c, uint8_t* seen, bool open) {
  // Captured on the opening edge only; on later frames the focus may already be inside the dialog
  // and would overwrite the element to return to.
  if (open && !*seen) c->return_focus = hob_focused_id(ctx);
  // A zero return_focus means nothing is restored, which gui_draft_review uses to send the focus
  // elsewhere.
  if (!open && *seen && c->return_focus) hob_set_focus(ctx, c->return_focus);
  *seen = open;
}

}  // namespace

// Splits at the first tab within length, so later tabs stay in the value. For "Access", a tab and
// "read", length is 11 and n is 6, which leaves 11 - 6 - 1 = 4 characters of value. Without a tab
// it returns false and leaves both buffers untouched.
bool gui_agent_summary_line(const char* line, size_t length, char name[64], char value[512]) {
  const char* tab = static_cast<const char*>(memchr(line, '\t', length));
  if (!tab) return false;
  size_t n = static_cast<size_t>(tab - line);
  // The slice has no terminator of its own, so a temporary string supplies one for the copy.
  gui_copy_text(name, 64, std::string(line, n).c_str());
  gui_copy_text(value, 512, std::string(tab + 1, length - n - 1).c_str());
  return true;
}

// Raising agent_preview_shown is what opens the context dialog, even when a null text is stored as
// an empty one.
void gui_agent_preview(const char* text) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_copy_text(c->agent_preview, sizeof(c->agent_preview), text ? text : "");
  c->agent_preview_shown = 1;
}

// Only fills the rows shown above the exact text; the dialog appears through gui_agent_preview.
void gui_agent_preview_summary(const char* text) {
  if (gui_conn* c = g_gui.target) gui_copy_text(c->agent_summary, sizeof(c->agent_summary), text);
}

void gui_agent_send(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->agent_preview_shown = 0;
  gui_post_action(GUI_ACTION_ASK_AGENT);
}

// Ends the busy state on both outcomes. An error goes to the results message and leaves the
// previous proposal and the dialog flag alone; otherwise the SQL is stored and the draft review
// opens.
void gui_proposal(const char* sql, const char* error) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->busy = 0;
  if (error && error[0]) {
    gui_copy_text(c->results.store.message, sizeof(c->results.store.message), error);
    c->results.store.cancelled = 0;
    return;
  }
  gui_copy_text(c->proposal_sql, sizeof(c->proposal_sql), sql ? sql : "");
  // Zero selects the browsed-table wording in gui_draft_review.
  c->proposal_agent = 0;
  c->modal[GUI_MODAL_REVIEW_DRAFT] = 1;
}

void gui_agent_context_review(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // The modal slot mirrors agent_preview_shown, so it is written here and once more after the
  // buttons had their chance to change it.
  c->modal[GUI_MODAL_AGENT_CONTEXT] = c->agent_preview_shown;
  // Has to come before the early return, since the frame that finds the dialog closed is the one
  // that restores the focus.
  FocusReturn(ctx, c, &c->agent_review_seen, c->agent_preview_shown);
  if (!c->agent_preview_shown) return;
  hob_modal_opts o{};
  o.width = 720;
  o.description =
      "Sent to the model provider. Its tools may then read what this access level allows. No "
      "credentials are sent; check attached SQL for sensitive values.";
  if (hob_modal(ctx, "Review agent context", &c->agent_preview_shown, &o)) {
    const char* p = c->agent_summary;
    // Walks newline-separated rows. With two rows of three characters, p advances by 4 and then by
    // 3 onto the terminator, so the last row needs no newline.
    while (*p) {
      const char* end = strchr(p, '\n');
      size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
      SummaryRow(ctx, p, n);
      p += n + (end ? 1 : 0);
    }
    if (hob_collapsible(ctx, "Exact text sent", &c->agent_raw_open)) {
      hob_editor_opts e{};
      e.read_only = 1;
      e.language = "json";
      e.height = 200;
      (void)hob_editor(ctx, "agent-context-raw", c->agent_preview, sizeof(c->agent_preview), &e);
      hob_collapsible_end(ctx);
    }
    Muted(ctx, c->plan_explain
                   ? "This request includes the displayed plan and SQL. Back cancels; nothing is "
                     "sent until Send. New chat clears retained conversation context."
                   : "Asked for a new chat, provider or access level. Nothing is sent until Send.");
    hob_modal_footer(ctx);
    if (hob_button(ctx, "Back##agent-review", nullptr)) c->agent_preview_shown = 0;
    hob_button_opts send{};
    send.variant = 2;
    bool go = hob_button(ctx, "Send to agent", &send) != 0;
    hob_modal_footer_end(ctx);
    hob_modal_end(ctx);
    if (go) gui_agent_send();
  }
  c->modal[GUI_MODAL_AGENT_CONTEXT] = c->agent_preview_shown;
}

void gui_draft_review(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  uint8_t* open = &c->modal[GUI_MODAL_REVIEW_DRAFT];
  FocusReturn(ctx, c, &c->draft_review_seen, *open);
  if (!*open) return;
  hob_modal_opts o{};
  o.width = 700;
  o.description = c->proposal_agent
                      ? "Agent-proposed SQL, not a verified fix. Review before replacing your "
                        "scratchpad. Nothing runs until Ctrl+Enter."
                      : "A new SELECT from the browsed table, not a rewrite of your draft. "
                        "Loaded-row filters are not included. Nothing runs until Ctrl+Enter.";
  if (!hob_modal(ctx, "Review SQL draft", open, &o)) return;
  hob_box_desc area{};
  area.name = "proposal-scroll";
  area.scroll_y = 1;
  area.width = {HOB_SIZE_GROW, 1};
  area.height = {HOB_SIZE_FIXED, 200};
  (void)hob_box_begin(ctx, &area);
  hob_editor_opts e{};
  e.read_only = 1;
  e.language = "sql";
  e.height = 196;
  (void)hob_editor(ctx, "proposal-sql", c->proposal_sql, sizeof(c->proposal_sql), &e);
  hob_close(ctx);
  Muted(ctx,
        "Replace draft is undoable (Ctrl+Z in the SQL editor). The read-only query safeguards "
        "still apply.");
  hob_modal_footer(ctx);
  if (hob_button(ctx, "Keep my draft", nullptr)) *open = 0;
  bool fresh = hob_button(ctx, "Open in new draft", nullptr) != 0;
  hob_button_opts rep{};
  rep.variant = 2;
  bool replace = hob_button(ctx, "Replace draft", &rep) != 0;
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
  // A refused open leaves the dialog up, so the proposal can still be used after a draft has been
  // closed.
  if (fresh) {
    if (gui_draft_open_text(c->proposal_sql, "")) {
      *open = 0;
      c->return_focus = 0;  // the scratchpad takes the focus
      c->focus_request = GUI_PANEL_SQL;
    } else {
      hob_toast(ctx, "All 32 drafts are open. Close one first.", nullptr);
    }
  }
  if (replace) {
    *open = 0;
    // The drafts record owns this heap copy, so the text of an earlier request is released before
    // its pointer is overwritten.
    free(c->drafts.replace_text);
    c->drafts.replace_text = gui_strdup(c->proposal_sql);
    c->drafts.replace_request = 1;
    // Zero keeps FocusReturn from pulling the focus back to the old element when it next sees the
    // dialog closed.
    c->return_focus = 0;
    c->focus_request = GUI_PANEL_SQL;
  }
}
