// The identity of each provider configuration: every setting that changes where a question goes
// gives another identity, the model never does, and a trailing "/" of a base address is not a
// change.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sqlagent/providers/acp.h"
#include "sqlagent/providers/anthropic.h"
#include "sqlagent/providers/bedrock.h"
#include "sqlagent/providers/codex.h"
#include "sqlagent/providers/compat.h"
#include "sqlagent/providers/openai.h"
#include "sqlagent/providers/opencode.h"

namespace vantel::agent {
namespace {

// One setting under test: make builds the provider twice, differing only in that setting, and
// differ says whether the two identities must be unequal.
struct pairCase {
  const char* what;
  std::function<std::unique_ptr<Provider>(int)> make;  // 0 and 1: the two settings compared
  bool differ;
};

// Builds a P with its default settings, lets set change some of them and returns it as a Provider.
// Callers have to name P, since it cannot be deduced from a lambda.
template <typename P>
std::unique_ptr<Provider> with(std::function<void(P&)> set) {
  auto p = std::make_unique<P>();
  set(*p);
  return p;
}

TEST(ProviderIdentity, NamesFollowTheSettingsThatChooseTheService) {
  // The unique_ptr makes this type move-only, so the loop over the cases has to take them by
  // reference.
  struct named {
    std::unique_ptr<Provider> p;
    const char* name;
  };
  // These are exact texts, so a change of format shows here. On the OpenAI plan the base is left
  // out, even when one is set. Elsewhere a trailing slash is cut, and an unset last part still
  // leaves its colon, as in "OpenCode:zen:".
  named cases[] = {
      {with<OpenAI>([](OpenAI& p) { p.Plan = true, p.Base = "https://x"; }), "OpenAI:plan"},
      {with<OpenAI>([](OpenAI& p) { p.Base = "https://api.example/v1/"; }),
       "OpenAI:api:https://api.example/v1"},
      {with<Anthropic>([](Anthropic& p) { p.Base = "https://a.example"; }),
       "Anthropic:https://a.example"},
      {with<Codex>([](Codex&) {}), "Codex"},
      {with<ACP>([](ACP& p) { p.Name = "Antigravity", p.Command = "agy"; }), "ACP:Antigravity:agy"},
      {with<OpenCode>([](OpenCode& p) { p.Go = true, p.Base = "https://o.example/"; }),
       "OpenCode:go:https://o.example"},
      {with<OpenCode>([](OpenCode&) {}), "OpenCode:zen:"},
      {with<OpenAICompat>([](OpenAICompat& p) { p.BaseURL = "http://127.0.0.1:11434/v1"; }),
       "OpenAICompat:http://127.0.0.1:11434/v1"},
      {with<Bedrock>([](Bedrock& p) { p.Profile = "dev", p.Region = "eu-west-1"; }),
       "Bedrock:dev:eu-west-1:"},
  };
  for (const named& c : cases) EXPECT_EQ(c.p->providerName(), c.name);
}

TEST(ProviderIdentity, EachDistinguishedSettingChangesTheIdentity) {
  // Each row changes one field according to i and leaves the rest equal, so a difference can come
  // only from that field.
  const pairCase cases[] = {
      {"OpenAI plan or key",
       [](int i) { return with<OpenAI>([i](OpenAI& p) { p.Plan = i == 0; }); }, true},
      {"OpenAI base",
       [](int i) {
         // Plan stays at its default here. With Plan set both sides would be "OpenAI:plan" and the
         // base could not show.
         return with<OpenAI>([i](OpenAI& p) { p.Base = i ? "https://b.example" : ""; });
       },
       true},
      {"OpenAI model",
       [](int i) { return with<OpenAI>([i](OpenAI& p) { p.Model = i ? "m2" : "m1"; }); }, false},
      {"Anthropic base",
       [](int i) {
         return with<Anthropic>([i](Anthropic& p) { p.Base = i ? "https://b.example" : ""; });
       },
       true},
      {"Anthropic trailing slash",
       [](int i) {
         return with<Anthropic>(
             [i](Anthropic& p) { p.Base = i ? "https://b.example/" : "https://b.example"; });
       },
       false},
      {"ACP command",
       [](int i) {
         // The name is the same on both sides, giving "ACP:agent:one" and "ACP:agent:two". The
         // next row holds the command fixed and varies the name.
         return with<ACP>([i](ACP& p) { p.Name = "agent", p.Command = i ? "two" : "one"; });
       },
       true},
      {"ACP name",
       [](int i) { return with<ACP>([i](ACP& p) { p.Name = i ? "b" : "a", p.Command = "one"; }); },
       true},
      {"OpenCode plan", [](int i) { return with<OpenCode>([i](OpenCode& p) { p.Go = i == 1; }); },
       true},
      {"OpenCode base",
       [](int i) {
         return with<OpenCode>([i](OpenCode& p) { p.Base = i ? "https://b.example" : ""; });
       },
       true},
      {"compatible base",
       [](int i) {
         // Only the port differs: two model servers on the same computer are still two services.
         return with<OpenAICompat>([i](OpenAICompat& p) {
           p.BaseURL = i ? "http://127.0.0.1:8080/v1" : "http://127.0.0.1:11434/v1";
         });
       },
       true},
      {"compatible model",
       [](int i) { return with<OpenAICompat>([i](OpenAICompat& p) { p.Model = i ? "b" : "a"; }); },
       false},
      {"Bedrock region",
       [](int i) {
         return with<Bedrock>([i](Bedrock& p) { p.Region = i ? "us-east-1" : "eu-west-1"; });
       },
       true},
      {"Bedrock profile",
       [](int i) { return with<Bedrock>([i](Bedrock& p) { p.Profile = i ? "prod" : "dev"; }); },
       true},
      {"Bedrock base",
       [](int i) {
         // The base counts alongside the profile and the region, which both stay at their defaults
         // here.
         return with<Bedrock>([i](Bedrock& p) { p.Base = i ? "https://b.example" : ""; });
       },
       true},
      {"Bedrock model",
       [](int i) { return with<Bedrock>([i](Bedrock& p) { p.Model = i ? "b" : "a"; }); }, false},
  };
  for (const pairCase& c : cases) {
    const std::string a = c.make(0)->providerName(), b = c.make(1)->providerName();
    // The comparison is with differ and not with true, because the model and trailing slash rows
    // require equal identities. Both texts are printed on failure.
    EXPECT_EQ(a != b, c.differ) << c.what << ": " << a << " / " << b;
  }
  // Kinds never share an identity, whatever their settings.
  const std::vector<std::string> kinds = {
      OpenAI().providerName(),  Anthropic().providerName(), Codex().providerName(),
      ACP().providerName(),     OpenCode().providerName(),  OpenAICompat().providerName(),
      Bedrock().providerName(),
  };
  // Starting j after i compares each pair once and never a kind with itself: seven kinds give 21
  // pairs.
  for (size_t i = 0; i < kinds.size(); ++i)
    for (size_t j = i + 1; j < kinds.size(); ++j) EXPECT_NE(kinds[i], kinds[j]);
}

}  // namespace
}  // namespace vantel::agent
