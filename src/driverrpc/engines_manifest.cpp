#include "driverrpc/engines_manifest.h"

#include <fmt/format.h>

#include "base/json.h"
#include "base/text.h"
#include "desktop/update/json_fields.h"
#include "desktop/update/version.h"

namespace vantel::rpc {
namespace {

using desktop::ExpectObject;
using desktop::Member;
using desktop::ReadInt;
using desktop::ReadString;
using desktop::ReadStrings;

// An engine id becomes a folder name: lower-case letters, digits, "-" and "_", 1 to 64 bytes,
// starting with a letter or digit.
bool SafeID(std::string_view id) {
  if (id.empty() || id.size() > 64 || id[0] == '-' || id[0] == '_') return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<EngineArchive> DecodeEngineArchive(const Json& value) {
  VANTEL_TRY(desktop::Archive a, desktop::DecodeArchive(value));
  EngineArchive out{std::move(a), ""};
  if (value.is_object()) VANTEL_TRY_STATUS(ReadString(value, "executable", out.Executable));
  return out;
}

Result<EngineEntry> DecodeEngine(const Json& value) {
  VANTEL_TRY_STATUS(ExpectObject(value, "an engine"));
  EngineEntry e;
  if (value.is_null()) return e;
  VANTEL_TRY_STATUS(ReadString(value, "id", e.ID));
  VANTEL_TRY_STATUS(ReadString(value, "name", e.Name));
  VANTEL_TRY_STATUS(ReadString(value, "dialect", e.Dialect));
  VANTEL_TRY_STATUS(ReadStrings(value, "schemes", e.Schemes));
  VANTEL_TRY_STATUS(ReadString(value, "default_port", e.DefaultPort));
  VANTEL_TRY_STATUS(ReadString(value, "version", e.Version));
  if (const Json* tx = Member(value, "transactions")) {
    if (!tx->is_boolean()) return Fail("json: member \"transactions\" is not true or false");
    e.Transactions = tx->get<bool>();
  }
  if (const Json* archives = Member(value, "archives")) {
    if (!archives->is_object()) return Fail("json: member \"archives\" is not an object");
    for (const auto& [platform, item] : archives->items()) {
      VANTEL_TRY(EngineArchive a, DecodeEngineArchive(item));
      e.Archives[platform] = std::move(a);
    }
  }
  return e;
}

}  // namespace

Result<EnginesManifest> DecodeEnginesManifest(std::string_view payload) {
  Json doc;
  try {
    doc = Json::parse(payload.begin(), payload.end());
  } catch (const Json::exception& e) {
    return Fail(e.what());
  }
  VANTEL_TRY_STATUS(ExpectObject(doc, "an engines manifest"));
  EnginesManifest m;
  if (doc.is_null()) return m;
  VANTEL_TRY_STATUS(ReadInt(doc, "schema", m.Schema));
  VANTEL_TRY_STATUS(desktop::ReadTime(doc, "generated", m.Generated));
  if (const Json* engines = Member(doc, "engines")) {
    if (!engines->is_array()) return Fail("json: member \"engines\" is not an array");
    for (const Json& item : *engines) {
      VANTEL_TRY(EngineEntry e, DecodeEngine(item));
      m.Engines.push_back(std::move(e));
    }
  }
  return m;
}

namespace {

Status ValidateArchive(const EngineEntry& e, const std::string& platform, const EngineArchive& a) {
  if (!desktop::ValidHttpsURL(a.archive.URL)) {
    return Fail(fmt::format("engine {} {} archive URL is not https", e.ID, platform));
  }
  if (!desktop::ValidSHA256(a.archive.SHA256)) {
    return Fail(fmt::format("engine {} {} archive has an invalid SHA-256", e.ID, platform));
  }
  if (!desktop::ValidArchiveSize(a.archive.Size)) {
    return Fail(fmt::format("engine {} {} archive has an invalid size", e.ID, platform));
  }
  if (!SafeRelativeName(a.Executable)) {
    return Fail(fmt::format("engine {} {} archive executable {} is not a safe relative name", e.ID,
                            platform, Quote(a.Executable)));
  }
  return Ok();
}

Status ValidateEngine(const EngineEntry& e) {
  if (!SafeID(e.ID))
    return Fail(fmt::format("engine id {} is not a safe folder name", Quote(e.ID)));
  if (!desktop::parseVersion(e.Version)) {
    return Fail(fmt::format(
        "engine {} version {} is not MAJOR.MINOR.PATCH or a -alpha.N, -beta.N or -rc.N prerelease",
        e.ID, Quote(e.Version)));
  }
  for (const auto& [platform, a] : e.Archives) VANTEL_TRY_STATUS(ValidateArchive(e, platform, a));
  return Ok();
}

}  // namespace

bool SafeRelativeName(std::string_view name) {
  if (name.empty() || name.find_first_of("\\:") != std::string_view::npos) return false;
  while (!name.empty()) {
    std::size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
    if (name.empty()) return false;  // a trailing slash names a folder
  }
  return true;
}

Status EnginesManifest::validate() const {
  if (Schema != 1) {
    return Fail(fmt::format(
        "engines manifest schema {} is not supported; a newer Vantel may be needed", Schema));
  }
  if (!Generated) return Fail("engines manifest has no generated time");
  for (const EngineEntry& e : Engines) VANTEL_TRY_STATUS(ValidateEngine(e));
  return Ok();
}

const EngineEntry* EnginesManifest::Find(std::string_view id) const {
  for (const EngineEntry& e : Engines) {
    if (e.ID == id) return &e;
  }
  return nullptr;
}

Result<EnginesManifest> VerifyEngines(std::string_view data,
                                      std::span<const desktop::PublicKey> trusted) {
  VANTEL_TRY(std::string payload, desktop::OpenEnvelope(data, trusted, "engines manifest"));
  auto m = DecodeEnginesManifest(payload);
  if (!m) return Fail(Error::Wrap("signed engines manifest is not valid JSON", m.error()));
  VANTEL_TRY_STATUS(m->validate());
  return m;
}

}  // namespace vantel::rpc
