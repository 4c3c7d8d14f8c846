// The Agent dock panel: header, chat, approvals, question box with recall, saved chats and notes.
#include <stdio.h>
#include <string.h>

#include "gui/agent/agent.h"
#include "gui/agent/agent_internal.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Builds the Agent panel each frame for the target connection and keeps the state the driver sets
// and reads. gui_agent_panel draws the header, then one body: the gateway view, saved chats, the
// settings form or the chat. Clicks do little themselves: they change the connection's agent
// record and store one action code in the connection, and the getters at the end hand out the
// details that go with it. Approvals run the other way: the gui_agent_approval functions fill the
// record and set pending, the chat shows the request, and the answer goes back as a stored action.
constexpr const char* kAgentIcon = "\xee\x86\x9e";    // U+E19E
constexpr const char* kGatewayIcon = "\xee\x8d\xbf";  // U+E37F
constexpr const char* kChatsIcon = "\xee\x87\xb5";    // U+E1F5
constexpr const char* kNewIcon = "\xee\x90\x8c";      // U+E40C
constexpr const char* kGearIcon = "\xee\x85\x94";     // U+E154
constexpr const char* kBackIcon = "\xee\x81\x88";     // U+E048
constexpr const char* kRetryIcon = "\xee\x85\x88";    // U+E148
constexpr const char* kHealthIcon = "\xee\x80\xb8";   // U+E038
// Zero means nothing is waiting. There is room for one code, so a later gui_agent_ask replaces it.
int g_deferred;  // an action stored once the settings save was taken

// Indexed by the provider number from 0 to 8, so the order matters. Footer also relies on 0 being
// ChatGPT.
const char* const kShortNames[] = {"ChatGPT",    "OpenAI API",   "Codex CLI",
                                   "Claude API", "Antigravity",  "Bedrock",
                                   "Local",      "OpenCode Zen", "OpenCode Go"};

void Row(hob_ctx* ctx, float gap = 8) {
  hob_box_desc d{};
  d.gap = gap;
  d.cross_align = HOB_ALIGN_CENTER;
  d.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &d);
}

bool IconButton(hob_ctx* ctx, const char* icon, const char* tip, bool selected, bool disabled) {
  hob_button_opts o = gui_small_button(HOB_BUTTON_GHOST, nullptr, tip, disabled);
  o.selected = selected;
  return hob_icon_button(ctx, icon, &o) != 0;
}

void Header(hob_ctx* ctx, gui_conn* c) {
  gui_agent_record* a = &c->agent;
  bool ready = gui_agent_ready() != 0;
  Row(ctx, 6);
  (void)hob_icon(ctx, kAgentIcon, 16, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  // The provider button opens the settings, so it gives way to a plain title when the form already
  // shows.
  if (ready && !a->settings_open) {
    hob_button_opts o =
        gui_small_button(HOB_BUTTON_GHOST, nullptr, "Change provider or access level", false);
    // A provider outside the table falls back to entry 0, which keeps the lookup below in range.
    int p = a->provider >= 0 && a->provider <= 8 ? a->provider : 0;
    if (hob_button(ctx, kShortNames[p], &o)) {
      // Gateway, chats and settings share the panel's body, so opening one closes the others. The
      // gateway is drawn before the other two and would hide the form if left on.
      a->settings_open = 1;
      a->chats_open = 0;
      gui_gateway_show(0);
    }
  } else {
    gui_agent_text(ctx, "Agent", 13, HOB_TOKEN(HOB_COL_TEXT));
  }
  hob_spacer(ctx);
  // Collects the code from the two buttons below, so that gui_agent_ask runs after the view flags
  // have changed.
  int asked = 0;
  bool gateway = gui_gateway_shown() != 0;
  if (IconButton(ctx, kGatewayIcon, "MCP gateway for outside agents", gateway, false)) {
    gui_gateway_show(!gateway);
    a->chats_open = 0;
    // gateway still holds the state from before the click, so the refresh is asked for only on
    // opening.
    if (!gateway) asked = GUI_ACTION_REFRESH_GATEWAY;
  }
  if (IconButton(ctx, kChatsIcon, "Saved chats", a->chats_open, false)) {
    a->chats_open = !a->chats_open;
    gui_gateway_show(0);
    // Here the flag is already flipped, so the list is fetched on opening and not on closing.
    if (a->chats_open) asked = GUI_ACTION_LIST_CHATS;
  }
  if (asked) gui_agent_ask(asked);
  const char* new_tip = c->agent_running ? "The agent is answering: stop it for a new chat"
                                         : "New chat for this connection";
  // Disabled during an answer, since the reset would clear the chat that the answer is being added
  // to.
  if (IconButton(ctx, kNewIcon, new_tip, false, c->agent_running)) {
    gui_agent_reset();
    a->chats_open = 0;
    gui_agent_store(GUI_ACTION_NEW_CHAT);
  }
  if (IconButton(ctx, kGearIcon, "Agent settings", a->settings_open, false)) {
    // Closing the form is what saves it. The test must come before the flip, or opening would save
    // instead.
    if (a->settings_open) gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
    a->settings_open = !a->settings_open;
    a->chats_open = 0;
    gui_gateway_show(0);
  }
  gui_panel_header(ctx, GUI_PANEL_AGENT);
  hob_close(ctx);
}

// One saved chat's card: its title and subtitle, Open, and Delete, which asks once on the card
// before the chat goes.
void ChatCard(hob_ctx* ctx, gui_conn* c, int i) {
  gui_agent_record* a = &c->agent;
  char id[32];
  snprintf(id, sizeof(id), "agent-chat-%d", i);
  // The cards use the same labels, so each needs its own id scope.
  hob_push_id(ctx, id);
  gui_agent_card(ctx);
  gui_agent_text(ctx, a->chat_title[i], 13, HOB_TOKEN(HOB_COL_TEXT));
  gui_agent_text(ctx, a->chat_subtitle[i], 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  const bool running = c->agent_running != 0;
  // delete_armed is the index plus one, so that zero can mean none: chat 0 is armed as 1. Only one
  // card can ask at a time.
  if (a->delete_armed == i + 1) {
    gui_agent_text(ctx, "Delete this saved chat? The open chat stays on screen.", 12,
                   HOB_TOKEN(HOB_COL_TEXT));
    Row(ctx);
    if (gui_agent_button(ctx, "Delete chat", HOB_BUTTON_DANGER, running,
                         running ? "The agent is answering: stop it to delete a chat" : nullptr)) {
      a->delete_armed = 0;
      // Set before the action is stored; gui_agent_chat_selected returns it to whoever carries the
      // action out.
      a->chat_picked = i;
      gui_agent_store(GUI_ACTION_DELETE_SAVED_CHAT);
    }
    hob_button_opts o{};
    o.size = HOB_BUTTON_SMALL;
    if (hob_button(ctx, "Cancel##agent-delete", &o)) a->delete_armed = 0;
    hob_close(ctx);
  } else {
    Row(ctx);
    if (gui_agent_button(ctx, "Open", HOB_BUTTON_OUTLINE, running,
                         running ? "The agent is answering: stop it to open a chat" : nullptr)) {
      a->chat_picked = i;
      // Leaves the list, so that the opened chat is what the panel shows next.
      a->chats_open = 0;
      gui_agent_store(GUI_ACTION_OPEN_SAVED_CHAT);
    }
    if (gui_agent_button(ctx, "Delete", HOB_BUTTON_OUTLINE, running,
                         running ? "The agent is answering: stop it to delete a chat" : nullptr)) {
      a->delete_armed = i + 1;
      // Arming one delete disarms Clear history, and the other way round below, so only one
      // question is open at once.
      a->clear_armed = 0;
    }
    hob_close(ctx);
  }
  hob_card_end(ctx);
  hob_pop_id(ctx);
}

void SavedChats(hob_ctx* ctx, gui_conn* c) {
  gui_agent_record* a = &c->agent;
  hob_scroll_opts so{};
  so.name = "agent-chats";
  so.gap = 8;
  (void)hob_scroll_begin(ctx, &so);
  Row(ctx);
  gui_agent_text(ctx, "Chats on this connection", 13, HOB_TOKEN(HOB_COL_TEXT));
  if (IconButton(ctx, kBackIcon, "Back", false, false)) a->chats_open = 0;
  hob_close(ctx);
  // A status text takes the place of the hint for an empty list, so a list that is loading or has
  // failed does not read as having no chats.
  if (a->chat_status[0])
    gui_agent_text(ctx, a->chat_status, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  else if (a->chat_count == 0)
    gui_agent_text(ctx,
                   "No saved chats yet. Each answered chat is saved here, newest first, up to 50 "
                   "per connection.",
                   12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  for (int i = 0; i < a->chat_count; ++i) ChatCard(ctx, c, i);
  if (a->chat_count > 0) {
    if (!a->clear_armed) {
      hob_button_opts o{};
      o.size = HOB_BUTTON_SMALL;
      o.variant = HOB_BUTTON_OUTLINE;
      if (hob_button(ctx, "Clear history", &o)) {
        a->clear_armed = 1;
        a->delete_armed = 0;
      }
    } else {
      char line[160];
      snprintf(line, sizeof(line),
               "Delete %d saved chat%s of this connection? The open chat stays on screen.",
               a->chat_count, a->chat_count == 1 ? "" : "s");
      gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_TEXT));
      Row(ctx);
      if (gui_agent_button(ctx, "Delete chats", HOB_BUTTON_DANGER, false, nullptr)) {
        // Disarmed before the action is stored, so the question does not stay open over the
        // cleared list.
        a->clear_armed = 0;
        gui_agent_store(GUI_ACTION_CLEAR_CHATS);
      }
      hob_button_opts o{};
      o.size = HOB_BUTTON_SMALL;
      if (hob_button(ctx, "Cancel##agent-clear", &o)) a->clear_armed = 0;
      hob_close(ctx);
    }
  }
  hob_separator(ctx);
  gui_agent_text(ctx, "Agent notes on this connection", 13, HOB_TOKEN(HOB_COL_TEXT));
  if (a->note_count == 0)
    gui_agent_text(ctx,
                   "None yet. The agent saves facts it had to discover, such as where a metric "
                   "lives, and reads them in later chats.",
                   12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  for (int i = 0; i < a->note_count; ++i) {
    char line[320];
    // gui_agent_note_add limits a note to 304 bytes, which leaves room in line for the number, the
    // dot and the space.
    snprintf(line, sizeof(line), "%d. %s", i + 1, a->notes[i]);
    gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_TEXT));
  }
  if (a->note_count > 0 && gui_agent_button(ctx, "Clear notes", HOB_BUTTON_OUTLINE, false, nullptr))
    gui_agent_store(GUI_ACTION_CLEAR_AGENT_NOTES);
  hob_scroll_end(ctx);
}

// Ends a read approval: 1 runs the query, 0 refuses it and 2 refuses it after its SQL was opened
// as a draft. reads_turn extends a yes to the rest of the turn. The feedback is left in place,
// since gui_agent_feedback is read after the answer.
void Answer(gui_conn* c, int answer, int reads_turn) {
  gui_agent_record* a = &c->agent;
  a->answer = answer;
  a->reads_turn = reads_turn != 0;
  // Cleared at once, so the card is gone on the next frame and cannot be answered twice.
  a->pending = 0;
  c->agent_waiting = 0;
  gui_agent_store(GUI_ACTION_ANSWER_AGENT_APPROVAL);
}

void WriteApproval(hob_ctx* ctx, gui_conn* c) {
  gui_agent_record* a = &c->agent;
  gui_write_confirm_args w{};
  w.who = "The agent";
  // The connection's label stands in when the agent record has no name.
  w.name = a->name[0] ? a->name : c->label;
  w.reason = a->w.reason;
  w.impact = a->w.impact;
  w.impact_error = a->w.impact_error;
  w.transaction_note = a->w.transaction_note;
  w.phrase = a->w.phrase;
  w.masked_column = a->w.masked_column;
  w.statement = a->statement;
  w.typed = a->w.typed;
  w.parameterised = a->w.parameterised;
  // Passed as a pointer to the connection's own parameters, so that edits last from frame to frame
  // while the dialog is rebuilt.
  w.params = &c->agent_params;
  w.feedback = a->feedback;
  w.dialect = c->dialect;
  w.slot = -1;
  w.production = a->production;
  int r = gui_write_confirm_dialog(ctx, &w);
  // -1 means nothing was chosen this frame, so the approval goes on waiting.
  if (r == -1) return;
  a->answer = r;
  // A write's answer never lets later reads run without asking.
  a->reads_turn = 0;
  // 3 asks for a new count and decides nothing, so the approval stays pending. The counting flag
  // tells gui_agent_approval to keep the typed text, feedback and parameters when the same write
  // comes back.
  if (r == 3) c->agent_params.counting = 1;
  if (r != 3) {
    a->pending = 0;
    c->agent_waiting = 0;
  }
  gui_agent_store(GUI_ACTION_ANSWER_AGENT_APPROVAL);
}

void ReadApproval(hob_ctx* ctx, gui_conn* c) {
  gui_agent_record* a = &c->agent;
  gui_agent_card(ctx);
  hob_chip_opts chip{};
  chip.tone = 3;
  hob_chip(ctx, "The agent wants to run a query", &chip);
  char line[160];
  snprintf(line, sizeof(line), "%s, tool call %d of at most %d", a->tool, a->call, a->limit);
  gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  hob_code_block_opts co{};
  co.language = "sql";
  co.max_height = 220;
  hob_code_block(ctx, "agent-wait-sql", a->statement, &co);
  // Typed straight into the record, so the text goes along with whichever button is pressed.
  hob_text_field_opts fo{};
  fo.placeholder = "Why not? (optional, tells the agent)";
  (void)hob_text_field(ctx, "read-feedback", a->feedback, sizeof(a->feedback), &fo);
  Row(ctx);
  if (gui_agent_button(ctx, "Run once", HOB_BUTTON_PRIMARY, false,
                       "Read-only; at most 200 rows go to the model"))
    Answer(c, 1, 0);
  // On a production connection each read has to be approved on its own.
  if (!a->production &&
      gui_agent_button(ctx, "Allow reads this turn", HOB_BUTTON_OUTLINE, false,
                       "Run this and the rest of this answer's reads without asking"))
    Answer(c, 1, 1);
  if (gui_agent_button(ctx, "Refuse", HOB_BUTTON_OUTLINE, false, nullptr)) Answer(c, 0, 0);
  // Offered for the two tools whose statement makes sense to run by hand.
  if ((strcmp(a->tool, "run_query") == 0 || strcmp(a->tool, "render_chart") == 0) &&
      gui_agent_button(ctx, "Open in SQL draft", HOB_BUTTON_GHOST, false,
                       "Refuse it and open the SQL for you to review and run yourself")) {
    c->return_focus = hob_focused_id(ctx);
    // The SQL is handed over before Answer stores the action, while the statement still belongs to
    // this request.
    gui_agent_open_proposal(c, a->statement);
    Answer(c, 2, 0);
  }
  hob_close(ctx);
  hob_card_end(ctx);
}

// Up and Down in the question box walk the recent questions.
void Recall(hob_ctx* ctx, gui_conn* c, uint32_t id) {
  // recall counts back from the newest question, with 0 for none: of 5 questions, 1 shows
  // questions[4] and 2 shows questions[3].
  gui_agent_record* a = &c->agent;
  int n = c->question_count;
  // True only while the box still holds the recalled text unchanged. After an edit, Up and Down go
  // back to moving the caret. The range is tested first, as it guards the index.
  bool shows_recalled =
      a->recall > 0 && a->recall <= n && strcmp(c->question, c->questions[n - a->recall]) == 0;
  // Stops at the oldest question, and never replaces text the user has typed.
  if (hob_key_pressed(ctx, HOB_KEY_UP, 0) && (!c->question[0] || shows_recalled) && a->recall < n) {
    ++a->recall;
    gui_copy_text(c->question, sizeof(c->question), c->questions[n - a->recall]);
    // The buffer was changed from outside the field, so the field's own editing state has to be
    // reset to match.
    hob_text_field_reset(ctx, id, c->question);
  } else if (hob_key_pressed(ctx, HOB_KEY_DOWN, 0) && shows_recalled) {
    --a->recall;
    // Down from the newest question leaves the box empty again.
    if (a->recall == 0)
      c->question[0] = 0;
    else
      gui_copy_text(c->question, sizeof(c->question), c->questions[n - a->recall]);
    hob_text_field_reset(ctx, id, c->question);
  }
}

// Counts typed newlines only, not wrapped lines, and keeps the result between 3 and 8: an empty
// box gives 3, four newlines give 5 and twenty give 8. The count stops early on long text.
int QuestionLines(const char* text) {
  int lines = 1;
  for (const char* p = text; *p && lines < 8; ++p) lines += *p == '\n';
  return lines < 3 ? 3 : lines;
}

void QuestionBox(hob_ctx* ctx, gui_conn* c) {
  gui_agent_record* a = &c->agent;
  uint32_t id = hob_id(ctx, "agent-question");
  // The box is disabled during an answer, so a focus request waits until it can be met.
  bool want = c->focus_request == GUI_PANEL_AGENT && !c->agent_running;
  if (want) hob_set_focus(ctx, id);
  // Runs before the text area is built, so a recalled question is already drawn in this frame.
  if (hob_focused_id(ctx) == id) Recall(ctx, c, id);
  hob_text_field_opts fo{};
  fo.placeholder = "Ask about this database...";
  fo.disabled = c->agent_running;
  // Between 74 for three lines and 174 for eight.
  fo.height = (float)(14 + 20 * QuestionLines(c->question));
  // Enter asks at its place among the frame's keys: what was typed before it is in the question.
  fo.submit_on_enter = 1;
  uint32_t r = hob_text_area(ctx, "agent-question", c->question, sizeof(c->question), &fo);
  // Enter does not pass through the Ask button, so the check that disables the button is repeated
  // here.
  if ((r & HOB_TEXT_SUBMITTED) && gui_command_enabled(GUI_COMMAND_ASK_AGENT))
    gui_command_run(ctx, GUI_COMMAND_ASK_AGENT);
  // The request stays until the box holds the focus at the end of its build: while the dock
  // brings the panel forward its content may not take input for a frame.
  if (want && hob_focused_id(ctx) == id) c->focus_request = -1;
  if (r & HOB_TEXT_FOCUS_GAINED) c->focused_panel = GUI_PANEL_AGENT;
  Row(ctx);
  hob_toggle_opts to{};
  to.disabled = c->agent_running;
  (void)hob_checkbox(ctx, "Attach editor context", &a->share, &to);
  hob_spacer(ctx);
  if (!c->agent_running) {
    const char* tip = a->access > 0
                          ? "Ask the agent for a performance health check: slow statements, "
                            "locks, indexes, table health"
                          : "Performance health check (needs Schema access)";
    if (IconButton(ctx, kHealthIcon, tip, false,
                   !gui_command_enabled(GUI_COMMAND_AGENT_HEALTH_CHECK))) {
      gui_command_run(ctx, GUI_COMMAND_AGENT_HEALTH_CHECK);
    }
  }
  // Stop takes the place of Ask, so only one of them is on screen.
  if (c->agent_running) {
    if (gui_agent_button(ctx, "Stop", HOB_BUTTON_OUTLINE, false, "Stop the agent's answer"))
      gui_agent_store(GUI_ACTION_CANCEL_AGENT_TURN);
  } else {
    hob_button_opts o{};
    o.variant = HOB_BUTTON_PRIMARY;
    o.size = HOB_BUTTON_SMALL;
    o.disabled = !gui_command_enabled(GUI_COMMAND_ASK_AGENT);
    o.tooltip = "Ask the agent; Shift+Enter starts a new line";
    o.shortcut = "Enter";
    if (hob_button(ctx, "Ask", &o)) {
      gui_command_run(ctx, GUI_COMMAND_ASK_AGENT);
    }
  }
  hob_close(ctx);
}

void Footer(hob_ctx* ctx, gui_conn* c) {
  gui_agent_record* a = &c->agent;
  static const char* const kShares[] = {
      "nothing", "schema", "schema, queries after you approve each", "schema and query results"};
  // A level outside the table is shown as 0, "nothing".
  int level = a->access >= 0 && a->access <= 3 ? a->access : 0;
  Row(ctx, 4);
  char line[96];
  snprintf(line, sizeof(line), "Shares %s", kShares[level]);
  gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
  // Offered below level 2 and never on production. It goes straight to 3, so queries then run
  // without approval of each; saving makes the new level known outside the panel.
  if (level < 2 && !a->production && hob_link(ctx, "Allow queries")) {
    a->access = 3;
    gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
  }
  if (a->provider == 0) {
    gui_agent_text(ctx, "/ Using ChatGPT plan", 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    if (hob_link(ctx, "Manage usage")) gui_agent_store(GUI_ACTION_OPEN_USAGE_PAGE);
  }
  hob_close(ctx);
}

// Items far outside the visible part of the chat keep their place with an empty box of the height
// they had, so a long chat costs a frame about as much as the few items on screen. An item not
// laid out yet stands in at a small height until it scrolls near when it lies past one below the
// view or, as the chat opens at its end, before its last items.
constexpr int kFirstDrawn = 24;

void Items(hob_ctx* ctx, gui_agent_record* a) {
  // Positions come from the previous frame, since this frame's layout is not done yet.
  hob_prev_rect view = hob_rect_of(ctx, hob_id(ctx, "agent-progress"));
  // One view height of margin on both sides: a view at 100 with height 600 keeps items between
  // -500 and 1300 drawn, so a scroll does not meet empty boxes at once.
  float top = view.rect.y - view.rect.h, bottom = view.rect.y + 2 * view.rect.h;
  bool past = false;
  for (int i = 0; i < a->count; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "agent-item-%d", i);
    hob_prev_rect prev = hob_rect_of(ctx, hob_id(ctx, name));
    // The last item is drawn wherever it lies, as it is the one that can still grow.
    bool last = i == a->count - 1;
    bool seen = view.known && view.rect.h > 0;
    // A known item is skipped when its old place is outside the margin, provided the view's own
    // place is known. An unknown one is skipped after an item below the margin, or before the last
    // 24: of 100 new items, 0 to 75 start as empty boxes.
    bool off =
        !last && (prev.known ? seen && (prev.rect.y + prev.rect.h < top || prev.rect.y > bottom)
                             : past || i < a->count - kFirstDrawn);
    // Items are stacked in order, so once one lies below the margin, the ones after it do too.
    if (prev.known && prev.rect.y > bottom) past = true;
    if (!off) {
      gui_agent_item_draw(ctx, i);
      continue;
    }
    // The box takes the item's own name, so its place is known on the next frame and the item is
    // drawn again when it comes near. Keeping the old height stops the content from jumping.
    hob_box_desc d{};
    d.name = name;
    d.width = {HOB_SIZE_GROW, 1};
    d.height = {HOB_SIZE_FIXED, prev.known && prev.rect.h > 0 ? prev.rect.h : 48};
    (void)hob_column_begin(ctx, &d);
    hob_close(ctx);
  }
}

void Chat(hob_ctx* ctx, gui_conn* c) {
  gui_agent_record* a = &c->agent;
  if (a->welcome) {
    gui_agent_card(ctx);
    gui_agent_text(ctx, "You're using your ChatGPT plan", 13, HOB_TOKEN(HOB_COL_TEXT));
    gui_agent_text(ctx,
                   "Eligible agent requests in Vantel use your ChatGPT plan. Manage usage and "
                   "limits in ChatGPT settings.",
                   12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    hob_button_opts o{};
    o.variant = HOB_BUTTON_PRIMARY;
    o.size = HOB_BUTTON_SMALL;
    if (hob_button(ctx, "Got it", &o)) {
      a->welcome = 0;
      gui_agent_store(GUI_ACTION_AGENT_WELCOMED);
    }
    hob_card_end(ctx);
  }
  // Asked before the content is rebuilt, because new text moves the end away from a reader who was
  // there. Within 48 of the end counts as being there.
  bool at_end = hob_scroll_at_end(ctx, "agent-progress", 48) != 0;
  hob_scroll_opts so{};
  so.name = "agent-progress";
  so.gap = 10;
  (void)hob_scroll_begin(ctx, &so);
  if (a->count == 0) {
    gui_agent_text(ctx,
                   "Ask about this database. The agent picks its own tools; each call and its "
                   "result appears here. It can draft SQL, and every change it wants waits here "
                   "for your approval.",
                   13, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
    hob_button_opts o{};
    o.size = HOB_BUTTON_SMALL;
    o.variant = HOB_BUTTON_OUTLINE;
    o.disabled = !gui_command_enabled(GUI_COMMAND_AGENT_HEALTH_CHECK);
    if (hob_button(ctx, "Run a performance health check", &o)) {
      gui_command_run(ctx, GUI_COMMAND_AGENT_HEALTH_CHECK);
    }
  }
  Items(ctx, a);
  // A request left pending after the turn has ended is not shown.
  if (a->pending && c->agent_running) {
    if (a->write)
      WriteApproval(ctx, c);
    else
      ReadApproval(ctx, c);
  }
  if (a->final_message[0]) gui_agent_text(ctx, a->final_message, 12, HOB_TOKEN(HOB_COL_DANGER));
  // last_typed is off after a plan explanation, whose question was not typed and so cannot be
  // repeated from the list.
  if (!c->agent_running && c->question_count > 0 && a->last_typed) {
    bool off = c->busy || !gui_agent_ready();
    if (IconButton(ctx, kRetryIcon, "Ask the last question again", false, off)) {
      // The command asks what is in the box, so the last question is put there first.
      gui_copy_text(c->question, sizeof(c->question), c->questions[c->question_count - 1]);
      gui_command_run(ctx, GUI_COMMAND_ASK_AGENT);
    }
  }
  hob_scroll_end(ctx);
  // scroll_end always jumps; changed follows new content only if the reader was at the end, so
  // someone reading further up is left alone. The large number just means past any content.
  if (a->scroll_end || (a->changed && at_end)) hob_scroll_set_y(ctx, "agent-progress", 1e9f);
  // Cleared after use, or the chat would be pulled to its end on every frame.
  a->scroll_end = a->changed = 0;
  QuestionBox(ctx, c);
  Footer(ctx, c);
}

}  // namespace

// Opens the card only; the caller has to close it with hob_card_end.
void gui_agent_card(hob_ctx* ctx) {
  hob_card_opts card{};
  card.padding = 12;
  card.gap = 8;
  card.width = {HOB_SIZE_GROW, 1};
  card.flat = 1;
  (void)hob_card(ctx, &card);
}

// Must run while c->question still holds the text, since that is what goes into the chat. A plan
// explanation gets a fixed line instead.
void gui_agent_turn_start(gui_conn* c) {  // c is the target
  gui_agent_record* a = &c->agent;
  a->final_message[0] = 0;
  a->last_typed = !c->plan_explain;
  a->recall = 0;
  gui_agent_add(GUI_ITEM_QUESTION, -1, 1, "", "",
                c->plan_explain ? "Explain the displayed database plan" : c->question);
  a->scroll_end = 1;
}

void gui_agent_store(int code) {
  // There is one slot per connection, so a code stored later in the same frame replaces the
  // earlier one.
  if (gui_conn* c = g_gui.target) c->action = code;
}

void gui_agent_ask(int code) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // In both cases the settings form is what the panel shows, so its values are saved first. The
  // requested code waits in g_deferred until gui_agent_panel finds the action slot empty again.
  if (c->agent.settings_open || !gui_agent_ready()) {
    gui_agent_store(GUI_ACTION_SAVE_AGENT_SETTINGS);
    g_deferred = code;
  } else {
    gui_agent_store(code);
  }
  // Comes last, as the test above needs the old value.
  c->agent.settings_open = 0;
}

int gui_agent_button(hob_ctx* ctx, const char* label, uint32_t variant, bool disabled,
                     const char* tooltip) {
  hob_button_opts o{};
  o.variant = variant;
  o.size = HOB_BUTTON_SMALL;
  o.disabled = disabled;
  o.tooltip = tooltip;
  return hob_button(ctx, label, &o);
}

// The first obstacle wins: a disconnected tab is told to connect, even if write mode is off as
// well. Proposal uses the text as the button's tooltip.
const char* gui_agent_review_held(const gui_conn* c) {
  if (c->status != 1) return "Connect the tab to review it.";
  if (!c->writing) return "Switch to Writing to review it.";
  if (c->busy) return "Wait for the running statement to end.";
  return nullptr;
}

void gui_agent_open_proposal(gui_conn* c, const char* sql) {
  // Copied into the connection, so the review does not depend on the item or approval the SQL came
  // from.
  gui_copy_text(c->proposal_sql, sizeof(c->proposal_sql), sql ? sql : "");
  c->proposal_agent = 1;
  c->modal[GUI_MODAL_REVIEW_DRAFT] = 1;
}

void gui_agent_panel(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  gui_agent_record* a = &c->agent;
  // gui_agent_show has no drawing context, so it leaves a request that is met once here, on the
  // next build.
  if (a->show_request) {
    a->show_request = 0;
    gui_activate_tab(ctx, gui_query_tab());
  }
  // Waits for an empty slot, so the settings save stored by gui_agent_ask is taken first and not
  // overwritten.
  if (g_deferred && !c->action) {
    c->action = g_deferred;
    g_deferred = 0;
  }
  hob_box_desc body{};
  body.name = "agent-body";
  body.padding = 12;
  body.gap = 8;
  body.width = {HOB_SIZE_GROW, 1};
  body.height = {HOB_SIZE_GROW, 1};
  body.background = HOB_TOKEN(HOB_COL_SURFACE);
  (void)hob_column_begin(ctx, &body);
  Header(ctx, c);
  // The order sets which view wins when several flags are on: gateway, saved chats, settings, then
  // chat. An agent that is not ready gets the form even if nobody opened it.
  if (gui_gateway_shown()) {
    gui_gateway_view(ctx);
  } else if (a->chats_open) {
    SavedChats(ctx, c);
  } else if (a->settings_open || !gui_agent_ready()) {
    hob_scroll_opts so{};
    so.name = "agent-settings";
    so.gap = 10;
    (void)hob_scroll_begin(ctx, &so);
    gui_agent_settings_form(ctx);
    hob_scroll_end(ctx);
  } else {
    Chat(ctx, c);
  }
  // Without the question box on screen there is nothing to focus; the request ends here.
  bool box = !gui_gateway_shown() && !a->chats_open && !a->settings_open && gui_agent_ready() &&
             !c->agent_running;
  // While a modal is open the request is kept, so the box can still take the focus afterwards.
  if (!box && c->focus_request == GUI_PANEL_AGENT && !gui_any_modal()) c->focus_request = -1;
  hob_close(ctx);
}

// ---- What the driver sets and reads -----------------------------------------------------------

void gui_agent_question(const char* text) {
  if (gui_conn* c = g_gui.target) gui_copy_text(c->question, sizeof(c->question), text);
}
const char* gui_question(void) { return g_gui.target ? g_gui.target->question : ""; }
int gui_agent_share(void) { return g_gui.target ? g_gui.target->agent.share : 0; }
// The item whose button was clicked last, or -1 without a target connection.
int gui_agent_selected(void) { return g_gui.target ? g_gui.target->agent.selected : -1; }
void gui_agent_show(void) {
  if (g_gui.target) g_gui.target->agent.show_request = 1;
}

// Returns the selected part of the SQL draft, or all of it when nothing is selected. A selection
// comes back in a static buffer that the next call overwrites; otherwise the pointer is the
// draft's own text. Use the result before either changes.
const char* gui_agent_sql(void) {
  static char selected[65536];
  gui_conn* c = g_gui.target;
  if (!c || !c->drafts.text) return "";
  const char* text = c->drafts.text;
  int len = (int)strlen(text);
  int from = c->drafts.editor.anchor, to = c->drafts.editor.caret;
  // A selection made backwards has its caret before its anchor: anchor 20 and caret 5 become 5 to
  // 20.
  if (from > to) {
    int t = from;
    from = to;
    to = t;
  }
  // Offsets that do not fit the current text are treated as no selection, which keeps the copy
  // inside it.
  if (from < 0 || to > len || from == to) return text;
  // A longer selection is cut at 65535 bytes, leaving one for the terminator.
  int n = to - from > 65535 ? 65535 : to - from;
  memcpy(selected, text + from, (size_t)n);
  selected[n] = 0;
  return selected;
}

// Starts a new listing: empties chats and notes and drops both delete questions, as their indexes
// belong to the old list. gui_agent_chat_add and gui_agent_note_add then fill it again.
void gui_agent_chats_reset(const char* status) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->agent.chat_count = c->agent.note_count = 0;
  c->agent.clear_armed = 0;
  c->agent.delete_armed = 0;
  gui_copy_text(c->agent.chat_status, sizeof(c->agent.chat_status), status ? status : "");
}

void gui_agent_chat_add(const char* title, const char* subtitle) {
  gui_conn* c = g_gui.target;
  // Entries past the limit are dropped, so the caller's order decides which ones are kept.
  if (!c || c->agent.chat_count >= GUI_AGENT_CHATS) return;
  int i = c->agent.chat_count++;
  gui_copy_text(c->agent.chat_title[i], 96, title ? title : "");
  gui_copy_text(c->agent.chat_subtitle[i], 96, subtitle ? subtitle : "");
}

int gui_agent_chat_selected(void) { return g_gui.target ? g_gui.target->agent.chat_picked : -1; }

void gui_agent_note_add(const char* text) {
  gui_conn* c = g_gui.target;
  if (!c || c->agent.note_count >= GUI_AGENT_NOTES) return;
  gui_copy_text(c->agent.notes[c->agent.note_count++], 304, text ? text : "");
}

// Records a request as a read. For a write, gui_agent_write_approval has to follow, since this
// call sets write back to 0 and the other sets it to 1.
void gui_agent_approval(const char* tool, const char* sql, int call, int limit) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_agent_record* a = &c->agent;
  // Read before pending is set below. Only a new request scrolls to the end, not one that returns
  // after a count.
  bool fresh = !a->pending;
  // During a count the same write is coming back, so what the user typed and edited must survive.
  if (!c->agent_params.counting) {
    a->feedback[0] = 0;
    a->w.typed[0] = 0;
    gui_write_params_clear(&c->agent_params);
  }
  gui_copy_text(a->tool, sizeof(a->tool), tool ? tool : "");
  gui_copy_text(a->statement, sizeof(a->statement), sql ? sql : "");
  a->call = call;
  a->limit = limit;
  a->write = 0;
  a->pending = 1;
  c->agent_waiting = 1;
  a->changed = 1;
  if (fresh) a->scroll_end = 1;
}

void gui_agent_write_approval(const char* reason, const char* impact, const char* impact_error,
                              const char* transaction_note, const char* phrase,
                              const char* masked_column, const char* parameterised_sql) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_agent_record* a = &c->agent;
  gui_write_params* p = &c->agent_params;
  // Three cases: a new write starts without edits; a count that covered all of them, say 3 of 3,
  // sets both numbers to zero; edits made after the count was asked for, say 4 against 3, stay
  // marked as not counted.
  if (!p->counting) {
    a->w.typed[0] = 0;
    p->edits = p->edits_counted = 0;
  } else if (p->edits_counted >= p->edits) {
    p->edits = p->edits_counted = 0;
  }
  gui_copy_text(a->w.reason, sizeof(a->w.reason), reason ? reason : "");
  gui_copy_text(a->w.impact, sizeof(a->w.impact), impact ? impact : "");
  gui_copy_text(a->w.impact_error, sizeof(a->w.impact_error), impact_error ? impact_error : "");
  gui_copy_text(a->w.transaction_note, sizeof(a->w.transaction_note),
                transaction_note ? transaction_note : "");
  gui_copy_text(a->w.phrase, sizeof(a->w.phrase), phrase ? phrase : "");
  gui_copy_text(a->w.masked_column, sizeof(a->w.masked_column), masked_column ? masked_column : "");
  gui_copy_text(a->w.parameterised, sizeof(a->w.parameterised),
                parameterised_sql ? parameterised_sql : "");
  a->write = 1;
  // Cleared last, because this function and gui_agent_approval before it both test the flag.
  p->counting = 0;
}

// Not a plain yes or no: 1 approves, but 2 and 3 are not zero either. Without a target the result
// is 0, a refusal.
int gui_agent_approved(void) { return g_gui.target ? g_gui.target->agent.answer : 0; }
int gui_agent_reads_turn(void) { return g_gui.target ? g_gui.target->agent.reads_turn : 0; }
const char* gui_agent_feedback(void) { return g_gui.target ? g_gui.target->agent.feedback : ""; }
