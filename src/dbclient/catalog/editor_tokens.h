// The SQL editor's own lexer and the Format command. The lexer cuts the editor's text into
// tokens with byte offsets and knows just enough of each dialect's quoting and comment rules to
// refuse what it cannot read safely; completion reads its tokens, and the formatter changes
// only the white space between them. Pure functions: no database access, no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantel::db {

// Longest text the editor tools read or write (32 MiB).
inline constexpr size_t kEditorTextLimit = 33'554'432;
// Deepest parenthesis level the formatter indents (two spaces a level).
inline constexpr int kFormatIndentLevels = 16;

// One token. `text` views the lexed text from `start` to `end` and is valid while that text
// lives. Kinds: 'w' word, 'i' quoted identifier, 's' string literal, 'c' comment, 'p' one byte
// of punctuation.
struct editorToken {
  size_t start = 0;
  size_t end = 0;
  char kind = 'w';
  std::string_view text;
};

// The tokens of `sql` in the dialect ("sqlite", "postgres", "mysql", "sqlserver"). Strict mode
// refuses an unterminated string, quoted identifier or block comment; lenient mode keeps it as
// a token running to the end of the text.
[[nodiscard]] Result<std::vector<editorToken>> editorTokens(std::string_view sql,
                                                            std::string_view dialect, bool lenient);

// Whether the token is the punctuation byte `c`.
[[nodiscard]] inline bool isPunct(const editorToken& t, char c) {
  return t.kind == 'p' && t.text[0] == c;
}
// Whether the token is a word or a quoted identifier.
[[nodiscard]] inline bool isName(const editorToken& t) { return t.kind == 'w' || t.kind == 'i'; }
// Whether the token is a word that reads `upper` ignoring ASCII case.
[[nodiscard]] bool isWord(const editorToken& t, std::string_view upper);

// The dollar-quote tag ($$ or $name$) at the start of `text`; empty when it starts with none.
[[nodiscard]] std::string_view dollarTag(std::string_view text);

// The name a token stands for: a quoted identifier without its quotes and with doubled
// closing quotes undone; any other token's text unchanged.
[[nodiscard]] std::string editorName(const editorToken& token);

struct FormattedSQL {
  std::string text;
  long anchor = 0;
  long caret = 0;
};

// `sql` with its white space laid out by clause and parenthesis depth; anchor and caret (byte
// offsets into sql, clamped to it) come back as the same positions in the result.
[[nodiscard]] Result<FormattedSQL> FormatSQL(std::string_view sql, std::string_view dialect,
                                             long anchor, long caret);

}  // namespace vantel::db
