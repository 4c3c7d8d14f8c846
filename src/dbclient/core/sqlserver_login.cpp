#include "dbclient/core/sqlserver_login.h"

#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "dbclient/core/postgres_driver.h"

namespace vantel::db {

namespace {

std::mutex g_loginMu;  // the configuration file belongs to one login at a time

// A private folder for the configuration file, made once; empty when it cannot be made.
const std::string& configFile() {
  static const std::string file = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantel-tds-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return std::string();
    std::string path = pattern + "/freetds.conf";
    ::setenv("FREETDSCONF", path.c_str(), 1);
    return path;
  }();
  return file;
}

// Host names and ports go into the configuration text, so only their own characters may.
bool plainWord(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '_') return false;
  }
  return true;
}

Status writeConfig(const std::string& path, const tdsLogin& login) {
  std::string text = "[global]\n[vantel]\n";
  text += fmt::format("\thost = {}\n\tport = {}\n\ttds version = 7.4\n", login.host, login.port);
  text += fmt::format("\tconnect timeout = {}\n\tclient charset = UTF-8\n", login.timeoutSeconds);
  if (login.encryption == "true") {
    // Verified TLS: required, against the system's trusted CAs and the host's name; a server
    // that offers no encryption fails the login before it is sent.
    text += fmt::format("\tencryption = require\n\tca file = {}\n", systemCABundle());
    text += "\tcheck certificate hostname = yes\n";
  } else if (login.encryption == "false") {
    text += "\tencryption = request\n";
  } else {
    text += "\tencryption = off\n";
  }
  std::ofstream out(path, std::ios::trunc);
  out << text;
  out.close();
  if (!out) return Fail("the SQL Server client settings cannot be written");
  return Ok();
}

}  // namespace

Result<DBPROCESS*> openLogin(const tdsLogin& login) {
  if (!plainWord(login.host) || !plainWord(login.port)) {
    return Fail("the SQL Server host or port holds characters a host name cannot have");
  }
  std::lock_guard lock(g_loginMu);
  const std::string& path = configFile();
  if (path.empty()) return Fail("the SQL Server client settings cannot be written");
  VANTEL_TRY_STATUS(writeConfig(path, login));
  LOGINREC* rec = dblogin();
  if (rec == nullptr) return Fail("the SQL Server login cannot be prepared");
  DBSETLUSER(rec, login.user.c_str());
  DBSETLPWD(rec, login.password.c_str());
  DBSETLAPP(rec, "vantel");
  DBSETLCHARSET(rec, "UTF-8");
  if (!login.database.empty()) DBSETLDBNAME(rec, login.database.c_str());
  dbsetlversion(rec, DBVERSION_74);
  dbsetlogintime(login.timeoutSeconds);
  DBPROCESS* db = dbopen(rec, "vantel");
  dbloginfree(rec);
  return db;
}

}  // namespace vantel::db
