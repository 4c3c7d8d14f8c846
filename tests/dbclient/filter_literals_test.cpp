// The literal rules of cells and texts per dialect, quick filters, explorations, and the filter
// language both ways, as golden tables; and SQLite finding rows by the literals written here.
#include <gtest/gtest.h>

#include "dbclient/catalog/cell_literals.h"
#include "dbclient/catalog/filter_language.h"
#include "dbclient/core/catalog_seam.h"
#include "dbclient/core/workspace.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

// An exploration of the named column.
Exploration Explore(std::string mode, std::string column, Cell value = {}) {
  Exploration e;
  e.Mode = std::move(mode);
  e.Column.Name = std::move(column);
  e.Value = std::move(value);
  return e;
}

Cell C(Kind kind, std::string data, bool clipped = false) {
  Cell c;
  c.Kind = kind;
  // The size is read before the move on the next line, since data must not be relied on once it
  // has been moved from. Bytes thus equals the length of Data even for a cell marked clipped, such
  // as 1 for the clipped "x" used below.
  c.Bytes = static_cast<int32_t>(data.size());
  c.Data = std::move(data);
  c.Truncated = clipped;
  return c;
}

// "!" + message for a refusal.
std::string Literal(const Cell& cell, std::string_view dialect) {
  // Success and refusal share one string so that a table entry can hold either. This works as long
  // as no expected literal itself begins with "!".
  auto r = explorationLiteral(cell, dialect);
  return r ? *r : "!" + r.error().message();
}

// Each cell is rendered for four dialects and compared as exact text, so a change in quoting, a
// cast or the wording of a refusal shows up here. Where a dialect has no exact form for a value,
// the expected result is a refusal, not an approximation.
TEST(CellLiterals, ExactOrRefusedPerDialect) {
  // The length must be given: built from the pointer alone, the string would end at the NUL and
  // hold just "a".
  const std::string nul("a\0b", 3);
  // The four expected strings are filled by position, so a new row must keep the order sqlite,
  // postgres, mysql, sqlserver. The unsigned rows sit on both sides of a limit:
  // 9223372036854775807 is the largest signed 64-bit integer and is written everywhere, while
  // 18446744073709551615 is refused for SQLite alone, whose integers are signed 64-bit.
  struct Case {
    Cell cell;
    std::string sqlite, postgres, mysql, sqlserver;
  } cases[] = {
      {C(Kind::Null, ""), "NULL", "NULL", "NULL", "NULL"},
      {C(Kind::Bool, "true"), "TRUE", "TRUE", "TRUE", "1"},
      {C(Kind::Bool, "false"), "FALSE", "FALSE", "FALSE", "0"},
      {C(Kind::Bool, "yes"), "!cannot safely generate a SQL literal for bool",
       "!cannot safely generate a SQL literal for bool",
       "!cannot safely generate a SQL literal for bool", "0"},
      {C(Kind::Int, "42"), "42", "42", "42", "42"},
      {C(Kind::Int, "-9223372036854775808"), "-9223372036854775808", "-9223372036854775808",
       "-9223372036854775808", "-9223372036854775808"},
      {C(Kind::Int, "4.2"), "!cannot safely generate a SQL literal for int",
       "!cannot safely generate a SQL literal for int",
       "!cannot safely generate a SQL literal for int",
       "!cannot safely generate a SQL literal for int"},
      {C(Kind::Uint, "18446744073709551615"), "!cannot safely generate a SQL literal for uint",
       "18446744073709551615", "18446744073709551615", "18446744073709551615"},
      {C(Kind::Uint, "9223372036854775807"), "9223372036854775807", "9223372036854775807",
       "9223372036854775807", "9223372036854775807"},
      {C(Kind::Float, "0.1"), "0.1", "0.1", "0.1", "0.1"},
      {C(Kind::Float, "+Inf"), "9e999", "'Infinity'::double precision",
       "!cannot safely generate a SQL literal for float",
       "!cannot safely generate a SQL literal for float"},
      {C(Kind::Float, "-Inf"), "-9e999", "'-Infinity'::double precision",
       "!cannot safely generate a SQL literal for float",
       "!cannot safely generate a SQL literal for float"},
      {C(Kind::Float, "NaN"), "!cannot safely generate a SQL literal for float",
       "!cannot safely generate a SQL literal for float",
       "!cannot safely generate a SQL literal for float",
       "!cannot safely generate a SQL literal for float"},
      // A bare -0 is the integer 0: the sign lives only in a float literal.
      {C(Kind::Float, "-0"), "-0.0", "'-0'::double precision", "-0", "-0"},
      {C(Kind::Float, "0"), "0", "0", "0", "0"},
      {C(Kind::Decimal, "12.50"), "!cannot safely generate a SQL literal for decimal", "12.50",
       "12.50", "12.50"},
      {C(Kind::Decimal, "-$1,234.50"), "!cannot safely generate a SQL literal for decimal",
       "E'-$1,234.50'", "!cannot safely generate a SQL literal for decimal",
       "!cannot safely generate a SQL literal for decimal"},
      {C(Kind::Binary, std::string("\x00\xff", 2)), "X'00ff'", "decode('00ff', 'hex')", "X'00ff'",
       "0x00ff"},
      {C(Kind::Text, "O'Brien"), "'O''Brien'", "E'O''Brien'",
       "CONVERT(X'4f27427269656e' USING utf8mb4)", "N'O''Brien'"},
      {C(Kind::Text, "a\\b"), "'a\\b'", "E'a\\\\b'", "CONVERT(X'615c62' USING utf8mb4)", "N'a\\b'"},
      {C(Kind::Text, nul), "CAST(X'610062' AS TEXT)",
       "!this database cannot represent the selected text as a SQL literal",
       "!this database cannot represent the selected text as a SQL literal",
       "!this database cannot represent the selected text as a SQL literal"},
      {C(Kind::Temporal, "2024-01-02T03:04:05Z"), "'2024-01-02T03:04:05Z'",
       "E'2024-01-02T03:04:05Z'",
       "CONVERT(X'323032342d30312d30325430333a30343a30355a' USING "
       "utf8mb4)",
       "N'2024-01-02T03:04:05Z'"},
      {C(Kind::JSON, "{}"), "!cannot safely generate a SQL literal for json",
       "!cannot safely generate a SQL literal for json",
       "!cannot safely generate a SQL literal for json",
       "!cannot safely generate a SQL literal for json"},
      {C(Kind::Text, "x", true),
       "!clipped previews cannot build value predicates; narrow the original query first",
       "!clipped previews cannot build value predicates; narrow the original query first",
       "!clipped previews cannot build value predicates; narrow the original query first",
       "!clipped previews cannot build value predicates; narrow the original query first"},
  };
  // The cell's data is printed on a failure because the rows have no names. For a NULL cell that
  // text is empty.
  for (const Case& c : cases) {
    EXPECT_EQ(Literal(c.cell, "sqlite"), c.sqlite) << c.cell.Data;
    EXPECT_EQ(Literal(c.cell, "postgres"), c.postgres) << c.cell.Data;
    EXPECT_EQ(Literal(c.cell, "mysql"), c.mysql) << c.cell.Data;
    EXPECT_EQ(Literal(c.cell, "sqlserver"), c.sqlserver) << c.cell.Data;
  }
  // Plain text on MySQL stays a quoted string here, with the quote doubled, whereas the same kind
  // of text in a cell above is written as hex.
  EXPECT_EQ(*textLiteral("it's", "mysql"), "'it''s'");
  // A backslash moves MySQL to the hex form, because whether a backslash escapes inside a quoted
  // string there depends on the server's SQL mode. The bytes 61 5c 62 are a, backslash and b, so
  // nothing is left to interpret.
  EXPECT_EQ(*textLiteral("a\\b", "mysql"), "CONVERT(X'615c62' USING utf8mb4)");
  // In an E'' string PostgreSQL reads backslashes as escapes whatever its settings, which is why
  // the table above expects the backslash of a\b to be doubled.
  EXPECT_EQ(*textLiteral("it's", "postgres"), "E'it''s'");
}

// NULL needs its own operator, since = NULL and <> NULL are true for no row: equal becomes IS NULL
// and exclude becomes IS NOT NULL. Mode column writes just the quoted name and a space, so it
// accepts the JSON cell that equal refuses.
TEST(CellLiterals, QuickFiltersAndExplorations) {
  struct Case {
    std::string mode;
    Cell cell;
    std::string dialect, want;
  } filters[] = {
      {"equal", C(Kind::Null, ""), "postgres", "\"c\" IS NULL"},
      {"exclude", C(Kind::Null, ""), "postgres", "\"c\" IS NOT NULL"},
      {"column", C(Kind::JSON, "{}"), "mysql", "`c` "},
      {"equal", C(Kind::Text, "it's"), "mysql", "`c` = 'it''s'"},
      {"exclude", C(Kind::Int, "5"), "sqlserver", "[c] <> 5"},
      {"equal", C(Kind::JSON, "{}"), "sqlite", "!cannot safely generate a SQL literal for json"},
  };
  // The column is named c in every row, so what varies is the quoting around it: double quotes,
  // backticks or brackets.
  for (const Case& c : filters) {
    auto r = FilterCondition("c", c.cell, c.mode, c.dialect);
    EXPECT_EQ(r ? *r : "!" + r.error().message(), c.want) << c.mode;
  }
  // The base has no closing semicolon. The builder puts its WHERE after this text and ends the
  // whole statement with the semicolon itself.
  Statement base;
  base.SQL = "SELECT * FROM [dbo].[orders]";
  // The value matters for equal and exclude only; distinct and column replace the star with the
  // column, and their NULL cell leaves no trace in the SQL.
  struct Build {
    std::string mode;
    Cell value;
    std::string want;
  } builds[] = {
      {"distinct", C(Kind::Null, ""), "SELECT DISTINCT [total] FROM [dbo].[orders];"},
      {"column", C(Kind::Null, ""), "SELECT [total] FROM [dbo].[orders];"},
      {"equal", C(Kind::Int, "5"), "SELECT * FROM [dbo].[orders]\nWHERE [total] = 5;"},
      {"exclude", C(Kind::Null, ""), "SELECT * FROM [dbo].[orders]\nWHERE [total] IS NOT NULL;"},
      {"sum", C(Kind::Null, ""), "!unknown exploration action"},
  };
  // A refusal is folded into the same string as a result, so the unknown mode sum can stand in the
  // table beside the modes that build SQL.
  for (const Build& b : builds) {
    auto r = BuildExploration("sqlserver", base, Explore(b.mode, "total", b.value));
    EXPECT_EQ(r ? r->SQL : "!" + r.error().message(), b.want) << b.mode;
  }
  // The FROM part is carried over as given, brackets included, even though the dialect is MySQL.
  // Only the added column and value follow the dialect: backticks around t, and 78, the hex code
  // of x, for the text.
  EXPECT_EQ(BuildExploration("mysql", base, Explore("equal", "t", C(Kind::Text, "x")))->SQL,
            "SELECT * FROM [dbo].[orders]\nWHERE `t` = CONVERT(X'78' USING utf8mb4);");
  // No value is passed, so the cell is a default one; the unknown dialect is what gets reported.
  EXPECT_EQ(BuildExploration("oracle", base, Explore("equal", "t")).error().message(),
            "unsupported SQL dialect");
  // A base with bound arguments is refused, although its SQL text is the same one accepted above.
  // The argument goes on a copy so that the last check still sees a base without any.
  Statement bound = base;
  bound.Args.push_back("x");
  EXPECT_EQ(BuildExploration("sqlite", bound, Explore("equal", "t")).error().message(),
            "exploration requires a table SELECT");
  // The base is acceptable here, so the empty column name is the sole reason for the refusal.
  EXPECT_EQ(BuildExploration("sqlite", base, Explore("equal", "")).error().message(),
            "invalid column identifier");
}

// The types matter as much as the names, because they decide how a value is written: 1 is bare for
// the int id but quoted for the enum mood, and true becomes a boolean literal for flag. The name
// größe is there for case folding outside ASCII.
std::vector<Column> Cols() {
  return {{"id", "int", {}, {}, {}, {}, {}},       {"name", "nvarchar", {}, {}, {}, {}, {}},
          {"flag", "boolean", {}, {}, {}, {}, {}}, {"mood", "enum('a')", {}, {}, {}, {}, {}},
          {"note", "text", {}, {}, {}, {}, {}},    {"ID2", "bigint", {}, {}, {}, {}, {}},
          {"größe", "int", {}, {}, {}, {}, {}}};
}

// The builder must be strict about columns and operators but lenient about rows left blank: a rule
// such as id = with no value adds no condition, and a list holding only commas and spaces adds
// none either. IS NULL and IS NOT EMPTY ignore whatever stands in their value.
TEST(FilterLanguage, BuildWritesExactConditions) {
  using R = std::vector<FilterRule>;
  // One orJoin flag covers the whole filter, so rules are joined all by AND or all by OR. In an IN
  // list blank items are dropped and the rest trimmed: " 1, ,2 " becomes (1, 2). Refusals count
  // rows from 1 and name the first bad rule, so two unknown columns report row 1, and a good rule
  // followed by a bad one reports row 2.
  struct Case {
    R rules;
    bool orJoin;
    std::string dialect, want;
  } cases[] = {
      {{{"id", ">=", "10"}, {"name", "LIKE", "A%"}},
       false,
       "sqlserver",
       "[id] >= 10 AND [name] LIKE N'A%'"},
      {{{"id", ">=", "10"}, {"name", "LIKE", "A%"}},
       false,
       "postgres",
       "\"id\" >= 10 AND \"name\" LIKE 'A%'"},
      {{{"id", ">=", "10"}, {"name", "LIKE", "A%"}},
       true,
       "mysql",
       "`id` >= 10 OR `name` LIKE 'A%'"},
      {{{"id", "=", "abc"}}, false, "sqlite", "\"id\" = 'abc'"},
      {{{"mood", "=", "1"}}, false, "sqlite", "\"mood\" = '1'"},
      {{{"id", "LIKE", "1%"}}, false, "sqlite", "\"id\" LIKE '1%'"},
      {{{"flag", "=", "True"}}, false, "postgres", "\"flag\" = TRUE"},
      {{{"flag", "=", "true"}}, false, "sqlserver", "[flag] = 1"},
      {{{"id", "IN", " 1, ,2 "}}, false, "sqlserver", "[id] IN (1, 2)"},
      {{{"id", "IN", " , , "}}, false, "sqlserver", ""},
      {{{"id", "BETWEEN", "10 AND 20"}}, false, "sqlite", "\"id\" BETWEEN 10 AND 20"},
      {{{"id", "BETWEEN", "10 and 20"}}, false, "sqlite", "\"id\" BETWEEN 10 AND 20"},
      {{{"id", "=", ""}, {"note", "IS EMPTY", ""}}, false, "sqlite", "\"note\" = ''"},
      {{{"note", "IS NOT EMPTY", "x"}, {"note", "IS NULL", "x"}},
       false,
       "sqlite",
       "\"note\" <> '' AND \"note\" IS NULL"},
      {{{"ID", "=", "1"}}, false, "sqlite", "\"id\" = 1"},
      {{{"GRÖßE", "=", "2"}}, false, "sqlite", "\"größe\" = 2"},  // folding beyond ASCII
      {{{"note", "=", "a\\b"}}, false, "postgres", "\"note\" = E'a\\\\b'"},
      {{{"note", "=", "a\\b"}}, false, "mysql", "`note` = CONVERT(X'615c62' USING utf8mb4)"},
      {{}, false, "sqlite", ""},
      {{{"nope", "=", "1"}, {"nope", "=", "1"}},
       false,
       "sqlite",
       "!row 1: the table has no column \"nope\""},
      {{{"id", "=", "1"}, {"nope", "=", "1"}},
       false,
       "sqlite",
       "!row 2: the table has no column \"nope\""},
      {{{"id", "BETWEEN", "10 to 20"}},
       false,
       "sqlite",
       "!row 1: write BETWEEN as low and high, such as 10 and 20"},
      {{{"id", "~", "1"}}, false, "sqlite", "!row 1: unknown operator \"~\""},
      {{{"note", "=", std::string("a\0b", 3)}},
       false,
       "postgres",
       "!row 1: this database cannot represent the selected text as a SQL literal"},
  };
  // A filter that comes out empty is a success with an empty string, which differs from a refusal
  // because a refusal starts with "!".
  for (const Case& c : cases) {
    auto r = BuildFilter(c.rules, c.orJoin, Cols(), c.dialect);
    EXPECT_EQ(r ? *r : "!" + r.error().message(), c.want) << c.dialect;
  }
}

// The parser accepts a text only if the rule rows can hold its exact meaning. IN (1, 'a,b') is
// refused because a rule keeps its list as comma-separated text, where a,b would read as two
// items. BETWEEN 'a and b' AND 'c' fails alike on its separator, and mixed AND with OR fails
// because there is a single join flag.
TEST(FilterLanguage, ParseReadsTheRowsGrammarBack) {
  using R = std::vector<FilterRule>;
  // Blank text is a success with no rules, not a refusal. The dialect changes how the same
  // characters read: in 'a\'b' MySQL takes the backslash as an escape and yields a'b, while in
  // PostgreSQL 'a\' is a complete string ending in a backslash. Unquoted Name finds the column
  // name, but quoted "Name" does not, as quoting makes the case count.
  struct Case {
    std::string text, dialect;
    bool ok, orJoin;
    R rules;
  } cases[] = {
      {"name = 'O''Brien' OR id > 30",
       "sqlite",
       true,
       true,
       {{"name", "=", "O'Brien"}, {"id", ">", "30"}}},
      {"  ", "sqlite", true, false, {}},
      {"note = ''", "sqlite", true, false, {{"note", "IS EMPTY", ""}}},
      {"note != ''", "sqlite", true, false, {{"note", "IS NOT EMPTY", ""}}},
      {"note < ''", "sqlite", true, false, {{"note", "<", ""}}},
      {"Name = 'x'", "postgres", true, false, {{"name", "=", "x"}}},
      {"\"Name\" = 'x'", "postgres", false, false, {}},
      {"[Name] = 'x'", "sqlserver", false, false, {}},
      {"id IN (1, 'a,b')", "sqlite", false, false, {}},
      {"id BETWEEN 'a and b' AND 'c'", "sqlite", false, false, {}},
      {"id BETWEEN 1 AND 2", "sqlite", true, false, {{"id", "BETWEEN", "1 and 2"}}},
      {"id not in (1, 2)", "sqlite", true, false, {{"id", "NOT IN", "1, 2"}}},
      {"note not like 'a%'", "sqlite", true, false, {{"note", "NOT LIKE", "a%"}}},
      {"id = 1 AND flag = true", "sqlite", true, false, {{"id", "=", "1"}, {"flag", "=", "TRUE"}}},
      {"id = 1 AND id = 2 OR id = 3", "sqlite", false, false, {}},
      {"id = 1 AND", "sqlite", false, false, {}},
      {"id = 1 id = 2", "sqlite", false, false, {}},
      {"id NOT BETWEEN 1 AND 2", "sqlite", false, false, {}},
      {"note = \"x\"", "mysql", false, false, {}},
      {"note = 'a\\'b'", "mysql", true, false, {{"note", "=", "a'b"}}},
      {"note = 'a\\'", "postgres", true, false, {{"note", "=", "a\\"}}},
      {"note = E'a\\\\b'", "postgres", true, false, {{"note", "=", "a\\b"}}},
      {"note = CONVERT(X'615c62' USING utf8mb4)", "mysql", true, false, {{"note", "=", "a\\b"}}},
      {"id = -5", "sqlite", true, false, {{"id", "=", "-5"}}},
      {"id = - 5", "sqlite", false, false, {}},
      {"id = NULL", "sqlite", false, false, {}},
      {"id = note", "sqlite", false, false, {}},
      {"id IS NULL", "sqlite", true, false, {{"id", "IS NULL", ""}}},
      {"id NOT IS NULL", "sqlite", false, false, {}},
      {"[name] LIKE N'A%'", "sqlserver", false, false, {}},
      {"id = 1e", "sqlite", false, false, {}},
  };
  // All three fields are compared for refused texts too, so a refusal must leave Or false and
  // Rules empty, without the rules read before the point of failure.
  for (const Case& c : cases) {
    ParsedFilter p = ParseFilter(c.text, Cols(), c.dialect);
    EXPECT_EQ(p.Ok, c.ok) << c.text;
    EXPECT_EQ(p.Or, c.orJoin) << c.text;
    EXPECT_EQ(p.Rules, c.rules) << c.text;
  }
  // What BuildFilter writes comes back as the same rules.
  const std::vector<FilterRule> rules = {{"id", ">=", "10"},
                                         {"note", "LIKE", "it's a\\b"},
                                         {"flag", "=", "FALSE"},
                                         {"id", "IN", "1, 2"},
                                         {"id", "BETWEEN", "1 and 5"}};
  // SQL Server is not in this list: the table above expects its form [name] LIKE N'A%' to be
  // refused. The rules must be spelled the way the parser spells them, with FALSE in capitals, "1,
  // 2" with one space and "1 and 5" in lower case, or the comparison would fail on spelling alone.
  for (std::string dialect : {"postgres", "mysql", "sqlite"}) {
    auto text = BuildFilter(rules, false, Cols(), dialect);
    // This has to stop the test on failure, because the lines after it read the text.
    ASSERT_TRUE(text.has_value()) << dialect;
    ParsedFilter back = ParseFilter(*text, Cols(), dialect);
    EXPECT_TRUE(back.Ok) << *text;
    EXPECT_EQ(back.Rules, rules) << *text;
  }
}

// This checks meaning instead of spelling: a literal may look right and still match no row, for
// example through rounding, a wrong type or text cut at a NUL.
TEST(CellLiterals, SQLiteFindsRowsByTheirLiterals) {
  vantel::testing::TempDir dir;
  // The folder is declared before the workspace, so it is destroyed after it and the database is
  // not removed while still in use.
  const auto file = dir / "v.db";
  // SQLite has no word for infinity; 9e999 is too large for a double and is stored as infinity.
  // The cast from a blob is what puts a NUL inside a text value.
  testing::Script(file,
                  "CREATE TABLE v (i INTEGER, f REAL, b BLOB, t TEXT);"
                  "INSERT INTO v VALUES (9223372036854775807, 0.1, x'00ff', 'O''Brien'),"
                  " (-1, 9e999, NULL, 'a\\b'), (0, -9e999, NULL, CAST(x'610062' AS TEXT));");
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = file.string();
  // An empty Error means success in every response checked here. Without a connection none of the
  // cases could run, so the test stops.
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
  struct Case {
    std::string column;
    Cell cell;
  } cases[] = {
      {"i", C(Kind::Int, "9223372036854775807")},
      {"f", C(Kind::Float, "0.1")},
      {"f", C(Kind::Float, "+Inf")},
      {"f", C(Kind::Float, "-Inf")},
      {"b", C(Kind::Binary, std::string("\x00\xff", 2))},
      {"t", C(Kind::Text, "O'Brien")},
      {"t", C(Kind::Text, "a\\b")},
      {"t", C(Kind::Text, std::string("a\0b", 3))},
  };
  // Two requests are needed per case: build turns the table, column and cell into SQL, and query
  // runs that SQL unchanged.
  for (const Case& c : cases) {
    Request build;
    build.Action = "build";
    build.Table = "v";
    build.Exploration = Explore("equal", c.column, c.cell);
    Response built = w.Execute(Context::Background(), nullptr, build);
    ASSERT_EQ(built.Error, "") << c.cell.Data;
    Request q;
    q.Action = "query";
    q.Query = built.Query;
    Response rows = w.Execute(Context::Background(), nullptr, q);
    ASSERT_EQ(rows.Error, "") << built.Query;
    // Within each column the stored values differ, so one row means the literal matched its own
    // value and nothing else. Had the text with the NUL been cut to "a", it would match none.
    EXPECT_EQ(rows.Rows.size(), 1u) << built.Query;
  }
  (void)w.Close();
}

// Refused input must give the exact message, while accepted input must give the whole expected
// cell. The same four characters AP8= are read as the two bytes 00 ff when the encoding is base64
// and stay text when it is empty.
TEST(CellLiterals, CellsReadFromJSON) {
  // This is one character over the limit; the check after the loop shows that 65536 characters are
  // still accepted.
  const std::string big(65'537, 'x');
  // An empty error marks a row that must parse; in the other rows the wanted cell is left at its
  // default and is not looked at. The byte counts test both ends of the range: -1 is below it, and
  // 2147483648 is one more than a signed 32-bit integer holds.
  struct Case {
    std::string json, error;
    Cell want;
  } cases[] = {
      {R"({"kind":"binary","data":"AP8=","encoding":"base64","bytes":2})", "",
       C(Kind::Binary, std::string("\x00\xff", 2))},
      {R"({"kind":"text","data":"AP8=","encoding":"","bytes":4})", "", C(Kind::Text, "AP8=")},
      {R"({"kind":"text","data":"ab","encoding":"hex"})", "unknown cell encoding", {}},
      {R"({"kind":"text","data":")" + big + R"("})", "cell exceeds preview limit", {}},
      {R"({"kind":"text","data":"x","bytes":2147483648})", "cell exceeds preview limit", {}},
      {R"({"kind":"text","data":"x","bytes":-1})", "cell exceeds preview limit", {}},
      {R"({"kind":"blob","data":"x"})", "unknown cell kind \"blob\"", {}},
  };
  for (const Case& c : cases) {
    auto r = Cell::UnmarshalJSON(c.json);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.json << ": " << r.error().message();
      EXPECT_EQ(*r, c.want);
    } else {
      // Only the start of the input is printed, because one of the cases is more than 65000
      // characters long.
      ASSERT_FALSE(r.has_value()) << c.json.substr(0, 80);
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
  // The largest accepted values of both limits appear together. The byte count may far exceed the
  // data that is present, as it does for a preview that was cut short.
  auto edge = Cell::UnmarshalJSON(R"({"kind":"text","data":")" + std::string(65'536, 'y') +
                                  R"(","bytes":2147483647,"truncated":true})");
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(edge->Bytes, 2147483647);
  EXPECT_TRUE(edge->Truncated);
}

// The function returns indexes into the loaded rows. Column n holds 3, NULL, 1, 2, NULL, so an
// ascending sort gives 1, 4, 2, 3, 0: the NULLs first, in loaded order, then the values 1, 2 and
// 3.
TEST(CellLiterals, ExploreOrderKeepsAndDropsLoadedRows) {
  ResultSet rs;
  rs.Columns = {{"n", "", {}, {}, {}, {}, {}}, {"t", "", {}, {}, {}, {}, {}}};
  auto row = [](Cell a, Cell b) { return Row{std::move(a), std::move(b)}; };
  rs.Rows = {row(C(Kind::Int, "3"), C(Kind::Text, "a")), row(C(Kind::Null, ""), C(Kind::Text, "b")),
             row(C(Kind::Int, "1"), C(Kind::Text, "a")), row(C(Kind::Int, "2"), C(Kind::Text, "c")),
             row(C(Kind::Null, ""), C(Kind::Text, "x", true))};
  using V = std::vector<size_t>;
  // A filter is a column, a row whose cell supplies the value, and whether to exclude it.
  // Excluding the values of rows 0 and 2 leaves 2 and the two NULLs, and descending order puts the
  // NULLs last, still in loaded order: 3, 1, 4. A sort column of -1 or 9 keeps the loaded order,
  // and a filter pointing at a missing row 99 or column 7 is ignored.
  struct Case {
    std::vector<RowFilter> filters;
    int sort;
    bool desc;
    V want;
  } cases[] = {
      {{}, 0, false, {1, 4, 2, 3, 0}},
      {{}, 9, false, {0, 1, 2, 3, 4}},
      {{{0, 1, false}}, -1, false, {1, 4}},       // keep NULL
      {{{0, 3, true}}, -1, false, {0, 1, 2, 4}},  // exclude row 3's value, row 3 included
      {{{0, 0, true}, {0, 2, true}}, 0, true, {3, 1, 4}},
      {{{1, 0, false}}, -1, false, {0, 1, 2, 3, 4}},  // column with a clipped preview: ignored
      {{{0, 99, false}, {7, 0, false}}, -1, false, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExploreOrder(rs, c.filters, c.sort, c.desc), c.want) << c.sort;
  }
}

}  // namespace
}  // namespace vantel::db
