// Signed requests as the loopback AWS peer receives them, and how each way an exchange can fail
// reads to the user.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "aws_test_env.h"
#include "base/context.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/aws_request.h"

namespace vantel::db {
namespace {

using awstest::AwsLoopback;
using fixtures::AwsPeerRequest;

const awsCredentials kKeys{"AKIDTEST", "secret-test", "", {}};
// The session token holds "/", "+" and "=" to show that a header carries it unescaped, unlike the
// query of a presigned address.
const awsCredentials kSessionKeys{"ASIATEST", "secret-test", "tok/en+1=", {}};

// Only the address of the credentials is kept, so they must outlive the request. The constants
// above do, and a test with its own credentials has to keep them in a named variable.
awsSignedRequest request(std::string_view service, const awsCredentials& creds) {
  awsSignedRequest r;
  r.phase = "Listing RDS databases";
  r.service = service;
  r.region = "us-east-1";
  r.credentials = &creds;
  return r;
}

// Gives "" when the opening text is missing, and everything to the end when the closing text is.
// The signature check relies on the latter: the signature stands last in the header, with no space
// after it.
std::string between(const std::string& s, const std::string& from, const std::string& to) {
  const std::size_t a = s.find(from);
  if (a == std::string::npos) return "";
  const std::size_t b = s.find(to, a + from.size());
  return s.substr(a + from.size(),
                  b == std::string::npos ? std::string::npos : b - a - from.size());
}

TEST(AwsSignedRequest, SendsTheSignedHeadersAndBodiesAsTheServicesExpect) {
  AwsLoopback aws;
  // The parameters are passed with Version first, yet the expected body starts with Action: the
  // form is sent in the order of the names.
  auto xml = doAWSQuery(Context::Background(), request("rds", kKeys),
                        {{"Version", {"2014-10-31"}}, {"Action", {"DescribeDBInstances"}}});
  ASSERT_TRUE(xml) << xml.error().message();
  Json payload = Json::object();
  // Set before MaxResults on purpose; the JSON body lists its keys in sorted order whatever the
  // order of insertion.
  payload["NextToken"] = "t 1";
  payload["MaxResults"] = 10;
  awsSignedRequest json = request("ssm", kSessionKeys);
  json.target = "AmazonSSM.DescribeInstanceInformation";
  ASSERT_TRUE(doAWSJSON(Context::Background(), json, payload));

  const std::vector<AwsPeerRequest> seen = aws.peer().requests();
  // Must stop the test on a mismatch, since the loop below uses the request's index to read the
  // table of expectations.
  ASSERT_EQ(seen.size(), 2u);
  // The first row is a form query with lasting keys, the second a JSON call with a session token
  // and a target. The two extra headers must show up in the signed list too, not just in the
  // request.
  struct Expect {
    const char* body;
    const char* contentType;
    const char* signedHeaders;
    const char* scope;
    const char* token;
    const char* target;
  } expect[] = {
      {"Action=DescribeDBInstances&Version=2014-10-31",
       "application/x-www-form-urlencoded; charset=utf-8",
       "content-type;host;x-amz-content-sha256;x-amz-date", "AKIDTEST/20240501/us-east-1/rds/", "",
       ""},
      {R"({"MaxResults":10,"NextToken":"t 1"})", "application/x-amz-json-1.1",
       "content-type;host;x-amz-content-sha256;x-amz-date;x-amz-security-token;x-amz-target",
       "ASIATEST/20240501/us-east-1/ssm/", "tok/en+1=", "AmazonSSM.DescribeInstanceInformation"},
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const AwsPeerRequest& r = seen[i];
    const Expect& e = expect[i];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/");
    EXPECT_EQ(r.body, e.body);
    EXPECT_EQ(r.header("content-type"), e.contentType);
    // The header must be the hash of the very bytes sent, so the body cannot be reformatted after
    // signing.
    EXPECT_EQ(r.header("x-amz-content-sha256"), awsSHA256Hex(e.body));
    EXPECT_EQ(r.header("x-amz-date"), "20240501T100000Z");
    // A header that was not sent reads as "", which is what the first row expects here and for the
    // target.
    EXPECT_EQ(r.header("x-amz-security-token"), e.token);
    EXPECT_EQ(r.header("x-amz-target"), e.target);
    const std::string auth = r.header("authorization");
    EXPECT_TRUE(
        auth.starts_with(std::string("AWS4-HMAC-SHA256 Credential=") + e.scope + "aws4_request, "))
        << auth;
    EXPECT_EQ(between(auth, "SignedHeaders=", ","), e.signedHeaders);
    EXPECT_EQ(between(auth, "Signature=", " ").size(), 64u);
  }
}

// A port that was free a moment ago and on which nothing listens now.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and the system picks a free one at bind.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Asks which port was picked. There is no listen call, so once the socket is closed a connection
  // to that port is refused.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The address holds the port in network byte order.
  return ntohs(addr.sin_port);
}

TEST(AwsSignedRequest, WordsEachFailureForTheUser) {
  AwsLoopback aws;
  // The deadline runs on this fake clock, so it cannot pass by itself while the earlier cases run,
  // and the test does not have to wait for it.
  auto clock = std::make_shared<FakeClock>();
  auto [deadlineCtx, stopDeadline] =
      WithTimeout(Context::Background(clock), std::chrono::seconds(5));
  auto [cancelCtx, cancel] = WithCancel(Context::Background());
  // One peer serves all the cases in turn, and each sets its own answer. An empty denied text asks
  // for the default sentence.
  struct Case {
    const char* name;
    fixtures::AwsPeer::Override answer;
    Context ctx;
    const char* denied;
    const char* reason;  // "" for the cancellation itself
  } cases[] = {
      {"denied, caller's message",
       [](const auto&, auto& res) {
         res.status = 403;
         res.set_content("<Error><Code>AccessDenied</Code></Error>", "text/xml");
         return true;
       },
       Context::Background(), "you may not list databases", "you may not list databases"},
      {"denied, default message",
       [](const auto&, auto& res) {
         res.status = 403;
         res.set_content("<Error><Code>AccessDenied</Code></Error>", "text/xml");
         return true;
       },
       Context::Background(), "", "AWS denied this request; ask for the needed permission"},
      {"server error",
       [](const auto&, auto& res) {
         res.status = 500;
         res.set_content("<Error><Code>InternalFailure</Code></Error>", "text/xml");
         return true;
       },
       Context::Background(), "",
       "the AWS request failed; check your credentials, region, and permissions"},
      {"deadline passed",
       [&](const auto&, auto& res) {
         // Six seconds against a limit of five puts the request past its deadline while it is in
         // flight. The stalled answer then leaves the client nothing to read, so the deadline has
         // to end the exchange.
         clock->Advance(std::chrono::seconds(6));
         aws.peer().server().ServeStall(res, "");
         return true;
       },
       deadlineCtx, "",
       "the AWS request did not finish in time; check network access to AWS, then retry"},
      {"cancelled",
       [&](const auto&, auto& res) {
         // Cancels from inside the handler, so the request has already reached the peer when its
         // context ends.
         cancel();
         aws.peer().server().ServeStall(res, "");
         return true;
       },
       cancelCtx, "", ""},
  };
  for (Case& c : cases) {
    aws.peer().SetOverride(c.answer);
    awsSignedRequest r = request("rds", kKeys);
    r.deniedMessage = c.denied;
    auto got = doAWSQuery(c.ctx, r, {{"Action", {"DescribeDBInstances"}}});
    ASSERT_FALSE(got) << c.name;
    // A cancellation is handed back as it is, without the phase and without advice, because the
    // user is not to be told that AWS failed.
    if (*c.reason == '\0') {
      EXPECT_TRUE(got.error().Is(kCanceled)) << c.name;
      EXPECT_EQ(got.error().message(), "context canceled") << c.name;
      continue;
    }
    EXPECT_EQ(got.error().message(), std::string("Listing RDS databases: ") + c.reason) << c.name;
    EXPECT_FALSE(got.error().Is(errSSOSignIn)) << c.name;
  }
  stopDeadline();

  // A session token or target with a line break would forge a header: no request is made.
  aws.peer().SetOverride(nullptr);
  // The peer's list still holds the requests of the cases above, so it is the difference that
  // counts.
  const std::size_t before = aws.peer().requests().size();
  const awsCredentials brokenToken{"ASIATEST", "secret-test", "tok\r\nX-Evil: 1", {}};
  awsSignedRequest broken[] = {request("rds", brokenToken), request("ssm", kKeys)};
  // The target is broken by a lone line feed, the token above by a carriage return and line feed;
  // both must be refused.
  broken[1].target = "AmazonSSM.DescribeInstanceInformation\n";
  for (awsSignedRequest& r : broken) {
    // The filled target marks the JSON call, so each broken value goes through the function that
    // would send it.
    auto refused = r.target.empty() ? doAWSQuery(Context::Background(), r, {})
                                    : doAWSJSON(Context::Background(), r, Json::object());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Listing RDS databases: could not create AWS request");
  }
  EXPECT_EQ(aws.peer().requests().size(), before);

  // Comes last in the test because it turns the endpoint away from the peer, to a port where the
  // connection is refused.
  setAWSEndpointForTest("https://127.0.0.1:" + std::to_string(closedPort()), aws.peer().ca_file());
  auto unreachable = doAWSQuery(Context::Background(), request("rds", kKeys), {});
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().message(),
            "Listing RDS databases: could not reach AWS; check network access to AWS, then retry");
}

// At this level a long answer is no error: the caller gets the first kAWSAnswerLimit bytes and
// success. It is the decoding afterwards that finds a cut document unreadable.
TEST(AwsSignedRequest, CutsTheAnswerAtItsLimit) {
  AwsLoopback aws;
  aws.peer().SetOverride([](const auto&, auto& res) {
    // One byte over is enough to tell a cut from an answer that just fits.
    res.set_content(std::string(kAWSAnswerLimit + 1, 'x'), "text/xml");
    return true;
  });
  auto got = doAWSQuery(Context::Background(), request("rds", kKeys), {});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->size(), kAWSAnswerLimit);
}

}  // namespace
}  // namespace vantel::db
