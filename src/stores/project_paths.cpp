// Paths of a project folder: finding it, clean inside paths, ids made from names.
#include <sodium.h>

#include <fmt/format.h>

#include <system_error>

#include "base/text.h"
#include "stores/project.h"
#include "stores/project_internal.h"

namespace vantel::store {

namespace fs = std::filesystem;

namespace detail {

// Both local ids and target fingerprints come from here and are stored in shared-profiles.json. A
// change to the result would cut users off from their saved settings.
std::string sha256Hex16(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string out;
  for (int i = 0; i < 16; ++i) out += fmt::format("{:02x}", digest[i]);
  return out;
}

bool localRelative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  // The `<=` gives a trailing slash one more round: "a/" yields "a", then an empty element at
  // position 2, and is refused. For "a" the start moves to 2, past the size of 1, and the loop
  // ends.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    if (element.empty() || element == "." || element == "..") return false;
    start = end + 1;
  }
  return true;
}

// canonical() needs each element of the path to exist, so a missing file gives nothing and not a
// partly resolved path.
std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real;
}

// Compares whole elements: against "/p", the path "/p/a" gives "a" and "/p" gives ".", both
// accepted, while "/pq" gives "../pq" and is refused. An empty result means that no relative path
// exists, such as between an absolute and a relative one.
bool within(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_relative(folder);
  if (rel.empty()) return false;
  const std::string text = rel.generic_string();
  return text == "." || localRelative(text);
}

}  // namespace detail

fs::path findProject(const fs::path& start) {
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec).lexically_normal();
  if (ec) return {};
  if (dir.has_relative_path() && !dir.has_filename()) dir = dir.parent_path();
  for (;;) {
    for (const char* sub : {".vantel", ".tessel"}) {
      // Errors land in `ec` and count as not found, so an unreadable folder does not stop the
      // climb.
      if (fs::is_regular_file(dir / sub / "project.json", ec)) return dir;
    }
    const fs::path parent = dir.parent_path();
    // The root is its own parent, which ends the climb.
    if (parent == dir) return {};
    dir = parent;
  }
}

// The NUL bytes keep the parts apart, so "ab" with "c" and "a" with "bc" hash differently.
// Renaming a project changes its local ids, and settings saved under the old ones are no longer
// found.
std::string localID(std::string_view projectName, std::string_view sharedID) {
  std::string bytes = "vantel project";
  bytes += '\0';
  bytes += projectName;
  bytes += '\0';
  bytes += sharedID;
  return detail::sha256Hex16(bytes);
}

bool repoPath(std::string_view path) {
  // Cleaned already (no "." or ".." element, no repeated or trailing slash), relative, not a
  // home-folder shorthand and free of backslashes.
  return !path.empty() && path.front() != '~' && path.find('\\') == std::string_view::npos &&
         detail::localRelative(path);
}

// "Prod DB (EU)" becomes "prod-db-eu": the space and the bracket give a single dash, and the one
// from the closing bracket is cut at the end. A name without usable characters gives "profile".
// The result need not be unique; exportProfiles adds a number.
std::string slug(std::string_view name) {
  std::string out;
  while (!name.empty() && out.size() < kMaxSlugBytes) {
    const DecodedRune r = DecodeRune(name);
    name.remove_prefix(r.size);
    char32_t c = r.rune;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == 0x212A) c = 'k';  // KELVIN SIGN lower-cases to an ASCII k
    if (c == 0x0130) c = 'i';  // LATIN CAPITAL LETTER I WITH DOT ABOVE lower-cases to i
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "profile" : out;
}

// Compares text only and follows no links; profile() does that. Normalizing first turns "/p/../x"
// into "/x", so it cannot pass as lying below "/p".
bool project::inside(std::string_view path) const {
  if (path.empty()) return true;
  const fs::path p(path);
  if (!p.is_absolute()) return false;
  return detail::within(p.lexically_normal(), dir);
}

}  // namespace vantel::store
