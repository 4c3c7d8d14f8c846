// The one interface every model service sits behind, the messages it receives, and the pieces
// the HTTP providers share with the turn runner: the stepper seam, tool calls and their outputs,
// and the classification of failed HTTP exchanges.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/http_client.h"
#include "sqlagent/records.h"

namespace vantel::agent {

struct Toolbox;

// One message of the history: Role "user" or "assistant". The list a provider receives
// alternates, starts with "user" and ends with the current question; the system prompt is never
// a message.
struct Message {
  std::string Role;
  std::string Text;
};

// Receives one progress report; an error from it stops the turn and is what Turn returns. It may
// be called from more than one task (an outside agent's tool requests), so it must be safe so.
using UpdateFunc = std::function<Status(const Update&)>;

// Ignores the update and returns no error.
[[nodiscard]] const UpdateFunc& noUpdate();

class Provider {
 public:
  virtual ~Provider() = default;
  // Answers one question with the toolbox's tools (none when `toolbox` is null), reporting
  // through `update`. The answer counts only without an error; a blank one counts as none.
  [[nodiscard]] virtual Result<std::string> Turn(const Context& ctx, std::string_view system,
                                                 const std::vector<Message>& messages,
                                                 Toolbox* toolbox, const UpdateFunc& update) = 0;
  // The identity of this configuration: a chat shows the user its next question again when it
  // changes. The model is never part of it. By default the provider type's name.
  [[nodiscard]] virtual std::string providerName() const;
};

// The address without its trailing slashes, as identities write it.
[[nodiscard]] std::string_view baseIdentity(std::string_view base);

// The provider that stands for one that could not be built: every turn returns that error.
[[nodiscard]] std::unique_ptr<Provider> failedProvider(Error why);

// One tool call the model asked for.
struct toolCall {
  std::string ID;         // echoed with the call's result
  std::string Name;       // as the model wrote it
  std::string Arguments;  // JSON object text, possibly empty
};

// The result of one tool call as the conversation carries it. The runner makes it and the
// stepper keeps the very object in its history, so a later compaction changes what the next
// requests send: encode `text` whenever a body is built, never a copy taken earlier.
struct toolOutput {
  std::string text;     // what the model receives when the history is next sent
  bool error = false;   // the result is a tool error
  std::string summary;  // the compact replacement
  // The current text as one JSON string.
  [[nodiscard]] Json MarshalJSON() const { return Json(text); }
};
using toolOutputRef = std::shared_ptr<toolOutput>;

// A failed model request: the error the user reads, and whether the runner may try again
// (after the wait the server asked for; zero when it named none).
struct stepFailure {
  Error err;
  bool retryable = false;
  Duration after{0};
};

// One reply of the model: its text and its tool calls in the model's order.
struct stepReply {
  std::string text;
  std::vector<toolCall> calls;
};

// One provider's request state for one turn, in its API's shape; used by one task.
class stepper {
 public:
  virtual ~stepper() = default;
  // Appends one result entry per call, in order, each holding the output object itself.
  virtual void results(const std::vector<toolCall>& calls,
                       const std::vector<toolOutputRef>& outputs) = 0;
  // Sends one request with the whole history and streams the reply through `update`; `last`
  // forbids tool use where the API can. A failed HTTP exchange comes back through httpFailure.
  [[nodiscard]] virtual std::expected<stepReply, stepFailure> step(const Context& ctx, bool last,
                                                                   const UpdateFunc& update) = 0;
};

// Statuses 429, 500, 502, 503, 504 and 529 may be retried, after the seconds of a positive
// decimal "Retry-After" (a date counts as none); every other status is final.
[[nodiscard]] stepFailure httpFailure(const HttpResponseHead& head, Error err);

// Tool output bytes a turn carries to a model service on the network, and to a server on this
// computer.
inline constexpr size_t kOutputBudget = 196'608;
inline constexpr size_t kLocalOutputBudget = 32'768;

// Runs one turn over the stepper: at most 40 requests, each followed by its tool calls through
// the toolbox (none offered when it is null), until a reply without calls. The answer is the
// trimmed texts of the replies, a blank line between two. The budget bounds the tool output the
// history carries; older outputs are replaced by summaries to stay within it.
[[nodiscard]] Result<std::string> runTurn(const Context& ctx, stepper& s, Toolbox* toolbox,
                                          size_t budget, const UpdateFunc& update);

// A model server's address may be https, or plain http only to this computer ("localhost" in
// any case, 127.0.0.0/8 or ::1); the key would otherwise cross the network in clear.
[[nodiscard]] Status checkModelAddress(std::string_view url);

// The host of an absolute URL without user, port or brackets; empty when there is none.
[[nodiscard]] std::string_view hostOf(std::string_view url);
// The host of an absolute URL with its port, as written there, without user; empty when none.
[[nodiscard]] std::string_view hostPortOf(std::string_view url);
// Whether the host is this computer: "localhost" in any case, 127.0.0.0/8 or ::1.
[[nodiscard]] bool loopbackHost(std::string_view host);

// The process's shared client of the model services: no time limit of its own (the turn's
// context bounds every request), no redirects, and a body limit above the readers' own.
[[nodiscard]] const HttpClient& modelClient();

// Error bodies of model requests are read up to this many bytes.
inline constexpr size_t kErrorBodyBytes = size_t{64} << 10;
// A body reader ends the read on purpose: its answer is complete, or what it keeps is full.
inline constexpr ErrorKind kReadDone{"read done"};

// What came back for one model request.
struct modelExchange {
  HttpResponseHead head;  // status 0 when no response came
  std::string errorBody;  // the first 64 KiB of a body the caller did not accept
  Status sent;            // the client's outcome; kReadDone when the reader ended on purpose
};

// Sends one request. `accept` sees the head; the body of an accepted response goes to `read`
// piece by piece as it arrives, that of any other is kept in errorBody.
[[nodiscard]] modelExchange sendModelRequest(
    const Context& ctx, const HttpClient& client, const HttpRequest& request,
    const std::function<bool(const HttpResponseHead&)>& accept,
    const std::function<Status(std::string_view)>& read);

}  // namespace vantel::agent
