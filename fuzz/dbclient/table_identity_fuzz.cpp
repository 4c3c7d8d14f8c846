// Table identities come from the backup form: reading one never crashes, and an identity read
// back from its own quoted form gives the same schema and table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbclient/transfer/dump_run.h"

namespace {

std::string Quoted(std::string_view name, char q) {
  std::string out(1, q);
  for (char c : name) {
    if (c == q) out += q;
    out += c;
  }
  return out + q;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  if (size == 0) return 0;
  const char* dialect = data[0] % 2 == 0 ? "mysql" : "postgres";
  const char q = data[0] % 2 == 0 ? '`' : '"';
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  auto id = parseBackupTableIdentity(dialect, text);
  if (!id) return 0;
  const std::string again = id->schema.empty() ? Quoted(id->table, q)
                                               : Quoted(id->schema, q) + "." + Quoted(id->table, q);
  auto back = parseBackupTableIdentity(dialect, again);
  if (!back || back->schema != id->schema || back->table != id->table) std::abort();
  return 0;
}
