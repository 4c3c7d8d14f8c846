/*
 * Turns the JSON of a libSQL answer into columns and cells, and repairs answer text that was cut
 * off so that it can be parsed. libsqlCell chooses the cell's kind from the value's type tag and
 * passes text and decoded blobs to putBytes, which applies the size limits. The caller owns
 * rowBytes and clipped; both only grow here, so rowBytes must be reset for each row.
 */
#include "dbclient/drivers/libsql/libsql_answer.h"

#include <sodium.h>

#include "base/text.h"
#include "dbclient/drivers/driver.h"
#include "dbclient/drivers/session_errors.h"

namespace vantel::db {

namespace {

// A cell's text or bytes under the read's size rules.
Status putBytes(Cell& cell, std::string_view value, bool text, bool full, int64_t& rowBytes,
                int64_t& clipped) {
  // Set before any clipping, so a truncated cell still tells the value's full size.
  cell.Bytes = static_cast<int32_t>(value.size());
  if (full) {
    rowBytes += static_cast<int64_t>(value.size());
    // Both limits are inclusive: two cells of 8 MiB fill the 16 MiB row exactly and pass, and one
    // more byte fails.
    if (value.size() > static_cast<size_t>(kFullReadCellBytes) || rowBytes > kFullReadRowBytes) {
      return Fail(errFullReadLimit);
    }
    cell.Data.assign(value);
  } else if (value.size() > static_cast<size_t>(kPreviewBytes)) {
    cell.Data.assign(text ? CutUTF8(value, kPreviewBytes) : value.substr(0, kPreviewBytes));
    cell.Truncated = true;
    ++clipped;
  } else {
    cell.Data.assign(value);
  }
  return Ok();
}

Result<std::string> decodeBase64(std::string_view text) {
  // Three bytes for each whole group of four characters, plus 3 for a partial one: 7 characters
  // get 6 bytes of room and decode to 5.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  // Servers may send the padded or the unpadded alphabet; "=" is skipped as an ignored byte.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), "=", &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0) {
    return Fail(driverError("the libSQL server sent a blob that is not valid base64"));
  }
  out.resize(len);
  return out;
}

}  // namespace

// Scans once, noting the last point where the text can end cleanly and what was open there. For
// {"a":[1,2,{"b":3 that point is the comma after 2 with { and [ open, so the result is
// {"a":[1,2]}. With no such point, as in {"a":1, there is no result.
std::optional<std::string> closeCutJSON(std::string_view cut) {
  std::string stack;  // the open containers, '{' or '['
  std::string safeStack;
  size_t safe = std::string_view::npos;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < cut.size(); ++i) {
    const char c = cut[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      // Brackets and commas inside a string are plain text and must not touch the stack.
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '{':
      case '[':
        stack += c;
        break;
      case '}':
      case ']':
        if (stack.empty()) return std::nullopt;
        stack.pop_back();
        // One past the bracket, so it is kept; the stack is saved after the pop, or the container
        // would be closed twice.
        safe = i + 1;
        safeStack = stack;
        break;
      case ',':
        // Everything before a separator is complete: cutting here drops only what follows.
        safe = i;
        safeStack = stack;
        break;
      default:
        break;
    }
  }
  if (safe == std::string_view::npos) return std::nullopt;
  std::string out(cut.substr(0, safe));
  // Innermost container first, hence the reverse walk.
  for (auto it = safeStack.rbegin(); it != safeStack.rend(); ++it) out += *it == '{' ? '}' : ']';
  return out;
}

Status libsqlCell(const nlohmann::json& value, bool full, Cell& cell, int64_t& rowBytes,
                  int64_t& clipped) {
  cell.Truncated = false;
  cell.Data.clear();
  cell.Bytes = 0;
  // A value that is no object gets an empty type and ends in the unknown type error below.
  const std::string type = value.is_object() ? value.value("type", "") : "";
  const nlohmann::json* v =
      value.is_object() && value.contains("value") ? &value["value"] : nullptr;
  if (type == "null") {
    cell.Kind = Kind::Null;
    return Ok();
  }
  if (type == "integer" && v != nullptr) {
    // Integers travel as strings so that 64-bit values keep every digit.
    cell.Kind = Kind::Int;
    cell.Data = v->is_string() ? v->get<std::string>() : v->dump();
  } else if (type == "float" && v != nullptr && v->is_number()) {
    cell.Kind = Kind::Float;
    cell.Data = FloatText(v->get<double>());
  } else if (type == "text" && v != nullptr && v->is_string()) {
    cell.Kind = Kind::Text;
    return putBytes(cell, v->get_ref<const std::string&>(), true, full, rowBytes, clipped);
  } else if (type == "blob" && value.contains("base64") && value["base64"].is_string()) {
    cell.Kind = Kind::Binary;
    VANTEL_TRY(std::string bytes, decodeBase64(value["base64"].get_ref<const std::string&>()));
    return putBytes(cell, bytes, false, full, rowBytes, clipped);
  } else {
    return Fail(driverError("the libSQL server sent a value of an unknown type"));
  }
  // Reached by integers and floats only; their text length counts toward the row total that
  // putBytes checks on a full read.
  cell.Bytes = static_cast<int32_t>(cell.Data.size());
  rowBytes += cell.Bytes;
  return Ok();
}

std::vector<Column> libsqlColumns(const nlohmann::json& cols) {
  std::vector<Column> out;
  if (!cols.is_array()) return out;
  for (const auto& c : cols) {
    Column col;
    if (c.is_object()) {
      if (c.contains("name") && c["name"].is_string()) col.Name = c["name"].get<std::string>();
      if (c.contains("decltype") && c["decltype"].is_string()) {
        col.DatabaseType = c["decltype"].get<std::string>();
      }
    }
    // Added even when the entry has no usable name or type, so that column positions still match
    // the answer's.
    out.push_back(std::move(col));
  }
  return out;
}

}  // namespace vantel::db
