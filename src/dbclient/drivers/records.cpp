/*
 * Renders a Reference as a short label for people and as a compact JSON object built by hand in a
 * fixed key order.
 */
#include "dbclient/drivers/records.h"

#include "base/json.h"

namespace vantel::db {

std::string Reference::Label() const {
  // A single target reads "users.id", two read "users (org, id)"; with no targets the parentheses
  // stay empty.
  if (Targets.size() == 1) return Name + "." + Targets.front();
  std::string out = Name + " (";
  for (size_t i = 0; i < Targets.size(); ++i) {
    if (i > 0) out += ", ";
    out += Targets[i];
  }
  return out + ")";
}

std::string Reference::MarshalJSON() const {
  std::string out = "{\"table\":";
  AppendGoJSONString(out, Table);
  out += ",\"name\":";
  AppendGoJSONString(out, Name);
  out += ",\"sources\":[";
  for (size_t i = 0; i < Sources.size(); ++i) {
    if (i > 0) out += ',';
    // Column indexes are written as bare integers; the strings go through AppendGoJSONString for
    // quoting.
    out += std::to_string(Sources[i]);
  }
  out += "],\"targets\":[";
  for (size_t i = 0; i < Targets.size(); ++i) {
    if (i > 0) out += ',';
    AppendGoJSONString(out, Targets[i]);
  }
  out += ']';
  if (!Constraint.empty()) {
    out += ",\"constraint\":";
    AppendGoJSONString(out, Constraint);
  }
  if (Guess) out += ",\"guess\":true";
  return out + '}';
}

}  // namespace vantel::db
