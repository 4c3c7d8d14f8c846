// The aws program: where it lives, how one of its commands is run and its answer read, and the
// AWS profiles the user's AWS files declare. Without the program, commands go to the native
// implementation instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"
#include "dbclient/net/aws_native.h"

namespace vantel::db {

// Bounds of one command: standard output and standard error kept, profiles listed.
inline constexpr std::size_t kAWSStdoutLimit = 8'388'608;
inline constexpr std::size_t kAWSStderrLimit = 16'384;
inline constexpr std::size_t kAWSMaxProfiles = 128;

// The folders where the AWS command-line tools and the Session Manager plugin are installed,
// searched after the user's PATH. Computed once.
[[nodiscard]] std::vector<std::string> awsToolDirs();
// Replaces that list (nullopt restores it), so that tests never find the machine's own aws.
void setAWSToolDirsForTest(std::optional<std::vector<std::string>> dirs);

struct awsLocation {
  std::string program;  // the aws program's path; empty when it is not installed
  // The PATH to give it: the absolute folders of this process's PATH, then the tool folders.
  // Empty and relative folders are left out, so the working folder never supplies a plugin.
  std::string searchPath;
};
[[nodiscard]] awsLocation findAWS();

// This process's environment with PATH set to `searchPath` and AWS_PAGER empty, the two added
// last in place of any earlier entries of those names.
[[nodiscard]] std::vector<std::string> awsEnvironment(const std::string& searchPath);

// Asks a started child's process group to end (SIGTERM), or with `force` kills it; a process
// that never started is left alone.
void stopProcessGroup(Process* process, bool force);

// Runs one AWS command line: through the aws program when it is installed (with "--profile",
// "--region" and, for a decode target, "--output json" after the caller's arguments), else
// through runAWSNative unchanged. The context bounds it; a cancel returns the context's error
// itself. Failures are "phase: reason" connection failures, or the plain profile and region
// errors when those are refused before anything runs.
[[nodiscard]] Status runAWS(const Context& ctx, const awsNativeCall& call);

// One profile of the user's AWS configuration.
struct AWSProfile {
  std::string Name;
  std::string Region;  // the config file's valid region key, or empty
  bool SSO = false;    // the section has an sso_session or sso_start_url key
};

// The profiles of the AWS config and credentials files, sorted by name; missing, unreadable
// or malformed files give fewer profiles, never a failure.
[[nodiscard]] std::vector<AWSProfile> AWSProfiles();
// The same over the two files' text.
[[nodiscard]] std::vector<AWSProfile> awsProfilesOf(std::string_view config,
                                                    std::string_view credentials);

}  // namespace vantel::db
