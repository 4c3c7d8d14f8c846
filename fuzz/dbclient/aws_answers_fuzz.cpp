// Fuzzes the readers of outside AWS input: the configuration and credentials files, the SSO
// token cache and portal answers, and the XML and JSON answers of the native commands. The
// first byte picks the reader. Any broken invariant traps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dbclient/net/aws_credentials.h"
#include "dbclient/net/aws_names.h"
#include "dbclient/net/aws_native.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void checkINI(std::string_view text, bool configFile) {
  using namespace vantel::db;
  const awsINIFile f = parseAWSINIText(text, configFile);
  for (const auto& [name, section] : f.profiles) {
    check(validProfileName(name));
    for (const auto& [key, value] : section.values) {
      check(key.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);
      check(key.size() + value.size() < kAWSLineLimit);
    }
  }
  check(configFile || f.ssoSessions.empty());
  for (const auto& [name, section] : f.ssoSessions) check(!name.empty());
}

// A decoded list holds only records with every handed-over member.
void checkItems(const vantel::Json& items) {
  check(items.is_array());
  for (const auto& item : items) check(item.is_object() && !item.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantel::db;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  vantel::Json items;
  std::string next;
  switch (data[0] % 8) {
    case 0:
      checkINI(text, true);
      break;
    case 1:
      checkINI(text, false);
      break;
    case 2:
      if (auto t = parseSSOCachedToken(text))
        check(!t->accessToken.empty() && !t->startURL.empty());
      break;
    case 3:
      if (auto c = parsePortalCredentials(text))
        check(!c->accessKeyID.empty() && !c->secretAccessKey.empty());
      break;
    case 4:
      for (const char* action : {"DescribeDBInstances", "DescribeDBClusters", "DescribeDBProxies",
                                 "DescribeDBProxyEndpoints"}) {
        if (decodeRDSPage(action, text, &items, &next)) checkItems(items);
      }
      break;
    case 5:
      if (decodeEC2Reservations(text, &items)) checkItems(items);
      break;
    case 6:
      for (const char* target :
           {"AmazonSSM.DescribeInstanceInformation", "secretsmanager.ListSecrets"}) {
        if (decodeJSONListPage(target, text, &items, &next)) checkItems(items);
      }
      break;
    default:
      (void)parseSSOExpiry(text);
      break;
  }
  return 0;
}
