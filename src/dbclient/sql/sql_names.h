// Names as the server reads them: an identifier token (a word, a quoted or bracketed name, or on
// PostgreSQL a U&"..." name with Unicode escapes and an optional UESCAPE) decoded to its text,
// upper-cased in ASCII so that every written form of one name compares equal.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "dbclient/sql/sql_lexer.h"

namespace vantel::db {

// The name whose last token is tokens[last] (the token before a call's "("), and how many
// tokens it spans (0 when tokens[last] names nothing: a string, a number or a sign).
struct sqlName {
  std::string text;
  size_t tokens = 0;
};
[[nodiscard]] sqlName nameEndingAt(std::string_view sql, std::span<const sqlToken> tokens,
                                   size_t last, sqlDialect dialect);

}  // namespace vantel::db
