#include "desktop/update/check.h"

#include <fmt/format.h>

#include <cstdlib>

#include "base/json.h"
#include "base/text.h"
#include "desktop/update/build_settings.h"
#include "desktop/update/get.h"
#include "desktop/update/json_fields.h"
#include "desktop/update/signed_envelope.h"
#include "desktop/update/version.h"
#include "stores/private_file.h"

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kCheckTime = 60s;
constexpr auto kCheckEvery = 24h;
constexpr std::uint64_t kStateLimit = std::uint64_t{1} << 20;
constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

// Ends the manifest transfer once kManifestLimit bytes are in; what was read is kept.
inline constexpr ErrorKind kBodyCut{"manifest body cut at the limit"};

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

std::string TimeText(const std::optional<SystemTime>& t) {
  return t ? FormatRFC3339Nano(*t) : std::string(kZeroTime);
}

Result<std::string> FetchManifest(const Context& ctx, const std::string& url) {
  auto [bounded, stop] = WithTimeout(ctx, kCheckTime);
  std::string body;
  Status got = get(bounded, updateClient(), url, kUpdateNoun, [&](std::string_view chunk) {
    const std::size_t room = kManifestLimit - body.size();
    body.append(chunk.substr(0, room));
    return chunk.size() > room ? Status(Fail(kBodyCut)) : Ok();
  });
  stop();
  if (got || got.error().Is(kBodyCut)) return body;
  if (got.error().Is(kBodyFailed)) {
    return Fail(Error::Wrap("could not read the update manifest", std::move(got).error()));
  }
  return Fail(Error::Wrap("could not reach the update server", std::move(got).error()));
}

}  // namespace

std::string Configured() {
  if (!parseVersion(BuildVersion())) {
    return "This is a development build; it does not check for updates.";
  }
  auto keys = ParseKeys(TrustedSigningKeys());
  if (!keys || keys->empty()) {
    return "This build has no update signing key, so it does not check for updates.";
  }
  if (auto url = manifestURL(); !url) return url.error().message();
  return "";
}

Result<std::string> manifestURL() {
  const char* env = std::getenv("VANTEL_UPDATE_URL");
  std::string url = env != nullptr && *env != '\0' ? env : std::string(BuiltInManifestURL());
  if (!ValidHttpsURL(url)) {
    return Fail(fmt::format("the update manifest address {} is not https", Quote(url)));
  }
  return url;
}

Result<fs::path> statePath() {
  VANTEL_TRY(fs::path dir, store::configDirectory());
  return dir / "update.json";
}

std::string EncodeState(const State& state) {
  Json doc = Json::object();
  if (state.Off) doc["off"] = true;
  doc["lastCheck"] = TimeText(state.LastCheck);
  doc["generated"] = TimeText(state.Generated);
  if (!state.Notice.empty()) doc["notice"] = state.Notice;
  return GoJSONIndent(doc);
}

State DecodeState(std::string_view text) {
  State state;
  Json doc = Json::parse(text, nullptr, false);
  if (!doc.is_object()) return state;
  if (auto* off = Member(doc, "off"); off != nullptr && off->is_boolean()) {
    state.Off = off->get<bool>();
  }
  if (!ReadTime(doc, "lastCheck", state.LastCheck)) state.LastCheck.reset();
  if (!ReadTime(doc, "generated", state.Generated)) state.Generated.reset();
  if (!ReadString(doc, "notice", state.Notice)) state.Notice.clear();
  return state;
}

State LoadState() {
  auto path = statePath();
  if (!path) return {};
  auto text = store::workspaceStore{*path}.read(kStateLimit);
  if (!text || !*text) return {};
  return DecodeState(**text);
}

Status State::Save() const {
  VANTEL_TRY(fs::path path, statePath());
  const store::workspaceStore file{path};
  VANTEL_TRY_STATUS(file.privateDirectory());
  return file.write(EncodeState(*this));
}

bool State::Due(SystemTime now) const {
  if (Off) return false;
  const bool due = !LastCheck || now - *LastCheck >= kCheckEvery || *LastCheck > now;
  if (!due || EnvSet("VANTEL_NO_UPDATE_CHECK")) return false;
  return Configured().empty();
}

Result<CheckResult> Check(const Context& ctx, State& state, const Clock& clock) {
  if (std::string reason = Configured(); !reason.empty()) return Fail(std::move(reason));
  state.LastCheck = clock.Now();
  VANTEL_TRY(std::string url, manifestURL());
  VANTEL_TRY(std::vector<PublicKey> keys, ParseKeys(TrustedSigningKeys()));
  VANTEL_TRY(std::string body, FetchManifest(ctx, url));
  VANTEL_TRY(Manifest manifest, Verify(body, keys));
  if (state.Generated && (!manifest.Generated || *manifest.Generated < *state.Generated)) {
    return Fail("the update server sent an older manifest than one already seen; it was refused");
  }
  state.Generated = manifest.Generated;
  return CheckResult{Choose(manifest, BuildVersion(), kPlatform)};
}

std::string CheckResult::Summary() const {
  if (!choice.Newest) return fmt::format("Vantel {} is up to date.", BuildVersion());
  return fmt::format("Vantel {} is available (released {}).", choice.Newest->Version,
                     choice.Newest->Released);
}

Status writeAtomic(const fs::path& path, std::string_view bytes) {
  return store::workspaceStore{path}.write(bytes);
}

}  // namespace vantel::desktop::update
