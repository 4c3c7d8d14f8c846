// FormatJSON: the two-space indented form of a JSON cell, or why it cannot be shown so. Apart
// from values.cpp since it is a small formatter of its own over the cell's text.

#include "base/json.h"
#include "base/text.h"
#include "dbclient/drivers/values.h"

namespace vantel::db {

namespace {

bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void newline(std::string& out, size_t depth) {
  out += '\n';
  out.append(2 * depth, ' ');
}

// The next byte after `i` that is not JSON white space, or '\0' at the end.
char peekPast(std::string_view s, size_t i) {
  for (++i; i < s.size(); ++i) {
    if (!isJSONSpace(s[i])) return s[i];
  }
  return '\0';
}

// Copies the string token at `i` (valid JSON) to `out`; returns the index past it.
size_t copyString(std::string_view s, size_t i, std::string& out) {
  const size_t from = i++;
  while (s[i] != '"') i += s[i] == '\\' ? 2 : 1;
  out.append(s.substr(from, i + 1 - from));
  return i + 1;
}

// Valid JSON re-indented by two spaces with every token kept as written (numbers and string
// escapes unchanged, as Go's json.Indent does). Stops once the output passes `limit`.
std::string indent(std::string_view s, size_t limit) {
  std::string out;
  size_t depth = 0;
  for (size_t i = 0; i < s.size() && out.size() <= limit;) {
    const char c = s[i];
    if (isJSONSpace(c)) {
      ++i;
      continue;
    }
    if (c == '"') {
      i = copyString(s, i, out);
      continue;
    }
    if (c == '{' || c == '[') {
      out += c;
      const char next = peekPast(s, i);
      if (next == '}' || next == ']') {
        out += next;
        i = s.find(next, i + 1) + 1;
        continue;
      }
      newline(out, ++depth);
    } else if (c == '}' || c == ']') {
      newline(out, --depth);
      out += c;
    } else if (c == ',') {
      out += ',';
      newline(out, depth);
    } else if (c == ':') {
      out += ": ";
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

}  // namespace

Result<std::string> FormatJSON(std::string_view data, int32_t bytes, Kind kind, bool clipped) {
  if (clipped || static_cast<int64_t>(bytes) > static_cast<int64_t>(data.size())) {
    return Fail("clipped preview; save the full value to read it");
  }
  if (kind != Kind::Text && kind != Kind::JSON) return Fail("not JSON text");
  if (!ValidUTF8(data) || !Json::accept(data)) {
    return Fail("not valid JSON; showing the raw text");
  }
  std::string out = indent(data, kMaxFormattedJSON);
  if (out.size() > kMaxFormattedJSON) {
    return Fail("formatted JSON is over 1 MiB; showing the raw text");
  }
  return out;
}

}  // namespace vantel::db
