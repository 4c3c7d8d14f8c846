/*
 * Turns a numeric purpose into the options of a file dialog, and separately reads or replaces the
 * database name in a connection URL. pickOptions starts from the fixed entry in purposeOf, then
 * adjusts the start path and filter order from the caller's text. The URL functions rely on the
 * shared parser to accept the locator, but the replacement edits the original text. Nothing here
 * keeps state between calls.
 */
#include "app/loop/pick_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/home.h"
#include "base/text.h"
#include "dbclient/drivers/config.h"

namespace vantel::app {
namespace {

namespace fp = desktop::filepicker;

std::string trimmed(std::string_view s) {
  size_t first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(first, last - first + 1));
}

// The unsigned char parameter matters: tolower is undefined for negative values, which plain char
// can yield for non-ASCII bytes.
std::string lower(std::string s) {
  std::ranges::transform(s, s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

struct purpose {
  int mode;
  const char* title;
  std::vector<fp::Filter> filters;
};

const std::vector<fp::Filter> kCertificates = {{"Certificate files", {"pem", "crt", "cer"}}};

std::optional<purpose> purposeOf(int p) {
  switch (p) {
    case 1:
      return purpose{fp::kOpenFile,
                     "Select SQLite database",
                     {{"SQLite databases", {"sqlite", "sqlite3", "db"}}}};
    case 2:
      return purpose{fp::kOpenFile, "Open SQL file", {{"SQL files", {"sql"}}}};
    case 3:
      return purpose{fp::kSaveFile, "Save SQL draft", {{"SQL files", {"sql"}}}};
    case 4:
      return purpose{fp::kOpenFile, "Select CSV file", {{"CSV files", {"csv", "tsv", "txt"}}}};
    case 5:
      // pickOptions picks from this list by position, so reordering or inserting a filter means
      // changing the indexes there too.
      return purpose{fp::kSaveFile,
                     "Choose export output file",
                     {{"CSV files", {"csv"}},
                      {"JSON files", {"json"}},
                      {"SQL files", {"sql"}},
                      {"Excel workbooks", {"xlsx"}}}};
    case 6:
      return purpose{fp::kChooseFolder, "Select project folder", {}};
    case 7:
      return purpose{fp::kOpenFile, "Select SSH private key", {}};
    case 8:
      return purpose{fp::kOpenFile, "Select CA certificate", kCertificates};
    case 9:
      return purpose{fp::kOpenFile, "Select client certificate", kCertificates};
    case 10:
      return purpose{
          fp::kOpenFile, "Select client private key", {{"Private key files", {"pem", "key"}}}};
    case 11:
      return purpose{fp::kSaveFile,
                     "Choose backup output file",
                     {{"SQL dump files", {"sql"}}, {"SQLite databases", {"sqlite", "db"}}}};
    case 12:
      return purpose{fp::kOpenFile,
                     "Choose a dump or database file to restore",
                     {{"Dumps and database files",
                       {"sql", "dump", "backup", "tar", "sqlite", "sqlite3", "db"}}}};
    default:
      return std::nullopt;
  }
}

}  // namespace

// An unknown purpose gives no options. The format hint is trimmed and lowercased before
// comparison, and affects purposes 5 and 11 only.
std::optional<fp::Options> pickOptions(int p, std::string_view current, std::string_view format) {
  std::optional<purpose> found = purposeOf(p);
  if (!found) return std::nullopt;
  fp::Options o;
  o.Mode = found->mode;
  o.Title = found->title;
  o.DefaultPath = trimmed(current);
  o.Filters = std::move(found->filters);
  const std::string hint = lower(trimmed(format));
  // Only a blank path gets this default. The error_code overload reports a failed lookup as false
  // instead of throwing, so the path then stays empty.
  if (p == 7 && o.DefaultPath.empty()) {
    std::string home = homeDirectory();
    std::error_code ec;
    if (!home.empty() && std::filesystem::is_directory(home + "/.ssh", ec))
      o.DefaultPath = home + "/.ssh";
  }
  if (p == 5) {
    // The matching filter trades places with the first: " JSON " becomes "json", gives 1, and the
    // order turns into JSON, CSV, SQL, Excel. An unrecognised hint gives 0, a swap with itself
    // that changes nothing.
    size_t first = hint == "json" ? 1 : hint == "insert" ? 2 : hint == "xlsx" ? 3 : 0;
    std::swap(o.Filters[0], o.Filters[first]);
  }
  if (p == 11 && hint == "sqlite") std::swap(o.Filters[0], o.Filters[1]);
  return o;
}

Result<std::string> switchURLDatabase(std::string_view url, std::string_view name) {
  if (trimmed(name).empty()) return Fail("enter a database name");
  // The limit counts bytes, and a name of exactly kMaxDatabaseName is already refused. The
  // explicit length 3 keeps the leading NUL in the searched set; without it the view would be
  // empty.
  if (name.size() >= kMaxDatabaseName || !ValidUTF8(name) ||
      name.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
    return Fail("invalid or oversized database name");
  constexpr const char* kNoSwitch = "cannot switch database on this connection locator";
  // The parse result only decides whether a switch is possible; the pieces of the new URL come
  // from the input, so its authority, query and fragment stay as written.
  auto parsed = db::parseConnectionURL(url);
  size_t scheme = url.find("://");
  if (!parsed || parsed->Scheme.empty() || parsed->Host.empty() || scheme == std::string_view::npos)
    return Fail(kNoSwitch);
  // The path runs from the first "/" after the authority to the query or fragment.
  size_t authorityEnd = url.find_first_of("/?#", scheme + 3);
  // With no delimiter the end becomes the text's size, since substr throws for npos but returns an
  // empty tail at size.
  if (authorityEnd == std::string_view::npos) authorityEnd = url.size();
  size_t pathEnd = url.find_first_of("?#", authorityEnd);
  if (pathEnd == std::string_view::npos) pathEnd = url.size();
  std::string out(url.substr(0, authorityEnd));
  out += "/";
  out += db::urlEscape(name);
  out += url.substr(pathEnd);
  return out;
}

// An empty result can mean either a locator that failed to parse or one whose parsed database is
// empty.
std::string urlDatabaseName(std::string_view url) {
  auto parsed = db::parseConnectionURL(url);
  return parsed ? parsed->Database : std::string();
}

}  // namespace vantel::app
