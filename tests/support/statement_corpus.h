// The corpus of statements at the caret (statement_corpus.txt beside this file), shared by the
// scratchpad scanner's test and the core's SQLAtExecution test.
#pragma once

#include <string>
#include <vector>

namespace vantel::testing {

struct StatementCase {
  std::string name;
  std::string dialect;  // engine word
  std::string text;     // the draft, caret marker removed
  long caret = 0;       // byte offset of the caret
  std::string runs;     // what a run picks; "error" when it refuses
  bool has_band = false;
  std::string band;     // with has_band: the band's text, "none" for no band
  std::string differs;  // non-empty for a known difference
  int line = 0;         // line of "@@ case" in the file
};

// Reads the corpus from the source tree (VANTEL_SOURCE_DIR); an empty list with a message in
// *error when it cannot.
std::vector<StatementCase> LoadStatementCorpus(std::string* error);

}  // namespace vantel::testing
