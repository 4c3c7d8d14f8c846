/*
 * Builds a reference's label: one target gives "Name.target", any other count "Name (a, b)", none
 * "Name ()".
 */
#include "dbclient/core/records.h"

namespace vantel::db {

std::string Reference::Label() const {
  if (Targets.size() == 1) return Name + "." + Targets.front();
  std::string out = Name + " (";
  for (size_t i = 0; i < Targets.size(); ++i) {
    if (i > 0) out += ", ";
    out += Targets[i];
  }
  return out + ")";
}

}  // namespace vantel::db
