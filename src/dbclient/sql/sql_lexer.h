// The SQL tokenizer shared by the statement checks, the script splitter, the parameter helpers
// and the name reader. It runs no SQL and never allocates per byte: a token's text is a word
// (upper-cased), a single byte, or empty for a quoted string, quoted identifier or PostgreSQL
// dollar string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantel::db {

// Longest SQL text any check, split or rewrite accepts (32 MiB).
inline constexpr size_t kMaxSQLBytes = 33'554'432;

// The rule set of a dialect word; any word that names no built-in dialect (a plug-in engine's)
// gets `other`, the rules that name no dialect.
enum class sqlDialect : uint8_t { other, sqlite, postgres, mysql, sqlserver };
[[nodiscard]] sqlDialect dialectOf(std::string_view word);

// One token: `text` is the upper-cased word, the byte itself, or empty for a quoted token;
// `start` and `end` are byte offsets into the source text.
struct sqlToken {
  std::string text;
  size_t start = 0;
  size_t end = 0;
};

// Bytes that may start or continue a word: ASCII letters, underscore and every byte of 0x80 or
// above (so a word may hold any non-ASCII character); words also continue with digits and "$".
[[nodiscard]] bool isWordStart(unsigned char c);
[[nodiscard]] bool isWordByte(unsigned char c);

// The tokenizer over one text. The text must outlive the lexer. On MySQL a backslash escapes the
// next byte inside quotes unless `backslashEscapes` is off (the server's NO_BACKSLASH_ESCAPES
// mode), and an executable comment ("/*!", "/*M!", with an optional version number) is read as
// the code it holds; elsewhere an executable comment is an error. `next` gives the tokens in order;
// at the end or on an error it gives none, and `err` then holds the error, if any. It does not
// check the size or NUL limits (sqlTokens and splitStatements do).
class sqlLexer {
 public:
  sqlLexer(std::string_view sql, std::string_view dialect);
  sqlLexer(std::string_view sql, sqlDialect dialect, bool backslashEscapes = true)
      : sql_(sql), dialect_(dialect), backslash_(backslashEscapes) {}

  [[nodiscard]] bool next(sqlToken& token);  // false at the end or on an error
  // Reads on past the tokens before the next one that starts with ";" or "\\", making none of
  // their texts: a count of them (above zero when any was passed; a run of plain tokens counts
  // once) and where the last one ended. The next call of next gives the token it stopped at
  // (none at the end or on an error).
  struct passed {
    size_t count = 0;
    size_t end = 0;
  };
  [[nodiscard]] passed passOrdinary();
  // Reads the ";" that stands at the current position (where passOrdinary stops before one), as
  // next would, without making its text; false, reading nothing, when none stands there.
  [[nodiscard]] bool passSemicolon(size_t& end);
  [[nodiscard]] const std::optional<Error>& err() const { return err_; }
  [[nodiscard]] sqlDialect dialect() const { return dialect_; }

 private:
  template <bool withText>
  bool read(sqlToken& token);
  bool skipSpaceAndComments();
  template <bool withText>
  bool lexWord(sqlToken& token);
  bool lexQuoted(sqlToken& token, size_t start, size_t open, char close, bool backslash);
  bool lexDollar(sqlToken& token);
  bool lexComment();
  bool fail(const char* message);

  std::string_view sql_;
  sqlDialect dialect_;
  bool backslash_ = true;
  bool inCode_ = false;  // inside a MySQL executable comment
  size_t pos_ = 0;
  std::optional<Error> err_;
};

// "SQL exceeds 32 MiB or contains NUL" when the text breaks either limit.
[[nodiscard]] Status checkSQLText(std::string_view sql);

// Every token of a text, or the limit or tokenizer error.
[[nodiscard]] Result<std::vector<sqlToken>> sqlTokens(std::string_view sql,
                                                      std::string_view dialect);
[[nodiscard]] Result<std::vector<sqlToken>> sqlTokens(std::string_view sql, sqlDialect dialect,
                                                      bool backslashEscapes = true);

// The first token's text; empty when there is none or the text does not tokenize.
[[nodiscard]] std::string firstToken(std::string_view sql, std::string_view dialect);
// Whether firstToken is one of `words`; the whole text is read only when the first token is.
[[nodiscard]] bool firstTokenIn(std::string_view sql, std::string_view dialect,
                                std::initializer_list<std::string_view> words);

}  // namespace vantel::db
