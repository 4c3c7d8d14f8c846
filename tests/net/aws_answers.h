// A fake aws program that answers each command ("$1-$2", such as "rds-describe-db-instances")
// with a fixed JSON document, keeps each command's arguments, and can be told to deny one.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "base/json.h"
#include "fake_aws.h"

namespace vantel::db::testing {

class AwsAnswers {
 public:
  // Sets the answer of one command; commands without one print an empty object.
  void answer(const std::string& command, const Json& document) const {
    std::ofstream(aws_.dir() / (command + ".json")) << document.dump();
  }
  // Makes one command fail as AWS's access-denied answer.
  void deny(const std::string& command) const {
    std::ofstream(aws_.dir() / (command + ".denied")) << "";
  }
  bool asked(const std::string& command) const {
    return std::filesystem::exists(aws_.dir() / (command + ".args"));
  }
  // The arguments of the command's last run, one a line.
  std::string args(const std::string& command) const {
    return readText(aws_.dir() / (command + ".args"));
  }

 private:
  FakeAws aws_{R"(f="$D/$1-$2"
printf '%s\n' "$@" > "$f.args"
if [ -e "$f.denied" ]; then
  echo "An error occurred (AccessDeniedException) when calling the operation" >&2; exit 255
fi
cat "$f.json" 2>/dev/null || echo '{}')"};
};

}  // namespace vantel::db::testing
