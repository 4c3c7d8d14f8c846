// A CSV export of a SQLite table imported into a copy with the import's defaults gives the same
// rows: an empty text, NULL and the text \N stay three different values. Files written by the
// export before empty texts were quoted read as they always did.
#include <gtest/gtest.h>

#include "csv_round_trip.h"
#include "dbclient/core/workspace.h"
#include "export_tools.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::RunTool;
using testing::WriteFile;

class CsvRoundTripSQLite : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_ / "trip.db";
    testing::Script(db_,
                    "CREATE TABLE src (id INTEGER PRIMARY KEY, v TEXT);"
                    "CREATE TABLE back (id INTEGER PRIMARY KEY, v TEXT);" +
                        testing::RoundTripInsert("src", "sqlite"));
    Request c;
    c.Action = "connect";
    c.Path = db_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, on).Error, "");
  }
  void TearDown() override { (void)w_.Close(); }

  std::string Sqlite3(const std::string& sql) {
    auto run = RunTool({"sqlite3", db_.string(), sql});
    EXPECT_TRUE(run.ok) << run.err;
    return run.out;
  }
  std::string Import(const std::string& name, const std::string& text) {
    const auto file = dir_ / name;
    WriteFile(file, text);
    auto r = ImportCSV(Context::Background(), w_, nullptr,
                       testing::RoundTripPlan("back", file.string()));
    return r ? "" : r.error().message();
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path db_;
  Workspace w_;
};

TEST_F(CsvRoundTripSQLite, ExportedFileImportsBackAsTheSameRows) {
  StringSink csv;
  auto r = ExportTable(w_, Context::Background(), csv, "src", "", "", false, "csv", nullptr);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(csv.text.starts_with(testing::kRoundTripHead)) << csv.text;
  ASSERT_EQ(Import("src.csv", csv.text), "");
  // EXCEPT takes two NULLs as equal and a NULL apart from an empty text.
  EXPECT_EQ(Sqlite3("SELECT (SELECT count(*) FROM (SELECT * FROM src EXCEPT SELECT * FROM back))"
                    " || ',' || (SELECT count(*) FROM (SELECT * FROM back EXCEPT SELECT * FROM "
                    "src)) || ',' || (SELECT count(*) FROM back)"),
            "0,0," + std::to_string(testing::RoundTripValues().size()) + "\n");
}

TEST_F(CsvRoundTripSQLite, UnquotedEmptyAndMarkerFieldsStayNull) {
  ASSERT_EQ(Import("old.csv", "id,v\n1,\n2,\\N\n3,\"\"\n4,\"\\N\"\n5,NULL\n"), "");
  EXPECT_EQ(Sqlite3("SELECT group_concat(id || ':' || quote(v), ' ') FROM (SELECT * FROM back "
                    "ORDER BY id)"),
            "1:NULL 2:NULL 3:'' 4:'\\N' 5:'NULL'\n");
}

}  // namespace
}  // namespace vantel::db
