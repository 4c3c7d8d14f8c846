// The XLSX writer on its own: number and text rules, references, the cell, column and row
// limits of a sheet, and a failing sink. Archives are checked with unzip and Python.
#include "dbclient/transfer/xlsx_writer.h"

#include <gtest/gtest.h>

#include "export_tools.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Named;
using testing::Python;
using testing::RunTool;
using testing::WriteFile;

// The length is read before s is moved into the cell; taken inside the braces it would come after
// the move and could be 0.
Cell Typed(Kind kind, std::string s) {
  const auto n = static_cast<int32_t>(s.size());
  return Cell{std::move(s), n, kind, false};
}

// A text counts as a number when it has at most 15 significant digits and fits a double. Leading
// zeros are free, so 0.000123456789012345 passes with its 15 digits while 1234567890123456 has 16
// and fails. 1e400 overflows and 1e-400 falls to zero, but 4.9e-324 is still the smallest double
// above zero.
TEST(XlsxNumbers, OnlyTextsTheSheetShowsExactlyAreNumbers) {
  const struct {
    const char* text;
    bool number;
  } cases[] = {
      {"123", true},
      {"000123", true},
      {"1.500", true},
      {"0.000", true},
      {"-0", true},
      {"+5", true},
      {"1.", true},
      {".5", true},
      {"1e10", true},
      {"123456789012345", true},
      {"0.000123456789012345", true},
      {"12345678901234567", false},
      {"1234567890123456", false},
      {"1e400", false},
      {"1e-400", false},
      {"NaN", false},
      {"Infinity", false},
      {"", false},
      {"1,5", false},
      {"0x1A", false},
      {"1e", false},
      {".", false},
      {" 1", false},
      {"4.9e-324", true},
  };
  for (const auto& c : cases) EXPECT_EQ(xlsxExactNumber(c.text), c.number) << c.text;
}

TEST(XlsxText, ControlCharactersAndCrlfBecomeBase64AndReferencesAreBijective) {
  EXPECT_EQ(xlsxText(Typed(Kind::Text, "tab\tand\nline")), "tab\tand\nline");
  // An XML reader turns a raw CR LF into a single LF, so the text would not come back unchanged;
  // tab and LF alone survive and stay plain.
  EXPECT_EQ(xlsxText(Typed(Kind::Text, "a\r\nb")), "base64:YQ0KYg==");
  EXPECT_EQ(xlsxText(Typed(Kind::Text, "a\x01")), "base64:YQE=");
  EXPECT_EQ(xlsxText(Typed(Kind::Text, "\xEF\xBF\xBE")), "base64:77++");  // U+FFFE
  EXPECT_EQ(xlsxText(Typed(Kind::Text, "\xFF")), "base64:/w==");          // not UTF-8
  // The kind decides here, not the content: "ab" is printable and is still encoded because the
  // cell is binary.
  EXPECT_EQ(xlsxText(Typed(Kind::Binary, "ab")), "base64:YWI=");
  // The column is counted from 0 and the row from 1. The letters have no zero digit, so Z (25) is
  // followed by AA (26), and the 26 + 676 = 702 names of one or two letters end at ZZ (701).
  EXPECT_EQ(xlsxRef(0, 1), "A1");
  EXPECT_EQ(xlsxRef(25, 2), "Z2");
  EXPECT_EQ(xlsxRef(26, 3), "AA3");
  EXPECT_EQ(xlsxRef(701, 1), "ZZ1");
  EXPECT_EQ(xlsxRef(702, 1), "AAA1");
  EXPECT_EQ(xlsxRef(16'383, 9), "XFD9");
  std::string escaped;
  // Double quotes stay as they are, which is enough for element text but not for an attribute in
  // double quotes. The CR becomes a character reference because a raw one would be read back as
  // LF.
  xmlEscape(escaped, "a&b<c>\"d\"\re");
  EXPECT_EQ(escaped, "a&amp;b&lt;c&gt;\"d\"&#13;e");
}

TEST(XlsxLimits, ColumnsAndCellCharactersStopAtTheSpreadsheetsLimits) {
  // 16,384 columns end at XFD; one more is refused before anything is written.
  std::vector<Column> wide(kXlsxMaxColumns, Named("c"));
  StringSink ok;
  xlsxWriter w(ok);
  ASSERT_TRUE(w.start(wide).has_value());
  ASSERT_TRUE(w.finish().has_value());
  wide.push_back(Named("c"));
  StringSink refused;
  xlsxWriter w2(refused);
  auto tooWide = w2.start(wide);
  ASSERT_FALSE(tooWide.has_value());
  EXPECT_EQ(tooWide.error().message(),
            "the result has 16385 columns; an Excel sheet holds at most 16384. Use CSV or JSON "
            "export");
  // The width is checked before the first byte goes out, so a refused export leaves an empty sink.
  EXPECT_TRUE(refused.text.empty());

  // 32,767 characters are written (counted as characters, not bytes); 32,768 are refused.
  StringSink cells;
  xlsxWriter w3(cells);
  ASSERT_TRUE(w3.start({Named("note")}).has_value());
  std::string accented;
  // Each é takes two bytes in UTF-8, so this value has 65,534 bytes but 32,767 characters and
  // passes only if characters are counted.
  for (int i = 0; i < kXlsxMaxCellChars; ++i) accented += "\xC3\xA9";
  EXPECT_TRUE(w3.row({Typed(Kind::Text, accented)}).has_value());
  // The header is row 1 and the accented value row 2, which makes this row 3 in the message.
  auto tooLong = w3.row({Typed(Kind::Text, std::string(32'768, 'x'))});
  ASSERT_FALSE(tooLong.has_value());
  EXPECT_EQ(tooLong.error().message(),
            "row 3, column note: the value has 32768 characters; an Excel cell holds at most "
            "32,767. Use CSV or JSON export");
  // A long binary value counts the characters of its base64: form.
  auto binary = w3.row({Typed(Kind::Binary, std::string(24'573, 'b'))});
  ASSERT_FALSE(binary.has_value());
  // 24,573 bytes are 8,191 groups of three, giving 32,764 base64 characters; the 7 of "base64:"
  // bring it to 32,771. The new message also shows that a refused row, unlike a failed sink, is
  // not repeated as the answer to the next call.
  EXPECT_NE(binary.error().message().find("has 32771 characters"), std::string::npos);
  // A header name follows the same rule.
  StringSink header;
  xlsxWriter w4(header);
  auto name = w4.start({Named(std::string(32'768, 'n'))});
  ASSERT_FALSE(name.has_value());
  EXPECT_TRUE(name.error().message().starts_with("column nnn")) << name.error().message();
}

TEST(XlsxSheets, TheMillionthDataRowBeginsSheetTwoWithItsOwnHeader) {
  vantel::testing::TempDir dir;
  StringSink sink;
  xlsxWriter w(sink);
  ASSERT_TRUE(w.start({Named("n"), Named("gap"), Named("b")}).has_value());
  const int64_t rows = kXlsxMaxRows;  // 1,048,575 fit the first sheet; this many open a second
  for (int64_t i = 1; i <= rows; ++i) {
    // The last row carries a Bool cell whose text is not a boolean, to show the fallback to a
    // string; the rows before it are written as real booleans.
    const Cell b = Typed(Kind::Bool, i == rows ? "yes" : "true");
    // ASSERT leaves the test at the first failure; with EXPECT a broken writer could report over a
    // million of them.
    ASSERT_TRUE(w.row({Typed(Kind::Int, std::to_string(i)), Cell{}, b}).has_value()) << i;
  }
  ASSERT_TRUE(w.finish().has_value());
  const auto file = dir / "big.xlsx";
  WriteFile(file, sink.text);
  // The -t option makes unzip read every member and compare its checksum without extracting
  // anything.
  auto test = RunTool({"unzip", "-tq", file.string()});
  EXPECT_TRUE(test.ok) << test.out << test.err;
  auto second = RunTool({"unzip", "-p", file.string(), "xl/worksheets/sheet2.xml"});
  ASSERT_TRUE(second.ok) << second.err;
  EXPECT_NE(second.out.find("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t "
                            "xml:space=\"preserve\">n</t></is></c>"),
            std::string::npos);
  // The NULL leaves B out; a bool that reads "yes" is a string.
  EXPECT_NE(second.out.find("<row r=\"2\"><c r=\"A2\"><v>1048576</v></c><c r=\"C2\" "
                            "t=\"inlineStr\"><is><t xml:space=\"preserve\">yes</t></is></c></row>"
                            "</sheetData></worksheet>"),
            std::string::npos)
      << second.out;
  // The first sheet has over a million rows, so only its last 400 bytes are kept. The file name
  // travels as $1 and not inside the command text, so the shell does not interpret it; the extra
  // "sh" fills $0.
  auto first = RunTool(
      {"sh", "-c", "unzip -p \"$1\" xl/worksheets/sheet1.xml | tail -c 400", "sh", file.string()});
  EXPECT_NE(first.out.find("<row r=\"1048576\"><c r=\"A1048576\"><v>1048575</v></c><c "
                           "r=\"C1048576\" t=\"b\"><v>1</v></c></row></sheetData>"),
            std::string::npos);
  auto book = RunTool({"unzip", "-p", file.string(), "xl/workbook.xml"});
  EXPECT_NE(book.out.find("<sheet name=\"Data 1\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
                          "name=\"Data 2\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"),
            std::string::npos);
}

TEST(XlsxSheets, AnEmptyResultIsOneSheetWithTheHeaderThatOpenpyxlReads) {
  vantel::testing::TempDir dir;
  StringSink sink;
  xlsxWriter w(sink);
  // Names follow the rules of cell text: the ampersand is escaped and comes back as itself, while
  // the control character turns the whole name into base64.
  ASSERT_TRUE(w.start({Named("a&b"), Named("ctl\x02")}).has_value());
  ASSERT_TRUE(w.finish().has_value());
  const auto file = dir / "empty.xlsx";
  WriteFile(file, sink.text);
  auto read = Python(
      "import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n"
      "print(wb.sheetnames, [c.value for c in next(wb['Data 1'].iter_rows())], "
      "wb['Data 1'].max_row)",
      {file.string()});
  ASSERT_TRUE(read.ok) << read.err;
  EXPECT_EQ(read.out, "['Data 1'] ['a&b', 'base64:Y3RsAg=='] 1\n");
}

// Accepts `room` bytes, then fails every write.
class FailingSink final : public ByteSink {
 public:
  explicit FailingSink(size_t room) : room_(room) {}
  // A block larger than the remaining room is refused whole and uses none of it. The call is
  // counted before that check, so failed writes count too.
  std::pair<size_t, Status> Write(std::string_view bytes) override {
    ++calls;
    if (bytes.size() > room_) return {0, Fail("disk full")};
    room_ -= bytes.size();
    return {bytes.size(), Ok()};
  }
  int calls = 0;

 private:
  size_t room_;
};

TEST(XlsxSheets, AFailedWriteIsKeptAndReturnedByEveryLaterCall) {
  FailingSink sink(100);
  xlsxWriter w(sink);
  // Start succeeds although the sink takes just 100 bytes, because the output waits in the
  // writer's buffer.
  ASSERT_TRUE(w.start({Named("v")}).has_value());
  Status s = Ok();
  // Rows that do not compress, so the 64 KiB buffer fills after a few of them.
  uint32_t seed = 12345;
  std::string text(1000, 'x');
  // Stops at the first failed row; the bound ends the test if the failure never comes.
  for (int i = 0; i < 10'000 && s; ++i) {
    for (char& c : text) {
      // A fixed seed gives the same letters in each run. The multiplication wraps at 32 bits, and
      // the letter is taken from the top byte because the low bits of such a generator repeat
      // quickly.
      seed = seed * 1664525u + 1013904223u;
      c = static_cast<char>('a' + (seed >> 24) % 26);
    }
    s = w.row({Typed(Kind::Text, text)});
  }
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message(), "disk full");
  // Taken after the failure: the count must not grow, so row and finish have to answer from the
  // kept error without trying the sink again.
  const int calls = sink.calls;
  auto again = w.row({Typed(Kind::Text, "more")});
  auto end = w.finish();
  ASSERT_FALSE(again.has_value());
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(again.error().message(), "disk full");
  EXPECT_EQ(end.error().message(), "disk full");
  EXPECT_EQ(sink.calls, calls);
}

}  // namespace
}  // namespace vantel::db
