// Exporting personal profiles into a project folder's project.json.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <set>

#include "base/json.h"
#include "base/text_space.h"
#include "base/unique_fd.h"
#include "stores/profile_codec.h"
#include "stores/project.h"
#include "stores/project_internal.h"

namespace vantel::store {

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Replaces .vantel/project.json with `bytes`. The folder must be a real folder (never a link:
// a shared folder could point it anywhere), and the temporary file is created exclusively under
// a random name without following links, so no file of the user is written through.
Status writeProjectFile(const fs::path& dir, std::string_view bytes) {
  const fs::path folder = dir / ".vantel";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return Fail(kProjectNotWritten);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Fail(kProjectNotWritten);
  const fs::path temp = folder / fmt::format(".project.json.{:08x}.tmp", randombytes_random());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return Fail(kProjectNotWritten);
  const bool ok = ::fchmod(fd.get(), 0644) == 0 && writeAll(fd.get(), bytes) &&
                  ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0 &&
                  ::rename(temp.c_str(), (folder / "project.json").c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return Fail(kProjectNotWritten);
  }
  return {};
}

// The profile as an entry of project.json: no personal fields, paths relative to the folder.
sharedEntry exportEntry(const db::Profile& p, const fs::path& dir) {
  sharedEntry entry{p, ""};
  db::Profile& e = entry.profile;
  e.Username.clear();
  e.Keychain = e.SecretFile = false;
  if (e.Tunnel == "ssh") {
    e.SSHUser.clear();
    e.SSHKeyFile.clear();
    e.SSHAgent = e.SSHKeychain = false;
  }
  for (std::string* path : {&e.Path, &e.CA, &e.ClientCert, &e.ClientKey}) {
    if (path->empty()) continue;
    *path = fs::path(*path).lexically_normal().lexically_relative(dir).generic_string();
  }
  return entry;
}

}  // namespace

std::string project::exportNote(const db::Profile& p) const {
  if (!inside(p.Path)) return "SQLite file outside the project folder";
  if (!inside(p.CA) || !inside(p.ClientCert) || !inside(p.ClientKey)) {
    return "TLS file outside the project folder";
  }
  for (const sharedEntry& entry : file.Profiles) {
    if (TrimSpace(entry.profile.Name) == p.Name) return "already in the project";
  }
  return {};
}

Result<int> project::exportProfiles(const std::vector<db::Profile>& list) {
  projectFile next = file;
  std::set<std::string> taken;
  for (const sharedEntry& entry : next.Profiles) taken.insert(entry.profile.ID);
  std::vector<sharedEntry> added;
  for (const db::Profile& p : list) {
    if (!exportNote(p).empty()) continue;
    sharedEntry entry = exportEntry(p, dir);
    const std::string base = slug(p.Name);
    std::string id = base;
    for (int n = 2; taken.count(id) != 0; ++n) id = fmt::format("{}-{}", base, n);
    taken.insert(id);
    entry.profile.ID = id;
    if (auto checked = profile(entry); !checked) {
      return Fail(fmt::format("{} cannot be exported: {}", p.Name, checked.error().message()));
    }
    added.push_back(entry);
    next.Profiles.push_back(std::move(entry));
  }
  if (added.empty()) return Fail(kNothingToExport);
  if (next.Profiles.size() > kMaxProjectProfiles) return Fail(kProjectFull);
  project trial = *this;  // the new entries' ids and names are checked before anything is written
  trial.file = next;
  VANTEL_TRY_STATUS(trial.addEntries(added));
  VANTEL_TRY_STATUS(writeProjectFile(dir, detail::encodeProjectFile(next)));
  *this = std::move(trial);
  return static_cast<int>(added.size());
}

}  // namespace vantel::store
