// The line tokeniser (hob_highlight) and the cheap block-comment carry (hob_comment_carry).
#include <stdlib.h>
#include <string.h>

#include "hob/editor/hob_code.h"

namespace {

// Walks one line of bytes from left to right, picks a token class from the byte at the current
// position, finds where that token ends and hands the range to Sink. A block comment left open is
// carried to the next line in one state byte, so lines must be taken in order or start from a
// known state. hob_comment_carry tracks that byte without making tokens; it shares FindCommentEnd,
// StartsWith, OpensString and StringEnd with the tokeniser, and a change to comment or string
// rules in one must be matched in the other.
bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Bytes from 0x80 up count as word bytes, so a multi-byte UTF-8 character is never split between
// tokens.
bool IsWordStart(uint8_t c) { return IsLetter(c) || c == '_' || c >= 0x80; }
bool IsWordByte(uint8_t c) { return IsWordStart(c) || IsDigit(c); }
uint8_t Lower(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// Writes tokens while there is room and counts every token, so the state stays right past the
// capacity.
struct Sink {
  hob_token* tokens;
  int32_t capacity;
  int32_t count;
  int32_t from;  // tokens ending at or before this byte are skipped
  void Add(int32_t start, int32_t length, uint8_t kind) {
    // Skipped tokens use no capacity. With from 10, a token at 4..10 is dropped, while one at
    // 8..12 is kept whole, starting before from.
    if (start + length <= from) return;
    if (count < capacity) tokens[count] = hob_token{start, length, kind};
    ++count;
  }
};

// Offset of "*/" at or after from, or -1.
int32_t FindCommentEnd(const char* text, int32_t from, int32_t end) {
  for (int32_t i = from; i + 1 < end; ++i) {
    if (text[i] == '*' && text[i + 1] == '/') return i;
  }
  return -1;
}

// An empty prefix never matches; otherwise it would match at every position.
bool StartsWith(const char* text, int32_t p, int32_t end, const char* prefix) {
  size_t n = strlen(prefix);
  return n > 0 && static_cast<size_t>(end - p) >= n && memcmp(text + p, prefix, n) == 0;
}

// End of a string opened at p (one past the closing quote); -1 when unterminated.
int32_t StringEnd(const char* text, int32_t p, int32_t end) {
  char quote = text[p];
  for (int32_t i = p + 1; i < end; ++i) {
    if (text[i] == '\\') {
      // Steps over the escaped byte, so \" does not close the string. A backslash as the last byte
      // leaves the string unterminated.
      ++i;
      continue;
    }
    if (text[i] == quote) return i + 1;
  }
  return -1;
}

// Folding lowers the word but not the list entry, so lists used with fold must be in lower case to
// match.
bool InList(const char* const* list, const char* word, int32_t len, bool fold) {
  if (list == nullptr) return false;
  for (; *list != nullptr; ++list) {
    const char* w = *list;
    if (static_cast<int32_t>(strlen(w)) != len) continue;
    int32_t i = 0;
    for (; i < len; ++i) {
      uint8_t c = static_cast<uint8_t>(word[i]);
      if (fold) c = Lower(c);
      if (c != static_cast<uint8_t>(w[i])) break;
    }
    if (i == len) return true;
  }
  return false;
}

int32_t SqlWordKind(const char* word, int32_t len) {
  // Keeps the lowered word and its NUL within key[16]; longer words count as not found.
  if (len > 15) return 0;
  char key[16];
  for (int32_t i = 0; i < len; ++i)
    key[i] = static_cast<char>(Lower(static_cast<uint8_t>(word[i])));
  key[len] = 0;
  const void* row =
      bsearch(key, hob_sql_words, HOB_SQL_WORD_COUNT, sizeof(hob_sql_word), hob_sql_word_cmp);
  return row == nullptr ? 0 : static_cast<const hob_sql_word*>(row)->kind;
}

bool IsBareLiteral(const char* w, int32_t len) {
  if (len == 4) {
    return memcmp(w, "true", 4) == 0 || memcmp(w, "NULL", 4) == 0 || memcmp(w, "None", 4) == 0 ||
           memcmp(w, "null", 4) == 0 || memcmp(w, "True", 4) == 0;
  }
  return len == 5 && (memcmp(w, "false", 5) == 0 || memcmp(w, "False", 5) == 0);
}

// The first byte at or after p that is not a space, or 0 at the end.
char NextNonSpace(const char* text, int32_t p, int32_t end) {
  while (p < end && text[p] == ' ') ++p;
  return p < end ? text[p] : 0;
}

// The order decides: keywords come before the "(" test, so a listed "if (" stays a keyword, and
// that test comes before the capital guess, so "Foo(" is a function. A single capital such as "T"
// stays plain.
uint8_t WordKind(const hob_lang* lang, bool json, const char* text, int32_t p, int32_t q,
                 int32_t end) {
  const char* w = text + p;
  int32_t len = q - p;
  if (json) return HOB_TOK_LITERAL;
  if (lang->sql_words) {
    int32_t kind = SqlWordKind(w, len);
    if (kind != 0) return static_cast<uint8_t>(kind);
  }
  bool fold = lang->fold_case != 0;
  if (InList(lang->keywords, w, len, fold)) return HOB_TOK_KEYWORD;
  if (InList(lang->types, w, len, fold)) return HOB_TOK_TYPE;
  if (InList(lang->literals, w, len, fold)) return HOB_TOK_LITERAL;
  if (IsBareLiteral(w, len)) return HOB_TOK_LITERAL;
  if (NextNonSpace(text, q, end) == '(') return HOB_TOK_FUNCTION;
  if (lang->no_type_guess) return HOB_TOK_PLAIN;
  return (len > 1 && w[0] >= 'A' && w[0] <= 'Z') ? HOB_TOK_TYPE : HOB_TOK_PLAIN;
}

// In JSON a string followed by spaces and ":" is an object key. With sql_quotes, only single
// quotes give a string kind.
uint8_t StringKind(const hob_lang* lang, bool json, const char* text, int32_t p, int32_t q,
                   int32_t end) {
  if (json && NextNonSpace(text, q, end) == ':') return HOB_TOK_FUNCTION;
  if (lang->sql_quotes && text[p] != '\'') return HOB_TOK_PLAIN;
  return HOB_TOK_STRING;
}

bool OpensString(const hob_lang* lang, char c) {
  return c == '"' || c == '\'' || (c == '`' && lang->backquote_strings);
}

}  // namespace

int32_t hob_highlight(const hob_lang* lang, int32_t json, const char* text, int32_t length,
                      uint8_t* state, hob_token* tokens, int32_t capacity) {
  return hob_highlight_from(lang, json, text, length, 0, state, tokens, capacity);
}

int32_t hob_highlight_from(const hob_lang* lang, int32_t json, const char* text, int32_t length,
                           int32_t from, uint8_t* state, hob_token* tokens, int32_t capacity) {
  Sink out{tokens, capacity < 0 ? 0 : capacity, 0, from};
  const auto* u = reinterpret_cast<const uint8_t*>(text);
  int32_t p = 0;
  bool just_opened = false;
  while (p < length) {
    if (*state == 1) {
      int32_t close = FindCommentEnd(text, just_opened ? p + 2 : p, length);
      just_opened = false;
      if (close < 0) {
        out.Add(p, length - p, HOB_TOK_COMMENT);
        // Leaves *state at 1, so the next line starts inside the comment.
        break;
      }
      out.Add(p, close + 2 - p, HOB_TOK_COMMENT);
      *state = 0;
      p = close + 2;
      continue;
    }
    uint8_t c = u[p];
    int32_t q = p + 1;
    if (c == ' ' || c == '\t') {
      while (q < length && (text[q] == ' ' || text[q] == '\t')) ++q;
      out.Add(p, q - p, HOB_TOK_PLAIN);
    } else if (lang->line_comment != nullptr && StartsWith(text, p, length, lang->line_comment)) {
      out.Add(p, length - p, HOB_TOK_COMMENT);
      break;
    } else if (lang->block_comments && c == '/' && q < length && text[q] == '*') {
      *state = 1;
      just_opened = true;
      // Goes round again without moving p, so the branch above emits the opener and the body as
      // one token.
      continue;
    } else if (lang->preprocessor && c == '#') {
      while (q < length && IsWordByte(u[q])) ++q;
      out.Add(p, q - p, HOB_TOK_PREPROCESSOR);
    } else if (OpensString(lang, static_cast<char>(c))) {
      int32_t e = StringEnd(text, p, length);
      if (e < 0) {
        out.Add(p, length - p, StringKind(lang, false, text, p, length, length));
        break;
      }
      q = e;
      out.Add(p, q - p, StringKind(lang, json != 0, text, p, q, length));
    } else if (IsDigit(c) || (json && c == '-' && q < length && IsDigit(u[q]))) {
      while (q < length && (IsWordByte(u[q]) || u[q] == '.')) ++q;
      out.Add(p, q - p, HOB_TOK_NUMBER);
    } else if (IsWordStart(c)) {
      while (q < length && IsWordByte(u[q])) ++q;
      out.Add(p, q - p, WordKind(lang, json != 0, text, p, q, length));
    } else {
      out.Add(p, 1, HOB_TOK_PUNCT);
    }
    p = q;
  }
  // count may exceed what was written, so the result is limited to the capacity.
  return out.count < out.capacity ? out.count : out.capacity;
}

uint8_t hob_comment_carry(const hob_lang* lang, const char* text, int32_t start, int32_t end,
                          uint8_t state) {
  if (start >= end) return state;
  if (state == 0 && memchr(text + start, '/', static_cast<size_t>(end - start)) == nullptr) {
    return 0;
  }
  int32_t p = start;
  bool just_opened = false;
  while (p < end) {
    if (state == 1) {
      int32_t close = FindCommentEnd(text, just_opened ? p + 2 : p, end);
      just_opened = false;
      if (close < 0) return 1;
      state = 0;
      p = close + 2;
      continue;
    }
    char c = text[p];
    if (lang->line_comment != nullptr && StartsWith(text, p, end, lang->line_comment)) return 0;
    if (c == '/' && p + 1 < end && text[p + 1] == '*') {
      state = 1;
      just_opened = true;
      continue;
    }
    if (OpensString(lang, c)) {
      int32_t e = StringEnd(text, p, end);
      if (e < 0) return 0;
      p = e;
      continue;
    }
    ++p;
  }
  return state;
}
