/*
 * Drives HttpClient against an HttpServer fixture on the local machine. The tests register their
 * routes, start the server and call either Do, which returns the whole response, or Stream, which
 * passes the head and then the body chunks to handlers that can end the request by returning an
 * error. Limits, certificates, redirects and the wording of failures are checked through the
 * Result that comes back. The last test needs no server and checks the StatusText table.
 */
#include "base/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fixtures/http_server.h"

namespace vantel {
namespace {

using namespace std::chrono_literals;
using fixtures::HttpServer;

// Builds a request with nothing but the URL set; the defaults make it a GET without extra headers.
HttpRequest Get(std::string url) {
  HttpRequest req;
  req.url = std::move(url);
  return req;
}

TEST(HttpClient, SendsTheRequestAndReturnsTheResponse) {
  HttpServer server;
  std::mutex mu;
  std::string seen;
  server.routes().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    // The route runs on a thread of the server, so seen is guarded both here and where the test
    // reads it.
    std::lock_guard lock(mu);
    seen = req.method + " " + req.get_header_value("X-Token") + " " + req.body;
    res.status = 201;
    res.set_header("X-Reply", "yes");
    res.set_content("made", "text/plain");
  });
  server.Start();

  HttpRequest req;
  req.method = "POST";
  req.url = server.url("/echo");
  req.headers = {{"X-Token", "abc"}, {"Content-Type", "application/json"}};
  req.body = std::string(200'000, 'b');  // large enough that curl would otherwise ask to continue
  auto res = HttpClient().Do(Context::Background(), req);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->head.status, 201);
  // Looked up in lower case although the server sent X-Reply: header names are matched without
  // regard to case.
  ASSERT_NE(res->head.Header("x-reply"), nullptr);
  EXPECT_EQ(*res->head.Header("x-reply"), "yes");
  EXPECT_EQ(res->body, "made");
  std::lock_guard lock(mu);
  EXPECT_EQ(seen, "POST abc " + req.body);
}

TEST(HttpClient, StreamedBodyArrivesInSeveralChunks) {
  HttpServer server;
  server.routes().Get("/stream", [&](const httplib::Request&, httplib::Response& res) {
    server.ServeChunks(res, {"alpha,", "beta,", "gamma"}, 30ms);
  });
  server.Start();

  std::vector<std::string> chunks;
  int status_at_first_chunk = 0;
  int heads = 0;
  HttpStreamHandlers handlers;
  handlers.on_head = [&](const HttpResponseHead& head) -> Status {
    ++heads;
    status_at_first_chunk = head.status;
    return Ok();
  };
  handlers.on_chunk = [&](std::string_view chunk) -> Status {
    // The head must have been delivered, once, before any part of the body.
    EXPECT_EQ(heads, 1);
    chunks.emplace_back(chunk);
    return Ok();
  };
  auto head = HttpClient().Stream(Context::Background(), Get(server.url("/stream")), handlers);
  ASSERT_TRUE(head) << head.error().message();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(status_at_first_chunk, 200);
  // Only more than one chunk is required. Where the body is split is up to the transport, so the
  // pieces need not match the server's three; their concatenation must.
  EXPECT_GT(chunks.size(), 1u);
  std::string all;
  for (const std::string& c : chunks) all += c;
  EXPECT_EQ(all, "alpha,beta,gamma");
}

TEST(HttpClient, CancelInMidBodyReturnsTheContextError) {
  HttpServer server;
  server.routes().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    server.ServeStall(res, "first part");
  });
  server.Start();

  // Cancelled from another thread while curl waits for more body.
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::atomic<bool> got_first{false};
  // Waits for the first chunk to be handled, so that the cancel falls in the middle of the body
  // and not during connecting.
  std::thread canceller([&, cancel = cancel] {
    while (!got_first.load()) std::this_thread::sleep_for(1ms);
    cancel();
  });
  HttpStreamHandlers handlers;
  std::string body;
  handlers.on_chunk = [&](std::string_view chunk) -> Status {
    body.append(chunk);
    got_first.store(true);
    return Ok();
  };
  auto head = HttpClient().Stream(ctx, Get(server.url("/stall")), handlers);
  canceller.join();
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().Is(kCanceled)) << head.error().message();
  // What arrived before the cancel has already been handed out, although the call as a whole
  // fails.
  EXPECT_EQ(body, "first part");

  // A deadline ends it the same way.
  auto [short_ctx, short_cancel] = WithTimeout(Context::Background(), 50ms);
  auto timed = HttpClient().Do(short_ctx, Get(server.url("/stall")));
  ASSERT_FALSE(timed);
  EXPECT_TRUE(timed.error().Is(kDeadlineExceeded)) << timed.error().message();

  // So does the client's own request timeout, with an error of its own.
  HttpClientOptions opt;
  opt.timeout = 50ms;
  // The context has no deadline here, so the timeout can come only from the options, and its own
  // error kind lets callers tell the two apart.
  auto slow = HttpClient(opt).Do(Context::Background(), Get(server.url("/stall")));
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().Is(kHttpTimeout)) << slow.error().message();
}

TEST(HttpClient, ResponseOverTheSizeLimitIsRefused) {
  HttpServer server;
  server.routes().Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.get_param_value("n")), 's'), "text/plain");
  });
  server.routes().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    server.ServeChunks(res, std::vector<std::string>(10, std::string(500, 'c')), 0ms);
  });
  server.Start();

  HttpClientOptions opt;
  opt.max_response_bytes = 1024;
  HttpClient client(opt);
  struct Case {
    std::string path;
    bool refused;
  };
  // The limit itself is allowed: 1024 bytes pass and 1025 are refused. The chunked route sends 10
  // pieces of 500 bytes without announcing a length, so the client can notice the excess only by
  // counting as the body arrives.
  const Case cases[] = {{"/sized?n=1024", false}, {"/sized?n=1025", true}, {"/chunked", true}};
  for (const Case& c : cases) {
    std::size_t body_bytes = 0;
    HttpStreamHandlers handlers;
    handlers.on_chunk = [&](std::string_view chunk) -> Status {
      body_bytes += chunk.size();
      return Ok();
    };
    auto head = client.Stream(Context::Background(), Get(server.url(c.path)), handlers);
    if (!c.refused) {
      ASSERT_TRUE(head) << c.path << ": " << head.error().message();
      EXPECT_EQ(body_bytes, 1024u);
      continue;
    }
    ASSERT_FALSE(head) << c.path;
    EXPECT_TRUE(head.error().Is(kHttpResponseTooLarge)) << head.error().message();
    // Chunks handed out before the refusal must stay within the limit, even when the response is
    // cut off midway.
    EXPECT_LE(body_bytes, 1024u) << c.path;
  }
  // An announced length is refused before any of the body is handed out.
  auto announced = client.Do(Context::Background(), Get(server.url("/sized?n=5000")));
  ASSERT_FALSE(announced);
  // The host and port are named, and the limit of 1024 bytes is written as 1 KiB.
  EXPECT_EQ(announced.error().message(),
            "the response from 127.0.0.1:" + std::to_string(server.port()) +
                " announces 5000 bytes, over the limit of 1 KiB");
}

TEST(HttpClient, ThrowawayCaServerIsRefusedUnlessItsCaIsGiven) {
  HttpServer server(HttpServer::Scheme::kHttps);
  server.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure", "text/plain");
  });
  server.Start();
  // Never started: only its CA file is used, as a well-formed authority that does not vouch for
  // the first server.
  HttpServer other(HttpServer::Scheme::kHttps);  // its CA did not sign server's certificate

  auto refused = HttpClient().Do(Context::Background(), Get(server.url("/ok")));
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(kHttpCertificate)) << refused.error().message();

  HttpClientOptions wrong;
  wrong.ca_file = other.ca_file().string();
  auto wrong_ca = HttpClient(wrong).Do(Context::Background(), Get(server.url("/ok")));
  ASSERT_FALSE(wrong_ca);
  EXPECT_TRUE(wrong_ca.error().Is(kHttpCertificate)) << wrong_ca.error().message();

  HttpClientOptions trusted;
  trusted.ca_file = server.ca_file().string();
  // The certificate has to be valid for the numeric address as well as for localhost, since the
  // host name is verified along with the signature.
  for (const std::string& url : {server.url("/ok"), server.localhost_url("/ok")}) {
    auto res = HttpClient(trusted).Do(Context::Background(), Get(url));
    ASSERT_TRUE(res) << url << ": " << res.error().message();
    EXPECT_EQ(res->body, "secure");
  }

  // The system bundle may be replaced through SSL_CERT_FILE.
  ASSERT_EQ(setenv("SSL_CERT_FILE", server.ca_file().c_str(), 1), 0);
  auto by_env = HttpClient().Do(Context::Background(), Get(server.url("/ok")));
  // Cleared before the assertion, because a failing ASSERT leaves the test at once and would pass
  // the variable on to later tests in the process.
  unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(by_env) << by_env.error().message();
}

TEST(HttpClient, RedirectsAreOnlyFollowedWhenAskedFor) {
  HttpServer server;
  server.routes().Get(
      "/from", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/to"); });
  server.routes().Get("/to", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("arrived", "text/plain");
  });
  server.Start();

  auto stay = HttpClient().Do(Context::Background(), Get(server.url("/from")));
  ASSERT_TRUE(stay) << stay.error().message();
  // A redirect that is not followed is an ordinary successful result: the caller gets the 302
  // itself, not an error.
  EXPECT_EQ(stay->head.status, 302);

  HttpClientOptions follow;
  follow.follow_redirects = true;
  auto moved = HttpClient(follow).Do(Context::Background(), Get(server.url("/from")));
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(moved->head.status, 200);
  EXPECT_EQ(moved->body, "arrived");
}

TEST(HttpClient, FailuresAreLowerCaseSentencesNamingOnlyTheHost) {
  int port = 0;
  {
    // Started and destroyed only to obtain a port on which nothing listens any more, so the
    // connection below is refused.
    HttpServer gone;
    gone.Start();
    port = gone.port();
  }
  std::string host = "127.0.0.1:" + std::to_string(port);
  auto refused = HttpClient().Do(Context::Background(),
                                 Get("http://user:secret@" + host + "/path?key=secret"));
  ASSERT_FALSE(refused);
  const std::string& msg = refused.error().message();
  // A search from the end limited to position 0 can match only at the very start, so this checks
  // the prefix of the message.
  EXPECT_EQ(msg.rfind("the request to " + host + " failed: ", 0), 0u) << msg;
  // The word stands in the URL both as the password and as a query value, so this one search
  // covers both.
  EXPECT_EQ(msg.find("secret"), std::string::npos) << msg;
  EXPECT_NE(msg.back(), '.');

  // Only http and https are fetched.
  EXPECT_FALSE(HttpClient().Do(Context::Background(), Get("ftp://" + host + "/")));

  // A handler's failure ends the request and is what comes back.
  HttpServer server;
  server.routes().Get("/x", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("body", "text/plain");
  });
  server.Start();
  HttpStreamHandlers handlers;
  // The error returned here must reach the caller unchanged, without the prefix that connection
  // failures get.
  handlers.on_head = [](const HttpResponseHead&) -> Status { return Fail("not wanted"); };
  auto stopped = HttpClient().Stream(Context::Background(), Get(server.url("/x")), handlers);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "not wanted");
}

TEST(HttpClient, RequestsThatCouldForgeHeadersAreRefused) {
  HttpServer server;
  std::atomic<int> hits{0};
  server.routes().Get("/x", [&](const httplib::Request&, httplib::Response&) { ++hits; });
  server.Start();
  // Covers a line break in a value, a line break in a name, an empty name and a colon inside a
  // name. Written out as they are, the line breaks would start a new header line.
  const std::vector<HttpHeader> bad_headers[] = {
      {{"X-A", "1\r\nX-Injected: yes"}}, {{"X-A\nB", "1"}}, {{"", "1"}}, {{"X:A", "1"}}};
  for (const auto& headers : bad_headers) {
    HttpRequest req = Get(server.url("/x"));
    req.headers = headers;
    EXPECT_FALSE(HttpClient().Do(Context::Background(), req)) << headers[0].name;
  }
  HttpRequest method = Get(server.url("/x"));
  // The method opens the request line, so a line break in it could add headers in the same way.
  method.method = "GET / HTTP/1.1\r\nX: y\r\n";
  EXPECT_FALSE(HttpClient().Do(Context::Background(), method));
  // The server saw none of these requests, which shows that the client refused them before sending
  // anything.
  EXPECT_EQ(hits.load(), 0);
}

TEST(StatusText, GivesGosReasonPhrases) {
  struct Case {
    int status;
    std::string_view text;
  };
  const Case cases[] = {
      {100, "Continue"},
      {103, "Early Hints"},
      {200, "OK"},
      {203, "Non-Authoritative Information"},
      {207, "Multi-Status"},
      {226, "IM Used"},
      {304, "Not Modified"},
      {306, ""},  // reserved, never given a phrase
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {416, "Requested Range Not Satisfiable"},
      {418, "I'm a teapot"},
      {422, "Unprocessable Entity"},
      {427, ""},
      {451, "Unavailable For Legal Reasons"},
      {505, "HTTP Version Not Supported"},
      {509, ""},
      {511, "Network Authentication Required"},
      {529, ""},  // a server's own code, not a registered one
      {0, ""},
      {-200, ""},
      {1200, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.status), c.text) << c.status;

  // Every registered status has its phrase, and nothing outside 1xx to 5xx has one.
  int known = 0;
  // Runs from -1 to 999 to catch what the samples above miss: a phrase lost or added anywhere
  // changes the total of 62, unless another change offsets it.
  for (int status = -1; status < 1000; ++status) {
    if (!StatusText(status).empty()) {
      ++known;
      EXPECT_TRUE(status >= 100 && status < 600) << status;
    }
  }
  EXPECT_EQ(known, 62);
}

}  // namespace
}  // namespace vantel
