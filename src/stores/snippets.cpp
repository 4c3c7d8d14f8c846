/*
 * Loads snippets from two places and edits the personal ones. Load joins a project's query files,
 * read by loadProjectQueries, with the entries loadPersonal takes from snippets.json. Save, Put
 * and Remove differ only in the edit they hand to Change, which takes the lock, reads the current
 * list if asked, applies the edit, encodes the result and writes it. What is stored passes through
 * StoredList and what is read passes through loadPersonal, so both must agree on the format and
 * the limits.
 */
#include "stores/snippets.h"
#include "base/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fmt/format.h>

#include "base/json.h"
#include "base/text.h"
#include "base/text_space.h"
#include "dbclient/sql/unicode_tables.h"
#include "stores/private_file.h"

namespace vantel::store::snippets {

namespace fs = std::filesystem;

namespace {

constexpr ErrorKind kNotRegular{"snippets file must be a regular file, not a symlink"};
constexpr ErrorKind kTooLarge{"snippets file is too large"};
constexpr ErrorKind kInvalidJSON{"snippets file is invalid JSON"};
constexpr ErrorKind kNoConfigDir{"config directory is empty"};
constexpr ErrorKind kRefuseOverwrite{"refusing to overwrite non-regular or symlink snippets file"};

Error SystemError(std::string_view op, const fs::path& path, int err) {
  return Error(fmt::format("{} {}: {}", op, path.string(), std::strerror(err)));
}

// Up to `limit` bytes of an open file.
Result<std::string> ReadUpTo(int fd, const fs::path& path, std::size_t limit) {
  // Callers pass their limit plus one: a result longer than the limit then proves the file is too
  // large, without reading the rest of it.
  std::string data(limit, '\0');
  std::size_t have = 0;
  while (have < limit) {
    ssize_t n = ::read(fd, data.data() + have, limit - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("read", path, errno));
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  data.resize(have);
  return data;
}

// Opens a regular file without following links; nothing for anything else at the path.
Result<int> OpenRegular(const fs::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat below then
  // refuses it. O_NOFOLLOW makes a link in the last path component fail with ELOOP.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return Fail(kNotRegular);
    return Fail(SystemError("open", path, errno));
  }
  struct stat st;
  // Checks the opened descriptor, not the path, because the path may have come to name something
  // else since the caller's lstat.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail(kNotRegular);
  }
  return fd;
}

std::string Lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    // At least one byte is consumed per round, so the loop ends even if a decode reports size 0.
    const std::size_t n = std::max<std::size_t>(d.size, 1);
    // A byte that is not valid UTF-8 is copied unchanged, so two names differing only in such
    // bytes keep different keys. A real U+FFFD in the text is three bytes long and takes the other
    // branch.
    if (d.rune == kRuneError && n == 1) {
      out += s[0];
    } else {
      AppendRune(out, db::lowerRune(d.rune));
    }
    s.remove_prefix(n);
  }
  return out;
}

// The names in a folder in byte order; none for a missing folder.
Result<std::vector<std::string>> ListNames(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    if (errno == ENOENT) return std::vector<std::string>{};
    return Fail(SystemError("open", dir, errno));
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it must
  // be zero before the loop.
  errno = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // Saved before closedir, which may overwrite errno.
  const int err = errno;
  ::closedir(d);
  if (err != 0) return Fail(SystemError("readdirent", dir, err));
  std::sort(names.begin(), names.end());
  return names;
}

// The shared snippet a query file gives, or nothing when the file is unusable.
std::optional<Snippet> QueryFile(const fs::path& path, const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a linked query file is skipped here, as is one over 64 KiB,
  // before anything is opened.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxSQLBytes) {
    return std::nullopt;
  }
  auto fd = OpenRegular(path);
  if (!fd) return std::nullopt;
  UniqueFd owned(*fd);
  // The file may have grown since lstat. Reading up to 65,537 bytes lets the next line notice that
  // instead of returning cut-off SQL.
  auto text = ReadUpTo(owned.get(), path, kMaxSQLBytes + 1);
  if (!text || text->size() > kMaxSQLBytes || !ValidUTF8(*text)) return std::nullopt;
  std::string_view sql = TrimSpace(*text);
  if (sql.empty()) return std::nullopt;
  // The caller only passes names ending in .sql in some letter case, so a period is always found.
  // The last one counts: "report.v2.SQL" gets the name "report.v2" and the id
  // "shared:report.v2.SQL".
  const std::size_t dot = name.rfind('.');
  return Snippet{"shared:" + name, name.substr(0, dot), "", std::string(sql), true};
}

// Null counts as an empty string. Any other type throws, which loadPersonal turns into
// kInvalidJSON for the whole file, not just for this entry.
std::string Member(const Json& v) {
  if (v.is_null()) return {};
  if (!v.is_string()) throw std::invalid_argument("snippet fields must be strings");
  return v.get<std::string>();
}

// The entries of a snippets.json, as stored.
std::vector<Snippet> DecodeEntries(const Json& doc) {
  std::vector<Snippet> out;
  // A null document, and a missing or null "snippets" member, mean no snippets. StoredList writes
  // null for an empty list, so this case must stay accepted.
  if (doc.is_null()) return out;
  if (!doc.is_object()) throw std::invalid_argument("the file must hold a JSON object");
  auto it = doc.find("snippets");
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_array()) throw std::invalid_argument("\"snippets\" must be an array");
  for (const Json& e : *it) {
    if (e.is_null()) continue;
    if (!e.is_object()) throw std::invalid_argument("a snippet must be an object");
    Snippet s;
    for (const auto& [key, value] : e.items()) {
      if (key == "id")
        s.ID = Member(value);
      else if (key == "name")
        s.Name = Member(value);
      else if (key == "description")
        s.Description = Member(value);
      else if (key == "sql")
        s.SQL = Member(value);
    }
    out.push_back(std::move(s));
  }
  return out;
}

// The decoder's message without its "[json.exception...] " prefix.
std::string DecoderText(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with('[')) {
    const std::size_t end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// The personal snippets a save stores, in the stored form; fails on an SQL over 64 KiB.
Result<Json> StoredList(const std::vector<Snippet>& list) {
  Json out = Json::array();
  for (const Snippet& s : list) {
    // Counts entries already accepted, so shared and blank ones in the list do not use up the 200.
    if (out.size() == kMaxSnippets) break;
    if (s.Shared) continue;
    const std::string_view name = TrimSpace(s.Name);
    const std::string_view sql = TrimSpace(s.SQL);
    if (name.empty() || sql.empty()) continue;
    // Measured after trimming, so surrounding white space does not count: exactly 65,536 bytes is
    // accepted, one more fails the whole save.
    if (sql.size() > kMaxSQLBytes) {
      return Fail(
          fmt::format("snippet {} exceeds the {} KiB limit", Quote(name), kMaxSQLBytes >> 10));
    }
    Json e = Json::object();
    // The fallback is the trimmed name, the same id Put gives an entry that has none.
    e["id"] = s.ID.empty() ? std::string(name) : s.ID;
    e["name"] = std::string(name);
    if (!s.Description.empty()) e["description"] = s.Description;
    e["sql"] = std::string(sql);
    out.push_back(std::move(e));
  }
  if (out.empty()) return Json(nullptr);
  return out;
}

// The file's bytes for `list`: version 1, indented, one final newline.
Result<std::string> Encoded(const std::vector<Snippet>& list) {
  VANTEL_TRY(Json stored, StoredList(list));
  Json doc = Json::object();
  doc["version"] = 1;
  doc["snippets"] = std::move(stored);
  std::string bytes = GoJSONIndent(doc);
  bytes += '\n';
  // A file the next load would refuse as too large would hide every snippet it holds.
  if (bytes.size() > kMaxFileBytes) return Fail(kTooLarge);
  return bytes;
}

// Under the file's lock: reads the personal snippets as they are on disk (unless `readFirst`
// is false: a replacement of the whole list), lets `change` edit them and writes the result, which
// becomes `merged` (with the stored ids filled in). Another window's save that came first is kept.
Status Change(const fs::path& configDir, const std::function<Status(std::vector<Snippet>&)>& change,
              bool readFirst, std::vector<Snippet>* merged) {
  if (configDir.empty()) return Fail(kNoConfigDir);
  const fs::path target = configDir / "snippets.json";
  // Held until the function returns, so the read, the edit, the write and the final read form one
  // step for other holders of the lock. Reading before taking it could lose another window's save.
  VANTEL_TRY(storeLock held, storeLock::acquire(target));
  struct stat st;
  // Needed here because a full replacement skips loadPersonal and its own check for regular files.
  // A missing file passes, and the write creates it.
  if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return Fail(kRefuseOverwrite);
  std::vector<Snippet> list;
  if (readFirst) {
    // A file that cannot be read or decoded ends the change here, so Put and Remove do not
    // overwrite it with a list lacking its entries.
    VANTEL_TRY(list, loadPersonal(target));
  }
  VANTEL_TRY_STATUS(change(list));
  // The whole text is built and measured before the write, so an oversized snippet or file fails
  // with the old file still in place.
  VANTEL_TRY(std::string bytes, Encoded(list));
  VANTEL_TRY_STATUS(workspaceStore{target}.write(bytes));
  if (merged != nullptr) {
    // Read back instead of returning `list`, because StoredList trims text, drops blank entries
    // and fills in ids.
    VANTEL_TRY(*merged, loadPersonal(target));
  }
  return Ok();
}

}  // namespace

std::string lowerName(std::string_view name) { return Lower(name); }

Result<std::vector<Snippet>> loadProjectQueries(const fs::path& dir) {
  VANTEL_TRY(std::vector<std::string> names, ListNames(dir));
  std::vector<Snippet> out;
  for (const std::string& name : names) {
    const fs::path path = dir / name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (!Lower(name).ends_with(".sql")) continue;
    // The cap applies before the sort by name, so it keeps the first 200 usable files in byte
    // order of their file names. Unusable files do not count.
    if (out.size() == kMaxSnippets) break;
    if (auto s = QueryFile(path, name)) out.push_back(std::move(*s));
  }
  std::vector<std::string> keys;
  // Sorts indexes against keys computed once, so names are not lowered again at each comparison
  // and each snippet moves only once.
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    keys.push_back(Lower(out[i].Name));
    order[i] = i;
  }
  // Stable, so names that differ only in case keep their file-name order: "A.sql" stays before
  // "a.sql".
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<Snippet> sorted;
  sorted.reserve(out.size());
  for (std::size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

Result<std::vector<Snippet>> loadPersonal(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::vector<Snippet>{};
    return Fail(SystemError("lstat", path, errno));
  }
  if (!S_ISREG(st.st_mode)) return Fail(kNotRegular);
  VANTEL_TRY(int raw, OpenRegular(path));
  UniqueFd fd(raw);
  VANTEL_TRY(std::string text, ReadUpTo(fd.get(), path, kMaxFileBytes + 1));
  if (text.size() > kMaxFileBytes) return Fail(kTooLarge);
  std::vector<Snippet> stored;
  try {
    // Parsing throws on malformed text, and an empty file counts as malformed; only a missing file
    // means no snippets.
    stored = DecodeEntries(Json::parse(text));
  } catch (const std::exception& e) {
    return Fail(Error::Of(kInvalidJSON, "snippets file is invalid JSON: " + DecoderText(e)));
  }
  std::vector<Snippet> out;
  for (Snippet& s : stored) {
    if (out.size() == kMaxSnippets) break;
    if (TrimSpace(s.Name).empty() || TrimSpace(s.SQL).empty()) continue;
    // Gives entries stored without an id one that Put and Remove can match; the next change writes
    // it to the file.
    if (s.ID.empty()) s.ID = s.Name;
    out.push_back(std::move(s));
  }
  return out;
}

Result<std::vector<Snippet>> Load(const fs::path& configDir, const fs::path& projectDir) {
  std::vector<Snippet> out;
  if (!projectDir.empty()) {
    fs::path queries = projectDir / ".vantel" / "queries";
    struct stat st;
    // stat follows links, so the queries folder itself may be a link. If neither folder exists,
    // ListNames returns no names and the load goes on.
    if (::stat(queries.c_str(), &st) != 0) queries = projectDir / ".tessel" / "queries";
    VANTEL_TRY(out, loadProjectQueries(queries));
  }
  if (!configDir.empty()) {
    // Each source has its own cap, so the joined list can hold up to 400 snippets.
    VANTEL_TRY(std::vector<Snippet> personal, loadPersonal(configDir / "snippets.json"));
    for (Snippet& s : personal) out.push_back(std::move(s));
  }
  return out;
}

Status Save(const fs::path& configDir, const std::vector<Snippet>& list) {
  // Passing false skips reading the old list, so this also replaces a snippets.json whose JSON is
  // invalid.
  return Change(
      configDir,
      [&](std::vector<Snippet>& stored) {
        stored = list;
        return Ok();
      },
      false, nullptr);
}

Result<std::vector<Snippet>> Put(const fs::path& configDir, const Snippet& snippet) {
  std::vector<Snippet> merged;
  VANTEL_TRY_STATUS(Change(
      configDir,
      [&](std::vector<Snippet>& stored) {
        Snippet entry = snippet;
        if (entry.ID.empty()) entry.ID = std::string(TrimSpace(entry.Name));
        // Matches by id alone, so an entry put under a known id but with a new name is a rename
        // and keeps its place in the list.
        auto same = std::find_if(stored.begin(), stored.end(),
                                 [&](const Snippet& s) { return s.ID == entry.ID; });
        if (same != stored.end()) {
          *same = std::move(entry);
        } else {
          stored.push_back(std::move(entry));
        }
        return Ok();
      },
      true, &merged));
  return merged;
}

Result<std::vector<Snippet>> Remove(const fs::path& configDir, std::string_view id) {
  std::vector<Snippet> merged;
  VANTEL_TRY_STATUS(Change(
      configDir,
      [&](std::vector<Snippet>& stored) {
        // When no id matches, the unchanged list is still written, which creates snippets.json if
        // there was none.
        std::erase_if(stored, [&](const Snippet& s) { return s.ID == id; });
        return Ok();
      },
      true, &merged));
  return merged;
}

}  // namespace vantel::store::snippets
