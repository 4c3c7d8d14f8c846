/*
 * Checks how :name parameters are found in SQL, swapped for a dialect's placeholders and shown to
 * the user, and how names and literals are read out of a statement. Quoted text and comments are
 * lexed by the dialect's rules, so what looks like a parameter inside them must be left alone. One
 * test carries the bound SQL and its arguments into an in-memory SQLite database and reads the row
 * back; the others compare returned strings and lists.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "dbclient/sql/params.h"

namespace vantel::db {
namespace {

using Names = std::vector<std::string>;

TEST(Params, WhatCountsAsAParameter) {
  struct Case {
    const char* dialect;
    const char* sql;
    Names want;
  };
  // A name is listed once, at its first use, so :a, :b, :a, :_x9 gives a, b, _x9. The cast x::int,
  // the assignment @v := 1, the digit in :1 and the blank in ": b" do not make names.
  const Case cases[] = {
      {"sqlite", "SELECT :a, :b, :a, :_x9", {"a", "b", "_x9"}},
      {"sqlite", "SELECT ':a', \":b\", [:c], `:d` -- :e\n/* :f */", {}},
      {"postgres", "SELECT $$ :a $$, $t$ :b $t$, x::int, :c", {"c"}},
      {"mysql", "SET @v := 1; SELECT :a, :1, : b", {"a"}},
      {"mysql", "SELECT 1 # :a\n, :b", {"b"}},
      {"postgres", "SELECT :a, 'open", {"a"}},  // names before the fault
  };
  for (const auto& c : cases) EXPECT_EQ(Params(c.sql, c.dialect), c.want) << c.sql;
}

struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

TEST(BindParams, RealSQLiteReturnsTheValuesExactly) {
  // The flag, not the text, decides about NULL: "" with false is an empty string, "" with true is
  // NULL.
  ParamValues values;
  values["name"] = ParamValue{"O'Brien", false};
  values["empty"] = ParamValue{"", false};
  values["none"] = ParamValue{"", true};
  auto bound = bindParams("SELECT :name, :empty, :none, ':name', :name", "sqlite", values);
  ASSERT_TRUE(bound) << bound.error().message();
  EXPECT_EQ(bound->sql, "SELECT ?, ?, ?, ':name', ?");
  // Five columns but four arguments: the quoted ':name' stays text, and the second :name gets an
  // argument of its own.
  ASSERT_EQ(bound->args.size(), 4u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> guard(db, &sqlite3_close);
  sqlite3_stmt* raw = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, bound->sql.c_str(), -1, &raw, nullptr), SQLITE_OK);
  // Declared after guard, so it is destroyed first: sqlite3_close refuses a connection that still
  // has an unfinalized statement.
  std::unique_ptr<sqlite3_stmt, StmtCloser> stmt(raw);
  for (size_t i = 0; i < bound->args.size(); ++i) {
    // SQLite numbers parameters from 1, though columns are read from 0 below.
    const int at = static_cast<int>(i) + 1;
    const auto& arg = bound->args[i];
    const int rc = arg ? sqlite3_bind_text(raw, at, arg->data(), static_cast<int>(arg->size()),
                                           SQLITE_TRANSIENT)
                       : sqlite3_bind_null(raw, at);
    ASSERT_EQ(rc, SQLITE_OK);
  }
  ASSERT_EQ(sqlite3_step(raw), SQLITE_ROW);
  // Must not be called on a NULL column, where sqlite3_column_text returns a null pointer; column
  // 2 is checked by type alone.
  auto text = [&](int col) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, col)),
                       static_cast<size_t>(sqlite3_column_bytes(raw, col)));
  };
  EXPECT_EQ(text(0), "O'Brien");
  EXPECT_EQ(sqlite3_column_type(raw, 1), SQLITE_TEXT);
  EXPECT_EQ(text(1), "");
  EXPECT_EQ(sqlite3_column_type(raw, 2), SQLITE_NULL);
  EXPECT_EQ(text(3), ":name");
  EXPECT_EQ(text(4), "O'Brien");
}

TEST(BindParams, PlaceholdersPerDialectAndMissingValues) {
  ParamValues values{{"a", ParamValue{"1", false}}, {"b", ParamValue{"2", false}}};
  // Placeholders are numbered by position, not by name, so the second :a becomes $3.
  EXPECT_EQ(bindParams("SELECT :a, :b, :a", "postgres", values)->sql, "SELECT $1, $2, $3");
  EXPECT_EQ(bindParams("SELECT :a, :b", "sqlserver", values)->sql, "SELECT @p1, @p2");
  EXPECT_EQ(bindParams("SELECT :a, :b", "mysql", values)->sql, "SELECT ?, ?");
  EXPECT_EQ(bindParams("SELECT :a, :c", "mysql", values).error().message(),
            "fill in a value for :c");
  // The statement has no parameter, yet binding fails on the open quote, whereas Params above
  // still returns the names it met before one.
  EXPECT_EQ(bindParams("SELECT 'x", "mysql", values).error().message(),
            "unterminated quoted SQL value or identifier");
  auto none = bindParams("SELECT x::int", "postgres", {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->sql, "SELECT x::int");
  EXPECT_TRUE(none->args.empty());
}

TEST(ParamsNote, Values) {
  EXPECT_EQ(ParamsNote({}), "");
  ParamValues values;
  // Filled out of order to show that the note sorts by name. Text that could be mistaken for NULL
  // or for the empty string, or that holds a tab, is printed in double quotes with escapes;
  // O'Brien stays bare.
  values["e"] = ParamValue{"a\tb", false};
  values["d"] = ParamValue{"''", false};
  values["c"] = ParamValue{"null", false};
  values["b"] = ParamValue{"", false};
  values["a"] = ParamValue{"", true};
  values["f"] = ParamValue{"O'Brien", false};
  EXPECT_EQ(ParamsNote(values),
            "-- Bound parameters (sent separately, not part of the SQL):\n"
            "--   :a = NULL\n"
            "--   :b = ''\n"
            "--   :c = \"null\"\n"
            "--   :d = \"''\"\n"
            "--   :e = \"a\\tb\"\n"
            "--   :f = O'Brien");
}

TEST(ParamContext, Window) {
  EXPECT_EQ(ParamContext("SELECT * FROM t WHERE a = :a", "sqlite", "a"),
            "SELECT * FROM t WHERE a = :a");
  EXPECT_EQ(ParamContext("SELECT 1", "sqlite", "a"), "");
  EXPECT_EQ(ParamContext("SELECT ':a'", "sqlite", "a"), "");
  // Only the parameter's own line, white space collapsed.
  EXPECT_EQ(ParamContext("SELECT *\nFROM t\tWHERE  a = :a\nAND b", "sqlite", "a"),
            "FROM t WHERE a = :a");
  // Exactly 44 bytes before and 24 after fit without cuts.
  const std::string before(44, 'x');
  const std::string after = " " + std::string(23, 'y');
  EXPECT_EQ(ParamContext(before + ":p" + after, "sqlite", "p"), before + ":p" + after);
  // One more byte on either side is cut back to a blank.
  const std::string longer = "aa " + std::string(42, 'x') + ":p " + std::string(20, 'y') + " zzz";
  // There are 45 bytes before :p and 25 after. The 44-byte window would start inside "aa", so the
  // cut moves past the blank to the 42 x's; the 24-byte window ends inside "zzz", so it falls back
  // to the blank before it.
  EXPECT_EQ(ParamContext(longer, "sqlite", "p"),
            "..." + std::string(42, 'x') + ":p " + std::string(20, 'y') + " ...");
  // A cut inside a character leaves valid UTF-8.
  const std::string wide = std::string(43, 'x') + ":p";
  // The two-byte character and 43 x's make 45 bytes, so the window would start at the character's
  // second byte; the whole character goes.
  EXPECT_EQ(ParamContext("\xc3\xa9" + wide, "sqlite", "p"), "..." + wide);
}

TEST(SQLNames, NamesAndLiterals) {
  auto got = SQLNames(
      "SELECT s.\"My \"\"T\"\".x\", count(*) FROM public . t -- c.d\nWHERE a = 'it''s' "
      "AND b = $$x$$",
      "postgres");
  ASSERT_TRUE(got) << got.error().message();
  using Chains = std::vector<std::vector<std::string>>;
  // Keywords count as names, blanks around a dot do not split a chain, and a doubled quote inside
  // a quoted name becomes one. The dot inside "My ""T"".x" belongs to the name.
  EXPECT_EQ(got->names, (Chains{{"SELECT"},
                                {"s", "My \"T\".x"},
                                {"count"},
                                {"FROM"},
                                {"public", "t"},
                                {"WHERE"},
                                {"a"},
                                {"AND"},
                                {"b"}}));
  EXPECT_EQ(got->literals, (std::vector<std::string>{"it's", "x"}));
  auto mysql = SQLNames("SELECT \"a\"\"b\", `c``d`.e FROM t", "mysql");
  ASSERT_TRUE(mysql);
  // MySQL reads double quotes as a string, so "a""b" is a literal here, not a name.
  EXPECT_EQ(mysql->literals, (std::vector<std::string>{"a\"b"}));
  EXPECT_EQ(mysql->names[1], (std::vector<std::string>{"c`d", "e"}));
  auto brackets = SQLNames("SELECT [a]]b].c", "sqlserver");
  ASSERT_TRUE(brackets);
  EXPECT_EQ(brackets->names[1], (std::vector<std::string>{"a]b", "c"}));
  EXPECT_EQ(SQLNames("SELECT 'x", "sqlite").error().message(),
            "unterminated quoted SQL value or identifier");
  EXPECT_EQ(SQLNames("SELECT /*! x */", "postgres").error().message(),
            "executable SQL comments are not supported");
  // The explicit length keeps the NUL in the string; built from the plain literal, it would end at
  // "a".
  EXPECT_EQ(SQLNames(std::string("a\0", 2), "mysql").error().message(),
            "SQL exceeds 32 MiB or contains NUL");
}

}  // namespace
}  // namespace vantel::db
