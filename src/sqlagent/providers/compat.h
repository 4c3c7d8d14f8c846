// The OpenAI-compatible provider: a model server that offers chat completions, by default one on
// this computer. Answers are streamed with usage, or read whole where the server answers so; a
// server that refuses the streamed request is asked again without streaming for the turn.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http_client.h"
#include "base/json.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

inline constexpr std::string_view kCompatBase = "http://127.0.0.1:11434/v1";
inline constexpr std::string_view kCompatModel = "qwen2.5-coder:14b";
// A whole (not streamed) answer is read up to this many bytes; a longer one is cut.
inline constexpr size_t kWholeAnswerBytes = size_t{4} << 20;

struct OpenAICompat final : Provider {
  std::string BaseURL;                         // with the API path; empty: kCompatBase
  std::string Model;                           // empty: kCompatModel
  std::string APIKey;                          // bearer key; none sent when blank; never logged
  const HttpClient* Client = nullptr;          // null: modelClient()
  std::map<std::string, std::string> Headers;  // extra headers, replacing any of the same name

  Result<std::string> Turn(const Context& ctx, std::string_view system,
                           const std::vector<Message>& messages, Toolbox* toolbox,
                           const UpdateFunc& update) override;
  // "OpenAICompat:" and the base address.
  [[nodiscard]] std::string providerName() const override;
};

// The user-facing sentence for a failed status.
[[nodiscard]] Error compatHTTPError(int status, std::string_view host, std::string_view model);

// One answer as read: its text, its tool calls as the server sent them ({"id", "type",
// "function": {"name", "arguments"}}), and the usage when the server reported any.
struct compatAnswer {
  std::string text;
  std::vector<Json> calls;
  std::optional<Usage> usage;
};

// The request state of one chat-completions turn.
class compatStep final : public stepper {
 public:
  // Checks the base address and builds the turn's state; fails with the sentence the user reads.
  [[nodiscard]] static Result<compatStep> make(OpenAICompat p, std::string_view system,
                                               const std::vector<Message>& messages,
                                               const std::vector<Tool>& tools);

  void results(const std::vector<toolCall>& calls,
               const std::vector<toolOutputRef>& outputs) override;
  std::expected<stepReply, stepFailure> step(const Context& ctx, bool last,
                                             const UpdateFunc& update) override;

  // The body of the next request, with the outputs' current texts.
  [[nodiscard]] std::string body(bool last) const;
  // Reads an answer sent as one JSON document.
  [[nodiscard]] Result<compatAnswer> whole(std::string_view body, const UpdateFunc& update) const;

  // Reads a streamed answer, one line at a time as streamLines delivers them.
  class streamReader {
   public:
    streamReader(std::string_view host, const UpdateFunc& update) : host_(host), update_(update) {}
    // kReadDone once the reading stops on purpose: "[DONE]" came, or failure() is set.
    [[nodiscard]] Status line(std::string_view line);
    [[nodiscard]] bool finished() const { return finished_; }
    [[nodiscard]] std::optional<Error>& failure() { return failure_; }
    [[nodiscard]] compatAnswer take() { return std::move(out_); }

   private:
    Status fail(Error err);
    Status choice(const Json& choice);

    std::string host_;
    const UpdateFunc& update_;
    bool finished_ = false;
    std::optional<Error> failure_;
    compatAnswer out_;
  };

  [[nodiscard]] const std::string& host() const { return host_; }
  [[nodiscard]] const std::string& endpoint() const { return endpoint_; }
  [[nodiscard]] bool local() const { return local_; }
  [[nodiscard]] bool plain() const { return plain_; }
  // The tool output bytes the turn may carry to this server.
  [[nodiscard]] size_t budget() const { return local_ ? kLocalOutputBudget : kOutputBudget; }

 private:
  compatStep() = default;
  // Sends one request and reads its answer; plain_ may switch on the way.
  std::expected<compatAnswer, stepFailure> exchange(const Context& ctx, bool last,
                                                    const UpdateFunc& update);

  // One chat message; a tool result also holds its output, whose current text goes in each
  // time a body is built.
  struct entry {
    Json message;
    toolOutputRef output;
  };

  OpenAICompat p_;
  std::string host_;
  std::string model_;
  std::string endpoint_;
  const HttpClient* client_ = nullptr;
  std::vector<entry> messages_;
  Json tools_ = Json::array();
  bool plain_ = false;
  bool local_ = false;
};

}  // namespace vantel::agent
