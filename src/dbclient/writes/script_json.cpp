/*
 * Writes a statement as a compact JSON object, with strings going through AppendGoJSONString and
 * the line left a bare number.
 */
#include <fmt/format.h>

#include "base/json.h"
#include "dbclient/sql/script_split.h"

namespace vantel::db {

std::string ScriptStatement::MarshalJSON() const {
  std::string out = "{\"sql\":";
  AppendGoJSONString(out, SQL);
  out += fmt::format(",\"line\":{},\"kind\":", Line);
  AppendGoJSONString(out, Kind);
  out += ",\"label\":";
  AppendGoJSONString(out, Label);
  out += '}';
  return out;
}

}  // namespace vantel::db
