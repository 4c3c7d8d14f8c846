/*
 * Streams a result into an .xlsx workbook, a ZIP package of XML parts written one after another
 * through a buffer to a byte sink. The calls run start(), then row() for each row, then finish(),
 * which comes last because the workbook, relationship and content-type parts list sheets whose
 * number is known only then. A full sheet is closed inside row(), and the next one opens with the
 * same header. A write error is kept in err_ and returned by later calls, whereas a refused cell
 * or column count is only reported. Values that a cell cannot hold exactly as a number or boolean
 * become text, and bytes that XML cannot carry become base64.
 */
#include "dbclient/transfer/xlsx_writer.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "base/text.h"

namespace vantel::db {

namespace {

constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view kMainNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationshipsNS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRelationshipsNS =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kContentTypesNS =
    "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kWorksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
constexpr std::string_view kOfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr size_t kBufferBytes = 65'536;

// The characters XML 1.0 allows. The others cannot appear even as character references, so text
// containing them has to be encoded some other way.
bool xmlCharacter(char32_t r) {
  if (r == '\t' || r == '\n' || r == '\r') return true;
  if (r < 0x20) return false;
  if (r >= 0xD800 && r <= 0xDFFF) return false;
  return r != 0xFFFE && r != 0xFFFF;
}

// Spellings outside these two lists, such as "yes", match neither, and the value is then written
// as text.
bool trueText(std::string_view t) {
  return t == "1" || t == "t" || t == "T" || t == "TRUE" || t == "true" || t == "True";
}
bool falseText(std::string_view t) {
  return t == "0" || t == "f" || t == "F" || t == "FALSE" || t == "false" || t == "False";
}

// The plain number form: [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
bool numberPattern(std::string_view s) {
  size_t i = 0;
  // Moves `i` past a run of digits and returns its length, which tells "5." (accepted) from "."
  // (refused).
  const auto digits = [&] {
    const size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (digits() > 0) {
    if (i < s.size() && s[i] == '.') {
      ++i;
      digits();
    }
  } else {
    if (i >= s.size() || s[i] != '.') return false;
    ++i;
    if (digits() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  // Anything left over refuses the text, as in "1.2.3" or "12 ".
  return i == s.size();
}

std::string tooLong(int64_t chars) {
  return fmt::format(
      "the value has {} characters; an Excel cell holds at most 32,767. Use CSV or JSON export",
      chars);
}

// Appends the "A1" reference of a 0-based column and a 1-based row.
void appendRef(std::string& out, size_t column, int64_t row) {
  char letters[8];
  // Column letters have no zero digit, hence the decrement before each step. Column 0 gives "A";
  // column 26 starts with n = 27, yields 'A', leaves n = 1 and yields 'A' again: "AA". Letters
  // come out last first, so the buffer is filled from its end.
  size_t n = column + 1, at = sizeof letters;
  while (n > 0) {
    --n;
    letters[--at] = static_cast<char>('A' + n % 26);
    n /= 26;
  }
  out.append(letters + at, sizeof letters - at);
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, row);
  out.append(digits, end);
}

}  // namespace

namespace {

// Whether a cell's bytes stand as its workbook text.
bool plainText(const Cell& cell) {
  // Binary is encoded even when its bytes happen to be readable text.
  if (cell.Kind == Kind::Binary) return false;
  std::string_view s = cell.Data;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // A lone CR is kept, because xmlEscape() can write it as a reference, but a CR LF pair sends
      // the whole value to base64.
      if (!xmlCharacter(c) || (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) return false;
      ++i;
      continue;
    }
    // A size above 1 means the text really contains U+FFFD, which is valid; only a failed decode
    // reports it with size 1 or less.
    const DecodedRune r = DecodeRune(s.substr(i));
    if (r.rune == kRuneError && r.size <= 1) return false;  // not UTF-8
    if (!xmlCharacter(r.rune)) return false;
    i += r.size;
  }
  return true;
}

}  // namespace

std::string xlsxText(const Cell& cell) {
  return plainText(cell) ? cell.Data : "base64:" + Base64(cell.Data);
}

// Tells whether a number survives as a spreadsheet number, which is a double shown with at most 15
// significant digits. Others are left to the caller to write as text, so that no digit is lost.
bool xlsxExactNumber(std::string_view text) {
  if (!numberPattern(text)) return false;
  const size_t e = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, e);
  // Counting starts at the first nonzero digit and includes trailing zeros: "0.00120" has 3, while
  // a 1 followed by fifteen zeros has 16 and is refused.
  int significant = 0;
  bool seen = false;
  for (char c : mantissa) {
    if (c < '0' || c > '9') continue;
    if (c != '0') seen = true;
    if (seen) ++significant;
  }
  if (significant > 15) return false;
  char small[64];
  std::string large;
  const char* z = small;
  // strtod needs a terminating NUL, which a string_view does not promise. Short texts are copied
  // to the stack to spare an allocation; the strict comparison leaves room for the NUL.
  if (text.size() < sizeof small) {
    text.copy(small, text.size());
    small[text.size()] = '\0';
  } else {
    large.assign(text);
    z = large.c_str();
  }
  // strtod sets errno on a range error but does not clear it on success, so an old value must go
  // first.
  errno = 0;
  const double v = std::strtod(z, nullptr);
  // Only an overflow is a range error here: an underflow to zero is caught by the zero rule
  // below, and a subnormal that is not zero is still the value written.
  if (errno == ERANGE && std::isinf(v)) return false;
  // "0.00" is a true zero and passes. "1e-400" has a nonzero digit yet reads as 0, so it is
  // refused.
  return significant == 0 || v != 0;
}

std::string xlsxRef(size_t column, int64_t row) {
  std::string out;
  appendRef(out, column, row);
  return out;
}

// Escapes for element text only: quotes stay as they are, so the result does not suit attribute
// values. Ordinary bytes are copied in runs: "a<b" appends "a", then "&lt;", and "b" after the
// loop.
void xmlEscape(std::string& out, std::string_view text) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* rep = nullptr;
    switch (text[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      // An XML reader turns a literal CR into a line feed; the reference preserves it.
      case '\r':
        rep = "&#13;";
        break;
      default:
        continue;
    }
    out.append(text.substr(from, i - from));
    out += rep;
    from = i + 1;
  }
  out.append(text.substr(from));
}

// The ZIP writer sits on top of the buffer, so bytes reach the sink in the order zip_, buf_, sink.
xlsxWriter::xlsxWriter(ByteSink& sink) : buf_(sink, kBufferBytes), zip_(buf_) {}

// Only the first error is kept, so later calls return the cause and not its consequences.
Status xlsxWriter::fail(Error error) {
  if (!err_) err_ = std::move(error);
  return Fail(*err_);
}

Status xlsxWriter::write(std::string_view bytes) {
  if (Status s = zip_.Write(bytes); !s) return fail(std::move(s).error());
  return Ok();
}

Status xlsxWriter::part(std::string_view name, std::string_view text) {
  if (Status s = zip_.Create(name); !s) return fail(std::move(s).error());
  return write(text);
}

Status xlsxWriter::start(const std::vector<Column>& columns) {
  if (err_) return Fail(*err_);
  if (columns.size() > static_cast<size_t>(kXlsxMaxColumns)) {
    return Fail(fmt::format(
        "the result has {} columns; an Excel sheet holds at most {}. Use CSV or JSON export",
        columns.size(), kXlsxMaxColumns));
  }
  // The names are stored because each further sheet repeats the header row.
  names_.clear();
  for (const Column& c : columns) names_.push_back(c.Name);
  return beginSheet();
}

Status xlsxWriter::beginSheet() {
  // The new number is counted only once its entry exists, so `sheets_` covers just the sheets that
  // finish() may list.
  if (Status s = zip_.Create(fmt::format("xl/worksheets/sheet{}.xml", sheets_ + 1)); !s) {
    return fail(std::move(s).error());
  }
  ++sheets_;
  rows_ = 0;
  sheet_ = true;
  std::string head(kDeclaration);
  head += "<worksheet xmlns=\"";
  head += kMainNS;
  head += "\"><sheetData>";
  VANTEL_TRY_STATUS(write(head));
  return headerRow();
}

Status xlsxWriter::headerRow() {
  rowText_ = "<row r=\"1\">";
  for (size_t i = 0; i < names_.size(); ++i) {
    // Names follow the same rules as values: one with a forbidden control character appears as
    // base64.
    Cell name{names_[i], static_cast<int32_t>(names_[i].size()), Kind::Text, false};
    if (Status s = writeStringCell(rowText_, i, 1, xlsxText(name)); !s) {
      return Fail(Error::Wrap(fmt::format("column {}", names_[i]), std::move(s).error()));
    }
  }
  rowText_ += "</row>";
  VANTEL_TRY_STATUS(write(rowText_));
  // The header counts as a row, so a sheet takes kXlsxMaxRows - 1 data rows, the first of them in
  // row 2.
  rows_ = 1;
  return Ok();
}

Status xlsxWriter::endSheet() {
  // The flag tells finish() whether the closing tags are still owed.
  sheet_ = false;
  return write("</sheetData></worksheet>");
}

Status xlsxWriter::row(const std::vector<Cell>& cells) {
  if (err_) return Fail(*err_);
  // Checked before a row is written, not after, so a result that exactly fills a sheet does not
  // leave a further one with only a header.
  if (rows_ >= kXlsxMaxRows) {
    VANTEL_TRY_STATUS(endSheet());
    VANTEL_TRY_STATUS(beginSheet());
  }
  ++rows_;
  return dataRow(rows_, cells);
}

Status xlsxWriter::dataRow(int64_t number, const std::vector<Cell>& cells) {
  // The row is built completely in rowText_ before it is written, so a refused cell leaves no
  // half-written row in the sheet.
  rowText_ = "<row r=\"";
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
  rowText_.append(digits, end);
  rowText_ += "\">";
  for (size_t i = 0; i < cells.size(); ++i) {
    if (Status s = writeCell(rowText_, i, number, cells[i]); !s) {
      // A row may have more cells than there are column names; the message then carries an empty
      // name.
      const std::string_view name = i < names_.size() ? std::string_view(names_[i]) : "";
      return Fail(
          Error::Wrap(fmt::format("row {}, column {}", number, name), std::move(s).error()));
    }
  }
  rowText_ += "</row>";
  return write(rowText_);
}

Status xlsxWriter::writeCell(std::string& row, size_t column, int64_t number, const Cell& cell) {
  switch (cell.Kind) {
    case Kind::Null:
      // A null writes no cell at all. The cells after it stay in their columns because each one
      // carries its own reference.
      return Ok();
    case Kind::Bool:
      if (trueText(cell.Data) || falseText(cell.Data)) {
        row += "<c r=\"";
        appendRef(row, column, number);
        row += "\" t=\"b\"><v>";
        row += trueText(cell.Data) ? '1' : '0';
        row += "</v></c>";
        return Ok();
      }
      break;
    case Kind::Int:
    case Kind::Uint:
    case Kind::Float:
    case Kind::Decimal:
      // A number too long for a double, such as a 20-digit decimal, leaves the switch and becomes
      // a text cell.
      if (xlsxExactNumber(cell.Data)) {
        row += "<c r=\"";
        appendRef(row, column, number);
        row += "\"><v>";
        // The value's own characters go in unescaped: the number check lets through only digits,
        // signs, a dot and an exponent letter.
        row += cell.Data;
        row += "</v></c>";
        return Ok();
      }
      break;
    default:
      break;
  }
  // The same rule as xlsxText(), repeated so that plain text is passed on without a copy.
  if (plainText(cell)) return writeStringCell(row, column, number, cell.Data);
  return writeStringCell(row, column, number, "base64:" + Base64(cell.Data));
}

Status xlsxWriter::writeStringCell(std::string& row, size_t column, int64_t number,
                                   std::string_view text) {
  // Counts characters and not bytes by skipping UTF-8 continuation bytes: the two bytes of "é"
  // count once. Escaping comes later, so "&" also counts as one.
  int64_t chars = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;  // valid UTF-8 here
  }
  if (chars > kXlsxMaxCellChars) return Fail(tooLong(chars));
  row += "<c r=\"";
  appendRef(row, column, number);
  // Inline strings let each row go out at once, with no shared string table to collect. The
  // xml:space attribute keeps leading and trailing blanks.
  row += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
  xmlEscape(row, text);
  row += "</t></is></c>";
  return Ok();
}

Status xlsxWriter::finish() {
  if (err_) return Fail(*err_);
  if (sheet_) VANTEL_TRY_STATUS(endSheet());
  std::string workbook(kDeclaration);
  workbook +=
      fmt::format("<workbook xmlns=\"{}\" xmlns:r=\"{}\"><sheets>", kMainNS, kRelationshipsNS);
  // The sheet's number ties the parts together: sheet 2 is "Data 2" with rId2 here, and the
  // relationships below must map rId2 to worksheets/sheet2.xml.
  for (int n = 1; n <= sheets_; ++n) {
    workbook += fmt::format("<sheet name=\"Data {0}\" sheetId=\"{0}\" r:id=\"rId{0}\"/>", n);
  }
  workbook += "</sheets></workbook>";
  VANTEL_TRY_STATUS(part("xl/workbook.xml", workbook));

  std::string rels(kDeclaration);
  rels += fmt::format("<Relationships xmlns=\"{}\">", kPackageRelationshipsNS);
  for (int n = 1; n <= sheets_; ++n) {
    rels +=
        fmt::format("<Relationship Id=\"rId{0}\" Type=\"{1}\" Target=\"worksheets/sheet{0}.xml\"/>",
                    n, kWorksheetType);
  }
  rels += "</Relationships>";
  VANTEL_TRY_STATUS(part("xl/_rels/workbook.xml.rels", rels));

  std::string types(kDeclaration);
  types += fmt::format("<Types xmlns=\"{}\">", kContentTypesNS);
  types +=
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/"
      ">";
  // Each sheet needs its own entry, or the default for "xml" would make it a plain XML part.
  for (int n = 1; n <= sheets_; ++n) {
    types += fmt::format(
        "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/"
        ">",
        n);
  }
  types += "</Types>";
  VANTEL_TRY_STATUS(part("[Content_Types].xml", types));

  // The package's entry point, from which a reader finds the workbook part.
  std::string root(kDeclaration);
  root += fmt::format(
      "<Relationships xmlns=\"{}\"><Relationship Id=\"rId1\" Type=\"{}\" "
      "Target=\"xl/workbook.xml\"/></Relationships>",
      kPackageRelationshipsNS, kOfficeDocumentType);
  VANTEL_TRY_STATUS(part("_rels/.rels", root));

  // The order matters: closing the ZIP still writes its directory into the buffer, and only then
  // does the flush pass everything to the sink.
  if (Status s = zip_.Close(); !s) return fail(std::move(s).error());
  if (Status s = buf_.Flush(); !s) return fail(std::move(s).error());
  return Ok();
}

}  // namespace vantel::db
