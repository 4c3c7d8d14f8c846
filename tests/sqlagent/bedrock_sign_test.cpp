// Signatures of whole requests compared with botocore's SigV4Auth over the same inputs (Debian's
// python3-botocore run by its package path, since a user's own Python may come first on PATH),
// and the canonical forms and header replacement of signing again.
#include "sqlagent/providers/bedrock_sign.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/json.h"
#include "base/process.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

// Signs a set of requests with signAWSRequest and holds the Authorization headers against those
// botocore computes from the same inputs. MatchesBotocore signs each row, gathers the same inputs
// as JSON and hands them to one Python process running kBotocore, whose printed array comes back
// in row order. CanonicalForms then pins the helper functions on small strings, and the last test
// signs one request twice to see which headers are replaced. The comparison holds only while both
// sides get the same time, credentials, region and service.
constexpr char kPython[] = "/usr/bin/python3";

// Reads a list of requests on stdin and prints the Authorization header botocore gives each,
// its clock fixed at the time given.
constexpr char kBotocore[] = R"(
import datetime, json, sys
from unittest import mock
from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
out = []
for c in json.load(sys.stdin):
    req = AWSRequest(method=c["method"], url=c["url"], data=c["body"].encode())
    for name, value in c["headers"]:
        req.headers[name] = value  # a repeated name adds a value
    creds = Credentials(c["key"], c["secret"], c["token"] or None)
    with mock.patch("botocore.auth.datetime") as clock:
        clock.datetime.utcnow.return_value = datetime.datetime(*c["time"])
        SigV4Auth(creds, c["service"], c["region"]).add_auth(req)
    out.append(req.headers["Authorization"])
print(json.dumps(out))
)";

// Matches the name exactly, case included, and keeps the request's order. An absent header gives
// an empty vector, so the tests also use the size to count copies of a header.
std::vector<std::string> headerValues(const HttpRequest& r, std::string_view name) {
  std::vector<std::string> out;
  for (const HttpHeader& h : r.headers) {
    if (h.name == name) out.push_back(h.value);
  }
  return out;
}

TEST(BedrockSign, MatchesBotocore) {
  // Outside CI a missing interpreter skips the test, while under CI it fails, so the comparison
  // cannot drop out there unnoticed. Both macros return from the test at once.
  if (!std::filesystem::exists(kPython)) {
    if (vantel::testing::UnderCI()) FAIL() << "python3 is missing; run scripts/setup";
    GTEST_SKIP() << "python3 is missing";
  }
  struct row {
    std::string name;
    std::string url;
    std::vector<HttpHeader> headers;
    std::string body;
    std::string token;
  };
  const std::string runtime = "https://bedrock-runtime.us-east-1.amazonaws.com";
  // The first path is already escaped, so its percent sign is escaped again when signed (%3A
  // becomes %253A). The second row repeats a name out of order, and the third sends one header
  // twice with spaces to trim and collapse.
  const std::vector<row> rows = {
      {"bedrock post",
       runtime + "/model/us.anthropic.claude-sonnet-4-5-20250929-v1%3A0/converse-stream",
       {{"Content-Type", "application/json"}, {"Accept", "application/vnd.amazon.eventstream"}},
       R"({"messages":[]})",
       "session-token"},
      {"sorted query with a slash", runtime + "/list?b=2&a=1&a=0&c=x%2Fy", {}, "", ""},
      {"two values of one header",
       runtime + "/",
       {{"X-Test", "a"}, {"X-Test", "  b   c  "}},
       "x",
       ""},
      {"empty body with token", runtime + "/model/m/converse", {}, "", "tok"},
  };
  // 2025-01-02 03:04:05 UTC. It must stay equal to the time array given to botocore below, since
  // one second of difference changes the signed date and so the signature.
  const SystemTime when = std::chrono::sys_days{std::chrono::year{2025} / 1 / 2} +
                          std::chrono::hours(3) + std::chrono::minutes(4) + std::chrono::seconds(5);
  const AWSCredentials base{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "", {}};
  Json cases = Json::array();
  std::vector<std::string> ours;
  for (const row& r : rows) {
    HttpRequest req;
    req.method = "POST";
    req.url = r.url;
    req.headers = r.headers;
    AWSCredentials creds = base;
    creds.sessionToken = r.token;
    signAWSRequest(req, r.body, "us-east-1", "bedrock", creds, when);
    ours.push_back(headerValues(req, "Authorization").at(0));
    Json headers = Json::array();
    // Built from the row's own headers and not from req, which by now also holds the headers that
    // signing added.
    for (const HttpHeader& h : r.headers) headers.push_back(Json::array({h.name, h.value}));
    // botocore signs the headers it is given, so it has to be handed the content hash that
    // signAWSRequest adds by itself; without it the two SignedHeaders lists would differ.
    headers.push_back(Json::array({"X-Amz-Content-Sha256", db::awsSHA256Hex(r.body)}));
    cases.push_back(Json{{"method", "POST"},
                         {"url", r.url},
                         {"headers", headers},
                         {"body", r.body},
                         {"key", creds.accessKeyID},
                         {"secret", creds.secretAccessKey},
                         {"token", r.token},
                         {"service", "bedrock"},
                         {"region", "us-east-1"},
                         {"time", Json::array({2025, 1, 2, 3, 4, 5})}});
  }
  ProcessSpec spec;
  spec.argv = {kPython, "-c", kBotocore};
  spec.env = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  spec.stdin_data = cases.dump();
  auto ran = vantel::Run(Context::Background(), spec);
  ASSERT_TRUE(ran) << ran.error().message();
  if (!ran->exit.success() && ran->err.contains("No module named 'botocore'")) {
    if (vantel::testing::UnderCI()) FAIL() << "python3-botocore is missing; run scripts/setup";
    GTEST_SKIP() << "python3-botocore is missing";
  }
  ASSERT_TRUE(ran->exit.success()) << ran->err;
  const Json theirs = Json::parse(ran->out);
  // The loop below indexes the answers by row, so a short array has to stop the test first.
  ASSERT_EQ(theirs.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(ours[i], theirs[i].get<std::string>()) << rows[i].name;
  }
}

TEST(BedrockSign, CanonicalForms) {
  // The path is escaped as it stands, without decoding first, so %3A turns into %253A.
  EXPECT_EQ(awsCanonicalURI("https://h/model/us.anthropic.claude-v1%3A0/converse-stream"),
            "/model/us.anthropic.claude-v1%253A0/converse-stream");
  EXPECT_EQ(awsCanonicalURI("https://h"), "/");
  // Pairs are ordered by name and then by value, which puts a=0 before a=1 although it came later.
  EXPECT_EQ(awsCanonicalQuery("b=2&a=1&a=0"), "a=0&a=1&b=2");
  // A name without an equals sign still gets one, and a slash is escaped in names and values
  // alike.
  EXPECT_EQ(awsCanonicalQuery("k/x=v/y&flag"), "flag=&k%2Fx=v%2Fy");
  // A percent sign without two hex digits after it gives an empty query instead of an error.
  EXPECT_EQ(awsCanonicalQuery("a=%zz"), "");
  EXPECT_EQ(awsCanonicalHeaderValue({"a", "  b   c  "}), "a,b c");
  // A run of tabs and spaces becomes one space, while the line break stays.
  EXPECT_EQ(collapseWhitespace("x\t \ty\nz"), "x y\nz");
  // The flag says whether a slash is escaped too. The accented letter is two bytes in UTF-8, so it
  // becomes two escapes.
  EXPECT_EQ(awsURIEscape("a/b:c é", false), "a/b%3Ac%20%C3%A9");
  EXPECT_EQ(awsURIEscape("a/b", true), "a%2Fb");
}

TEST(BedrockSign, SigningAgainReplacesDateTokenAndSignature) {
  HttpRequest req;
  req.method = "POST";
  req.url = "https://bedrock-runtime.us-west-2.amazonaws.com/model/m/converse-stream";
  // The credentials below carry no session token, so signing has to remove this header and not
  // merely leave it unset.
  req.headers = {{"X-Amz-Security-Token", "stale"}};
  AWSCredentials creds{"AKID", "secret", "", {}};
  const SystemTime t1 = SystemTime{} + std::chrono::hours(24 * 20000);
  signAWSRequest(req, "", "us-west-2", "bedrock", creds, t1);
  const std::string first = headerValues(req, "Authorization").at(0);
  // One second later is enough to change X-Amz-Date, and with it the signature.
  signAWSRequest(req, "", "us-west-2", "bedrock", creds, t1 + std::chrono::seconds(1));
  EXPECT_EQ(headerValues(req, "X-Amz-Date").size(), 1u);
  ASSERT_EQ(headerValues(req, "Authorization").size(), 1u);
  EXPECT_NE(headerValues(req, "Authorization")[0], first);
  EXPECT_TRUE(headerValues(req, "X-Amz-Security-Token").empty());
  EXPECT_EQ(
      headerValues(req, "X-Amz-Content-Sha256"),
      std::vector<std::string>{"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"});
}

}  // namespace
}  // namespace vantel::agent
