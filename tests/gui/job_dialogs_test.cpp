// The job dialogs: backup and restore, the file-pick mailbox, CSV import and export, driven by
// the calls the driver makes and by clicks on their drawn controls.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/connect_state.h"
#include "gui/frame_internal.h"
#include "gui/gui.h"
#include "gui/gui_jobs.h"
#include "gui_fixture.h"

namespace {

constexpr int kOpening = 40;  // frames of 1/60 s until a modal has faded in

class Jobs : public vantel::testing::GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    gui_request_finish();
    (void)gui_take_action();
    gui_test_tap_install(ctx_);
    hob_get_theme(ctx_)->motion = 0;
    C()->status = 1;  // open, on a database
    snprintf(C()->database, sizeof(C()->database), "%s", "main");
  }
  void TearDown() override {
    gui_native_dialogs(0);
    GuiApp::TearDown();
  }
  gui_conn* C() { return g_gui.target; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      gui_test_tap_clear();
      gui_backup_dialog(ctx_);
      gui_restore_dialog(ctx_);
      if (!C()->modal[GUI_MODAL_WRITE_CONFIRM]) gui_import_dialog(ctx_);
      gui_export_dialog(ctx_);
      gui_write_confirm_modal(ctx_);
      Step();
    }
  }
  bool Find(const std::string& text, float* x, float* y) {
    for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (text == t.text) {
        *x = t.x + t.w / 2;
        *y = t.y + t.h / 2;
        return true;
      }
    }
    return false;
  }
  bool Has(const std::string& text) {
    float x, y;
    return Find(text, &x, &y);
  }
  bool HasPart(const std::string& part) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text).find(part) != std::string::npos) return true;
    return false;
  }
  // Whether the drawn texts, wrapped lines joined, hold the text.
  bool Says(const std::string& text) {
    std::string all;
    for (int i = 0; i < gui_test_tap_count(); ++i) all += gui_test_tap_get(i).text;
    return all.find(text) != std::string::npos;
  }
  // Clicks the text and returns the action it posted or stored (0 none).
  int Click(const std::string& text) {
    float x = 0, y = 0;
    EXPECT_TRUE(Find(text, &x, &y)) << text;
    gui_test_mouse_move(ctx_, x, y);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 1);
    Frames(2);
    gui_test_mouse_button(ctx_, 0, 0);
    Frames(2);
    int code = gui_take_action();
    gui_request_finish();
    return code;
  }
  void Command(int id) {
    gui_command_run(ctx_, id);
    Frames(kOpening);
  }
};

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
  EXPECT_EQ(Click("Schema only (DDL without row data)"), 0);
  EXPECT_EQ(gui_backup_schema_only(), 1);
  EXPECT_TRUE(Has("/path/to/dump.sql"));
  snprintf(const_cast<char*>(gui_backup_path()), 4096, "%s", "/tmp/x.sql");
  Frames(2);
  EXPECT_EQ(Click("Start backup"), 94);
  gui_backup_state(1, 1500000, 2.0, "", 0, 0);
  Frames(2);
  EXPECT_TRUE(Has("Backing up... 1.5 MB written (2.0s)"));
  EXPECT_FALSE(Has("Close##backup"));
  gui_test_key(ctx_, HOB_KEY_ESCAPE, 1, 0);
  gui_test_key(ctx_, HOB_KEY_ESCAPE, 0, 0);
  Frames(4);
  EXPECT_TRUE(Has("Backing up... 1.5 MB written (2.0s)"));
  EXPECT_EQ(Click("Cancel backup"), 95);
  gui_backup_state(0, 1500000, 2.5, "disk full", 1, 0);
  Frames(2);
  EXPECT_TRUE(Has("Backup failed"));
  EXPECT_TRUE(Has("disk full"));
  Click("Close");
  EXPECT_EQ(gui_debug_modal_count(), 0);
}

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
    C()->modal[GUI_MODAL_RESTORE] = 0;
  }
}

TEST_F(Jobs, RestoreRunsAfterTheReviewAndReportsItsOutcome) {
  gui_write_state(1);
  C()->dialect = 2;
  Command(88);
  snprintf(C()->jobs.restore.path, sizeof(C()->jobs.restore.path), "%s", "/tmp/d.sql");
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
  gui_restore_review("INSERT INTO t VALUES (1);", "Restores 1 statement", "", "", "");
  Frames(kOpening);
  EXPECT_EQ(Click("Restore database"), 112);
  EXPECT_EQ(C()->jobs.restore.running, 1);
  gui_restore_progress(0, 0, 1.25, "running psql");
  Frames(kOpening);
  EXPECT_TRUE(Has("Restoring... 1.2s"));
  EXPECT_TRUE(
      Says("Cancel stops the mysql client. MySQL keeps the statements it already ran: the "
           "database stays partly restored."));
  EXPECT_FALSE(Has("Close##restore"));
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
  gui_native_dialogs(1);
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
    EXPECT_EQ(gui_take_action(), 88);
    EXPECT_EQ(gui_pick_target(), k.kind);
    EXPECT_STREQ(gui_pick_current(), "/start");
    gui_pick_request(3, "/other");  // one request at a time
    EXPECT_EQ(gui_pick_target(), k.kind);
    gui_pick_done(k.kind, path.c_str(), "");
    EXPECT_EQ(gui_pick_pending(), 0);
    if (k.kind != 13) {
      EXPECT_STREQ(k.field(C()), path.c_str());
    }
    gui_pick_request(k.kind, "");
    (void)gui_take_action();
    if (k.kind == 11) gui_backup_open(ctx_, C());
    gui_pick_done(k.kind, "", "no access");
    if (k.kind == 11) {
      Frames(kOpening);
      EXPECT_TRUE(Has("Backup failed"));
      EXPECT_TRUE(Has("no access"));
    } else {
      EXPECT_STREQ(k.error(C()), "no access");
    }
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
  g_gui.target = nullptr;
  gui_pick_done(4, "/b.csv", "");
  g_gui.target = keep;
  EXPECT_EQ(gui_pick_pending(), 0);
  EXPECT_STREQ(C()->jobs.import.edit.path, "/a.csv");
}

}  // namespace
