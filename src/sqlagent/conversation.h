// The chat of one tab's agent: its exchanges, the notes the application recorded since the last
// answer, and the provider and access level of the last completed turn. Run answers one question
// end to end on a task of the caller's choosing; Note, Exchanges, NeedsReview and Preview may be
// called from the UI thread meanwhile. The lock is never held while the provider works.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/json.h"
#include "dbclient/core/workspace.h"
#include "sqlagent/prompt.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/records.h"

namespace vantel::agent {

inline constexpr size_t kQuestionBytes = 4096;
inline constexpr size_t kMessageBytes = 262'144;  // every message text of a turn together
inline constexpr Duration kTurnTime = std::chrono::seconds(300);
inline constexpr size_t kAnswerBytes = 32'768;
inline constexpr size_t kPendingNotes = 8;
inline constexpr size_t kExchangesKept = 8;
inline constexpr size_t kExchangeBytes = 65'536;  // the JSON array of the exchanges kept
inline constexpr size_t kProvenanceBytes = 2048;

// One question and its answer; its JSON form is the element of saved chats.
struct Exchange {
  std::string Question;             // "question"
  WorkspaceContext Context;         // "workspace_context", always written
  std::vector<std::string> Notes;   // "notes", left out when empty
  std::string Answer;               // "answer", as recorded after clipping
  std::string Sent;                 // "sent": the question message as sent; may be empty
  std::optional<Provenance> Basis;  // "provenance", left out when absent

  [[nodiscard]] Json ToJSON() const;
  // The exchange of a saved chat's element; members of the wrong type read as empty.
  [[nodiscard]] static Exchange FromJSON(const Json& value);

  friend bool operator==(const Exchange&, const Exchange&) = default;
};

class Conversation {
 public:
  Conversation() = default;  // an empty chat
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // A chat reopened from saved exchanges, without pending notes or review state: all of them
  // are its transcript, and the newest that fit the model's window are its history.
  [[nodiscard]] static std::shared_ptr<Conversation> Resume(const std::vector<Exchange>& turns);

  // Answers one question and records the exchange. A failed or cancelled turn changes nothing,
  // so the same question can be asked again with the same notes. The turn has 300 s of working
  // time, not counting the time an approval waits for the user.
  [[nodiscard]] Status Run(const vantel::Context& ctx, Provider& provider, db::Workspace* w,
                           std::string_view question, Access access, const Privacy& privacy,
                           const Oversight& oversight, int limit, const WorkspaceContext& context,
                           Memory memory, const UpdateFunc& update);

  // Records what the user did since the last answer; a ninth pending note is dropped.
  void Note(std::string text);
  // The history the model is sent: the newest exchanges, at most 8 and 64 KiB of JSON.
  [[nodiscard]] std::vector<Exchange> Exchanges() const;
  // Every exchange of the chat as the user saw it, oldest first; what a saved chat keeps.
  [[nodiscard]] std::vector<Exchange> Transcript() const;
  // Whether the next question should be shown to the user before it goes out: always, unless
  // the last completed turn ran with this provider configuration and access level.
  [[nodiscard]] bool NeedsReview(const Provider& provider, Access access) const;
  // The messages Run would send now, as "[role]\n" and the text of each.
  [[nodiscard]] std::string Preview(std::string_view question, Access access,
                                    const WorkspaceContext& context, const Memory& memory) const;
  // The access level of the last completed turn.
  [[nodiscard]] Access Reviewed() const;

 private:
  struct built {
    std::vector<Message> messages;
    std::string sent;  // the question message without the prefix
  };
  // The history, then the question message, with the shared context and saved notes in front
  // of the first message. Called with the lock held.
  [[nodiscard]] built messages(std::string_view question, Access access,
                               const std::vector<std::string>& notes,
                               const WorkspaceContext& context, const Memory& memory) const;
  // The question message. Called with the lock held.
  [[nodiscard]] std::string current(std::string_view question, Access access,
                                    const std::vector<std::string>& notes,
                                    const WorkspaceContext& context) const;
  // Appends the exchange, consumes the notes it sent, and trims the history. Lock held.
  void remember(Exchange exchange, size_t notesSent);
  // Drops the oldest exchanges of the history until it fits the model's window. Lock held.
  void trim();

  mutable std::mutex mu_;
  std::vector<Exchange> turns_;       // the history sent to the model
  std::vector<Exchange> transcript_;  // every exchange, never trimmed
  std::vector<std::string> notes_;
  Access reviewed_;
  std::string reviewedBy_;
};

}  // namespace vantel::agent
