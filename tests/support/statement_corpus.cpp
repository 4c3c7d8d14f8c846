/*
 * Parses the corpus line by line into StatementCase values. Lines between "@@ case" and "@@ end"
 * either set a field or join the draft's body; at the end line the body is assembled, its markers
 * are resolved and the case is stored. A case without a caret discards the whole list.
 */
#include "support/statement_corpus.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantel::testing {

namespace {

constexpr const char* kCaret = "\xe2\x80\xb8";  // U+2038
constexpr const char* kCR = "\xe2\x90\x8d";     // U+240D

// Decodes only backslash-n and a doubled backslash; any other backslash stays as written, so \t
// remains two characters.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
      out += s[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The search resumes after the inserted text, so a replacement that contains the pattern cannot
// loop forever.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// The prefix ends in a space, so a bare "@@ runs" is no field and, inside a case, becomes body
// text.
bool Field(const std::string& line, const char* key, std::string* value) {
  std::string prefix = std::string("@@ ") + key + " ";
  if (line.rfind(prefix, 0) != 0) return false;
  *value = line.substr(prefix.size());
  return true;
}

}  // namespace

std::vector<StatementCase> LoadStatementCorpus(std::string* error) {
  std::vector<StatementCase> cases;
  const char* top = std::getenv("VANTEL_SOURCE_DIR");
  if (!top || !*top) {
    *error = "VANTEL_SOURCE_DIR is not set; run the tests through ctest";
    return cases;
  }
  std::ifstream in(std::string(top) + "/tests/support/statement_corpus.txt");
  if (!in) {
    *error = "statement_corpus.txt cannot be read";
    return cases;
  }
  std::string line, value;
  StatementCase c;
  bool inside = false;
  std::vector<std::string> body;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!inside) {
      if (Field(line, "case", &value)) {
        // A fresh case keeps optional fields such as the band from leaking in from the one before.
        c = StatementCase{};
        c.name = value;
        c.line = number;
        body.clear();
        inside = true;
      }
      continue;
    }
    if (Field(line, "dialect", &value)) {
      c.dialect = value;
    } else if (Field(line, "runs", &value)) {
      c.runs = Unescape(value);
    } else if (Field(line, "band", &value)) {
      c.has_band = true;
      c.band = Unescape(value);
    } else if (Field(line, "differs", &value)) {
      c.differs = value;
    } else if (line == "@@ end") {
      std::string text;
      for (size_t i = 0; i < body.size(); ++i) text += (i ? "\n" : "") + body[i];
      // This must precede the caret search: each marker shrinks from three bytes to one, which
      // would shift an offset taken earlier.
      ReplaceAll(text, kCR, "\r");
      size_t at = text.find(kCaret);
      if (at == std::string::npos) {
        *error = "case at line " + std::to_string(c.line) + " has no caret";
        return {};
      }
      // The caret marker is three bytes in UTF-8; erasing it leaves the offset at the byte that
      // followed it.
      text.erase(at, 3);
      c.text = text;
      c.caret = static_cast<long>(at);
      cases.push_back(c);
      inside = false;
    } else {
      body.push_back(line);
    }
  }
  if (cases.empty()) *error = "statement_corpus.txt holds no case";
  return cases;
}

}  // namespace vantel::testing
