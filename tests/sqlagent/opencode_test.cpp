// The OpenCode provider against a loopback stand-in of its service over the real HTTP client:
// the plans' addresses, the session header, the model list's filter and order, and its failures.
#include "sqlagent/providers/opencode.h"

#include <gtest/gtest.h>

#include <set>

#include "fixtures/anthropic_peer.h"
#include "seen_updates.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using fixtures::PeerAnswer;
using nlohmann::json;

// One chunk carries both the text and its finish reason, followed by the end mark, all in a single
// piece of the body.
PeerAnswer Answered(const std::string& text) {
  const json chunk = {
      {"choices", json::array({{{"delta", {{"content", text}}}, {"finish_reason", "stop"}}})}};
  return PeerAnswer{200, {}, {"data: " + chunk.dump() + "\n\ndata: [DONE]\n\n"}};
}
PeerAnswer Listed(const json& data) {
  return PeerAnswer{200, {}, {json{{"data", data}}.dump()}, false, 0, "application/json"};
}
// A null cost leaves the member out, which the list treats differently from a cost of 0. The
// defaults describe a model that passes the type and tool filters, so a test changes just the
// property it is about.
json Model(std::string id, std::string name, json cost = nullptr, std::string type = "chat",
           bool tools = true) {
  json m = {{"id", std::move(id)},
            {"name", std::move(name)},
            {"type", std::move(type)},
            {"capabilities", {{"tools", {{"supported", tools}}}}}};
  if (!cost.is_null()) m["cost"] = std::move(cost);
  return m;
}
// Builds the nesting the list reads a price from: Price(2.5) is {"text":{"input":{"price":2.5}}}.
json Price(double p) { return {{"text", {{"input", {{"price", p}}}}}}; }

class OpenCodeTest : public ::testing::Test {
 protected:
  // Session is left unset so that Turn has to make one up. Base has no version part, because the
  // provider adds a different path for each plan and for each kind of request.
  OpenCode provider(bool go = false) const {
    OpenCode o;
    o.Go = go;
    o.Model = "big-model";
    o.Key = [] { return Result<std::string>("oc-key"); };
    o.Base = peer_.base();
    return o;
  }

  // The pattern covers the chat and the model list paths, so one peer serves both. It must be
  // declared before ca_, which is built from it.
  fixtures::AnthropicPeer peer_{fixtures::HttpServer::Scheme::kHttps,
                                R"(.*/(chat/completions|models))"};
  vantel::testing::EnvGuard ca_{"SSL_CERT_FILE", peer_.server().ca_file().string()};
};

TEST_F(OpenCodeTest, PlansAddressesAndFreshSessions) {
  // Four rounds, each plan with and without a trailing slash on Base. The slash must not change
  // the path, so each plan expects the same address in both of its rounds.
  for (const bool go : {false, true}) {
    for (const char* slash : {"", "/"}) {
      SCOPED_TRACE(std::string(go ? "go" : "zen") + slash);
      OpenCode o = provider(go);
      o.Base += slash;
      peer_.Push(Answered("hi"));
      Seen seen;
      auto got = o.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, seen.func());
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(seen.lines.front(), "status Asking big-model");
      EXPECT_EQ(peer_.requests().back().path,
                go ? "/go/openai/v1/chat/completions" : "/openai/v1/chat/completions");
      // The model has a price above 0 because a listed price of 0 is filtered out, and an empty
      // result would be an error.
      peer_.Push(Listed(json::array({Model("m", "M", Price(1))})));
      ASSERT_TRUE(o.OpenCodeModels(Context::Background(), "oc-key").has_value());
      EXPECT_EQ(peer_.requests().back().path, go ? "/go/v1/models" : "/v1/models");
    }
  }
  std::set<std::string> sessions;
  // The peer has eight requests by now, four chats and four model lists; the lists are skipped as
  // the session belongs to a chat.
  for (const auto& r : peer_.requests()) {
    if (!r.path.ends_with("/chat/completions")) continue;
    EXPECT_EQ(r.headers.find("Authorization")->second, "Bearer oc-key");
    const std::string id = r.headers.find("X-Opencode-Session")->second;
    // The prefix "ses_" takes 4 characters and leaves 22, which are searched from index 4 for
    // anything outside letters, digits, "-" and "_".
    EXPECT_EQ(id.size(), 26u);
    EXPECT_TRUE(id.starts_with("ses_")) << id;
    EXPECT_EQ(
        id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 4),
        std::string::npos)
        << id;
    sessions.insert(id);
  }
  EXPECT_EQ(sessions.size(), 4u) << "each turn without a session gets its own";

  // A session set by the caller is sent as it is, even though "ses_chat42" does not have the
  // length of a generated one.
  OpenCode kept = provider();
  kept.Session = "ses_chat42";
  peer_.Push(Answered("hi"));
  ASSERT_TRUE(kept.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, noUpdate()));
  EXPECT_EQ(peer_.requests().back().headers.find("X-Opencode-Session")->second, "ses_chat42");

  kept.Key = [] { return Result<std::string>(Fail("no OpenCode key is saved")); };
  // The key is asked for before the first update goes out, so a missing key leaves the list empty,
  // without the "Asking" status.
  Seen none;
  EXPECT_EQ(
      kept.Turn(Context::Background(), "", {{"user", "x"}}, nullptr, none.func()).error().message(),
      "no OpenCode key is saved");
  EXPECT_TRUE(none.lines.empty());
}

TEST_F(OpenCodeTest, ListsChatModelsWithToolsInNameOrder) {
  // Has neither a name nor a cost. It stays in the list with its id as the name and a price of 0,
  // whereas the entry "zero", which states a price of 0, is dropped.
  json missingCost = Model("free-text", "", nullptr);
  // Dropped besides "zero" are the wrong type, the model without tools, the empty id, the id with
  // a space and the id of 129 characters; 128 is still accepted. The order goes by name without
  // regard to case, so "banana" follows "Apple", and of the two twins "twin-2" stays first as
  // listed, not sorted by id.
  const json data = json::array({
      Model("zero", "Zero", Price(0)),
      Model("embed", "Embed", Price(1), "embedding"),
      Model("notools", "No tools", Price(1), "chat", false),
      Model(std::string(129, 'i'), "Long", Price(1)),
      Model(std::string(128, 'j'), "jumbo", Price(1)),
      Model("has space", "Spaced", Price(1)),
      Model("", "Empty", Price(1)),
      Model("b-model", "banana", Price(2.5)),
      Model("a-model", "Apple", Price(0.5)),
      missingCost,
      Model("twin-2", "Twin", Price(1)),
      Model("twin-1", "twin", Price(1)),
      // Member names match without regard to letter case.
      {{"ID", "upper"},
       {"Name", "Upper"},
       {"TYPE", "chat"},
       {"Capabilities", {{"Tools", {{"Supported", true}}}}}},
  });
  peer_.Push(Listed(data));
  auto got = provider().OpenCodeModels(Context::Background(), "oc-key");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  std::vector<std::string> seen;
  for (const OpenCodeModel& m : *got) {
    // std::to_string prints a double with six decimals, so 2.5 is expected as 2.500000.
    seen.push_back(m.ID + " " + m.Name + " " + std::to_string(m.Price));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "a-model Apple 0.500000",
                      "b-model banana 2.500000",
                      "free-text free-text 0.000000",
                      std::string(128, 'j') + " jumbo 1.000000",
                      "twin-2 Twin 1.000000",
                      "twin-1 twin 1.000000",
                      "upper Upper 0.000000",
                  }));
  EXPECT_EQ(peer_.requests().back().headers.find("Authorization")->second, "Bearer oc-key");
}

TEST_F(OpenCodeTest, ModelListFailures) {
  const std::string message(250, 'w');
  const std::string refused = "OpenCode rejected the API key; copy a key from " +
                              std::string(kOpenCodeConsole) + " and save it again";
  struct Case {
    const char* name;
    bool go;
    PeerAnswer answer;
    std::string want;
  };
  // A 402 depends on the plan: one passes on the service's message, cut from 250 letters to 200
  // with "..." behind it, the other has a fixed text and needs no body. 401 and 403 share one
  // wording. A body that is not JSON falls back to the status's reason phrase, and a 200 with
  // broken JSON reads like a list with nothing usable.
  const Case cases[] = {
      {"402 zen",
       false,
       {402, {}, {json{{"error", {{"type", "payment"}, {"message", message}}}}.dump()}},
       "OpenCode could not list models: " + std::string(200, 'w') + "..."},
      {"402 go",
       true,
       {402, {}, {}},
       "this key's workspace has no active OpenCode Go subscription"},
      {"401", false, {401, {}, {}}, refused},
      {"403", true, {403, {}, {}}, refused},
      {"500 without body",
       false,
       {500, {}, {"<html>"}},
       "OpenCode could not list models: Internal Server Error"},
      {"nothing usable", false, Listed(json::array({Model("zero", "Zero", Price(0))})),
       "OpenCode listed no chat models with tool use on this plan"},
      {"not a list",
       false,
       {200, {}, {"{\"data\":"}, false, 0, "application/json"},
       "OpenCode listed no chat models with tool use on this plan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.Push(c.answer);
    auto got = provider(c.go).OpenCodeModels(Context::Background(), "");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.want);
    EXPECT_EQ(peer_.requests().back().headers.count("Authorization"), 0u);
  }
}

TEST_F(OpenCodeTest, ModelListReadsUpTo8MiB) {
  // Trailing spaces are valid after a JSON value, so the body grows to the wanted size while the
  // list in it stays the same single usable model.
  auto padded = [](size_t bytes) {
    std::string body = json{{"data", json::array({Model("m", "M", Price(1))})}}.dump();
    return body + std::string(bytes - body.size(), ' ');
  };
  peer_.Push(PeerAnswer{200, {}, {padded(kModelListBytes)}, false, 0, "application/json"});
  EXPECT_TRUE(provider().OpenCodeModels(Context::Background(), "k").has_value());
  // One byte over the limit loses the whole list although the extra byte is a space, and the error
  // is the one for an empty list.
  peer_.Push(PeerAnswer{200, {}, {padded(kModelListBytes + 1)}, false, 0, "application/json"});
  EXPECT_EQ(provider().OpenCodeModels(Context::Background(), "k").error().message(),
            "OpenCode listed no chat models with tool use on this plan");
}

TEST(OpenCodeUnreachable, TheModelListNamesTheService) {
  int port = 0;
  {
    // The server lives just long enough to get a port; after the block nothing of it listens
    // there.
    fixtures::HttpServer gone(fixtures::HttpServer::Scheme::kHttp);
    gone.Start();
    port = gone.port();
  }
  // Neither Key nor Model is set, since the list takes the key as an argument. The message names
  // the public service even though Base points at the loopback address.
  OpenCode o;
  o.Base = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(o.OpenCodeModels(Context::Background(), "k").error().message(),
            "could not reach opencode.ai; check the network");
}

}  // namespace
}  // namespace vantel::agent
