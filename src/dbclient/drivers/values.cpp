/*
 * Turns database cells, columns and query summaries into display text and JSON, and reads cells
 * back from JSON. A cell travels as plain text when its bytes allow it and as base64 otherwise,
 * with an "encoding" member that tells the reader which. Display takes a short path for cells
 * whose bytes can be shown unchanged. ResultSet gathers columns and rows from a stream of events.
 */
#include "dbclient/drivers/values.h"

#include <fmt/format.h>
#include <sodium.h>

#include <array>

#include "base/json.h"
#include "dbclient/drivers/cell_display.h"
#include "dbclient/sql/byte_words.h"
#include "dbclient/sql/text.h"

namespace vantel::db {

namespace {

// Indexed by the numeric value of Kind, so the order must follow the enum. KindText and ParseKind
// both depend on it, and the last entry also serves for values out of range.
constexpr std::array<std::string_view, 11> kKindTexts = {"null",     "bool",    "int",   "uint",
                                                         "float",    "decimal", "text",  "binary",
                                                         "temporal", "json",    "opaque"};

const char kHex[] = "0123456789abcdef";

// Printable ASCII other than '\\' (0x20 to 0x7E), looked at eight bytes at a time.
bool plainASCII(std::string_view s) {
  size_t at = 0;
  for (; at + 8 <= s.size(); at += 8) {
    // Adding one to each byte cannot disturb the verdict through a carry: only 0xFF carries into
    // its neighbour, and its own high bit in w already rejects the word.
    const uint64_t w = words::load(s.data() + at);
    // 0x7F is the one byte below 0x80 that a byte plus one carries into the high bit.
    if (words::anyHigh(w | (w + words::kOnes)) | words::anyBelow(w, 0x20) | words::anyOf(w, '\\'))
      return false;
  }
  // Checks the bytes left after the last full word: for 13 bytes, one word and then five single
  // bytes.
  for (char c : s.substr(at)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || b == '\\') return false;
  }
  return true;
}

Result<std::string> unbase64(std::string_view text) {
  // Room for the largest possible result, cut to the decoded length afterwards: "YWI=" reserves 6
  // bytes and keeps 2.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  // No characters are ignored, so whitespace is refused, and with no end pointer given, trailing
  // text after the base64 makes the call fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return Fail("cell data is not valid base64");
  }
  out.resize(len);
  return out;
}

void appendOptional(std::string& out, const char* key, const std::optional<int64_t>& v) {
  if (v) out += fmt::format(",\"{}\":{}", key, *v);
}

}  // namespace

std::string Base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL: 3 bytes need 5 characters here, of which 4
  // remain.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string_view KindText(Kind kind) {
  const auto i = static_cast<size_t>(kind);
  return i < kKindTexts.size() ? kKindTexts[i] : kKindTexts.back();
}

// The match is exact, including case, and an unknown name is an error, unlike KindText, which
// falls back to "opaque".
Result<Kind> ParseKind(std::string_view text) {
  for (size_t i = 0; i < kKindTexts.size(); ++i) {
    if (kKindTexts[i] == text) return static_cast<Kind>(i);
  }
  return Fail(fmt::format("unknown cell kind {}", Quote(text)));
}

std::string Cell::Display() const {
  if (Kind == db::Kind::Null) return "NULL";
  std::string out;
  // Two lowercase hex digits per byte: the bytes 0A FF show as 0x0aff.
  if (Kind == db::Kind::Binary) {
    out.reserve(2 + 2 * Data.size());
    out += "0x";
    for (char c : Data) {
      const auto b = static_cast<unsigned char>(c);
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  } else {
    out = DisplayText(Data);
  }
  if (Truncated) out += " \xE2\x80\xA6 [preview clipped]";
  return out;
}

// May be true only when Display() would return Data byte for byte, since AppendDisplay then skips
// Display(). A null, a binary value and a clipped preview each add or change text, so they are
// excluded before the bytes are scanned.
bool ShowsData(const Cell& cell) {
  return cell.Kind != Kind::Null && cell.Kind != Kind::Binary && !cell.Truncated &&
         plainASCII(cell.Data);
}

std::string& Cell::AppendDisplay(std::string& buffer) const {
  if (ShowsData(*this)) {
    buffer += Data;
  } else {
    buffer += Display();
  }
  return buffer;
}

std::string Cell::MarshalJSON() const {
  std::string out = "{\"kind\":\"";
  out += KindText(Kind);
  out += "\",\"data\":";
  // Binary cells use base64 even when their bytes happen to be valid UTF-8; other kinds use it
  // only when the bytes are not, since JSON text could not carry them intact.
  const bool asText = Kind != db::Kind::Binary && ValidUTF8(Data);
  if (asText) {
    AppendGoJSONString(out, Data);
  } else {
    out += '"';
    out += Base64(Data);
    out += "\",\"encoding\":\"base64\"";
  }
  out += fmt::format(",\"bytes\":{}", Bytes);
  // Written only when true; the reader leaves its default in place when the member is absent.
  if (Truncated) out += ",\"truncated\":true";
  out += '}';
  return out;
}

Result<Cell> Cell::UnmarshalJSON(std::string_view json) {
  // With exceptions turned off, malformed input yields a discarded value, which the next line
  // turns into an error.
  const Json doc = Json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail("cell is not a JSON object");
  Cell cell;
  const auto kind = doc.find("kind");
  if (kind == doc.end() || !kind->is_string()) return Fail("cell has no kind");
  VANTEL_TRY(cell.Kind, ParseKind(kind->get_ref<const std::string&>()));
  if (auto data = doc.find("data"); data != doc.end()) {
    if (!data->is_string()) return Fail("cell data is not a text");
    cell.Data = data->get<std::string>();
  }
  if (auto enc = doc.find("encoding"); enc != doc.end() && *enc != "") {
    if (*enc != "base64") return Fail("unknown cell encoding");
    VANTEL_TRY(cell.Data, unbase64(cell.Data));
  }
  constexpr const char* kTooLarge = "cell exceeds preview limit";
  // Checked after decoding, so the limit applies to the cell's real bytes and not to the longer
  // base64 text.
  if (cell.Data.size() > static_cast<size_t>(kPreviewBytes)) return Fail(kTooLarge);
  if (auto bytes = doc.find("bytes"); bytes != doc.end()) {
    if (!bytes->is_number_integer()) return Fail("cell bytes is not a size");
    // The range is tested on the JSON number before it is narrowed: 3000000000 is refused here
    // rather than wrapping to a negative int32_t.
    if (*bytes < 0 || *bytes > INT32_MAX) return Fail(kTooLarge);
    cell.Bytes = bytes->get<int32_t>();
  }
  if (auto t = doc.find("truncated"); t != doc.end()) {
    if (!t->is_boolean()) return Fail("cell truncated is not a bool");
    cell.Truncated = t->get<bool>();
  }
  return cell;
}

std::string Column::MarshalJSON() const {
  std::string out = "{\"name\":";
  AppendGoJSONString(out, Name);
  out += ",\"database_type\":";
  AppendGoJSONString(out, DatabaseType);
  out += ",\"nullable\":";
  // Three states: true, false, and null when nullability is not known.
  out += Nullable ? (*Nullable ? "true" : "false") : "null";
  // These three members are left out when they have no value, while "nullable" is always written.
  appendOptional(out, "length", Length);
  appendOptional(out, "precision", Precision);
  appendOptional(out, "scale", Scale);
  out += '}';
  return out;
}

std::string QuerySummary::MarshalJSON() const {
  // Doubled braces are literal braces to fmt. The object stays open after "stop" because that text
  // needs JSON escaping and is appended separately.
  std::string out = fmt::format(
      "{{\"rows\":{},\"result_sets\":{},\"encoded_bytes\":{},\"held_bytes\":{},\"truncated\":{},"
      "\"stop\":",
      Rows, ResultSets, EncodedBytes, HeldBytes, Truncated);
  AppendGoJSONString(out, Stop);
  out += fmt::format(",\"clipped_cells\":{},\"complete\":{}}}", ClippedCells, Complete);
  return out;
}

// "start" replaces the columns and "rows" appends its batch after the rows already held, so
// batches must arrive in order. Any other kind changes nothing.
void ResultSet::Apply(std::string_view kind, int set, const std::vector<Column>& columns,
                      const std::vector<Row>& rows) {
  (void)set;  // one set is held; the index only orders the events
  if (kind == "start") {
    Columns = columns;
  } else if (kind == "rows") {
    Rows.insert(Rows.end(), rows.begin(), rows.end());
  }
}

}  // namespace vantel::db
