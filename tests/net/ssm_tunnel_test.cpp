// The AWS SSM tunnel against a fake aws script: its stop, each way a start fails, the port it
// takes, the sign-in it asks for, and target validation.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "dbclient/core/workspace.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/profile.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/profile_config.h"
#include "dbclient/net/ssm_tunnel.h"
#include "fake_aws.h"
#include "support/descriptors.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::FakeAws;

// Starts SSM tunnels against a shell script in place of the aws program, whose printed lines, exit
// or silence decide how each start goes. The script's text is the input: startTunnel reads a port
// from it and returns a hop, or an error naming the cause. Tests that get a hop then check
// dialing, closing and whether it has ended. The others go through Workspace, ConfigOf or
// validate() to check that the sign-in flag, the profile's values and the field rules come
// through.
constexpr const char* kTarget = "i-0123456789abcdef0";

// A listener on 127.0.0.1 at a free port, for fakes that report a port no one dials through.
struct listener {
  // Close-on-exec keeps the socket out of the scripts the test starts, so the port is held by this
  // object alone.
  UniqueFd fd{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  int port = 0;
  listener() {
    // The zeroed address leaves the port at 0, which makes the system pick a free one; it is read
    // back below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Must hold the buffer's size on entry, since getsockname reads it before writing the actual
    // length.
    socklen_t len = sizeof a;
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), len);
    ::listen(fd.get(), 4);
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
};

// Both lines are needed for a start to succeed. The doubled backslashes leave \n in the script for
// the shell's printf to expand.
std::string portLines(int port) {
  return "printf 'Port " + std::to_string(port) +
         " opened for sessionId s-1.\\nWaiting for connections...\\n'\n";
}

TEST(SSMTunnel, CloseKillsAGroupThatIgnoresTheRequestToEnd) {
  listener l;
  // An ignored TERM is inherited by the background sleep, so neither process leaves when asked.
  // The loop around wait keeps the shell itself alive.
  FakeAws aws("trap '' TERM\nsleep 1000 &\necho $! > \"$D/child\"\n" + portLines(l.port) +
              "while :; do wait; done");
  auto hop = startTunnel(Context::Background(), "", "", kTarget, "db", "5432");
  ASSERT_TRUE(hop) << hop.error().message();
  ASSERT_TRUE(testing::eventually([&] { return aws.pidIn("child") != 0; }));
  const auto before = std::chrono::steady_clock::now();
  (*hop)->close();
  // Closing must give the group its full time to leave before killing it; the 50 ms allow for
  // timing differences.
  EXPECT_GE(std::chrono::steady_clock::now() - before,
            kSSMCloseWait - std::chrono::milliseconds(50));
  EXPECT_TRUE((*hop)->ended());
  // The child is checked rather than the shell, because killing only the shell would leave the
  // sleep running.
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(aws.pidIn("child")); }));
  // The listener is still open, so this dial fails because the hop has ended and not because the
  // port is shut.
  auto dialed = (*hop)->dial(Context::Background(), "tcp", "");
  ASSERT_FALSE(dialed);
  EXPECT_TRUE(dialed.error().Is(errSSMTunnelEnded));
}

// Out of file descriptors, the output pipe cannot be made: a resource failure, and no aws ran.
TEST(SSMTunnel, APipeThatCannotBeMadeAsksToCheckSystemResources) {
  FakeAws aws(portLines(41234) + "sleep 1000");
  // One start that works first, so that the sanitizers have checked every call the failing
  // one makes: their own check of a type needs a pipe too.
  auto warm = startTunnel(Context::Background(), "", "", kTarget, "db", "5432");
  ASSERT_TRUE(warm) << warm.error().message();
  (*warm)->close();
  // The failing start builds its message through this function while descriptors are used up, so
  // it is run once beforehand too.
  EXPECT_FALSE(connectionFailure("Starting AWS SSM tunnel", "warm").message().empty());
  // Declared outside the block so that the result can be checked after the descriptors are given
  // back.
  Result<std::shared_ptr<hop>> hop = Fail("not started");
  {
    vantel::testing::DescriptorsUsedUp full(1);
    hop = startTunnel(Context::Background(), "", "", kTarget, "db", "5432");
  }
  ASSERT_FALSE(hop);
  EXPECT_EQ(hop.error().message(),
            "Starting AWS SSM tunnel: AWS SSM tunnel could not start; check system resources");
  // The one start counted is the warm-up.
  EXPECT_EQ(aws.starts(), 1);
}

TEST(SSMTunnel, StartFailuresNameTheirCause) {
  // Each line is 64 digits and a newline, so 640 lines make 41,600 bytes, just over 40 KiB
  // (40,960). That pushes the earlier denial out of the output still looked at, and the general
  // reason is given.
  const std::string noise =
      "i=0; while [ $i -lt 640 ]; do printf '%064d\\n' $i; i=$((i+1)); done\n";
  struct {
    const char* name;
    std::string scenario;  // empty: no aws program
    int timeoutMs;
    const char* reason;
    bool sso;
  } cases[] = {
      {"no aws", "", 0,
       "aws CLI not found; install AWS CLI v2 and the Session Manager plugin, then retry", false},
      {"port line without the ready line",
       "printf 'Port 41234 opened for sessionId s-1.\\n'\nsleep 1000", 0,
       "the SSM Agent on the target is too old for concurrent connections; update the SSM Agent "
       "and retry",
       false},
      {"no port line", "sleep 1000", 300,
       "AWS SSM tunnel did not start in time; check network access to AWS and the target, then "
       "retry",
       false},
      {"expired sso sign-in",
       "echo 'Error when retrieving token from sso: Token has expired and refresh failed' "
       ">&2\nexit 255",
       0,
       "AWS SSO sign-in missing or expired; choose Sign in with AWS SSO in the connection "
       "dialog, or run aws sso login --profile dev",
       true},
      {"a denial lost in the first 40 KiB",
       "echo 'An error occurred (AccessDeniedException) when calling StartSession'\n" + noise +
           "exit 254",
       0,
       "AWS SSM tunnel could not start; run the same aws ssm start-session command in a "
       "terminal for details",
       false},
      {"a denial", "echo 'An error occurred (AccessDeniedException)' >&2\nexit 254", 0,
       "AWS denied ssm:StartSession; ask for permission to start "
       "AWS-StartPortForwardingSessionToRemoteHost sessions on this target",
       false},
  };
  for (const auto& c : cases) {
    FakeAws aws(c.scenario);
    // With 0 the context has no deadline, so the script that prints its port line and then sleeps
    // must be given up by startTunnel itself.
    CancelableContext ctx =
        c.timeoutMs > 0 ? WithTimeout(Context::Background(), std::chrono::milliseconds(c.timeoutMs))
                        : WithCancel(Context::Background());
    auto hop = startTunnel(ctx.ctx, "dev", "", kTarget, "db", "5432");
    // Cancelled only once the result is in, so it cannot be the cause of the failure.
    ctx.cancel();
    ASSERT_FALSE(hop) << c.name;
    EXPECT_EQ(hop.error().message(), std::string("Starting AWS SSM tunnel: ") + c.reason) << c.name;
    // The tag, not the wording, marks a failure that a new sign-in can cure; only the expired
    // sign-in may carry it.
    EXPECT_EQ(hop.error().Is(errSSOSignIn), c.sso) << c.name;
    EXPECT_EQ(aws.starts(), c.scenario.empty() ? 0 : 1) << c.name;
  }

  // A cancel is returned as it is.
  FakeAws aws("sleep 1000");
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([&aws, cancel = cancel] {
    // Waiting for the script to run makes the cancel land in the middle of a start, not before it.
    EXPECT_TRUE(testing::eventually([&] { return aws.starts() == 1; }));
    cancel();
  });
  auto hop = startTunnel(ctx, "", "", kTarget, "db", "5432");
  // Joined before the assertions, because a failed ASSERT returns at once and destroying a thread
  // that is still joinable ends the program.
  canceller.join();
  ASSERT_FALSE(hop);
  EXPECT_TRUE(hop.error().Is(kCanceled));
}

// A MiB is far more than a pipe holds, so the script reaches its port lines only if its output is
// read all the while. The echo ends the last folded line, which has no newline of its own, so that
// "Port" begins a fresh line.
TEST(SSMTunnel, TheFirstPortWinsAndChattyOutputNeverBlocks) {
  listener l;
  // A MiB of output in lines of 1 KiB before the lines, and a second port line after the first.
  FakeAws aws("head -c 1048576 /dev/zero | tr '\\0' 'x' | fold -w 1024; echo\nprintf 'Port " +
              std::to_string(l.port) +
              " opened for sessionId s-1.\\nPort 1 opened for sessionId s-2.\\n'\n" +
              "printf 'Waiting for connections...\\n'\nsleep 1000");
  auto hop = startTunnel(Context::Background(), "", "", kTarget, "db", "5432");
  ASSERT_TRUE(hop) << hop.error().message();
  // The dial goes to the listener's port; had the later "Port 1" line replaced it, the connection
  // would be expected to fail.
  auto fd = (*hop)->dial(Context::Background(), "tcp", "");
  ASSERT_TRUE(fd) << fd.error().message();
  EXPECT_FALSE((*hop)->ended());
  (*hop)->close();
}

TEST(SSMTunnel, AnExpiredSignInAsksForTheAWSLogin) {
  FakeAws aws(
      "echo 'Error when retrieving token from sso: Token has expired and refresh failed' >&2\nexit "
      "255");
  auto tunnel = std::make_shared<SSMTunnel>();
  tunnel->Profile = "dev";
  tunnel->Target = kTarget;
  Workspace w;
  Request connect;
  connect.Action = "connect";
  // The database is not contacted: the script fails before there is a port to dial.
  connect.Path = "postgres://u:p@db.internal:5432/d";
  connect.Tunnel = tunnel;
  Response r = w.Execute(Context::Background(), nullptr, connect);
  EXPECT_NE(r.Error.find("AWS SSO sign-in missing or expired"), std::string::npos) << r.Error;
  // The sign-in tag set by the failed start must survive the trip through Workspace, as this flag
  // is what asks for the login.
  EXPECT_TRUE(r.AWSLogin);
}

TEST(SSMTunnel, ProfileSettingsBuildTheTunnel) {
  Profile p;
  p.Engine = "postgres";
  p.Environment = "staging";
  p.Name = "sales";
  p.Host = "db.internal";
  p.Database = "sales";
  // This value selects the SSM tunnel, and the AWS fields below then fill it.
  p.Tunnel = "aws-ssm";
  p.AWSProfile = "dev";
  p.AWSRegion = "eu-west-1";
  p.SSMTarget = kTarget;
  auto c = ConfigOf(p, "", "");
  ASSERT_TRUE(c.has_value()) << c.error().message();
  auto* t = dynamic_cast<SSMTunnel*>(c->Tunnel.get());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Profile, "dev");
  EXPECT_EQ(t->Region, "eu-west-1");
  EXPECT_EQ(t->Target, kTarget);
  EXPECT_EQ(t->via(), " via AWS SSM");
}

TEST(SSMTunnel, ValidateChecksTheTargetProfileAndRegion) {
  // The rows pin the ID's limits: 8 and 17 lower-case hex digits pass, while 7, 18 or capitals do
  // not. A profile starting with a dash is refused, since a command line would read it as an
  // option.
  struct {
    const char* target;
    const char* profile;
    const char* region;
    const char* error;  // empty: valid
  } cases[] = {
      {"i-0123abcd", "", "", ""},
      {"mi-0123456789abcdef0", "dev", "eu-central-2", ""},
      {"i-0123456789ABCDEF0", "", "",
       "enter the SSM target as a managed instance ID (i-… or mi-…)"},
      {"i-0123abc", "", "", "enter the SSM target as a managed instance ID (i-… or mi-…)"},
      {"i-0123456789abcdef01", "", "",
       "enter the SSM target as a managed instance ID (i-… or mi-…)"},
      {"i-0123abcd", "-dev", "",
       "enter an AWS profile name from your AWS configuration, or leave it empty"},
      {"i-0123abcd", "", "EU-west-1",
       "enter an AWS region such as us-east-1, or leave it empty to use the profile's"},
  };
  for (const auto& c : cases) {
    SSMTunnel t;
    t.Target = c.target;
    t.Profile = c.profile;
    t.Region = c.region;
    Status s = t.validate();
    EXPECT_EQ(s ? "" : s.error().message(), c.error) << c.target;
  }
}

}  // namespace
}  // namespace vantel::db
