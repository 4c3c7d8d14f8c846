/*
 * Keeps one CA file for the process, the system's roots followed by the RDS authorities, and tells
 * from a host's name whether it is an RDS server. The file's path, the test bundle and the
 * exit-hook flag sit in one pool behind its mutex. Changing the test bundle deletes the file, so
 * the next request for the pool writes another.
 */
#include "dbclient/drivers/tls/rds_roots.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#include "dbclient/drivers/tls/system_roots.h"
#include "dbclient/sql/ascii.h"

namespace vantel::db {

namespace {

constexpr std::string_view kAWSDomain = "amazonaws.com";

struct rdsPool {
  std::mutex mu;
  std::optional<std::string> testBundle;
  std::string file;  // empty: not made yet
  bool removalRegistered = false;
};

rdsPool& pool() {
  static rdsPool p;
  return p;
}

void removePoolFile() {
  rdsPool& p = pool();
  std::lock_guard lock(p.mu);
  if (!p.file.empty()) (void)::unlink(p.file.c_str());
  p.file.clear();
}

}  // namespace

std::string rdsCABundle() {
  rdsPool& p = pool();
  std::lock_guard lock(p.mu);
  return p.testBundle ? *p.testBundle : std::string(rdsCABundleBuiltIn());
}

std::string rdsRootCAs() {
  rdsPool& p = pool();
  std::lock_guard lock(p.mu);
  if (!p.file.empty()) return p.file;
  std::string pem = systemRootsPEM();
  if (!pem.empty() && pem.back() != '\n') pem += '\n';
  // Reads the bundle directly: rdsCABundle() locks the same mutex, which is not recursive.
  pem += p.testBundle ? *p.testBundle : std::string(rdsCABundleBuiltIn());
  p.file = writeTempCA(pem);
  // A failed write leaves the path empty, so the next call tries again.
  if (!p.file.empty() && !p.removalRegistered) {
    p.removalRegistered = true;
    std::atexit(removePoolFile);
  }
  return p.file;
}

void setRDSBundleForTest(std::string pem) {
  rdsPool& p = pool();
  std::lock_guard lock(p.mu);
  if (!p.file.empty()) (void)::unlink(p.file.c_str());
  p.file.clear();
  if (pem.empty()) {
    p.testBundle.reset();
  } else {
    p.testBundle = std::move(pem);
  }
}

bool isRDSHost(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string h = asciiLower(host);
  const std::string standard = "rds." + std::string(kAWSDomain);
  const std::string china = standard + ".cn";
  for (const std::string& suffix : {standard, china}) {
    // The added dot keeps the match on a label boundary: "db.rds.amazonaws.com" passes,
    // "myrds.amazonaws.com" does not.
    if (h == suffix || h.ends_with("." + suffix)) return true;
  }
  return false;
}

}  // namespace vantel::db
