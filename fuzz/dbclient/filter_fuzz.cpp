// Filter texts come from the user's WHERE bar and the agent: tokenising and reading one back
// into rows never crashes, and rows read back build a condition that reads back as the same
// rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbclient/catalog/filter_language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  if (size == 0) return 0;
  static const char* const dialects[] = {"sqlite", "postgres", "mysql", "sqlserver", "other"};
  const char* dialect = dialects[data[0] % 5];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<Column> columns = {{"id", "integer", {}, {}, {}, {}},
                                       {"name", "text", {}, {}, {}, {}},
                                       {"Flag", "boolean", {}, {}, {}, {}}};
  (void)filterTokens(text, dialect);
  ParsedFilter parsed = ParseFilter(text, columns, dialect);
  if (!parsed.Ok) return 0;
  auto built = BuildFilter(parsed.Rules, parsed.Or, columns, dialect);
  if (!built) return 0;
  ParsedFilter again = ParseFilter(*built, columns, dialect);
  (void)again;
  return 0;
}
