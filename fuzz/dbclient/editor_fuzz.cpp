// Fuzzes the editor lexer and the formatter. The first byte picks the dialect and where the
// anchor and caret start; the rest is the text. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/catalog/editor_tokens.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Tokens are in order, apart, cover every byte that is not white space, and view the text.
void checkTokens(std::string_view text, const std::vector<vantel::db::editorToken>& tokens) {
  size_t at = 0;
  for (const auto& t : tokens) {
    check(t.start >= at && t.start < t.end && t.end <= text.size());
    for (size_t i = at; i < t.start; ++i) check(space(text[i]));
    check(t.text == text.substr(t.start, t.end - t.start));
    check(std::string_view("wiscp").find(t.kind) != std::string_view::npos);
    check(t.kind != 'p' || t.text.size() == 1);
    at = t.end;
  }
  for (size_t i = at; i < text.size(); ++i) check(space(text[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  if (size == 0) return 0;
  static const char* const dialects[] = {"sqlite", "postgres", "mysql", "sqlserver"};
  const std::string_view dialect = dialects[data[0] % 4];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto strict = editorTokens(text, dialect, false);
  const auto lenient = editorTokens(text, dialect, true);
  if (lenient) checkTokens(text, *lenient);
  if (strict) {
    checkTokens(text, *strict);
    check(lenient && lenient->size() == strict->size());
  }
  const long anchor = static_cast<long>(text.size() * (data[0] >> 4) / 15);
  const long caret = static_cast<long>(text.size() * ((data[0] >> 2) & 3) / 3);
  const auto formatted = FormatSQL(text, dialect, anchor, caret);
  if (!formatted) return 0;
  check(strict.has_value());
  const std::string& out = formatted->text;
  check(formatted->anchor >= 0 && formatted->anchor <= static_cast<long>(out.size()));
  check(formatted->caret >= 0 && formatted->caret <= static_cast<long>(out.size()));
  // Only white space changes: the output lexes into the same tokens.
  const auto again = editorTokens(out, dialect, false);
  check(again.has_value() && again->size() == strict->size());
  for (size_t i = 0; i < again->size(); ++i) {
    check((*again)[i].kind == (*strict)[i].kind && (*again)[i].text == (*strict)[i].text);
  }
  return 0;
}
