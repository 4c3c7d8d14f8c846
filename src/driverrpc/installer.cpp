#include "driverrpc/installer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "base/http_client.h"
#include "base/json.h"
#include "base/text.h"
#include "desktop/update/archive_extract.h"
#include "desktop/update/download.h"
#include "desktop/update/get.h"
#include "desktop/update/manifest.h"

namespace vantel::rpc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kManifestLimit = std::size_t{4} << 20;
constexpr auto kManifestTime = 60s;
constexpr auto kRequestTime = 600s;
constexpr const char* kStateFile = "engines-state.json";

// Stops a transfer once the manifest limit is reached; the body read so far is kept.
inline constexpr ErrorKind kBodyCut{"body cut at the limit"};

HttpClient MakeClient(const InstallerSettings& s) {
  HttpClientOptions o;
  o.ca_file = s.CAFile;
  o.max_response_bytes = static_cast<std::size_t>(desktop::kMaxArchiveSize) + 1;
  o.timeout = kRequestTime;
  o.follow_redirects = false;  // followed here, to https only
  return HttpClient(o);
}

Error Errno(std::string_view what, const fs::path& path) {
  return Error(fmt::format("{} {}: {}", what, path.string(), std::strerror(errno)));
}

// The executable must be a regular file (not a link) with an execute bit.
Status CheckExecutable(const fs::path& folder, const std::string& executable) {
  struct stat st {};
  if (::lstat((folder / executable).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Fail(fmt::format("the engine archive has no executable {}", Quote(executable)));
  }
  if ((st.st_mode & 0111) == 0) {
    return Fail(fmt::format("the engine archive's {} is not marked executable", Quote(executable)));
  }
  return Ok();
}

// Removes a temporary install folder and, when it is empty, the engine's folder made for it.
void CleanUp(const fs::path& tmp, const fs::path& engine_dir, bool made_engine_dir) {
  std::error_code ec;
  if (!tmp.empty()) fs::remove_all(tmp, ec);
  if (made_engine_dir) fs::remove(engine_dir, ec);  // only when empty
}

Status MakeFolder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return Ok();
  fs::create_directories(dir, ec);
  if (ec) return Fail(fmt::format("cannot create {}: {}", dir.string(), ec.message()));
  fs::permissions(dir, fs::perms::owner_all, ec);
  return Ok();
}

Result<fs::path> MakeTempFolder(const fs::path& dir) {
  std::string tmpl = (dir / ".install-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return Fail(Errno("cannot create a folder in", dir));
  return fs::path(tmpl);
}

std::optional<SystemTime> ReadRecordedGenerated(const fs::path& dir) {
  std::ifstream in(dir / kStateFile);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json doc = Json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("generated") || !doc["generated"].is_string()) {
    return std::nullopt;
  }
  auto t = ParseRFC3339(doc["generated"].get<std::string>());
  return t ? std::optional<SystemTime>(*t) : std::nullopt;
}

// Replaces the state file atomically (temporary file, flush, rename), readable by the owner.
void WriteRecordedGenerated(const fs::path& dir, SystemTime t) {
  const std::string body = GoJSON(Json{{"generated", FormatRFC3339Nano(t)}});
  std::string tmpl = (dir / ".engines-state-XXXXXX").string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return;
  bool ok = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmpl.c_str(), (dir / kStateFile).c_str()) != 0) ::unlink(tmpl.c_str());
}

}  // namespace

PluginSpec SpecFor(const InstalledEngine& engine) {
  PluginSpec spec;
  spec.argv = {engine.Executable.string()};
  spec.env = DefaultPluginEnv();
  spec.dir = engine.Folder.string();
  return spec;
}

Installer::Installer(InstallerSettings settings) : settings_(std::move(settings)) {}

Result<EnginesManifest> Installer::FetchManifest(const Context& ctx) {
  auto [bounded, stop] = WithTimeout(ctx, kManifestTime);
  std::string body;
  const HttpClient client = MakeClient(settings_);
  Status got = desktop::update::get(bounded, client, settings_.ManifestURL,
                                    desktop::update::kEngineNoun, [&](std::string_view chunk) {
                                      const std::size_t room = kManifestLimit - body.size();
                                      body.append(chunk.substr(0, room));
                                      return chunk.size() > room ? Status(Fail(kBodyCut)) : Ok();
                                    });
  stop();
  if (!got && !got.error().Is(kBodyCut)) {
    return Fail(Error::Wrap("could not reach the engine download server", std::move(got).error()));
  }
  VANTEL_TRY(EnginesManifest m, VerifyEngines(body, settings_.TrustedKeys));
  VANTEL_TRY_STATUS(AcceptGenerated(m));
  return m;
}

Status Installer::AcceptGenerated(const EnginesManifest& m) {
  std::lock_guard lock(mu_);
  if (!loaded_) {
    loaded_ = true;
    auto recorded = ReadRecordedGenerated(settings_.Dir);
    if (recorded && (!newest_ || *recorded > *newest_)) newest_ = recorded;
  }
  if (newest_ && *m.Generated < *newest_) {
    return Fail(
        "the engine download server sent an older engines manifest than one already seen; it "
        "was refused");
  }
  newest_ = m.Generated;
  return Ok();
}

void Installer::RecordGenerated() {
  std::optional<SystemTime> newest;
  {
    std::lock_guard lock(mu_);
    newest = newest_;
  }
  if (newest) WriteRecordedGenerated(settings_.Dir, *newest);
}

Result<InstalledEngine> Installer::Install(const Context& ctx, std::string_view id) {
  std::lock_guard lock(install_mu_);
  VANTEL_TRY(EnginesManifest m, FetchManifest(ctx));
  const EngineEntry* entry = m.Find(id);
  if (entry == nullptr) {
    return Fail(fmt::format("engine {} is not in the engines manifest", Quote(id)));
  }
  auto archive = entry->Archives.find(std::string(desktop::kPlatform));
  if (archive == entry->Archives.end()) {
    return Fail(fmt::format("engine {} {} has no {} archive", entry->ID, entry->Version,
                            desktop::kPlatform));
  }
  return InstallEntry(ctx, *entry, archive->second);
}

Result<InstalledEngine> Installer::InstallEntry(const Context& ctx, const EngineEntry& entry,
                                                const EngineArchive& archive) {
  const fs::path dir(settings_.Dir);
  const fs::path engine_dir = dir / entry.ID;
  InstalledEngine out{entry.ID, entry.Version, engine_dir / entry.Version, {}, entry};
  out.Executable = out.Folder / archive.Executable;
  if (CheckExecutable(out.Folder, archive.Executable)) return out;  // installed before

  VANTEL_TRY_STATUS(MakeFolder(dir));
  VANTEL_TRY(fs::path tmp, MakeTempFolder(dir));
  const bool made_engine_dir = !fs::exists(engine_dir);
  auto fail = [&](Error e) -> Result<InstalledEngine> {
    CleanUp(tmp, engine_dir, made_engine_dir);
    return Fail(std::move(e));
  };
  const fs::path download = tmp / "download";
  const fs::path unpacked = tmp / "engine";
  if (Status st = desktop::update::download(
          ctx, MakeClient(settings_), desktop::update::kEngineNoun, archive.archive, download);
      !st) {
    return fail(st.error());
  }
  if (::mkdir(unpacked.c_str(), 0700) != 0) return fail(Errno("cannot create", unpacked));
  if (Status st = desktop::ExtractFor(archive.archive.URL, download, unpacked); !st) {
    return fail(Error::Wrap("cannot extract the engine", std::move(st).error()));
  }
  std::error_code ignored;
  fs::remove(download, ignored);
  if (Status st = CheckExecutable(unpacked, archive.Executable); !st) return fail(st.error());
  if (Status st = MakeFolder(engine_dir); !st) return fail(st.error());
  if (::rename(unpacked.c_str(), out.Folder.c_str()) != 0) {
    // Another installer may have finished the same version first; its copy is as good.
    const int err = errno;
    if ((err != EEXIST && err != ENOTEMPTY) || !CheckExecutable(out.Folder, archive.Executable)) {
      errno = err;
      return fail(Errno("cannot move the engine into", out.Folder));
    }
  }
  CleanUp(tmp, engine_dir, false);
  RecordGenerated();
  return out;
}

}  // namespace vantel::rpc
