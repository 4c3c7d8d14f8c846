// The language table of hob_code_lang: names, word lists and flags.
#include <string.h>

#include "hob/editor/hob_code.h"

namespace {

// Turns a language name into the word lists, comment marker and switches that the highlighter
// works from. hob_code_lang asks FindLang for the matching row of kLangs, copies the row's
// pointers and unpacks its flag bits into separate fields. Each word list ends with nullptr, which
// marks its end because no length is stored. The result points into these constant tables, so it
// owns nothing and there is nothing to free.
const char* const kCKeywords[] = {
    "if",      "else",      "for",       "while",     "do",       "switch", "case",     "default",
    "break",   "continue",  "return",    "goto",      "typedef",  "struct", "union",    "enum",
    "static",  "const",     "extern",    "volatile",  "inline",   "sizeof", "class",    "public",
    "private", "protected", "namespace", "template",  "typename", "new",    "delete",   "using",
    "virtual", "override",  "auto",      "constexpr", "nullptr",  "this",   "operator", "try",
    "catch",   "throw",     nullptr};
// C and C++ share one row, so both get the fixed-width names and FILE as types.
const char* const kCTypes[] = {"void",     "char",     "short",    "int",    "long",    "float",
                               "double",   "bool",     "unsigned", "signed", "size_t",  "uint8_t",
                               "uint16_t", "uint32_t", "uint64_t", "int8_t", "int16_t", "int32_t",
                               "int64_t",  "FILE",     nullptr};
// One list serves JavaScript and TypeScript, so words such as interface and readonly count as
// keywords in both.
const char* const kScriptKeywords[] = {
    "if",        "else",     "for",        "while",      "do",      "switch",   "case",  "default",
    "break",     "continue", "return",     "function",   "const",   "let",      "var",   "new",
    "class",     "extends",  "import",     "export",     "from",    "async",    "await", "try",
    "catch",     "throw",    "typeof",     "instanceof", "in",      "of",       "this",  "yield",
    "interface", "type",     "implements", "public",     "private", "readonly", "as",    nullptr};
const char* const kScriptTypes[] = {"string", "number",  "boolean", "any",    "unknown", "never",
                                    "void",   "Promise", "Array",   "Record", nullptr};
const char* const kPythonKeywords[] = {
    "if",       "elif",  "else",     "for", "while",  "def",     "class", "return", "import",
    "from",     "as",    "with",     "try", "except", "finally", "raise", "lambda", "yield",
    "pass",     "break", "continue", "in",  "is",     "not",     "and",   "or",     "global",
    "nonlocal", "async", "await",    "del", "assert", nullptr};
// Here self stands among the types, while the Rust table has it among the keywords.
const char* const kPythonTypes[] = {"int",   "float", "str",   "bool", "list", "dict",
                                    "tuple", "set",   "bytes", "self", nullptr};
const char* const kRustKeywords[] = {
    "fn",     "let",    "mut",   "if",   "else",  "match",    "for",   "while", "loop",
    "return", "struct", "enum",  "impl", "trait", "pub",      "use",   "mod",   "crate",
    "self",   "Self",   "where", "as",   "ref",   "move",     "async", "await", "const",
    "static", "unsafe", "dyn",   "in",   "break", "continue", nullptr};
const char* const kRustTypes[] = {"i8",  "i16",    "i32", "i64",    "u8",     "u16",  "u32",
                                  "u64", "f32",    "f64", "usize",  "isize",  "bool", "char",
                                  "str", "String", "Vec", "Option", "Result", "Box",  nullptr};
const char* const kGoKeywords[] = {
    "func",      "package", "import",      "var",    "const", "type",     "struct",
    "interface", "map",     "chan",        "if",     "else",  "for",      "range",
    "switch",    "case",    "default",     "return", "break", "continue", "go",
    "defer",     "select",  "fallthrough", "goto",   nullptr};
const char* const kGoTypes[] = {"int",    "int64", "int32", "uint", "uint64", "float64", "float32",
                                "string", "bool",  "byte",  "rune", "error",  nullptr};
// Common commands such as git and cmake stand beside the shell's own words, so they are marked as
// keywords too.
const char* const kShellKeywords[] = {
    "if",    "then",  "else", "elif",     "fi",     "for",    "in",    "do",   "done",
    "while", "case",  "esac", "function", "return", "export", "local", "echo", "cd",
    "sudo",  "cmake", "make", "git",      "apt",    "brew",   nullptr};

// Each value is a separate bit, so a row can combine them with OR: kBlock | kBackquote is 5. A new
// flag needs the next free power of two.
enum { kBlock = 1, kPre = 2, kBackquote = 4, kNoGuess = 8, kPlain = 16, kSql = 32 };

// One language. The two lists and the comment marker may be null, as in the text row.
struct LangRow {
  // Holds at most four names, because FindLang stops at the nullptr in the last used slot. The C
  // row is already full; a fifth name there would leave no end mark and the search would run past
  // the array.
  const char* names[5];
  const char* const* keywords;
  const char* const* types;
  const char* line_comment;
  int flags;
};

// FindLang takes the first match from the top, so a name repeated in a later row would never be
// reached.
const LangRow kLangs[] = {
    {{"c", "h", "cpp", "c++", nullptr}, kCKeywords, kCTypes, "//", kBlock | kPre},
    {{"js", "ts", "javascript", "typescript", nullptr},
     kScriptKeywords,
     kScriptTypes,
     "//",
     kBlock | kBackquote},
    {{"python", "py", nullptr}, kPythonKeywords, kPythonTypes, "#", 0},
    {{"rust", "rs", nullptr}, kRustKeywords, kRustTypes, "//", kBlock},
    {{"go", nullptr}, kGoKeywords, kGoTypes, "//", kBlock | kBackquote},
    {{"shell", "sh", "bash", nullptr}, kShellKeywords, nullptr, "#", kNoGuess},
    {{"sql", nullptr}, nullptr, nullptr, "--", kBlock | kBackquote | kNoGuess | kSql},
    {{"text", "plain", nullptr}, nullptr, nullptr, nullptr, kPlain},
};

// The comparison is exact and case-sensitive: "py" finds the Python row, but "Python" finds none.
// A null name and an unknown one both give nullptr.
const LangRow* FindLang(const char* name) {
  if (name == nullptr) return nullptr;
  for (const LangRow& row : kLangs) {
    for (const char* const* n = row.names; *n != nullptr; ++n) {
      if (strcmp(*n, name) == 0) return &row;
    }
  }
  return nullptr;
}

}  // namespace

// Fills *lang and also returns a copy, so lang must not be null. The reset comes first, so an
// unknown name leaves the default value and nothing from an earlier call.
hob_lang hob_code_lang(hob_lang* lang, const char* name) {
  *lang = hob_lang{};
  const LangRow* row = FindLang(name);
  if (row != nullptr) {
    // Just the pointers are copied; every result for the same language shares one list.
    lang->keywords = row->keywords;
    lang->types = row->types;
    lang->line_comment = row->line_comment;
    // Each test isolates one bit. For Go the flags are 5, so 5 & 1 turns block comments on, 5 & 2
    // leaves the preprocessor off and 5 & 4 turns backquote strings on.
    lang->block_comments = (row->flags & kBlock) != 0;
    lang->preprocessor = (row->flags & kPre) != 0;
    lang->backquote_strings = (row->flags & kBackquote) != 0;
    lang->no_type_guess = (row->flags & kNoGuess) != 0;
    lang->plain = (row->flags & kPlain) != 0;
    // One flag drives both SQL fields, so a row cannot set one without the other.
    lang->sql_words = (row->flags & kSql) != 0;
    lang->sql_quotes = (row->flags & kSql) != 0;
  }
  return *lang;
}
