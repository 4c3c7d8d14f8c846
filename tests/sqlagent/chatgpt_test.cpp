// The ChatGPT sign-in's token side against a loopback stand-in of the accounts endpoint over
// https: token refresh on a fake clock, sign-out with revocation, and ID tokens signed with an
// RSA key made for the test and checked against the key set the stand-in publishes.
#include "sqlagent/providers/chatgpt.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "chatgpt_fakes.h"
#include "fixtures/anthropic_peer.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using fixtures::PeerAnswer;
using nlohmann::json;

// Gives each test its own https issuer, an in-memory record and a fake clock. A test writes a
// starting record with Store, queues the issuer's replies on peer_, calls the function under test,
// then reads the result through Stored and the sent requests through peer_. Replies are consumed
// in the order they were pushed, so the pushes have to follow the order of the requests.
class ChatGPTTest : public ::testing::Test {
 protected:
  ChatGPTTest() { setChatGPTEndpointsForTests(peer_.base(), "https://api.example.test/v1"); }
  // Takes peer_'s address out of the process-wide endpoints before peer_ is destroyed.
  ~ChatGPTTest() override { setChatGPTEndpointsForTests("", ""); }

  // A signed-in account whose access token expires `left` from now.
  void Store(std::chrono::seconds left,
             std::vector<std::string> scopes = {"openid", std::string(kPlanScope)}) {
    ChatGPTAccount a;
    a.ClientID = "app_client";
    a.HostID = "urn:uuid:host";
    a.AccessToken = "old-access";
    a.RefreshToken = "old-refresh";
    // The plan scope is part of what counts as signed in: a record without it is refused even when
    // its token has an hour left.
    a.Scopes = std::move(scopes);
    a.ExpiresAt = clock_.Now() + left;
    // A failed ASSERT leaves this helper but not the test that called it, so the test would go on
    // with the old record.
    ASSERT_TRUE(saveChatGPT(a, store_));
  }
  // Loads the record anew on each call, so it shows what was really saved. It expects that loading
  // succeeds.
  ChatGPTAccount Stored() { return *LoadChatGPT(store_); }
  std::map<std::string, std::string> Form(const fixtures::PeerRequest& r) {
    std::map<std::string, std::string> out;
    httplib::Params params;
    httplib::detail::parse_query_text(r.raw, params);
    // Assignment makes the last value of a repeated name win.
    for (const auto& [k, v] : params) out[k] = v;
    return out;
  }

  // Declared before ca_, whose initializer needs this peer's certificate file.
  fixtures::AnthropicPeer peer_{fixtures::HttpServer::Scheme::kHttps, R"(.*)"};
  vantel::testing::EnvGuard ca_{"SSL_CERT_FILE", peer_.server().ca_file().string()};
  memoryStore store_;
  FakeClock clock_;
};

// Pins the edge of the refresh window: with 121 seconds left the stored token is returned without
// a request, and with 120 it is refreshed. Then it checks which fields an answer replaces and
// which are kept when the answer leaves them out.
TEST_F(ChatGPTTest, TokensRefreshWithinTheWindowOnly) {
  Store(std::chrono::seconds(121));
  EXPECT_EQ(*ChatGPTToken(Context::Background(), store_, clock_), "old-access");
  EXPECT_TRUE(peer_.requests().empty());

  Store(std::chrono::seconds(120));
  // A lifetime of 0 is not taken literally: the new token is stored as valid for one hour, as
  // checked below.
  peer_.Push(JSONAnswer(200, {{"access_token", "new-access"}, {"expires_in", 0}}));
  auto fresh = ChatGPTToken(Context::Background(), store_, clock_);
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  EXPECT_EQ(*fresh, "new-access");
  const auto requests = peer_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.path, "/api/accounts/oauth/token");
  EXPECT_EQ(r.headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
  // Compares the whole form, so an added field fails the test just as a missing one does.
  EXPECT_EQ(Form(r),
            (std::map<std::string, std::string>{{"client_id", "app_client"},
                                                {"grant_type", "refresh_token"},
                                                {"refresh_token", "old-refresh"},
                                                {"resource", "https://api.example.test/v1"}}));
  const ChatGPTAccount after = Stored();
  EXPECT_EQ(after.AccessToken, "new-access");
  EXPECT_EQ(after.RefreshToken, "old-refresh") << "kept without a new one";
  // The answer named no scope, so the two stored ones stay.
  EXPECT_EQ(after.Scopes.size(), 2u);
  EXPECT_EQ(*after.ExpiresAt, clock_.Now() + std::chrono::hours(1));

  Store(std::chrono::seconds(0));
  // This answer names each field. The refresh token is replaced, the scope text is split at its
  // spaces into three scopes, and the lifetime of 600 seconds is used as given.
  peer_.Push(JSONAnswer(200, {{"access_token", "a3"},
                              {"refresh_token", "r3"},
                              {"scope", "openid chatgpt.tokens.use.direct extra"},
                              {"expires_in", 600}}));
  ASSERT_TRUE(ChatGPTToken(Context::Background(), store_, clock_).has_value());
  EXPECT_EQ(Stored().RefreshToken, "r3");
  EXPECT_EQ(Stored().Scopes.size(), 3u);
  EXPECT_EQ(*Stored().ExpiresAt, clock_.Now() + std::chrono::seconds(600));
}

// Separates a refresh token that the issuer rejects from failures that may pass. The first clears
// the stored tokens, so the user has to sign in again; the others leave the record alone, so a
// later call can retry.
TEST_F(ChatGPTTest, RefreshFailures) {
  Store(std::chrono::seconds(0));
  peer_.Push(JSONAnswer(400, {{"error", "invalid_grant"}}));
  const Error expired = ChatGPTToken(Context::Background(), store_, clock_).error();
  // The error can be recognized by its kind, so callers need not compare the text.
  EXPECT_TRUE(expired.Is(kChatGPTExpired));
  EXPECT_EQ(expired.message(), "ChatGPT sign-in expired or was revoked; sign in again");
  EXPECT_EQ(Stored().AccessToken, "");
  EXPECT_EQ(Stored().RefreshToken, "");

  // The rejected refresh above emptied the tokens, so a fresh record is needed here.
  Store(std::chrono::seconds(0));
  // A 200 without an access token is a failure too and is reported with its status.
  peer_.Push(JSONAnswer(200, {{"token_type", "bearer"}}));
  EXPECT_EQ(ChatGPTToken(Context::Background(), store_, clock_).error().message(),
            "ChatGPT token request failed (200 )");
  // The body is no JSON, yet the status is reported and not a parse error. No new Store comes
  // before it, so the call also shows that the last failure kept the refresh token.
  peer_.Push(PeerAnswer{503, {}, {"<html>"}});
  EXPECT_EQ(ChatGPTToken(Context::Background(), store_, clock_).error().message(),
            "ChatGPT token request failed (503 )");
  EXPECT_EQ(Stored().AccessToken, "old-access") << "nothing stored";

  // An hour is left, but the plan scope is missing, so the token is not handed out.
  Store(std::chrono::hours(1), {"openid"});
  EXPECT_EQ(ChatGPTToken(Context::Background(), store_, clock_).error().message(),
            "sign in with ChatGPT in the agent sidebar first");
}

// 30 seconds is inside the refresh window, so either thread would refresh on its own. Just one
// answer is queued: whichever thread comes second has to end up with the token the first one
// stored, whether or not the two calls overlap.
TEST_F(ChatGPTTest, TwoCallersDuringARefreshMakeOneRequest) {
  Store(std::chrono::seconds(30));
  peer_.Push(JSONAnswer(200, {{"access_token", "shared"}, {"expires_in", 3600}}));
  std::string a, b;
  // Each thread writes its own string and the strings are read after both joins, so no lock is
  // needed. A failed call leaves an empty string, which the comparison below catches.
  std::thread first([&] { a = ChatGPTToken(Context::Background(), store_, clock_).value_or(""); });
  std::thread second([&] { b = ChatGPTToken(Context::Background(), store_, clock_).value_or(""); });
  first.join();
  second.join();
  EXPECT_EQ(a, "shared");
  EXPECT_EQ(b, "shared");
  EXPECT_EQ(peer_.requests().size(), 1u);
}

// Signing out locally has to succeed even when the issuer cannot be reached or does not confirm;
// the difference shows in the returned sentence alone. The client and host IDs stay, so that the
// next sign-in can reuse the registration.
TEST_F(ChatGPTTest, SignOutClearsTheTokensWhateverTheRevocationSays) {
  const std::string revoke = peer_.base() + "/oauth/revoke";
  struct Case {
    const char* name;
    std::vector<PeerAnswer> answers;
    std::string want;
    // 2 when the discovery document is followed by the revocation, 1 when no usable endpoint was
    // found. The plain http endpoint counts as unusable and is not called.
    size_t requests;
  };
  const std::string notConfirmed =
      "Signed out here, but ChatGPT did not confirm revocation. Disconnect Vantel in ChatGPT "
      "settings if needed.";
  const Case cases[] = {
      {"confirmed",
       {JSONAnswer(200, {{"revocation_endpoint", revoke}}), JSONAnswer(200, json::object())},
       "Signed out of ChatGPT.",
       2},
      {"500",
       {JSONAnswer(200, {{"revocation_endpoint", revoke}}), PeerAnswer{500, {}, {}}},
       notConfirmed,
       2},
      {"no endpoint", {JSONAnswer(200, json::object())}, notConfirmed, 1},
      {"plain http endpoint",
       {JSONAnswer(200, {{"revocation_endpoint", "http://127.0.0.1:1/revoke"}})},
       notConfirmed,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(std::chrono::hours(1));
    // The peer keeps the requests of earlier cases, so each case counts from here.
    const size_t before = peer_.requests().size();
    for (const PeerAnswer& a : c.answers) peer_.Push(a);
    auto said = SignOutChatGPT(Context::Background(), store_);
    ASSERT_TRUE(said.has_value()) << said.error().message();
    EXPECT_EQ(*said, c.want);
    const auto requests = peer_.requests();
    ASSERT_EQ(requests.size() - before, c.requests);
    if (c.requests == 2) {
      // The revocation is the last request, and the token it names is the refresh token, not the
      // access token.
      EXPECT_EQ(Form(requests.back()),
                (std::map<std::string, std::string>{{"client_id", "app_client"},
                                                    {"token", "old-refresh"},
                                                    {"token_type_hint", "refresh_token"}}));
    }
    const ChatGPTAccount after = Stored();
    EXPECT_EQ(after.AccessToken, "");
    EXPECT_EQ(after.RefreshToken, "");
    EXPECT_TRUE(after.Scopes.empty());
    EXPECT_FALSE(after.ExpiresAt.has_value());
    EXPECT_EQ(after.ClientID, "app_client");
    EXPECT_EQ(after.HostID, "urn:uuid:host");
  }
  const size_t before = peer_.requests().size();
  // The last case left a record without tokens. Signing out again reports plain success, not the
  // unconfirmed message.
  EXPECT_EQ(*SignOutChatGPT(Context::Background(), store_), "Signed out of ChatGPT.");
  EXPECT_EQ(peer_.requests().size(), before) << "nothing to revoke, nothing sent";
}

// Starts from one valid token and changes a single thing per case, so each rejection has one
// possible cause. The function reads the discovery document, then the key set, and then checks the
// signature and the claims.
TEST_F(ChatGPTTest, IDTokensVerifyAgainstThePublishedKeys) {
  const signer key;
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
  const json claims = {{"sub", "user-1"},     {"email", "ann@example.test"},
                       {"iss", peer_.base()}, {"nonce", "n0nce"},
                       {"exp", now + 600},    {"aud", "app_client"}};
  const json head = {{"alg", "RS256"}, {"kid", "k1"}};
  // Replaces one claim and signs again, so the signature stays valid and the claim alone can be
  // the reason for a rejection.
  auto with = [&](const char* name, json value) {
    json c = claims;
    c[name] = std::move(value);
    return key.token(head, c);
  };
  std::string flipped = key.token(head, claims);
  // Changes a character inside the signature: an A becomes B, anything else becomes A, so it
  // always differs. The very last character would be a poor choice, because some of its bits may
  // be unused in base64url and the decoded bytes could stay equal.
  flipped[flipped.size() - 5] = flipped[flipped.size() - 5] == 'A' ? 'B' : 'A';
  const std::string invalid =
      "ChatGPT returned an ID token that failed validation; sign-in rejected";
  const json discovery = {{"jwks_uri", peer_.base() + "/keys"}};
  // The wanted key is second in the list, so taking the first entry without comparing its ID would
  // not find k1.
  const json keys = {{"keys", json::array({key.jwk("k0"), key.jwk("k1")})}};
  struct Case {
    const char* name;
    std::string token;
    std::vector<PeerAnswer> answers;  // what the check reads
    std::string want;                 // empty: it passes
  };
  const std::vector<PeerAnswer> published = {JSONAnswer(200, discovery), JSONAnswer(200, keys)};
  // The expiry second itself still passes and one second earlier fails. An audience list passes
  // when one entry matches, even with a number among the others. A wrong algorithm or a token
  // without three parts has no replies queued, because it must be refused before the keys are
  // read.
  const Case cases[] = {
      {"valid", key.token(head, claims), published, ""},
      {"aud list", with("aud", json::array({1, "other", "app_client"})), published, ""},
      {"exp this second", with("exp", now), published, ""},
      {"hs256", key.token({{"alg", "HS256"}, {"kid", "k1"}}, claims), {}, invalid},
      {"two parts", "a.b", {}, invalid},
      {"flipped signature", flipped, published, invalid},
      {"wrong iss", with("iss", "https://elsewhere.test"), published, invalid},
      {"wrong nonce", with("nonce", "other"), published, invalid},
      {"empty sub", with("sub", ""), published, invalid},
      {"aud number", with("aud", 7), published, invalid},
      {"exp a second ago", with("exp", now - 1), published, invalid},
      {"unknown kid", key.token({{"alg", "RS256"}, {"kid", "k9"}}, claims), published,
       "ChatGPT signed the ID token with an unknown key; sign-in rejected"},
      {"keys unreachable",
       key.token(head, claims),
       {PeerAnswer{500, {}, {}}},
       "could not read ChatGPT's signing keys; check the network"},
      {"keys over plain http",
       key.token(head, claims),
       {JSONAnswer(200, {{"jwks_uri", "http://127.0.0.1:1/keys"}})},
       "could not read ChatGPT's signing keys; check the network"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = peer_.requests().size();
    for (const PeerAnswer& a : c.answers) peer_.Push(a);
    auto got = verifyIDToken(Context::Background(), c.token, "app_client", "n0nce", clock_);
    // The exact count shows that malformed tokens cause no request, and that the keys are read
    // again for each check: the first three cases need two requests each.
    EXPECT_EQ(peer_.requests().size() - before, c.answers.size());
    if (c.want.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ((*got)["sub"], "user-1");
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message(), c.want);
    }
  }
}

// 32 bytes give 43 characters and 48 bytes give 64, at 6 bits a character without padding.
TEST(ChatGPTValues, AttemptValuesAndHostIDs) {
  EXPECT_EQ(random(32).size(), 43u);
  EXPECT_EQ(random(48).size(), 64u);
  EXPECT_NE(random(32), random(32));
  const std::string id = newHostID();
  ASSERT_EQ(id.size(), 9u + 36u);
  EXPECT_TRUE(id.starts_with("urn:uuid:"));
  // After the 9 characters of "urn:uuid:", position 14 of the UUID is past 8 digits, a dash, 4
  // digits and a dash: the version digit. Position 19 is the first digit of the next group, the
  // variant.
  EXPECT_EQ(id[9 + 14], '4');
  EXPECT_NE(std::string("89ab").find(id[9 + 19]), std::string::npos) << id;
  // The fields come out ordered by name, not in the order given. A space becomes a plus sign, and
  // the slash and ampersand inside a value are escaped so they cannot split the form.
  EXPECT_EQ(formEncode({{"scope", "openid profile"}, {"a", "x/y&z"}}),
            "a=x%2Fy%26z&scope=openid+profile");
}

}  // namespace
}  // namespace vantel::agent
