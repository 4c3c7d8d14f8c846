// The engine plug-in installer: fetches the signed engines manifest, and downloads, checks and
// unpacks an engine's "linux-amd64" archive into `<Dir>/<id>/<version>/`.
//
// - Every request is https only and follows redirects only to https (desktop/update/get.h); each is
//   limited to 600 s, and the manifest fetch as a whole to 60 s and 4 MiB of body (a longer one
//   is cut, so it then fails to decode).
// - The manifest is accepted as the update manifest is (signed envelope, validate), and only when
//   its "generated" time is not older than the newest one accepted before by this installer or,
//   after a successful install, recorded in the engines folder: an old signed manifest cannot
//   roll an engine back.
// - The archive is checked for size while it streams and for SHA-256 at its end, then unpacked by
//   the shared member rules (desktop/update/archive_extract.h) into a temporary folder inside
//   Dir, which is renamed into place only once it is complete and its executable is there. A
//   failure removes everything it made, so nothing is left under Dir.
// Thread-safe; installs through one Installer run one at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "desktop/update/signed_envelope.h"
#include "driverrpc/engines_manifest.h"
#include "driverrpc/plugin_conn.h"

namespace vantel::rpc {

struct InstallerSettings {
  std::string Dir;          // the engines folder (DefaultEnginesDir)
  std::string ManifestURL;  // the address of "engines-manifest.json"
  std::vector<desktop::PublicKey> TrustedKeys;
  std::string CAFile;  // PEM file of the CAs to trust; empty: the system store
};

// An engine ready to run.
struct InstalledEngine {
  std::string ID;
  std::string Version;
  std::filesystem::path Folder;      // <Dir>/<id>/<version>
  std::filesystem::path Executable;  // inside Folder
  EngineEntry Entry;                 // as the manifest lists it
};

// How to start an installed engine: its executable with no arguments, the default plug-in
// environment, its install folder as the working folder.
[[nodiscard]] PluginSpec SpecFor(const InstalledEngine& engine);

class Installer {
 public:
  explicit Installer(InstallerSettings settings);

  [[nodiscard]] const InstallerSettings& settings() const { return settings_; }

  // Fetches and accepts the engines manifest.
  [[nodiscard]] Result<EnginesManifest> FetchManifest(const Context& ctx);

  // Installs the version of engine `id` that the manifest lists, unless it is installed already,
  // and returns where it is.
  [[nodiscard]] Result<InstalledEngine> Install(const Context& ctx, std::string_view id);

 private:
  Result<InstalledEngine> InstallEntry(const Context& ctx, const EngineEntry& entry,
                                       const EngineArchive& archive);
  Status AcceptGenerated(const EnginesManifest& m);
  void RecordGenerated();

  InstallerSettings settings_;
  std::mutex install_mu_;             // one install at a time
  std::mutex mu_;                     // guards newest_
  std::optional<SystemTime> newest_;  // newest "generated" accepted so far
  bool loaded_ = false;               // newest_ was read from the engines folder
};

}  // namespace vantel::rpc
