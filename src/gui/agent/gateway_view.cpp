// The gateway view of the Agent panel: switching the gateway for outside agents on, the read
// window, clients and their tokens, hand-setup snippets, and the timeline of calls to answer.
#include <stdio.h>
#include <string.h>

#include <string>

#include "gui/agent/agent_internal.h"
#include "gui/gui_action_codes.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws the gateway view and owns the state behind it, one static Gateway record reached through
// G(). Callers fill the record with the gui_gateway_* functions, resetting a list and then adding
// its rows, and gui_gateway_view reads it on each pass. A click stores what was chosen in shared
// fields such as selected, option and answer, then hands an action code to gui_agent_store or
// gui_post_action, and the getters at the end give those fields out. The fields must therefore be
// set before the action is sent, and their meaning depends on which action it is.
constexpr int kOptions = 16, kClients = 32, kGrants = 32, kEvents = 200;

// option is an index into Gateway::options and limit an index into kLimits. write is a byte
// because the checkbox edits it in place.
struct Client {
  char name[64], access[16], last_used[32];
  int32_t option, limit;
  uint8_t write;
};
struct Grant {
  char client[64], connection[96];
  int32_t minutes;
};
// kind drives the row: 4 waits for an answer, 2 offers the button that opens the write
// confirmation, and 2 to 4 show their input as SQL.
struct Event {
  char time[16], client[64], tool[32], input[1024], status[256];
  int32_t kind;
  uint8_t production;
};
// The one proposed write shown as a card above the timeline. event is its index in
// Gateway::events, while call and revision tell gui_gateway_write whether the user's own input
// still belongs to it.
struct WaitingWrite {
  int32_t event;  // -1 none
  unsigned long long call;
  int32_t revision, dialect, slot;
  uint8_t production;
  char client[64], connection[320], reason[512], impact[1024], impact_error[1024];
  char transaction_note[512], phrase[256], masked_column[512];
  char sql[65536], parameterised[65536], typed[256], feedback[512];
};

struct Gateway {
  uint8_t listening, ok, shown;
  // These are indexes: tab is 0 for Settings and 1 for Timeline, window points into kWindows and
  // snippet_tool into kTools.
  int32_t port, tab, window, setup_tool, snippet_tool;
  char status[512];
  char new_name[64];
  // The token in plain text. It stays here until Done is clicked, another token replaces it or the
  // view is freed.
  char token_name[64], token[80];
  // Reused by several actions. selected is a client, event or grant index, with -1 for every
  // grant; option is a tool, connection or limit index, or the write flag.
  int32_t selected, option, answer;
  char feedback[512];
  // feedback_given says whether the text in feedback belongs to the event just answered; the text
  // alone does not prove that.
  uint8_t feedback_given, reads_allowed;
  char options[kOptions][96];
  int32_t option_count;
  Client clients[kClients];
  int32_t client_count;
  Grant grants[kGrants];
  int32_t grant_count;
  Event events[kEvents];
  int32_t event_count;
  WaitingWrite w;
};
Gateway g_gw{};
bool g_started;

// Sets the defaults that are not zero on first use. Code must come through here rather than touch
// g_gw, since a zeroed w.event would mean that event 0 is a waiting write.
Gateway& G() {
  if (!g_started) {
    g_started = true;
    // Index 1 in kWindows, 15 minutes.
    g_gw.window = 1;
    g_gw.w.event = -1;
    g_gw.selected = -1;
  }
  return g_gw;
}

// g.window indexes this list, so the order, the count of 4 given to the select and the 0 to 3
// check in gui_gateway_read_window have to change together.
const char* const kWindows[] = {"5 min", "15 min", "1 hour", "8 hours"};
// The position is also the tool number in gui_gateway_snippet: 1 is Codex, 2 is Cursor and
// anything else gives the Claude Code command.
const char* const kTools[] = {"Claude Code", "Codex", "Cursor"};
const char* const kLimits[] = {"Connection's access level", "At most Ask each query",
                               "At most Schema"};

// Null becomes an empty string, and a text too long for the buffer is cut between characters,
// never inside one.
void Copy(char* dst, size_t cap, const char* src) { gui_copy_text(dst, cap, src ? src : ""); }

// Overwrites the whole token buffer, not just its first byte, so no part of the token stays in
// memory here. The name is only ended early.
void WipeToken() {
  gui_wipe(G().token, sizeof(G().token));
  G().token_name[0] = 0;
}

// Leaves the row open: each caller adds its widgets and then calls hob_close.
void Row(hob_ctx* ctx) {
  hob_box_desc d{};
  d.gap = 8;
  d.cross_align = HOB_ALIGN_CENTER;
  d.width = {HOB_SIZE_GROW, 1};
  (void)hob_row_begin(ctx, &d);
}

void Muted(hob_ctx* ctx, const char* text) {
  gui_agent_text(ctx, text, 12, HOB_TOKEN(HOB_COL_TEXT_SECONDARY));
}

void Chip(hob_ctx* ctx, const char* text, uint32_t tone) {
  hob_chip_opts o{};
  o.tone = tone;
  o.size = 1;
  hob_chip(ctx, text, &o);
}

// A chip on a line of its own whose text wraps: a status as long as an error's text takes the
// lines it needs instead of running out of the panel.
void StatusChip(hob_ctx* ctx, const char* text, uint32_t tone) {
  hob_box_desc line{};
  line.width = {HOB_SIZE_GROW, 1};
  line.cross_align = HOB_ALIGN_START;  // the chip keeps its own width, at most the line's
  (void)hob_column_begin(ctx, &line);
  // One tone colour feeds both the fill and the text. The shares differ by theme, 0.18 against
  // 0.12 for the fill and 0.8 against 0.88 for the text, dark first.
  const uint32_t mark = hob_theme_metric(ctx, static_cast<int32_t>(tone));
  const bool dark = hob_get_theme(ctx)->dark != 0;
  hob_box_desc d{};
  d.padding_x = 7;
  d.padding_y = 3;
  d.radius = 5;
  d.background = hob_color_mix(hob_theme_color(ctx, HOB_COL_SURFACE), mark, dark ? 0.18f : 0.12f);
  (void)hob_column_begin(ctx, &d);
  hob_text_style s{};
  s.size = 12;
  s.line_height = 1.3f;
  s.color = hob_color_mix(hob_theme_color(ctx, HOB_COL_TEXT), mark, dark ? 0.8f : 0.88f);
  (void)hob_text_styled(ctx, text, &s);
  // Two closes, first the chip and then the full-width line around it.
  hob_close(ctx);
  hob_close(ctx);
}

// Used by the copy row and by the snippets, so both give the same URL for a port.
std::string Address(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/mcp"; }

void SettingsTab(hob_ctx* ctx) {
  Gateway& g = G();
  // A copy, so a click does not change g.listening. The switch follows what gui_gateway_state last
  // reported, and a gateway that failed to start is not shown as on.
  uint8_t on = g.listening;
  if (hob_switch(ctx, "Let outside agents connect", &on, nullptr))
    gui_agent_store(GUI_ACTION_TOGGLE_GATEWAY);
  // Below the switch rather than beside its label, so it wraps in a narrow panel.
  Muted(ctx, "Off by default. Listens on 127.0.0.1 only; no other machine can reach it.");
  if (g.listening) {
    Row(ctx);
    std::string address = Address(g.port);
    hob_text_style s{};
    s.font = 1;
    s.size = 12;
    (void)hob_text_styled(ctx, address.c_str(), &s);
    (void)hob_copy_button(ctx, "Copy address", address.c_str());
    hob_close(ctx);
  }
  hob_select_opts so{};
  so.label = "Allow reads lasts";
  int32_t window = g.window;
  // Picking the current choice again stores nothing and sends no action.
  if (hob_select(ctx, "read-window", kWindows, 4, &window, &so) && window != g.window) {
    g.window = window;
    gui_agent_store(GUI_ACTION_GATEWAY_READ_WINDOW);
  }
  gui_agent_text(ctx, "Set up an agent", 13, HOB_TOKEN(HOB_COL_TEXT));
  Row(ctx);
  for (int t = 0; t < 3; ++t) {
    char tip[160];
    snprintf(tip, sizeof(tip),
             "Turns the gateway on and adds it to %s's config with its own token, on the open "
             "connection",
             kTools[t]);
    if (gui_agent_button(ctx, kTools[t], HOB_BUTTON_OUTLINE, false, tip)) {
      // Here option carries the tool's index in kTools.
      g.option = t;
      gui_agent_store(GUI_ACTION_SETUP_OUTSIDE_AGENT);
    }
  }
  hob_close(ctx);
  // An empty status draws nothing; otherwise ok, set by the same gui_gateway_state call, picks the
  // colour.
  if (g.status[0])
    gui_agent_text(ctx, g.status, 12, HOB_TOKEN(g.ok ? HOB_COL_SUCCESS : HOB_COL_DANGER));
  hob_separator(ctx);
  gui_agent_text(ctx, "Clients", 13, HOB_TOKEN(HOB_COL_TEXT));
  Muted(ctx,
        "Each has its own token and may use one open connection, up to that connection's agent "
        "access level. Its writes arrive as proposals in the Timeline, or, when it may write "
        "with approval, as cards you approve there one at a time.");
  // A non-empty token is what keeps this card up, so wiping it on Done also removes the card from
  // the next pass.
  if (g.token[0]) {
    gui_agent_card(ctx);
    std::string title = std::string("Token for ") + g.token_name + ", shown once";
    gui_agent_text(ctx, title.c_str(), 13, HOB_TOKEN(HOB_COL_TEXT));
    hob_code_block_opts co{};
    co.language = "text";
    hob_code_block(ctx, "token", g.token, &co);
    Muted(ctx,
          "Only its hash is saved. Set it as VANTEL_TOKEN for the client below; if you lose it, "
          "revoke the client and create a new one.");
    hob_button_opts o{};
    o.size = HOB_BUTTON_SMALL;
    if (hob_button(ctx, "Done##token", &o)) WipeToken();
    hob_card_end(ctx);
  }
  // The select takes an array of pointers while g.options is a block of fixed rows.
  // gui_gateway_option_add stops at kOptions, so the loop stays inside this array.
  const char* options[kOptions];
  for (int i = 0; i < g.option_count; ++i) options[i] = g.options[i];
  for (int i = 0; i < g.client_count; ++i) {
    Client& cl = g.clients[i];
    // Every client draws widgets with the same names, such as "connection" and "limit"; the pushed
    // index keeps their ids apart and must be popped at the end of each turn.
    hob_push_id_int(ctx, i);
    gui_agent_card(ctx);
    gui_agent_text(ctx, cl.name, 13, HOB_TOKEN(HOB_COL_TEXT));
    if (g.option_count == 0) {
      Muted(ctx, "Open a saved connection to choose it.");
    } else {
      int32_t pick = cl.option;
      hob_select_opts co{};
      if (hob_select(ctx, "connection", options, g.option_count, &pick, &co)) {
        // The row takes the new choice at once, without waiting for the list to be filled again.
        cl.option = pick;
        g.selected = i;
        g.option = pick;
        gui_agent_store(GUI_ACTION_EDIT_GATEWAY_CLIENT);
      }
    }
    int32_t limit = cl.limit;
    hob_select_opts lo{};
    if (hob_select(ctx, "limit", kLimits, 3, &limit, &lo)) {
      cl.limit = limit;
      g.selected = i;
      // option now holds a limit rather than a connection; the action code is what tells the two
      // apart.
      g.option = limit;
      gui_agent_store(GUI_ACTION_GATEWAY_CLIENT_LIMIT);
    }
    hob_toggle_opts wo{};
    if (hob_checkbox(ctx, "Can write with approval", &cl.write, &wo)) {
      g.selected = i;
      // The checkbox has already written the new value into cl.write, so this passes on the state
      // after the click.
      g.option = cl.write;
      gui_agent_store(GUI_ACTION_GATEWAY_CLIENT_WRITE);
    }
    std::string line = std::string("Access: ") + cl.access + ". Last used " + cl.last_used;
    Muted(ctx, line.c_str());
    if (gui_agent_button(ctx, "Revoke", HOB_BUTTON_DANGER, false,
                         "Its token stops working at once")) {
      // Only the index is recorded. The list is not changed here, so the loop can go on over the
      // same clients.
      g.selected = i;
      gui_agent_store(GUI_ACTION_REMOVE_GATEWAY_CLIENT);
    }
    hob_card_end(ctx);
    hob_pop_id(ctx);
  }
  Row(ctx);
  hob_text_field_opts fo{};
  fo.placeholder = "Client name, such as Codex";
  (void)hob_text_field(ctx, "gateway-name", g.new_name, sizeof(g.new_name), &fo);
  // Tests the same two conditions that disable the button, the missing name first, so the tip
  // names the reason that applies.
  const char* add_tip = !g.new_name[0] ? "Type the client's name first"
                        : g.client_count >= kClients
                            ? "Revoke a client to add another"
                            : "Creates the client and shows its token once";
  if (gui_agent_button(ctx, "New client", HOB_BUTTON_PRIMARY,
                       !g.new_name[0] || g.client_count >= kClients, add_tip))
    gui_agent_store(GUI_ACTION_ADD_GATEWAY_CLIENT);
  hob_close(ctx);
  hob_separator(ctx);
  gui_agent_text(ctx, "Set up by hand", 13, HOB_TOKEN(HOB_COL_TEXT));
  hob_segmented_opts seg{};
  seg.size = 1;
  (void)hob_segmented(ctx, "gateway-setup", kTools, 3, &g.snippet_tool, &seg);
  hob_code_block_opts co{};
  co.language = g.snippet_tool == 0 ? "shell" : "text";
  hob_code_block(ctx, "gateway-snippet", gui_gateway_snippet(g.snippet_tool, g.port), &co);
  Muted(ctx,
        "Set VANTEL_TOKEN to the client's token in the shell that starts the agent. The port "
        "stays the same across restarts.");
}

// answer is 1 to run and 0 to refuse. offered says whether this event's row had the feedback
// field: all rows share one buffer, so without it a note typed for one read could go out with the
// answer to another.
void AnswerEvent(int event, int answer, bool offered, bool reads) {
  Gateway& g = G();
  g.selected = event;
  g.answer = answer;
  g.feedback_given = offered && g.feedback[0];
  g.reads_allowed = reads;
  gui_agent_store(GUI_ACTION_ANSWER_GATEWAY_CALL);
}

// Gives the dialog pointers into g.w, so typed and feedback live there between passes until
// gui_gateway_write clears them for a different call.
void WaitingWriteCard(hob_ctx* ctx) {
  Gateway& g = G();
  gui_write_confirm_args a{};
  a.who = g.w.client;
  a.name = g.w.connection;
  a.reason = g.w.reason;
  a.impact = g.w.impact;
  a.impact_error = g.w.impact_error;
  a.transaction_note = g.w.transaction_note;
  a.phrase = g.w.phrase;
  a.masked_column = g.w.masked_column;
  a.statement = g.w.sql;
  a.typed = g.w.typed;
  a.parameterised = g.w.parameterised;
  a.params = gui_gateway_write_params();
  a.feedback = g.w.feedback;
  a.dialect = g.w.dialect;
  a.slot = g.w.slot;
  a.production = g.w.production;
  // Marked open on each pass that draws the card; gui_gateway_write marks it closed when no write
  // waits.
  gui_gateway_review_open(1);
  int r = gui_write_confirm_dialog(ctx, &a);
  // -1 means no answer on this pass. Any other result is stored as the answer as it is.
  if (r == -1) return;
  g.selected = g.w.event;
  g.answer = r;
  // counting has to be set before the action goes out. It stays set until gui_gateway_write brings
  // another revision of the same call, or a different call clears the parameters.
  if (r == 3) gui_gateway_write_params()->counting = 1;
  gui_agent_store(GUI_ACTION_ANSWER_GATEWAY_CALL);
}

void EventRow(hob_ctx* ctx, gui_conn* c, int i) {
  Gateway& g = G();
  Event& e = g.events[i];
  // Each on a line of its own: in a narrow panel a name or a status wraps instead of being
  // squeezed beside the others.
  Muted(ctx, e.time);
  gui_agent_text(ctx, e.client, 13, HOB_TOKEN(HOB_COL_TEXT));
  hob_text_style ts{};
  ts.font = 1;
  ts.size = 12;
  ts.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, e.tool, &ts);
  // Kinds 2 and 4, which may need the user, share tone 3; kind 1 gets tone 4 and the rest tone 2.
  StatusChip(ctx, e.status, e.kind == 2 || e.kind == 4 ? 3 : e.kind == 1 ? 4 : 2);
  if (e.input[0]) {
    // Kinds 2 to 4 count as SQL whatever the tool; for other kinds the tool's name decides.
    bool sql = (e.kind >= 2 && e.kind <= 4) || strcmp(e.tool, "run_query") == 0 ||
               strcmp(e.tool, "explain") == 0 || strcmp(e.tool, "explain_analyze") == 0;
    hob_code_block_opts co{};
    co.language = sql ? "sql" : "text";
    co.max_height = 180;
    hob_code_block(ctx, "input", e.input, &co);
  }
  if (e.kind == 4) {
    // Writes are answered on the card only, so a waiting write gets no buttons here. The card's
    // own event is skipped by TimelineTab, which leaves this text for any further one.
    if (strcmp(e.tool, "propose_write") == 0) {
      Muted(ctx, "Waits until the write above is answered.");
      return;
    }
    // With a waiting propose_write at index 0 and a waiting run_query at index 1, the read at i =
    // 1 finds the newer write at j = 0. It then shows no feedback field, and its answers pass
    // offered as false.
    bool later_write = false;
    for (int j = 0; j < i; ++j)  // newest first: later events come before this one
      later_write |= g.events[j].kind == 4 && strcmp(g.events[j].tool, "propose_write") == 0;
    if (!later_write) {
      hob_text_field_opts fo{};
      fo.placeholder = "Why not? (optional, tells the agent)";
      (void)hob_text_field(ctx, "read-feedback", g.feedback, sizeof(g.feedback), &fo);
    }
    Row(ctx);
    if (gui_agent_button(ctx, "Run once", HOB_BUTTON_PRIMARY, false,
                         "Run this read once, read-only"))
      AnswerEvent(i, 1, !later_write, false);
    // For a production event the user can run the read once or refuse it, but is not offered a
    // standing permission.
    if (!e.production) {
      char label[64];
      // With g.window at 1 this reads "Allow reads for 15 min". The lookup relies on window
      // staying within 0 to 3.
      snprintf(label, sizeof(label), "Allow reads for %s", kWindows[g.window]);
      if (gui_agent_button(ctx, label, HOB_BUTTON_OUTLINE, false,
                           "Run this and this client's reads on this connection without asking "
                           "for that long. Change it in Settings."))
        AnswerEvent(i, 1, !later_write, true);
    }
    if (gui_agent_button(ctx, "Refuse", HOB_BUTTON_OUTLINE, false,
                         "Nothing runs; the agent is told you refused"))
      AnswerEvent(i, 0, !later_write, false);
    hob_close(ctx);
  } else if (e.kind == 2) {
    // One string does two jobs: non-null disables the button and is also the tip that explains
    // why.
    const char* held = gui_agent_review_held(c);
    const char* tip = held ? held
                           : "Opens Confirm database write. Nothing runs until you click Execute "
                             "and commit.";
    if (gui_agent_button(ctx, "Review write", HOB_BUTTON_PRIMARY, held != nullptr, tip)) {
      g.selected = i;
      // Takes the focused widget's id before the action is posted, while the focus is still in
      // this view.
      c->return_focus = hob_focused_id(ctx);
      gui_post_action(GUI_ACTION_REVIEW_GATEWAY_WRITE);
    }
  }
}

void TimelineTab(hob_ctx* ctx, gui_conn* c) {
  Gateway& g = G();
  // 0 is a valid event index, so the test is for not negative rather than not zero.
  if (g.w.event >= 0) WaitingWriteCard(ctx);
  if (g.grant_count > 0) {
    gui_agent_card(ctx);
    Row(ctx);
    Chip(ctx, "Reads allowed", 2);
    hob_spacer(ctx);
    // With a single grant the Revoke button on its own line is enough, so this one appears from
    // two up.
    if (g.grant_count >= 2 &&
        gui_agent_button(ctx, "Revoke all", HOB_BUTTON_OUTLINE, false, nullptr)) {
      // -1 stands for every grant; the buttons on the lines below send a grant's index through the
      // same action.
      g.selected = -1;
      gui_agent_store(GUI_ACTION_REVOKE_GATEWAY_READS);
    }
    hob_close(ctx);
    for (int i = 0; i < g.grant_count; ++i) {
      hob_push_id_int(ctx, i);
      Row(ctx);
      // Large enough for the longest line: 63 bytes of client, 95 of connection, up to 11 for the
      // number and 17 of fixed text make 186.
      char line[256];
      snprintf(line, sizeof(line), "%s on %s (~%d min left)", g.grants[i].client,
               g.grants[i].connection, g.grants[i].minutes);
      gui_agent_text(ctx, line, 12, HOB_TOKEN(HOB_COL_TEXT));
      if (gui_agent_button(ctx, "Revoke", HOB_BUTTON_GHOST, false,
                           "Ask again on this client's next read")) {
        g.selected = i;
        gui_agent_store(GUI_ACTION_REVOKE_GATEWAY_READS);
      }
      hob_close(ctx);
      hob_pop_id(ctx);
    }
    hob_card_end(ctx);
  }
  if (g.event_count == 0)
    Muted(ctx,
          "No calls yet. Each call an outside agent makes appears here, newest first, for this "
          "session.");
  bool first = true;
  for (int i = 0; i < g.event_count; ++i) {
    // The waiting write is already drawn as the card above, so its row is left out.
    if (i == g.w.event) continue;
    // A flag rather than i > 0: when event 0 is on the card, the first row drawn is event 1 and
    // must not start with a separator.
    if (!first) hob_separator(ctx);
    first = false;
    char id[32];
    // Rows repeat names such as "input" and "Refuse", so each gets an id scope from its index.
    snprintf(id, sizeof(id), "gateway-event-%d", i);
    hob_push_id(ctx, id);
    EventRow(ctx, c, i);
    hob_pop_id(ctx);
  }
}

}  // namespace

const char* gui_gateway_snippet(int tool, int port) {
  // The returned pointer leads into this string and holds only until the next call, whichever tool
  // that call asks for. A caller that needs the text longer has to copy it.
  static std::string out;
  std::string a = Address(port);
  char buf[1024];
  if (tool == 1)
    snprintf(buf, sizeof(buf),
             "# ~/.codex/config.toml\n[mcp_servers.vantel]\nurl = \"%s\"\nbearer_token_env_var = "
             "\"VANTEL_TOKEN\"",
             a.c_str());
  else if (tool == 2)
    snprintf(buf, sizeof(buf),
             "// .cursor/mcp.json\n{\n  \"mcpServers\": {\n    \"vantel\": {\n      \"url\": "
             "\"%s\",\n      \"headers\": { \"Authorization\": \"Bearer ${env:VANTEL_TOKEN}\" }\n "
             "   }\n  }\n}",
             a.c_str());
  else
    snprintf(buf, sizeof(buf),
             "claude mcp add --transport http vantel %s \\\n  --header \"Authorization: Bearer "
             "$VANTEL_TOKEN\"",
             a.c_str());
  out = buf;
  return out.c_str();
}

void gui_gateway_view(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  // Without a target connection nothing is drawn, and TimelineTab can rely on c not being null.
  if (!ctx || !c) return;
  Gateway& g = G();
  hob_scroll_opts so{};
  so.name = "gateway";
  so.gap = 10;
  (void)hob_scroll_begin(ctx, &so);
  static const char* const kTabs[] = {"Settings", "Timeline"};
  hob_segmented_opts seg{};
  seg.size = 1;
  (void)hob_segmented(ctx, "gateway-view", kTabs, 2, &g.tab, &seg);
  // Read after the tab control, which edits g.tab in place, so a click shows the other tab in the
  // same pass.
  if (g.tab == 0)
    SettingsTab(ctx);
  else
    TimelineTab(ctx, c);
  hob_scroll_end(ctx);
}

void gui_gateway_show(int shown) { G().shown = shown != 0; }
int gui_gateway_shown(void) { return G().shown; }

// The order matters. WipeToken goes through G(), which would set g_started again if it had been
// cleared first, and the wipe would then erase the defaults for good. With the flag cleared last,
// the next G() restores them.
void gui_gateway_free(void) {
  WipeToken();
  gui_wipe(&g_gw, sizeof(g_gw));
  g_started = false;
}

// The only place that sets listening and port, which the switch, the address row and the snippets
// read.
void gui_gateway_state(int listening, int port, const char* status, int ok) {
  Gateway& g = G();
  g.listening = listening != 0;
  g.port = port;
  Copy(g.status, sizeof(g.status), status);
  g.ok = ok != 0;
}

// A choice outside the list, such as 7, falls back to 1, 15 minutes, which keeps every kWindows
// lookup in range.
void gui_gateway_read_window(int choice) { G().window = choice >= 0 && choice <= 3 ? choice : 1; }
int gui_gateway_read_window_choice(void) { return G().window; }

// Clears both lists together because a client's option is an index into the connection options.
// Only the counts drop; old texts stay in place until overwritten but are no longer read.
void gui_gateway_reset(void) {
  G().client_count = 0;
  G().option_count = 0;
}

void gui_gateway_option_add(const char* label) {
  Gateway& g = G();
  // Options past kOptions are dropped. 96 is the width of one row of g.options.
  if (g.option_count < kOptions) Copy(g.options[g.option_count++], 96, label);
}

void gui_gateway_client_add(const char* name, int option, int limit, int write, const char* access,
                            const char* last_used) {
  Gateway& g = G();
  if (g.client_count >= kClients) return;
  Client& cl = g.clients[g.client_count++];
  Copy(cl.name, sizeof(cl.name), name);
  cl.option = option;
  // An unknown limit becomes 0, the connection's own access level.
  cl.limit = limit >= 0 && limit <= 2 ? limit : 0;
  cl.write = write != 0;
  Copy(cl.access, sizeof(cl.access), access);
  Copy(cl.last_used, sizeof(cl.last_used), last_used);
}

void gui_gateway_grants_reset(void) { G().grant_count = 0; }
// The order of adding sets the index that a Revoke click reports through gui_gateway_selected.
void gui_gateway_grant_add(const char* client, const char* connection, int minutes) {
  Gateway& g = G();
  if (g.grant_count >= kGrants) return;
  Grant& gr = g.grants[g.grant_count++];
  Copy(gr.client, sizeof(gr.client), client);
  Copy(gr.connection, sizeof(gr.connection), connection);
  gr.minutes = minutes;
}

// After a reset, events must be added newest first, since EventRow takes lower indexes as later
// events. Once 200 are held further ones are ignored, which in that order drops the oldest.
void gui_gateway_events_reset(void) { G().event_count = 0; }
void gui_gateway_event_add(const char* time, const char* client, const char* tool,
                           const char* input, const char* status, int kind, int production) {
  Gateway& g = G();
  if (g.event_count >= kEvents) return;
  Event& e = g.events[g.event_count++];
  Copy(e.time, sizeof(e.time), time);
  Copy(e.client, sizeof(e.client), client);
  Copy(e.tool, sizeof(e.tool), tool);
  Copy(e.input, sizeof(e.input), input);
  Copy(e.status, sizeof(e.status), status);
  e.kind = kind;
  e.production = production != 0;
}

void gui_gateway_token(const char* name, const char* token) {
  Gateway& g = G();
  // Wiped before copying: a shorter token would overwrite only the start of a longer one and leave
  // its tail in the buffer.
  WipeToken();
  Copy(g.token_name, sizeof(g.token_name), name);
  Copy(g.token, sizeof(g.token), token);
  // The name has been used, so the New client field starts empty again.
  g.new_name[0] = 0;
}

// Sets or withdraws the write on the card. It can be called again for the same call, and the
// user's input survives that.
void gui_gateway_write(int event, unsigned long long call, int revision, int dialect, int slot,
                       int production, const char* client, const char* connection,
                       const char* reason, const char* impact, const char* impact_error,
                       const char* transaction_note, const char* phrase, const char* masked_column,
                       const char* sql, const char* parameterised_sql) {
  Gateway& g = G();
  WaitingWrite& w = g.w;
  gui_write_params* p = gui_gateway_write_params();
  if (event < 0) {
    // call is left as it was, so if the same call comes back, what was typed for it is still
    // there.
    w.event = -1;
    gui_gateway_review_open(0);
    return;
  }
  // A different call: a confirmation typed for the previous write must not count for this one, so
  // the typed text, the feedback and the parameters all go.
  if (call != w.call) {
    w.typed[0] = 0;
    w.feedback[0] = 0;
    gui_write_params_clear(p);
  } else if (revision != w.revision) {
    // Same call, new revision. With edits and edits_counted both 3, the count covers every edit
    // and both return to 0. With 4 and 3, an edit came after the count, so the numbers stay and
    // still show it.
    bool latest = p->edits_counted >= p->edits;
    p->counting = 0;
    if (latest) p->edits = p->edits_counted = 0;
  }
  w.event = event;
  w.call = call;
  w.revision = revision;
  w.dialect = dialect;
  w.slot = slot;
  w.production = production != 0;
  Copy(w.client, sizeof(w.client), client);
  Copy(w.connection, sizeof(w.connection), connection);
  Copy(w.reason, sizeof(w.reason), reason);
  Copy(w.impact, sizeof(w.impact), impact);
  Copy(w.impact_error, sizeof(w.impact_error), impact_error);
  Copy(w.transaction_note, sizeof(w.transaction_note), transaction_note);
  Copy(w.phrase, sizeof(w.phrase), phrase);
  Copy(w.masked_column, sizeof(w.masked_column), masked_column);
  Copy(w.sql, sizeof(w.sql), sql);
  Copy(w.parameterised, sizeof(w.parameterised), parameterised_sql);
}

// Brings the view up on the Timeline, tab 1, where waiting calls are answered.
void gui_gateway_attention(void) {
  G().shown = 1;
  G().tab = 1;
}

const char* gui_gateway_name(void) { return G().new_name; }
int gui_gateway_selected(void) { return G().selected; }
int gui_gateway_option(void) { return G().option; }
// For a read this is 1 to run or 0 to refuse; for a write it is the dialog's result, which can be
// other numbers too.
int gui_gateway_approved(void) { return G().answer; }
int gui_gateway_reads_allowed(void) { return G().reads_allowed; }
// Gives the text only if the answered event's row offered the field; otherwise the result is empty
// even while the buffer holds a note.
const char* gui_gateway_feedback(void) { return G().feedback_given ? G().feedback : ""; }
void gui_gateway_feedback_clear(void) {
  G().feedback[0] = 0;
  G().feedback_given = 0;
}
const char* gui_gateway_write_feedback(void) { return G().w.feedback; }
void gui_gateway_write_feedback_clear(void) { G().w.feedback[0] = 0; }
