// Line-based syntax highlighting and the read-only code painter.
//
// The highlighter is a pure function of one line plus one byte of carried state (1 while a
// block comment is open), so any line range can be highlighted once the state at its first line
// is known. It allocates nothing. Language records point at static word lists and own nothing.
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"

// Token kinds written by hob_highlight.
enum {
  HOB_TOK_PLAIN = 0,
  HOB_TOK_KEYWORD = 1,
  HOB_TOK_TYPE = 2,
  HOB_TOK_STRING = 3,
  HOB_TOK_NUMBER = 4,
  HOB_TOK_COMMENT = 5,
  HOB_TOK_FUNCTION = 6,  // a word followed by "(", or a JSON object key
  HOB_TOK_PREPROCESSOR = 7,
  HOB_TOK_PUNCT = 8,  // one byte each
  HOB_TOK_LITERAL = 9,
  HOB_TOK_KIND_COUNT = 10
};

// Filled by hob_code_lang; lists are static, null-terminated and never freed.
typedef struct hob_lang {
  const char* const* keywords;  // kind 1; may be null
  const char* const* types;     // kind 2; may be null
  const char* line_comment;     // null: none
  uint8_t block_comments;       // "/*" ... "*/"
  uint8_t preprocessor;         // "#word" is one kind-7 token
  uint8_t backquote_strings;    // "`" opens a string
  uint8_t no_type_guess;        // a capitalised word is not a type
  uint8_t plain;                // no highlighting: callers draw each line as one plain token
  uint8_t fold_case;            // lists compare with ASCII capitals folded
  uint8_t sql_words;            // words are looked up in hob_sql_words first
  uint8_t sql_quotes;           // only single quotes make strings; others are identifiers
  const char* const* literals;  // kind 9; may be null
} hob_lang;

typedef struct hob_token {
  int32_t start;   // byte offset from the line start
  int32_t length;  // bytes
  uint8_t kind;    // HOB_TOK_*
} hob_token;

typedef struct hob_sql_word {
  const char* word;  // lower case
  int32_t kind;      // 1 keyword, 2 type, 9 literal
  int32_t reserved;  // 0
} hob_sql_word;

#define HOB_SQL_WORD_COUNT 207
extern const hob_sql_word hob_sql_words[HOB_SQL_WORD_COUNT];  // ascending byte order
// Byte comparison of a NUL-terminated key with a row (bsearch comparator).
int hob_sql_word_cmp(const void* key, const void* row);

// Fills every field from the language table by exact name; null or unknown gives the generic
// record. Returns *lang.
hob_lang hob_code_lang(hob_lang* lang, const char* name);

// Tokenises one line (no line break). *state is the block-comment state in and out. Writes at most
// capacity tokens in order, covering the scanned bytes without overlap; returns how many.
int32_t hob_highlight(const hob_lang* lang, int32_t json, const char* text, int32_t length,
                      uint8_t* state, hob_token* tokens, int32_t capacity);
// hob_highlight that writes only the tokens ending after byte from: the part of a long line a
// horizontal scroll shows, however many tokens come before it.
int32_t hob_highlight_from(const hob_lang* lang, int32_t json, const char* text, int32_t length,
                           int32_t from, uint8_t* state, hob_token* tokens, int32_t capacity);

// The block-comment state (0 or 1) after bytes start..end-1 of one line, given the state before.
// Only meaningful for languages with block comments.
uint8_t hob_comment_carry(const hob_lang* lang, const char* text, int32_t start, int32_t end,
                          uint8_t state);

// Record of the code painter; allocated by the caller in the frame arena with the text copied
// there, attached as a node's render data with hob_code_paint as its render callback.
typedef struct hob_code_paint_data {
  const char* text;
  int32_t length;
  hob_lang language;
  uint8_t json;
  uint8_t line_numbers;
  int32_t first_highlighted_line;  // 1-based; <= 0 none
  int32_t last_highlighted_line;   // 1-based, inclusive
  float font_size;
  float line_height;
  float gutter_width;
  float padding;
  uint32_t colors[12];  // 0..9 token kinds, 10 line numbers, 11 highlighted-line fill
} hob_code_paint_data;

// Render callback; data is a hob_code_paint_data.
void hob_code_paint(hob_ctx* ctx, hob_node* node, void* data);
