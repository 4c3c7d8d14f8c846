// Fuzzes the privacy scan of SQL text the agent sends, also text the SQL reader refuses. The
// first byte picks the dialect; the rest is the text. Any broken invariant traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sqlagent/privacy.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool lowered(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kDialects[] = {"sqlite", "postgres", "mysql", "sqlserver"};
  const std::string_view dialect = kDialects[data[0] % 4];
  const std::string_view sql(reinterpret_cast<const char*>(data + 1), size - 1);
  static const vantel::agent::Privacy rules =
      vantel::agent::ParsePrivacy("*email*, ssn, *_key", "hr.salaries, audit*, *.vault");
  static const vantel::agent::TableSet known = {"email_log", "users"};

  const vantel::agent::PrivacyScan found = rules.scan(sql, known, dialect);
  if (!found.denied.empty()) {
    check(lowered(found.denied));
    check(rules.denied("", found.denied));
  }
  for (size_t i = 0; i < found.masked.size(); ++i) {
    const std::string& name = found.masked[i];
    check(lowered(name) && rules.masked(name) && !known.contains(name));
    check(std::find(found.masked.begin() + static_cast<long>(i) + 1, found.masked.end(), name) ==
          found.masked.end());
  }
  const std::string refusal = rules.refusal(sql, known, dialect);
  check(refusal.empty() == (found.denied.empty() && found.masked.empty()));
  return 0;
}
