// Signing a connection in through AWS: settings checks, IAM tokens from the aws program,
// secrets read natively from the loopback peer, the cache lifetimes on a fake clock, refused
// sign-ins, the RDS host names, and the connection settings made from a profile.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "aws_test_env.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_auth.h"
#include "dbclient/net/profile_config.h"
#include "fake_aws.h"

namespace vantel::db {
namespace {

using awstest::AwsHome;
using awstest::AwsLoopback;
using testing::FakeAws;
using namespace std::chrono_literals;

// Checks how AWSSignIn turns settings into a user and password, and how a profile turns into those
// settings. An empty Secret selects an IAM token from the aws program, for which FakeAws runs a
// short script; a filled one selects a secret read that the loopback peer answers. Caching is
// proved by counting program starts and secret reads, while a fake clock moves time forward
// without waiting. Most cases begin with iam() or secret(), which are valid as they stand, and
// change only the fields under test.
AWSSignIn::Settings iam() {
  return {.Profile = "p",
          .Region = "",
          .Host = "localhost",
          .Port = "5432",
          .User = "app",
          .Secret = ""};
}

// The user is named "fallback" so that a test can tell it from a user name found in the secret.
// With no profile named, the default credentials apply.
AWSSignIn::Settings secret() {
  return {.Profile = "",
          .Region = "us-east-1",
          .Host = "db.example",
          .Port = "5432",
          .User = "fallback",
          .Secret = "prod/orders"};
}

// Each case spoils one field of valid settings, so the message can only come from that field.
TEST(AWSSignIn, ValidateRefusesBadSettingsBeforeAnythingRuns) {
  FakeAws aws("echo token");
  struct Case {
    AWSSignIn::Settings s;
    const char* message;  // empty: accepted
  } cases[] = {
      {[] {
         auto s = iam();
         // A value with a leading dash could be read by the aws program as an option of its own;
         // the user, host and secret cases below try the same.
         s.Profile = "-x";
         return s;
       }(),
       "enter an AWS profile name from your AWS configuration, or leave it empty"},
      {[] {
         auto s = iam();
         s.Region = "US-EAST-1";
         return s;
       }(),
       "enter an AWS region such as us-east-1, or leave it empty to use the profile's"},
      {[] {
         auto s = iam();
         s.User = "";
         return s;
       }(),
       "enter the database user that IAM authentication signs in as"},
      {[] {
         auto s = iam();
         s.User = "--debug";
         return s;
       }(),
       "enter the database user that IAM authentication signs in as"},
      {[] {
         auto s = iam();
         s.User = "a b";
         return s;
       }(),
       "enter the database user that IAM authentication signs in as"},
      {[] {
         auto s = iam();
         s.Host = "--endpoint-url";
         return s;
       }(),
       "enter the database host name or address"},
      {[] {
         auto s = iam();
         s.Host = "db\nx";
         return s;
       }(),
       "enter the database host name or address"},
      {[] {
         auto s = iam();
         // 0 and 65536 lie just outside the accepted range on either side.
         s.Port = "0";
         return s;
       }(),
       "port must be a number from 1 to 65535"},
      {[] {
         auto s = iam();
         s.Port = "65536";
         return s;
       }(),
       "port must be a number from 1 to 65535"},
      {[] {
         auto s = secret();
         s.Secret = "-s";
         return s;
       }(),
       "enter the secret's ARN or name"},
      {[] {
         auto s = secret();
         s.Secret = "a b";
         return s;
       }(),
       "enter the secret's ARN or name"},
      {[] {
         auto s = secret();
         // The explicit length of 3 keeps the zero byte inside the string; without it the text
         // would end at "a" and be a valid name.
         s.Secret = std::string("a\0b", 3);
         return s;
       }(),
       "enter the secret's ARN or name"},
      {[] {
         auto s = secret();
         // A full ARN, with its colons and slash, is accepted like a plain name.
         s.Secret = "arn:aws:secretsmanager:us-east-1:1:secret:prod/o-AbC";
         return s;
       }(),
       ""},
      {iam(), ""},
  };
  for (const Case& c : cases) {
    AWSSignIn auth(c.s);
    const Status st = auth.validate();
    if (*c.message == '\0') {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st) << c.message;
      EXPECT_EQ(st.error().message(), c.message);
    }
  }
  // All cases were judged from the settings alone, without starting the program.
  EXPECT_EQ(aws.starts(), 0);
}

TEST(AWSSignIn, OneTokenPerLifetimeHoweverManyCallers) {
  AwsHome home;
  home.Write(".aws/config", "[profile p]\nregion=us-west-2\n");
  // The sleep holds the first run open while the other threads arrive. The token carries the
  // number of starts so far, and the spaces around it must be trimmed before it can equal "tok-1".
  FakeAws aws(R"(sleep 0.2; echo "  tok-$(wc -l < "$D/starts")  ")");
  auto clock = std::make_shared<FakeClock>();
  auto s = iam();
  // Differs from the region in the profile's configuration, so the arguments below show that the
  // explicit setting wins.
  s.Region = "us-east-1";
  AWSSignIn auth(s, clock);
  ASSERT_TRUE(auth.usesIAMToken());

  std::vector<std::thread> callers;
  std::atomic<int> good{0};
  for (int i = 0; i < 100; ++i) {
    callers.emplace_back([&] {
      // The threads only count their successes; the checks run on the test's own thread after the
      // joins.
      auto got = auth.credentials(Context::Background());
      if (got && got->User == "app" && got->Password == "tok-1") ++good;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(good.load(), 100);
  // A hundred callers share one run: those that arrive while it is under way get its token too.
  EXPECT_EQ(aws.starts(), 1);
  EXPECT_EQ(aws.argv(),
            "rds generate-db-auth-token --hostname localhost --port 5432 --username app "
            "--profile p --region us-east-1");

  // A token lasts ten minutes with the end excluded: at 9:59 it is still reused, and one second
  // later, at exactly 10:00, a second run makes "tok-2".
  clock->Advance(9min + 59s);
  ASSERT_EQ(auth.credentials(Context::Background())->Password, "tok-1");
  EXPECT_EQ(aws.starts(), 1);
  clock->Advance(1s);
  ASSERT_EQ(auth.credentials(Context::Background())->Password, "tok-2");
  EXPECT_EQ(aws.starts(), 2);
}

TEST(AWSSignIn, TheRegionComesFromAnRDSHostWhenNotGiven) {
  FakeAws aws("echo t");
  auto s = iam();
  s.Profile = "";
  s.Host = "db.abc.eu-central-1.rds.amazonaws.com";
  AWSSignIn auth(s);
  ASSERT_TRUE(auth.credentials(Context::Background()));
  // The region is the host label before "rds". With the profile empty, no --profile argument
  // stands between the user and the region.
  EXPECT_TRUE(aws.argv().ends_with("--username app --region eu-central-1")) << aws.argv();
}

TEST(AWSSignIn, AnEmptyTokenIsAFailureAndNothingIsCached) {
  // Blank output trims to nothing, which counts as a failure even though the program itself
  // succeeded.
  FakeAws aws("echo '   '");
  AWSSignIn auth(iam());
  for (int i = 1; i <= 2; ++i) {
    auto got = auth.credentials(Context::Background());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(),
              "Creating RDS IAM token: the aws CLI returned no token; update AWS CLI v2");
    EXPECT_TRUE(got.error().Is(errConnectionFailure));
    // The count rises with each call, so a failed attempt is not remembered and the next caller
    // tries again.
    EXPECT_EQ(aws.starts(), i);
  }
}

// The native secret reads answer with `secretString` (an empty one: the peer's own answer).
class SecretPeer {
 public:
  // Writes default credentials into the test's home directory and has the peer answer secret reads
  // itself, counting each one.
  SecretPeer() {
    home_.Write(".aws/credentials",
                "[default]\naws_access_key_id=AKIDTEST\naws_secret_access_key=secret-test\n");
    aws_.peer().SetOverride([this](const httplib::Request& req, httplib::Response& res) {
      // Returning false leaves any other request to the peer's usual handling.
      if (req.get_header_value("X-Amz-Target") != "secretsmanager.GetSecretValue") return false;
      ++reads_;
      // The secret is JSON text inside a JSON string, so dump() escapes its quotes and the reader
      // has to parse twice.
      res.set_content(Json{{"Name", "prod/orders"}, {"SecretString", value_}}.dump(),
                      "application/x-amz-json-1.1");
      return true;
    });
  }
  // Call this before asking for credentials: the handler reads value_ without a lock, and only the
  // counter is atomic.
  void set(std::string value) { value_ = std::move(value); }
  int reads() const { return reads_; }

 private:
  FakeAws none_{""};
  AwsHome home_;
  AwsLoopback aws_;
  // A complete secret, so tests that don't care about its text need not call set().
  std::string value_ = R"({"username":"owner","password":"pw"})";
  std::atomic<int> reads_{0};
};

TEST(AWSSignIn, ASecretIsReadNativelyAndCachedForFiveMinutes) {
  SecretPeer peer;
  auto clock = std::make_shared<FakeClock>();
  AWSSignIn auth(secret(), clock);
  ASSERT_FALSE(auth.usesIAMToken());
  for (int i = 0; i < 4; ++i) {
    auto got = auth.credentials(Context::Background());
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->User, "owner");
    EXPECT_EQ(got->Password, "pw");
  }
  // Four calls led to one read. At 4:59 the secret is still cached, and at exactly 5:00 it is read
  // again.
  EXPECT_EQ(peer.reads(), 1);
  clock->Advance(4min + 59s);
  ASSERT_TRUE(auth.credentials(Context::Background()));
  EXPECT_EQ(peer.reads(), 1);
  clock->Advance(1s);
  ASSERT_TRUE(auth.credentials(Context::Background()));
  EXPECT_EQ(peer.reads(), 2);
}

TEST(AWSSignIn, SecretTexts) {
  const std::string noPassword =
      "Reading AWS secret: the secret has no password field; use an RDS database secret (JSON "
      "with username and password)";
  // A missing user name falls back to the settings, and field names match in any letter case. A
  // password that is missing, empty or not a string gives the same failure as text that is not a
  // JSON object.
  struct Case {
    const char* text;
    const char* user;  // empty: the failure below
    const char* password;
  } cases[] = {
      {R"({"password":"pw"})", "fallback", "pw"},
      {R"({"UserName":"Ann","PASSWORD":"x","host":"h","port":5432})", "Ann", "x"},
      {R"({"username":"u","password":""})", "", ""},
      {R"({"username":"u"})", "", ""},
      {"not json", "", ""},
      {R"(["pw"])", "", ""},
      {R"({"username":"u","password":7})", "", ""},
  };
  for (const Case& c : cases) {
    // A new peer and a new sign-in for each case, since a cached secret would hide the next text.
    SecretPeer peer;
    peer.set(c.text);
    AWSSignIn auth(secret());
    auto got = auth.credentials(Context::Background());
    if (*c.user == '\0') {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().message(), noPassword);
      // Some of the refused texts contain "pw"; no part of a secret may reach the error message.
      EXPECT_EQ(got.error().message().find("pw"), std::string::npos);
    } else {
      ASSERT_TRUE(got) << c.text << ": " << got.error().message();
      EXPECT_EQ(got->User, c.user);
      EXPECT_EQ(got->Password, c.password);
    }
  }
}

TEST(AWSSignIn, ARefusedSignInIsExplainedAndEmptiesTheCache) {
  SecretPeer peer;
  AWSSignIn auth(secret());
  ASSERT_TRUE(auth.credentials(Context::Background()));

  // Another failure comes back as it was and keeps the cache.
  Error refused = Error::Of(errConnectRefused);
  Error same = auth.explain(refused);
  EXPECT_EQ(same.message(), refused.message());
  // Compares addresses, so the error must keep the very same kind and not merely a similar text.
  EXPECT_EQ(same.kind(), &errConnectRefused);
  ASSERT_TRUE(auth.credentials(Context::Background()));
  // The second call was answered from the cache, so explaining an unrelated failure did not empty
  // it.
  EXPECT_EQ(peer.reads(), 1);

  Error denied = tagged(errAuthFailed, Error("FATAL: password authentication failed (28P01)"));
  Error told = auth.explain(denied);
  EXPECT_EQ(told.message(),
            "Signing in: the secret's username or password was refused; check the secret matches "
            "the database (it may be mid-rotation)");
  // The new message replaces the server's text, but callers can still recognise the kind, and the
  // original error stays reachable as the cause.
  EXPECT_TRUE(told.Is(errAuthFailed));
  ASSERT_NE(told.cause(), nullptr);
  ASSERT_TRUE(auth.credentials(Context::Background()));
  // Hardly any time has passed, so the second read can only come from the cache having been
  // emptied. This lets a retry pick up a rotated password.
  EXPECT_EQ(peer.reads(), 2);

  AWSSignIn token(iam());
  // The same refusal reads differently here because the settings choose a token instead of a
  // secret.
  EXPECT_EQ(token.explain(denied).message(),
            "Signing in: IAM sign-in refused; the database user needs IAM login (rds_iam role, or "
            "AWSAuthenticationPlugin on MySQL) and this AWS identity rds-db:connect");
}

// Letter case and one trailing dot don't matter, and the region comes back in lower case. A region
// needs a label in front of it, so "us-east-1.rds.amazonaws.com" counts as an RDS host but yields
// none.
TEST(RDSHostNames, EndpointsAndTheirRegions) {
  struct Case {
    const char* host;
    bool rds;
    const char* region;
  } cases[] = {
      {"db.abc123.us-east-1.rds.amazonaws.com", true, "us-east-1"},
      {"DB.ABC123.US-EAST-1.RDS.AMAZONAWS.COM", true, "us-east-1"},
      {"db.abc123.us-east-1.rds.amazonaws.com.", true, "us-east-1"},
      {"db.abc123.cn-north-1.rds.amazonaws.com.cn", true, "cn-north-1"},
      {"rds.amazonaws.com", true, ""},
      {"abc123.us-east-1.rds.amazonaws.com", true, "us-east-1"},
      {"us-east-1.rds.amazonaws.com", true, ""},
      {"db.abc123.nowhere_1.rds.amazonaws.com", true, ""},
      {"db.abc123.us-east-1.rds.amazonaws.org", false, "us-east-1"},
      {"db.abc123.us-east-1.ec2.amazonaws.com", false, ""},
      {"orders.db.example.com", false, ""},
      {"xrds.amazonaws.com", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isRDSHost(c.host), c.rds) << c.host;
    // The two functions judge separately: the ".org" host is not an RDS host, yet its region is
    // still read from the label before "rds".
    EXPECT_EQ(rdsRegion(c.host), c.region) << c.host;
  }
}

// An empty TLS mode becomes the verifying one, verify-full for PostgreSQL and true for MySQL, and
// an explicit mode that insists on encryption is kept. "prefer" and "allow" are refused along with
// "disable", since both can end in an unencrypted connection.
TEST(AWSSignInConfig, AProfileSignsInOverVerifiedTLSWithoutAPasswordInTheURL) {
  struct Case {
    const char* engine;
    const char* tls;
    const char* url;  // empty: refused with the message below
  } cases[] = {
      {"postgres", "", "postgres://app@db.example:5432/orders?sslmode=verify-full"},
      {"postgres", "require", "postgres://app@db.example:5432/orders?sslmode=require"},
      {"postgres", "verify-ca", "postgres://app@db.example:5432/orders?sslmode=verify-ca"},
      {"postgres", "prefer", ""},
      {"postgres", "allow", ""},
      {"postgres", "disable", ""},
      {"mysql", "", "mysql://app@db.example:5432/orders?tls=true"},
      {"mysql", "skip-verify", "mysql://app@db.example:5432/orders?tls=skip-verify"},
      {"mysql", "false", ""},
  };
  for (const Case& c : cases) {
    Profile p;
    p.ID = "x";
    p.Name = "orders";
    p.Environment = "production";
    p.Engine = c.engine;
    p.Host = "db.example";
    p.Port = "5432";
    p.Database = "orders";
    p.Username = "app";
    p.TLS = c.tls;
    p.Auth = "aws-iam";
    p.AWSProfile = "p";
    // A typed password is passed in on purpose; the exact URL comparison below shows that it is
    // left out.
    auto got = ConfigOf(p, "typed-password", "");
    if (*c.url == '\0') {
      ASSERT_FALSE(got) << c.engine << " " << c.tls;
      EXPECT_EQ(got.error().message(),
                "AWS sign-in needs an encrypted connection; choose TLS mode verify-full "
                "(PostgreSQL) or true (MySQL, MariaDB)");
      continue;
    }
    ASSERT_TRUE(got) << c.engine << " " << c.tls << ": " << got.error().message();
    EXPECT_EQ(got->Path, c.url);
    // The cast gives null if the profile led to another kind of sign-in. The pointer belongs to
    // got, so it is used only within this turn of the loop.
    auto* auth = dynamic_cast<AWSSignIn*>(got->Auth.get());
    ASSERT_NE(auth, nullptr);
    EXPECT_TRUE(auth->usesIAMToken());
    EXPECT_EQ(auth->settings().User, "app");
    EXPECT_EQ(auth->settings().Profile, "p");
  }

  Profile p;
  p.ID = "y";
  p.Name = "orders";
  p.Environment = "production";
  p.Engine = "postgres";
  p.Host = "db.example";
  // The sign-in settings are checked while the profile is converted, so a bad user is refused
  // here, before any connection and without a program start.
  p.Username = "--debug";
  p.Auth = "aws-iam";
  FakeAws aws("echo t");
  auto refused = ConfigOf(p, "", "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "enter the database user that IAM authentication signs in as");
  EXPECT_EQ(aws.starts(), 0);

  p.Username = "app";
  // Only the sign-in kind and the secret's name change; the rest of the profile is reused.
  p.Auth = "aws-secret";
  p.AWSSecret = "prod/orders";
  auto withSecret = ConfigOf(p, "", "");
  ASSERT_TRUE(withSecret) << withSecret.error().message();
  auto* auth = dynamic_cast<AWSSignIn*>(withSecret->Auth.get());
  ASSERT_NE(auth, nullptr);
  EXPECT_EQ(auth->settings().Secret, "prod/orders");
  // The profile never set a port, so this is the one filled in for PostgreSQL.
  EXPECT_EQ(auth->settings().Port, "5432");
}

}  // namespace
}  // namespace vantel::db
