#include "desktop/logs/sanitize.h"

#include <re2/re2.h>

#include <array>

#include "base/text.h"
#include "base/text_space.h"
#include "desktop/logs/log_text.h"

namespace vantel::desktop::applog {

namespace {

struct Redaction {
  RE2 pattern;
  std::string rewrite;
};

// In the order they are applied. RE2 gives leftmost-first matches with greedy repetitions; its
// \b and \s are ASCII, as the rules require.
const std::array<Redaction, 4>& redactions() {
  static const std::array<Redaction, 4> kRedactions = {{
      // User information of a URL: scheme://user:password@host
      {RE2(R"(([A-Za-z][A-Za-z0-9+.\-]*://)[^/\s@]+@)"), R"(\1[redacted]@)"},
      // HTTP credentials: Bearer <token>, Basic <token>
      {RE2(R"((?i)\b(bearer|basic)\s+[A-Za-z0-9._~+/=\-]{6,})"), R"(\1 [redacted])"},
      // key = value secrets
      {RE2(R"((?i)\b(password|passwd|pwd|secret|token|api[_\-]?key|access[_\-]?token|)"
           R"(refresh[_\-]?token|authorization)\s*([=:])\s*[^\s,;'"}\]]+)"),
       R"(\1\2[redacted])"},
      // Token shapes: OpenAI secret keys, our own MCP client tokens, GitHub tokens, AWS key ids
      {RE2(R"(\b(?:sk-[A-Za-z0-9_\-]{10,}|velt_[A-Za-z0-9_\-]{8,}|gh[pousr]_[A-Za-z0-9]{10,}|)"
           R"(AKIA[0-9A-Z]{16})\b)"),
       "[redacted]"},
  }};
  return kRedactions;
}

// Rebuilds `s` (valid UTF-8) with every run of spaces and control characters as one space.
std::string collapseRuns(std::string_view s) {
  std::string out;
  out.reserve(std::min(s.size(), kMaxMessage));
  bool inRun = false;
  while (!s.empty()) {
    DecodedRune d = DecodeRune(s);
    if (d.rune == U' ' || logs::isControl(d.rune)) {
      if (!inRun) out.push_back(' ');
      inRun = true;
    } else {
      out.append(s.substr(0, d.size));
      inRun = false;
    }
    s.remove_prefix(d.size);
  }
  return out;
}

}  // namespace

std::string SanitizeMessage(std::string_view text) {
  text = TrimSpace(text);
  if (text.empty()) return {};
  // Invalid bytes become U+FFFD before matching, so a bad byte inside a credential cannot stop
  // a pattern from covering it; outside the matches the rebuild below would replace them anyway.
  std::string s = logs::replaceInvalidUTF8(text);
  for (const Redaction& r : redactions()) RE2::GlobalReplace(&s, r.pattern, r.rewrite);
  std::string out = collapseRuns(s);
  std::string_view trimmed = TrimSpace(out);
  if (trimmed.size() > kMaxMessage) {
    std::string cut(CutUTF8(trimmed, kMaxMessage));
    cut += "...";
    return cut;
  }
  return std::string(trimmed);
}

std::string sanitizeField(std::string_view text) {
  text = TrimSpace(text);
  std::string out;
  out.reserve(std::min(text.size(), kMaxField + 4));
  while (!text.empty()) {
    DecodedRune d = DecodeRune(text);
    if (d.rune == kRuneError && d.size == 1) {
      AppendRune(out, kRuneError);
    } else if (!logs::isControl(d.rune)) {
      out.append(text.substr(0, d.size));
    }
    text.remove_prefix(d.size);
  }
  std::string_view trimmed = TrimSpace(out);
  return std::string(CutUTF8(trimmed, kMaxField));
}

}  // namespace vantel::desktop::applog
