/*
 * Trims, folds, cuts and quotes byte strings for the agent code, with no state kept between calls.
 * trimSpace returns a view into its argument, so that text must outlive the result; the other
 * functions return strings of their own. White space here means six ASCII characters, and wider
 * Unicode spaces count as text.
 */
#include "sqlagent/text.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/text.h"
#include "dbclient/sql/text.h"
#include "dbclient/sql/unicode_tables.h"

namespace vantel::agent {

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const size_t start = s.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(kSpace) - start + 1);
}

std::string collapseSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::string out;
  for (size_t start = s.find_first_not_of(kSpace); start != std::string_view::npos;) {
    // The last word may run to the end, where find_first_of gives npos; min turns that into the
    // text's length. " a  b " yields the words at 1 and 4 and becomes "a b".
    const size_t end = std::min(s.find_first_of(kSpace, start), s.size());
    if (!out.empty()) out += ' ';
    out += s.substr(start, end - start);
    start = s.find_first_not_of(kSpace, end);
  }
  return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  // The search resumes after the replaced part, so inserted text is not searched again: "aaa" with
  // "aa" to "a" gives "aa". An empty `from` would match forever without advancing.
  for (size_t at = s.find(from); at != std::string_view::npos; at = s.find(from)) {
    out += s.substr(0, at);
    out += to;
    s.remove_prefix(at + from.size());
  }
  out += s;
  return out;
}

std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const unsigned char c = static_cast<unsigned char>(s.front());
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c);
      s.remove_prefix(1);
      continue;
    }
    const DecodedRune r = DecodeRune(s);
    // The size tells a broken byte from a real U+FFFD in the text, which takes three bytes.
    if (r.rune == kRuneError && r.size == 1) {
      out += s.front();
    } else {
      AppendRune(out, db::lowerRune(r.rune));
    }
    s.remove_prefix(r.size);
  }
  return out;
}

std::string cutBytes(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  return db::ToValidUTF8(s.substr(0, max));
}

std::string cutMarked(std::string_view s, size_t max) {
  return s.size() <= max ? std::string(s) : cutBytes(s, max) + "...";
}

std::string sentence(std::string_view s) {
  std::string out(trimSpace(s));
  if (out.empty()) return out;
  if (out.front() >= 'a' && out.front() <= 'z') out.front() = static_cast<char>(out.front() - 32);
  if (const char last = out.back(); last != '.' && last != '!' && last != '?') out += '.';
  return out;
}

std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // Compared as unsigned because a plain char may be negative from 0x80 up, which would pass the
    // test for control characters and split UTF-8 sequences into escapes.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (u < 0x20 || u == 0x7f) {
      out += fmt::format("\\x{:02x}", u);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace vantel::agent
