// The AWS SSO sign-in of the connection dialog over a fake aws program first on PATH: the
// command it runs, a sign-in the user cancels, and the notice for each follow-up.
#include <gtest/gtest.h>

#include <thread>

#include "gui/connect/picker_state.h"
#include "gui/gui_action_codes.h"
#include "net/aws_answers.h"
#include "profile_fixture.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

// Drives the connection form's AWS sign-in and checks the arguments the program gets, the status
// line and the pending follow-up. The fixture points HOME at a temporary folder whose AWS config
// holds the prod profile, and loads a matching form into the dialog. A test then sets
// g_pick.sso_then, starts the sign-in and reads the outcome from g_connect and g_pick.
class ProfileAwsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    enginesToC();
    fs::create_directories(home.path() / ".aws");
    std::ofstream(home.path() / ".aws" / "config") << "[profile prod]\nregion = us-east-1\n";
    db::Profile p;
    p.Name = "Orders";
    p.Environment = "development";
    p.Engine = "postgres";
    p.Host = "orders.abc.us-east-1.rds.amazonaws.com";
    p.AWSProfile = "prod";
    p.AWSRegion = "us-east-1";
    p.Auth = "aws-iam";
    connectionToC("", "", false, p);
  }
  vantel::testing::TempDir home;
  // Must follow home, since its initializer reads that folder's path; destruction runs in reverse,
  // so the guard goes before the folder.
  vantel::testing::EnvGuard homeEnv{"HOME", home.path().string()};
};

TEST_F(ProfileAwsTest, SignInRunsForTheFormsProfileAndWordsTheFollowUp) {
  db::testing::AwsAnswers aws;
  struct followUp {
    int then;
    const char* notice;
  };
  const followUp cases[] = {
      {GUI_ACTION_OPEN_CONNECTION,
       "Signed in to AWS SSO. Enter the password if needed, then Open."},
      {GUI_ACTION_LIST_SSM_TARGETS, "Signed in to AWS SSO. 0 online SSM targets."},
  };
  for (const followUp& k : cases) {
    g_pick.sso_then = k.then;
    EXPECT_TRUE(run(GUI_ACTION_AWS_SSO_SIGN_IN).starts_with(k.notice)) << g_connect.status;
    EXPECT_EQ(aws.args("sso-login"), "sso\nlogin\n--profile\nprod\n--region\nus-east-1\n");
    // Success leaves 0 here, while a cancelled sign-in leaves the code of its follow-up.
    EXPECT_EQ(g_pick.sso_code, 0);
  }
}

TEST_F(ProfileAwsTest, ACancelledSignInKeepsItsFollowUp) {
  db::testing::FakeAws aws("sleep 60");
  g_pick.sso_then = GUI_ACTION_DISCOVER_RDS;
  g_connect.selected = -1;
  post(*c, GUI_ACTION_AWS_SSO_SIGN_IN);
  ASSERT_TRUE(c->cancel);
  // Waiting for the program to start makes this the cancel of a running sign-in, not of one still
  // queued.
  ASSERT_TRUE(db::testing::eventually([&] { return aws.starts() == 1; }));
  post(*c, GUI_ACTION_CANCEL_REQUEST);
  applyCompletion(d, next());
  EXPECT_STREQ(g_connect.status, "AWS SSO sign-in cancelled");
  EXPECT_EQ(g_pick.sso_code, GUI_ACTION_DISCOVER_RDS);
  EXPECT_FALSE(busy(*c));
}

}  // namespace
}  // namespace vantel::app
