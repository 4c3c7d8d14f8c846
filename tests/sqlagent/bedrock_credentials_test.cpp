// Bedrock credentials on a fake clock: fake aws programs in a temporary PATH folder, one per
// scenario, and Debian's aws CLI v2 once over a temporary credentials file; the cache's
// lifetimes, the CLI's failure texts, its time limit and the environment keys.
#include "sqlagent/providers/bedrock_credentials.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "base/text.h"
#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_failure.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

namespace fs = std::filesystem;
using vantel::testing::EnvGuard;

// The DebianCLIExportsStaticKeysReusedFor300s test links this program into the temporary folder;
// the other tests run shell scripts in its place or have no aws program at all.
constexpr char kDebianAWS[] = "/usr/bin/aws";

// A file that can't be opened reads as an empty string, with no error. Both users rely on that:
// runs() gives 0 before the first run, and liveMembers() passes over a process that ended between
// the listing of /proc and the read.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Processes of the group that are not zombies.
int liveMembers(pid_t group) {
  int live = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Process folders in /proc have purely numeric names; entries such as "self" or "meminfo" are
    // passed over here.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = readFile(entry.path() / "stat");
    // The command name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are read from behind the last one. For "42 (a) b) S 1 40" the scan starts at " S 1 40" and
    // gives state S, parent 1 and group 40.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    int pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z') ++live;
  }
  return live;
}

// Fixture that puts a scripted aws program first on PATH and runs the code under test on a clock
// that the test moves. Member order matters: the environment guards are built from dir_ and ctx_
// from clock_, so both must stay declared before their users.
class BedrockCredentials : public ::testing::Test {
 protected:
  // The tool folders are process-wide state. The empty list set here keeps the lookup to the PATH
  // of the test, which WithoutTheCLITheLocalFilesAreRead needs on a machine that has an aws
  // program installed; the destructor puts nullopt back.
  BedrockCredentials() { db::setAWSToolDirsForTest(std::vector<std::string>{}); }
  ~BedrockCredentials() override {
    db::setAWSToolDirsForTest(std::nullopt);
    // The credential cache outlives a test, while the fake clock is new for each one, so a
    // leftover entry would be judged against the wrong time. A test that resolves a further
    // profile name must add it to this list; "" stands for no profile.
    for (const char* p : {"", "p", "dev", "real", "local"}) invalidateBedrockCredCache(p);
  }

  // An aws program that records its arguments and runs `body`.
  void fakeAWS(const std::string& body) const {
    const fs::path aws = dir_ / "aws";
    // Opening a symlink for writing would follow it. In the Debian test "aws" is a link to the
    // installed program, so the link has to go before the script is written, or the write would be
    // aimed at that program.
    fs::remove(aws);
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before anything runs it. The script appends its arguments to "runs", so the
    // record goes on growing when a test swaps one script for another.
    std::ofstream(aws) << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / "runs").string() << "'\n"
                       << body << "\n";
    // A newly written file has no execute permission, and without it the script couldn't be
    // started as a program.
    fs::permissions(aws, fs::perms::owner_all);
  }
  // One run adds one line, so the lines are the runs since the test began. fakeAWS() doesn't reset
  // the count, which is why expected values add up across scripts within a test.
  int runs() const {
    const std::string text = readFile(dir_ / "runs");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  // Returns a script body that prints a credentials answer. A zero duration gives an empty
  // Expiration. Otherwise the time is worked out now, from the clock at this call, and stays fixed
  // in the script: advancing the clock later brings the keys closer to expiry, even for a fresh
  // run. The quoted 'EOF' stops the shell from expanding anything in the JSON.
  std::string keysAnswer(std::string_view key, Duration expiresIn = Duration::zero()) const {
    std::string expiration = expiresIn == Duration::zero()
                                 ? ""
                                 : FormatRFC3339(std::chrono::time_point_cast<std::chrono::seconds>(
                                       clock_->Now() + expiresIn));
    return "cat <<'EOF'\n{\"Version\":1,\"AccessKeyId\":\"" + std::string(key) +
           "\",\"SecretAccessKey\":\"s\",\"SessionToken\":\"t\",\"Expiration\":\"" + expiration +
           "\"}\nEOF";
  }

  vantel::testing::TempDir dir_;
  // The temporary folder comes first so that the fake program is found ahead of an installed one.
  // The system folders stay on the path because the scripts call cat, head, tr, sleep and mv.
  EnvGuard path_{"PATH", dir_.path().string() + ":/usr/bin:/bin"};
  EnvGuard home_{"HOME", dir_.path().string()};
  // Neither this file nor the credentials file exists until a test writes it, so the profiles of
  // the person running the tests play no part.
  EnvGuard config_{"AWS_CONFIG_FILE", (dir_ / "config").string()};
  EnvGuard creds_{"AWS_SHARED_CREDENTIALS_FILE", (dir_ / "credentials").string()};
  EnvGuard key_{"AWS_ACCESS_KEY_ID", nullptr};
  EnvGuard secret_{"AWS_SECRET_ACCESS_KEY", nullptr};
  EnvGuard profile_{"AWS_PROFILE", nullptr};
  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  Context ctx_ = Context::Background(clock_);
};

TEST_F(BedrockCredentials, CLIFailuresReadForTheUser) {
  struct row {
    std::string script;
    std::string profile;
    std::string message;
  };
  const std::string v2 =
      "AWS CLI v2 is required for credential export (aws configure export-credentials); update "
      "the aws CLI";
  // The scripts vary the error text, the exit status and the output. Two of them exit with 0 and
  // still have to fail: 70 KiB of "x" in place of JSON, and an answer with both keys whose
  // Expiration is a bare date without a time.
  const std::vector<row> rows = {
      {"echo 'Enter MFA code for arn:aws:iam::1:mfa/u:' >&2; exit 255", "p",
       "this AWS profile asks for an MFA code; run aws sts get-caller-identity --profile p in a "
       "terminal to cache credentials, then retry"},
      {"echo \"aws: error: argument operation: Invalid choice: 'export-credentials'\" >&2; exit 2",
       "", v2},
      {"echo 'aws: error: argument subcommand: Invalid choice, valid choices are:' >&2; exit 2",
       "p", v2},
      {"head -c 71680 /dev/zero | tr '\\0' x", "p", std::string(kBedrockCLIUnexpected)},
      {"echo '{\"AccessKeyId\":\"a\",\"SecretAccessKey\":\"s\",\"Expiration\":\"2025-01-02\"}'",
       "p", "the aws CLI returned an invalid credential expiration timestamp; update AWS CLI v2"},
      {"echo 'The config profile (p) could not be found' >&2; exit 255", "p",
       "AWS profile not found; check the profile name in your AWS configuration"},
      {"exit 1", "p",
       "failed to load AWS credentials from the aws CLI; run aws configure export-credentials "
       "--profile p in a terminal for details"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.script);
    fakeAWS(r.script);
    auto got = exportAWSCredentials(ctx_, r.profile);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), r.message);
    // Callers can tell a missing SSO sign-in from other failures by this error kind, so no row of
    // the table may carry it; the expired SSO token below must.
    EXPECT_FALSE(got.error().Is(db::errSSOSignIn));
  }

  fakeAWS(
      "echo 'Error when retrieving token from sso: Token has expired and refresh failed' >&2\n"
      "exit 255");
  auto sso = exportAWSCredentials(ctx_, "dev");
  ASSERT_FALSE(sso);
  EXPECT_TRUE(sso.error().Is(db::errSSOSignIn));
  EXPECT_EQ(sso.error().message(),
            "AWS SSO sign-in missing or expired; sign in from the connection dialog, or run aws "
            "sso login --profile dev");
  // The record starts with the run of the first row. Its first 40 characters end inside the word
  // "process", so this checks the subcommand and the format option but not the profile.
  EXPECT_EQ(readFile(dir_ / "runs").substr(0, 40), "configure export-credentials --format pr");
}

TEST_F(BedrockCredentials, CacheLifetimes) {
  // Keys that expire within the margin are used once and not kept.
  fakeAWS(keysAnswer("SHORT", std::chrono::seconds(30)));
  // 30 s of life is inside the 60 s margin: the keys are handed out, but the second call has to
  // run the CLI again, which makes two runs.
  ASSERT_EQ(resolveCredentials(ctx_, "p", nullptr)->accessKeyID, "SHORT");
  ASSERT_TRUE(resolveCredentials(ctx_, "p", nullptr));
  EXPECT_EQ(runs(), 2);

  // Keys good for 10 minutes are kept until 60 s before they expire.
  invalidateBedrockCredCache("p");
  fakeAWS(keysAnswer("LONG", std::chrono::minutes(10)));
  ASSERT_EQ(resolveCredentials(ctx_, "p", nullptr)->accessKeyID, "LONG");
  // 600 s of life less 539 s leaves 61 s, one more than the margin, so the cached keys answer. The
  // count of 3 is the two earlier runs plus the one that fetched these keys.
  clock_->Advance(std::chrono::seconds(539));
  ASSERT_TRUE(resolveCredentials(ctx_, "p", nullptr));
  EXPECT_EQ(runs(), 3);
  // Now exactly 60 s are left, which already counts as too close, and the CLI runs a fourth time.
  // The script still prints the old expiry, so the call also shows that keys at the margin are
  // accepted for one use.
  clock_->Advance(std::chrono::seconds(1));
  ASSERT_TRUE(resolveCredentials(ctx_, "p", nullptr));
  EXPECT_EQ(runs(), 4);
}

TEST_F(BedrockCredentials, EnvironmentKeysOnlyWithoutAProfile) {
  fakeAWS(keysAnswer("FROMCLI"));
  EnvGuard key("AWS_ACCESS_KEY_ID", "FROMENV");
  {
    // Only one of the two: the CLI runs, without --profile.
    auto got = resolveCredentials(ctx_, "", nullptr);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->accessKeyID, "FROMCLI");
    // Comparing the whole record shows both that a single run took place and that no --profile was
    // passed.
    EXPECT_EQ(readFile(dir_ / "runs"), "configure export-credentials --format process\n");
  }
  // The keys fetched above are cached under "", and would otherwise be able to answer the next
  // lookup in place of the environment.
  invalidateBedrockCredCache("");
  EnvGuard secret("AWS_SECRET_ACCESS_KEY", "envsecret");
  EXPECT_EQ(resolveCredentials(ctx_, "", nullptr)->accessKeyID, "FROMENV");
  // A named profile goes to the CLI even though both environment keys are set. The two runs
  // counted next are therefore the one for "" above and this one; the lookup answered from the
  // environment added none.
  EXPECT_EQ(resolveCredentials(ctx_, "p", nullptr)->accessKeyID, "FROMCLI");
  EXPECT_EQ(runs(), 2);
  EXPECT_EQ(resolveCredentials(ctx_, "-p", nullptr).error().message(), kBedrockProfileInvalid);
  // The longest accepted name has 127 characters; 128 is refused, as is a name with a space.
  EXPECT_TRUE(validateAWSProfile(std::string(127, 'a')));
  EXPECT_FALSE(validateAWSProfile(std::string(128, 'a')));
  EXPECT_FALSE(validateAWSProfile("a b"));

  // A callback is the only source and must give both keys.
  auto empty = resolveCredentials(ctx_, "p", [](const Context&) {
    return Result<AWSCredentials>(AWSCredentials{"AKID", "", "", {}});
  });
  EXPECT_EQ(empty.error().message(),
            "AWS credentials are missing; refresh your AWS profile credentials and retry");
}

TEST_F(BedrockCredentials, SlowCLIIsKilledWithItsGroupAtTheDeadline) {
  const fs::path pid = dir_ / "pid";
  // The background sleep gives the group a second member, so killing the shell alone would leave a
  // live process behind. The process ID is written to a temporary name and then moved, so the
  // polling loop can't read a half-written file. The final wait keeps the shell alive until it is
  // killed.
  fakeAWS("sleep 600 & echo $$ > '" + pid.string() + ".tmp'; mv '" + pid.string() + ".tmp' '" +
          pid.string() + "'; wait");
  // The export blocks until the fake time limit passes, so it needs its own thread while this one
  // moves the clock.
  auto pending = std::async(std::launch::async, [&] { return exportAWSCredentials(ctx_, "p"); });
  while (!fs::exists(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The shell's own process ID is taken as the group ID, which holds when the CLI is started as
  // the leader of a new group.
  const pid_t group = std::stoi(readFile(pid));
  while (clock_->PendingTimers() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The clock may move only once the export has armed its timer. A timer armed after the jump
  // would count from the later time, and since nothing advances the clock again, pending.get()
  // would hang.
  clock_->Advance(kAWSCLITimeLimit);
  auto got = pending.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "the aws CLI did not finish in time while loading credentials; check network access "
            "to AWS, then retry");
  // The group was sent SIGKILL; its members only need the moment it takes to exit. A killed
  // orphan may stay a zombie until it is reaped, which runs nothing.
  for (int i = 0; i < 1000 && liveMembers(group) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(liveMembers(group), 0);
}

TEST_F(BedrockCredentials, DebianCLIExportsStaticKeysReusedFor300s) {
  if (!fs::exists(kDebianAWS)) {
    // In CI a missing program fails the test, so that this coverage can't drop out unnoticed;
    // elsewhere the test is skipped.
    if (vantel::testing::UnderCI()) FAIL() << "the aws CLI is missing; run scripts/setup";
    GTEST_SKIP() << "the aws CLI is missing";
  }
  std::ofstream(dir_ / "credentials")
      << "[real]\naws_access_key_id = AKIDREALCLI\naws_secret_access_key = realsecret\n";
  std::ofstream(dir_ / "config") << "";
  fs::create_symlink(kDebianAWS, dir_ / "aws");
  auto got = resolveCredentials(ctx_, "real", nullptr);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->accessKeyID, "AKIDREALCLI");
  EXPECT_EQ(got->secretAccessKey, "realsecret");
  // Static keys carry no expiry, which shows as a default SystemTime. The cache can't take their
  // lifetime from the keys, hence the fixed 300 s checked below.
  EXPECT_EQ(got->expiry, SystemTime{});

  fakeAWS("exit 1");  // from now on a run would fail
  clock_->Advance(std::chrono::seconds(299));
  EXPECT_EQ(resolveCredentials(ctx_, "real", nullptr)->accessKeyID, "AKIDREALCLI");
  // At exactly 300 s the entry has lapsed and the failing script runs. The credentials file still
  // holds the [real] keys, so this also shows that a failing CLI isn't made good by reading the
  // file; that happens when there is no CLI.
  clock_->Advance(std::chrono::seconds(1));
  EXPECT_FALSE(resolveCredentials(ctx_, "real", nullptr));
}

TEST_F(BedrockCredentials, WithoutTheCLITheLocalFilesAreRead) {
  // Narrows PATH to the temporary folder, which has no aws program in this test.
  EnvGuard path("PATH", dir_.path().string());
  std::ofstream(dir_ / "credentials")
      << "[local]\naws_access_key_id = AKIDLOCAL\naws_secret_access_key = localsecret\n";
  EXPECT_EQ(resolveCredentials(ctx_, "local", nullptr)->accessKeyID, "AKIDLOCAL");
  // Keys read from the file enter the same cache as those from the CLI.
  EXPECT_EQ(cachedBedrockCredentials("local", clock_->Now())->accessKeyID, "AKIDLOCAL");
  // The file fallback belongs to resolveCredentials(); the export on its own reports the missing
  // program.
  EXPECT_EQ(exportAWSCredentials(ctx_, "p").error().message(),
            "aws CLI not found; install AWS CLI v2 to use AWS Bedrock with AWS profiles, or set "
            "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY");
}

}  // namespace
}  // namespace vantel::agent
