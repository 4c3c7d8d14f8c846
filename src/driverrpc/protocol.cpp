/*
 * Turns cells and columns into JSON and back. The encoders write what the struct holds; the
 * decoders check the JSON as they go and return the first problem as an error. Cell kinds travel
 * as names, and one table serves both directions, so a kind's number is its place in that table.
 * Nothing here keeps state between calls.
 */
#include "driverrpc/protocol.h"

#include <fmt/format.h>

#include <array>

#include "base/text.h"
#include "desktop/update/signed_envelope.h"

namespace vantel::rpc {
namespace {

// The order is the mapping: "text" stands at index 6, so Kind 6 is text. Moving an entry changes
// the meaning of every stored Kind number, and kBinary, TextCell and IntCell rely on these
// positions too.
constexpr std::array<std::string_view, 11> kKinds = {"null",     "bool",    "int",   "uint",
                                                     "float",    "decimal", "text",  "binary",
                                                     "temporal", "json",    "opaque"};
constexpr std::uint8_t kBinary = 7;

Error Bad(std::string_view what) { return Error(fmt::format("plug-in sent {}", what)); }

Result<std::optional<std::int64_t>> OptionalInt(const Json& obj, const char* name) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return std::optional<std::int64_t>();
  if (!it->is_number_integer())
    return Fail(Bad(fmt::format("a column {} that is not an integer", name)));
  return std::optional<std::int64_t>(it->get<std::int64_t>());
}

}  // namespace

std::string_view KindName(std::uint8_t kind) {
  return kind < kKinds.size() ? kKinds[kind] : kKinds.back();
}

// The match is exact, including case. Unlike KindName, which maps 11 and above to "opaque", an
// unknown name is an error here.
Result<std::uint8_t> ParseKind(std::string_view name) {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i] == name) return static_cast<std::uint8_t>(i);
  }
  return Fail(fmt::format("unknown cell kind {}", Quote(name)));
}

Json CellJSON(const Cell& cell) {
  Json out = Json::object();
  out["kind"] = KindName(cell.Kind);
  // JSON strings must be UTF-8, so a text cell with other bytes also goes out as base64. Its kind
  // stays "text"; the "encoding" member alone tells the reader to decode.
  if (cell.Kind != kBinary && ValidUTF8(cell.Data)) {
    out["data"] = cell.Data;
  } else {
    out["data"] = desktop::EncodeBase64(cell.Data);
    out["encoding"] = "base64";
  }
  // This is the recorded full size, which for a truncated cell can be larger than the data sent.
  out["bytes"] = cell.Bytes;
  if (cell.Truncated) out["truncated"] = true;
  return out;
}

Result<Cell> DecodeCell(const Json& value) {
  if (!value.is_object()) return Fail(Bad("a cell that is not an object"));
  Cell c;
  auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return Fail(Bad("a cell without a kind"));
  VANTEL_TRY(c.Kind, ParseKind(kind->get_ref<const std::string&>()));
  if (auto data = value.find("data"); data != value.end() && !data->is_null()) {
    if (!data->is_string()) return Fail(Bad("cell data that is not a string"));
    c.Data = data->get<std::string>();
  }
  // Runs after "data" was read, because it replaces the encoded text in c.Data with the decoded
  // bytes.
  if (auto enc = value.find("encoding"); enc != value.end() && !enc->is_null()) {
    if (*enc != "base64") return Fail(Bad("an unknown cell encoding"));
    auto raw = desktop::DecodeBase64(c.Data);
    if (!raw) return Fail(Bad("cell data that is not base64"));
    c.Data = std::move(*raw);
  }
  // The default size is taken after decoding: "aGk=" has four characters but decodes to "hi", so
  // Bytes is 2. A "bytes" member then overrides it.
  c.Bytes = static_cast<std::int32_t>(c.Data.size());
  if (auto bytes = value.find("bytes"); bytes != value.end() && !bytes->is_null()) {
    if (!bytes->is_number_integer()) return Fail(Bad("cell bytes that are not an integer"));
    const std::int64_t b = bytes->get<std::int64_t>();
    // Checked as 64 bits before narrowing; 2147483648 would not fit the 32-bit field.
    if (b < 0 || b > INT32_MAX) return Fail(Bad("cell bytes out of range"));
    c.Bytes = static_cast<std::int32_t>(b);
  }
  if (auto t = value.find("truncated"); t != value.end() && !t->is_null()) {
    if (!t->is_boolean()) return Fail(Bad("a cell truncated flag that is not a boolean"));
    c.Truncated = t->get<bool>();
  }
  return c;
}

Json ColumnJSON(const Column& column) {
  Json out = Json::object();
  out["name"] = column.Name;
  out["database_type"] = column.DatabaseType;
  out["nullable"] = column.Nullable ? Json(*column.Nullable) : Json(nullptr);
  if (column.Length) out["length"] = *column.Length;
  if (column.Precision) out["precision"] = *column.Precision;
  if (column.Scale) out["scale"] = *column.Scale;
  return out;
}

// Only the name is required. A "database_type" or "nullable" of the wrong type is treated as
// unknown, while a wrong length, precision or scale fails the column.
Result<Column> DecodeColumn(const Json& value) {
  if (!value.is_object()) return Fail(Bad("a column that is not an object"));
  Column c;
  auto name = value.find("name");
  if (name == value.end() || !name->is_string()) return Fail(Bad("a column without a name"));
  c.Name = name->get<std::string>();
  if (auto t = value.find("database_type"); t != value.end() && t->is_string()) {
    c.DatabaseType = t->get<std::string>();
  }
  if (auto n = value.find("nullable"); n != value.end() && n->is_boolean())
    c.Nullable = n->get<bool>();
  VANTEL_TRY(c.Length, OptionalInt(value, "length"));
  VANTEL_TRY(c.Precision, OptionalInt(value, "precision"));
  VANTEL_TRY(c.Scale, OptionalInt(value, "scale"));
  return c;
}

// One bad column fails the whole list; an empty list gives an empty vector.
Result<std::vector<Column>> DecodeColumns(const Json& value) {
  if (!value.is_array()) return Fail(Bad("columns that are not a list"));
  std::vector<Column> columns;
  columns.reserve(value.size());
  for (const Json& c : value) {
    VANTEL_TRY(Column col, DecodeColumn(c));
    columns.push_back(std::move(col));
  }
  return columns;
}

Cell TextCell(std::string text) {
  Cell c;
  // The size is read before the move, which leaves `text` unspecified.
  c.Bytes = static_cast<std::int32_t>(text.size());
  c.Data = std::move(text);
  c.Kind = 6;
  return c;
}

// The number travels as decimal text: -42 becomes "-42" with Bytes 3.
Cell IntCell(std::int64_t v) {
  Cell c;
  c.Data = std::to_string(v);
  c.Bytes = static_cast<std::int32_t>(c.Data.size());
  c.Kind = 2;
  return c;
}

Cell NullCell() { return Cell{}; }

}  // namespace vantel::rpc
