/*
 * Compares the text that GoJSON and GoJSONIndent produce with exact expected strings. Escapes and
 * numbers run as tables of cases, while nested documents, binary values and indentation are
 * checked as whole outputs. AppendGoJSONString is fed the same inputs as GoJSON, so the two must
 * agree on every escape in the table. A changed space, digit or escape fails a test, because
 * nothing is parsed back before the comparison.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vantel {
namespace {

using namespace std::string_literals;

TEST(GoJSONTest, StringEscapes) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The s suffix on the NUL case keeps the byte; a plain literal would end there and give an empty
  // string. The \xff case is split into two literals because a hex escape swallows every hex digit
  // after it, and the b of "byte" is one.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"\"\\/", R"("\"\\/")"},
      {"line\nbreak\ttab\rcr", R"("line\nbreak\ttab\rcr")"},
      {"\b\f\x01\x1f", R"("\u0008\u000c\u0001\u001f")"},
      {"\x00"s, R"("\u0000")"},
      {"del\x7f", "\"del\x7f\""},  // DEL is not escaped
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"h\xc3\xa9 \xf0\x9f\x98\x80", "\"h\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"bad\xff"
       "byte",
       R"("bad\ufffdbyte")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},            // a cut-off sequence, byte by byte
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GoJSON(Json(c.in)), c.want);
    std::string appended;
    // The function writes the quotes itself, so appending to an empty string must give the
    // complete JSON string.
    AppendGoJSONString(appended, c.in);
    EXPECT_EQ(appended, c.want);
  }
}

TEST(GoJSONTest, Numbers) {
  struct Case {
    // Holding a Json keeps integers apart from doubles: the largest uint64 would round to
    // 18446744073709551616 if it went through a double.
    Json value;
    const char* want;
  };
  // Plain notation runs from 1e-6 up to but not including 1e21; outside it the exponent form is
  // used, with no zero padding (1e-7, not 1e-07). The digits are the fewest that read back as the
  // same double, so 0.1 + 0.2 needs seventeen. NaN and infinity have no JSON form and become null.
  const Case cases[] = {
      {0, "0"},
      {-42, "-42"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {100.0, "100"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {3.14159, "3.14159"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456789.125, "123456789.125"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {2.5e21, "2.5e+21"},
      {1e100, "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-7, "1.5e-7"},
      {1.2345e-10, "1.2345e-10"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(GoJSON(c.value), c.want) << c.want;
}

// Members come out in the order they were added, zeta before alpha, so a Json type that sorts its
// keys would fail here.
TEST(GoJSONTest, CompactDocumentKeepsMemberOrder) {
  Json doc;
  doc["zeta"] = 1;
  doc["alpha"] = Json::array({true, false, nullptr});
  doc["mid"] = Json::object({{"y", "<"}, {"x", 2.5}});
  doc["empty_object"] = Json::object();
  doc["empty_array"] = Json::array();
  EXPECT_EQ(GoJSON(doc), R"({"zeta":1,"alpha":[true,false,null],"mid":{"y":"\u003c","x":2.5},)"
                         R"("empty_object":{},"empty_array":[]})");
  // Keys are escaped like any string.
  EXPECT_EQ(GoJSON(Json::object({{"a&b", 1}})), R"({"a\u0026b":1})");
}

// Numbers are written anew from their parsed value, not copied from the input: 1e21 comes out as
// 1e+21.
TEST(GoJSONTest, ParsedInputComesOutAsGoWritesIt) {
  const char* text = R"({"b":[1,-2,1.5,"x"],"a":{"k":null,"e":1e-9,"big":1e21}})";
  EXPECT_EQ(GoJSON(Json::parse(text)),
            R"({"b":[1,-2,1.5,"x"],"a":{"k":null,"e":1e-9,"big":1e+21}})");
}

// The standard alphabet with padding: 0xff splits into the six-bit values 63 and 48, which are /
// and w, and == fills the group of four. The URL alphabet would give _ instead of /.
TEST(GoJSONTest, BinaryAsBase64) {
  EXPECT_EQ(GoJSON(Json::binary({})), R"("")");
  EXPECT_EQ(GoJSON(Json::binary({1, 2, 3})), R"("AQID")");
  EXPECT_EQ(GoJSON(Json::binary({0xff})), R"("/w==")");
  EXPECT_EQ(GoJSON(Json::binary({0xff, 0xfe})), R"("//4=")");
  EXPECT_EQ(GoJSON(Json::binary({'h', 'e', 'l', 'l', 'o'})), R"("aGVsbG8=")");
}

// Each level adds two spaces, empty containers stay closed on one line at any depth, and no line
// break follows the last bracket.
TEST(GoJSONTest, Indented) {
  Json doc;
  doc["name"] = "x<y";
  doc["list"] = Json::array({1, Json::object({{"a", Json::array()}})});
  doc["empty"] = Json::object();
  doc["n"] = 1e-7;
  EXPECT_EQ(GoJSONIndent(doc),
            "{\n"
            "  \"name\": \"x\\u003cy\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"a\": []\n"
            "    }\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"n\": 1e-7\n"
            "}");
  EXPECT_EQ(GoJSONIndent(Json(5)), "5");
  EXPECT_EQ(GoJSONIndent(Json::array()), "[]");
  EXPECT_EQ(GoJSONIndent(Json::array({"a", "b"})), "[\n  \"a\",\n  \"b\"\n]");
}

}  // namespace
}  // namespace vantel
