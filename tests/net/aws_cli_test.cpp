// The aws program runner against a fake aws script: the command line and environment it gets,
// the output bounds, cancel and deadline, failures, the hand-over to the native commands when
// no aws is installed, the child's PATH, and the profiles of the AWS files.
#include <gtest/gtest.h>
#include <unistd.h>

#include "aws_test_env.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_failure.h"
#include "fake_aws.h"

namespace vantel::db {
namespace {

using testing::FakeAws;

// What one run left behind. text is filled for dest::text alone and document for dest::decode
// alone; otherwise each keeps its default value.
struct runResult {
  Status status;
  std::string text;
  Json document;
};

// Where the program's output goes. With none, neither destination is set on the call; the option
// cases below expect --output json for decode alone.
enum class dest { none, text, decode };

// Builds one call with a fixed phase and fixed arguments and waits for it. The phase is why most
// error texts expected below start with "Listing SSM targets: ".
runResult run(const Context& ctx, dest d, std::string_view profile = "",
              std::string_view region = "", std::string_view denied = "") {
  runResult r;
  awsNativeCall call;
  call.phase = "Listing SSM targets";
  call.profile = profile;
  call.region = region;
  call.deniedMessage = denied;
  call.args = {"ssm", "describe-instance-information"};
  if (d == dest::text) call.destination.text = &r.text;
  if (d == dest::decode) {
    // The lambda writes into the local r by reference. That holds because runAWS is done with the
    // call before r is returned.
    call.destination.decode = [&r](const Json& doc) -> Status {
      r.document = doc;
      return Ok();
    };
  }
  r.status = runAWS(ctx, call);
  return r;
}

TEST(RunAWS, OptionsFollowTheCallersArguments) {
  // The script pads its JSON with spaces, and echo adds a newline. The text case expects all of
  // that trimmed, down to the bare object.
  FakeAws aws(R"(echo '  {"A": 1}  ')");
  struct {
    dest d;
    const char* profile;
    const char* region;
    const char* argv;
  } cases[] = {
      {dest::decode, "p", "us-east-2",
       "ssm describe-instance-information --profile p --region us-east-2 --output json"},
      {dest::text, "p", "", "ssm describe-instance-information --profile p"},
      {dest::none, "", "eu-west-1", "ssm describe-instance-information --region eu-west-1"},
  };
  // An empty profile or region must add no option at all, and the comparison of the whole command
  // line also fixes the order: caller's arguments, profile, region, output.
  for (const auto& c : cases) {
    runResult r = run(Context::Background(), c.d, c.profile, c.region);
    ASSERT_TRUE(r.status) << r.status.error().message();
    EXPECT_EQ(aws.argv(), c.argv);
    if (c.d == dest::text) {
      EXPECT_EQ(r.text, R"({"A": 1})");
    }
    if (c.d == dest::decode) {
      EXPECT_EQ(r.document["A"], 1);
    }
  }
  // These two checks read the environment of the last run. AWS_PAGER has to be set and empty,
  // which differs from not being set.
  EXPECT_EQ(aws.env("AWS_PAGER"), "");
  const std::string path = aws.env("PATH").value_or("");
  // The leading colon in the expected suffix means the tools folder comes last, after at least one
  // other entry.
  EXPECT_TRUE(path.ends_with(":" + aws.tools().string())) << path;
}

TEST(RunAWS, RefusedNamesRunNothing) {
  // The script would succeed if started, so an error here can only come from the checks on the
  // names. These errors carry no phase in front.
  FakeAws aws("exit 0");
  EXPECT_EQ(run(Context::Background(), dest::none, "-bad").status.error().message(),
            "enter an AWS profile name from your AWS configuration, or leave it empty");
  EXPECT_EQ(run(Context::Background(), dest::none, "", "EU-west-1").status.error().message(),
            "enter an AWS region such as us-east-1, or leave it empty");
  EXPECT_EQ(aws.starts(), 0);
}

TEST(RunAWS, OutputUpToTheBoundDecodes) {
  FakeAws aws(R"(cat "$D/out.json")");
  for (std::size_t extra : {0, 1}) {
    // {"A":"xxx..."} of exactly the bound, then one byte of white space more.
    std::string doc = "{\"A\":\"" + std::string(kAWSStdoutLimit - 8, 'x') + "\"}";
    // The JSON around the value takes 8 bytes, 6 before it and 2 after, so the first document is
    // exactly kAWSStdoutLimit bytes long. The extra space leaves the JSON valid, so only the
    // length can make the second run fail.
    doc.append(extra, ' ');
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the script prints it. Opening it also drops the content of the previous round.
    std::ofstream(aws.dir() / "out.json", std::ios::binary) << doc;
    runResult r = run(Context::Background(), dest::decode);
    if (extra == 0) {
      ASSERT_TRUE(r.status) << r.status.error().message();
      EXPECT_EQ(r.document["A"].get<std::string>().size(), kAWSStdoutLimit - 8);
    } else {
      EXPECT_EQ(r.status.error().message(),
                "Listing SSM targets: the aws CLI returned unexpected output; update AWS CLI v2");
    }
  }
  std::ofstream(aws.dir() / "out.json", std::ios::binary) << "not json";
  EXPECT_EQ(run(Context::Background(), dest::decode).status.error().message(),
            "Listing SSM targets: the aws CLI returned unexpected output; update AWS CLI v2");
}

TEST(RunAWS, ACancelReturnsItselfAndLeavesNoProcess) {
  // The shell starts sleep in the background and records its process ID. Ending only the shell
  // would leave that sleep running, which is what the check on "child" detects.
  FakeAws aws(R"(sleep 1000 & echo $! > "$D/child"; wait)");
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Waiting for the recorded ID makes the cancel hit a program that is really running. If the ID
  // never shows up, the thread still cancels, so the run does not sit out the 1000 seconds.
  std::thread canceller([&, cancel = cancel] {
    EXPECT_TRUE(testing::eventually([&] { return aws.pidIn("child") != 0; }));
    cancel();
  });
  runResult r = run(ctx, dest::decode);
  // The join comes before the first ASSERT, which returns from the test on failure; destroying a
  // thread that is still joinable would end the whole test process.
  canceller.join();
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(r.status.error().Is(kCanceled));
  // A cancel comes back with the context's own text and no phase, unlike the deadline below.
  EXPECT_EQ(r.status.error().message(), ctx.Err().error().message());
  // Polled, since the process may take a moment to disappear after the run returns.
  EXPECT_TRUE(testing::eventually([&] { return testing::processGone(aws.pidIn("child")); }));

  // The same endless script now meets a 200 ms deadline, which gets a message about the network
  // instead of the context's error.
  auto [late, stop] = WithTimeout(Context::Background(), std::chrono::milliseconds(200));
  EXPECT_EQ(run(late, dest::none).status.error().message(),
            "Listing SSM targets: the aws CLI did not finish in time; check network access to "
            "AWS, then retry");
  stop();
}

TEST(RunAWS, FailuresGoThroughTheAWSMessages) {
  FakeAws aws(R"(echo "An error occurred (AccessDeniedException) when calling" >&2; exit 255)");
  EXPECT_EQ(run(Context::Background(), dest::decode).status.error().message(),
            "Listing SSM targets: AWS denied this request; ask for the needed permission");
  // The caller's denied message replaces the general advice, while the phase stays in front.
  EXPECT_EQ(run(Context::Background(), dest::decode, "", "", "ask for ssm:Describe")
                .status.error()
                .message(),
            "Listing SSM targets: ask for ssm:Describe");
}

TEST(RunAWS, WithoutTheProgramTheNativeCommandsServe) {
  FakeAws none("");
  awstest::AwsHome home;
  // The keys are in [default] because the run below names no profile.
  home.Write(".aws/credentials",
             "[default]\naws_access_key_id=AKIDTEST\naws_secret_access_key=secret-test\n");
  awstest::AwsLoopback native;
  native.peer().SetSSMInstances(1, 50);
  runResult r = run(Context::Background(), dest::decode, "", "eu-west-1");
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(r.document["InstanceInformationList"][0]["InstanceId"], "i-0");
  EXPECT_EQ(native.peer().requests().size(), 1u);
}

// An empty or relative folder of the user's PATH never reaches the aws program's PATH, so a
// plugin planted in the working folder is not what it runs.
TEST(RunAWS, TheChildsPathHoldsOnlyAbsoluteFolders) {
  // The fake looks the plugin up on the PATH it was given, as the real program does.
  FakeAws aws(R"(PATH="$GIVEN_PATH"; session-manager-plugin 2>/dev/null; exit 0)");
  vantel::testing::TempDir work;
  const std::string planted = "#!/bin/sh\necho ran > \"" + (work / "planted").string() + "\"\n";
  // Both program names are planted in the working folder and in its bin folder, so following
  // either the empty or the relative entry would leave the file "planted" behind.
  testing::writeExecutable(work / "aws", planted);
  testing::writeExecutable(work / "session-manager-plugin", planted);
  testing::writeExecutable(work / "bin" / "aws", planted);
  testing::writeExecutable(work / "bin" / "session-manager-plugin", planted);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work.path());
  // The three entries are an empty one, which a shell takes as the working folder, the relative
  // "bin", and the absolute folder of the fake. Only the last may survive.
  vantel::testing::EnvGuard path("PATH", ":bin:" + (aws.dir() / "bin").string());
  runResult r = run(Context::Background(), dest::none);
  // Restored before the first ASSERT, so a failure cannot leave later tests in a temporary folder.
  std::filesystem::current_path(before);
  ASSERT_TRUE(r.status) << r.status.error().message();
  EXPECT_EQ(aws.starts(), 1);
  EXPECT_FALSE(std::filesystem::exists(work / "planted"));
  EXPECT_EQ(aws.env("PATH"), (aws.dir() / "bin").string() + ":" + aws.tools().string());
}

TEST(AWSProfilesList, ReadsTheTwoFilesAsTheAWSToolsDo) {
  std::string many;
  // The names run from p1000 to p1128. Four digits each keep text order and number order the same.
  for (int i = 0; i < 129; ++i) many += "[profile p" + std::to_string(1000 + i) + "]\n";
  // In the first case dev takes its region from the config file, not the us-east-1 of the
  // credentials file, ci comes from the credentials file alone, and an sso_session key with no
  // value still marks default as SSO. In the trailing-text case "[profile b] x" opens no section,
  // so the region after it belongs to a.
  struct {
    const char* name;
    std::string config;
    std::string credentials;
    std::string want;  // "name/region/sso" entries
  } cases[] = {
      {"two files", "[profile dev]\nregion = eu-west-1\n[default]\nsso_session =\n",
       "[dev]\nregion = us-east-1\n[ci]\n", "ci// default//sso dev/eu-west-1/"},
      {"trimmed and refused headers",
       "[ profile  x ]\nregion=eu-west-2\n[profile]\nregion=eu-west-1\n[sso-session "
       "s]\nregion=eu-west-1\n",
       "", "x/eu-west-2/"},
      {"bad region values",
       "[profile a]\nregion=eu-west-1\nregion=EU-WEST-2\nregion=eu-west-3 # home\n", "",
       "a/eu-west-1/"},
      {"a later valid region wins",
       "[profile a]\nregion=eu-west-1\nRegion=us-east-2\nregion=us-east-1\n", "", "a/us-east-1/"},
      {"refused names", "[profile -a]\n[profile a b]\n[profile ok]\n", "[bad name]\n", "ok//"},
      {"header with trailing text", "[profile a]\n[profile b] x\nregion=eu-west-1\n", "",
       "a/eu-west-1/"},
      {"crlf", "[profile a]\r\nregion=eu-west-1\r\nsso_start_url=u\r\n", "", "a/eu-west-1/sso"},
      {"too long a line ends the file",
       "[profile a]\n" + std::string(65536, 'x') + "\n[profile b]\n", "", "a//"},
  };
  for (const auto& c : cases) {
    awstest::AwsHome home;
    home.Write("c", c.config);
    home.Write("k", c.credentials);
    home.Set("AWS_CONFIG_FILE", (home.path() / "c").string());
    home.Set("AWS_SHARED_CREDENTIALS_FILE", (home.path() / "k").string());
    std::string got;
    for (const AWSProfile& p : AWSProfiles()) {
      if (!got.empty()) got += ' ';
      got += p.Name + "/" + p.Region + "/" + (p.SSO ? "sso" : "");
    }
    EXPECT_EQ(got, c.want) << c.name;
  }

  // 129 names list 128; a later section of a listed name still applies.
  awstest::AwsHome home;
  // p1000 appears again after the list is full and still gets its region, while p1128, the 129th
  // name, stays out although it has two sections.
  home.Write(".aws/config",
             many + "[profile p1000]\nregion=eu-west-1\n[profile p1128]\nregion=eu-west-1\n");
  const std::vector<AWSProfile> listed = AWSProfiles();
  // Stops the test on a wrong size, since front and back must not be called on an empty list.
  ASSERT_EQ(listed.size(), kAWSMaxProfiles);
  EXPECT_EQ(listed.front().Name, "p1000");
  EXPECT_EQ(listed.front().Region, "eu-west-1");
  EXPECT_EQ(listed.back().Name, "p1127");
}

}  // namespace
}  // namespace vantel::db
