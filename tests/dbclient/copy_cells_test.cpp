// Copy of grid cells on real answers of Execute over a SQLite file, and on hand-made answers
// for the kinds SQLite has no values of (decimal, NaN, odd number texts).
#include "dbclient/transfer/copy_cells.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "dbclient/core/workspace.h"
#include "export_tools.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Named;
using testing::Script;

// Copies selected cells of an answer as CSV, Markdown, JSON or INSERT statements and compares the
// exact text. The fixture connects a workspace to a small SQLite file and keeps two answers over
// the same rows, one from browsing the table and one from a query, because INSERT treats them
// differently. The remaining tests fill a Response by hand with Typed, which makes an unclipped
// cell of a given kind whose recorded length matches its text. Refusals come back as errors with
// fixed messages.
Cell Typed(Kind kind, std::string s) {
  // Measured before the move below, which leaves s with unspecified content.
  const auto n = static_cast<int32_t>(s.size());
  return Cell{std::move(s), n, kind, false};
}

class CopyCellsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "copy.db";
    // Rows 1 and 2 swap the places of NULL and a real value in t and b, so each format must show
    // NULL for text and for binary. The notes carry characters that some format has to escape: a
    // pipe, a line break and the HTML signs.
    Script(file_,
           "CREATE TABLE c (id INTEGER PRIMARY KEY, t TEXT, b BLOB, note TEXT);"
           "INSERT INTO c VALUES (1, NULL, X'DEAD', 'a|b'), (2, '', NULL, 'two' || char(10) || "
           "'lines'), (3, 'x', X'', '<&>');");
    Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    Request browse;
    browse.Action = "browse";
    browse.Table = "c";
    table_ = w_.Execute(Context::Background(), nullptr, browse);
    ASSERT_EQ(table_.Error, "");
    Request query;
    query.Action = "query";
    query.Query = "SELECT id, t, b, note FROM c ORDER BY id";
    query_ = w_.Execute(Context::Background(), nullptr, query);
    ASSERT_EQ(query_.Error, "");
  }
  // Rows and columns are positions counted from 0. The defaults take the first two rows and skip
  // id.
  std::string Copy(const std::string& format, const Response& r, std::vector<long> rows = {0, 1},
                   std::vector<long> columns = {1, 2, 3}) {
    auto text = CopyCells(rows, columns, format, r, "sqlite");
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
    // A failed copy is already recorded above, so an empty text lets the test go on to its
    // comparison instead of reading a missing value.
    return text ? *text : "";
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  Workspace w_;
  Response table_, query_;
};

TEST_F(CopyCellsTest, EachFormatShowsNullsBinaryAndSeparatorsItsOwnWay) {
  // CSV writes NULL and an empty text alike: the second row starts with ",," although t is '' and
  // b is NULL. Markdown and JSON below keep the two apart.
  EXPECT_EQ(Copy("csv", query_), "t,b,note\n,0xdead,a|b\n,,\"two\nlines\"\n");
  EXPECT_EQ(Copy("markdown", query_),
            "| t | b | note |\n| --- | --- | --- |\n| NULL | 0xdead | a\\|b |\n"
            "|  | NULL | two\\nlines |\n");
  const std::string json = Copy("json", query_);
  EXPECT_EQ(json,
            "[\n  {\"t\": null, \"b\": \"0xdead\", \"note\": \"a|b\"},\n  {\"t\": \"\", \"b\": "
            "null, \"note\": \"two\\nlines\"}\n]\n");
  EXPECT_TRUE(Json::accept(json));
  // JSON strings are escaped HTML-safe.
  EXPECT_EQ(Copy("json", query_, {2}, {3}), "[\n  {\"note\": \"\\u003c\\u0026\\u003e\"}\n]\n");
}

TEST_F(CopyCellsTest, InsertNamesTheBrowsedTableOrTheQueryPlaceholder) {
  // The browsed table gives its quoted name. The same columns from a query have no single table to
  // name, so the second check expects the bare word table_name for the user to replace.
  EXPECT_EQ(Copy("insert", table_, {0}, {0, 1, 2}),
            "INSERT INTO \"c\" (\"id\", \"t\", \"b\") VALUES (1, NULL, X'dead');\n");
  EXPECT_EQ(Copy("insert", query_, {1}, {0, 3}),
            "INSERT INTO table_name (\"id\", \"note\") VALUES (2, 'two\nlines');\n");
}

// A value goes without quotes only if its kind is numeric or boolean and its text is also a valid
// JSON token. "000123" has leading zeros and "NaN" is no JSON number, so both are quoted and keep
// their exact spelling. A JSON cell is copied as a string, not embedded as an object.
TEST(CopyCells, NumbersAreBareOnlyWhereJsonAcceptsThem) {
  Response r;
  r.Columns = {Named("v")};
  const struct {
    Kind kind;
    const char* text;
    const char* json;
  } cases[] = {
      {Kind::Decimal, "12.50", "12.50"},
      {Kind::Float, "NaN", "\"NaN\""},
      {Kind::Int, "000123", "\"000123\""},
      {Kind::Int, "+5", "\"+5\""},
      {Kind::Decimal, "1.", "\"1.\""},
      {Kind::Decimal, ".5", "\".5\""},
      {Kind::Float, "-1.5e-7", "-1.5e-7"},
      {Kind::Int, "0", "0"},
      {Kind::Bool, "true", "true"},
      {Kind::Bool, "1", "\"1\""},
      {Kind::JSON, "{\"a\":1}", "\"{\\\"a\\\":1}\""},
  };
  for (const auto& c : cases) {
    r.Rows = {{Typed(c.kind, c.text)}};
    auto text = CopyCells({0}, {0}, "json", r, "postgres");
    ASSERT_TRUE(text.has_value()) << c.text;
    EXPECT_EQ(*text, std::string("[\n  {\"v\": ") + c.json + "}\n]\n") << c.text;
    EXPECT_TRUE(Json::accept(*text)) << c.text;
  }
  // A decimal is bare in CSV too; invalid UTF-8 shows as U+FFFD.
  r.Rows = {{Typed(Kind::Decimal, "12.50")}, {Typed(Kind::Text, "a\xFF")}};
  EXPECT_EQ(*CopyCells({0, 1}, {0}, "csv", r, "postgres"), "v\n12.50\na\xEF\xBF\xBD\n");
}

TEST(CopyCells, SizeClippedCellsAndFormatsAreRefused) {
  Response r;
  r.Columns = {Named("a")};
  // "a\n" + value + "\n" is exactly 8 MiB; one byte more is refused.
  r.Rows = {{Typed(Kind::Text, std::string(kClipboardMaxBytes - 3, 'x'))}};
  auto exact = CopyCells({0}, {0}, "csv", r, "sqlite");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), kClipboardMaxBytes);
  r.Rows[0][0].Data += 'x';
  auto over = CopyCells({0}, {0}, "csv", r, "sqlite");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "selection exceeds the 8 MiB clipboard limit");

  r.Rows = {{Typed(Kind::Text, "a")}, {Typed(Kind::Text, "b")}, {Typed(Kind::Text, "c")}};
  // Only the last of the three selected cells is clipped, and that refuses the whole selection,
  // since a partial value would look complete once pasted.
  r.Rows[2][0].Truncated = true;
  auto clipped = CopyCells({0, 1, 2}, {0}, "markdown", r, "sqlite");
  ASSERT_FALSE(clipped.has_value());
  EXPECT_EQ(clipped.error().message(),
            "selection contains a clipped preview; narrow the query for full values");
  // Only row 0 is selected, so the clipped cell still in row 2 plays no part and the error is
  // about the format.
  auto format = CopyCells({0}, {0}, "tsv", r, "sqlite");
  ASSERT_FALSE(format.has_value());
  EXPECT_EQ(format.error().message(), "unknown copy format");

  r.Rows = {{Typed(Kind::Opaque, "(1,2)")}};
  auto opaque = CopyCells({0}, {0}, "insert", r, "postgres");
  ASSERT_FALSE(opaque.has_value());
  // The message must begin with the name of the column, so that the user can tell which one to
  // leave out of the selection.
  EXPECT_TRUE(opaque.error().message().starts_with("column a: ")) << opaque.error().message();
}

}  // namespace
}  // namespace vantel::db
