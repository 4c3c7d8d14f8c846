// The Bedrock provider: a model through the Converse API, each request a signed POST to the
// streamed operation whose answer comes in AWS event-stream frames (a plain JSON answer is read
// as well). The tool loop is the turn runner's over bedrockStep.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/http_client.h"
#include "base/json.h"
#include "sqlagent/providers/bedrock_credentials.h"
#include "sqlagent/providers/bedrock_reply.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {

// The most tokens one answer may use, and the largest error body read.
inline constexpr int kBedrockMaxTokens = 16'384;
inline constexpr std::size_t kBedrockErrorBodyLimit = 16'384;

struct Bedrock final : Provider {
  std::string Profile;                 // empty: environment keys or the CLI's default
  std::string Region;                  // empty: resolved from the environment or the profile
  std::string Model;                   // empty or blank: BedrockRegionModel of the region
  std::string Base;                    // empty: the regional runtime endpoint
  CredentialsFunc Credentials;         // when set, the only source of credentials
  const HttpClient* Client = nullptr;  // null: modelClient()

  Result<std::string> Turn(const Context& ctx, std::string_view system,
                           const std::vector<Message>& messages, Toolbox* toolbox,
                           const UpdateFunc& update) override;
  // "Bedrock:", the profile, ":", the region, ":" and the base address.
  [[nodiscard]] std::string providerName() const override;

  // The Converse address of the model: the base, "/model/", the escaped id, "/converse".
  [[nodiscard]] std::string endpointURL(std::string_view region, std::string_view model) const;
  // Signs and sends one request body and reads its answer.
  [[nodiscard]] std::expected<bedrockReply, stepFailure> converseStream(
      const Context& ctx, std::string_view region, std::string_view model, const Json& body,
      const UpdateFunc& update) const;
};

// The provider of the agent settings, its endpoint from BEDROCK_BASE_URL; a blank model becomes
// the region's default so the settings show the model that will be used.
[[nodiscard]] Bedrock bedrockFromSettings(std::string profile, std::string region,
                                          std::string model);

// The one cache point every cached place of a request carries.
[[nodiscard]] const Json& bedrockCachePoint();

// The request state of one Bedrock turn.
class bedrockStep final : public stepper {
 public:
  bedrockStep(Bedrock b, std::string region, std::string model, std::string_view system,
              const std::vector<Message>& messages, const std::vector<Tool>& tools);

  void results(const std::vector<toolCall>& calls,
               const std::vector<toolOutputRef>& outputs) override;
  std::expected<stepReply, stepFailure> step(const Context& ctx, bool last,
                                             const UpdateFunc& update) override;

  // The body of the next request, the outputs' current texts in it.
  [[nodiscard]] Json body() const;

 private:
  struct entry {
    Json message;
    std::vector<toolOutputRef> outputs;  // a batch of tool results: their texts go in when built
  };

  Bedrock b_;
  std::string region_;
  std::string model_;
  bool claude_ = false;
  Json system_ = Json::array();
  Json tools_ = Json::array();
  std::vector<entry> history_;
};

}  // namespace vantel::agent
