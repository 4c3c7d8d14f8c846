// Fuzzes the AWS profile list reader over the user's config and credentials files: the first
// input byte splits the rest into the two files. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dbclient/net/aws_cli.h"
#include "dbclient/net/aws_names.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = text.size() * data[0] / 256;
  const auto profiles = awsProfilesOf(text.substr(0, cut), text.substr(cut));
  check(profiles.size() <= kAWSMaxProfiles);
  for (size_t i = 0; i < profiles.size(); ++i) {
    check(validProfileName(profiles[i].Name));
    check(profiles[i].Region.empty() || validRegion(profiles[i].Region));
    check(i == 0 || profiles[i - 1].Name < profiles[i].Name);
  }
  return 0;
}
