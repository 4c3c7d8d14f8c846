// File-picker purposes, URL database names, and code 88 with a stand-in dialog.
#include "app/loop/pick_options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/transfer/transfer_actions.h"
#include "gui/conn_record.h"
#include "gui/gui_jobs.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fp = desktop::filepicker;

std::vector<std::string> names(const fp::Options& o) {
  std::vector<std::string> out;
  for (const auto& f : o.Filters) out.push_back(f.Name);
  return out;
}

TEST(PickOptionsTest, PurposesGiveTheirDialogs) {
  vantel::testing::TempDir home;
  const char* old = std::getenv("HOME");
  std::string saved = old ? old : "";
  ::setenv("HOME", home.path().c_str(), 1);
  struct Case {
    int purpose;
    std::string current, format;
    int mode;
    std::string title, start;
    std::vector<std::string> filters;
  } cases[] = {
      {1,
       " /tmp/a.db ",
       "",
       fp::kOpenFile,
       "Select SQLite database",
       "/tmp/a.db",
       {"SQLite databases"}},
      {3, "", "", fp::kSaveFile, "Save SQL draft", "", {"SQL files"}},
      {5,
       "",
       "csv",
       fp::kSaveFile,
       "Choose export output file",
       "",
       {"CSV files", "JSON files", "SQL files", "Excel workbooks"}},
      {5,
       "",
       "  JSON ",
       fp::kSaveFile,
       "Choose export output file",
       "",
       {"JSON files", "CSV files", "SQL files", "Excel workbooks"}},
      {5,
       "",
       "insert",
       fp::kSaveFile,
       "Choose export output file",
       "",
       {"SQL files", "JSON files", "CSV files", "Excel workbooks"}},
      {5,
       "",
       "xlsx",
       fp::kSaveFile,
       "Choose export output file",
       "",
       {"Excel workbooks", "JSON files", "SQL files", "CSV files"}},
      {6, "", "", fp::kChooseFolder, "Select project folder", "", {}},
      {7, "", "", fp::kOpenFile, "Select SSH private key", "", {}},  // no ~/.ssh
      {10, "", "", fp::kOpenFile, "Select client private key", "", {"Private key files"}},
      {11,
       "",
       "csv",
       fp::kSaveFile,
       "Choose backup output file",
       "",
       {"SQL dump files", "SQLite databases"}},
      {11,
       "",
       " SQLite",
       fp::kSaveFile,
       "Choose backup output file",
       "",
       {"SQLite databases", "SQL dump files"}},
      {12,
       "",
       "",
       fp::kOpenFile,
       "Choose a dump or database file to restore",
       "",
       {"Dumps and database files"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.purpose);
    auto o = pickOptions(k.purpose, k.current, k.format);
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->Mode, k.mode);
    EXPECT_EQ(o->Title, k.title);
    EXPECT_EQ(o->DefaultPath, k.start);
    EXPECT_EQ(names(*o), k.filters);
  }
  EXPECT_EQ(pickOptions(12, "", "")->Filters[0].Extensions,
            (std::vector<std::string>{"sql", "dump", "backup", "tar", "sqlite", "sqlite3", "db"}));
  std::filesystem::create_directory(home / ".ssh");
  EXPECT_EQ(pickOptions(7, "", "")->DefaultPath, (home / ".ssh").string());
  EXPECT_EQ(pickOptions(7, "/k/id", "")->DefaultPath, "/k/id");
  EXPECT_FALSE(pickOptions(13, "", "").has_value());
  EXPECT_FALSE(pickOptions(0, "", "").has_value());
  old ? ::setenv("HOME", saved.c_str(), 1) : ::unsetenv("HOME");
}

TEST(URLDatabaseTest, SwitchAndRead) {
  struct Case {
    std::string url, name, want, error;
  } cases[] = {
      {"postgres://u:p%40ss@db.example:5433/old?sslmode=require", "new",
       "postgres://u:p%40ss@db.example:5433/new?sslmode=require", ""},
      {"postgres://u@h/old", "my db", "postgres://u@h/my%20db", ""},
      {"mysql://u@h:3306", "shop", "mysql://u@h:3306/shop", ""},
      {"postgres://u@h/old", "  ", "", "enter a database name"},
      {"postgres://u@h/old", std::string(300, 'x'), "", "invalid or oversized database name"},
      {"postgres://u@h/old", "a\nb", "", "invalid or oversized database name"},
      {"postgres://u@h/old", "caf\xE9", "", "invalid or oversized database name"},
      {"/home/u/shop.db", "other", "", "cannot switch database on this connection locator"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url + " " + k.name.substr(0, 10));
    auto r = switchURLDatabase(k.url, k.name);
    if (k.error.empty()) {
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ(*r, k.want);
      EXPECT_EQ(urlDatabaseName(*r), k.name);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message(), k.error);
    }
  }
  EXPECT_EQ(switchURLDatabase("postgres://u@h/old", std::string(255, 'x'))->size(),
            std::string("postgres://u@h/").size() + 255);
  EXPECT_EQ(urlDatabaseName("postgres://u@h/shop"), "shop");
  EXPECT_EQ(urlDatabaseName("postgres://u@h/"), "");
  EXPECT_EQ(urlDatabaseName("postgres://u@h"), "");
  EXPECT_EQ(urlDatabaseName("not a url"), "");
}

TEST_F(RequestsTest, PickFileWithoutADialogProgramSaysToTypeThePath) {
  std::atomic<int> asked{0};
  std::string title;
  setPickForTest([&](const Context&, const fp::Options& o) -> Result<std::string> {
    title = o.Title;
    ++asked;
    return Fail(fp::kUnavailable);
  });
  conn& c = tab();
  // Open a SQL file, as its Browse button asks.
  gui_native_dialogs(1);
  gui_conn_use(c.slot);
  gui_pick_request(2, "");
  ASSERT_EQ(gui_take_action(), 88);
  gui_conn_use(-1);
  dispatchAction(d, 88, c);
  EXPECT_TRUE(d.pickPending);
  dispatchAction(d, 88, c);  // ignored while the dialog is open
  for (int i = 0; i < 1000 && d.pickPending; ++i) {
    ASSERT_TRUE(turn(d));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(d.pickPending);
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(title, "Open SQL file");
  // The answer lands in the SQL file dialog that asked, not in the tab's status line.
  EXPECT_STREQ(gui_slot(c.slot)->drafts.file_message,
               "No OS file dialog available; type the path directly.");
  EXPECT_EQ(message(c), "");

  gui_conn_use(c.slot);
  gui_pick_request(13, "");  // no dialog for this purpose: answered at once
  ASSERT_EQ(gui_take_action(), 88);
  gui_conn_use(-1);
  dispatchAction(d, 88, c);
  EXPECT_FALSE(d.pickPending);
  EXPECT_EQ(asked.load(), 1);
  setPickForTest(nullptr);
}

}  // namespace
}  // namespace vantel::app
