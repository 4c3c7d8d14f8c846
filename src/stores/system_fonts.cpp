/*
 * Finds fallback font files by name in the usual Linux font folders. fontFolders turns environment
 * variables into an ordered list without duplicates, and findFallbackFonts walks those folders
 * once to map wanted names to paths, then picks from that map for each group. Folder order matters
 * because the first path recorded for a name is kept.
 */
#include "stores/system_fonts.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "stores/startup_tables.h"

namespace vantel::store {

namespace {

namespace fs = std::filesystem;

// Font trees are shallow (fonts/truetype/dejavu/x.ttf); the bounds keep a stray huge folder
// (a link to / in ~/.fonts, say) from stalling the search.
constexpr int kMaxDepth = 6;
// Counted afresh for each folder handed to IndexFolder, over its whole tree and not for each
// subfolder.
constexpr std::size_t kMaxEntriesPerFolder = 50000;

// A variable set to the empty string counts as unset, so both cases get the fallback.
std::string EnvOr(const char* name, std::string_view fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::string(fallback);
  return value;
}

// Every wanted file name found under `folder`, first found first; links to files count,
// links to folders are not followed.
void IndexFolder(const fs::path& folder, const std::unordered_set<std::string_view>& wanted,
                 std::unordered_map<std::string, std::string>& found) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  // A folder that is missing or cannot be opened is simply skipped; most systems lack some of
  // them.
  if (ec) return;
  std::size_t seen = 0;
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    // Folders count as entries too. Names found before the limit or an error stay in `found`.
    if (ec || ++seen > kMaxEntriesPerFolder) return;
    const fs::directory_entry& entry = *it;
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      // Direct children have depth 0, so a folder at depth 5 is not entered (5 + 1 reaches 6) and
      // the deepest files seen are at depth 5.
      if (it.depth() + 1 >= kMaxDepth) it.disable_recursion_pending();
      continue;
    }
    std::string name = entry.path().filename().string();
    // The name is tested first, which spares a file type check for the many files nobody asked
    // for.
    if (!wanted.contains(name) || found.contains(name)) continue;
    if (entry.is_regular_file(ec)) found.emplace(std::move(name), entry.path().string());
  }
}

}  // namespace

std::vector<fs::path> fontFolders() {
  std::string home = EnvOr("HOME", "");
  std::vector<fs::path> folders{"/usr/share/fonts", "/usr/local/share/fonts"};
  std::string dataHome = EnvOr("XDG_DATA_HOME", "");
  if (dataHome.empty() && !home.empty()) dataHome = home + "/.local/share";
  if (!dataHome.empty()) folders.emplace_back(fs::path(dataHome) / "fonts");
  if (!home.empty()) folders.emplace_back(fs::path(home) / ".fonts");
  // These defaults repeat the two folders at the head of the list; the pass below drops the
  // repeats.
  std::string dirList = EnvOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  std::string_view rest = dirList;
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    // Without a colon, substr takes the whole remainder, so the last entry is handled before the
    // break.
    std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) folders.emplace_back(fs::path(dir) / "fonts");
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  std::vector<fs::path> unique;
  for (auto& folder : folders) {
    // Works on the text alone: "/usr/share/./fonts" and "/usr/share/fonts" become equal, but links
    // are not resolved.
    fs::path normal = folder.lexically_normal();
    if (!normal.empty() && normal.filename().empty()) normal = normal.parent_path();
    if (std::find(unique.begin(), unique.end(), normal) == unique.end()) {
      unique.push_back(std::move(normal));
    }
  }
  return unique;
}

std::vector<std::string> findFallbackFonts(const std::vector<fs::path>& folders) {
  auto groups = fallbackFontGroups("linux");
  std::unordered_set<std::string_view> wanted;
  // The views point into the static tables, so the set needs no copies of the names.
  for (const auto& group : groups) wanted.insert(group.candidates.begin(), group.candidates.end());
  std::unordered_map<std::string, std::string> found;
  for (const auto& folder : folders) IndexFolder(folder, wanted, found);

  std::vector<std::string> result;
  for (const auto& group : groups) {
    for (std::string_view candidate : group.candidates) {
      auto hit = found.find(std::string(candidate));
      if (hit == found.end()) continue;
      if (std::find(result.begin(), result.end(), hit->second) == result.end()) {
        result.push_back(hit->second);
      }
      // Ends the group even when its path was already listed. If only DejaVuSans.ttf is installed,
      // groups one and three both hit it and the result holds one path, with no weaker candidate
      // tried.
      break;
    }
  }
  return result;
}

std::vector<std::string> systemFonts() { return findFallbackFonts(fontFolders()); }

}  // namespace vantel::store
