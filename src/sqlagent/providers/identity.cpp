// The identity of each provider configuration: what a chat compares to decide whether the next
// question goes to the service the user already reviewed. The model is never part of it; every
// setting that changes where the question and its context go is.
#include <string>

#include "sqlagent/providers/acp.h"
#include "sqlagent/providers/anthropic.h"
#include "sqlagent/providers/bedrock.h"
#include "sqlagent/providers/codex.h"
#include "sqlagent/providers/compat.h"
#include "sqlagent/providers/openai.h"
#include "sqlagent/providers/opencode.h"

namespace vantel::agent {

std::string OpenAI::providerName() const {
  if (Plan) return "OpenAI:plan";
  return "OpenAI:api:" + std::string(baseIdentity(Base));
}

std::string Anthropic::providerName() const {
  return "Anthropic:" + std::string(baseIdentity(Base));
}

std::string Codex::providerName() const { return "Codex"; }

std::string ACP::providerName() const { return "ACP:" + Name + ":" + Command; }

std::string OpenCode::providerName() const {
  return std::string("OpenCode:") + (Go ? "go" : "zen") + ":" + std::string(baseIdentity(Base));
}

std::string OpenAICompat::providerName() const {
  return "OpenAICompat:" + std::string(baseIdentity(BaseURL));
}

std::string Bedrock::providerName() const {
  return "Bedrock:" + Profile + ":" + Region + ":" + std::string(baseIdentity(Base));
}

}  // namespace vantel::agent
