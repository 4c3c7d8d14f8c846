// The agent's notes about each connection: agent-notes.json in the configuration folder, keyed
// by connection key, each key a list of note texts; a key without notes is absent. Reached from
// the UI thread and from agent turns running in background tasks, so every call holds the
// store's lock, and a change also the file's lock (two windows share it), for its whole
// read-modify-write.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "stores/private_file.h"

namespace vantel::store {

inline constexpr ErrorKind kNotesUnreadable{
    "saved agent notes could not be read; move or remove agent-notes.json to save notes again"};
inline constexpr ErrorKind kNotesDemo{"notes are not saved in demo mode"};

using noteMap = std::map<std::string, std::vector<std::string>>;

// The note store; thread-safe. A store without a file (demo mode, or no configuration folder)
// gives no notes and refuses to save them with "notes are not saved in demo mode".
class noteStore {
 public:
  noteStore() = default;  // the store without a file
  // agent-notes.json in `configDir` (the program's configuration folder).
  explicit noteStore(const std::filesystem::path& configDir)
      : file_(workspaceStore{configDir / "agent-notes.json"}) {}

  [[nodiscard]] bool saves() const { return file_.has_value(); }

  [[nodiscard]] Result<std::vector<std::string>> get(const std::string& key) const;
  // Replaces the key's notes; an empty list removes the key.
  [[nodiscard]] Status set(const std::string& key, std::vector<std::string> notes) const;

  // The whole map (not under the lock). Failures give kNotesUnreadable.
  [[nodiscard]] Result<noteMap> all() const;

 private:
  std::optional<workspaceStore> file_;
  mutable std::mutex mu_;
};

// The store of this run; without a file when the configuration folder cannot be found.
[[nodiscard]] std::unique_ptr<noteStore> openNoteStore();

}  // namespace vantel::store
