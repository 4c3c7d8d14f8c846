/*
 * Formats records as CSV, quoting a field only when its content or the caller demands it, and
 * passes each finished record to a buffered sink. Flush must follow the last record, or the
 * buffered tail never reaches the output.
 */
#include "dbclient/transfer/csv_writer.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace vantel::db {

namespace {

// The White_Space property of Unicode's PropList.txt.
constexpr std::array<std::pair<char32_t, char32_t>, 10> kWhiteSpace{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

bool whiteSpace(char32_t r) {
  return std::any_of(kWhiteSpace.begin(), kWhiteSpace.end(),
                     [r](const auto& range) { return r >= range.first && r <= range.second; });
}

}  // namespace

bool csvFieldNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  // PostgreSQL's COPY can take a bare \. as the end of the data.
  if (field == "\\.") return true;
  const auto first = static_cast<unsigned char>(field[0]);
  // ASCII is decided without decoding; other lead bytes need the whole rune, as with U+00A0.
  if (first < 0x80 ? (first == ' ' || (first >= 0x09 && first <= 0x0D))
                   : whiteSpace(DecodeRune(field).rune)) {
    return true;
  }
  for (char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void appendCSVRecord(std::string& out, const std::vector<std::string_view>& fields,
                     const std::vector<bool>& quote) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string_view f = fields[i];
    // A quote list shorter than the fields counts as false for the rest.
    if (!(i < quote.size() && quote[i]) && !csvFieldNeedsQuotes(f)) {
      out.append(f);
      continue;
    }
    out += '"';
    for (char c : f) {
      // Inner quotes are doubled: a"b becomes "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
}

Status CSVWriter::Write(const std::vector<std::string_view>& fields,
                        const std::vector<bool>& quote) {
  record_.clear();
  appendCSVRecord(record_, fields, quote);
  return WriteAll(buffer_, record_);
}

Status CSVWriter::Flush() { return buffer_.Flush(); }

}  // namespace vantel::db
