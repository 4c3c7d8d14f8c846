// The engines manifest: the signed list of engine plug-ins that can be installed, read from the
// same signed envelope as the update manifest and accepted by the same rule, with messages that
// name the engines manifest.
//
// {"schema": 1, "generated": RFC 3339, "engines": [{"id", "name", "dialect", "schemes": [...],
//  "default_port", "version", "transactions" (false: no begin, commit or rollback), "archives":
//  {"linux-amd64": {"url", "sha256", "size", "executable"}}}]}
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "desktop/update/manifest.h"
#include "desktop/update/signed_envelope.h"

namespace vantel::rpc {

struct EngineArchive {
  desktop::Archive archive;
  std::string Executable;  // the program's path inside the unpacked archive, relative
};

struct EngineEntry {
  std::string ID;  // also the folder name under the engines folder
  std::string Name;
  std::string Dialect;
  std::vector<std::string> Schemes;
  std::string DefaultPort;
  std::string Version;  // a release version; also the folder name of the install
  // Whether the plug-in has transactions (begin, commit, rollback); without them a read is
  // guarded by the statement check alone.
  bool Transactions = true;
  std::map<std::string, EngineArchive> Archives;  // by platform key
};

struct EnginesManifest {
  std::int64_t Schema = 0;
  std::optional<SystemTime> Generated;
  std::vector<EngineEntry> Engines;

  [[nodiscard]] Status validate() const;
  // The entry of engine `id`, or nullptr.
  [[nodiscard]] const EngineEntry* Find(std::string_view id) const;
};

// A relative path of plain names (no ".", "..", empty parts, backslash or colon), as an
// executable inside an unpacked archive must be.
[[nodiscard]] bool SafeRelativeName(std::string_view name);

// The engines manifest in a payload, decoded but neither signature-checked nor validated.
[[nodiscard]] Result<EnginesManifest> DecodeEnginesManifest(std::string_view payload);

// The accepted engines manifest of a fetched envelope.
[[nodiscard]] Result<EnginesManifest> VerifyEngines(std::string_view data,
                                                    std::span<const desktop::PublicKey> trusted);

}  // namespace vantel::rpc
