// The main frame's history, snippets and draft-file dialogs and the close confirmations, with
// the driver's answers given through the setters: opening and closing, the requests they store,
// the list texts and the choices of the confirmations.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/snippet_list.h"
#include "shell_fixture.h"
#include "test_env.h"

namespace vantel::testing {
namespace {

// The tests play the driver's part: they take the action a dialog stored with gui_take_action()
// and feed the answer back through the setters. Frames must run between the two, since a dialog is
// redrawn and its texts recorded only then.
class DraftDialogs : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    // With the theme's motion at 0 the short frame counts in the helpers below can rely on a
    // dialog standing at its final place.
    hob_get_theme(ctx_)->motion = 0;
    Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_request_finish();
    (void)gui_take_action();
    gui_conn_set_database("main");
    Frames(2);
  }
  bool Has(const std::string& text) { return TapLast(text) != nullptr; }
  // Presses and lets go on the last drawn text of that content.
  void Click(const std::string& text) {
    Frames(1);  // where it is drawn now
    const hob_tap_item* t = TapLast(text);
    ASSERT_NE(t, nullptr) << text;
    // The recorded box is that of the text, so its centre lies inside the button, row or field
    // that carries it.
    float x = t->x + t->w / 2, y = t->y + t->h / 2;
    gui_test_mouse_move(ctx_, x, y);
    Frames(2);
    // Press and release fall in separate frames, after the pointer has already moved there, so the
    // widget sees a hover, a press and a release in turn.
    gui_test_mouse_button(ctx_, 0, 1);
    Frames(1);
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(2);
  }
  void Key(int key) {
    gui_test_key(ctx_, key, 1, 0);
    gui_test_key(ctx_, key, 0, 0);
    Frames(2);
  }
  // The text goes to whatever holds the focus and is added to what a field already holds; a test
  // clicks a field first unless the dialog focuses it by itself.
  void Type(const char* text) {
    gui_test_text(ctx_, text);
    Frames(1);
  }
  void Run(int command) {
    gui_command_run(ctx_, command);
    Frames(2);
  }
  // The history dialog open with its first request taken and answered by these entries.
  void History(int total, int matches, int shown, const char* sql = "select 1") {
    Run(GUI_COMMAND_SEARCH_HISTORY);
    // A fatal assertion inside a helper ends the helper but not the calling test, so later
    // failures in the test can follow from this one.
    ASSERT_EQ(gui_take_action(), GUI_ACTION_REFRESH_HISTORY);
    gui_history_reset(total, matches, "");
    // The day runs from 1 to 9 and starts over, which keeps it one digit after the 0: entry 0 is
    // 2026-01-01, entry 8 is 2026-01-09 and entry 9 is 2026-01-01 again.
    for (int i = 0; i < shown; ++i)
      gui_history_item(("2026-01-0" + std::to_string(i % 9 + 1) + " ok").c_str(), sql);
    Frames(2);
  }
  gui_conn* C() { return g_gui.target; }
};

TEST_F(DraftDialogs, EachOpensAndEscapeOrCloseGivesTheWindowBack) {
  struct Case {
    int command;
    const char* title;
    const char* close;  // null: Escape
  } cases[] = {
      {GUI_COMMAND_SEARCH_HISTORY, "Query history", "Close"},
      {GUI_COMMAND_OPEN_SQL_FILE, "Open SQL file", "Cancel"},
      {GUI_COMMAND_SQL_SNIPPETS, "SQL Snippets", "Close"},
      // The search holds the focus: the first Escape leaves it, the second closes.
      {GUI_COMMAND_SEARCH_HISTORY, "Query history", nullptr},
      {GUI_COMMAND_OPEN_SQL_FILE, "Open SQL file", nullptr},
      {GUI_COMMAND_SQL_SNIPPETS, "SQL Snippets", nullptr},
  };
  // The table visits the three dialogs twice in the same window, so a dialog that left its open
  // flag or the focus behind would spoil the next round.
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.title) + (k.close ? " / button" : " / Escape"));
    Run(k.command);
    EXPECT_TRUE(Has(k.title));
    EXPECT_EQ(gui_any_modal(), 1);
    (void)gui_take_action();
    if (k.close) {
      Click(k.close);
    } else {
      if (k.command == GUI_COMMAND_SEARCH_HISTORY) Key(HOB_KEY_ESCAPE);
      Key(HOB_KEY_ESCAPE);
    }
    EXPECT_EQ(gui_any_modal(), 0);
    EXPECT_FALSE(Has(k.title));
    Frames(2);
  }
}

TEST_F(DraftDialogs, HistorySearchStoresOneRequestPerChangedTextOnceTheActionIsFree) {
  // The slot is filled by hand to stand for a running statement; the dialog has to hold its own
  // request back until this one is taken.
  C()->action = GUI_ACTION_RUN_STATEMENT;  // a query runs
  Run(GUI_COMMAND_SEARCH_HISTORY);
  EXPECT_EQ(C()->action, GUI_ACTION_RUN_STATEMENT);
  Type("orders");
  EXPECT_STREQ(gui_history_query(), "orders");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_RUN_STATEMENT);
  Frames(1);
  // The request due from the opening and the one due from the typed text merge: one refresh comes
  // out, and it finds "orders" as the query.
  EXPECT_EQ(gui_take_action(), GUI_ACTION_REFRESH_HISTORY);
  Frames(2);
  EXPECT_EQ(gui_take_action(), 0);  // unchanged text: no new request
  // The field still has the focus, so its text becomes "orders paid", which counts as a change and
  // brings one more refresh.
  Type(" paid");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_REFRESH_HISTORY);
  Frames(2);
  EXPECT_EQ(gui_take_action(), 0);
}

TEST_F(DraftDialogs, HistoryListTextsAndCounts) {
  History(1, 1, 1, "select *\nfrom\torders\r\nwhere 1");
  // Newline, tab and carriage return each turn into one space without being merged, so the \r\n
  // before "where" leaves two spaces.
  EXPECT_TRUE(Has("2026-01-01 ok / select * from orders  where 1"));
  EXPECT_TRUE(Has("1 of 1 entry."));
  struct Case {
    int total, matches, shown;
    const char* line;
  } cases[] = {
      {3, 3, 3, "3 of 3 entries."},
      {2000, 800, 500, "Showing the newest 500 of 800 matches. Add words to narrow the search."},
      {0, 0, 0, "No queries yet."},
      {5, 0, 0, "No matching queries."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    // Total, matches and rows added are independent: 2000 entries with 800 matches and 500 rows
    // give the "newest 500 of 800" line, while 5 entries without a match differ from an empty
    // history.
    gui_history_reset(k.total, k.matches, "");
    for (int i = 0; i < k.shown; ++i) gui_history_item("t", "select 1");
    Frames(2);
    EXPECT_TRUE(Has(k.line));
  }
  // A long entry is cut on a whole character.
  std::string sql;
  for (int i = 0; i < 100; ++i) sql += "\xc3\xa9";  // 200 bytes of two-byte characters
  gui_history_reset(1, 1, "");
  gui_history_item(std::string(99, 'x').c_str(), sql.c_str());
  Frames(2);
  std::string want = std::string(99, 'x') + " / ";
  // The 99 letters and the separator take 102 bytes and 65 two-byte characters another 130, so 232
  // bytes are kept. A 66th character does not fit whole and is dropped rather than split.
  for (int i = 0; i < 65; ++i) want += "\xc3\xa9";
  EXPECT_TRUE(Has(want));
}

TEST_F(DraftDialogs, HistoryOpensTheSelectedEntryAsADraft) {
  // No rows come from the helper here; the two added next have different SQL, which lets the test
  // tell which entry was opened.
  History(2, 2, 0);
  gui_history_item("a", "select 'first'");
  gui_history_item("b", "select 'second'");
  Frames(2);
  // The first entry is selected at the start, so one Down reaches the second, although no row was
  // clicked.
  Key(HOB_KEY_DOWN);
  EXPECT_STREQ(gui_history_selected_sql(), "select 'second'");
  Click("Open in new draft");
  EXPECT_EQ(gui_any_modal(), 0);
  EXPECT_STREQ(gui_query(), "select 'second'");
  // Enter in the search opens the selected entry as well.
  EXPECT_EQ(gui_take_action(), GUI_ACTION_TAB_SWITCHED);  // to the new draft's result tab
  History(1, 1, 0);
  gui_history_item("c", "select 'third'");
  // The placeholder is drawn while the search is empty, which makes it the text to click for
  // focusing the field.
  Click("Search SQL, time or status (every word)...");
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(gui_any_modal(), 0);
  EXPECT_STREQ(gui_query(), "select 'third'");
}

TEST_F(DraftDialogs, SavingAHistoryEntryAsASnippet) {
  History(1, 1, 1);
  Click("Save as snippet...");
  EXPECT_TRUE(Has("Snippet name (keeps the :placeholders, not the bound values)"));
  Click("Save snippet");  // disabled while the name is empty
  EXPECT_EQ(gui_take_action(), 0);
  // No field was clicked before this, so the name field must have taken the focus when the row
  // appeared.
  Type("Paid orders");
  EXPECT_STREQ(gui_history_snippet_name(), "Paid orders");
  Click("Save snippet");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_HISTORY_TO_SNIPPET);
  // A non-empty second argument is a failure: the name row stays open and shows the message. The
  // empty one further down means success and closes the row.
  gui_history_snippet_done("Paid orders", "A snippet with this name exists.");
  Frames(2);
  EXPECT_TRUE(Has("A snippet with this name exists."));
  gui_history_snippet_done("Paid orders", "");
  Frames(2);
  EXPECT_FALSE(Has("Snippet name (keeps the :placeholders, not the bound values)"));
  EXPECT_TRUE(Has("Saved as snippet \"Paid orders\"."));
  // Clearing asks first, with the whole history's size.
  Click("Clear history");
  // The count is singular for one entry. The sentence goes on after this part, hence the search
  // for a contained text.
  EXPECT_TRUE(TapContains("Delete all 1 entry of this connection's query history"));
  Click("Delete history");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_CLEAR_HISTORY);
}

TEST_F(DraftDialogs, TheFileDialogStoresItsActionAndAnEditClearsReplacing) {
  gui_conn* c = C();
  gui_native_dialogs(1);  // Browse... shows only where the driver found a dialog program
  Run(GUI_COMMAND_SAVE_DRAFT);
  EXPECT_TRUE(Has("Save SQL draft"));
  Click("Save file");  // disabled without a path
  EXPECT_EQ(gui_take_action(), 0);
  // Set directly, as if the box had been ticked for an earlier path; typing another path has to
  // take that consent back.
  c->drafts.file_overwrite = 1;
  Click("SQL file path");
  Click("/path/to/query.sql");
  Type("q.sql");
  EXPECT_STREQ(c->drafts.file_path, "q.sql");
  EXPECT_EQ(c->drafts.file_overwrite, 0);
  Click("Allow replacing an existing .sql file at this path");
  EXPECT_EQ(c->drafts.file_overwrite, 1);
  Click("Save file");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_SAVE_SQL_FILE);
  Click("Browse...");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_PICK_FILE);
  // The target number tells the answer where to go: 3 while saving and 2 while opening.
  // gui_pick_done() is given the same number back.
  EXPECT_EQ(gui_pick_target(), 3);
  EXPECT_STREQ(gui_pick_current(), "q.sql");
  // The chosen path fills the field; replacing a file there is asked again.
  gui_pick_done(3, "/data/picked.sql", "");
  EXPECT_STREQ(c->drafts.file_path, "/data/picked.sql");
  EXPECT_EQ(c->drafts.file_overwrite, 0);
  Click("Cancel");
  Run(GUI_COMMAND_OPEN_SQL_FILE);
  EXPECT_TRUE(Has("Open SQL file"));
  EXPECT_FALSE(Has("Allow replacing an existing .sql file at this path"));
  // The path picked in the save dialog outlives Cancel and the change to the open dialog, so this
  // button is enabled without typing.
  Click("Open file");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_OPEN_SQL_FILE);
  Click("Browse...");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_PICK_FILE);
  EXPECT_EQ(gui_pick_target(), 2);
  // A cancelled dialog changes nothing; a failed one says why in the dialog.
  gui_pick_done(2, "", "");
  // An empty path with an empty message is how a cancelled pick is reported, so the earlier path
  // must still be there.
  EXPECT_STREQ(c->drafts.file_path, "/data/picked.sql");
  EXPECT_STREQ(c->drafts.file_message, "");
  Click("Browse...");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_PICK_FILE);
  gui_pick_done(2, "", "No OS file dialog available; type the path directly.");
  EXPECT_STREQ(c->drafts.file_path, "/data/picked.sql");
  Frames(2);
  EXPECT_TRUE(Has("No OS file dialog available; type the path directly."));
  // The reason for the failure belongs to the dialog alone and must not show up as the window's
  // message too.
  EXPECT_STREQ(gui_message(), "");
  gui_native_dialogs(0);
}

TEST_F(DraftDialogs, ClosingATableWithEditsAsksFirst) {
  struct Case {
    const char* choice;
    bool closed;
  } cases[] = {{"Keep table", false}, {"Discard and close", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.choice);
    gui_conn* c = C();
    // The tab is made by writing its record directly, without loading a table; one deletion mark
    // is enough to count as a pending edit.
    c->tabs[1].in_use = 1;
    gui_copy_text(c->tabs[1].title, sizeof(c->tabs[1].title), "orders");
    c->edits.tab = 1;
    c->edits.deletions = 1;
    // The stored number is the tab's index plus one, so 2 asks to close tab 1.
    c->shell.deferred_tab_close = 2;  // the tab strip's close of tab 1
    Frames(2);
    ASSERT_TRUE(Has("Close table with pending changes?"));
    Click(k.choice);
    EXPECT_EQ(gui_any_modal(), 0);
    EXPECT_EQ(c->tabs[1].in_use, k.closed ? 0 : 1);
    EXPECT_EQ(gui_conn_pending_edits(c), k.closed ? 0 : 1);
    // Keeping the table leaves the mark at 1, so it is cleared by hand before the next round sets
    // up its own state.
    c->edits.deletions = 0;
    (void)gui_take_action();
  }
}

TEST_F(DraftDialogs, ClosingAnUnsavedDraftAsksFirst) {
  ASSERT_TRUE(gui_draft_open_text("select 2", ""));
  int slot = C()->current_draft;
  C()->drafts.rec[slot].dirty = 1;
  Frames(2);
  // A dirty draft is not closed by this call; it only raises the question, and the slot stays open
  // until the answer is clicked.
  gui_draft_request_close(slot);
  Frames(2);
  ASSERT_TRUE(Has("Close unsaved SQL draft?"));
  Click("Keep draft");
  EXPECT_EQ(C()->drafts.rec[slot].open, 1);
  gui_draft_request_close(slot);
  Frames(2);
  Click("Discard draft");
  EXPECT_EQ(C()->drafts.rec[slot].open, 0);
  EXPECT_EQ(gui_any_modal(), 0);
}

class Snippets : public DraftDialogs {
 protected:
  // Opening asks the driver for the list. That request is taken here, so a later gui_take_action()
  // in a test reports what the test itself caused.
  void Open(int command) {
    Run(command);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_LIST_SNIPPETS);
  }
};

TEST_F(Snippets, EmptyStatesAndTheSearchOrder) {
  Open(GUI_COMMAND_SQL_SNIPPETS);
  EXPECT_TRUE(Has("No snippets yet."));
  gui_snippets_reset("", "");
  // The arguments are the id, name, description, SQL, shared flag and the parameter names joined
  // by commas; "day,limit" is shown as ":day, :limit" in the preview.
  gui_snippet_add("1", "weekly report", "", "select * from sales", 0, "");
  gui_snippet_add("2", "paid orders", "", "select * from orders where paid", 1, "day,limit");
  Frames(2);
  EXPECT_TRUE(Has("Shared"));
  gui_snippet_select(1);
  Frames(2);
  EXPECT_TRUE(TapContains("Parameters :day, :limit."));
  Click("Search snippets by name or SQL...");
  Type("orders");
  // Only the second snippet's SQL holds the word; the first is left out.
  EXPECT_TRUE(Has("paid orders"));
  EXPECT_FALSE(Has("weekly report"));
  // This is added to the word already typed, so the search is now "orderszzzz".
  Type("zzzz");
  EXPECT_TRUE(Has("No matching snippets."));
}

TEST_F(Snippets, ASnippetWhoseSqlMatchesBetterComesFirst) {
  gui_snippets_reset("", "");
  gui_snippet_add("1", "reports", "", "select 1", 0, "");
  // The second entry's SQL equals the search word, while the first entry's name merely begins with
  // it. Since "reports" was added first, finding "misc" above it shows that the match decides the
  // order.
  gui_snippet_add("2", "misc", "", "report", 0, "");
  Open(GUI_COMMAND_SQL_SNIPPETS);
  Click("Search snippets by name or SQL...");
  Type("report");
  // The list is drawn before the preview: the first drawn texts are its rows.
  const hob_tap_item* a = Tap("reports");
  ASSERT_NE(a, nullptr);
  // The height is copied before the next lookup, so the comparison does not depend on the first
  // item staying valid.
  float ya = a->y;
  const hob_tap_item* b = Tap("misc");
  ASSERT_NE(b, nullptr);
  EXPECT_LT(b->y, ya);
}

TEST_F(Snippets, ARefillKeepsTheSelectionOnlyWhenItsIdReturns) {
  gui_snippets_reset("", "");
  gui_snippet_add("a", "first", "", "select 1", 0, "");
  gui_snippet_add("b", "second", "", "select 2", 0, "");
  gui_snippet_select(1);
  // The selected id was "b" and this refill brings back only "a", so the selection cannot follow
  // it and falls to index 0.
  gui_snippets_reset("Deleted.", "");
  gui_snippet_add("a", "first", "", "select 1", 0, "");
  EXPECT_EQ(gui_snippet_selected(), 0);  // the first entry, as nothing else was kept
  gui_snippet_select(-1);
  EXPECT_STREQ(gui_snippet_selected_id(), "");
  gui_snippet_select(0);
  gui_snippets_reset("", "");
  gui_snippet_add("x", "other", "", "select 3", 0, "");
  // Here "a" returns at index 1 instead of 0; the selection follows the id and not the position.
  gui_snippet_add("a", "first", "", "select 1", 0, "");
  EXPECT_STREQ(gui_snippet_selected_id(), "a");
}

TEST_F(Snippets, SavingFromEitherOpening) {
  // An empty draft cannot be saved even with a name typed.
  ASSERT_TRUE(gui_draft_open_text("", ""));
  int empty = C()->current_draft;
  Open(GUI_COMMAND_SQL_SNIPPETS);
  Click("e.g. Active customers by status");
  Type("Report");
  Click("Save draft");
  EXPECT_EQ(gui_take_action(), 0);
  C()->modal[GUI_MODAL_SNIPPETS] = 0;
  Frames(2);
  // With the empty draft gone, draft 0 and its initial text are what the rounds below save.
  gui_draft_close(empty);
  gui_draft_activate(0);
  // The suggested name is the file name without directory and extension, with backslashes taken as
  // separators: this path gives "report".
  gui_copy_text(C()->drafts.rec[0].path, GUI_DRAFT_PATH, "C:\\work\\dir\\report.sql");
  gui_snippet_save_clear();
  struct Case {
    int command;
    bool closes;
  } cases[] = {{GUI_COMMAND_SAVE_AS_SNIPPET, true}, {GUI_COMMAND_SQL_SNIPPETS, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    Open(k.command);
    if (k.command == GUI_COMMAND_SAVE_AS_SNIPPET) {
      EXPECT_STREQ(gui_snippet_save_name(), "report");
    }
    gui_copy_text(gui_snippet_save_name(), 128, "report");
    Frames(1);
    Click("Save draft");
    EXPECT_EQ(gui_take_action(), GUI_ACTION_SAVE_SNIPPET);
    // These two calls are the driver's answer to a successful save. The dialog closes if it was
    // opened to save a draft and stays open if it was opened to browse the list.
    gui_snippet_save_clear();
    gui_snippets_reset("Saved snippet report.", "");
    Frames(2);
    EXPECT_EQ(gui_any_modal(), k.closes ? 0 : 1);
    EXPECT_STREQ(gui_snippet_save_name(), "");
    C()->modal[GUI_MODAL_SNIPPETS] = 0;
    Frames(2);
  }
}

TEST_F(Snippets, DeletingAPersonalSnippetIsConfirmedFirst) {
  gui_snippets_reset("", "");
  gui_snippet_add("a", "mine", "", "select 1", 0, "");
  gui_snippet_add("b", "team", "", "select 2", 1, "");
  Open(GUI_COMMAND_SQL_SNIPPETS);
  // Nothing was selected by hand, so this acts on the first entry, the personal one.
  Click("Delete");
  EXPECT_TRUE(Has("Delete this snippet?"));
  Click("Delete");  // the confirmation's button, drawn last
  EXPECT_EQ(gui_take_action(), GUI_ACTION_DELETE_SNIPPET);
  EXPECT_STREQ(gui_snippet_selected_id(), "a");
  gui_snippet_select(1);  // a shared one cannot be deleted here
  Click("Delete");
  EXPECT_FALSE(Has("Delete this snippet?"));
  Click("Open in new draft");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_OPEN_SNIPPET);
}

TEST_F(Snippets, OpeningWithEveryDraftInUse) {
  Open(GUI_COMMAND_SQL_SNIPPETS);
  while (gui_draft_count() < 32) ASSERT_TRUE(gui_draft_open_text("select 1", ""));
  // With all 32 slots taken the text cannot be opened, so the dialog stays up and shows the
  // reason; after one slot is freed the same call succeeds and closes it.
  gui_snippet_open_draft("select 2");
  Frames(2);
  EXPECT_TRUE(Has("All 32 drafts are open. Close a draft first."));
  EXPECT_EQ(gui_any_modal(), 1);
  gui_draft_close(5);
  gui_snippet_open_draft("select 2");
  Frames(2);
  EXPECT_EQ(gui_any_modal(), 0);
  EXPECT_STREQ(gui_query(), "select 2");
}

}  // namespace
}  // namespace vantel::testing

namespace vantel::testing {
namespace {

// The history and snippets dialogs filled, in a dark and a light theme, as PNG files to look at.
TEST_F(Snippets, ScreenshotsOfTheHistoryAndSnippetsDialogs) {
  TempDir dir;
  // Theme 1 is the dark one and 0 the light one; both dialogs are closed by their flags at the end
  // of a round so that the next starts with neither open.
  for (int theme : {1, 0}) {
    SCOPED_TRACE(theme);
    gui_theme_select(app_, theme);
    const char* suffix = theme ? "dark" : "light";
    History(3, 3, 0);
    gui_history_item("2026-03-02 10:14 ok 12 rows", "select id, total\nfrom orders\nwhere paid");
    gui_history_item("2026-03-02 10:12 error", "select * from order");
    gui_history_item("2026-03-01 17:40 ok 1 row", "select count(*) from customers");
    Frames(2);
    ASSERT_TRUE(Has("3 of 3 entries."));
    EXPECT_TRUE(Shot(dir.path().string(), std::string("history-") + suffix + ".png"));
    C()->modal[GUI_MODAL_HISTORY] = 0;
    Frames(2);
    Open(GUI_COMMAND_SQL_SNIPPETS);
    gui_snippets_reset("", "");
    gui_snippet_add("1", "Active customers by status", "Counts per status",
                    "select status, count(*)\nfrom customers\ngroup by status", 0, "");
    gui_snippet_add("2", "Orders of a day", "",
                    "select * from orders where day = :day limit :limit", 1, "day,limit");
    gui_snippet_select(1);
    Frames(2);
    ASSERT_TRUE(Has("Orders of a day"));
    EXPECT_TRUE(Shot(dir.path().string(), std::string("snippets-") + suffix + ".png"));
    C()->modal[GUI_MODAL_SNIPPETS] = 0;
    Frames(2);
  }
}

}  // namespace
}  // namespace vantel::testing
