#include "dbclient/drivers/sqlserver/sqlserver_login.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "dbclient/drivers/postgres/postgres_driver.h"

namespace vantel::db {

namespace {

// The configuration file's path: chosen and announced to db-lib (FREETDSCONF) while the program
// starts, before any other thread reads the environment; its folder is made at the first login.
std::string chooseConfigPath() {
  const char* tmp = std::getenv("TMPDIR");
  std::random_device entropy;
  const std::string path =
      fmt::format("{}/vantel-tds-{}-{:08x}{:08x}/freetds.conf", tmp && *tmp ? tmp : "/tmp",
                  ::getpid(), entropy(), entropy());
  ::setenv("FREETDSCONF", path.c_str(), 1);
  return path;
}
const std::string g_configPath = chooseConfigPath();

// Host names and ports go into the configuration text, so only their own characters may.
bool plainWord(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '_') return false;
  }
  return true;
}

std::string sectionText(const tdsLogin& login) {
  std::string text;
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
  return text;
}

// The file holds one section for every distinct set of login settings seen so far, and is only
// ever replaced whole: a login reading it while another adds a section sees one complete file.
// The lock covers adding a section, never a login.
class configFile {
 public:
  // The name of the section with these settings, added when new.
  Result<std::string> section(const tdsLogin& login) {
    const std::string text = sectionText(login);
    std::lock_guard lock(mu_);
    for (const auto& [name, body] : sections_) {
      if (body == text) return name;
    }
    if (!folderMade_) {
      const std::string folder = std::filesystem::path(g_configPath).parent_path().string();
      // A folder of this unguessable name that exists already is not ours.
      if (::mkdir(folder.c_str(), 0700) != 0) {
        return Fail("the SQL Server client settings cannot be written");
      }
      folderMade_ = true;
    }
    const std::string name = fmt::format("vantel{}", sections_.size() + 1);
    sections_.emplace_back(name, text);
    std::string all = "[global]\n";
    for (const auto& [n, body] : sections_) all += "[" + n + "]\n" + body;
    const std::string partial = g_configPath + ".partial";
    std::ofstream out(partial, std::ios::trunc);
    out << all;
    out.close();
    if (!out || std::rename(partial.c_str(), g_configPath.c_str()) != 0) {
      sections_.pop_back();
      return Fail("the SQL Server client settings cannot be written");
    }
    return name;
  }

 private:
  std::mutex mu_;
  bool folderMade_ = false;
  std::vector<std::pair<std::string, std::string>> sections_;
};

configFile& config() {
  static auto* c = new configFile;
  return *c;
}

}  // namespace

Result<DBPROCESS*> openLogin(const tdsLogin& login) {
  if (!plainWord(login.host) || !plainWord(login.port)) {
    return Fail("the SQL Server host or port holds characters a host name cannot have");
  }
  VANTEL_TRY(std::string section, config().section(login));
  LOGINREC* rec = dblogin();
  if (rec == nullptr) return Fail("the SQL Server login cannot be prepared");
  DBSETLUSER(rec, login.user.c_str());
  DBSETLPWD(rec, login.password.c_str());
  DBSETLAPP(rec, "vantel");
  DBSETLCHARSET(rec, "UTF-8");
  if (!login.database.empty()) DBSETLDBNAME(rec, login.database.c_str());
  dbsetlversion(rec, DBVERSION_74);
  // db-lib keeps one login time for the process; logins side by side may use each other's, which
  // differ only where profiles set other connect timeouts (the section's own bounds the connect).
  dbsetlogintime(login.timeoutSeconds);
  DBPROCESS* db = dbopen(rec, section.c_str());
  dbloginfree(rec);
  return db;
}

}  // namespace vantel::db
