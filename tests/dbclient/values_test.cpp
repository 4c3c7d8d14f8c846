#include <gtest/gtest.h>

#include <string>

#include "dbclient/drivers/records.h"
#include "dbclient/drivers/values.h"
#include "dbclient/sql/message_text.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/text.h"

namespace vantel::db {
namespace {

Cell Make(Kind kind, std::string data, bool truncated = false) {
  Cell c;
  c.Kind = kind;
  c.Bytes = static_cast<int32_t>(data.size());
  c.Data = std::move(data);
  c.Truncated = truncated;
  return c;
}

TEST(DisplayText, Table) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"plain text 123", "plain text 123"},
      {"\xff", "\\xff"},
      {"a\xe2\x80\x8b"
       "b",
       "a\\u200bb"},
      {std::string("\0", 1), "\\x00"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"tab\tline\ncr\r", "tab\\tline\\ncr\\r"},
      {"\a\b\f\v\x7f", "\\a\\b\\f\\v\\x7f"},
      {"\xc2\x85", "\\u0085"},              // NEL, a C1 control
      {"\xf3\xa0\x80\x81", "\\U000e0001"},  // LANGUAGE TAG, a format character
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // an encoded surrogate is not UTF-8
      {"\xe2\x80\xa8", "\\u2028"},          // line separator
      {"quote \" stays", "quote \" stays"},
      {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
  };
  for (const auto& c : cases) {
    const std::string got = DisplayText(c.in);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(got.find('\0'), std::string::npos);
  }
}

TEST(ErrorText, CutsAtACharacterBoundary) {
  std::string message;
  while (message.size() < 2000) message += "\xc3\xa9";  // é, two bytes each
  const std::string got = ErrorText(Error(message));
  EXPECT_EQ(got.size(), 1024u);
  EXPECT_TRUE(ValidUTF8(got));
  const std::string odd = "x" + message;
  const std::string cut = ErrorText(Error(odd));
  EXPECT_EQ(cut.size(), 1023u);
  EXPECT_TRUE(ValidUTF8(cut));
  // An escape is never cut in half either.
  const std::string nuls = std::string(1023, 'a') + std::string("\0", 1);
  EXPECT_EQ(ErrorText(Error(nuls)), std::string(1023, 'a'));
  EXPECT_EQ(ErrorText(Error(std::string(3000, 'a'))).size(), 1024u);
  EXPECT_EQ(ErrorText(Status()), "");
  EXPECT_EQ(ErrorText(Status(std::unexpected(Error("bad\nthing")))), "bad\\nthing");
}

// A message is made printable once: its backslashes stay as written, and text already made
// printable passes through again unchanged, so nothing on the way escapes it a second time.
TEST(MessageText, EscapesControlsOnceAndKeepsBackslashes) {
  const std::string cases[] = {
      "invalid escape; type \\\\ for a backslash (\\n, \\t and \\xNN are escapes)",
      "backslash commands are restricted; only \\unrestrict is allowed",
      "including \\! shell commands",
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(MessageText(text), text);
    EXPECT_EQ(ErrorText(Error(text)), text);
    EXPECT_EQ(ErrorText(Error(MessageText(text))), text);
  }
  EXPECT_EQ(MessageText("tab\there\x01"), "tab\\there\\x01");
  EXPECT_EQ(MessageText(MessageText("tab\there\x01")), "tab\\there\\x01");
  EXPECT_EQ(MessageText("\xff"), "\\xff");
}

TEST(GroupDigits, Counts) {
  EXPECT_EQ(GroupDigits(0), "0");
  EXPECT_EQ(GroupDigits(999), "999");
  EXPECT_EQ(GroupDigits(1000), "1,000");
  EXPECT_EQ(GroupDigits(-1234567), "-1,234,567");
}

TEST(Kind, Texts) {
  EXPECT_EQ(KindText(Kind::Null), "null");
  EXPECT_EQ(KindText(Kind::Bool), "bool");
  EXPECT_EQ(KindText(Kind::Temporal), "temporal");
  EXPECT_EQ(KindText(Kind::Opaque), "opaque");
  EXPECT_EQ(KindText(static_cast<Kind>(200)), "opaque");
  for (int k = 0; k <= 10; ++k) {
    EXPECT_EQ(*ParseKind(KindText(static_cast<Kind>(k))), static_cast<Kind>(k));
  }
  EXPECT_EQ(ParseKind("blob").error().message(), "unknown cell kind \"blob\"");
}

TEST(Cell, Display) {
  EXPECT_EQ(Make(Kind::Null, "").Display(), "NULL");
  EXPECT_EQ(Make(Kind::Binary, "\x01\xab").Display(), "0x01ab");
  EXPECT_EQ(Make(Kind::Binary, "").Display(), "0x");
  EXPECT_EQ(Make(Kind::Text, "a\tb").Display(), "a\\tb");
  EXPECT_EQ(Make(Kind::Text, "abc", true).Display(), "abc \xe2\x80\xa6 [preview clipped]");
  EXPECT_EQ(Make(Kind::Binary, "\xff", true).Display(), "0xff \xe2\x80\xa6 [preview clipped]");
  std::string buffer = "> ";
  Make(Kind::Int, "42").AppendDisplay(buffer);
  Make(Kind::Text, "\\").AppendDisplay(buffer);
  Make(Kind::Null, "").AppendDisplay(buffer);
  EXPECT_EQ(buffer, "> 42\\\\NULL");
}

// Longer texts are looked at eight bytes at a time: a byte that is shown otherwise than it is
// stored, at every place of a word and in the tail, still gets the display form.
TEST(Cell, AppendDisplayMatchesDisplayAtEveryPlace) {
  const std::string looks[] = {"\\",       "\n",   "\t", "\x1f", "\x7f", std::string(1, '\0'),
                               "\xc3\xa9", "\xff", " ",  "~"};
  for (const std::string& look : looks) {
    for (size_t at = 0; at < 20; ++at) {
      std::string text(20, 'a');
      text.replace(at, 1, look);
      const Cell c = Make(Kind::Text, text);
      std::string buffer;
      EXPECT_EQ(c.AppendDisplay(buffer), c.Display()) << at;
    }
  }
}

TEST(Cell, JSONForm) {
  EXPECT_EQ(Make(Kind::Text, "a<b\"").MarshalJSON(),
            "{\"kind\":\"text\",\"data\":\"a\\u003cb\\\"\",\"bytes\":4}");
  EXPECT_EQ(Make(Kind::Binary, std::string("\x00\xff", 2)).MarshalJSON(),
            "{\"kind\":\"binary\",\"data\":\"AP8=\",\"encoding\":\"base64\",\"bytes\":2}");
  EXPECT_EQ(Make(Kind::Text, "ab\xff", true).MarshalJSON(),
            "{\"kind\":\"text\",\"data\":\"YWL/\",\"encoding\":\"base64\",\"bytes\":3,"
            "\"truncated\":true}");
  EXPECT_EQ(Make(Kind::Null, "").MarshalJSON(), "{\"kind\":\"null\",\"data\":\"\",\"bytes\":0}");
  for (const Cell& c : {Make(Kind::Binary, std::string("\0\1\2", 3)), Make(Kind::Text, "x", true),
                        Make(Kind::JSON, "{\"a\":1}"), Make(Kind::Text, "\xfe\xff")}) {
    auto back = Cell::UnmarshalJSON(c.MarshalJSON());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, c);
  }
  EXPECT_EQ(Cell::UnmarshalJSON("{\"kind\":\"blob\",\"data\":\"\"}").error().message(),
            "unknown cell kind \"blob\"");
}

TEST(Column, JSONForm) {
  Column c{"id", "INTEGER", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}};
  EXPECT_EQ(c.MarshalJSON(), "{\"name\":\"id\",\"database_type\":\"INTEGER\",\"nullable\":null}");
  c.Nullable = false;
  c.Length = 10;
  c.Scale = 2;
  EXPECT_EQ(c.MarshalJSON(),
            "{\"name\":\"id\",\"database_type\":\"INTEGER\",\"nullable\":false,\"length\":10,"
            "\"scale\":2}");
}

TEST(QuerySummary, JSONForm) {
  QuerySummary s;
  s.Rows = 3;
  s.ResultSets = 1;
  s.EncodedBytes = 120;
  s.HeldBytes = 40;
  s.Truncated = true;
  s.Stop = "rows";
  s.ClippedCells = 2;
  EXPECT_EQ(s.MarshalJSON(),
            "{\"rows\":3,\"result_sets\":1,\"encoded_bytes\":120,\"held_bytes\":40,"
            "\"truncated\":true,\"stop\":\"rows\",\"clipped_cells\":2,\"complete\":false}");
}

TEST(ResultSet, ApplyEvents) {
  ResultSet r;
  const std::vector<Column> cols = {Column{"a", "int", true, {}, {}, {}, {}}};
  r.Apply("start", 0, cols, {});
  r.Apply("rows", 0, {}, {Row{Make(Kind::Int, "1")}, Row{Make(Kind::Int, "2")}});
  r.Apply("end", 0, {}, {Row{Make(Kind::Int, "3")}});
  r.Apply("rows", 0, {}, {Row{Make(Kind::Int, "4")}});
  EXPECT_EQ(r.Columns, cols);
  ASSERT_EQ(r.Rows.size(), 3u);
  r.Apply("start", 1, {Column{"b", "text", {}, {}, {}, {}, {}}}, {});
  EXPECT_EQ(r.Columns[0].Name, "b");
  EXPECT_EQ(r.Rows.size(), 3u);
}

TEST(ResultSet, Order) {
  ResultSet r;
  r.Columns = {Column{"n", "", {}, {}, {}, {}, {}}, Column{"t", "", {}, {}, {}, {}, {}}};
  auto row = [](Cell n, const char* t) { return Row{std::move(n), Make(Kind::Text, t)}; };
  r.Rows = {
      row(Make(Kind::Int, "10"), "b"),                     // 0
      row(Make(Kind::Null, ""), "a"),                      // 1
      row(Make(Kind::Decimal, "9.5"), "B"),                // 2
      row(Make(Kind::Float, "-1e+3"), "a"),                // 3
      row(Make(Kind::Uint, "18446744073709551615"), "c"),  // 4
      row(Make(Kind::Decimal, "10.00"), "a"),              // 5
  };
  EXPECT_EQ(r.Order(0, false), (std::vector<size_t>{1, 3, 2, 0, 5, 4}));
  EXPECT_EQ(r.Order(0, true), (std::vector<size_t>{4, 0, 5, 2, 3, 1}));
  EXPECT_EQ(r.Order(1, false), (std::vector<size_t>{2, 1, 3, 5, 0, 4}));  // bytes, stable
  EXPECT_EQ(r.Order(2, false), (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(r.Order(-1, true), (std::vector<size_t>{0, 1, 2, 3, 4, 5}));
}

TEST(FormatJSON, TextsAndLimit) {
  EXPECT_EQ(*FormatJSON("{\"a\":[1,2.50,{}],\"b\":\"\\u00e9\"}", 30, Kind::JSON, false),
            "{\n  \"a\": [\n    1,\n    2.50,\n    {}\n  ],\n  \"b\": \"\\u00e9\"\n}");
  EXPECT_EQ(*FormatJSON(" [ ] ", 5, Kind::Text, false), "[]");
  EXPECT_EQ(FormatJSON("{}", 4000, Kind::JSON, false).error().message(),
            "clipped preview; save the full value to read it");
  EXPECT_EQ(FormatJSON("{}", 2, Kind::JSON, true).error().message(),
            "clipped preview; save the full value to read it");
  EXPECT_EQ(FormatJSON("{}", 2, Kind::Binary, false).error().message(), "not JSON text");
  EXPECT_EQ(FormatJSON("{", 1, Kind::JSON, false).error().message(),
            "not valid JSON; showing the raw text");
  EXPECT_EQ(FormatJSON("\"\xff\"", 3, Kind::Text, false).error().message(),
            "not valid JSON; showing the raw text");
  // A string formats to itself: quotes plus content make the formatted size.
  const std::string fits = "\"" + std::string(kMaxFormattedJSON - 2, 'a') + "\"";
  auto ok = FormatJSON(fits, static_cast<int32_t>(fits.size()), Kind::JSON, false);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), kMaxFormattedJSON);
  const std::string over = "\"" + std::string(kMaxFormattedJSON - 1, 'a') + "\"";
  EXPECT_EQ(
      FormatJSON(over, static_cast<int32_t>(over.size()), Kind::JSON, false).error().message(),
      "formatted JSON is over 1 MiB; showing the raw text");
}

TEST(Reference, Label) {
  Reference one{"public.users", "users", {0}, {"id"}, "fk_user", false};
  EXPECT_EQ(one.Label(), "users.id");
  Reference two{"t", "orders", {1, 2}, {"a", "b"}, "", true};
  EXPECT_EQ(two.Label(), "orders (a, b)");
}

TEST(ScriptStatement, JSONFormLeavesOutPositionAndValues) {
  ScriptStatement s;
  s.SQL = "SELECT '<x>'";
  s.Line = 3;
  s.Kind = "read";
  s.Label = "SELECT";
  s.At = 17;
  s.Params["a"] = ParamValue{"1", false};
  EXPECT_EQ(
      s.MarshalJSON(),
      "{\"sql\":\"SELECT '\\u003cx\\u003e'\",\"line\":3,\"kind\":\"read\",\"label\":\"SELECT\"}");
}

}  // namespace
}  // namespace vantel::db
