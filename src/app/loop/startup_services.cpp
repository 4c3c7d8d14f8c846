// What start-up makes for the other parts of the driver: the project folder, snippets and the
// profile lookup.
#include "app/loop/driver.h"

#include <algorithm>

#include "app/loop/explorer_calls.h"

namespace vantel::app {

namespace snippets = store::snippets;

// The number is fixed in the text, while the check uses snippets::kMaxSnippets; change both
// together.
constexpr const char* kSnippetsFull =
    "200 personal snippets are saved; delete one before saving another";

std::vector<snippets::Snippet> demoSnippetList() {
  return {
      {"demo-status", "Orders by status", "",
       "SELECT id, customer_id, status, total_cents, ordered_at\nFROM orders\nWHERE status = "
       ":status\nORDER BY ordered_at DESC;",
       false},
      {"demo-top", "Top customers by spend", "",
       "SELECT c.name, c.city, SUM(o.total_cents) AS spent_cents\nFROM customers c JOIN orders o "
       "ON o.customer_id = c.id\nGROUP BY c.id\nORDER BY spent_cents DESC\nLIMIT 10;",
       false},
  };
}

// The path remains the answer when the project failed to open, and it is empty when no project was
// found.
std::filesystem::path projectDir(const driver& d) {
  if (d.project && !d.project->dir.empty()) return d.project->dir;
  return d.projectPath;
}

Result<std::vector<snippets::Snippet>> loadSnippets(const driver& d) {
  if (d.options.demo) return d.demoSnippets;
  return snippets::Load(d.configDir, projectDir(d));
}

// Reads the list back after saving, so the caller gets what the store now holds together with the
// project's snippets. A demo run returns the list as given and writes nothing.
Result<std::vector<snippets::Snippet>> saveSnippets(driver& d,
                                                    const std::vector<snippets::Snippet>& list) {
  if (d.options.demo) return list;
  VANTEL_TRY_STATUS(snippets::Save(d.configDir, list));
  return loadSnippets(d);
}

// A failure at any step returns before the cache changes. Only personal snippets count towards the
// limit: an edit that ends with 200 passes, one that ends with 201 is refused before anything is
// written.
Result<std::string> saveSnippet(driver& d, std::string_view name, std::string_view sql) {
  VANTEL_TRY(auto list, loadSnippets(d));
  VANTEL_TRY(snippetEdit edit, saveSnippetDraft(list, name, sql));
  // The store keeps the first 200 personal snippets: one more would be dropped unsaved.
  if (std::ranges::count(edit.list, false, &snippets::Snippet::Shared) >
      static_cast<std::ptrdiff_t>(snippets::kMaxSnippets)) {
    return Fail(kSnippetsFull);
  }
  VANTEL_TRY(auto saved, saveSnippets(d, edit.list));
  if (d.options.demo) d.demoSnippets = saved;  // a demo run keeps its snippets in memory only
  // Moves the list away, so the demo copy above has to be taken first.
  d.snippetCache = std::move(saved);
  d.snippetsValid = true;
  return std::move(edit.message);
}

// The project's shared profiles are searched first, so one with the same ID hides the user's own.
// The profile is returned as a copy and stays usable after the lock is released.
foundProfile findProfile(const driver& d, const std::string& id) {
  std::lock_guard lock(*d.profileLock);
  if (d.project) {
    if (auto p = d.project->shared(id)) return {*p, true, true};
  }
  if (!id.empty()) {
    for (const auto& p : d.profiles.Profiles)
      if (p.ID == id) return {p, false, true};
  }
  return {};
}

// Empty unless the ID is one of the project's shared profiles.
std::string profileContext(const driver& d, const std::string& id) {
  std::lock_guard lock(*d.profileLock);
  if (d.project && d.project->shared(id)) return d.project->context;
  return {};
}

}  // namespace vantel::app
