// The AWS look-ups of the connection dialog from the window: clicks on the real screens, the
// driver's frame loop and request worker, and the loopback AWS peer behind every AWS endpoint
// (no aws program on PATH, so every call is signed and sent natively). RDS discovery fills the
// form, the Secrets Manager and SSM pickers list what the peer holds, the SSO sign-in stores
// the token the follow-up listing is signed with, and each failure reads as it should.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "dbclient/drivers/engines.h"
#include "gui/conn_record.h"
#include "gui/connect/picker_state.h"
#include "net/aws_test_env.h"
#include "net/fake_aws.h"
#include "window_fixture.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStaticProfile = "[profile dev]\nregion = eu-west-1\n";
constexpr const char* kStaticCredentials =
    "[dev]\naws_access_key_id = AKIDLOOKUPS\naws_secret_access_key = lookups-secret\n";
constexpr const char* kSSOProfile =
    "[profile corp]\nsso_session = corp\nsso_account_id = 111122223333\n"
    "sso_role_name = Reader\nregion = eu-west-1\n"
    "[sso-session corp]\nsso_start_url = https://sso.invalid/start\nsso_region = eu-west-1\n";
constexpr const char* kRoleAnswer =
    R"({"roleCredentials":{"accessKeyId":"ASIASSO","secretAccessKey":"SSSO",)"
    R"("sessionToken":"TSSO","expiration":1914560000000}})";

int engineIndex(std::string_view id) {
  const auto engines = db::Engines();
  for (std::size_t i = 0; i < engines.size(); ++i)
    if (engines[i].ID == id) return static_cast<int>(i);
  return -1;
}

// How many requests the peer received with this Action or X-Amz-Target.
int asked(const fixtures::AwsPeer& peer, const std::string& what) {
  int n = 0;
  for (const auto& r : peer.requests()) {
    auto actions = r.param("Action");
    if (r.header("x-amz-target") == what || (!actions.empty() && actions[0] == what)) ++n;
  }
  return n;
}

class LookupsTest : public WindowTest {
 protected:
  void SetUp() override {
    home_.Write(".aws/config", std::string(kStaticProfile) + kSSOProfile);
    home_.Write(".aws/credentials", kStaticCredentials);
    aws_.peer().SetRDSInstances(3, 100);
    aws_.peer().SetSSMInstances(2, 50);
    WindowTest::SetUp();
    awsProfilesToC(db::AWSProfiles());  // as the driver does at start
  }
  static db::Profile awsProfile(const std::string& name, const std::string& awsProfile) {
    db::Profile p;
    p.Name = name;
    p.Environment = "development";
    p.Engine = "postgres";
    p.Host = "orders.internal";
    p.AWSProfile = awsProfile;
    p.AWSRegion = "eu-west-1";
    return p;
  }
  // Lists the saved profile and clicks it, as the user picks it in the dialog.
  void pick(const db::Profile& p) {
    listSaved(p);
    ASSERT_TRUE(clickWhenDrawn(p.Name + " [development]"));
    ASSERT_TRUE(until([&] { return form().name == p.Name && idle(); })) << state();
  }

  db::awstest::AwsHome home_;
  db::testing::FakeAws noAwsProgram_{""};
  db::awstest::AwsLoopback aws_;
};

TEST_F(LookupsTest, DiscoveryListsThePeersDatabasesAndAChosenOneFillsTheForm) {
  pick(awsProfile("Orders", "dev"));
  ASSERT_TRUE(click("From AWS..."));
  ASSERT_TRUE(until([&] { return has("db-2", true) && idle(); })) << g_connect.status;
  EXPECT_TRUE(drawnPart("3 databases found. Pick one to fill in the connection."))
      << g_connect.status;
  EXPECT_GE(asked(aws_.peer(), "DescribeDBInstances"), 1);

  ASSERT_TRUE(click("db-0", true));
  EXPECT_EQ(g_connect.aws_mode, 0) << "the list closes on a choice";
  EXPECT_STREQ(form().host, "db-0.internal");
  EXPECT_STREQ(form().port, "5432");
  EXPECT_EQ(form().engine, engineIndex("postgres"));
  EXPECT_STREQ(form().username, "admin");
  EXPECT_STREQ(form().database, "app");
  EXPECT_EQ(form().auth, 1) << "the peer's instances take IAM sign-in";
  EXPECT_EQ(form().tunnel, 2) << "a private instance goes through SSM";
  EXPECT_STREQ(form().name, "Orders") << "a saved profile keeps its name";
  EXPECT_TRUE(std::string(g_connect.status).starts_with("Filled in from AWS; "))
      << g_connect.status;
}

TEST_F(LookupsTest, TheSecretAndTargetPickersListWhatThePeerHolds) {
  db::Profile p = awsProfile("Billing", "dev");
  p.Host = "billing.internal";
  p.Auth = "aws-secret";
  p.Tunnel = "aws-ssm";
  // Two online instances with ids of the form AWS gives them (the program lists no other).
  aws_.peer().SetOverride([](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("X-Amz-Target") != "AmazonSSM.DescribeInstanceInformation")
      return false;
    res.set_content(R"({"InstanceInformationList":[)"
                    R"({"InstanceId":"i-0123456789abcdef0","PingStatus":"Online"},)"
                    R"({"InstanceId":"i-0fedcba9876543210","PingStatus":"Online"}]})",
                    "application/x-amz-json-1.1");
    return true;
  });
  pick(p);
  // Both lists are asked for as soon as the form shows their profile and region.
  ASSERT_TRUE(until([&] { return g_pick.secrets_loaded && g_pick.ssm_loaded && idle(); }))
      << g_connect.status;
  EXPECT_EQ(asked(aws_.peer(), "secretsmanager.ListSecrets"), 1);
  EXPECT_EQ(asked(aws_.peer(), "AmazonSSM.DescribeInstanceInformation"), 1);

  ASSERT_TRUE(clickWhenDrawn("Choose a secret"));
  ASSERT_TRUE(clickWhenDrawn("db"));
  EXPECT_STREQ(form().aws_secret, "arn:secret:db");

  ASSERT_TRUE(clickWhenDrawn("Choose an online instance"));
  // Each is named by its EC2 Name tag, which the peer gives as "bastion".
  ASSERT_TRUE(clickWhenDrawn("bastion (i-0fedcba9876543210)"));
  EXPECT_STREQ(form().ssm_target, "i-0fedcba9876543210");

  // Refreshing asks the peer again.
  ASSERT_TRUE(clickWhenDrawn("Refresh targets"));
  ASSERT_TRUE(until(
      [&] { return asked(aws_.peer(), "AmazonSSM.DescribeInstanceInformation") == 2 && idle(); }));
  EXPECT_TRUE(drawnPart("2 online SSM targets.")) << g_connect.status;
}

TEST_F(LookupsTest, SSOSignInStoresTheTokenTheFollowUpDiscoveryIsSignedWith) {
  aws_.peer().SetPortal("sso-token-1", kRoleAnswer);
  pick(awsProfile("Corp", "corp"));
  ASSERT_TRUE(click("From AWS..."));
  // Without a cached sign-in the discovery asks for one.
  ASSERT_TRUE(until([&] { return has("Sign in with AWS SSO") && idle(); })) << g_connect.status;
  EXPECT_TRUE(drawnPart("AWS SSO sign-in missing or expired")) << g_connect.status;
  EXPECT_EQ(asked(aws_.peer(), "DescribeDBInstances"), 0);

  // The sign-in is the aws program's: it leaves its token in the SSO cache and, once done, is
  // gone again, so the follow-up goes to the peer natively with the token.
  const fs::path cache = home_.path() / ".aws" / "sso" / "cache";
  db::testing::writeExecutable(
      noAwsProgram_.dir() / "bin" / "aws",
      noAwsProgram_.script(
          "mkdir -p '" + cache.string() + "'\n" +
          "printf '%s' '{\"startUrl\":\"https://sso.invalid/start\",\"region\":\"eu-west-1\","
          "\"accessToken\":\"sso-token-1\",\"expiresAt\":\"2030-01-01T00:00:00Z\"}' > '" +
          (cache / "corp.json").string() + "'\nrm -f \"$0\""));
  ASSERT_TRUE(click("Sign in with AWS SSO"));
  EXPECT_STREQ(g_connect.status,
               "Approve the AWS SSO sign-in in your browser; this continues automatically.");
  ASSERT_TRUE(until([&] { return has("db-2", true) && idle(); })) << g_connect.status;
  EXPECT_EQ(noAwsProgram_.argv(), "sso login --profile corp --region eu-west-1");
  EXPECT_TRUE(fs::exists(cache / "corp.json"));
  EXPECT_TRUE(drawnPart("Signed in to AWS SSO. 3 databases found.")) << g_connect.status;
  bool portal = false;
  for (const auto& r : aws_.peer().requests())
    portal |=
        r.path == "/federation/credentials" && r.header("x-amz-sso_bearer_token") == "sso-token-1";
  EXPECT_TRUE(portal) << "the role credentials come from the portal for the stored token";
  EXPECT_EQ(g_pick.sso_code, 0);
}

TEST_F(LookupsTest, EachFailureReadsAsWhatWentWrong) {
  struct Case {
    const char* name;
    const char* awsProfile;
    bool deny;
    const char* says;
  } cases[] = {
      {"Nobody", "nobody", false, "no local AWS credentials were found"},
      {"Refused", "dev", true, "denied"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    aws_.peer().SetOverride([deny = k.deny](const httplib::Request&, httplib::Response& res) {
      if (!deny) return false;
      res.status = 403;
      res.set_content(
          "<ErrorResponse><Error><Code>AccessDenied</Code><Message>User is not authorized"
          "</Message></Error></ErrorResponse>",
          "text/xml");
      return true;
    });
    g_connect.aws_mode = 0;
    pick(awsProfile(k.name, k.awsProfile));
    ASSERT_TRUE(click("From AWS..."));
    ASSERT_TRUE(until([&] { return g_pick.rds_key[0] && idle(); }));
    std::string status = g_connect.status;
    EXPECT_NE(status.find("Listing RDS databases: "), std::string::npos) << status;
    EXPECT_NE(status.find(k.says), std::string::npos) << status;
    EXPECT_EQ(g_pick.rds_count, 0);
    EXPECT_TRUE(has("Choose an AWS profile and region.") || has("No databases found."));
  }
}

TEST_F(LookupsTest, SignInWithoutTheAwsProgramSaysWhatToInstall) {
  pick(awsProfile("Corp", "corp"));
  ASSERT_TRUE(click("From AWS..."));
  ASSERT_TRUE(until([&] { return has("Sign in with AWS SSO") && idle(); })) << g_connect.status;
  ASSERT_TRUE(click("Sign in with AWS SSO"));
  ASSERT_TRUE(until([&] { return idle() && !g_pick.sso_running; }));
  EXPECT_TRUE(drawnPart("AWS SSO sign-in requires AWS CLI v2; install AWS CLI v2 and retry"))
      << g_connect.status;
  EXPECT_TRUE(has("Sign in with AWS SSO")) << "the sign-in stays on offer";
}

TEST_F(LookupsTest, ClosingTheDialogCancelsALookUpThatHangs) {
  std::atomic<bool> stalled{false};
  aws_.peer().SetOverride([&](const httplib::Request&, httplib::Response& res) {
    stalled = true;
    aws_.peer().server().ServeStall(res, "<");
    return true;
  });
  pick(awsProfile("Orders", "dev"));
  ASSERT_TRUE(click("From AWS..."));
  ASSERT_TRUE(until([&] { return stalled.load(); }));
  frame();
  EXPECT_FALSE(idle()) << "the discovery waits on the peer";
  feedKey(d, HOB_KEY_ESCAPE, 0);
  ASSERT_TRUE(until([&] { return idle(); })) << "closing the dialog ends the look-up";
  EXPECT_EQ(gui_slot(c->slot)->modal[GUI_MODAL_OPEN_CONN], 0);
}

}  // namespace
}  // namespace vantel::app
