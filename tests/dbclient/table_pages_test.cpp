// Table pages through Execute "browse" on real SQLite files: key order, keyset seeks after a
// cached page, offsets otherwise, pages that neither lose nor repeat rows, sorts, bounds, unique
// keys of tables without a primary key, and row counts.
#include <gtest/gtest.h>

#include <sstream>

#include "dbclient/catalog/table_pages.h"
#include "dbclient/core/workspace.h"
#include "engine_cli.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Script;

class TablePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "pages.db";
    Script(file_,
           "CREATE TABLE byint (id INTEGER PRIMARY KEY, v TEXT);"
           "CREATE TABLE bypair (a INTEGER, b INTEGER, v TEXT, PRIMARY KEY (a, b));"
           "CREATE TABLE bytext (k TEXT PRIMARY KEY, v INTEGER);"
           "CREATE TABLE nokey (x INTEGER, y INTEGER NOT NULL, z INTEGER NOT NULL,"
           " w INTEGER);"
           "CREATE UNIQUE INDEX nokey_w ON nokey (w);"                 // nullable
           "CREATE UNIQUE INDEX nokey_part ON nokey (y) WHERE y > 0;"  // partial
           "CREATE UNIQUE INDEX nokey_expr ON nokey (y + z);"          // expression
           "CREATE UNIQUE INDEX nokey_yz ON nokey (y, z);"
           "CREATE UNIQUE INDEX nokey_zy ON nokey (z, y);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
           " INSERT INTO byint SELECT i, 'v' || i FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
           " INSERT INTO bypair SELECT i % 7, i, 'v' FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
           " INSERT INTO bytext SELECT printf('k%04d', (i * 37) % 1000), i FROM n;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
           " INSERT INTO nokey SELECT i, i, i, i FROM n;");
    Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
  }
  Response Browse(const std::string& table, int page, std::string order = "", bool desc = false,
                  bool refresh = false, std::string filter = "") {
    Request r;
    r.Action = "browse";
    r.Table = table;
    r.Page = page;
    r.OrderColumn = std::move(order);
    r.OrderDescending = desc;
    r.Refresh = refresh;
    r.Filter = std::move(filter);
    return w_.Execute(Context::Background(), nullptr, r);
  }
  // The first two columns of a read as the sqlite3 shell gives them, joined by "/".
  std::vector<std::string> Ordered(const std::string& sql) {
    auto run = vantel::testing::RunCli({"sqlite3", "-batch", "-separator", "/", file_.string()},
                                       sql + ";\n", {}, dir_.path());
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> out;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
      const size_t second = line.find('/', line.find('/') + 1);
      out.push_back(line.substr(0, second));
    }
    return out;
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  Workspace w_;
};

TEST_F(TablePagesTest, KeyedPagesSeekAfterACachedPageAndLoseNothing) {
  struct Case {
    std::string table, order, seek;
  } cases[] = {
      {"byint", "ORDER BY \"id\" ASC", "WHERE \"id\" > 200 ORDER BY"},
      {"bypair", "ORDER BY \"a\" ASC, \"b\" ASC", "WHERE (\"a\", \"b\") > ("},
      {"bytext", "ORDER BY \"k\" ASC", "WHERE \"k\" > 'k0199' ORDER BY"},
  };
  for (const Case& c : cases) {
    Response p0 = Browse(c.table, 0);
    ASSERT_EQ(p0.Error, "") << c.table;
    EXPECT_TRUE(p0.Query.ends_with(c.order + " LIMIT 201 OFFSET 0")) << p0.Query;
    EXPECT_EQ(p0.TablePage->OrderNote, "Primary-key order / tie-breakers; nullable keys may tie.");
    EXPECT_FALSE(p0.TablePage->Keyset);
    std::vector<std::string> all;
    for (const Row& row : p0.Rows) all.push_back(row[0].Data + "/" + row[1].Data);
    for (int page = 1; page <= 4; ++page) {
      Response p = Browse(c.table, page);
      ASSERT_EQ(p.Error, "") << p.Query;
      EXPECT_TRUE(p.TablePage->Keyset) << p.Query;
      EXPECT_EQ(p.TablePage->OrderNote, "Primary-key keyset seek (no OFFSET).");
      EXPECT_EQ(p.Query.find("OFFSET"), std::string::npos) << p.Query;
      EXPECT_EQ(p.TablePage->HasNext, page < 4) << page;
      if (page == 1) {
        EXPECT_NE(p.Query.find(c.seek), std::string::npos) << p.Query;
      }
      for (const Row& row : p.Rows) all.push_back(row[0].Data + "/" + row[1].Data);
    }
    const std::string keyOrder = c.order.substr(std::string("ORDER BY ").size());
    EXPECT_EQ(all, Ordered("SELECT * FROM \"" + c.table + "\" ORDER BY " + keyOrder)) << c.table;
    // A refresh, a sort or another filter read by offset.
    EXPECT_FALSE(Browse(c.table, 1, "", false, true).TablePage->Keyset);
    EXPECT_FALSE(Browse(c.table, 1, "v", true).TablePage->Keyset);
    EXPECT_FALSE(Browse(c.table, 1, "", false, false, "v IS NOT NULL").TablePage->Keyset);
  }
}

TEST_F(TablePagesTest, SortsBoundsAndUnknownColumns) {
  Response sorted = Browse("bypair", 1, "b", true);
  ASSERT_EQ(sorted.Error, "");
  EXPECT_TRUE(sorted.Query.ends_with("ORDER BY \"b\" DESC, \"a\" ASC LIMIT 201 OFFSET 200"))
      << sorted.Query;
  EXPECT_EQ(Browse("byint", 0, "nope").Error, "ordering column is not in this table");
  Response far = Browse("byint", kMaxTablePage);
  EXPECT_EQ(far.Error, "");
  EXPECT_TRUE(far.Rows.empty());
  EXPECT_EQ(Browse("byint", kMaxTablePage + 1).Error, "table page is outside the supported range");
}

TEST_F(TablePagesTest, TablesWithoutPrimaryKeyTakeTheSmallestQualifyingUniqueKey) {
  Response p = Browse("nokey", 0);
  ASSERT_EQ(p.Error, "");
  EXPECT_EQ(p.Query, "SELECT * FROM \"nokey\" LIMIT 201 OFFSET 0");
  EXPECT_EQ(p.TablePage->OrderNote,
            "No primary key; unordered rows or ties may move between pages.");
  // nokey_w is nullable, nokey_part partial, nokey_expr an expression; of the two pairs the
  // earlier in the catalog's order stays.
  const std::vector<std::string> key = p.TablePage->Key;
  EXPECT_TRUE(key == (std::vector<std::string>{"y", "z"}) ||
              key == (std::vector<std::string>{"z", "y"}));
  Script(file_, "CREATE UNIQUE INDEX nokey_z ON nokey (z);");
  Statement meta;
  meta.Args = {"nokey"};
  EXPECT_EQ(uniqueKey(w_, Context::Background(), meta), (std::vector<std::string>{"z"}));
  Script(file_,
         "CREATE TABLE loose (a INTEGER, b INTEGER);"
         "CREATE UNIQUE INDEX loose_a ON loose (a);");
  meta.Args = {"loose"};
  EXPECT_TRUE(uniqueKey(w_, Context::Background(), meta).empty());
}

TEST_F(TablePagesTest, CountRowsUnderAFilter) {
  auto all = CountRows(w_, Context::Background(), "byint", "");
  ASSERT_TRUE(all.has_value()) << all.error().message();
  EXPECT_EQ(*all, 1000);
  EXPECT_EQ(*CountRows(w_, Context::Background(), "byint", "id <= 10 OR v = 'v500'"), 11);
  // Dropped elsewhere and gone from the catalog list at its next read: refused before any query.
  Script(file_, "DROP TABLE bytext;");
  ASSERT_TRUE(w_.refreshCatalog(Context::Background()).has_value());
  auto gone = CountRows(w_, Context::Background(), "bytext", "");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(), "this table is no longer in the catalog (dropped or renamed)");
  EXPECT_EQ(CountRows(w_, Context::Background(), "nope", "").error().message(),
            "this table is no longer in the catalog (dropped or renamed)");
  Workspace none;
  EXPECT_EQ(CountRows(none, Context::Background(), "byint", "").error().message(),
            "open a connection first");
}

Response LastRow(std::vector<std::string> names, Row row) {
  Response r;
  for (auto& n : names) r.Columns.push_back({std::move(n), "", {}, {}, {}, {}, {}});
  r.Rows.push_back(std::move(row));
  return r;
}

Cell Of(Kind kind, std::string data) {
  Cell c;
  c.Kind = kind;
  c.Data = std::move(data);
  c.Bytes = static_cast<int32_t>(c.Data.size());
  return c;
}

TEST_F(TablePagesTest, SeeksPerDialectAndTheSQLServerFormOfCompositeKeys) {
  const Response pair = LastRow({"a", "b"}, {Of(Kind::Int, "3"), Of(Kind::Int, "612")});
  EXPECT_EQ(seekAfter("sqlserver", {"a", "b"}, pair), "([a] > 3) OR ([a] = 3 AND [b] > 612)");
  EXPECT_EQ(seekAfter("postgres", {"a", "b"}, pair), "(\"a\", \"b\") > (3, 612)");
  EXPECT_EQ(seekAfter("mysql", {"a"}, pair), "`a` > 3");
  // The spelled-out form and the row-value form read the same rows.
  auto count = [&](const std::string& where) {
    Request q;
    q.Action = "query";
    q.Query = "SELECT count(*) FROM bypair WHERE " + where;
    return w_.Execute(Context::Background(), nullptr, q).Rows.at(0).at(0).Data;
  };
  EXPECT_EQ(count(seekAfter("sqlserver", {"a", "b"}, pair)),
            count(seekAfter("sqlite", {"a", "b"}, pair)));
  EXPECT_NE(count(seekAfter("sqlite", {"a", "b"}, pair)), "0");

  struct Case {
    Cell cell;
    std::string dialect;
    bool seeks;
  } cases[] = {
      {Of(Kind::Text, "k"), "postgres", true},
      {Of(Kind::Text, "k"), "sqlite", true},
      {Of(Kind::Text, "k"), "mysql", false},
      {Of(Kind::Text, "k"), "sqlserver", false},
      {Of(Kind::Temporal, "2024-01-02"), "mysql", true},
      {Of(Kind::Temporal, "2024-01-02"), "sqlite", false},
      {Of(Kind::Float, "1.5"), "postgres", false},
      {Of(Kind::Binary, "x"), "postgres", false},
      {Of(Kind::Null, ""), "postgres", false},
      {Of(Kind::Decimal, "1.5"), "sqlite", false},
      {Of(Kind::Decimal, "1.5"), "mysql", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!seekAfter(c.dialect, {"k"}, LastRow({"k"}, {c.cell})).empty(), c.seeks)
        << c.dialect << " " << KindText(c.cell.Kind);
  }
  Cell clipped = Of(Kind::Int, "1");
  clipped.Truncated = true;
  EXPECT_EQ(seekAfter("sqlite", {"k"}, LastRow({"k"}, {clipped})), "");
  EXPECT_EQ(
      seekAfter("sqlite", {"k"}, LastRow({"k", "k"}, {Of(Kind::Int, "1"), Of(Kind::Int, "1")})),
      "");
}

TEST(TablePageJSON, KeyAndKeysetAreLeftOutUnlessSet) {
  TablePage plain;
  plain.OrderNote = "No primary key; unordered rows or ties may move between pages.";
  TablePage seek;
  seek.Page = 1'000'000;
  seek.HasNext = true;
  seek.Filter = "name LIKE 'A\"%'";
  seek.OrderColumn = "id";
  seek.OrderDescending = true;
  seek.OrderNote = "Primary-key keyset seek (no OFFSET).";
  seek.Key = {"a", "b"};
  seek.Keyset = true;
  const struct {
    TablePage page;
    std::string json;
  } cases[] = {
      {plain,
       R"({"page":0,"size":200,"has_next":false,"filter":"","order_column":"",)"
       R"("order_descending":false,"order_note":"No primary key; unordered rows or ties may )"
       R"(move between pages."})"},
      {seek, R"({"page":1000000,"size":200,"has_next":true,"filter":"name LIKE 'A\"%'",)"
             R"("order_column":"id","order_descending":true,"order_note":"Primary-key keyset seek )"
             R"((no OFFSET).","key":["a","b"],"keyset":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.page.MarshalJSON(), c.json);
}

}  // namespace
}  // namespace vantel::db
