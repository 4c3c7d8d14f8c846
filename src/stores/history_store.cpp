/*
 * Keeps a bounded list of statements per key in memory and mirrors it to one file per key.
 * Operations that need existing entries go through load, which reads the file on the key's first
 * use and serves the cached log after that. New entries go to memory first, then to the file,
 * either as one appended line or by a rewrite from memory. A log whose file could not be read is
 * marked broken: it still takes entries in memory, but its file is not written. An empty folder
 * path turns file work off.
 */
#include "stores/history_store.h"

#include <sodium.h>
#include <unistd.h>

#include <unordered_set>

#include "base/assert.h"
#include "base/text_space.h"
#include "dbclient/sql/typos.h"
#include "stores/history_codec.h"
#include "stores/history_file.h"

namespace vantel::store {

namespace fs = std::filesystem;

namespace {

void Trim(historyLog& log) {
  // `bytes` must equal the sum of the entries' SQL sizes. An emptied log then has 0 bytes, which
  // ends the loop before front() could be called on an empty deque.
  while (log.entries.size() > kHistoryEntriesMax || log.bytes > kHistoryBytesMax) {
    log.bytes -= log.entries.front().SQL.size();
    log.entries.pop_front();
  }
}

void Push(historyLog& log, historyEntry entry) {
  log.bytes += entry.SQL.size();
  log.entries.push_back(std::move(entry));
  Trim(log);
}

void ParseLog(std::string_view data, historyLog& log) {
  // fileBytes counts the whole file, skipped lines included, while fileEntries counts only
  // accepted lines. Neither shrinks when Push trims old entries from memory, since those lines are
  // still in the file.
  log.fileBytes = data.size();
  std::string_view rest = data;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    auto entry = detail::decodeHistoryLine(line);
    if (!entry || !validHistorySQL(entry->SQL) || entry->Status.size() > kHistoryStatusMax) {
      continue;
    }
    ++log.fileEntries;
    Push(log, std::move(*entry));
  }
  // A line cut short by a crash must not get the next line glued to it: rewrite on next add.
  if (!data.empty() && data.back() != '\n') log.fileEntries = kHistoryFileLinesMax;
}

// A legacy label "2006-01-02 15:04:05 / status" gives the time and the status; any other
// label is the status as a whole, with the zero time.
historyEntry LegacyEntry(const historyState& legacy) {
  historyEntry e;
  e.Status = legacy.Label;
  // Only the first " / " splits, and only after a valid time: "2006-01-02 15:04:05 / Error /
  // cancelled" gives the status "Error / cancelled", and a bare "Error / cancelled" stays whole
  // because "Error" is no time.
  const std::size_t cut = legacy.Label.find(" / ");
  if (cut != std::string::npos) {
    if (auto at = parseLocalClock(std::string_view(legacy.Label).substr(0, cut))) {
      e.At = *at;
      e.Status = legacy.Label.substr(cut + 3);
    }
  }
  e.SQL = legacy.Query;
  return e;
}

}  // namespace

std::string historyFileName(std::string_view key) {
  [[maybe_unused]] static const int ready = sodium_init();
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  name.reserve(2 * sizeof hash + 6);
  // Each byte gives two digits, high half first: 0xAF becomes "af". Hashing keeps keys that
  // contain slashes, such as connection paths, within a single file name of fixed length.
  for (unsigned char b : hash) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  name += ".jsonl";
  return name;
}

historyStore openHistoryStore(bool demo) {
  if (demo) return historyStore();
  auto config = configDirectory();
  if (!config) return historyStore();
  return historyStore(*config / "history");
}

workspaceStore historyStore::file(const std::string& key) const {
  return workspaceStore{dir_ / historyFileName(key)};
}

historyLog& historyStore::load(const std::string& key) {
  // A key already in the map is not read again, even after a failed read, so `broken` lasts until
  // the key is removed. std::map keeps references to its elements valid when others are added.
  auto [it, inserted] = logs_.try_emplace(key);
  historyLog& log = it->second;
  if (!inserted || dir_.empty()) return log;
  const workspaceStore f = file(key);
  Status folder = f.privateDirectory();
  Result<std::optional<std::string>> data =
      folder ? detail::readHistoryFile(f.path)
             : Result<std::optional<std::string>>(Fail(folder.error()));
  if (!data) {
    log.broken = true;
    return log;
  }
  if (*data) ParseLog(**data, log);
  return log;
}

Status historyStore::add(const std::string& key, SystemTime at, std::string_view status,
                         std::int64_t rows, double ms, std::string_view sql) {
  historyEntry e{localStamp(at), std::string(status), rows, ms, std::string(sql)};
  return add(key, std::move(e));
}

Status historyStore::add(const std::string& key, historyEntry entry) {
  if (!validHistorySQL(entry.SQL)) return Ok();
  historyLog& log = load(key);
  std::string line;
  if (!dir_.empty() && !log.broken) detail::appendHistoryLine(line, entry);
  // The line is encoded above because this moves the entry away. Pushing before the file work
  // means a rewrite already contains the entry, so it must not be appended as well.
  Push(log, std::move(entry));
  if (dir_.empty() || log.broken) return Ok();
  // With 9,999 lines the new one is appended as number 10,000; the next add computes 10,001 and
  // rewrites. The rewrite leaves at most 5,000 entries, so many appends fit before the next one. A
  // file with a cut last line has its count set to the maximum and takes this path at once.
  if (log.fileEntries + 1 > kHistoryFileLinesMax ||
      log.fileBytes + line.size() > kHistoryFileBytesMax) {
    return rewrite(key, log);
  }
  return append(key, log, line);
}

Status historyStore::append(const std::string& key, historyLog& log, std::string_view line) {
  const workspaceStore f = file(key);
  VANTEL_TRY_STATUS(f.privateDirectory());
  VANTEL_TRY_STATUS(detail::appendHistoryFile(f.path, line));
  ++log.fileEntries;
  log.fileBytes += line.size();
  return Ok();
}

Status historyStore::rewrite(const std::string& key, historyLog& log) {
  std::string bytes;
  for (const historyEntry& e : log.entries) detail::appendHistoryLine(bytes, e);
  VANTEL_TRY_STATUS(file(key).write(bytes));
  // The counters change only after a successful write, and then match the file exactly.
  log.fileEntries = static_cast<std::int64_t>(log.entries.size());
  log.fileBytes = bytes.size();
  return Ok();
}

historyMatches historyStore::search(const std::string& key, std::string_view text) {
  const historyLog& log = load(key);
  historyMatches out;
  out.total = log.entries.size();
  const bool all = TrimSpace(text).empty();
  std::string haystack;
  for (auto it = log.entries.rbegin(); it != log.entries.rend(); ++it) {
    if (!all) {
      // The label is part of the searched text, so a status or a date finds entries too.
      haystack.assign(it->SQL);
      haystack += '\n';
      haystack += it->label();
      if (db::FuzzyTypos(haystack, text) < 0) continue;
    }
    out.entries.push_back(&*it);
  }
  return out;
}

Status historyStore::clear(const std::string& key) {
  historyLog& log = load(key);
  log.entries.clear();
  log.bytes = 0;
  if (log.broken) return Fail(kHistoryNotCleared);
  if (dir_.empty()) return Ok();
  // This writes an empty file instead of deleting it. Its existence keeps importLegacy from
  // bringing the old history back.
  return rewrite(key, log);
}

void historyStore::remove(const std::string& key) {
  logs_.erase(key);
  if (!dir_.empty()) ::unlink(file(key).path.c_str());
}

Status historyStore::importLegacy(const std::string& key,
                                  const std::vector<historyState>& history) {
  if (history.empty()) return Ok();
  if (!dir_.empty()) {
    VANTEL_TRY(bool exists, detail::historyFileExists(file(key).path));
    if (exists) return Ok();
  }
  // The log is taken straight from the map and reset, so the import replaces whatever this key
  // held in memory.
  historyLog& log = logs_[key];
  log = historyLog{};
  for (const historyState& legacy : history) {
    historyEntry e = LegacyEntry(legacy);
    if (validHistorySQL(e.SQL)) Push(log, std::move(e));
  }
  if (dir_.empty()) return Ok();
  return rewrite(key, log);
}

Status historyStore::moveHistory(const std::string& from, const std::string& to) {
  if (from == to || dir_.empty()) return Ok();
  VANTEL_TRY(bool exists, detail::historyFileExists(file(from).path));
  if (!exists) return Ok();
  // Both references stay valid together because the second load does not move the first log. The
  // check for equal keys above ensures that they are two different logs.
  historyLog& moved = load(from);
  historyLog& own = load(to);
  if (moved.broken || own.broken) return Ok();
  // A move cut short after writing `to` left both files: its entries are not added twice.
  std::unordered_set<std::string> held;
  std::string line;
  for (const historyEntry& e : own.entries) {
    line.clear();
    detail::appendHistoryLine(line, e);
    held.insert(line);
  }
  historyLog merged;
  for (historyEntry& e : moved.entries) {
    line.clear();
    detail::appendHistoryLine(line, e);
    // Entries are compared by their encoded line, so all saved fields must match. Only lines
    // already in `to` are skipped; repeats within `from` are kept.
    if (!held.contains(line)) Push(merged, std::move(e));
  }
  // `to`'s entries go last and so count as the newer ones: when the bounds are exceeded, Push
  // drops the moved entries first.
  for (historyEntry& e : own.entries) Push(merged, std::move(e));
  own = std::move(merged);
  VANTEL_TRY_STATUS(rewrite(to, own));
  // This destroys the log that `moved` refers to, so nothing may use it afterwards.
  remove(from);
  return Ok();
}

}  // namespace vantel::store
