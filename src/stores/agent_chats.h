// The agent's saved chats: agent-chats.json in the configuration folder, keyed by connection
// key (a profile id, or "locator:" and the saved connection path), at most 50 chats per key and
// 100 keys, the most recently saved first. Nothing is kept in memory: every operation reads
// the whole file again. Used on the UI thread only; each change holds the file's advisory lock
// across its read and write, so two windows saving chats keep both.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "stores/private_file.h"
#include "stores/time_stamp.h"

namespace vantel::store {

inline constexpr ErrorKind kChatsUnreadable{
    "saved agent chats could not be read; move or remove agent-chats.json to save chats again"};
inline constexpr ErrorKind kChatsDemo{"chats are not saved in demo mode"};

inline constexpr std::size_t kChatsPerKey = 50;
inline constexpr std::size_t kChatKeys = 100;
inline constexpr std::size_t kStepInputMax = 4096;
inline constexpr std::size_t kStepSummaryMax = 240;
inline constexpr std::size_t kChatTitleMax = 80;

// One tool step of a saved turn.
struct savedStep {
  std::string Tool;
  std::string Input;    // at most 4096 bytes plus "..."
  std::string Summary;  // at most 240 bytes plus "..."
  bool Failed = false;
};

// One saved chat.
struct savedChat {
  std::string ID;        // 16 lower-case hex digits (newChatID)
  std::string Title;     // chatTitle of the first question
  std::string Provider;  // the display name of the model provider
  timeStamp Updated;     // when it was saved
  // The agent core's exchanges as their JSON objects, oldest first; the store never looks
  // inside them.
  std::vector<Json> Turns;
  std::vector<std::vector<savedStep>> Steps;  // per turn, its tool steps
  bool Open = false;                          // the chat open in the agent panel
  std::string Pending;                        // a question not yet answered
};

using chatMap = std::map<std::string, std::vector<savedChat>>;

// The chat store. A store without a file (demo mode, or no configuration folder) saves
// nothing: `list` fails with "chats are not saved in demo mode", the changes do nothing.
class chatStore {
 public:
  chatStore() = default;  // the store without a file
  // agent-chats.json in `configDir` (the program's configuration folder).
  explicit chatStore(const std::filesystem::path& configDir)
      : file_(workspaceStore{configDir / "agent-chats.json"}) {}

  [[nodiscard]] bool saves() const { return file_.has_value(); }

  [[nodiscard]] Result<std::vector<savedChat>> list(const std::string& key) const;
  // Puts the chat first in its key's list, or removes it when it has no turn and no pending
  // question.
  [[nodiscard]] Status save(const std::string& key, const savedChat& chat) const;
  // Marks the chat with `id` open and every other chat of the key closed.
  [[nodiscard]] Status setOpen(const std::string& key, std::string_view id) const;
  // Removes the key's chat with `id`; nothing is written when the key has no such chat.
  [[nodiscard]] Status remove(const std::string& key, std::string_view id) const;
  [[nodiscard]] Status clear(const std::string& key) const;

  // The whole map, and writing it back. Failures to read give kChatsUnreadable.
  [[nodiscard]] Result<chatMap> load() const;
  [[nodiscard]] Status write(const chatMap& chats) const;

 private:
  std::optional<workspaceStore> file_;
};

// The store of this run; without a file when the configuration folder cannot be found.
[[nodiscard]] chatStore openChatStore();

// The saved form of one tool step; `compactSteps` maps a turn's steps with it.
[[nodiscard]] savedStep compactStep(std::string_view tool, std::string_view input,
                                    std::string_view summary, bool ok);

// The saved steps of a turn, from the agent core's step records (any type with the members
// Tool, Input, Summary and OK): inputs cut to 4096 bytes and summaries to 240, "..." added.
template <typename Steps>
[[nodiscard]] std::vector<savedStep> compactSteps(const Steps& steps) {
  std::vector<savedStep> out;
  for (const auto& s : steps) out.push_back(compactStep(s.Tool, s.Input, s.Summary, s.OK));
  return out;
}

// 8 secure random bytes as 16 lower-case hex digits.
[[nodiscard]] std::string newChatID();

// The question with white space collapsed; past 80 bytes its first 77 bytes (no character cut)
// and "...".
[[nodiscard]] std::string chatTitle(std::string_view question);

}  // namespace vantel::store
