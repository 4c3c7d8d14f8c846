// JSON: nlohmann::ordered_json for reading and building documents, and a writer that produces
// the exact bytes of Go's encoding/json, for files and messages whose bytes are fixed.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vantel {

// Objects keep their members in insertion order. Build a document from a sorted
// nlohmann::json (or insert in sorted order) where members must come out sorted.
using Json = nlohmann::ordered_json;

// The bytes json.Marshal writes for the same value: no white space; members in the object's
// order; in strings <, >, & as \u003c \u003e \u0026, U+2028 and U+2029 as \u2028 \u2029,
// control characters as \u00XX except \n \r \t, invalid UTF-8 as \ufffd; integers as they are;
// floats in the shortest form that reads back the same, with an exponent ("1e+21", "1e-7") below
// 1e-6 or from 1e21. Binary values come out as standard base64 strings (like a []byte). NaN and
// infinities, which Go refuses, come out as null.
[[nodiscard]] std::string GoJSON(const Json& value);

// The bytes of json.MarshalIndent(value, "", "  "): one member or element a line, two spaces a
// level, `"key": value`, empty objects and arrays as {} and [], no final line feed.
[[nodiscard]] std::string GoJSONIndent(const Json& value);

// Appends GoJSON(value), for writers that build a document piece by piece.
void AppendGoJSON(std::string& out, const Json& value);
// Appends `text` as a JSON string (with its quotes) escaped as GoJSON escapes strings.
void AppendGoJSONString(std::string& out, std::string_view text);

}  // namespace vantel
