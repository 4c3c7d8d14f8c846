// Fuzzes the SQL tokenizer, the script splitter and the text helpers that read user SQL. The
// first byte picks the dialect; the rest is the text. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "dbclient/sql/params.h"
#include "dbclient/sql/script_split.h"
#include "dbclient/sql/statement_check.h"
#include "dbclient/sql/text.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkSpans(std::string_view text, const std::vector<vantel::db::span>& spans) {
  size_t previous = 0;
  for (const auto& s : spans) {
    check(s.lead >= previous && s.lead <= s.start && s.start < s.end && s.end <= s.stop &&
          s.stop <= text.size());
    check(s.terminated || s.stop == s.end);
    previous = s.stop;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  if (size == 0) return 0;
  static const char* const kDialects[] = {"sqlite", "postgres", "mysql", "sqlserver", "plugin"};
  const char* dialect = kDialects[data[0] % 5];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto split = splitStatements(text, dialect);
  if (split) checkSpans(text, split->spans);

  // The ready-list path, which reads every token, must agree field for field with the
  // on-demand path, which passes the tokens that cannot end a statement.
  if (auto tokens = sqlTokens(text, dialect); tokens && split) {
    tokenSource ready(*tokens);
    auto again = splitTokens(text, dialectOf(dialect), ready);
    check(again.has_value() && again->size() == split->spans.size());
    for (size_t i = 0; again && i < again->size(); ++i) {
      const span& a = (*again)[i];
      const span& b = split->spans[i];
      check(a.lead == b.lead && a.start == b.start && a.end == b.end && a.stop == b.stop &&
            a.terminated == b.terminated && a.custom == b.custom);
    }
  }

  if (auto script = SplitScript(text, dialect, 0, static_cast<long>(text.size() / 2)); script) {
    for (const auto& s : *script) check(!s.SQL.empty() && s.At >= 1 && s.Line >= 1);
  }
  (void)validateStatement(text, dialect, false);
  (void)validateStatement(text, dialect, true);
  // MySQL without backslash escapes: tokens stay in order inside the text, and a text that is a
  // read under an unknown rule is a read under both.
  if (auto tokens = sqlTokens(text, dialectOf(dialect), false); tokens) {
    size_t previous = 0;
    for (const auto& t : *tokens) {
      check(t.start >= previous && t.start < t.end && t.end <= text.size());
      previous = t.end;
    }
  }
  if (validateRead(text, dialect, std::nullopt)) {
    check(validateRead(text, dialect, true).has_value() &&
          validateRead(text, dialect, false).has_value());
  }
  (void)PlainRead(text, dialect);
  (void)TransactionControl(text, dialect);
  (void)SQLAtExecution(text, dialect, static_cast<long>(text.size() / 3),
                       static_cast<long>(text.size() / 3));

  const auto names = Params(text, dialect);
  ParamValues values;
  for (const auto& n : names) {
    values[n] = ParamValue{n, false};
    check(vantel::ValidUTF8(ParamContext(text, dialect, n)));
  }
  if (auto bound = bindParams(text, dialect, values)) check(bound->args.size() >= names.size());
  (void)SQLNames(text, dialect);

  const std::string shown = DisplayText(text);
  check(shown.find('\0') == std::string::npos && vantel::ValidUTF8(shown));
  const std::string err = ErrorText(vantel::Error(std::string(text)));
  check(err.size() <= kErrorTextBytes && vantel::ValidUTF8(err));
  return 0;
}
