/*
 * Feeds the diagram and snippet dialogs by resetting each one and then adding its items one call
 * at a time. The two edits work on a copy of the caller's list and return it with a status
 * message, so a refused edit leaves the caller's list as it was. Storing the returned list is up
 * to the caller.
 */
#include "app/explorer/er_snippets.h"

#include <algorithm>
#include <chrono>

#include "app/loop/with_string.h"
#include "base/text.h"
#include "base/text_space.h"
#include "dbclient/sql/params.h"
#include "dbclient/sql/text.h"
#include "gui/gui_structure.h"
#include "gui/snippet_list.h"

namespace vantel::app {

namespace snippets = store::snippets;

void erDiagramToC(const std::vector<db::ERNode>& nodes, const std::vector<db::EREdge>& edges,
                  bool truncated, const Status& error) {
  std::string text = db::ErrorText(error);
  // The reset runs on failure too, so an old diagram does not stay on screen beside the new error.
  withString(text, [&](const char* e) { gui_er_reset(truncated ? 1 : 0, e); });
  // A Status tests true on success, so this leaves when the load failed.
  if (!error) return;
  for (const db::ERNode& n : nodes) {
    withString(n.Table, [&](const char* key) {
      withString(db::DisplayText(n.Label), [&](const char* label) { gui_er_node(key, label); });
    });
  }
  for (const db::EREdge& e : edges) {
    withString(db::DisplayText(e.FromColumn), [&](const char* from) {
      withString(db::DisplayText(e.ToColumn),
                 [&](const char* to) { gui_er_edge(e.From, e.To, from, to); });
    });
  }
}

void snippetsToC(const std::vector<snippets::Snippet>& list, std::string_view dialect,
                 std::string_view message, const Status& error) {
  std::string text = db::ErrorText(error);
  withString(message, [&](const char* info) {
    withString(text, [&](const char* e) { gui_snippets_reset(info, e); });
  });
  // Unlike the diagram, the list is filled even when there is an error, which keeps the snippets
  // visible after a failed edit.
  for (const snippets::Snippet& s : list) {
    std::string names;
    for (const std::string& p : db::Params(s.SQL, dialect)) {
      // The comma goes before each name but the first, so parameters from and to arrive as
      // "from,to".
      if (!names.empty()) names += ',';
      names += p;
    }
    withString(s.ID, [&](const char* id) {
      withString(s.Name, [&](const char* name) {
        withString(s.Description, [&](const char* description) {
          withString(s.SQL, [&](const char* sql) {
            withString(names, [&](const char* params) {
              gui_snippet_add(id, name, description, sql, s.Shared ? 1 : 0, params);
            });
          });
        });
      });
    });
  }
}

namespace {

// "personal-" and the time in nanoseconds since the Unix epoch; a time some snippet of `list`
// already carries moves on to the next nanosecond.
std::string newPersonalID(const std::vector<snippets::Snippet>& list) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  // With personal-100 and personal-101 in the list and a clock reading of 100, the loop returns
  // personal-102. Shared snippets are compared too, so the new ID is unique in the whole list.
  while (true) {
    std::string id = "personal-" + std::to_string(ns);
    if (std::none_of(list.begin(), list.end(),
                     [&](const snippets::Snippet& s) { return s.ID == id; }))
      return id;
    ++ns;
  }
}

}  // namespace

Result<snippetEdit> saveSnippetDraft(const std::vector<snippets::Snippet>& list,
                                     std::string_view name, std::string_view sql) {
  std::string_view n = TrimSpace(name);
  std::string_view q = TrimSpace(sql);
  if (n.empty()) return Fail("enter a snippet name");
  if (q.empty()) return Fail("the active SQL draft is empty");
  // Measured in bytes after trimming, so surrounding blanks do not count. The shift by 10 in the
  // message turns bytes into KiB: 65536 would show as 64.
  if (q.size() > snippets::kMaxSQLBytes) {
    return Fail("snippet " + Quote(n) + " exceeds the " +
                std::to_string(snippets::kMaxSQLBytes >> 10) + " KiB limit");
  }
  snippetEdit out{list, ""};
  std::string key = snippets::lowerName(n);
  // Names match through lowerName, so saving "Daily" replaces a personal "daily". Shared snippets
  // are skipped: saving under a shared one's name adds a personal snippet beside it.
  auto found = std::find_if(out.list.begin(), out.list.end(), [&](const snippets::Snippet& s) {
    return !s.Shared && snippets::lowerName(s.Name) == key;
  });
  if (found != out.list.end()) {
    // The name takes the newly typed spelling, while the ID and description stay as they were.
    found->Name = std::string(n);
    found->SQL = std::string(q);
    out.message = "Updated snippet " + Quote(n) + ".";
  } else {
    out.list.push_back({newPersonalID(list), std::string(n), "", std::string(q), false});
    out.message = "Saved snippet " + Quote(n) + ".";
  }
  return out;
}

Result<snippetEdit> deletePersonalSnippet(const std::vector<snippets::Snippet>& list,
                                          std::string_view id) {
  if (id.empty()) return Fail("select a snippet to delete");
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const snippets::Snippet& s) { return s.ID == id; });
  if (found == list.end()) return Fail("selected snippet no longer exists");
  // Checked after the lookup, so a shared snippet gets its own explanation rather than being
  // reported as gone.
  if (found->Shared) {
    return Fail("shared project snippets are read-only; edit files in .vantel/queries/");
  }
  snippetEdit out{{}, "Deleted snippet " + Quote(found->Name) + "."};
  // The list holds at least the found snippet here, so the subtraction cannot wrap below zero.
  out.list.reserve(list.size() - 1);
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it != found) out.list.push_back(*it);
  return out;
}

}  // namespace vantel::app
