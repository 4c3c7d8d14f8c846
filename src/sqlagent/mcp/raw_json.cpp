#include "sqlagent/mcp/raw_json.h"

#include <utility>

#include "base/hex_digit.h"
#include "base/json.h"
#include "base/text.h"

namespace vantel::agent {
namespace {

constexpr std::size_t npos = kScanFailed;
// Deeper nesting than this is refused rather than followed.
constexpr std::size_t kMaxDepth = 10'000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpace(std::string_view s, std::size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}

// The four hex digits at s[i..i+4) as a number, or -1.
int hex4(std::string_view s, std::size_t i) {
  if (i + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const int h = hexDigitValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

std::size_t scanDigits(std::string_view s, std::size_t i) {
  const std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i == start ? npos : i;
}

std::size_t scanNumber(std::string_view s, std::size_t i) {
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size()) return npos;
  if (s[i] == '0') {
    ++i;
  } else {
    i = scanDigits(s, i);
    if (i == npos) return npos;
  }
  if (i < s.size() && s[i] == '.') {
    i = scanDigits(s, i + 1);
    if (i == npos) return npos;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    i = scanDigits(s, i);
  }
  return i;
}

std::size_t scanLiteral(std::string_view s, std::size_t i, std::string_view word) {
  return s.substr(i, word.size()) == word ? i + word.size() : npos;
}

}  // namespace

// Scans the string that opens at s[i] (a double quote); returns the index after its closing
// quote, or npos. With `out`, the decoded text goes there: escapes resolved, invalid UTF-8 and
// lone surrogates as U+FFFD.
std::size_t scanString(std::string_view s, std::size_t i, std::string* out) {
  ++i;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return npos;
    if (c == '\\') {
      if (i + 1 >= s.size()) return npos;
      const char e = s[i + 1];
      char plain = 0;
      switch (e) {
        case '"':
          plain = '"';
          break;
        case '\\':
          plain = '\\';
          break;
        case '/':
          plain = '/';
          break;
        case 'b':
          plain = '\b';
          break;
        case 'f':
          plain = '\f';
          break;
        case 'n':
          plain = '\n';
          break;
        case 'r':
          plain = '\r';
          break;
        case 't':
          plain = '\t';
          break;
        case 'u':
          break;
        default:
          return npos;
      }
      if (e != 'u') {
        if (out != nullptr) out->push_back(plain);
        i += 2;
        continue;
      }
      int r = hex4(s, i + 2);
      if (r < 0) return npos;
      i += 6;
      if (r >= 0xD800 && r < 0xDC00 && i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u') {
        const int low = hex4(s, i + 2);
        if (low < 0) return npos;
        if (low >= 0xDC00 && low < 0xE000) {
          r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        }
      }
      if (r >= 0xD800 && r < 0xE000) r = 0xFFFD;
      if (out != nullptr) AppendRune(*out, static_cast<char32_t>(r));
      continue;
    }
    if (c < 0x80) {
      if (out != nullptr) out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const DecodedRune d = DecodeRune(s.substr(i));
    if (out != nullptr) {
      if (d.rune == kRuneError && d.size <= 1) {
        AppendRune(*out, kRuneError);
      } else {
        out->append(s.substr(i, d.size));
      }
    }
    i += d.size == 0 ? 1 : d.size;
  }
  return npos;
}

namespace {

// Scans a member's name at s[i], the colon after it and the white space before its value;
// returns the index of the value, or npos.
std::size_t scanName(std::string_view s, std::size_t i, std::string* name) {
  if (i >= s.size() || s[i] != '"') return npos;
  i = scanString(s, i, name);
  if (i == npos) return npos;
  i = skipSpace(s, i);
  if (i >= s.size() || s[i] != ':') return npos;
  return skipSpace(s, i + 1);
}

}  // namespace

// Scans one JSON value starting at s[i] (no leading white space); returns the index after it,
// or npos when it is not valid JSON. Nesting is followed with a stack of its own.
std::size_t scanValue(std::string_view s, std::size_t i) {
  std::vector<char> open;  // the containers entered, '{' or '['
  for (;;) {
    // A value starts at s[i].
    if (i >= s.size()) return npos;
    const char c = s[i];
    bool entered = false;
    if (c == '{' || c == '[') {
      if (open.size() >= kMaxDepth) return npos;
      open.push_back(c);
      i = skipSpace(s, i + 1);
      if (i < s.size() && s[i] == (c == '{' ? '}' : ']')) {
        open.pop_back();
        ++i;
      } else {
        entered = true;
      }
    } else if (c == '"') {
      i = scanString(s, i, nullptr);
    } else if (c == 't') {
      i = scanLiteral(s, i, "true");
    } else if (c == 'f') {
      i = scanLiteral(s, i, "false");
    } else if (c == 'n') {
      i = scanLiteral(s, i, "null");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      i = scanNumber(s, i);
    } else {
      return npos;
    }
    if (i == npos) return npos;
    if (entered && open.back() == '{') {
      // The first member's name and colon, then its value.
      i = scanName(s, i, nullptr);
      if (i == npos) return npos;
      continue;
    }
    if (entered) continue;  // an array's first element
    // After a value: close containers or move to the next element.
    for (;;) {
      if (open.empty()) return i;
      i = skipSpace(s, i);
      if (i >= s.size()) return npos;
      const char top = open.back();
      if (s[i] == (top == '{' ? '}' : ']')) {
        open.pop_back();
        ++i;
        continue;
      }
      if (s[i] != ',') return npos;
      i = skipSpace(s, i + 1);
      if (top == '{') {
        i = scanName(s, i, nullptr);
        if (i == npos) return npos;
      }
      break;
    }
  }
}

// The members of the object value that starts at s[i] (after white space) with their raw
// texts, in order; *end gets the index after the object. Empty when the value is not a valid
// object.
std::optional<std::vector<jsonMember>> objectMembers(std::string_view s, std::size_t i,
                                                     std::size_t* end) {
  i = skipSpace(s, i);
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  std::vector<jsonMember> members;
  i = skipSpace(s, i + 1);
  if (i < s.size() && s[i] == '}') {
    if (end != nullptr) *end = i + 1;
    return members;
  }
  for (;;) {
    jsonMember m;
    i = scanName(s, i, &m.name);
    if (i == npos) return std::nullopt;
    const std::size_t valueEnd = scanValue(s, i);
    if (valueEnd == npos) return std::nullopt;
    m.raw = s.substr(i, valueEnd - i);
    members.push_back(std::move(m));
    i = skipSpace(s, valueEnd);
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '}') {
      if (end != nullptr) *end = i + 1;
      return members;
    }
    if (s[i] != ',') return std::nullopt;
    i = skipSpace(s, i + 1);
  }
}

std::string compactJSON(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  bool inString = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (!inString) {
      if (isSpace(c)) continue;
      if (c == '"') inString = true;
      out += c;
      continue;
    }
    if (c == '\\' && i + 1 < raw.size()) {
      out += c;
      out += raw[++i];
      continue;
    }
    if (c == '"') inString = false;
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
               (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
      out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string indentJSON(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() * 2);
  int depth = 0;
  auto newline = [&] {
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
  };
  bool inString = false;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < compact.size()) {
        out += compact[++i];
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        out += c;
        break;
      case '{':
      case '[':
        out += c;
        if (i + 1 < compact.size() && compact[i + 1] == (c == '{' ? '}' : ']')) {
          out += compact[++i];
        } else {
          ++depth;
          newline();
        }
        break;
      case '}':
      case ']':
        --depth;
        newline();
        out += c;
        break;
      case ',':
        out += c;
        newline();
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace vantel::agent
