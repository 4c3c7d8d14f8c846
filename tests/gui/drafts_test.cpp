// Draft slots: opening, growing, labels, close rules, the error mark and the file answers.
#include <gtest/gtest.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui_fixture.h"
#include "hob/widgets/hob_floating.h"

namespace {

// These tests call the state functions directly, without a window or frames. gui_init() leaves one
// draft open in slot 0 with the text "SELECT 1;", so the first draft a test opens lands in slot 1.
class Drafts : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_init(nullptr, 0);
    c_ = g_gui.target;
    c_->modal[GUI_MODAL_OPEN_CONN] = 0;
  }
  void TearDown() override { gui_destroy(); }
  gui_conn* c_ = nullptr;
};

TEST_F(Drafts, OpeningSetsDirtySerialAndTheResultTab) {
  struct Case {
    const char* text;
    // Text without a path counts as unsaved; text that came from a file, or no text at all, does
    // not.
    const char* path;
    int dirty;
  } cases[] = {{"select 1", "", 1}, {"select 1", "a.sql", 0}, {"", "", 0}};
  int serial = c_->drafts.serial[0];
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text + std::string("|") + k.path);
    ASSERT_TRUE(gui_draft_open_text(k.text, k.path));
    int slot = c_->current_draft;
    EXPECT_EQ(c_->drafts.rec[slot].dirty, k.dirty);
    EXPECT_STREQ(gui_query(), k.text);
    // Every opening gets a serial above the one before, so a slot number alone need not identify a
    // draft.
    EXPECT_GT(c_->drafts.serial[slot], serial);
    serial = c_->drafts.serial[slot];
    // A draft's result tab is 8 plus its slot: the three drafts opened here use 9, 10 and 11.
    EXPECT_EQ(gui_query_tab(), 8 + slot);
    EXPECT_EQ(gui_active_tab(), 8 + slot);
    EXPECT_EQ(gui_take_action(), 12);
  }
}

TEST_F(Drafts, TheThirtyThirdIsRefused) {
  // Counting starts at 1 because slot 0 is already open; 31 openings fill the 32 slots.
  for (int i = 1; i < GUI_DRAFTS; ++i) ASSERT_TRUE(gui_draft_open_text("", ""));
  EXPECT_EQ(gui_draft_count(), 32);
  EXPECT_FALSE(gui_draft_open_text("x", ""));
  // A file that was read meets the same limit, but its refusal is written into the file dialog's
  // message.
  gui_sql_file_result("select 1", "a.sql", "", 0);
  EXPECT_STREQ(c_->drafts.file_message, "32 drafts are open. Close one first.");
}

TEST_F(Drafts, BuffersDoubleThenJumpToTheMaximum) {
  gui_draft_record d{};
  struct Step {
    size_t length;
    // The terminator needs a byte too: 255 characters fit in 256 bytes, while 256 characters need
    // 257 and double the buffer to 512. Past 16777216 bytes the next size is the maximum instead
    // of another doubling.
    bool ok;
    uint64_t capacity;
  } steps[] = {{0, true, 256},
               {255, true, 256},
               {256, true, 512},
               {5000, true, 8192},
               {16777215, true, 16777216},
               {16777216, true, GUI_DRAFT_MAX_CAPACITY},
               {33554432, true, GUI_DRAFT_MAX_CAPACITY},
               {33554433, false, GUI_DRAFT_MAX_CAPACITY}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.length);
    // One record goes through all steps, so the capacity carries over; the refused last step must
    // leave it unchanged.
    EXPECT_EQ(gui_draft_reserve(&d, s.length), s.ok);
    EXPECT_EQ(d.capacity, s.capacity);
  }
  // This record belongs to no slot, so gui_destroy() does not know its buffer and the test has to
  // release it.
  free(d.query);
  // The active draft keeps its text when a growth is refused.
  EXPECT_FALSE(gui_draft_reserve_active(33554433));
  EXPECT_STREQ(gui_query(), "SELECT 1;");
}

TEST_F(Drafts, LabelsNameTheFileAndTheUnsavedMark) {
  ASSERT_TRUE(gui_draft_open_text("select 1", "dir\\report.sql"));
  char label[GUI_DRAFT_LABEL];
  gui_draft_label(1, label);
  // The number is the slot plus one, and the directory before the backslash is left out.
  EXPECT_STREQ(label, "2: report.sql");
  gui_draft_touch();
  gui_draft_label(1, label);
  EXPECT_STREQ(label, "2: report.sql *");
  gui_draft_label(0, label);
  EXPECT_STREQ(label, "Draft 1");
  // A long name is cut at 80 bytes, backing off to a character boundary.
  std::string name = "/x/" + std::string(79, 'a') + "\xc3\xa9" + "b.sql";
  ASSERT_TRUE(gui_draft_open_text("", name.c_str()));
  // The 79 letters leave one byte of the 80, too few for the two-byte character after them, so the
  // name ends at 79 and the prefix "3: " adds 3.
  EXPECT_EQ(gui_draft_label(2, label), 3 + 79);
  EXPECT_EQ(std::string(label), "3: " + std::string(79, 'a'));
}

TEST_F(Drafts, CloseRules) {
  gui_draft_request_close(0);  // the only one
  EXPECT_STREQ(c_->drafts.toast,
               "Keep at least one draft open. Create a new draft before closing this one.");
  EXPECT_EQ(gui_draft_count(), 1);
  ASSERT_TRUE(gui_draft_open_text("select 1", ""));  // slot 1, never saved, with text
  ASSERT_TRUE(gui_draft_open_text("", ""));          // slot 2, empty
  // Slot 1 holds unsaved text, so the request is recorded and the question raised while all three
  // drafts stay open.
  gui_draft_request_close(1);
  EXPECT_EQ(c_->drafts.confirm_close, 1);
  EXPECT_EQ(c_->drafts.close_slot, 1);
  EXPECT_EQ(c_->modal[GUI_MODAL_CLOSE_DRAFT], 1);
  EXPECT_EQ(gui_draft_count(), 3);
  gui_draft_request_close(2);  // empty: closes at once
  EXPECT_EQ(gui_draft_count(), 2);
  EXPECT_EQ(gui_take_action(), 10);
  // The two tens are unrelated: the one above is an action code, this one is the result tab of
  // slot 2, 8 + 2.
  EXPECT_EQ(gui_action_tab(), 10);
}

TEST_F(Drafts, ClosingTheActiveDraftPicksItsNeighbour) {
  ASSERT_TRUE(gui_draft_open_text("", ""));  // slot 1
  ASSERT_TRUE(gui_draft_open_text("", ""));  // slot 2; tab order 0, 9, 10
  gui_draft_close(2);                        // the last: the one before becomes active
  EXPECT_EQ(c_->current_draft, 1);
  EXPECT_EQ(gui_active_tab(), 9);
  ASSERT_TRUE(gui_draft_open_text("", ""));  // slot 2 again
  // The first draft sits in the tab order under key 0, not 8, so this makes slot 0 active before
  // it is closed.
  gui_activate_tab(nullptr, 0);
  gui_draft_close(0);  // the first of three: the second becomes active
  EXPECT_EQ(c_->current_draft, 1);
  EXPECT_FALSE(c_->drafts.rec[0].open);
  int keys[GUI_DRAFTS];
  ASSERT_EQ(gui_draft_tab_keys(keys), 2);
  EXPECT_EQ(keys[0], 9);
  EXPECT_EQ(keys[1], 10);
}

TEST_F(Drafts, ActivatingKeepsEachDraftsSelection) {
  ASSERT_TRUE(gui_draft_open_text("select 22", ""));
  // Written as if the editor had reported a selection from 2 to 4; switching away has to store it
  // with draft 1.
  c_->drafts.editor.caret = 4;
  c_->drafts.editor.anchor = 2;
  gui_draft_activate(0);
  EXPECT_STREQ(gui_query(), "SELECT 1;");
  // The flag tells the editor to take over the stored selection on its next build instead of
  // keeping its own.
  EXPECT_EQ(c_->drafts.restore_selection, 1);
  gui_draft_activate(1);
  EXPECT_EQ(gui_editor_cursor(), 4);
  EXPECT_EQ(gui_editor_anchor(), 2);
}

TEST_F(Drafts, ErrorMarkOnlyWhereTheStatementStillIs) {
  ASSERT_TRUE(gui_draft_open_text("select 1;\nselect nope from t", ""));
  struct Case {
    int tab;
    const char* statement;
    int start, at;
    bool marked;
  } cases[] = {
      {9, "select nope from t", 11, 18, true},   {8, "select nope from t", 11, 18, false},
      {40, "select nope from t", 11, 18, false}, {9, "select nope from u", 11, 18, false},
      {9, "select nope from t", 10, 18, false},  {9, "select nope from t", 11, 10, false},
      {9, "select nope from t", 11, 40, false},  {10, "select nope from t", 11, 18, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tab);
    // A mark left by the round before would make a refused one look accepted.
    memset(&c_->drafts.mark, 0, sizeof(c_->drafts.mark));
    gui_sql_error_at(k.tab, k.statement, k.start, k.at);
    EXPECT_EQ(c_->drafts.mark.serial != 0, k.marked);
  }
  gui_sql_error_at(9, "select nope from t", 11, 18);
  int start = 0, end = 0;
  ASSERT_TRUE(gui_draft_error_range(c_, &start, &end));
  // The range counts from 0 with an exclusive end, so place 18 becomes 17 and the four letters end
  // at 21.
  EXPECT_EQ(start, 17);
  EXPECT_EQ(end, 21);  // the word "nope"
  EXPECT_EQ(c_->drafts.mark.place_caret, 1);
  gui_draft_edited(c_);
  EXPECT_FALSE(gui_draft_error_range(c_, &start, &end));
  // At a newline the range is empty but the caret is still placed there.
  gui_sql_error_at(9, "select 1;\n", 1, 10);
  ASSERT_TRUE(gui_draft_error_range(c_, &start, &end));
  EXPECT_EQ(start, 9);
  EXPECT_EQ(end, 9);
}

// The editor's last length stands for the active draft only while it reported on that very text
// and nothing changed it since; otherwise the draft is counted.
TEST_F(Drafts, TheEditorsLengthStandsOnlyForTheTextItReportedOn) {
  ASSERT_TRUE(gui_draft_open_text("select 1;", ""));
  gui_draft_record* d = gui_draft_active(c_);
  ASSERT_TRUE(d);
  gui_editor_output& o = c_->drafts.editor;
  // Text pointer, revision and length together form a report; it is believed only if the first two
  // match the draft.
  o.text = d->query;
  o.revision = d->revision;
  o.length = 9;
  EXPECT_EQ(gui_draft_active_length(c_, d), 9);
  // Rewritten shorter in place: the old terminator still stands at 9, the revision moved.
  memcpy(d->query, "sel", 4);
  gui_draft_touch();
  EXPECT_EQ(gui_draft_active_length(c_, d), 3);
  // A report about another buffer is not taken for this one.
  char other[] = "select 1;";
  o.text = other;
  // The revision is made to match again, so the buffer's address is the one difference left. Equal
  // characters at another address do not count, or the answer would be 9.
  o.revision = d->revision;
  EXPECT_EQ(gui_draft_active_length(c_, d), 3);
}

TEST_F(Drafts, DialectAndFileAnswers) {
  struct Case {
    const char* engine;
    int dialect;
  } cases[] = {{"postgres", 1}, {"mysql", 2},  {"sqlserver", 3},
               {"sqlite", 0},   {"libsql", 0}, {"", 0}};
  for (const Case& k : cases) {
    EXPECT_EQ(gui_sql_dialect(k.engine), k.dialect);
    EXPECT_EQ(c_->dialect, k.dialect);
  }
  c_->modal[GUI_MODAL_SQL_FILE] = 1;
  c_->drafts.file_overwrite = 1;
  // A failed save withdraws the consent to replace but keeps the dialog open and the draft's path
  // untouched, so the user can try again.
  gui_sql_file_result(nullptr, "/a/b.sql", "cannot write /a/b.sql", 1);
  EXPECT_EQ(gui_sql_overwrite(), 0);
  EXPECT_EQ(c_->modal[GUI_MODAL_SQL_FILE], 1);
  EXPECT_STREQ(c_->drafts.rec[0].path, "");
  // The draft is made dirty first, so that the cleared flag after the successful save proves
  // something.
  gui_draft_touch();
  gui_sql_file_result(nullptr, "/a/b.sql", "", 1);
  EXPECT_STREQ(c_->drafts.rec[0].path, "/a/b.sql");
  EXPECT_EQ(c_->drafts.rec[0].dirty, 0);
  EXPECT_EQ(c_->modal[GUI_MODAL_SQL_FILE], 0);
  // The last argument 0 marks an answer to opening a file: the text goes into a new draft, slot 1,
  // and slot 0 keeps its own.
  gui_sql_file_result("select 9", "/a/c.sql", "", 0);
  EXPECT_STREQ(gui_query(), "select 9");
  EXPECT_EQ(c_->current_draft, 1);
}

using DraftCommands = vantel::testing::GuiApp;

TEST_F(DraftCommands, NewDraftAtThirtyTwoShowsTheNotice) {
  gui_request_finish();
  for (int i = 1; i < GUI_DRAFTS; ++i) gui_command_run(ctx_, 31);
  EXPECT_EQ(gui_draft_count(), 32);
  // Filling the last slot is still a success; the notice belongs to the next attempt, which leaves
  // the count at 32.
  EXPECT_EQ(hob_toast_count(ctx_), 0);
  gui_command_run(ctx_, 31);
  ASSERT_EQ(hob_toast_count(ctx_), 1);
  EXPECT_STREQ(hob_toast_at(ctx_, 0)->message,
               "All 32 drafts are open. Close a draft to create another.");
}

}  // namespace
