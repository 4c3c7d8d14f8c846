// Values typed into grid cells come from the user: decoding their escapes and making a literal
// never crashes, and a text literal accepted for SQLite is one quoted string or a cast of hex.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbclient/writes/edit_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  if (size == 0) return 0;
  static const char* const dialects[] = {"sqlite", "postgres", "mysql", "sqlserver", "other"};
  const char* dialect = dialects[data[0] % 5];
  const auto kind = static_cast<Kind>((data[0] / 5) % 11);
  CellEdit edit;
  edit.Value.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  auto literal = editLiteral(edit, kind, dialect);
  if (literal && kind == Kind::Text && std::string(dialect) == "sqlite") {
    const bool quoted = literal->size() >= 2 && literal->front() == '\'' && literal->back() == '\'';
    if (!quoted && !literal->starts_with("CAST(X'")) std::abort();
  }
  return 0;
}
