/*
 * Keeps lists of texts per key in one JSON file and decodes the whole file on each lookup, so
 * nothing is cached between calls. A change decodes the map, edits one key and writes the whole
 * map back. Text that does not decode ends the change before the write, so the file stays as it
 * was.
 */
#include "stores/agent_notes.h"

#include "base/json.h"

namespace vantel::store {

namespace {

constexpr std::uint64_t kNotesReadMax = 16u << 20;

// Null stands for an empty list or text; any other type than the expected one fails.
std::optional<noteMap> Decode(const std::string& text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  noteMap out;
  if (doc.is_null()) return out;
  if (!doc.is_object()) return std::nullopt;
  for (const auto& [key, list] : doc.items()) {
    if (list.is_null()) continue;
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> notes;
    for (const Json& note : list) {
      if (note.is_null()) {
        // A null note becomes an empty text instead of being dropped: ["a", null] gives two notes,
        // "a" and "".
        notes.emplace_back();
      } else if (note.is_string()) {
        notes.push_back(note.get<std::string>());
      } else {
        return std::nullopt;
      }
    }
    if (!notes.empty()) out[key] = std::move(notes);
  }
  return out;
}

}  // namespace

std::unique_ptr<noteStore> openNoteStore() {
  auto config = configDirectory();
  if (!config) return std::make_unique<noteStore>();
  return std::make_unique<noteStore>(*config);
}

Result<noteMap> noteStore::all() const {
  if (!file_) return noteMap{};
  auto text = file_->read(kNotesReadMax);
  if (!text) return Fail(Error::Of(kNotesUnreadable, kNotesUnreadable.name, text.error()));
  if (!*text) return noteMap{};
  auto notes = Decode(**text);
  if (!notes) return Fail(kNotesUnreadable);
  return std::move(*notes);
}

Result<std::vector<std::string>> noteStore::get(const std::string& key) const {
  if (!file_) return std::vector<std::string>{};
  std::lock_guard lock(mu_);
  // all() takes no lock of its own: mu_ is not recursive, so locking it there as well would
  // deadlock get and set.
  VANTEL_TRY(noteMap notes, all());
  auto it = notes.find(key);
  if (it == notes.end()) return std::vector<std::string>{};
  return std::move(it->second);
}

Status noteStore::set(const std::string& key, std::vector<std::string> notes) const {
  if (!file_) return Fail(kNotesDemo);
  std::lock_guard lock(mu_);
  // The file's own lock keeps another window's change between the read and the write.
  VANTEL_TRY(storeLock held, storeLock::acquire(file_->path));
  VANTEL_TRY(noteMap map, all());
  if (notes.empty()) {
    // Erasing an absent key changes nothing, but the map is still written back.
    map.erase(key);
  } else {
    map[key] = std::move(notes);
  }
  Json doc = Json::object();
  for (const auto& [k, list] : map) doc[k] = list;
  return file_->write(GoJSON(doc));
}

}  // namespace vantel::store
