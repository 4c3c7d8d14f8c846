// A driver tab over a real database in Writing mode, with the CSV import dialog's read of a file
// and the preview and review the driver makes of it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/transfer/csv_import.h"
#include "dbclient/core/workspace.h"
#include "dbclient/export_tools.h"
#include "gui/conn_record.h"
#include "gui/gui_jobs.h"
#include "support/test_env.h"
#include "workspace_fixture.h"

namespace vantel::app {

class ImportFixture : public WritingWorkspaceTest {
 protected:
  // The dialog as its last read left it: `text` written to a file, table 0 of the list.
  gui_import_state& Dialog(conn& c, const std::string& text,
                           const std::string& name = "items.csv") {
    const auto file = dir_ / name;
    db::testing::WriteFile(file, text);
    gui_conn_use(c.slot);
    gui_import_state& s = g_gui.target->jobs.import;
    s.read.table = 0;
    gui_copy_text(s.read.path, sizeof(s.read.path), file.c_str());
    s.read.header = 1;
    s.batch = 2;
    return s;
  }
  // Reads the preview of the dialog's request and keeps it as the tab's import state, as the
  // driver does; `previous` is the preview shown before.
  importChoice Preview(conn& c, const db::CSVPreview* previous = nullptr) {
    importChoice ask = importRequest(tables_);
    EXPECT_EQ(ask.error, "");
    db::CSVPreview preview;
    Status read =
        db::PreviewImport(Context::Background(), w_, ask.table, ask.path, ask.options, preview);
    EXPECT_TRUE(read.has_value()) << read.error().message();
    importPreviewToC(std::nullopt, previous, preview);
    c.csv.table = ask.table;
    c.csv.path = ask.path;
    c.csv.options = ask.options;
    c.csv.preview = std::move(preview);
    return ask;
  }
  // The review of the dialog's current request.
  importReview Review(conn& c) {
    importChoice ask = importRequest(tables_);
    return c.csv.review(w_, ask.table, ask.path, ask.options);
  }

  vantel::testing::TempDir dir_;
  std::vector<std::string> tables_{"items"};
};

}  // namespace vantel::app
