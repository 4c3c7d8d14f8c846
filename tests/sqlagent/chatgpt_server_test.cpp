// What needs the test keyring of scripts/servers or a real callback listener: keys and
// a large ChatGPT record in the Secret Service, read back with secret-tool, and the whole
// sign-in against a loopback stand-in of the accounts endpoint, with the `open` callback playing
// the browser. The callback listens on a port chosen free for each test in place of the fixed one.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "chatgpt_fakes.h"
#include "platform/run_tool.h"
#include "sqlagent/providers/chatgpt.h"

namespace vantel::agent {
namespace {

// Saves an account whose three tokens are 4096 characters each, so more than 12 KiB of JSON has to
// pass through the Secret Service in one piece. It is read back twice: by secret-tool, which
// shares no code with the store, and by LoadChatGPT. A mistake that saving and loading both make
// would cancel out in the second reading but show in the first.
TEST(KeysOnTheKeyring, KeysAndALargeRecord) {
  VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
  (void)keyring;
  platform::CredentialStore& store = platform::secretServiceStore();
  CheckKeys(store);
  ChatGPTAccount big = Full();
  // A different letter for each token makes two swapped fields show up in the comparison.
  big.AccessToken = std::string(4096, 'a');
  big.RefreshToken = std::string(4096, 'r');
  big.IDToken = std::string(4096, 'i');
  ASSERT_TRUE(saveChatGPT(big, store));
  // The service and account attributes are the ones the store must have filed the record under.
  // With other attributes the lookup finds nothing and the status check fails.
  auto lookup = vantel::testing::RunTool(
      {"secret-tool", "lookup", "service", "vantel.agent", "account", "chatgpt"});
  EXPECT_EQ(lookup.status, 0);
  EXPECT_EQ(lookup.out, GoJSON(big.MarshalJSON()));
  auto back = LoadChatGPT(store);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->AccessToken, big.AccessToken);
  // Names the service without an account, so entries of other accounts under this service go as
  // well.
  vantel::testing::RunTool({"secret-tool", "clear", "service", "vantel.agent"});
}

std::map<std::string, std::string> Query(std::string_view url) {
  std::map<std::string, std::string> out;
  httplib::Params params;
  // Without a question mark find returns npos, and npos + 1 wraps to 0, so the whole text is
  // parsed as a query. That lets a bare query be passed too.
  httplib::detail::parse_query_text(std::string(url.substr(url.find('?') + 1)), params);
  // Params can hold a name more than once, and emplace keeps the first value of a repeated name.
  for (const auto& [k, v] : params) out.emplace(k, v);
  return out;
}

// The browser's part: GET a path of the callback server, the page it shows.
struct browser {
  int port = 0;
  // Blocks until the page has arrived. The tests call it inside the `open` callback, so the
  // callback server has to answer while `open` is still running.
  std::string Get(const std::string& path, int* status = nullptr) const {
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get(path);
    // 0 stands for no HTTP answer at all, such as a refused connection, which keeps it apart from
    // an error status like 404.
    if (status != nullptr) *status = res ? res->status : 0;
    return res ? res->body : std::string();
  }
};

// A port on 127.0.0.1 where nothing listens now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 from the value initialization, which asks the kernel to pick a free one when
  // the socket is bound.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // Overwrites the address with the bound one, which now holds the port the kernel picked.
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  // The sign-in has to bind this port itself, so it is given back before returning. Nothing
  // reserves it from here on, so the number should be used soon.
  close(s);
  return ntohs(a.sin_port);
}

// Runs whole sign-ins against the loopback issuer and the real test keyring. A test passes an
// `open` callback to SignInChatGPT; the callback reads the address it is given, queues the
// issuer's replies with Answer when the attempt will get that far, and then requests the callback
// page as a browser would. The endpoints are set for the process, not for one object, so the
// destructor has to undo what the constructor set.
class SignInTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so peer_ already has its address.
  SignInTest() { setChatGPTEndpointsForTests(peer_.base(), "https://api.example.test/v1"); }
  // Runs before the members are destroyed, so the endpoints stop naming peer_ while it still
  // exists.
  ~SignInTest() override { setChatGPTEndpointsForTests("", ""); }
  // The sign-in stores into the test keyring, as the app stores into the user's.
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(keyring, "VANTEL_TEST_KEYRING");
    (void)keyring;
    // A record left by an interrupted run would turn a first sign-in into a repeated one, so the
    // keyring is emptied before the test as well as after it.
    vantel::testing::RunTool({"secret-tool", "clear", "service", "vantel.agent"});
  }
  void TearDown() override {
    vantel::testing::RunTool({"secret-tool", "clear", "service", "vantel.agent"});
  }

  // The issuer's answers to the token request and the key check for an ID token of `subject`.
  void Answer(const std::string& nonce, const std::string& aud, const std::string& subject,
              const std::string& scope = "openid chatgpt.tokens.use.direct") {
    // Taken from the fake clock that the sign-in also gets, so the expiry below is 600 seconds
    // ahead on the same clock that judges it.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
    // The nonce has to be the one from the authorization address and the issuer has to be the
    // peer's base, or the ID token is rejected.
    const std::string id =
        key_.token({{"alg", "RS256"}, {"kid", "k1"}}, {{"sub", subject},
                                                       {"email", subject + "@example.test"},
                                                       {"iss", peer_.base()},
                                                       {"nonce", nonce},
                                                       {"exp", now + 600},
                                                       {"aud", aud}});
    // The replies are queued in the order the sign-in asks for them: the tokens, the discovery
    // document, then the key set. For the subject "user-1" the access token is "at-user-1".
    peer_.Push(JSONAnswer(200, {{"access_token", "at-" + subject},
                                {"refresh_token", "rt-" + subject},
                                {"id_token", id},
                                {"scope", scope},
                                {"expires_in", 3600}}));
    peer_.Push(JSONAnswer(200, {{"jwks_uri", peer_.base() + "/keys"}}));
    peer_.Push(JSONAnswer(200, {{"keys", json::array({key_.jwk("k1")})}}));
  }

  // Has to stay above ca_: members are built in the order of declaration, and ca_ asks this peer
  // for its certificate file.
  fixtures::AnthropicPeer peer_{fixtures::HttpServer::Scheme::kHttps, R"(.*)"};
  // OpenSSL reads its trusted certificates from the file this variable names, which is how the
  // https client comes to accept the peer's own certificate.
  vantel::testing::EnvGuard ca_{"SSL_CERT_FILE", peer_.server().ca_file().string()};
  platform::CredentialStore& store_ = platform::secretServiceStore();
  FakeClock clock_;
  const int port_ = FreePort();  // the callback's port in place of the fixed one
  // Signs the ID tokens and also supplies the published key, so the signature check has a matching
  // pair.
  signer key_;
};

// Signs in twice with one keyring. The first attempt has no client ID and sends the registration
// constant with a name hint; the callback then brings the client ID that is stored. The second
// attempt has to send that stored ID, with hints about the known user.
TEST_F(SignInTest, FirstSignInRegistersAndTheNextReusesTheRegistration) {
  std::map<std::string, std::string> asked;
  std::string page;
  auto open = [&](const std::string& url) -> Status {
    EXPECT_TRUE(url.starts_with(peer_.base() + "/api/accounts/authorize?")) << url;
    asked = Query(url);
    const std::string redirect = asked["redirect_uri"];
    browser b{std::stoi(redirect.substr(redirect.rfind(':') + 1))};
    int status = 0;
    // A browser may ask for other paths on its own. Such a request gets a 404 and must not use up
    // the wait for the real callback.
    EXPECT_EQ(b.Get("/favicon.ico", &status), "404 page not found");
    EXPECT_EQ(status, 404);
    // Queued before the callback is requested, because the code may be exchanged as soon as it
    // arrives. The audience is the client ID that the callback is about to deliver.
    Answer(asked["nonce"], "app_registered", "user-1");
    page = b.Get("/auth/callback?code=c0de&client_id=app_registered&state=" + asked["state"]);
    return Ok();
  };
  signInResult first = SignInChatGPT(Context::Background(), open, store_, clock_, port_);
  ASSERT_TRUE(first.Err) << first.Err.error().message();
  EXPECT_EQ(page, "<p>Signed in. You can close this tab and return to Vantel.</p>");
  EXPECT_EQ(asked["redirect_uri"], "http://127.0.0.1:" + std::to_string(port_) + "/auth/callback");
  EXPECT_EQ(asked["client_id"], std::string(kChatGPTRegistration));
  EXPECT_EQ(asked["agent_name_hint"], "Vantel");
  EXPECT_EQ(asked["response_type"], "code");
  EXPECT_EQ(asked["code_challenge_method"], "S256");
  EXPECT_EQ(asked["resource"], "https://api.example.test/v1");
  EXPECT_EQ(asked["scope"],
            "openid profile email offline_access resource.invoke chatgpt.tokens.use.direct");
  // 32 random bytes are 256 bits, which take 43 characters at 6 bits each without padding.
  EXPECT_EQ(asked["state"].size(), 43u);
  EXPECT_EQ(asked["nonce"].size(), 43u);
  // The fixed 4 and the [89ab] after it are the version and variant digits of a random UUID.
  EXPECT_TRUE(std::regex_match(
      asked["ext_agent_host_id"],
      std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << asked["ext_agent_host_id"];
  const auto requests = peer_.requests();
  // One request each for the tokens, the discovery document and the key set.
  ASSERT_EQ(requests.size(), 3u);
  httplib::Params form;
  httplib::detail::parse_query_text(requests[0].raw, form);
  std::map<std::string, std::string> sent(form.begin(), form.end());
  EXPECT_EQ(sent["grant_type"], "authorization_code");
  EXPECT_EQ(sent["code"], "c0de");
  // The code is exchanged under the newly registered ID, no longer under the registration constant
  // sent in the address.
  EXPECT_EQ(sent["client_id"], "app_registered");
  EXPECT_EQ(sent["redirect_uri"], asked["redirect_uri"]);
  EXPECT_EQ(sent["code_verifier"].size(), 64u);
  // The address carried a hash of the verifier, and the verifier itself first appears in the token
  // request. Both must come from the same attempt for the issuer to accept the code.
  EXPECT_EQ(Challenge(sent["code_verifier"]), asked["code_challenge"]);

  const ChatGPTAccount stored = *LoadChatGPT(store_);
  auto lookup = vantel::testing::RunTool(
      {"secret-tool", "lookup", "service", "vantel.agent", "account", "chatgpt"});
  EXPECT_EQ(lookup.status, 0);
  EXPECT_EQ(lookup.out, GoJSON(stored.MarshalJSON()));
  EXPECT_TRUE(lookup.out.starts_with("{\"")) << lookup.out;
  EXPECT_TRUE(stored.SignedIn());
  EXPECT_EQ(stored.Subject, "user-1");
  EXPECT_EQ(stored.Email, "user-1@example.test");
  EXPECT_EQ(stored.ClientID, "app_registered");
  EXPECT_EQ(stored.HostID, asked["ext_agent_host_id"]);
  // The 3600 seconds of the answer are counted from the fake clock, which the test does not move,
  // so the comparison can be exact.
  EXPECT_EQ(*stored.ExpiresAt, clock_.Now() + std::chrono::hours(1));
  // Sets the mark between the two sign-ins, so the second has something to preserve.
  ASSERT_TRUE(MarkWelcomed(store_));

  auto again = [&](const std::string& url) -> Status {
    asked = Query(url);
    const std::string redirect = asked["redirect_uri"];
    Answer(asked["nonce"], "app_registered", "user-1");
    // This callback carries no client_id, since the registration is already stored and does not
    // have to be delivered again.
    browser{std::stoi(redirect.substr(redirect.rfind(':') + 1))}.Get(
        "/auth/callback?code=c2&state=" + asked["state"]);
    return Ok();
  };
  signInResult second = SignInChatGPT(Context::Background(), again, store_, clock_, port_);
  ASSERT_TRUE(second.Err) << second.Err.error().message();
  EXPECT_EQ(asked["client_id"], "app_registered");
  EXPECT_EQ(asked["login_hint"], "user-1@example.test");
  EXPECT_EQ(asked["id_token_hint"], stored.IDToken);
  // Uses contains because operator[] would insert the missing name. The map itself was replaced as
  // a whole in the callback, so nothing from the first sign-in is left in it.
  EXPECT_FALSE(asked.contains("agent_name_hint"));
  EXPECT_TRUE(second.Account.Welcomed) << "the same subject keeps the welcome mark";
  EXPECT_EQ(second.Account.HostID, stored.HostID);
}

// Each case makes one attempt fail at a different point and compares the stored record afterwards.
// Unregistered cases may leave a host identifier behind and nothing else; the registered case must
// keep its record unchanged.
TEST_F(SignInTest, FailuresLeaveTheRecordAsItWas) {
  struct Case {
    const char* name;
    // Starts from the Full() record instead of an empty keyring.
    bool registered;
    std::string query;    // after the state; "wrong" replaces the state
    std::string subject;  // when set, the issuer answers with tokens for this subject
    std::string want;
    // The page depends on the callback's query alone. A matching state with a code shows "Signed
    // in", even where the registration or the subject is refused afterwards, so those cases name
    // that page themselves.
    std::string page = "<p>Sign-in did not complete. Return to Vantel.</p>";
  };
  const Case cases[] = {
      {"wrong state", false, "wrong", "",
       "the sign-in reply did not match this attempt; try again"},
      {"denied", false, "&error=access_denied", "",
       "ChatGPT plan use was not allowed. Sign in again and allow \"Use your ChatGPT plan\", or "
       "use an API key"},
      {"other error", false, "&error=server_error", "", "ChatGPT sign-in failed: server_error"},
      {"no code", false, "&client_id=app_registered", "", "ChatGPT sign-in returned no code"},
      {"no registration", false, "&code=c", "", "ChatGPT registration did not complete; try again",
       "<p>Signed in. You can close this tab and return to Vantel.</p>"},
      {"registration echoed", false, "&code=c&client_id=" + std::string(kChatGPTRegistration), "",
       "ChatGPT registration did not complete; try again",
       "<p>Signed in. You can close this tab and return to Vantel.</p>"},
      {"another subject", true, "&code=c", "user-2",
       "you signed in to a different ChatGPT account than this registration; sign out first",
       "<p>Signed in. You can close this tab and return to Vantel.</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vantel::testing::RunTool({"secret-tool", "clear", "service", "vantel.agent"});
    if (c.registered) {
      ASSERT_TRUE(saveChatGPT(Full(), store_));
    }
    std::string page;
    auto open = [&](const std::string& url) -> Status {
      auto asked = Query(url);
      const std::string redirect = asked["redirect_uri"];
      // The cases without a subject fail before any token request, so no reply is queued for them.
      if (!c.subject.empty()) Answer(asked["nonce"], "app_client", c.subject);
      // "denied" requests state=<state>&error=access_denied, while "wrong" sends state=nope and
      // nothing more.
      const std::string state = c.query == "wrong" ? "nope" : asked["state"] + c.query;
      page = browser{std::stoi(redirect.substr(redirect.rfind(':') + 1))}.Get(
          "/auth/callback?state=" + state);
      return Ok();
    };
    signInResult got = SignInChatGPT(Context::Background(), open, store_, clock_, port_);
    ASSERT_FALSE(got.Err);
    EXPECT_EQ(got.Err.error().message(), c.want);
    EXPECT_EQ(page, c.page);
    const ChatGPTAccount after = *LoadChatGPT(store_);
    if (c.registered) {
      EXPECT_EQ(GoJSON(after.MarshalJSON()), GoJSON(Full().MarshalJSON()));
    } else {
      EXPECT_FALSE(after.HostID.empty()) << "only a host identifier was stored";
      // The identifier is random and cannot be written into the test, so it is copied into an
      // otherwise empty account. Equal JSON then proves that no other field was stored.
      ChatGPTAccount host;
      host.HostID = after.HostID;
      EXPECT_EQ(GoJSON(after.MarshalJSON()), GoJSON(host.MarshalJSON()));
    }
  }
}

// With no stored registration a taken port ends the attempt before the browser opens. With one,
// the sign-in moves to another port and puts that port into the redirect address.
TEST_F(SignInTest, ATakenPortNeedsARegistrationToMoveOn) {
  // Another program listening on the port, with the port-sharing option that HTTP servers often
  // set: the sign-in must still find the port taken.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  const int yes = 1;
  // Both options have to be set before bind, since that is when the kernel decides about sharing.
  // If the sign-in's listener allowed sharing too, its bind could succeed next to this one and
  // callbacks could reach the wrong program.
  setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(holder, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port_));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&at), sizeof at), 0)
      << "port " << port_ << " in use";
  ASSERT_EQ(listen(holder, 1), 0);
  // Closes the listening socket on each way out of the test from here on, including the early
  // return of a failed ASSERT.
  struct closer {
    int fd;
    ~closer() { close(fd); }
  } hold{holder};
  int opened = 0;
  // Counts its calls, so the test can tell that the port was tried before a browser was asked for.
  auto never = [&](const std::string&) -> Status { return ++opened, Fail("not opened"); };
  signInResult refused = SignInChatGPT(Context::Background(), never, store_, clock_, port_);
  EXPECT_EQ(refused.Err.error().message(),
            "could not open the sign-in callback on 127.0.0.1:" + std::to_string(port_) +
                "; close other apps signing in to ChatGPT and retry");
  EXPECT_EQ(opened, 0);

  ASSERT_TRUE(saveChatGPT(Full(), store_));
  std::string redirect;
  auto open = [&](const std::string& url) -> Status {
    redirect = Query(url)["redirect_uri"];
    // Failing here ends the attempt once the address is known, so no callback or token reply is
    // needed. The message has to come back unchanged.
    return Fail("the browser did not start");
  };
  signInResult moved = SignInChatGPT(Context::Background(), open, store_, clock_, port_);
  EXPECT_EQ(moved.Err.error().message(), "the browser did not start");
  EXPECT_TRUE(redirect.starts_with("http://127.0.0.1:")) << redirect;
  EXPECT_NE(redirect, "http://127.0.0.1:" + std::to_string(port_) + "/auth/callback");
}

}  // namespace
}  // namespace vantel::agent
