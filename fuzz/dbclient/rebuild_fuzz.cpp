// A SQLite table's stored CREATE TABLE text comes from the database file: reading it for a
// rebuild never crashes, a rewrite without renames gives the text back unchanged, and the
// rebuild statements of a retype, a rename and a drop are built or refused with a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "dbclient/writes/structure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  const std::string create(reinterpret_cast<const char*>(data), size);
  const quoteFunc quote = [](std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    return out + "\"";
  };
  // No identifier holds a NUL byte, so this rename matches nothing and changes nothing.
  const std::map<std::string, std::string> none = {{std::string(1, '\0'), "x"}};
  renamedText same = renameIdentifiers(create, none, {}, quote);
  if (same.text != create || !same.dropped.empty()) std::abort();

  auto items = sqliteTableItems(create);
  if (!items) return 0;
  TableStructure t;
  t.Table = "t";
  t.create = create;
  for (const std::string& item : items->items) {
    auto tokens = sqlTokens(item, sqlDialect::sqlite);
    if (!tokens || tokens->empty()) continue;
    columnParts parts = sqliteColumnParts(item, *tokens);
    t.Columns.push_back({parts.name, parts.type, "", false, false, "", "", "", false});
  }
  std::vector<columnChange> changes;
  for (size_t i = 0; i < t.Columns.size() && i < 3; ++i) {
    columnChange c;
    c.old = &t.Columns[i];
    c.draft = {static_cast<int>(i), i == 2, t.Columns[i].Name, "TEXT", "'d'", true};
    if (i == 1) {
      c.draft.Name = "renamed";
      c.renamed = true;
    }
    c.retyped = i == 0;
    changes.push_back(c);
  }
  const columnDefinitionFunc definition = [&](const ColumnDraft& d) { return quote(d.Name); };
  auto statements = sqliteRebuild(changes, {}, quote, definition, t);
  if (!statements && statements.error().message().empty()) std::abort();
  return 0;
}
