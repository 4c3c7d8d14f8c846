// The libSQL peer against the project's HTTP client (libcurl underneath), over plain HTTP and
// over HTTPS with the test CA.
#include "fixtures/libsql_peer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "base/context.h"
#include "base/http_client.h"

namespace vantel::fixtures {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

HttpClientOptions Options(std::string ca_file, std::size_t max_bytes) {
  HttpClientOptions o;
  o.ca_file = std::move(ca_file);
  o.max_response_bytes = max_bytes;
  return o;
}

// Status 0 is no HTTP status, so a default Answer stands for a request that got no response at
// all.
struct Answer {
  int status = 0;
  json body;
};

// Sends one pipeline request through a client built for this call, so the baton in the body is
// what ties two calls to the same stream. An empty token leaves the Authorization header out
// altogether instead of sending an empty one.
Answer Post(const LibsqlPeer& peer, const json& body, const std::string& token = "test-token",
            HttpClientOptions options = {}) {
  HttpRequest request;
  request.method = "POST";
  request.url = peer.url("/v2/pipeline");
  request.headers.push_back({"Content-Type", "application/json"});
  if (!token.empty()) request.headers.push_back({"Authorization", "Bearer " + token});
  request.body = body.dump();
  // Without a CA of the caller's choosing, the peer's own is trusted, which lets the same helper
  // serve HTTP and HTTPS peers.
  if (options.ca_file.empty()) options.ca_file = peer.ca_file().string();
  auto response = HttpClient(options).Do(Context::Background(), request);
  if (!response) {
    // A transport error fails the test here, so cases that expect one must call HttpClient
    // directly.
    ADD_FAILURE() << response.error().message();
    return {};
  }
  // Parsing with exceptions off turns a body that is not JSON into a discarded value, so a test
  // can still check the status of such an answer.
  return {response->head.status, json::parse(response->body, nullptr, false)};
}

// Positional arguments are typed objects such as {"type":"integer","value":"1"}; each named one
// wraps such an object together with its name.
json Execute(const std::string& sql, json args = json::array(), json named = json::array()) {
  return {{"type", "execute"},
          {"stmt", {{"sql", sql}, {"args", std::move(args)}, {"named_args", std::move(named)}}}};
}

// A null baton opens a new stream, and the string from an earlier answer continues that one.
json Pipeline(json baton, std::vector<json> requests) {
  return {{"baton", std::move(baton)}, {"requests", std::move(requests)}};
}

// Returns a reference into the Answer, which must outlive it. The lookups are on a const json,
// where a missing key is a precondition violation and not an inserted null, so check the status
// and that request i succeeded first.
const json& Result(const Answer& a, std::size_t i) {
  return a.body["results"][i]["response"]["result"];
}

TEST(LibsqlPeer, ExecuteGivesTypedValuesAndBatonsCarryAStream) {
  LibsqlPeer peer;
  peer.Exec(
      "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB, note);"
      "INSERT INTO t VALUES (1, 'O''Brien', 1.5, x'00ff10', NULL);");
  peer.Start();

  Answer first = Post(peer, Pipeline(nullptr, {Execute("SELECT * FROM t")}));
  ASSERT_EQ(first.status, 200);
  ASSERT_TRUE(first.body["baton"].is_string());
  EXPECT_EQ(first.body["base_url"], nullptr);
  const json& r = Result(first, 0);
  EXPECT_EQ(first.body["results"][0]["type"], "ok");
  EXPECT_EQ(r["cols"][0], (json{{"name", "id"}, {"decltype", "INTEGER"}}));
  EXPECT_EQ(r["cols"][4], (json{{"name", "note"}, {"decltype", nullptr}}));
  // Integers travel as strings and floats as JSON numbers. The blob x'00ff10' becomes AP8Q in
  // base64.
  EXPECT_EQ(r["rows"], json::parse(R"([[{"type":"integer","value":"1"},
      {"type":"text","value":"O'Brien"}, {"type":"float","value":1.5},
      {"type":"blob","base64":"AP8Q"}, {"type":"null"}]])"));
  EXPECT_EQ(r["affected_row_count"], 0);

  // The baton continues the stream; arguments bind by position and by name.
  Answer second = Post(
      peer,
      Pipeline(first.body["baton"],
               {Execute("INSERT INTO t(id, name, score, data, note) VALUES (?, ?, ?, ?, :note)",
                        json::parse(R"([{"type":"integer","value":"9007199254740993"},
                                  {"type":"text","value":"x"}, {"type":"float","value":-2.25},
                                  {"type":"blob","base64":"AQID"}])"),
                        json::parse(R"([{"name":"note","value":{"type":"null"}}])")),
                {{"type", "close"}}}));
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(Result(second, 0)["affected_row_count"], 1);
  // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold. Had either
  // direction gone through a double, it would come back as a neighbouring value.
  EXPECT_EQ(Result(second, 0)["last_insert_rowid"], "9007199254740993");
  EXPECT_EQ(second.body["results"][1], (json{{"type", "ok"}, {"response", {{"type", "close"}}}}));
  // The close request ends the stream, so there is no baton to hand out and no stream left open.
  EXPECT_EQ(second.body["baton"], nullptr);
  EXPECT_EQ(peer.OpenStreams(), 0u);
  // AQID is base64 for the bytes 01 02 03, so this reads back what was really stored and not what
  // the answer claimed.
  EXPECT_EQ(peer.QueryText("SELECT hex(data) FROM t WHERE id = 9007199254740993"), "010203");

  // A used baton is spent.
  Answer stale = Post(peer, Pipeline(first.body["baton"], {Execute("SELECT 1")}));
  EXPECT_EQ(stale.status, 400);

  auto log = peer.Log();
  // One entry for each post in the order sent, including the refused one, which is why log[2]
  // holds the 400.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].authorization, "Bearer test-token");
  EXPECT_EQ(log[1].sql,
            (std::vector<std::string>{
                "INSERT INTO t(id, name, score, data, note) VALUES (?, ?, ?, ?, :note)"}));
  EXPECT_EQ(log[1].types, (std::vector<std::string>{"execute", "close"}));
  EXPECT_EQ(log[2].status, 400);
}

TEST(LibsqlPeer, ATransactionOnOneBatonRollsBack) {
  LibsqlPeer peer;
  peer.Exec("CREATE TABLE t(a)");
  peer.Start();
  Answer a =
      Post(peer, Pipeline(nullptr, {Execute("BEGIN"),
                                    Execute("WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x"),
                                    Execute("SELECT count(*) FROM t")}));
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(Result(a, 2)["rows"][0][0]["value"], "1");       // visible inside the transaction
  // The uncommitted row is invisible here, so QueryText does not read through the stream's own
  // connection.
  EXPECT_EQ(peer.QueryText("SELECT count(*) FROM t"), "0");  // not outside it
  // The rollback has to carry the baton of the first answer; with a null one it would run on a new
  // stream that has no transaction open.
  Answer b = Post(peer, Pipeline(a.body["baton"], {Execute("ROLLBACK"), {{"type", "close"}}}));
  ASSERT_EQ(b.status, 200);
  EXPECT_EQ(b.body["results"][0]["type"], "ok");
  EXPECT_EQ(peer.QueryText("SELECT count(*) FROM t"), "0");
}

// Failures come at two levels: a statement or request that fails is reported in its own slot of a
// 200 answer, while a bad token or a malformed body fails the whole HTTP request.
TEST(LibsqlPeer, ErrorsOfStatementsRequestsAndTokens) {
  LibsqlPeer peer;
  peer.Exec("CREATE TABLE t(a PRIMARY KEY)");
  peer.Start();
  Answer a = Post(peer, Pipeline(nullptr, {Execute("SELEC 1"),
                                           Execute("SELECT 1; SELECT 2"),
                                           Execute("INSERT INTO t VALUES (1), (1)"),
                                           {{"type", "describe"}},
                                           Execute("SELECT 1")}));
  ASSERT_EQ(a.status, 200);
  const json& results = a.body["results"];
  EXPECT_EQ(results[0]["type"], "error");
  EXPECT_THAT(results[0]["error"]["message"].get<std::string>(), HasSubstr("syntax error"));
  EXPECT_EQ(results[1]["error"]["code"], "SQL_MANY_STATEMENTS");
  // Both rows of the insert carry the key 1, so the second violates the primary key.
  EXPECT_EQ(results[2]["error"]["code"], "SQLITE_CONSTRAINT");
  EXPECT_EQ(results[3]["type"], "error");
  EXPECT_EQ(results[4]["type"], "ok");  // one failed request does not end the pipeline

  EXPECT_EQ(Post(peer, Pipeline(nullptr, {Execute("SELECT 1")}), "wrong-token").status, 401);
  EXPECT_EQ(Post(peer, Pipeline(nullptr, {Execute("SELECT 1")}), "").status, 401);
  // The token is the accepted default here, so the 400 is due to the body, which has no requests
  // member.
  EXPECT_EQ(Post(peer, json{{"nothing", 1}}).status, 400);
  auto log = peer.Log();
  EXPECT_EQ(log[1].authorization, "Bearer wrong-token");
  // The request without a header is logged with an empty authorization, at index 2 because the
  // pipeline above took index 0.
  EXPECT_EQ(log[2].authorization, "");
}

TEST(LibsqlPeer, HttpsWithTheTestCaAndAnUntrustedCertificate) {
  LibsqlPeer peer({.scheme = HttpServer::Scheme::kHttps});
  peer.Start();
  ASSERT_THAT(peer.url(), ::testing::StartsWith("https://127.0.0.1:"));
  Answer ok = Post(peer, Pipeline(nullptr, {Execute("SELECT 42")}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(Result(ok, 0)["rows"][0][0]["value"], "42");

  // Trusting only another CA, the peer's certificate fails.
  LibsqlPeer other({.scheme = HttpServer::Scheme::kHttps});
  // Built by hand because Post would count the expected transport error as a test failure. The
  // second peer is never started; only its CA file is used.
  HttpRequest request{"POST",
                      peer.url("/v2/pipeline"),
                      {{"Authorization", "Bearer test-token"}},
                      Pipeline(nullptr, {Execute("SELECT 1")}).dump()};
  auto refused =
      HttpClient(Options(other.ca_file().string(), 16 << 20)).Do(Context::Background(), request);
  ASSERT_FALSE(refused.has_value());
  // Checking the kind of error keeps an unrelated failure, such as a refused connection, from
  // passing as a certificate error.
  EXPECT_TRUE(refused.error().Is(kHttpCertificate)) << refused.error().message();
}

TEST(LibsqlPeer, SlowAndLargeAnswers) {
  LibsqlPeer peer;
  peer.Start();
  // A large answer, sent chunked: the client's cap cuts it.
  peer.SetSlowness(std::chrono::milliseconds(0), 64 << 10, std::chrono::milliseconds(0));
  // 2000 blobs of 1000 bytes are 2,000,000 raw bytes, and base64 adds a third, giving about 2.7
  // MB. That lies between the two caps used below, 1 MiB and 8 MiB, so the same request is cut by
  // one and passes the other.
  const json big = Pipeline(
      nullptr,
      {Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
               "SELECT i, randomblob(1000) FROM n")});
  HttpRequest request{
      "POST", peer.url("/v2/pipeline"), {{"Authorization", "Bearer test-token"}}, big.dump()};
  auto whole = HttpClient(Options("", 8 << 20)).Do(Context::Background(), request);
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  EXPECT_GT(whole->body.size(), 2'000'000u);
  EXPECT_EQ(json::parse(whole->body)["results"][0]["response"]["result"]["rows"].size(), 2000u);
  auto capped = HttpClient(Options("", 1 << 20)).Do(Context::Background(), request);
  ASSERT_FALSE(capped.has_value());
  EXPECT_TRUE(capped.error().Is(kHttpResponseTooLarge)) << capped.error().message();

  // A generated answer of about 40 MB streams; the client's cap cuts it, and a whole one parses.
  peer.AddGeneratedResult("SELECT * FROM huge", 40000, 1000);
  request.body = Pipeline(nullptr, {Execute("SELECT * FROM huge"), {{"type", "close"}}}).dump();
  // The cap of 2 MiB is 2,097,152 bytes, a small part of the 40000 rows with 1000 characters of
  // text each.
  auto cut = HttpClient(Options("", 2 << 20)).Do(Context::Background(), request);
  ASSERT_FALSE(cut.has_value());
  EXPECT_TRUE(cut.error().Is(kHttpResponseTooLarge));
  // Three rows with a text width of 2: numbering starts at 0, so the last row holds the integer 2
  // and the text "xx".
  peer.AddGeneratedResult("SELECT * FROM some", 3, 2);
  request.body = Pipeline(nullptr, {Execute("SELECT * FROM some"), {{"type", "close"}}}).dump();
  auto small = HttpClient().Do(Context::Background(), request);
  ASSERT_TRUE(small.has_value());
  const json parsed = json::parse(small->body);
  EXPECT_EQ(parsed["baton"], nullptr);
  EXPECT_EQ(parsed["results"][0]["response"]["result"]["rows"][2],
            json::parse(R"([{"type":"integer","value":"2"},{"type":"text","value":"xx"}])"));
  EXPECT_EQ(parsed["results"][1]["response"]["type"], "close");

  // A slow answer: the client's cancel ends the wait.
  peer.SetSlowness(std::chrono::minutes(5));
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Earlier requests have been counted already, so the thread waits for a change from this value
  // and not for a nonzero count. It must be read before the request is sent.
  const std::size_t before = peer.Arrived();
  std::thread canceller([&, cancel = cancel] {
    while (peer.Arrived() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Cancelling only after the arrival makes sure the client is already waiting for the answer,
    // not still connecting.
    cancel();
  });
  request.body = Pipeline(nullptr, {Execute("SELECT 1")}).dump();
  auto cancelled = HttpClient().Do(ctx, request);
  // Joined before the test ends, since destroying a joinable std::thread terminates the process.
  canceller.join();
  EXPECT_FALSE(cancelled.has_value());
}

}  // namespace
}  // namespace vantel::fixtures
