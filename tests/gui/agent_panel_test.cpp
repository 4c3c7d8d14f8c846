// The Agent panel drawn headless with the tap: approvals, the question box and its recall, the
// settings form and the gateway view, and pictures of a scripted turn.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "gui/agent/agent_internal.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"
#include "shell_fixture.h"
#include "support/test_env.h"

namespace {

// Drives the panel by setting state as the driver would, through gui_agent_* and gui_gateway_*
// calls, then drawing frames and feeding clicks, keys and scrolls. Results are read from three
// places: the drawn texts (Has, HasPart), the request left for the driver (gui_take_action) and
// the fields of the shown connection. Taking a request empties its slot, so a later take that
// returns 0 shows that nothing new was asked. Input acts on what is already on screen, which is
// why frames are drawn before a click and again before its effect on the picture is checked.
constexpr const char* kGatewayIcon = "\xee\x8d\xbf";  // the gateway button's glyph

// Draws the panel alone in a column of fixed size, without the dock around it. C() and A() look up
// g_gui.target again on each call, so a test works on whichever connection is the target then.
class AgentPanel : public vantel::testing::DialogApp {
 protected:
  void SetUp() override {
    DialogApp::SetUp();
    gui_conn_set_database("main");
    C()->status = 1;
    // The first argument is the provider. Number 5 appears as Bedrock and is ready with all
    // sign-in and key flags at zero, so tests start in the chat and not in the settings form.
    gui_agent_state(5, 1, 12, "model", "", 0, 0, 0, 0, 0, 0, "");  // ready without a key
    // The lambda reads ctx_ when it is called, not when it is assigned. hob_column_begin and
    // hob_close must stay paired around the panel.
    draw_ = [this] {
      hob_box_desc d{};
      d.width = {HOB_SIZE_FIXED, 520};
      d.height = {HOB_SIZE_FIXED, 880};
      (void)hob_column_begin(ctx_, &d);
      gui_agent_panel(ctx_);
      hob_close(ctx_);
    };
  }
  gui_conn* C() { return g_gui.target; }
  gui_agent_record* A() { return &C()->agent; }
  // Runs one whole turn: the question goes through the box, is sent, and the turn ends with no
  // message. The request this leaves is dropped, so the caller's next take sees only what it
  // caused itself.
  void Ask(const char* q) {
    gui_agent_question(q);
    gui_agent_send();
    gui_agent_finish("");
    (void)gui_take_action();
  }
};

// One approval per button. An answer of 1 runs the query, 0 refuses it and 2 moves it to a draft;
// reads is 1 only for the button that covers the rest of the turn. The draft case has to stay
// last, because the checks after the loop read what it leaves behind.
TEST_F(AgentPanel, ReadApprovalAnswers) {
  struct Case {
    const char* button;
    int answer, reads;
  } cases[] = {
      {"Run once", 1, 0},
      {"Allow reads this turn", 1, 1},
      {"Refuse", 0, 0},
      {"Open in SQL draft", 2, 0},
  };
  for (const Case& k : cases) {
    C()->agent_running = 1;
    // Cleared on each pass, so the dialog flag checked after the loop can only come from the last
    // case.
    C()->modal[GUI_MODAL_REVIEW_DRAFT] = 0;
    gui_agent_approval("run_query", "SELECT * FROM orders", 2, 10);
    Frames(3);
    ASSERT_TRUE(Has("The agent wants to run a query")) << k.button;
    EXPECT_TRUE(Has("run_query, tool call 2 of at most 10"));
    for (const char* b : {"Run once", "Allow reads this turn", "Refuse", "Open in SQL draft"})
      EXPECT_TRUE(Has(b)) << b;
    Click(k.button);
    EXPECT_EQ(gui_take_action(), GUI_ACTION_ANSWER_AGENT_APPROVAL) << k.button;
    EXPECT_EQ(gui_agent_approved(), k.answer) << k.button;
    EXPECT_EQ(gui_agent_reads_turn(), k.reads) << k.button;
    // The click itself ends the wait; the panel does not need the driver to take the request
    // first.
    EXPECT_EQ(A()->pending, 0);
    Frames(2);
    EXPECT_FALSE(Has("The agent wants to run a query"));
  }
  // Left by "Open in SQL draft": the query became a proposal marked as the agent's, and the review
  // dialog is open.
  EXPECT_STREQ(C()->proposal_sql, "SELECT * FROM orders");
  EXPECT_EQ(C()->proposal_agent, 1);
  EXPECT_EQ(C()->modal[GUI_MODAL_REVIEW_DRAFT], 1);
}

// Two separate limits on the buttons: production withholds the grant for the whole turn, and a
// tool other than run_query gets no SQL draft.
TEST_F(AgentPanel, ReadApprovalOnProductionAndForOtherTools) {
  C()->agent_running = 1;
  gui_agent_policy(1, 1, "prod-eu");
  gui_agent_approval("run_query", "SELECT 1", 1, 10);
  Frames(3);
  EXPECT_TRUE(Has("Run once"));
  EXPECT_FALSE(Has("Allow reads this turn"));
  // Production is switched off before the second approval, so the missing draft button there is
  // due to the tool alone.
  gui_agent_policy(0, 0, "");
  gui_agent_approval("explain", "SELECT 1", 1, 10);
  Frames(2);
  EXPECT_TRUE(Has("Allow reads this turn"));
  EXPECT_FALSE(Has("Open in SQL draft"));
}

// Editing a value of a pending write makes the panel ask for a new count. The driver answers by
// sending the whole approval again, and that must not wipe the confirmation phrase or the edited
// value.
TEST_F(AgentPanel, WriteApprovalRecountKeepsTheTypedPhraseAndValues) {
  C()->agent_running = 1;
  gui_agent_approval("propose_write", "UPDATE t SET a = 1 WHERE id = 7", 3, 10);
  gui_agent_write_approval("Fix the total", "Matches 1 of 100 rows", "", "", "orders", "",
                           "UPDATE t SET a = :a WHERE id = :id");
  gui_write_param(0, "a", "1", 1, 0);
  gui_write_param(0, "id", "7", 1, 0);
  // Asks for the keyboard focus in the parameter fields. Without it the fed text below would have
  // no field to land in.
  C()->agent_params.focus = 1;
  Frames(3);
  ASSERT_TRUE(Has("The agent wants to change data"));
  // Written straight into the buffer, because typing it would take the focus away from the value
  // field.
  gui_copy_text(A()->w.typed, sizeof(A()->w.typed), "orders");
  gui_test_text(ctx_, "2");
  // No button is clicked: the edit alone has to post the request within these frames.
  Frames(40);
  ASSERT_EQ(gui_take_action(), GUI_ACTION_ANSWER_AGENT_APPROVAL);
  // Answer 3 asks for a recount and is neither a yes nor a no, so the approval stays pending. The
  // refusal further down gives 0 and clears it.
  EXPECT_EQ(gui_agent_approved(), 3);
  EXPECT_EQ(gui_agent_reads_turn(), 0);
  EXPECT_EQ(A()->pending, 1);
  // The driver sends the recounted impact.
  gui_agent_approval("propose_write", "UPDATE t SET a = 12 WHERE id = 7", 3, 10);
  gui_agent_write_approval("Fix the total", "Matches 1 of 100 rows", "", "", "orders", "",
                           "UPDATE t SET a = :a WHERE id = :id");
  Frames(3);
  EXPECT_TRUE(Has("The agent wants to change data"));
  EXPECT_STREQ(A()->w.typed, "orders");
  // The 2 went in before the existing 1, which makes 21. The SQL sent again says 12 and the
  // parameters are not sent again, so this text can only be the one kept in the field.
  EXPECT_STREQ(gui_write_param_value(0, 0), "21");  // the value as the user typed it
  EXPECT_TRUE(Has("orders"));
  Click("Refuse");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_ANSWER_AGENT_APPROVAL);
  EXPECT_EQ(gui_agent_approved(), 0);
  EXPECT_EQ(A()->pending, 0);
}

// The card of a proposed write stays visible with write mode off, but its review button posts
// nothing until the mode is on.
TEST_F(AgentPanel, ProposedWriteOutsideWritingMode) {
  gui_agent_add(6, 4, 1, "propose_write", "DELETE FROM t WHERE id = 3", "Remove the duplicate");
  Frames(3);
  EXPECT_TRUE(Has("Proposed write, not run"));
  EXPECT_TRUE(HasPart("Turn write mode ON in the toolbar to review and run it."));
  Click("Review write");
  EXPECT_EQ(gui_take_action(), 0);
  gui_write_state(1);
  Frames(2);
  EXPECT_FALSE(HasPart("Turn write mode ON"));
  Click("Review write");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_REVIEW_AGENT_WRITE);
  // Returns the 4 passed as the second argument of gui_agent_add, which is how the driver learns
  // which write is meant.
  EXPECT_EQ(gui_agent_selected(), 4);
  // Ends the review request, so the dismissal starts from an idle connection.
  gui_request_finish();
  Click("Dismiss");
  EXPECT_TRUE(Has("Proposed write, dismissed"));
  EXPECT_FALSE(Has("Review write"));
  // The end of a turn shows its message under the chat.
  C()->agent_running = 1;
  gui_agent_add(9, -1, 1, "run_query", "SELECT 1", "");
  gui_agent_finish("Agent cancelled: connection closed.");
  Frames(2);
  EXPECT_TRUE(Has("Agent cancelled: connection closed."));
  // The closing message belongs to the chat and must not show up as the general message too.
  EXPECT_STREQ(gui_message(), "");
}

// The saved chats and notes are lists the driver fills. The panel only posts requests about them
// and changes none of their entries itself.
TEST_F(AgentPanel, SavedChatsAndNotes) {
  gui_agent_chats_reset("");
  gui_agent_chat_add("Orders this week", "3 questions");
  gui_agent_chat_add("Slow queries", "1 question");
  gui_agent_note_add("Revenue lives in billing.invoices");
  A()->chats_open = 1;
  Frames(3);
  EXPECT_TRUE(Has("Chats on this connection"));
  EXPECT_TRUE(Has("1. Revenue lives in billing.invoices"));
  Click("Clear history");
  EXPECT_TRUE(HasPart("Delete 2 saved chats of this connection?"));
  // The first click only opened the question; the request comes from this second one. The list is
  // still there afterwards, since the click on "Open" below finds its rows.
  Click("Delete chats");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_CLEAR_CHATS);
  Frames(2);
  Click("Open");  // the last drawn: the second chat
  EXPECT_EQ(gui_take_action(), GUI_ACTION_OPEN_SAVED_CHAT);
  // Indexes count from 0, so the second chat is 1. Opening it also closes the list.
  EXPECT_EQ(gui_agent_chat_selected(), 1);
  EXPECT_EQ(A()->chats_open, 0);
}

// Seventeen questions go into a history of 16: the oldest falls out and "question 2" moves to
// index 0. Up walks from the newest to older ones, and Down past the newest gives the empty box
// back.
TEST_F(AgentPanel, QuestionBoxRecall) {
  for (int i = 1; i <= 17; ++i) Ask(("question " + std::to_string(i)).c_str());
  ASSERT_EQ(C()->question_count, 16);
  EXPECT_STREQ(C()->questions[0], "question 2");
  Frames(3);
  Click("Ask about this database...");
  // An assertion that stops the test, because the keys below mean nothing unless this box has the
  // focus.
  ASSERT_EQ(hob_focused_id(ctx_), hob_id(ctx_, "agent-question"));
  Key(HOB_KEY_UP);
  EXPECT_STREQ(gui_question(), "question 17");
  Key(HOB_KEY_UP);
  EXPECT_STREQ(gui_question(), "question 16");
  Key(HOB_KEY_DOWN);
  EXPECT_STREQ(gui_question(), "question 17");
  Key(HOB_KEY_DOWN);
  EXPECT_STREQ(gui_question(), "");
  // Enter asks.
  Key(HOB_KEY_UP);
  // Enter asks with a recalled question just as with a typed one.
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_AGENT_PROMPT);
}

// Keys of one frame in the question box: Enter asks with what was typed before it, what was
// typed after it stays in the box for the next frame, and Shift+Enter starts a line.
TEST_F(AgentPanel, EnterAsksWithTheTextTypedBeforeItInTheSameFrame) {
  // The first two cases feed the same characters and differ only in where Enter falls. A box that
  // asked with the text at the end of the frame would send "question 10" for both.
  struct Case {
    const char* before;
    const char* after;
  } cases[] = {{"question 10", ""}, {"question 1", "0"}, {"How many", " orders?"}};
  Frames(3);
  Click("Ask about this database...");
  const uint32_t box = hob_id(ctx_, "agent-question");
  ASSERT_EQ(hob_focused_id(ctx_), box);
  for (const Case& k : cases) {
    gui_agent_question("");
    // The question and the toolkit's edit state for the box are emptied together, so text of the
    // case before cannot come back. The box keeps its focus and needs no new click.
    hob_text_field_reset(ctx_, box, "");
    Frames(1);
    TypeKeys(k.before);
    Press(HOB_KEY_ENTER, 0);
    if (k.after[0]) TypeKeys(k.after);
    // One frame takes all the queued keys, Enter included.
    Frames(1);
    EXPECT_EQ(gui_take_action(), GUI_ACTION_AGENT_PROMPT) << k.before;
    EXPECT_STREQ(gui_question(), k.before);
    Frames(1);
    // The rest of the keys arrive one frame later: "How many" was asked, then the box reads "How
    // many orders?". The question is still there because this test never calls gui_agent_send.
    EXPECT_EQ(std::string(gui_question()), std::string(k.before) + k.after);
    // The leftover text must not ask a second time.
    EXPECT_EQ(gui_take_action(), 0) << k.before;
  }
  gui_agent_question("");
  hob_text_field_reset(ctx_, box, "");
  Frames(1);
  TypeKeys("first");
  Press(HOB_KEY_ENTER, HOB_MOD_SHIFT);
  TypeKeys("second");
  Frames(2);
  EXPECT_STREQ(gui_question(), "first\nsecond");
  EXPECT_EQ(gui_take_action(), 0);
}

// A long chat draws the items near the view; the rest keep their place and come back on scrolling.
TEST_F(AgentPanel, LongChatDrawsWhatIsNearTheView) {
  // Each turn adds two items, the question and its answer, so 300 turns make the 600 checked
  // below.
  for (int i = 0; i < 300; ++i) {
    gui_agent_question(("question " + std::to_string(i)).c_str());
    gui_agent_send();
    gui_agent_delta(("answer " + std::to_string(i)).c_str());
    gui_agent_finish("");
    (void)gui_take_action();
  }
  ASSERT_EQ(gui_agent_item_count(), 600);
  EXPECT_STREQ(gui_agent_item_get(0)->text, "question 0");
  Frames(4);
  // No scrolling has happened yet: a chat shows its end by default, and items far above are not
  // drawn at all.
  EXPECT_TRUE(Has("answer 299"));
  EXPECT_FALSE(Has("question 0"));
  EXPECT_FALSE(Has("question 200"));
  // One jump to the top need not be enough, so the offset is set to 0 again, with three frames
  // after each try, until the first question is drawn. After 12 tries the expectation below fails.
  for (int i = 0; i < 12 && !Has("question 0"); ++i) {
    hob_scroll_set_y(ctx_, "agent-progress", 0);
    Frames(3);
  }
  EXPECT_TRUE(Has("question 0"));
  EXPECT_FALSE(Has("question 299"));
}

// A ready provider puts its name in the header. One that is not ready gets the plain title "Agent"
// with the form below it.
TEST_F(AgentPanel, UnreadyProviderShowsTheSettingsForm) {
  Frames(2);
  EXPECT_TRUE(Has("Bedrock"));
  EXPECT_FALSE(Has("Provider"));
  gui_agent_state(0, 1, 12, "", "", 0, 0, 0, 0, 0, 0, "");  // ChatGPT, not signed in
  Frames(2);
  EXPECT_TRUE(Has("Agent"));
  // Has compares whole texts, so this holds although "Continue with ChatGPT" is on screen. HasPart
  // would find it.
  EXPECT_FALSE(Has("ChatGPT"));
  EXPECT_TRUE(Has("Provider"));
  EXPECT_TRUE(Has("Continue with ChatGPT"));
}

// The call limit is read from text and kept within 1 to 100: "0" and "abc" give 1, "500" gives 100
// and "12" stays 12. Readiness follows what each provider needs.
TEST_F(AgentPanel, MaxCallsAndReadiness) {
  struct Calls {
    const char* text;
    int read;
  } calls[] = {{"0", 1}, {"abc", 1}, {"500", 100}, {"12", 12}};
  for (const Calls& k : calls) {
    gui_copy_text(A()->calls, sizeof(A()->calls), k.text);
    EXPECT_EQ(gui_agent_max_calls(), k.read) << k.text;
  }
  // Provider 0 needs the sign-in, and a key does not replace it. Providers 1, 3, 7 and 8 need the
  // key, 2 needs codex, 4 needs both the key and agy, and 5 and 6 need nothing. The rows that
  // expect 0 set the flags that must not count.
  struct Ready {
    int provider, signed_in, key, codex, agy, ready;
  } ready[] = {
      {0, 0, 1, 1, 1, 0}, {0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 1},
      {3, 0, 1, 0, 0, 1}, {7, 0, 1, 0, 0, 1}, {8, 0, 0, 1, 1, 0}, {8, 0, 1, 0, 0, 1},
      {2, 0, 1, 0, 0, 0}, {2, 0, 0, 1, 0, 1}, {4, 0, 1, 0, 0, 0}, {4, 0, 0, 0, 1, 0},
      {4, 0, 1, 0, 1, 1}, {5, 0, 0, 0, 0, 1}, {6, 0, 0, 0, 0, 1},
  };
  // The ask command also needs a question in the box; without one it would be off even in the rows
  // where the provider is ready.
  gui_agent_question("How many orders?");
  for (const Ready& k : ready) {
    gui_agent_state(k.provider, 1, 12, "", "", k.signed_in, k.key, k.codex, k.agy, 0, 0, "");
    EXPECT_EQ(gui_agent_ready(), k.ready) << k.provider;
    EXPECT_EQ(gui_command_enabled(GUI_COMMAND_ASK_AGENT), k.ready) << k.provider;
  }
}

// On production, access stays at 1 until the connection name is typed in full. Choosing "Queries"
// only explains why it is not offered; choosing "Ask" opens the confirmation.
TEST_F(AgentPanel, ProductionAccessNeedsTheNameTyped) {
  gui_agent_policy(1, 0, "prod-eu");
  A()->settings_open = 1;
  Frames(3);
  EXPECT_TRUE(Has("Production: capped at Schema. Ask needs the connection name typed."));
  Click("Queries");
  EXPECT_EQ(gui_agent_access(), 1);
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_TRUE(
      Has("Production connections ask before each query; unattended Queries is not offered."));
  Click("Ask");
  EXPECT_EQ(gui_agent_access(), 1);
  ASSERT_TRUE(Has("Let the agent query production data?"));
  Click("prod-eu");  // the field's placeholder
  gui_test_text(ctx_, "prod-e");
  Frames(2);
  // One letter is missing, so the button changes nothing and the dialog stays open.
  Click("Allow with approval");
  EXPECT_EQ(gui_agent_access(), 1);
  // Continues in the same field: the click on the button took neither its text nor its focus.
  gui_test_text(ctx_, "u");
  Frames(2);
  EXPECT_STREQ(gui_agent_raise_text(), "prod-eu");
  Click("Allow with approval");
  EXPECT_EQ(gui_agent_access(), 2);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_SAVE_AGENT_SETTINGS);
  EXPECT_FALSE(Has("Let the agent query production data?"));
}

// Opening the gateway from the form makes two requests, the save and then a refresh, but the slot
// holds one. The refresh has to wait until the save is taken, and must then be posted only once.
TEST_F(AgentPanel, GatewayFromTheFormSavesFirst) {
  gui_agent_state(1, 1, 12, "", "", 0, 0, 0, 0, 0, 0, "");  // no key: the form shows
  Frames(3);
  Click(kGatewayIcon);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_SAVE_AGENT_SETTINGS);
  EXPECT_TRUE(gui_gateway_shown());
  // Puts the save back, as if the driver had not come to it. The next frame must leave it in place
  // and not overwrite it with the refresh.
  C()->action = GUI_ACTION_SAVE_AGENT_SETTINGS;  // not taken yet: the refresh waits
  Frames(1);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_SAVE_AGENT_SETTINGS);
  Frames(1);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_REFRESH_GATEWAY);
  Frames(1);
  EXPECT_EQ(gui_take_action(), 0);
}

// The typed key reaches gui_agent_key but is never drawn as text. The warning depends on both key
// and address: plain http to another host shows it once a key is entered.
TEST_F(AgentPanel, KeyStaysOffScreenAndIsWiped) {
  gui_agent_state(6, 1, 12, "", "", 0, 0, 0, 0, 0, 0, "");
  gui_agent_local("http://10.0.0.5/v1");
  A()->settings_open = 1;
  Frames(3);
  EXPECT_FALSE(HasPart("unencrypted"));
  Click("API key (optional)");
  gui_test_text(ctx_, "sk-secret-123");
  Frames(3);
  EXPECT_STREQ(gui_agent_key(), "sk-secret-123");
  EXPECT_FALSE(HasPart("sk-secret"));
  EXPECT_TRUE(Has("This key would travel unencrypted to 10.0.0.5. Use https or a local address."));
  // These raise no warning: https to the same host, or plain http to the local machine, be it
  // written as an IPv4 address, a bracketed IPv6 address or a name in capitals.
  for (const char* url : {"https://10.0.0.5/v1", "http://127.0.0.1:11434/v1", "http://[::1]/v1",
                          "http://LOCALHOST/v1"}) {
    gui_agent_local(url);
    Frames(2);
    EXPECT_FALSE(HasPart("unencrypted")) << url;
  }
  gui_agent_key_clear();
  // Checks the whole buffer, since a terminator at the start would read as empty while the
  // characters behind it stayed in memory.
  for (size_t i = 0; i < sizeof(A()->key); ++i) ASSERT_EQ(A()->key[i], 0) << i;
}

// The port passed in ends up in the address of each of the three snippets. They name the
// environment variable VANTEL_TOKEN and do not contain a token.
TEST_F(AgentPanel, GatewaySnippetsAndClients) {
  gui_gateway_state(1, 47123, "", 1);
  gui_gateway_show(1);
  Frames(3);
  EXPECT_TRUE(Has("http://127.0.0.1:47123/mcp"));
  EXPECT_STREQ(gui_gateway_snippet(0, 47123),
               "claude mcp add --transport http vantel http://127.0.0.1:47123/mcp \\\n"
               "  --header \"Authorization: Bearer $VANTEL_TOKEN\"");
  EXPECT_STREQ(gui_gateway_snippet(1, 47123),
               "# ~/.codex/config.toml\n[mcp_servers.vantel]\n"
               "url = \"http://127.0.0.1:47123/mcp\"\nbearer_token_env_var = \"VANTEL_TOKEN\"");
  EXPECT_STREQ(gui_gateway_snippet(2, 47123),
               "// .cursor/mcp.json\n{\n  \"mcpServers\": {\n    \"vantel\": {\n"
               "      \"url\": \"http://127.0.0.1:47123/mcp\",\n"
               "      \"headers\": { \"Authorization\": \"Bearer ${env:VANTEL_TOKEN}\" }\n"
               "    }\n  }\n}");
  // A window of 7 ends as choice 1, which the view draws as 15 min.
  gui_gateway_read_window(7);
  EXPECT_EQ(gui_gateway_read_window_choice(), 1);
  Frames(2);
  EXPECT_TRUE(Has("15 min"));
  // No connection option has been added and the client carries -1 for it, so the view shows the
  // hint to open a saved connection.
  gui_gateway_client_add("Codex", -1, 0, 0, "Schema", "never");
  Frames(2);
  EXPECT_TRUE(Has("Open a saved connection to choose it."));
  Click("Client name, such as Codex");
  gui_test_text(ctx_, "Cursor");
  Frames(2);
  Click("New client");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_ADD_GATEWAY_CLIENT);
  EXPECT_STREQ(gui_gateway_name(), "Cursor");
  // Brings the list from 1 client to 32, the limit at which "New client" stops posting a request.
  for (int i = 1; i < 32; ++i) gui_gateway_client_add("c", -1, 0, 0, "Schema", "never");
  Frames(2);
  // An offset far beyond the content shows the end of the view, where the button is after so many
  // rows.
  hob_scroll_set_y(ctx_, "gateway", 1e9f);
  Frames(3);
  Click("New client");
  EXPECT_EQ(gui_take_action(), 0);
  gui_gateway_token("Cursor", "tok-abc");
  // The name field is emptied when the token for the new client arrives.
  EXPECT_STREQ(gui_gateway_name(), "");
  gui_gateway_free();
}

// A waiting read is answered from its row in the timeline. As in the chat, production leaves only
// the single run and the refusal, without the button that allows reads for a while.
TEST_F(AgentPanel, GatewayWaitingRead) {
  struct Case {
    int production;
    const char* button;
    int answer, reads;
  } cases[] = {
      {0, "Run once", 1, 0},
      {0, "Allow reads for 15 min", 1, 1},
      {0, "Refuse", 0, 0},
      {1, "Run once", 1, 0},
  };
  for (const Case& k : cases) {
    gui_gateway_show(1);
    gui_gateway_attention();
    gui_gateway_events_reset();
    gui_gateway_event_add("12:00", "Codex", "run_query", "SELECT 1", "Waiting", 4, k.production);
    // A finished call beside the waiting one: the selection checked below must be 0, the row that
    // waits.
    gui_gateway_event_add("11:59", "Codex", "list_tables", "", "Done", 0, 0);
    Frames(3);
    EXPECT_EQ(Has("Allow reads for 15 min"), !k.production) << k.button;
    EXPECT_TRUE(Has("Waiting"));
    Click(k.button);
    EXPECT_EQ(gui_take_action(), GUI_ACTION_ANSWER_GATEWAY_CALL) << k.button;
    EXPECT_EQ(gui_gateway_approved(), k.answer);
    EXPECT_EQ(gui_gateway_reads_allowed(), k.reads);
    EXPECT_EQ(gui_gateway_selected(), 0);
  }
  // A write waiting in the timeline answers through the confirmation panel; event -1 hides it.
  gui_gateway_events_reset();
  gui_gateway_event_add("12:03", "Codex", "propose_write", "DELETE FROM t", "Waiting", 4, 0);
  gui_gateway_event_add("12:02", "Codex", "list_tables", "", "Done", 0, 0);
  // The leading 0 ties this write to event 0, the propose_write row added above. That is why the
  // row is not drawn a second time and why the refusal reports selection 0.
  gui_gateway_write(0, 77, 1, 1, 0, 0, "Codex", "orders", "Tidy up", "Matches 1 of 9 rows", "", "",
                    "", "", "DELETE FROM t WHERE id = 1", "DELETE FROM t WHERE id = :id");
  Frames(3);
  EXPECT_TRUE(Has("Codex wants to change data"));
  EXPECT_TRUE(Has("list_tables"));
  EXPECT_FALSE(Has("propose_write"));  // shown as the write, not again as an event
  Click("Refuse");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_ANSWER_GATEWAY_CALL);
  EXPECT_EQ(gui_gateway_approved(), 0);
  EXPECT_EQ(gui_gateway_selected(), 0);
  gui_gateway_write(-1, 0, 0, 0, 0, 0, "", "", "", "", "", "", "", "", "", "");
  Frames(2);
  EXPECT_FALSE(Has("Codex wants to change data"));
  gui_gateway_free();
}

// A scripted turn as the driver replays it, drawn in both themes.
TEST_F(AgentPanel, Screenshots) {
  vantel::testing::TempDir dir;
  // With the variable set the pictures go to that directory and remain; otherwise they go to the
  // temporary one.
  const char* keep = getenv("VANTEL_SHOT_DIR");
  C()->agent_running = 1;
  gui_agent_add(0, -1, 1, "", "", "How did orders develop this week?");
  gui_agent_add(9, -1, 1, "run_query", "SELECT day, orders FROM daily", "");
  gui_agent_add(2, 0, 1, "run_query", "SELECT day, orders, returns\nFROM daily", "5 rows");
  // The table, cell, chart and point calls carry no item number, so they have to follow the item
  // they belong to. Row 0 holds the headings, which puts day i in row i + 1.
  gui_agent_table(5, 3, 5, 1);
  const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri"};
  const int orders[] = {120, 135, 128, 160, 172}, returns[] = {8, 11, 6, 9, 12};
  gui_agent_cell(0, 0, "day");
  gui_agent_cell(0, 1, "orders");
  gui_agent_cell(0, 2, "returns");
  gui_agent_chart(1, 5, 2, 0, "Orders", "Orders and returns per day", 1);
  gui_agent_series(0, "orders");
  gui_agent_series(1, "returns");
  for (int i = 0; i < 5; ++i) {
    gui_agent_cell(i + 1, 0, days[i]);
    gui_agent_cell(i + 1, 1, std::to_string(orders[i]).c_str());
    gui_agent_cell(i + 1, 2, std::to_string(returns[i]).c_str());
    gui_agent_point(i, days[i], 0, orders[i]);
    gui_agent_point(i, days[i], 1, returns[i]);
  }
  gui_agent_add(2, 1, 1, "describe_keys", "orders", "Foreign keys");
  // Three points, no series and two links, so the points below pass -1 as their series. The edges
  // name points by index: the second one joins items (2) and orders (0).
  gui_agent_chart(6, 3, 0, 2, "Keys", "", 1);
  gui_agent_point(0, "orders", -1, 0);
  gui_agent_point(1, "customers", -1, 0);
  gui_agent_point(2, "items", -1, 0);
  gui_agent_edge(0, 0, 1);
  gui_agent_edge(1, 2, 0);
  A()->items[2].show_result = 1;
  gui_agent_delta("Orders rose **43%** from Monday to Friday; returns stayed near 7%.");
  gui_agent_add(6, 2, 1, "propose_write", "UPDATE orders SET status = 'late' WHERE id = 7",
                "Mark the stuck order");
  gui_agent_finish("");
  // Lets the layout settle, then empties the tap and draws once more, so the Has checks after a
  // shot see exactly the pictured frame. The picture is saved after rendering, and a new frame is
  // begun because the next Frames call expects one to be open.
  auto shot = [&](const std::string& name) {
    Frames(4);
    std::string path = (keep ? std::string(keep) : dir.path().string()) + "/" + name + ".png";
    gui_test_tap_clear();
    draw_();
    (void)hob_app_render(app_);
    ASSERT_TRUE(gui_save_screenshot(app_, path.c_str()));
    hob_app_begin_frame(app_);
  };
  gui_gateway_state(1, 47123, "Codex is set up on orders.", 1);
  gui_gateway_option_add("orders (SQLite)");
  gui_gateway_client_add("Codex", 0, 1, 1, "Ask", "12:01");
  gui_gateway_event_add("12:02", "Codex", "run_query", "SELECT count(*) FROM orders", "Waiting", 4,
                        0);
  gui_gateway_event_add("12:01", "Codex", "list_tables", "", "Done", 0, 0);
  gui_gateway_grant_add("Codex", "orders", 12);
  for (int dark : {1, 0}) {
    hob_set_theme_mode(ctx_, dark, 0);
    hob_theme_apply(ctx_);
    // Set after the theme is applied and again for each theme, so no animation is caught halfway
    // in a picture.
    hob_get_theme(ctx_)->motion = 0;
    std::string theme = dark ? "_dark" : "_light";
    // The pass before ended with the settings and the gateway open; both are closed to get back to
    // the chat.
    A()->settings_open = 0;
    gui_gateway_show(0);
    hob_scroll_set_y(ctx_, "agent-progress", 0);
    shot("agent_panel_top" + theme);
    EXPECT_TRUE(Has("How did orders develop this week?"));
    hob_scroll_set_y(ctx_, "agent-progress", 1e9f);
    shot("agent_panel_end" + theme);
    EXPECT_TRUE(Has("Proposed write, not run"));
    A()->settings_open = 1;
    shot("agent_settings" + theme);
    EXPECT_TRUE(Has("Provider"));
    gui_gateway_attention();
    shot("agent_gateway_timeline" + theme);
    EXPECT_TRUE(Has("Allow reads for 15 min"));
  }
}

}  // namespace

namespace {

// Uses the shell fixture, where the panel is one dock among others and a dialog can lie over it.
class AgentDock : public vantel::testing::ShellApp {};

// The main frame draws the panel in its dock slot and a focus request for it lands in the
// question box.
TEST_F(AgentDock, MainFrameDrawsThePanel) {
  hob_get_theme(ctx_)->motion = 0;
  gui_conn_set_database("main");
  gui_agent_state(5, 1, 12, "", "", 0, 0, 0, 0, 0, 0, "");
  Frames(2);
  gui_focus_panel(ctx_, GUI_PANEL_AGENT);
  Frames(4);
  // Behind the open-connection dialog the panel takes no focus; the request waits for it.
  EXPECT_EQ(Shown()->focus_request, GUI_PANEL_AGENT);
  Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
  Frames(3);
  EXPECT_TRUE(TapHas("Ask about this database..."));
  EXPECT_TRUE(TapHas("Bedrock"));
  // The value -1 means that no request is left. It was used up by the first frames in which the
  // panel could take the focus.
  EXPECT_EQ(Shown()->focus_request, -1);
  // Typed without a click, so the text can reach the box only if the request really moved the
  // focus there.
  gui_test_text(ctx_, "How many orders?");
  Frames(2);
  EXPECT_STREQ(gui_question(), "How many orders?");
  // With the settings form in place of the chat the request ends without a box to focus.
  gui_agent_state(1, 1, 12, "", "", 0, 0, 0, 0, 0, 0, "");
  gui_focus_panel(ctx_, GUI_PANEL_AGENT);
  Frames(3);
  EXPECT_TRUE(TapHas("Provider"));
  EXPECT_EQ(Shown()->focus_request, -1);
}

}  // namespace
