// Editor assistance through dispatch on a real SQLite file: completion at the caret from the
// worker, the selection refusal, formatting, SQL files and the audit-log export.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "desktop/logs/audit_log.h"
#include "gui/conn_record.h"
#include "gui/editor/draft_block.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/gui_driver.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

// Each test plays the screens' part: it fills the slot's completion or drafts block, dispatches an
// action code, and reads the outcome from the same slot once the worker's completion has been
// applied.
class EditorAssistTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    // The tab starts as kStatusNew so that the open action has a connection to make. The assertion
    // after it keeps a test body from running on a tab that failed to open.
    c = &tab(kStatusNew);
    post(*c, GUI_ACTION_OPEN_CONNECTION);
    ASSERT_EQ(gui_conn_status(c->slot), kStatusOpen);
  }

  // Returns a reference into the slot's own record, so a test sees what dispatch and
  // applyCompletion wrote there, not a snapshot.
  gui_completion_state& state() { return gui_slot(c->slot)->completion; }

  // The editor's request as the screens leave it: the copy of `draft`, its statement window
  // (`end` -1: the draft's end), the caret and the selection anchor.
  void ask(int kind, const std::string& draft, int caret, int anchor, bool automatic, int start = 0,
           int end = -1) {
    gui_completion_state& s = state();
    // The block owns its copy of the draft. The earlier copy is released first, and the new one
    // comes from malloc because the next request hands it to free.
    std::free(s.source);
    s.source = static_cast<char*>(std::malloc(draft.size() + 1));
    // The extra byte copies the terminating zero; source_length below leaves it out.
    std::memcpy(s.source, draft.c_str(), draft.size() + 1);
    s.source_length = static_cast<int>(draft.size());
    s.window_start = start;
    // Any negative `end` means the draft's end, while a negative `start` is passed on as it is, so
    // the pair -1, 0 reaches the code as an empty window.
    s.window_end = end < 0 ? s.source_length : end;
    s.caret = caret;
    s.anchor = anchor;
    s.automatic = automatic ? 1 : 0;
    s.kind = kind;
    s.open = 1;
    // Cleared along with the note, so that a later received of 1 or a note text can only come from
    // this request.
    s.received = 0;
    s.note[0] = 0;
  }

  // Dispatches `code` and applies the completion of a request it started.
  void dispatchAndApply(int code) {
    // message() leaves no slot selected, so the slot is chosen again before every dispatch.
    gui_conn_use(c->slot);
    d.hooks.dispatch(d, code, *c);
    // An action that is refused or finishes inside dispatch starts no request. Waiting for its
    // completion would block for the full minute and then fail.
    if (!c->runsRequest()) return;
    auto wait = WithTimeout(Context::Background(), std::chrono::minutes(1));
    auto got = d.q.completions->Recv(wait.ctx);
    // A failed ASSERT here returns from this helper only. The calling test carries on, so its own
    // checks must not rely on the completion having been applied.
    ASSERT_TRUE(got.has_value());
    applyCompletion(d, std::move(*got));
  }

  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (int i = 0; i < state().count; ++i) out.emplace_back(state().suggestions[i].label);
    return out;
  }

  // The text is copied while the slot is still selected. Afterwards no slot is selected, so a test
  // must call gui_conn_use again before using functions that work on the current slot.
  std::string message() {
    gui_conn_use(c->slot);
    std::string m = gui_message();
    gui_conn_use(-1);
    return m;
  }

  // Borrowed from the driver's slots, never freed here.
  conn* c = nullptr;
};

TEST_F(EditorAssistTest, CompletionListsTablesOfALargeCatalogInDraftOffsets) {
  std::string ddl = "BEGIN; CREATE TABLE orders(id int);";
  // With orders this makes 1000 tables. The single transaction spares SQLite a commit to disk for
  // each of them.
  for (int i = 0; i < 999; ++i) ddl += "CREATE TABLE t" + std::to_string(i) + "(a int);";
  runOnFile((ddl + "COMMIT;").c_str());
  // The tab was opened in SetUp, before these tables existed, so its catalog has to be read again.
  post(*c, GUI_ACTION_RESYNC_CATALOG);

  // The window is the whole draft, a statement further on, or one that misses the caret (then
  // the whole draft is read): the range comes back in draft offsets every time.
  const std::string typed = "SELECT * FROM ord";
  struct Case {
    int start, end;
  } cases[] = {{0, -1}, {120, -1}, {0, 60}, {-1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.start << ".." << k.end);
    // The first statement takes 9 characters and the line feeds 111, so the typed statement starts
    // at 120. With its 17 characters the caret stands at 137, and the windows 0..60 and -1..0 both
    // miss it.
    std::string draft = "SELECT 1;" + std::string(111, '\n') + typed;
    int caret = static_cast<int>(draft.size());
    ask(GUI_ACTION_COMPLETE_SQL, draft, caret, caret, false, k.start, k.end);
    dispatchAndApply(GUI_ACTION_COMPLETE_SQL);
    ASSERT_EQ(state().received, 1);
    std::vector<std::string> got = labels();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], "orders");
    // Only the typed "ord" is replaced, 134 to 137 in the draft. An offset counted from a window
    // starting at 120 would give 14 to 17 instead.
    EXPECT_EQ(state().replace_start, caret - 3);
    EXPECT_EQ(state().replace_end, caret);
  }
}

TEST_F(EditorAssistTest, CompletionOverASelectionIsRefusedAndKeepsIt) {
  for (bool automatic : {false, true}) {
    // Caret 15 and anchor 9 select "FROM t". A request made automatically gets the same refusal as
    // one the user asked for.
    ask(GUI_ACTION_COMPLETE_SQL, "SELECT * FROM t", 15, 9, automatic);
    dispatchAndApply(GUI_ACTION_COMPLETE_SQL);
    EXPECT_FALSE(c->runsRequest());
    EXPECT_STREQ(state().note,
                 "Collapse the text selection before completing; selection unchanged.");
    EXPECT_EQ(state().count, 0);
    EXPECT_EQ(state().caret, 15);
    EXPECT_EQ(state().anchor, 9);
  }
}

TEST_F(EditorAssistTest, FormattingReplacesTheDraftOrShowsTheError) {
  struct Case {
    std::string sql;
    bool formats;
  } cases[] = {{"select a,b from t where a=1", true}, {"SELECT 'unterminated", false}};
  for (const Case& k : cases) {
    gui_conn_use(c->slot);
    // An empty message after a successful format, and the error text after a failed one, then
    // belong to this round. The slot is selected first because message() deselected it in the
    // round before.
    gui_workspace_message("", GUI_NOTICE_INFO);
    ask(GUI_ACTION_FORMAT_SQL, k.sql, 0, 0, false);
    dispatchAndApply(GUI_ACTION_FORMAT_SQL);
    // ask() does not reset format_ok. The failing case runs second, so the 1 left by the first
    // must have been brought back to 0.
    EXPECT_EQ(state().format_ok, k.formats ? 1 : 0) << k.sql;
    if (k.formats) {
      EXPECT_NE(std::string(state().formatted), k.sql);
      // The exact layout is not pinned down: the text has to differ from the input and contain a
      // line break.
      EXPECT_NE(std::string(state().formatted).find('\n'), std::string::npos);
      EXPECT_EQ(message(), "");
    } else {
      // ask() set open to 1, so a failed format must close the block itself; the error goes to the
      // workspace message.
      EXPECT_EQ(state().open, 0);
      EXPECT_NE(message().find("unterminated"), std::string::npos) << message();
    }
  }
}

TEST_F(EditorAssistTest, SQLFilesOpenAsDraftsAndSavesNeverReplaceUnasked) {
  std::filesystem::path file = tmp / "report.sql";
  testing::WriteFile(file, "SELECT 42;\n");
  gui_draft_block& b = gui_slot(c->slot)->drafts;
  gui_conn_use(c->slot);
  int before = gui_draft_count();
  std::snprintf(b.file_path, sizeof b.file_path, "%s", file.c_str());
  dispatchAndApply(GUI_ACTION_OPEN_SQL_FILE);
  gui_conn_use(c->slot);
  // Opening a file adds a draft and makes it the active one, with the file's path kept on it.
  EXPECT_EQ(gui_draft_count(), before + 1);
  EXPECT_STREQ(gui_query(), "SELECT 42;\n");
  ASSERT_NE(gui_draft_active(gui_slot(c->slot)), nullptr);
  EXPECT_STREQ(gui_draft_active(gui_slot(c->slot))->path, file.c_str());
  EXPECT_STREQ(b.file_message, "");

  // Saving over an existing file asks for the replace flag; the file stays as it was.
  std::filesystem::path other = tmp / "other.sql";
  testing::WriteFile(other, "-- keep me\n");
  std::snprintf(b.file_path, sizeof b.file_path, "%s", other.c_str());
  b.file_overwrite = 0;
  dispatchAndApply(GUI_ACTION_SAVE_SQL_FILE);
  EXPECT_STREQ(b.file_message, "File exists. Check Allow replacing, or choose another path.");
  EXPECT_EQ(testing::ReadFile(other), "-- keep me\n");

  // The path and the draft stay as they were and only the flag changes, so the flag alone decides
  // whether other.sql is replaced.
  b.file_overwrite = 1;
  dispatchAndApply(GUI_ACTION_SAVE_SQL_FILE);
  EXPECT_STREQ(b.file_message, "");
  EXPECT_EQ(testing::ReadFile(other), "SELECT 42;\n");
}

TEST_F(EditorAssistTest, AuditExportWritesIntoDownloads) {
  std::filesystem::path home = tmp / "home";
  std::filesystem::create_directories(home / "Downloads");
  const char* old = std::getenv("HOME");
  // setenv may invalidate the pointer getenv returned, so the value is copied first. After that
  // `old` only tells whether HOME was set.
  std::string kept = old ? old : "";
  // The export looks for Downloads under HOME. This has to come before the dispatch, or the file
  // would land in the real home directory.
  setenv("HOME", home.c_str(), 1);
  d.audit = std::make_unique<desktop::audit::Log>(tmp / "audit.jsonl");
  desktop::audit::Entry e;
  e.Actor = "user";
  e.Action = "run";
  e.SQL = "DELETE FROM t";
  e.Outcome = "ok";
  ASSERT_TRUE(d.audit->Append(e));
  std::snprintf(gui_slot(c->slot)->agent.export_format, 8, "%s", "csv");

  dispatchAndApply(GUI_ACTION_EXPORT_AUDIT);
  std::string m = message();
  EXPECT_TRUE(m.starts_with("Exported 1 audit log entries to ")) << m;
  std::vector<std::filesystem::path> written;
  for (const auto& f : std::filesystem::directory_iterator(home / "Downloads"))
    written.push_back(f.path());
  ASSERT_EQ(written.size(), 1u);
  // Only the start and the extension of the name are checked; the extension follows the format
  // chosen above.
  EXPECT_TRUE(written[0].filename().string().starts_with("vantel-audit-"));
  EXPECT_EQ(written[0].extension(), ".csv");
  EXPECT_NE(testing::ReadFile(written[0]).find("DELETE FROM t"), std::string::npos);

  // A demo run has no log to export and writes nothing.
  d.options.demo = true;
  dispatchAndApply(GUI_ACTION_EXPORT_AUDIT);
  EXPECT_EQ(message(), "Nothing is recorded in demo mode, so there is no audit log to export.");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home / "Downloads"), {}), 1);
  if (old) setenv("HOME", kept.c_str(), 1);
}

}  // namespace
}  // namespace vantel::app
