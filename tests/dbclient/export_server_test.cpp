// Table export from PostgreSQL: the INSERT file, replayed by psql into the emptied table, gives
// back the same rows, and it names the table by its catalog identity.
#include <gtest/gtest.h>

#include <cstring>

#include "dbclient/core/workspace.h"
#include "dbclient/transfer/export.h"
#include "export_tools.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Python;
using testing::ReadFile;
using testing::RunTool;
using testing::Unique;
using testing::WriteFile;

class ExportPostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    schema_ = Unique("vantel_export");
    Psql("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_ +
         "; CREATE TABLE " + schema_ +
         ".edge (id int PRIMARY KEY, t text, b bytea, d numeric(6,2), f float8, ok boolean, "
         "j jsonb, at timestamptz, n int);"
         "INSERT INTO " +
         schema_ +
         ".edge VALUES (1, NULL, '\\x00ff', 12.50, 1e-300, true, '{\"a\": [1, 2]}', "
         "'2024-02-29 12:34:56.789+00', 123),"
         " (2, '', NULL, NULL, 1.5, false, NULL, NULL, NULL),"
         " (3, E'crlf\\r\\nend', '\\x', -0.01, -2.5, NULL, 'null', NULL, 0),"
         " (4, E'back\\\\slash ''quote'' caf\\u00e9', NULL, NULL, NULL, NULL, NULL, NULL, NULL);");
    Request connect;
    connect.Action = "connect";
    connect.Path = url_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
  }
  void TearDown() override {
    if (!schema_.empty()) Psql("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE;");
    (void)w_.Close();
  }
  std::string Psql(const std::string& sql) {
    auto run = RunTool({"psql", "-X", "-At", "-v", "ON_ERROR_STOP=1", "-d", url_}, sql);
    EXPECT_TRUE(run.ok) << run.err;
    return run.out;
  }
  std::string Checksum() {
    return Psql("SELECT count(*) || ':' || md5(string_agg(e::text, ';' ORDER BY id)) FROM " +
                schema_ + ".edge e;");
  }

  std::string url_, schema_;
  vantel::testing::TempDir dir_;
  Workspace w_;
};

TEST_F(ExportPostgresTest, InsertFileReplayedByPsqlGivesTheSameRows) {
  const std::string identity = "\"" + schema_ + "\".\"edge\"";
  StringSink sink;
  auto r = ExportTable(w_, Context::Background(), sink, identity, "", "", false, "insert", nullptr);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Rows, 4);
  EXPECT_TRUE(sink.text.starts_with("INSERT INTO " + identity + " (\"id\", \"t\", ")) << sink.text;
  const std::string before = Checksum();
  const auto file = dir_ / "edge.sql";
  WriteFile(file, sink.text);
  Psql("TRUNCATE " + schema_ + ".edge;");
  auto replay = RunTool({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", url_, "-f", file});
  ASSERT_TRUE(replay.ok) << replay.err;
  EXPECT_EQ(Checksum(), before);
  EXPECT_EQ(before.substr(0, 2), "4:");

  // The CSV of the same table: numbers as PostgreSQL writes them, bytes as base64.
  StringSink csv;
  ASSERT_TRUE(ExportTable(w_, Context::Background(), csv, identity, "", "", false, "csv", nullptr)
                  .has_value());
  const auto csvFile = dir_ / "edge.csv";
  WriteFile(csvFile, csv.text);
  auto rows =
      Python("import csv, sys\nfor r in csv.reader(open(sys.argv[1], newline='')): print(r[:6])",
             {csvFile.string()});
  ASSERT_TRUE(rows.ok) << rows.err;
  EXPECT_EQ(rows.out,
            "['id', 't', 'b', 'd', 'f', 'ok']\n['1', '\\\\N', 'base64:AP8=', '12.50', '1e-300', "
            "'true']\n['2', '', '\\\\N', '\\\\N', '1.5', 'false']\n['3', 'crlf\\r\\nend', "
            "'base64:', '-0.01', '-2.5', '\\\\N']\n['4', \"back\\\\slash 'quote' café\", '\\\\N', "
            "'\\\\N', '\\\\N', '\\\\N']\n");
}

// Floats, money and timestamps as PostgreSQL's own client writes them: the CSV holds psql's
// float texts (the infinities in their fixed "+Inf"/"-Inf" form), the typed JSON types money's
// locale text as text, and the INSERT file replayed gives back every float's bits, -0 included.
TEST_F(ExportPostgresTest, FloatsMoneyAndTimestampsAsTheEngineWritesThem) {
  Psql("CREATE TABLE " + schema_ +
       ".vals (id int PRIMARY KEY, f8 float8, f4 float4, m money, at timestamptz);"
       "INSERT INTO " +
       schema_ +
       ".vals VALUES (1, '-0', '-0', 1234567.89, '2024-02-29 12:34:56.789+00'),"
       " (2, 0.1, 0.1, -0.5, '1999-12-31 23:59:59+00'),"
       " (3, 1e308, 3.4e38, 0, NULL),"
       " (4, '4.9e-324', '1e-45', NULL, NULL),"
       " (5, 'Infinity', '-Infinity', NULL, NULL),"
       " (6, 123456789.123456789, '1.17549435e-38', NULL, NULL),"
       " (7, 1 / 3.0, 1 / 3.0, NULL, NULL), (8, 100, 0.0001, NULL, NULL),"
       " (9, 0.30000000000000004, 2.5, NULL, NULL);");
  Request reconnect;  // the catalog read at connect does not know the new table yet
  reconnect.Action = "connect";
  reconnect.Path = url_;
  ASSERT_EQ(w_.Execute(Context::Background(), nullptr, reconnect).Error, "");
  const std::string identity = "\"" + schema_ + "\".\"vals\"";
  auto exported = [&](const char* format) {
    StringSink sink;
    auto r = ExportTable(w_, Context::Background(), sink, identity, "", "", false, format, nullptr);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return sink.text;
  };
  // psql's texts, infinities in the fixed form of the copies and exports.
  std::string want = "id,f8,f4\n";
  std::string shown = Psql("SELECT id, f8, f4 FROM " + schema_ + ".vals ORDER BY id;");
  for (char& ch : shown)
    if (ch == '|') ch = ',';
  for (auto [from, to] : {std::pair{"-Infinity", "-Inf"}, std::pair{"Infinity", "+Inf"}})
    for (size_t at = shown.find(from); at != std::string::npos; at = shown.find(from, at + 4))
      shown.replace(at, std::strlen(from), to);
  const std::string csv = exported("csv");
  std::string firstThree;
  for (size_t at = 0; at < csv.size();) {
    size_t nl = std::min(csv.find('\n', at), csv.size());
    std::string line = csv.substr(at, nl - at);
    size_t third = line.find(',', line.find(',', line.find(',') + 1) + 1);
    firstThree += line.substr(0, third) + "\n";
    at = nl + 1;
  }
  EXPECT_EQ(firstThree, want + shown);

  const std::string json = exported("json");
  const std::string money = Psql("SELECT m FROM " + schema_ + ".vals WHERE id = 1;");
  EXPECT_NE(json.find("{\"kind\":\"text\",\"data\":\"" + money.substr(0, money.size() - 1) + "\""),
            std::string::npos)
      << json;
  EXPECT_EQ(json.find("\"kind\":\"decimal\",\"data\":\"$"), std::string::npos) << json;

  const std::string bits =
      "SELECT string_agg(id || ':' || encode(float8send(f8), 'hex') || ':' || "
      "encode(float4send(f4), 'hex'), ' ' ORDER BY id) FROM " +
      schema_ + ".vals;";
  const std::string before = Psql(bits);
  EXPECT_NE(before.find("1:8000000000000000:80000000"), std::string::npos) << before;
  const auto file = dir_ / "vals.sql";
  WriteFile(file, exported("insert"));
  Psql("TRUNCATE " + schema_ + ".vals;");
  auto replay = RunTool({"psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", url_, "-f", file});
  ASSERT_TRUE(replay.ok) << replay.err;
  EXPECT_EQ(Psql(bits), before);
  EXPECT_EQ(Psql("SELECT count(*) FROM " + schema_ + ".vals WHERE m IS NOT NULL;"), "3\n");
}

}  // namespace
}  // namespace vantel::db
