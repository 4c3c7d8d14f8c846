// JSON held as raw text: a validating scanner that finds where a value ends and the members of
// an object, and the compact and indented forms of a raw value. The MCP handler reads a
// request's id and arguments this way (they go back or on exactly as they came), and the edit
// of outside agents' configuration files keeps every value it does not own as it was (re-
// encoding would turn 1e2 into 100).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::agent {

// Past-the-end of a failed scan.
inline constexpr std::size_t kScanFailed = std::string_view::npos;

// The index after the JSON value that starts at s[i] (no white space before it), or
// kScanFailed when it is not valid JSON. Nesting deeper than 10,000 levels fails.
[[nodiscard]] std::size_t scanValue(std::string_view s, std::size_t i);

// Scans the string whose opening quote is s[i]; returns the index after its closing quote, or
// kScanFailed. With `out`, the decoded text is appended there (escapes resolved, invalid UTF-8
// and lone surrogates as U+FFFD).
std::size_t scanString(std::string_view s, std::size_t i, std::string* out);

struct jsonMember {
  std::string name;      // decoded
  std::string_view raw;  // the value's text, a view into the scanned input
};

// The members, in order, of the object that starts at s[i] after white space; *end gets the
// index after it. Empty when the text there is not a valid object.
[[nodiscard]] std::optional<std::vector<jsonMember>> objectMembers(std::string_view s,
                                                                   std::size_t i = 0,
                                                                   std::size_t* end = nullptr);

// `raw` (one valid JSON value) without insignificant white space, with <, >, &, U+2028 and
// U+2029 inside its strings escaped as the system's encoder escapes them.
[[nodiscard]] std::string compactJSON(std::string_view raw);

// A compact JSON value laid out one member or element a line, two spaces a level, "key": value,
// empty objects and arrays kept as {} and []; no final line feed.
[[nodiscard]] std::string indentJSON(std::string_view compact);

}  // namespace vantel::agent
