// Local AWS credentials under a scratch home folder: the two files, the environment, the
// profile and region choice, and the SSO token cache exchanged at the loopback portal.
#include <gtest/gtest.h>
#include <unistd.h>

#include "aws_test_env.h"
#include "base/home.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_credentials.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/aws_native.h"

namespace vantel::db {
namespace {

using awstest::at;
using awstest::AwsHome;
using awstest::AwsLoopback;

// The full text expected when neither the files nor the environment give usable keys. Cases where
// a section must be ignored rely on it.
constexpr const char* kNoCredentials =
    "aws CLI not found and no local AWS credentials were found; configure ~/.aws/credentials, "
    "set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY, or install AWS CLI v2";

TEST(AwsCredentials, ChoosesTheSourceProfileAndRegion) {
  // Written in the credentials file's form, without the word "profile". It ends in a newline, so a
  // case can append a line such as region= and have it land in [dev].
  const std::string devKeys = "[dev]\naws_access_key_id = AKCRED\naws_secret_access_key=SCRED\n";
  // One setup and its outcome. Sources compete through different key IDs: AKCONF stands in the
  // config file, AKCRED in the credentials file and AKENV in the environment, so the ID that comes
  // back tells which one was used. In the last case the x= line is two bytes longer than
  // kAWSLineLimit, so reading stops before [dev] is reached and no keys are found.
  struct Case {
    const char* name;
    std::string config;
    std::string credentials;
    // Set after the files are written and before the lookup. Environment keys win when the profile
    // comes from AWS_PROFILE, but not when the caller names the profile.
    std::vector<std::pair<const char*, std::string>> env;
    const char* profile;
    const char* keyID;  // or the error text
    const char* region;
    // The default lets cases without a session token leave the field out, and the check then
    // expects an empty token.
    const char* sessionToken = "";
  } cases[] = {
      {"[profile dev] and [dev] name one profile",
       "[profile dev]\nregion=eu-west-1\n",
       devKeys,
       {},
       "dev",
       "AKCRED",
       "eu-west-1"},
      {"a bare [dev] in the config file is ignored",
       "[dev]\naws_access_key_id=AKCONF\naws_secret_access_key=SCONF\nregion=eu-west-1\n",
       "",
       {},
       "dev",
       kNoCredentials,
       ""},
      {"[profile dev] in the credentials file is ignored",
       "",
       "[profile dev]\naws_access_key_id=AKCRED\naws_secret_access_key=SCRED\n",
       {},
       "dev",
       kNoCredentials,
       ""},
      {"the credentials file beats the config file",
       "[profile dev]\naws_access_key_id=AKCONF\naws_secret_access_key=SCONF\n",
       devKeys,
       {},
       "dev",
       "AKCRED",
       ""},
      {"keys in the config file, trimmed, '#' inside a value kept",
       "[profile dev]\n# a comment\n; another\n  Region =  eu-west-1  \naws_access_key_id=AKCONF\n"
       "aws_secret_access_key=SCONF\naws_session_token=a=b#c\n",
       "",
       {},
       "dev",
       "AKCONF",
       "eu-west-1",
       "a=b#c"},
      {"[default] and [profile default] are one section",
       "[default]\nregion=us-east-2\n[profile default]\naws_access_key_id=AKDEF\n"
       "aws_secret_access_key=SDEF\n",
       "",
       {},
       "",
       "AKDEF",
       "us-east-2"},
      {"AWS_PROFILE with environment keys: the environment's",
       "",
       devKeys,
       {{"AWS_PROFILE", " dev "},
        {"AWS_ACCESS_KEY_ID", "AKENV"},
        {"AWS_SECRET_ACCESS_KEY", "SENV"},
        {"AWS_SESSION_TOKEN", "TENV"}},
       "",
       "AKENV",
       "",
       "TENV"},
      {"a named profile never takes environment keys",
       "",
       devKeys,
       {{"AWS_ACCESS_KEY_ID", "AKENV"}, {"AWS_SECRET_ACCESS_KEY", "SENV"}},
       "dev",
       "AKCRED",
       ""},
      {"an invalid AWS_PROFILE is skipped for AWS_DEFAULT_PROFILE",
       "",
       devKeys,
       {{"AWS_PROFILE", "-bad"}, {"AWS_DEFAULT_PROFILE", "dev"}},
       "",
       "AKCRED",
       ""},
      {"an invalid AWS_REGION is skipped for AWS_DEFAULT_REGION",
       "[profile dev]\nregion=us-west-2\n",
       devKeys,
       {{"AWS_REGION", "Mars"}, {"AWS_DEFAULT_REGION", "eu-west-1"}},
       "dev",
       "AKCRED",
       "eu-west-1"},
      {"the region only from the config file",
       "",
       devKeys + "region=eu-west-1\n",
       {},
       "dev",
       "AKCRED",
       ""},
      {"an invalid profile region is empty",
       "[profile dev]\nregion=EU-WEST-1\n",
       devKeys,
       {},
       "dev",
       "AKCRED",
       ""},
      {"credential_process needs the aws program",
       "[profile dev]\ncredential_process=/bin/x\n",
       "",
       {},
       "dev",
       "this AWS profile uses role assumption or credential_process; install AWS CLI v2 to use it",
       ""},
      {"role_arn needs the aws program",
       "[profile dev]\nrole_arn=arn:role\nregion=eu-west-1\n",
       "",
       {},
       "dev",
       "this AWS profile uses role assumption or credential_process; install AWS CLI v2 to use it",
       "eu-west-1"},
      {"a refused profile name returns no region",
       "",
       "",
       {{"AWS_REGION", "eu-west-1"}},
       "a b",
       "enter an AWS profile name from your AWS configuration, or leave it empty",
       ""},
      {"a line of 64 KiB ends the reading",
       "",
       "[other]\nx=" + std::string(kAWSLineLimit, 'y') + "\n" + devKeys,
       {},
       "dev",
       kNoCredentials,
       ""},
  };
  for (const Case& c : cases) {
    // A new home for each case, so that the files of one case cannot supply keys to the next.
    AwsHome home;
    // An empty text leaves the file absent instead of creating an empty one, so these cases also
    // cover a missing config or credentials file.
    if (!c.config.empty()) home.Write(".aws/config", c.config);
    if (!c.credentials.empty()) home.Write(".aws/credentials", c.credentials);
    for (const auto& [name, value] : c.env) home.Set(name, value);
    // The old value shows whether the region is written in each outcome. Cases expecting "" would
    // fail if the lookup left it alone, for example the refused profile name, which must clear it
    // even though AWS_REGION is valid.
    std::string region = "stale";
    auto got = ResolveLocalAWSCredentials(Context::Background(), c.profile, &region);
    // Both branches compare with keyID. A case that wrongly succeeds or fails therefore shows the
    // key ID next to the error text.
    if (got) {
      EXPECT_EQ(got->accessKeyID, c.keyID) << c.name;
      EXPECT_FALSE(got->secretAccessKey.empty()) << c.name;
      EXPECT_EQ(got->sessionToken, c.sessionToken) << c.name;
      // Keys from files or the environment carry no expiry, which is expressed as the default
      // SystemTime.
      EXPECT_EQ(got->expiry, SystemTime{}) << c.name;
    } else {
      EXPECT_EQ(got.error().message(), c.keyID) << c.name;
    }
    // Checked after failures too: the role_arn case returns an error and still reports eu-west-1
    // from its profile.
    EXPECT_EQ(region, c.region) << c.name;
  }
}

TEST(AwsCredentials, TheFileVariablesNameOtherFiles) {
  AwsHome home;
  // The usual place holds a valid [dev] with another key ID, so falling back to it would show up
  // as AKHOME instead of AKVAR.
  home.Write(".aws/credentials", "[dev]\naws_access_key_id=AKHOME\naws_secret_access_key=S\n");
  home.Write("elsewhere/creds", "[dev]\naws_access_key_id=AKVAR\naws_secret_access_key=S\n");
  home.Write("elsewhere/conf", "[profile dev]\nregion=ap-south-1\n");
  home.Set("AWS_SHARED_CREDENTIALS_FILE", (home.path() / "elsewhere/creds").string());
  // The config file is redirected separately. It holds only the region, so the result must combine
  // both redirected files.
  home.Set("AWS_CONFIG_FILE", (home.path() / "elsewhere/conf").string());
  std::string region;
  auto got = ResolveLocalAWSCredentials(Context::Background(), "dev", &region);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->accessKeyID, "AKVAR");
  EXPECT_EQ(region, "ap-south-1");
}

// Without a home folder no .aws file is read: not even one in the working folder, which may be
// a project someone else controls.
TEST(AwsCredentials, NoHomeFolderReadsNoFileOfTheWorkingFolder) {
  AwsHome home;
  // These keys are complete and usable. With the home folder as working folder, a relative
  // .aws/credentials path would find them and the lookup would succeed with AKWORK.
  home.Write(".aws/credentials", "[default]\naws_access_key_id=AKWORK\naws_secret_access_key=S\n");
  // Both ways to a home folder are closed: HOME is unset here, and the passwd lookup is replaced
  // by one that returns an empty string.
  testing::EnvGuard noHome("HOME", nullptr);
  setPasswdLookupForTest([](std::string*) { return std::string(); });
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(home.path());
  std::string region;
  auto got = ResolveLocalAWSCredentials(Context::Background(), "", &region);
  // The working folder and the passwd lookup belong to the whole process. They are put back before
  // the first ASSERT, because a failure there returns at once and later tests would inherit them.
  std::filesystem::current_path(before);
  setPasswdLookupForTest(nullptr);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), kNoCredentials);
}

// Builds the JSON of one cached sign-in token. The expiry is passed as text so that cases can try
// different spellings, and pad only makes the file bigger.
std::string tokenFile(const std::string& startURL, const std::string& token,
                      const std::string& expiresAt, const std::string& pad = "") {
  Json doc = {{"startUrl", startURL},
              {"region", "eu-west-1"},
              {"accessToken", token},
              {"expiresAt", expiresAt}};
  if (!pad.empty()) doc["pad"] = pad;
  return doc.dump();
}

// The profile points to its session by name. The session also has an sso_account_id, 999, as a
// decoy: the request must carry the profile's 111122223333. The space in the role name tests that
// it survives the trip through the query string.
constexpr const char* kSSOProfile =
    "[profile dev]\nsso_session = corp\nsso_account_id = 111122223333\nsso_role_name = Read Only\n"
    "region = eu-west-1\n"
    "[sso-session corp]\nsso_start_url = https://sso.invalid/start\nsso_region = eu-west-1\n"
    "sso_account_id = 999\n";

// The expiration is in milliseconds since 1970: 1714560000000 is 2024-05-01T10:40:00Z, the expiry
// expected below.
constexpr const char* kRoleAnswer =
    R"({"roleCredentials":{"accessKeyId":"ASIASSO","secretAccessKey":"SSSO",)"
    R"("sessionToken":"TSSO","expiration":1714560000000}})";

// Covers which cached token is picked and what is sent with it. The 20-second case implies a test
// clock at 10:00:00Z, so the tokens expiring at 11:00 and 12:00 are usable.
TEST(AwsCredentials, ExchangesTheBestCachedSSOTokenAtThePortal) {
  const std::string later = "2024-05-01T12:00:00Z";
  // In most failing cases the portal would accept the very token that must be skipped, so using it
  // by mistake turns into a sign-in and fails the test. The equal-expiry case lists b.json before
  // a.json, so the order of writing cannot pass for the order of names.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // cache file name, content
    const char* portalToken;                                 // the only token the portal takes
    bool signedIn;
  } cases[] = {
      {"start URL differs only in case and trailing slashes",
       {{"a.json", tokenFile("HTTPS://SSO.INVALID/START//", "tok-a", later)}},
       "tok-a",
       true},
      {"the later-expiring of two tokens",
       {{"a.json", tokenFile("https://sso.invalid/start", "tok-a", "2024-05-01T11:00:00Z")},
        {"b.json", tokenFile("https://sso.invalid/start", "tok-b", later)}},
       "tok-b",
       true},
      {"equal expiries keep the first file by name",
       {{"b.json", tokenFile("https://sso.invalid/start", "tok-b", later)},
        {"a.json", tokenFile("https://sso.invalid/start", "tok-a", later)}},
       "tok-a",
       true},
      {"the UTC-suffix form of the expiry",
       {{"a.json", tokenFile("https://sso.invalid/start", "tok-a", "2024-05-01T12:00:00UTC")}},
       "tok-a",
       true},
      {"a token 20 s from its expiry is not used",
       {{"a.json", tokenFile("https://sso.invalid/start", "tok-a", "2024-05-01T10:00:20Z")}},
       "tok-a",
       false},
      {"another start URL, a file not ending .json, an empty token",
       {{"a.json", tokenFile("https://other.invalid/start", "tok-a", later)},
        {"b.txt", tokenFile("https://sso.invalid/start", "tok-b", later)},
        {"c.json", tokenFile("https://sso.invalid/start", "", later)}},
       "tok-b",
       false},
      {"a 300 KiB cache file is cut and skipped",
       {{"a.json",
         tokenFile("https://sso.invalid/start", "tok-a", later, std::string(300 * 1024, 'p'))}},
       "tok-a",
       false},
      {"the portal refuses the token",
       {{"a.json", tokenFile("https://sso.invalid/start", "tok-a", later)}},
       "tok-z",
       false},
  };
  // Each round has its own home and its own portal, so the request count below belongs to one
  // case.
  for (const Case& c : cases) {
    AwsHome home;
    AwsLoopback aws;
    home.Write(".aws/config", kSSOProfile);
    for (const auto& [name, text] : c.files) home.Write(".aws/sso/cache/" + name, text);
    aws.peer().SetPortal(c.portalToken, kRoleAnswer);
    std::string region;
    auto got = ResolveLocalAWSCredentials(Context::Background(), "dev", &region);
    // Checked before the outcome, since the region must be reported even when no token can be
    // used.
    EXPECT_EQ(region, "eu-west-1") << c.name;
    if (!c.signedIn) {
      ASSERT_FALSE(got) << c.name;
      // No token and a token refused by the portal end in the same text. It names the profile
      // because the caller passed one.
      EXPECT_EQ(got.error().message(),
                "Loading AWS credentials: AWS SSO sign-in missing or expired; install AWS CLI v2 "
                "and run aws sso login --profile dev")
          << c.name;
      // The cause must be recognizable without comparing texts, as callers may add their own phase
      // to the message.
      EXPECT_TRUE(got.error().Is(errSSOSignIn)) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(got->accessKeyID, "ASIASSO") << c.name;
    EXPECT_EQ(got->sessionToken, "TSSO") << c.name;
    // This is the expiry of the role's keys from the portal's answer, not the 12:00 expiry of the
    // cached token.
    EXPECT_EQ(got->expiry, at("2024-05-01T10:40:00Z")) << c.name;
    const auto seen = aws.peer().requests();
    // A single request, even with two matching tokens in the cache: the choice is made from the
    // files, not by trying tokens at the portal.
    ASSERT_EQ(seen.size(), 1u) << c.name;
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/federation/credentials");
    EXPECT_EQ(seen[0].param("account_id"), std::vector<std::string>{"111122223333"});
    EXPECT_EQ(seen[0].param("role_name"), std::vector<std::string>{"Read Only"});
    EXPECT_EQ(seen[0].header("x-amz-sso_bearer_token"), c.portalToken);
    // The bearer token header is the only proof of identity; the request carries no authorization
    // value.
    EXPECT_EQ(seen[0].header("authorization"), "");
  }
}

// The first expiration is 17141560000000 ms, about 1.7e19 ns. A clock that counts nanoseconds in
// 64 signed bits ends near 9.2e18, so a plain conversion would overflow; the result has to stop at
// the maximum instead.
TEST(AwsCredentials, APortalExpirationPastTheClocksRangeIsItsLastMoment) {
  const auto got = parsePortalCredentials(
      R"({"roleCredentials":{"accessKeyId":"A","secretAccessKey":"S","expiration":17141560000000}})");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->expiry, SystemTime::max());
  // One digit fewer gives a moment within the range, which must convert exactly. Neither answer
  // has a session token, and both are still accepted.
  const auto near = parsePortalCredentials(
      R"({"roleCredentials":{"accessKeyId":"A","secretAccessKey":"S","expiration":1714156000000}})");
  ASSERT_TRUE(near);
  EXPECT_EQ(near->expiry, SystemTime(std::chrono::milliseconds(1714156000000)));
}

// Status and body together select the error. A 200 without both keys is an unexpected answer, 403
// means signing in again, a 400 naming AccessDeniedException means the role is denied, and a 500
// with an empty object gets the general advice.
TEST(AwsCredentials, ThePortalAnswerDecidesTheOutcome) {
  const std::string later = "2024-05-01T12:00:00Z";
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* text;  // the error text; "" for success
    bool zeroExpiry = false;
  } cases[] = {
      {"zero expiration", 200,
       R"({"roleCredentials":{"accessKeyId":"A","secretAccessKey":"S","expiration":0}})", "", true},
      {"no keys", 200, R"({"roleCredentials":{"accessKeyId":"A"}})",
       "AWS SSO portal returned unexpected credentials"},
      {"not JSON", 200, "<html>", "AWS SSO portal returned unexpected credentials"},
      {"forbidden", 403, "{}",
       "Loading AWS credentials: AWS SSO sign-in missing or expired; install AWS CLI v2 and run "
       "aws sso login"},
      {"denied by another status", 400, R"({"message":"AccessDeniedException"})",
       "Loading AWS SSO credentials: AWS SSO denied access to this role; check your SSO "
       "permissions"},
      {"another failure", 500, "{}",
       "Loading AWS SSO credentials: AWS SSO credentials could not be loaded; refresh your SSO "
       "sign-in, then retry"},
  };
  for (const Case& c : cases) {
    AwsHome home;
    AwsLoopback aws;
    // Adds a [default] section that holds its SSO settings directly, without an sso_session, so
    // this older layout is exercised as well.
    home.Write(".aws/config", std::string(kSSOProfile) +
                                  "[default]\nsso_start_url=https://sso.invalid/start\n"
                                  "sso_region=eu-west-1\nsso_account_id=1\nsso_role_name=r\n");
    home.Write(".aws/sso/cache/a.json", tokenFile("https://sso.invalid/start", "tok", later));
    // Answers in place of the configured portal. The lambda refers to c, which stays valid because
    // the loopback lives only for this round.
    aws.peer().SetOverride([&](const auto&, auto& res) {
      res.status = c.status;
      res.set_content(c.body, "application/json");
      return true;
    });
    // The default profile, chosen without naming it: no --profile hint.
    std::string region;
    auto got = ResolveLocalAWSCredentials(Context::Background(), "", &region);
    if (*c.text == '\0') {
      ASSERT_TRUE(got) << c.name << ": " << got.error().message();
      // An expiration of 0 gives the same default SystemTime as keys that have no expiry.
      EXPECT_EQ(got->expiry, SystemTime{}) << c.name;
      continue;
    }
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message(), c.text) << c.name;
    // Checked in both directions: 403 carries the sign-in cause, and the other failures must not,
    // or callers would ask for a sign-in that cannot help.
    EXPECT_EQ(got.error().Is(errSSOSignIn), c.status == 403) << c.name;
  }
}

// No token file is written, so the command fails while loading credentials. The message starts
// with the command's own phase in place of "Loading AWS credentials", and the cause is still
// found.
TEST(AwsCredentials, ANativeCommandKeepsTheSignInCauseUnderItsPhase) {
  AwsHome home;
  AwsLoopback aws;
  home.Write(".aws/config", kSSOProfile);
  awsNativeCall call;
  call.phase = "Listing RDS databases";
  call.profile = "dev";
  call.args = {"rds", "describe-db-instances"};
  auto got = runAWSNative(Context::Background(), call);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "Listing RDS databases: AWS SSO sign-in missing or expired; install AWS CLI v2 and run "
            "aws sso login --profile dev");
  EXPECT_TRUE(got.error().Is(errSSOSignIn));
  // The command stops before any request leaves, to the portal or to the service.
  EXPECT_TRUE(aws.peer().requests().empty());
}

TEST(AwsCredentials, ACancelDuringThePortalCallStaysACancel) {
  AwsHome home;
  AwsLoopback aws;
  home.Write(".aws/config", kSSOProfile);
  home.Write(".aws/sso/cache/a.json",
             tokenFile("https://sso.invalid/start", "tok", "2024-05-01T12:00:00Z"));
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The cancel comes from inside the portal's handler, so the request is certainly under way. The
  // stalled answer then leaves the cancel as the way out, instead of a reply that might win the
  // race.
  aws.peer().SetOverride([&, cancel = cancel](const auto&, auto& res) {
    cancel();
    aws.peer().server().ServeStall(res, "");
    return true;
  });
  std::string region;
  auto direct = ResolveLocalAWSCredentials(ctx, "dev", &region);
  ASSERT_FALSE(direct);
  // Called directly, the lookup returns the plain context error, not the advice to refresh the SSO
  // sign-in.
  EXPECT_EQ(direct.error().message(), "context canceled");

  awsNativeCall call;
  call.phase = "Listing RDS databases";
  call.profile = "dev";
  call.args = {"rds", "describe-db-instances"};
  // The first call has already canceled this context. The command must still report a cancel, now
  // with its phase in front of the text.
  auto native = runAWSNative(ctx, call);
  ASSERT_FALSE(native);
  EXPECT_TRUE(native.error().Is(kCanceled));
  EXPECT_EQ(native.error().message(), "Listing RDS databases: context canceled");
}

TEST(AwsCredentials, ParsesIniTextLineByLine) {
  // The input mixes good and bad lines. x=1 comes before any section and is dropped, "no equals
  // sign" is skipped, a=b=c splits at its first equals sign, and the name in "[sso-session  s ]"
  // is trimmed to s. The second [profile a] adds d=e to the first one.
  const awsINIFile f = parseAWSINIText(
      "x=1\n[profile a]\r\na=b=c\nno equals sign\n[sso-session  s ]\nk=v\n[profile a]\nd=e\n"
      "[profile -bad]\nz=1\n[sso-session ]\ny=2\n",
      true);
  // One profile remains: -bad is refused, and its z=1 must not slip into the section before it,
  // which the exact comparison of a's values confirms.
  ASSERT_EQ(f.profiles.size(), 1u);
  EXPECT_EQ(f.profiles.at("a").values,
            (std::map<std::string, std::string>{{"a", "b=c"}, {"d", "e"}}));
  // The header without a name creates no session, and its y=2 is dropped. The size is asserted
  // first because at() throws when the entry is absent.
  ASSERT_EQ(f.ssoSessions.size(), 1u);
  EXPECT_EQ(f.ssoSessions.at("s").get("k"), "v");
  // A file that does not exist reads as one without profiles, not as an error.
  EXPECT_EQ(parseAWSINI((testing::TempDir().path() / "missing").string(), true).profiles.size(),
            0u);
}

}  // namespace
}  // namespace vantel::db
