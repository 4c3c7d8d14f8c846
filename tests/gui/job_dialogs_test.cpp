// The job dialogs: backup and restore, the file-pick mailbox, CSV import and export, driven by
// the calls the driver makes and by clicks on their drawn controls.
#include <gtest/gtest.h>
#include <stdio.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "gui/conn_record.h"
#include "gui/connect/connect_state.h"
#include "gui/gui.h"
#include "gui/gui_explorer.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"
#include "gui/transfer/job_widgets.h"
#include "gui/transfer/transfer.h"
#include "gui/writes/writes.h"
#include "shell_fixture.h"
#include "test_env.h"

namespace {

using vantel::testing::kOpening;

// Drives the four job dialogs without the main window. Tests change the connection record or call
// the driver's functions, draw some frames, then look for drawn texts or for the action code a
// click posted.
class Jobs : public vantel::testing::DialogApp {
 protected:
  void SetUp() override {
    DialogApp::SetUp();
    C()->status = 1;  // open, on a database
    snprintf(C()->database, sizeof(C()->database), "%s", "main");
    draw_ = [this] {
      gui_backup_dialog(ctx_);
      gui_restore_dialog(ctx_);
      // Import steps aside while the write review is up. The flag is read at each draw, so the
      // import dialog comes back by itself once the review closes.
      if (!C()->modal[GUI_MODAL_WRITE_CONFIRM]) gui_import_dialog(ctx_);
      gui_export_dialog(ctx_);
      gui_write_confirm_modal(ctx_);
    };
  }
  void TearDown() override {
    // Switched off here so the next test starts without a system dialog;
    // PickRequestsNeedTheDialogAndAnIdleMailbox counts on that.
    gui_native_dialogs(0);
    DialogApp::TearDown();
  }
  gui_conn* C() { return g_gui.target; }
  // Gives the action code the click posted, or 0 when it posted none, as with a button that is not
  // ready or a control that only changes a setting.
  int Click(const std::string& text) { return Posted(text); }
  void Command(int id) {
    gui_command_run(ctx_, id);
    Frames(kOpening);
  }
};

// The unit is chosen from the byte count before rounding, so 999999999 bytes is still below a
// gigabyte and prints as 1000.0 MB instead of 1.00 GB. Gigabytes get two decimals, the smaller
// units one.
TEST_F(Jobs, SizeTextUsesDecimalUnits) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {{0, "0.0 KB"},
               {999900, "999.9 KB"},
               {1000000, "1.0 MB"},
               {999999999, "1000.0 MB"},
               {1000000000, "1.00 GB"}};
  for (const Case& k : cases) {
    char out[32];
    gui_size_text(out, k.bytes);
    EXPECT_STREQ(out, k.text) << k.bytes;
  }
}

TEST_F(Jobs, BackupStartsWithAPathAndCannotCloseWhileRunning) {
  Command(87);
  EXPECT_TRUE(Has("Backup / Dump database"));
  EXPECT_TRUE(Has("/path/to/backup.sqlite"));
  EXPECT_EQ(Click("Start backup"), 0);  // no path yet
  // A checkbox posts nothing, hence the 0. Its effect shows in the getter and in the path's
  // placeholder, which turns from .sqlite to .sql.
  EXPECT_EQ(Click("Schema only (DDL without row data)"), 0);
  EXPECT_EQ(gui_backup_schema_only(), 1);
  EXPECT_TRUE(Has("/path/to/dump.sql"));
  // The getter hands out the dialog's own buffer, so writing through it stands for typing a path.
  // The frames after it let the dialog see the path before the click.
  snprintf(const_cast<char*>(gui_backup_path()), 4096, "%s", "/tmp/x.sql");
  Frames(2);
  EXPECT_EQ(Click("Start backup"), 94);
  // Running, 1500000 bytes and 2.0 seconds give the text "1.5 MB written (2.0s)".
  gui_backup_state(1, 1500000, 2.0, "", 0, 0);
  Frames(2);
  EXPECT_TRUE(Has("Backing up... 1.5 MB written (2.0s)"));
  EXPECT_FALSE(Has("Close##backup"));
  // Escape must not dismiss a running backup: the progress text is still drawn afterwards, and
  // Cancel backup is the way to stop it.
  gui_test_key(ctx_, HOB_KEY_ESCAPE, 1, 0);
  gui_test_key(ctx_, HOB_KEY_ESCAPE, 0, 0);
  Frames(4);
  EXPECT_TRUE(Has("Backing up... 1.5 MB written (2.0s)"));
  EXPECT_EQ(Click("Cancel backup"), 95);
  // The first 0 ends the run and the 1 after the message marks it failed. Only then is Close
  // offered again.
  gui_backup_state(0, 1500000, 2.5, "disk full", 1, 0);
  Frames(2);
  EXPECT_TRUE(Has("Backup failed"));
  EXPECT_TRUE(Has("disk full"));
  Click("Close");
  EXPECT_EQ(gui_debug_modal_count(), 0);
}

// Each blocking state is tried with a path filled in, so a missing path cannot be what holds the
// button back. Only writing without an open transaction posts 111.
TEST_F(Jobs, RestoreNeedsWritingAndNoTransaction) {
  struct Case {
    int writing, tx;
    const char* alert;
    int code;
  } cases[] = {{0, 0, "Read-only", 0}, {1, 1, "Transaction open", 0}, {1, 0, nullptr, 111}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    C()->writing = static_cast<uint8_t>(k.writing);
    C()->tx_open = static_cast<uint8_t>(k.tx);
    gui_restore_open(ctx_, C());
    snprintf(C()->jobs.restore.path, sizeof(C()->jobs.restore.path), "%s", "/tmp/d.sql");
    Frames(2);
    if (k.alert) {
      EXPECT_TRUE(Has(k.alert));
    }
    EXPECT_EQ(Click("Review restore..."), k.code);
    // Clearing the flag closes the dialog directly, so the next case opens it afresh with its own
    // connection state.
    C()->modal[GUI_MODAL_RESTORE] = 0;
  }
}

TEST_F(Jobs, RestoreRunsAfterTheReviewAndReportsItsOutcome) {
  gui_write_state(1);
  // This dialect decides the client named in the cancel note below, which is the mysql one.
  C()->dialect = 2;
  Command(88);
  snprintf(C()->jobs.restore.path, sizeof(C()->jobs.restore.path), "%s", "/tmp/d.sql");
  // The last argument is the driver's refusal. With it set the dialog shows the reason under
  // "Cannot restore" instead of going on to a review.
  gui_restore_review("", "", "", "", "not a dump");
  Frames(2);
  EXPECT_TRUE(Has("Cannot restore"));
  // Cancel write leaves the restore dialog as it was, no longer marked reviewed.
  gui_restore_review("INSERT INTO t VALUES (1);", "Restores 1 statement", "", "", "");
  Frames(kOpening);
  EXPECT_EQ(C()->write.kind, GUI_REVIEW_RESTORE);
  Click("Cancel write");
  EXPECT_NE(C()->write.kind, GUI_REVIEW_RESTORE);
  EXPECT_EQ(C()->modal[GUI_MODAL_RESTORE], 1);
  EXPECT_EQ(C()->jobs.restore.running, 0);
  // The cancelled review is gone, so the driver has to hand over the statements again before they
  // can be confirmed.
  gui_restore_review("INSERT INTO t VALUES (1);", "Restores 1 statement", "", "", "");
  Frames(kOpening);
  // Confirming posts 112 and marks the restore as running at once, before the driver reports any
  // progress.
  EXPECT_EQ(Click("Restore database"), 112);
  EXPECT_EQ(C()->jobs.restore.running, 1);
  // 1.25 is exact in binary, so one decimal is a tie and goes to the even digit: 1.2s, not 1.3s.
  gui_restore_progress(0, 0, 1.25, "running psql");
  Frames(kOpening);
  EXPECT_TRUE(Has("Restoring... 1.2s"));
  EXPECT_TRUE(
      Says("Cancel stops the mysql client. MySQL keeps the statements it already ran: the "
           "database stays partly restored."));
  EXPECT_FALSE(Has("Close##restore"));
  // The partial flag counts only for a failed restore: the last case sets it without a failure and
  // still reads "Restored".
  struct Case {
    int failed, partial;
    const char* title;
  } cases[] = {{0, 0, "Restored"},
               {1, 1, "Partly restored"},
               {1, 0, "Nothing restored"},
               {0, 1, "Restored"}};
  for (const Case& k : cases) {
    gui_restore_finish("done", k.failed, k.partial);
    Frames(2);
    EXPECT_TRUE(Has(k.title)) << k.title;
  }
}

// Each answer of the system dialog lands in the field that asked; errors go where they belong.
TEST_F(Jobs, PickAnswersLandInTheirFields) {
  // Without this flag a pick request is dropped, and no case below would get an action.
  gui_native_dialogs(1);
  // One row per kind of pick, with readers for the field that takes the path and the text that
  // takes an error. They are functions because the values must be read after the answer has
  // arrived. Kind 13 has no path field to check, and the backup's error is looked for in its drawn
  // dialog instead.
  struct Case {
    int kind;
    const char* (*field)(gui_conn*);
    const char* (*error)(gui_conn*);
  } cases[] = {
      {1, [](gui_conn*) -> const char* { return g_connect.form.path; },
       [](gui_conn*) -> const char* { return g_connect.status; }},
      {4, [](gui_conn*) -> const char* { return g_gui.target->jobs.import.edit.path; },
       [](gui_conn* c) -> const char* { return c->jobs.import.error; }},
      {5, [](gui_conn* c) -> const char* { return c->jobs.export_.path; },
       [](gui_conn* c) -> const char* { return c->jobs.export_.outcome; }},
      {6, [](gui_conn*) -> const char* { return g_connect.project_path; },
       [](gui_conn*) -> const char* { return g_connect.status; }},
      {7, [](gui_conn*) -> const char* { return g_connect.form.ssh_key; },
       [](gui_conn*) -> const char* { return g_connect.status; }},
      {8, [](gui_conn*) -> const char* { return g_connect.form.ca; },
       [](gui_conn*) -> const char* { return g_connect.status; }},
      {9, [](gui_conn*) -> const char* { return g_connect.form.cert; },
       [](gui_conn*) -> const char* { return g_connect.status; }},
      {10, [](gui_conn*) -> const char* { return g_connect.form.key; },
       [](gui_conn*) -> const char* { return g_connect.status; }},
      {11, [](gui_conn*) -> const char* { return gui_backup_path(); },
       [](gui_conn*) -> const char* { return "backup"; }},
      {12, [](gui_conn* c) -> const char* { return c->jobs.restore.path; },
       [](gui_conn* c) -> const char* { return c->jobs.restore.error; }},
      {13, [](gui_conn*) -> const char* { return ""; },
       [](gui_conn* c) -> const char* { return c->message; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    std::string path = "/data/file" + std::to_string(k.kind);
    gui_pick_request(k.kind, "/start");
    // The same action code serves each kind; the driver learns which field asked from
    // gui_pick_target.
    EXPECT_EQ(gui_take_action(), 88);
    EXPECT_EQ(gui_pick_target(), k.kind);
    EXPECT_STREQ(gui_pick_current(), "/start");
    // Taking the action does not free the mailbox. It stays occupied until gui_pick_done, so this
    // second request must leave both the kind and the start path alone.
    gui_pick_request(3, "/other");  // one request at a time
    EXPECT_EQ(gui_pick_target(), k.kind);
    gui_pick_done(k.kind, path.c_str(), "");
    EXPECT_EQ(gui_pick_pending(), 0);
    if (k.kind != 13) {
      EXPECT_STREQ(k.field(C()), path.c_str());
    }
    gui_pick_request(k.kind, "");
    (void)gui_take_action();
    // The backup's failure is checked as drawn text, so its dialog has to be open before the error
    // arrives.
    if (k.kind == 11) gui_backup_open(ctx_, C());
    gui_pick_done(k.kind, "", "no access");
    if (k.kind == 11) {
      Frames(kOpening);
      EXPECT_TRUE(Has("Backup failed"));
      EXPECT_TRUE(Has("no access"));
    } else {
      EXPECT_STREQ(k.error(C()), "no access");
    }
    // The export keeps success and failure messages in the same outcome text, so the flag is
    // needed to tell them apart.
    if (k.kind == 5) {
      EXPECT_EQ(C()->jobs.export_.failed, 1);
    }
    if (k.kind != 13) {
      EXPECT_STREQ(k.field(C()), path.c_str());  // an error keeps the path
    }
  }
}

TEST_F(Jobs, PickRequestsNeedTheDialogAndAnIdleMailbox) {
  gui_pick_request(4, "");  // no native dialog in this run
  EXPECT_EQ(gui_pick_pending(), 0);
  EXPECT_EQ(gui_take_action(), 0);
  Command(87);
  EXPECT_FALSE(HasPart("Browse..."));
  gui_native_dialogs(1);
  Frames(2);
  EXPECT_TRUE(Has("Browse..."));
  // A connection holds one waiting action. The pick must give way here rather than overwrite it,
  // and must not stay pending for an action that was never posted.
  C()->action = 3;  // another action waits
  gui_pick_request(4, "");
  EXPECT_EQ(gui_pick_pending(), 0);
  C()->action = 0;
  // A cancelled system dialog changes only the pending flag.
  snprintf(C()->jobs.import.edit.path, sizeof(C()->jobs.import.edit.path), "%s", "/a.csv");
  gui_pick_request(4, "/a.csv");
  (void)gui_take_action();
  gui_pick_done(4, "", "");
  EXPECT_EQ(gui_pick_pending(), 0);
  EXPECT_STREQ(C()->jobs.import.edit.path, "/a.csv");
  // An answer without a TARGET only clears the pending flag.
  gui_pick_request(4, "");
  (void)gui_take_action();
  gui_conn* keep = g_gui.target;
  // C() reads this same pointer, so the target has to be put back before the checks below use it.
  g_gui.target = nullptr;
  gui_pick_done(4, "/b.csv", "");
  g_gui.target = keep;
  EXPECT_EQ(gui_pick_pending(), 0);
  EXPECT_STREQ(C()->jobs.import.edit.path, "/a.csv");
}

// Starts each test with the import dialog open on a catalog of three tables and no preview yet.
class Import : public Jobs {
 protected:
  void SetUp() override {
    Jobs::SetUp();
    gui_tables_reset(3);  // a catalog of that many tables
    gui_import_open(ctx_, C());
    Frames(kOpening);
  }
  // A preview of the driver's shape: fields f0.., two rows, three target columns.
  void Preview(int fields) {
    // Order matters: the read is requested, taken and finished before the answer is filled in.
    // Otherwise the dialog would see options that no read has covered and post another one.
    gui_import_request_preview(C());  // the preview answers a read of the current options
    gui_take_action();
    gui_request_finish();
    // Fields, rows, target columns and file size in bytes. The size of 1000 is what the progress
    // text later shows as 1.0 KB.
    gui_import_preview(fields, 2, 3, 1000, "", "");
    // The last argument proposes a target column. With three targets, f % 4 gives 0, 1, 2 and then
    // 3, which is past the last one, so f3, f7 and so on stay unmapped.
    for (int f = 0; f < fields; ++f) gui_import_name(f, ("f" + std::to_string(f)).c_str(), f % 4);
    for (int t = 0; t < 3; ++t) gui_import_column(t, ("col" + std::to_string(t)).c_str());
    // The final 1 marks the value as NULL, which an empty text alone would not say.
    gui_import_cell(0, 0, "", 1);
    gui_import_cell(1, 0, "x", 0);
    Frames(2);
  }
  gui_import_state& S() { return C()->jobs.import; }
  // Hides the Posted that takes a text, which Click still reaches from the base class. It also
  // finishes the request, so the next changed option can post its own read.
  int Posted() {
    int code = gui_take_action();
    gui_request_finish();
    return code;
  }
};

TEST_F(Import, ReadFileShowsThePreviewOrWhyNot) {
  EXPECT_TRUE(Says("Enter the CSV file's path and press Read file"));
  snprintf(S().edit.path, sizeof(S().edit.path), "%s", "/data/a.csv");
  Frames(2);
  EXPECT_EQ(Click("Read file"), 62);
  EXPECT_STREQ(gui_import_path(), "/data/a.csv");
  EXPECT_EQ(gui_import_header(), 1);
  EXPECT_EQ(gui_import_batch(), 2);
  // No fields and an error text: there is no preview to map, so the review button below posts
  // nothing.
  gui_import_preview(0, 0, 0, 0, "", "no such file");
  Frames(2);
  EXPECT_TRUE(Has("Cannot import"));
  EXPECT_EQ(Click("Review import..."), 0);
  // 70 fields: the preview shows 64, the mapping all of them.
  Preview(70);
  EXPECT_TRUE(Has("Preview \xC2\xB7 first 2 rows \xC2\xB7 first 64 columns"));
  EXPECT_TRUE(Has("f63"));
  // f63 is the last of the 64 previewed fields, so f69 can only have been drawn by the mapping
  // list.
  EXPECT_TRUE(Has("f69"));
  EXPECT_EQ(gui_import_fields(), 70);
  EXPECT_EQ(gui_import_map(1), 1);
  EXPECT_EQ(gui_import_map(3), -1);  // skipped
  // Fields run from 0 to 69, so 70 is one past the end and must give -1 like a skipped field.
  EXPECT_EQ(gui_import_map(70), -1);
  EXPECT_TRUE(Has("NULL"));
  EXPECT_EQ(Click("Review import..."), 63);
}

// A value longer than its preview column is drawn cut at the column's edge: its clip ends where
// the next column's value begins, so it never runs over that value.
TEST_F(Import, LongPreviewValuesAreClippedToTheirColumn) {
  snprintf(S().edit.path, sizeof(S().edit.path), "%s", "/data/a.csv");
  Frames(2);
  Preview(3);
  const std::string longValue(120, 'w');
  gui_import_cell(0, 1, longValue.c_str(), 0);
  gui_import_cell(0, 2, "next", 0);
  Frames(2);
  hob_tap_item wide{}, next{};
  bool found = false, after = false;
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    const hob_tap_item t = gui_test_tap_get(i);
    if (longValue == t.text) found = true, wide = t;
    if (std::string("next") == t.text) after = true, next = t;
  }
  ASSERT_TRUE(found && after);
  // First make sure the text really is too wide; a value that fits would pass the clip check
  // without proving anything.
  EXPECT_GT(wide.w, next.x - wide.x) << "the value is wider than its column";
  // w is the width of the text itself, while cx and cw describe the clip rectangle, so their sum
  // is the last place where the value can show.
  EXPECT_LE(wide.cx + wide.cw, next.x) << "the long value is drawn over the next column";
}

TEST_F(Import, ChangedOptionsReadTheFileAgain) {
  snprintf(S().edit.path, sizeof(S().edit.path), "%s", "/data/a.csv");
  Preview(3);
  // Options are changed in the record and noticed by the next drawn frame, which compares them
  // with those of the last read and posts a new one.
  S().edit.delimiter = 1;
  Frames(1);
  EXPECT_EQ(Posted(), 62);
  EXPECT_EQ(gui_import_delimiter(), 1);
  S().edit.null_mode = 4;
  Frames(1);
  EXPECT_EQ(Posted(), 62);
  Frames(2);
  // The NULL text reads again once its field has lost the focus.
  ASSERT_NE(S().null_text_id, 0u);
  hob_set_focus(ctx_, S().null_text_id);
  Frames(2);
  // While the field has the focus the changed text posts nothing, so typing "NA" does not read the
  // file once per character.
  snprintf(S().edit.null_text, sizeof(S().edit.null_text), "%s", "NA");
  Frames(2);
  EXPECT_EQ(Posted(), 0);
  hob_set_focus(ctx_, 0);
  Frames(1);
  EXPECT_EQ(Posted(), 62);
  EXPECT_STREQ(gui_import_null_text(), "NA");
  // Another path drops the preview until Read file; a pick of the same path keeps it.
  Frames(1);
  gui_native_dialogs(1);
  gui_pick_request(4, S().edit.path);
  (void)Posted();
  gui_pick_done(4, "/data/a.csv", "");
  EXPECT_EQ(S().present, 1);
  gui_pick_request(4, S().edit.path);
  (void)Posted();
  // A different path makes the old preview wrong, so it is dropped, yet nothing is read until the
  // user presses Read file.
  gui_pick_done(4, "/data/b.csv", "");
  EXPECT_EQ(S().present, 0);
  EXPECT_EQ(Posted(), 0);
}

TEST_F(Import, RunsAfterTheReviewAndCannotBeClosed) {
  gui_write_state(1);
  Preview(3);
  gui_import_review("INSERT INTO t VALUES (1);", "Inserts the file's rows", "", "", "");
  Frames(kOpening);
  // Import has its own confirm label and action code; running is set by the click itself, as with
  // the restore.
  EXPECT_EQ(Click("Import and commit"), 64);
  EXPECT_EQ(S().running, 1);
  // 100 rows inserted, none committed, 500 bytes read, 0.4 seconds. That early the dialog shows no
  // speed, and the next report at 1.0 second does.
  gui_import_progress(100, 0, 500, 0.4);
  Frames(kOpening);
  EXPECT_TRUE(Has("100 rows inserted \xC2\xB7 0.5 KB of 1.0 KB"));
  EXPECT_FALSE(HasPart("rows/s"));
  gui_import_progress(100, 0, 500, 1.0);
  gui_test_key(ctx_, HOB_KEY_ESCAPE, 1, 0);
  gui_test_key(ctx_, HOB_KEY_ESCAPE, 0, 0);
  Frames(4);
  // 100 rows in 1.0 second is 100 rows/s. The 500 bytes still to read, at 500 bytes per second,
  // leave about 1 second.
  EXPECT_TRUE(Has("100 rows/s \xC2\xB7 about 1 s left"));
  EXPECT_EQ(C()->modal[GUI_MODAL_IMPORT], 1);
  EXPECT_FALSE(Has("Close##import"));
  // The title depends on what was committed: a failure with no committed rows imported nothing,
  // while one after 100 committed rows only stopped.
  struct Case {
    int failed;
    int64_t committed;
    const char* title;
  } cases[] = {{1, 0, "Nothing imported"}, {1, 100, "Stopped"}, {0, 200, "Imported"}};
  for (const Case& k : cases) {
    // The committed count arrives with the progress report, so it has to come before the finish
    // that picks the title.
    gui_import_progress(200, k.committed, 1000, 2.0);
    gui_import_finish("done", k.failed);
    Frames(2);
    EXPECT_TRUE(Has(k.title)) << k.title;
  }
  Click("Back to settings");
  EXPECT_TRUE(Has("Read file"));
}

// The counts come from the driver: negative or unheld ones never size a block.
TEST_F(Import, PreviewCountsAreCheckedBeforeAllocating) {
  // Bad field or target counts refuse the preview. A bad row count does not: negative or huge, the
  // mapping is still usable, so the preview stays present. Two INT_MAX counts multiplied as int
  // would overflow.
  struct Case {
    int fields, rows, targets;
    bool present;
  } cases[] = {{-1, 5, 3, false},     {3, -1, 3, true},       {INT_MAX, INT_MAX, 3, false},
               {3, INT_MAX, 3, true}, {3, 2, INT_MAX, false}, {3, 2, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fields);
    gui_import_preview(k.fields, k.rows, k.targets, 10, "", "");
    EXPECT_EQ(S().present, k.present ? 1 : 0);
    // These calls also follow the refused previews, where there is nothing to fill, and name rows
    // past those announced. No value is checked afterwards: the point is that they and the next
    // frame run through.
    gui_import_cell(4, 2, "late", 0);
    gui_import_cell(5, 0, "beyond the shown rows", 0);
    gui_import_name(2, "c", 0);
    Frames(1);
  }
}

class Export : public Jobs {
 protected:
  // The field ends in an underscore because export is a C++ keyword.
  gui_export_state& E() { return C()->jobs.export_; }
  // One result of a column whose single cell is clipped; with a table name a table's page.
  void ClippedCell(const char* table) {
    gui_data_reset(1, 0);
    gui_column_set(0, "v", "text", "YES");
    gui_rows_append(1);
    const char text[] = "abc";
    // Three bytes are held of a value said to be 100000 bytes long, with the clipped mark set, so
    // saving it would need the full value from the server.
    int32_t offset = 0, kind = 4, truncated = 1, size = 100000;
    gui_cells_set(0, 1, text, sizeof(text), &offset, &kind, &truncated, &size);
    gui_result("main", table, "SELECT v FROM t", "", 0, 1.0, 0);
  }
};

TEST_F(Export, AClippedCellOfAQueryCannotBeSaved) {
  ClippedCell("");
  // A cell must be selected, or the refusal below could come from having nothing to save.
  ASSERT_NE(gui_selected_cell(), nullptr);
  Command(44);
  EXPECT_TRUE(Has("Save full value"));
  EXPECT_TRUE(Has("Cannot identify this clipped SQL cell safely"));
  // The path is filled in so that only the clipped cell can keep Save from posting.
  snprintf(E().path, sizeof(E().path), "%s", "/tmp/v.bin");
  Frames(2);
  EXPECT_EQ(Click("Save"), 0);
}

TEST_F(Export, LongDraftsAreDescribedBySize) {
  // The two lengths sit on either side of the limit: 16384 bytes are still shown as SQL, and one
  // more byte replaces the text with its size.
  for (size_t n : {size_t{16384}, size_t{16385}}) {
    // "SELECT 1" is 8 bytes, so n - 8 spaces bring the draft to exactly n.
    std::string sql = "SELECT 1" + std::string(n - 8, ' ');
    gui_export_open(ctx_, C(), 1);
    // The dialog owns this string on the heap, so the old one is freed and its replacement comes
    // from strdup.
    free(E().query);
    E().query = strdup(sql.c_str());
    Frames(kOpening);
    EXPECT_EQ(Says("The whole draft: 16385 bytes of SQL, in the SQL editor."), n == 16385);
    EXPECT_EQ(HasPart("SELECT 1"), n == 16384);
  }
}

TEST_F(Export, TableExportCopiesTheTabAndPostsItsAction) {
  gui_tables_reset(2);  // a catalog of that many tables
  gui_table_set(1, "orders");
  gui_table_identity(1, "main", "orders");
  gui_tab_slot& tab = C()->tabs[3];
  tab.in_use = 1;
  tab.index = 1;
  snprintf(tab.title, sizeof(tab.title), "%s", "orders");
  snprintf(tab.applied_where, sizeof(tab.applied_where), "%s", "total > 10");
  // The tab counts sort columns from 1 and the export from 0, so 3 here comes out as 2 below.
  tab.sort_col = 3;
  tab.sort_desc = 1;
  gui_export_table_open(ctx_, 1, 3);
  Frames(kOpening);
  EXPECT_EQ(gui_export_table(), 1);
  EXPECT_EQ(gui_export_tab(), 3);
  EXPECT_STREQ(gui_export_filter(), "total > 10");
  EXPECT_EQ(gui_export_order_column(), 2);
  EXPECT_EQ(gui_export_descending(), 1);
  EXPECT_STREQ(E().quoted, "\"orders\"");
  EXPECT_TRUE(Says("Every row of \"orders\" matching the tab's WHERE"));
  EXPECT_TRUE(Says("Order: the tab's sort column descending, then primary key."));
  // The catalog has two tables, so index 5 is refused and the open export of table 1 stays as it
  // was.
  gui_export_table_open(ctx_, 5, 3);  // not a catalog index
  EXPECT_EQ(gui_export_table(), 1);
  EXPECT_EQ(Click("Export"), 0);  // no path yet
  snprintf(E().path, sizeof(E().path), "%s", "/tmp/o.csv");
  Frames(2);
  EXPECT_EQ(Click("Export"), 25);
  EXPECT_STREQ(gui_export_format(), "csv");
  // A failed export keeps the Export button for another try. A successful one, reported next,
  // takes it away.
  gui_export_finish("could not write", 1);
  Frames(2);
  EXPECT_TRUE(Has("Not saved"));
  EXPECT_TRUE(Has("Export"));
  gui_export_finish("1,024 rows written", 0);
  Frames(2);
  EXPECT_TRUE(Has("Saved"));
  EXPECT_FALSE(Has("Export"));
  // Finishing the export also ends the request, otherwise the connection would still count as
  // busy.
  EXPECT_EQ(C()->busy, 0);
}

// Through the main frame: every job dialog a command opens closes again, and no flag is left
// that would keep the window disabled.
class JobFrames : public vantel::testing::ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    gui_request_finish();
    (void)gui_take_action();
    gui_conn* c = Shown();
    // The connection dialog would count as an open modal and spoil the checks that the count is
    // back at 0.
    c->modal[GUI_MODAL_OPEN_CONN] = 0;
    g_gui.close_open = 0;
    c->status = 1;
    snprintf(c->database, sizeof(c->database), "%s", "main");
    gui_tables_reset(2);  // a catalog of that many tables
    gui_write_state(1);
    // A loaded result of one row for the loaded-rows and value exports.
    gui_data_reset(1, 0);
    // One unclipped cell from a query without a table name is enough for the commands that export
    // loaded rows, the query or a value.
    gui_column_set(0, "v", "text", "YES");
    gui_rows_append(1);
    const char text[] = "abc";
    int32_t offset = 0, kind = 4, truncated = 0, size = 3;
    gui_cells_set(0, 1, text, sizeof(text), &offset, &kind, &truncated, &size);
    gui_result("main", "", "SELECT v FROM t", "", 0, 1.0, 0);
    Frames(4);
  }
  void TearDown() override {
    gui_native_dialogs(0);
    ShellApp::TearDown();
  }
  // Takes the last drawn match, because a dialog is drawn after the window beneath it and the same
  // word may appear in both.
  void ClickLast(const std::string& text) {
    const hob_tap_item* t = TapLast(text);
    ASSERT_NE(t, nullptr) << "no " << text;
    // The position is worked out before any frame runs, since drawing again refills the list that
    // the item came from.
    float x = t->x + t->w / 2, y = t->y + t->h / 2;
    gui_test_mouse_move(ctx_, x, y);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 1);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(kOpening);
  }
};

TEST_F(JobFrames, EachCommandsDialogClosesAndLeavesNoModal) {
  struct Case {
    // Command ids and posted action codes are separate numbers: command 88 opens the restore
    // dialog, while action 88 asks for a file pick.
    int command;
    const char *title, *close;
  } cases[] = {{42, "Export visible loaded Data", "Close"},
               {43, "Execute and export full query", "Close"},
               {44, "Save full value", "Close"},
               {83, "Import CSV into table", "Cancel"},
               {87, "Backup / Dump database", "Close"},
               {88, "Restore database from dump", "Close"},
               {111, "Export table", "Close"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    // Exporting a table needs one to be shown, so this case points the active tab at the catalog
    // first. It is the last case, so the change reaches no other.
    if (k.command == 111) {
      Shown()->results.catalog_table = 1;
      Shown()->active_tab = 1;
    }
    gui_command_run(ctx_, k.command);
    Frames(kOpening);
    EXPECT_NE(TapLast(k.title), nullptr);
    EXPECT_GT(gui_debug_modal_count(), 0);
    ClickLast(k.close);
    EXPECT_EQ(gui_debug_modal_count(), 0);
    EXPECT_EQ(TapLast(k.title), nullptr);
  }
}

// Headless PNGs of the four dialogs, kept in VANTEL_SHOT_DIR when set.
TEST_F(JobFrames, ScreenshotsOfTheFourDialogs) {
  vantel::testing::TempDir dir;
  gui_native_dialogs(1);
  gui_conn* c = Shown();
  gui_backup_open(ctx_, c);
  gui_backup_state(1, 1500000, 2.0, "", 0, 0);
  Frames(kOpening);
  EXPECT_NE(TapLast("Backing up... 1.5 MB written (2.0s)"), nullptr);
  EXPECT_TRUE(Shot(dir.path().string(), "job_backup.png"));
  // A running backup offers no Close, so it has to end before the click below.
  gui_backup_state(0, 1500000, 2.0, "1.5 MB written", 0, 1);
  Frames(2);
  ClickLast("Close");
  gui_restore_open(ctx_, c);
  snprintf(c->jobs.restore.path, sizeof(c->jobs.restore.path), "%s", "/data/dump.sql");
  gui_restore_finish("Restored 12 statements", 1, 1);
  Frames(kOpening);
  EXPECT_NE(TapLast("Partly restored"), nullptr);
  EXPECT_TRUE(Shot(dir.path().string(), "job_restore.png"));
  ClickLast("Close");
  gui_import_open(ctx_, c);
  snprintf(c->jobs.import.edit.path, sizeof(c->jobs.import.edit.path), "%s", "/data/people.csv");
  // Requested after the path is set, so the preview that follows counts as the answer for that
  // path.
  gui_import_request_preview(c);
  gui_request_finish();
  (void)gui_take_action();
  gui_import_preview(3, 2, 3, 2048, "3 fields, 2 rows read", "");
  const char* names[3] = {"id", "name", "email"};
  // Three fields map one to one onto three columns of the same names, so one loop fills both
  // lists.
  for (int f = 0; f < 3; ++f) {
    gui_import_name(f, names[f], f);
    gui_import_column(f, names[f]);
  }
  gui_import_cell(0, 0, "1", 0);
  gui_import_cell(0, 1, "Ada", 0);
  gui_import_cell(0, 2, "", 1);
  gui_import_cell(1, 0, "2", 0);
  gui_import_cell(1, 1, "Grace", 0);
  gui_import_cell(1, 2, "grace@example.org", 0);
  Frames(kOpening);
  EXPECT_NE(TapLast("Review import..."), nullptr);
  EXPECT_TRUE(Shot(dir.path().string(), "job_import.png"));
  ClickLast("Cancel");
  c->tabs[1].in_use = 1;
  c->tabs[1].index = 1;
  snprintf(c->tabs[1].title, sizeof(c->tabs[1].title), "%s", "orders");
  snprintf(c->tabs[1].applied_where, sizeof(c->tabs[1].applied_where), "%s", "total > 10");
  gui_export_table_open(ctx_, 1, 1);
  snprintf(c->jobs.export_.path, sizeof(c->jobs.export_.path), "%s", "/data/orders.csv");
  Frames(kOpening);
  EXPECT_NE(TapLast("Export table"), nullptr);
  EXPECT_TRUE(Shot(dir.path().string(), "job_export.png"));
}

// Choosing each format in the select by the mouse: the note under it and the path's placeholder
// are the chosen format's, and no other format's note stays on screen. Headless PNGs of each in
// VANTEL_SHOT_DIR when set.
TEST_F(JobFrames, TheFormatNoteFollowsTheChosenFormat) {
  vantel::testing::TempDir dir;
  const struct {
    const char* option;
    // Only the start of the note is compared, which lets the rest of its wording change.
    const char* note;  // start of its note
    const char* placeholder;
  } formats[] = {
      {"Excel (.xlsx)", "XLSX: headers", "/path/to/new-export.xlsx"},
      {"SQL INSERT", "SQL INSERT: one statement", "/path/to/new-export.sql"},
      {"Typed JSON (lossless)", "Typed JSON: one JSON document", "/path/to/new-export.json"},
      {"CSV", "CSV: headers", "/path/to/new-export.csv"}};
  gui_command_run(ctx_, 42);  // Export visible loaded Data
  Frames(kOpening);
  // The closed select shows the current format's name, so the test must remember it to find the
  // control. CSV comes last in the table, so the first round already makes a real change and the
  // last one returns to the start.
  const char* shown = "CSV";
  for (const auto& f : formats) {
    SCOPED_TRACE(f.option);
    ClickLast(shown);  // opens the select
    ClickLast(f.option);
    EXPECT_TRUE(TapContains(f.note));
    EXPECT_NE(TapLast(f.placeholder), nullptr);
    for (const auto& other : formats) {
      if (std::strcmp(other.note, f.note) == 0) continue;
      EXPECT_FALSE(TapContains(other.note)) << other.note;
    }
    // The index comes from the address of f, so the loop variable has to stay a reference.
    std::string name = std::string("export_format_") + std::to_string(&f - formats) + ".png";
    EXPECT_TRUE(Shot(dir.path().string(), name));
    shown = f.option;
  }
}

// Without a system file dialog the connection form offers no Browse button.
TEST_F(JobFrames, TheFormsBrowseFollowsTheDialogFlag) {
  for (int native : {0, 1}) {
    // Set before the form is drawn, which reads the flag to decide whether to offer the button.
    gui_native_dialogs(native);
    gui_conn_open_dialog();
    Frames(kOpening);
    EXPECT_EQ(TapContains("Browse..."), native == 1) << native;
    if (native) {
      ClickLast("Browse...");
      EXPECT_EQ(gui_take_action(), 88);
      // Kind 1 is the connection form's path, so the answer below must land there.
      EXPECT_EQ(gui_pick_target(), 1);
      gui_pick_done(1, "/data/app.sqlite", "");
      EXPECT_STREQ(g_connect.form.path, "/data/app.sqlite");
    }
  }
}

}  // namespace
