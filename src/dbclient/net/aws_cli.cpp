/*
 * Runs aws commands for the other AWS code and lists the profiles of the AWS configuration files.
 * runAWS checks profile and region, looks for the program with findAWS, and then either hands the
 * call to runAWSNative or starts the program with awsEnvironment's variables and delivers its
 * output as trimmed text or parsed JSON. AWSProfiles reads the config and credentials files and
 * merges them through awsProfilesOf into one sorted list. The override of the tool folders is
 * shared state, guarded by toolDirsMu.
 */
#include "dbclient/net/aws_cli.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "base/home.h"
#include "base/json.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_credentials.h"
#include "dbclient/net/aws_failure.h"
#include "dbclient/net/aws_names.h"
#include "dbclient/net/bounded_read.h"
#include "dbclient/sql/ascii.h"

extern char** environ;

namespace vantel::db {
namespace {

constexpr std::string_view kProfileRefused =
    "enter an AWS profile name from your AWS configuration, or leave it empty";
constexpr std::string_view kRegionRefused =
    "enter an AWS region such as us-east-1, or leave it empty";
constexpr std::string_view kDefaultDenied =
    "AWS denied this request; ask for the needed permission";
constexpr std::string_view kDefaultFailed =
    "the aws CLI failed; run the same aws command in a terminal for details";
constexpr std::string_view kCouldNotStart =
    "aws CLI could not be started; check its installation and permissions";
constexpr std::string_view kTooSlow =
    "the aws CLI did not finish in time; check network access to AWS, then retry";
constexpr std::string_view kUnexpected =
    "the aws CLI returned unexpected output; update AWS CLI v2";

std::mutex toolDirsMu;
std::optional<std::vector<std::string>> toolDirsOverride;

std::vector<std::string> standardToolDirs() {
  std::vector<std::string> dirs = {"/usr/local/bin", "/usr/local/aws-cli/v2/current/bin",
                                   "/usr/local/sessionmanagerplugin/bin"};
  if (const std::string home = homeDirectory(); !home.empty()) {
    dirs.push_back(home + "/.local/bin");
  }
  dirs.emplace_back("/snap/bin");
  return dirs;
}

std::string_view orDefault(std::string_view given, std::string_view fallback) {
  return given.empty() ? fallback : given;
}

}  // namespace

std::vector<std::string> awsToolDirs() {
  // Built once, so a later change of the home folder is not seen. The result is a copy, as the
  // override may change once the lock is released.
  static const std::vector<std::string> standard = standardToolDirs();
  std::lock_guard lock(toolDirsMu);
  return toolDirsOverride ? *toolDirsOverride : standard;
}

void setAWSToolDirsForTest(std::optional<std::vector<std::string>> dirs) {
  std::lock_guard lock(toolDirsMu);
  toolDirsOverride = std::move(dirs);
}

awsLocation findAWS() {
  awsLocation found;
  const char* path = std::getenv("PATH");
  std::string_view rest = path == nullptr ? std::string_view() : std::string_view(path);
  auto add = [&found](std::string_view dir) {
    if (!found.searchPath.empty()) found.searchPath += ':';
    found.searchPath += dir;
  };
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Relative and empty entries are dropped, so a program in the current folder is not picked up
    // through them: "/usr/bin::bin:/opt/x" gives "/usr/bin:/opt/x".
    if (!dir.empty() && dir.front() == '/') add(dir);
  }
  for (const std::string& dir : awsToolDirs()) {
    if (!dir.empty() && dir.front() == '/') add(dir);
  }
  // The user's folders come first in the value, so one look-up serves both steps.
  if (auto program = LookPath("aws", found.searchPath)) found.program = std::move(*program);
  return found;
}

// The child gets the same search path that found the program, so anything it starts by name is
// looked up in the same folders. Both names are skipped in the copy and appended afterwards, so
// each occurs once and the user's own pager setting does not apply.
std::vector<std::string> awsEnvironment(const std::string& searchPath) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name == "PATH" || name == "AWS_PAGER") continue;
    env.emplace_back(entry);
  }
  env.push_back("PATH=" + searchPath);
  env.emplace_back("AWS_PAGER=");
  return env;
}

void stopProcessGroup(Process* process, bool force) {
  if (process == nullptr) return;
  if (force) {
    process->Kill();
  } else {
    process->Terminate();
  }
}

Status runAWS(const Context& ctx, const awsNativeCall& call) {
  // Checked before the search for the program, so a refused profile or region reaches neither the
  // aws program nor runAWSNative.
  if (!call.profile.empty() && !validProfileName(call.profile)) {
    return Fail(std::string(kProfileRefused));
  }
  if (!call.region.empty() && !validRegion(call.region)) return Fail(std::string(kRegionRefused));
  const awsLocation aws = findAWS();
  if (aws.program.empty()) return runAWSNative(ctx, call);

  ProcessSpec spec;
  spec.argv.push_back(aws.program);
  spec.argv.insert(spec.argv.end(), call.args.begin(), call.args.end());
  if (!call.profile.empty()) {
    spec.argv.emplace_back("--profile");
    spec.argv.emplace_back(call.profile);
  }
  if (!call.region.empty()) {
    spec.argv.emplace_back("--region");
    spec.argv.emplace_back(call.region);
  }
  // A decode target takes precedence over a text target. JSON is asked for explicitly, because the
  // user's profile may set another output format.
  const bool decode = static_cast<bool>(call.destination.decode);
  if (decode) {
    spec.argv.emplace_back("--output");
    spec.argv.emplace_back("json");
  }
  spec.env = awsEnvironment(aws.searchPath);
  spec.stdout_limit = kAWSStdoutLimit;
  spec.stderr_limit = kAWSStderrLimit;

  auto ran = Run(ctx, spec);
  if (!ran) {
    // An ended context is told apart from a program that would not start: a passed deadline
    // becomes kTooSlow, and any other end, such as a cancel, is returned unchanged.
    if (ctx.IsDone()) {
      Status ended = ctx.Err();
      if (ended.error().Is(kDeadlineExceeded)) return Fail(connectionFailure(call.phase, kTooSlow));
      return ended;
    }
    return Fail(connectionFailure(call.phase, kCouldNotStart));
  }
  if (!ran->exit.success()) {
    return Fail(awsFailure(call.phase, ran->out + ran->err, call.profile,
                           orDefault(call.deniedMessage, kDefaultDenied),
                           orDefault(call.fallbackMessage, kDefaultFailed)));
  }
  if (!decode && call.destination.text == nullptr) return Ok();
  // Cut output would give a partial token or broken JSON, so it is refused, but only after the
  // return above: a call that wants no output does not depend on how much was printed.
  if (ran->out_cut) return Fail(connectionFailure(call.phase, kUnexpected));
  if (!decode) {
    *call.destination.text = std::string(asciiTrim(ran->out));
    return Ok();
  }
  Json document = Json::parse(ran->out, nullptr, false);
  // The callback's own error is replaced by kUnexpected, so a callback that needs a particular
  // message must return Ok and leave the reporting to its caller.
  if (document.is_discarded() || !call.destination.decode(document)) {
    return Fail(connectionFailure(call.phase, kUnexpected));
  }
  return Ok();
}

namespace {

// Adds the profiles of one AWS file's text; key lines count only when `config`.
void addProfiles(std::string_view text, bool config, std::vector<AWSProfile>& profiles) {
  AWSProfile* current = nullptr;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view raw = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // An overlong line ends the reading of this text; profiles found before it stay in the list.
    if (raw.size() >= kAWSLineLimit) return;
    const std::string_view line = asciiTrim(raw);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // Reset first, so the keys under a skipped or refused section are not credited to the
      // profile before it.
      current = nullptr;
      std::string_view name = asciiTrim(line.substr(1, line.size() - 2));
      if (config) {
        // In the config text "[profile dev]" names dev and "[default]" names default, while a
        // section such as "[sso-session corp]" is passed over. Names in the credentials text are
        // taken as they stand.
        if (name.starts_with("profile ")) {
          name = asciiTrim(name.substr(8));
        } else if (name != "default") {
          continue;
        }
      }
      auto same = std::find_if(profiles.begin(), profiles.end(),
                               [name](const AWSProfile& p) { return p.Name == name; });
      // A profile already listed, from this text or the other, is continued rather than added
      // twice.
      if (same != profiles.end()) {
        current = &*same;
      } else if (validProfileName(name) && profiles.size() < kAWSMaxProfiles) {
        profiles.push_back(AWSProfile{std::string(name), "", false});
        current = &profiles.back();
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (!config || current == nullptr || eq == std::string_view::npos) continue;
    const std::string_view key = asciiTrim(line.substr(0, eq));
    const std::string_view value = asciiTrim(line.substr(eq + 1));
    // A value that validRegion refuses leaves an earlier region in place; a later valid one
    // replaces it.
    if (key == "region" && validRegion(value)) current->Region = std::string(value);
    if (key == "sso_session" || key == "sso_start_url") current->SSO = true;
  }
}

}  // namespace

std::vector<AWSProfile> awsProfilesOf(std::string_view config, std::string_view credentials) {
  std::vector<AWSProfile> profiles;
  profiles.reserve(kAWSMaxProfiles);  // pointers into the list stay valid while it fills
  addProfiles(config, true, profiles);
  addProfiles(credentials, false, profiles);
  // Sorting moves the entries, so it waits until both texts are read. The order is by bytes:
  // "Zeta" comes before "alpha".
  std::sort(profiles.begin(), profiles.end(),
            [](const AWSProfile& a, const AWSProfile& b) { return a.Name < b.Name; });
  return profiles;
}

std::vector<AWSProfile> AWSProfiles() {
  const awsConfigPathSet paths = awsConfigPaths();
  std::string config;
  std::string credentials;
  // A file that cannot be read contributes nothing.
  if (!paths.configFile.empty() && !readBounded(paths.configFile, kAWSFileLimit, config)) {
    config.clear();
  }
  if (!paths.credentialsFile.empty() &&
      !readBounded(paths.credentialsFile, kAWSFileLimit, credentials)) {
    credentials.clear();
  }
  return awsProfilesOf(config, credentials);
}

}  // namespace vantel::db
