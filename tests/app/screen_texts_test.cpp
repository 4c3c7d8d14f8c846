// What the screens say is what happened: on a workspace connected to a real SQLite file, through
// the production screens port and the real frame loop, the texts and signs drawn after a run, a
// cancel, a commit, an edit review, the transfer dialogs and a find are read where they are drawn.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "gui/gui_edits.h"
#include "shop_screens.h"

namespace vantel::app {
namespace {

constexpr const char* kCheckSign = "\xEE\x81\xAC";    // U+E06C
constexpr const char* kSuccessSign = "\xEE\x88\xA6";  // U+E226
constexpr const char* kWarningSign = "\xEE\x86\x93";  // U+E193
constexpr const char* kErrorSign = "\xEE\x81\xB7";    // U+E077
constexpr const char* kInfoSign = "\xEE\x83\xB9";     // U+E0F9

// The tab connected to a SQLite file holding the tables orders and items.
class ScreenTextsTest : public ShopScreens {
 protected:
  void SetUp() override {
    ShopScreens::SetUp();
    openShop(
        "CREATE TABLE orders (id INTEGER PRIMARY KEY, item TEXT, qty INTEGER);"
        "INSERT INTO orders VALUES (1, 'pen', 3), (2, 'ink', 12);"
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);");
  }

  std::string drawnTexts() {
    std::string all;
    for (const hob_tap_item& t : frame()) all += std::string(" | ") + t.text;
    return all;
  }
  // The first drawn text starting with `prefix`, or empty.
  std::string drawnStarting(const std::string& prefix) {
    for (const hob_tap_item& t : frame())
      if (std::string(t.text).starts_with(prefix)) return t.text;
    return "";
  }
  // The sign drawn just left of the text starting with `prefix` on its line: the nearest text
  // of the frame that ends at most 30 units before it.
  std::string signBefore(const std::string& prefix) {
    std::vector<hob_tap_item> all = frame();
    for (const hob_tap_item& t : all) {
      if (!std::string(t.text).starts_with(prefix)) continue;
      const hob_tap_item* best = nullptr;
      for (const hob_tap_item& s : all) {
        float gap = t.x - (s.x + s.w);
        bool sameLine = std::abs((s.y + s.h / 2) - (t.y + t.h / 2)) < 6;
        if (&s == &t || !sameLine || gap < -0.5f || gap > 30) continue;
        if (!best || s.x > best->x) best = &s;
      }
      return best ? best->text : "";
    }
    return "not drawn";
  }
  std::string status() {
    for (const char* word : {"Ready", "Request failed", "Cancelled", "Committed", "Loading..."})
      if (shown(word)) return word;
    return "";
  }
  void writing() {
    press(GUI_COMMAND_TOGGLE_WRITE_MODE);
    ASSERT_EQ(gui_slot(c_->slot)->writing, 1) << message(*c_);
  }
  std::string stored(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    std::string out;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* o, int, char** values, char**) {
          *static_cast<std::string*>(o) = values[0] ? values[0] : "NULL";
          return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
  }
};

// A notice carries its kind to the status line: a failed Run all draws the error sign beside
// "Request failed" and its outcome, a commit's outcome the success sign, a mode change the
// neutral one; the connection's check stands only beside a state that is not a failure.
TEST_F(ScreenTextsTest, EachNoticeIsDrawnWithTheSignOfItsKind) {
  EXPECT_EQ(signBefore("Ready"), kCheckSign);

  draft("SELECT 1 AS one;\nSELECT * FROM nowhere;");
  press(GUI_COMMAND_RUN_ALL);
  ASSERT_EQ(status(), "Request failed") << drawnTexts();
  EXPECT_EQ(signBefore("Request failed"), kErrorSign);

  writing();
  EXPECT_EQ(signBefore("Writes allowed."), kInfoSign) << drawnTexts();
  draft("UPDATE orders SET qty = 4 WHERE id = 1");
  press(GUI_COMMAND_RUN_QUERY);
  click("Execute and commit");
  ASSERT_NE(drawnStarting("Committed 1 statement(s)"), "") << drawnTexts();
  EXPECT_EQ(signBefore("Committed 1 statement(s)"), kSuccessSign);
  EXPECT_NE(signBefore("Committed 1 statement(s)"), kWarningSign);
}

// Ctrl+Shift+C during a long read stops it, and the tab shows the cancelled state, not a
// failure: the alert "Query cancelled" and the status word "Cancelled".
TEST_F(ScreenTextsTest, ACancelledReadIsShownAsCancelled) {
  draft("WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r");
  gui_conn_use(c_->slot);
  gui_command_run(d.ui, GUI_COMMAND_RUN_QUERY);
  gui_conn_use(-1);
  for (int i = 0; i < 10 && !c_->cancel; ++i) ASSERT_TRUE(turn(d));
  ASSERT_TRUE(c_->cancel) << "the run did not start";
  key(GUI_KEY_LETTER('C'), HOB_MOD_CTRL | HOB_MOD_SHIFT);
  EXPECT_NE(shown("Query cancelled"), nullptr) << drawnTexts();
  EXPECT_NE(shown("The database stopped the statement. Nothing else was read."), nullptr);
  EXPECT_EQ(shown("Could not complete request"), nullptr);
  EXPECT_EQ(status(), "Cancelled");
  EXPECT_EQ(signBefore("Cancelled"), kInfoSign);
}

// Commit names the grid edit it did not cover: the edit stays pending and is not written.
TEST_F(ScreenTextsTest, CommitSaysWhichPendingEditItLeftOut) {
  writing();
  press(GUI_COMMAND_BEGIN_TRANSACTION);
  openTable("orders");
  gui_conn_use(c_->slot);
  gui_edit_set(0, 1, 0, "pencil");
  gui_conn_use(-1);
  ASSERT_EQ(pendingEdits(), 1);
  press(GUI_COMMAND_COMMIT_TRANSACTION);
  std::string outcome = drawnStarting("Transaction committed.");
  EXPECT_EQ(outcome,
            "Transaction committed. 1 pending grid edit was not part of it: not applied, not in "
            "the database, still pending.")
      << drawnTexts();
  EXPECT_EQ(signBefore("Transaction committed."), kWarningSign);
  EXPECT_EQ(pendingEdits(), 1);
  EXPECT_EQ(stored("SELECT item FROM orders WHERE id = 1"), "pen");
}

// The edit review shows a tab it will write as \t, says so, and the tab itself is stored.
TEST_F(ScreenTextsTest, TheEditReviewShowsAControlCharacterItWrites) {
  writing();
  openTable("orders");
  gui_conn_use(c_->slot);
  gui_edit_set(0, 1, 0, "a\tb");
  gui_conn_use(-1);
  press(GUI_COMMAND_REVIEW_EDITS);
  bool seen = false;
  for (const hob_tap_item& t : frame())
    seen = seen || std::string(t.text).find("'a\\tb'") != std::string::npos;
  EXPECT_TRUE(seen) << drawnTexts();
  EXPECT_NE(drawnStarting("Control characters show as escapes (\\t a tab"), "");
  click("Execute and commit");
  EXPECT_EQ(stored("SELECT item FROM orders WHERE id = 1"), "a\tb");
}

// Each invisible character an edit writes is drawn in the review as its \\u{hhhh} escape, with
// the notice, and the character itself is stored; a visible non-ASCII letter stays as it is.
TEST_F(ScreenTextsTest, TheEditReviewMarksEachInvisibleCharacterItWrites) {
  struct Case {
    const char* value;
    const char* drawn;
    bool notice;
  } cases[] = {
      // A letter is shown as it is; first, since a review also shows the value it replaces.
      {"caf\u00E9", "'caf\u00E9'", false},
      {"a\u200Bb", "'a\\u{200B}b'", true},                   // zero-width space
      {"a\u200Cb\u200Dc", "'a\\u{200C}b\\u{200D}c'", true},  // zero-width non-joiner, joiner
      {"a\u2060b", "'a\\u{2060}b'", true},                   // word joiner
      {"\uFEFFab", "'\\u{FEFF}ab'", true},                   // byte order mark
      {"ab\u00ADc", "'ab\\u{00AD}c'", true},                 // soft hyphen
      {"\u202Eabc\u202C", "'\\u{202E}abc\\u{202C}'", true},  // override and its pop
      {"\u2066x\u2069y", "'\\u{2066}x\\u{2069}y'", true},    // isolate and its pop
      {"a\tb\u200Bc", "'a\\tb\\u{200B}c'", true},            // a control and an invisible one
  };
  writing();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.drawn);
    openTable("orders");  // read afresh: the edit is checked against the row as loaded
    gui_conn_use(c_->slot);
    gui_edit_set(0, 1, 0, k.value);
    gui_conn_use(-1);
    press(GUI_COMMAND_REVIEW_EDITS);
    bool seen = false;
    for (const hob_tap_item& t : frame())
      seen = seen || std::string(t.text).find(k.drawn) != std::string::npos;
    EXPECT_TRUE(seen) << drawnTexts();
    EXPECT_EQ(drawnStarting("Control characters show as escapes") != "", k.notice);
    click("Execute and commit");
    EXPECT_EQ(stored("SELECT item FROM orders WHERE id = 1"), k.value);
  }
}

// Texts with a backslash reach the screen as written, each through the screen that shows it.
TEST_F(ScreenTextsTest, TextsWithABackslashAreDrawnAsWritten) {
  writing();
  openTable("orders");
  gui_conn_use(c_->slot);
  gui_edit_set(0, 1, 0, "x\\q");
  gui_conn_use(-1);
  press(GUI_COMMAND_REVIEW_EDITS);
  EXPECT_NE(shown("row 1 (id = 1), column item: invalid escape; type \\\\ for a backslash (\\n, "
                  "\\t and \\xNN are escapes)"),
            nullptr)
      << drawnTexts();
  press(GUI_COMMAND_DISCARD_EDITS);
  EXPECT_EQ(drawnStarting("row 1 (id = 1), column item: invalid escape"), "")
      << "the refusal outlived the edit it refused";
}

// The import's target list and the export's note name tables from the catalog, quoted once,
// whether or not a tab shows them; the JSON format has a note of its own.
TEST_F(ScreenTextsTest, TransferDialogsNameTablesFromTheCatalog) {
  gui_conn* g = gui_slot(c_->slot);
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open ? "open in a tab" : "not open");
    if (open) openTable("items");
    // The Explorer's menu of the table, by a right click on its name (the leftmost "items").
    std::vector<hob_tap_item> all;
    const hob_tap_item* name = nullptr;
    for (int i = 0; i < 10 && !name; ++i) {
      all = frame();
      for (const hob_tap_item& t : all)
        if (std::strcmp(t.text, "items") == 0 && (!name || t.x < name->x)) name = &t;
    }
    ASSERT_NE(name, nullptr) << drawnTexts();
    clickAt(name->x + name->w / 2, name->y + name->h / 2, HOB_MOUSE_RIGHT);
    click("Export table...");
    ASSERT_EQ(g->modal[GUI_MODAL_EXPORT], 1);
    EXPECT_NE(shown("Every row of \"items\", read fresh on the read-only connection. Not limited "
                    "to loaded pages."),
              nullptr)
        << drawnTexts();
    if (!open) {  // the chosen format stays for the next export
      click("CSV");
      click("Typed JSON (lossless)");
    }
    EXPECT_NE(drawnStarting("Typed JSON: one JSON document"), "") << drawnTexts();
    EXPECT_EQ(drawnStarting("CSV: headers"), "");
    key(HOB_KEY_ESCAPE, 0);
    ASSERT_EQ(g->modal[GUI_MODAL_EXPORT], 0);
  }
  writing();
  press(GUI_COMMAND_IMPORT_CSV);
  ASSERT_EQ(g->modal[GUI_MODAL_IMPORT], 1);
  const std::string first = g->explorer.keys[0];
  click(first.c_str());
  EXPECT_EQ(drawnStarting("Table "), "") << drawnTexts();
}

// With the find filter on, the status line counts the matching rows, and a find without a match
// says so instead of calling the table empty.
TEST_F(ScreenTextsTest, FindFilterCountsAndNoMatchAreWhatIsShown) {
  openTable("orders");
  focusResults();
  press(GUI_COMMAND_FIND_IN_RESULTS);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(turn(d));  // the find field takes the focus
  (void)hob_app_render(d.app);
  gui_test_text(d.ui, "ink");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(turn(d));
  EXPECT_NE(drawnStarting("Rows 1\xE2\x80\x93"
                          "2 \xC2\xB7 1 matching"),
            "")
      << drawnTexts();
  (void)hob_app_render(d.app);
  gui_test_text(d.ui, "zzz");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(turn(d));
  EXPECT_NE(shown("No loaded row matches the find text. Esc shows all loaded rows."), nullptr)
      << drawnTexts();
  EXPECT_EQ(shown("This table has no rows."), nullptr);
}

// A notice about the mode goes with the mode: after Writing is on, the edit refusal of the
// read-only tab is no longer drawn.
TEST_F(ScreenTextsTest, TheReadOnlyRefusalGoesWhenWritingTurnsOn) {
  openTable("orders");
  focusResults();
  press(GUI_COMMAND_ADD_ROW);
  const char* kRefusal = "Read-only. Switch to Writing to edit, add or delete rows.";
  ASSERT_NE(shown(kRefusal), nullptr) << drawnTexts();
  writing();
  EXPECT_EQ(shown(kRefusal), nullptr) << drawnTexts();
}

// A read cut at its row limit offers Fetch more and Load all; Load all, clicked, reads again up
// to the largest limit, and its note says only a narrower query shows the rest, with no Fetch
// more drawn, since none can read further.
TEST_F(ScreenTextsTest, LoadAllStopsAtTheLargestLimitAndOffersNoFetchMore) {
  draft(
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 100001) "
      "SELECT i FROM r");
  press(GUI_COMMAND_RUN_QUERY);
  ASSERT_NE(shown("Stopped at the 1,000-row limit; Fetch more reads the rest."), nullptr)
      << drawnTexts();
  ASSERT_NE(shown("Fetch more"), nullptr);
  // Load all clicked; its rows stream through the frame loop's queues, so frames go on (rather
  // than waiting on the completion alone) until the read is done.
  std::unique_ptr<hob_tap_item> all = shown("Load all");
  ASSERT_NE(all, nullptr);
  (void)hob_app_render(d.app);
  gui_test_mouse_move(d.ui, all->x + all->w / 2, all->y + all->h / 2);
  ASSERT_TRUE(turn(d));
  for (int down : {1, 0}) {
    (void)hob_app_render(d.app);
    gui_test_mouse_button(d.ui, HOB_MOUSE_LEFT, down);
    ASSERT_TRUE(turn(d));
  }
  for (int i = 0; i < 1000000 && (c_->cancel || c_->pending); ++i) ASSERT_TRUE(turn(d));
  settle();
  EXPECT_EQ(gui_slot(c_->slot)->results.loaded_rows, 100000) << message(*c_);
  EXPECT_NE(shown("Stopped at the 100,000-row limit, the most one read loads; narrow the query "
                  "to see the rest."),
            nullptr)
      << drawnTexts();
  EXPECT_EQ(shown("Fetch more"), nullptr);
  EXPECT_EQ(shown("Load all"), nullptr);
}

}  // namespace
}  // namespace vantel::app
