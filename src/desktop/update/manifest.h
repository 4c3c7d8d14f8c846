// The update manifest (the payload of the signed envelope): its records, the acceptance rule
// `Verify`, the checks of `validate` and the choice of the release to offer. Everything here is a
// pure function of its arguments.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/json.h"
#include "desktop/update/signed_envelope.h"

namespace vantel::desktop {

// The platform key of this build's archives.
inline constexpr std::string_view kPlatform = "linux-amd64";
// The largest archive a manifest may announce: 1 GiB.
inline constexpr std::int64_t kMaxArchiveSize = std::int64_t{1} << 30;

struct Archive {
  std::string URL;     // https address; ".tar.gz" names a gzip tar archive, anything else a zip
  std::string SHA256;  // 64 hexadecimal digits, either case
  std::int64_t Size = 0;
};

struct Release {
  std::string Version;
  std::string Released;  // YYYY-MM-DD
  std::string Notes;
  std::map<std::string, Archive> Archives;  // by platform key
};

struct Manifest {
  std::int64_t Schema = 0;
  std::optional<SystemTime> Generated;  // empty: the zero time (absent)
  std::vector<Release> Releases;

  // The first failure of the checks, in order: schema, generated time, then each release's
  // version, date and archives.
  [[nodiscard]] Status validate() const;
};

// The outcome of Choose.
struct Choice {
  std::optional<Release> Newest;  // the release to offer, or none
};

// The manifest of a fetched envelope, accepted by its first passing signature under `trusted`
// and then validated. Failures carry the texts of OpenEnvelope, "signed manifest is not valid
// JSON: %w" and those of validate.
[[nodiscard]] Result<Manifest> Verify(std::string_view data, std::span<const PublicKey> trusted);

// The candidate release with the greatest version: it has an archive under `platform` and is
// newer than `running`; a prerelease only when `running` is one. Among equal versions the first
// met stays. No release when `running` is not a valid version.
[[nodiscard]] Choice Choose(const Manifest& manifest, std::string_view running,
                            std::string_view platform);

// Checks shared with the engines manifest. Each returns true when the value is acceptable.
[[nodiscard]] bool ValidHttpsURL(std::string_view url);  // https scheme (any case), a host
[[nodiscard]] bool ValidSHA256(std::string_view hex);    // 32 bytes in hexadecimal
[[nodiscard]] bool ValidArchiveSize(std::int64_t size);  // 1 to 1 GiB
[[nodiscard]] bool ValidDate(std::string_view date);     // a calendar date as YYYY-MM-DD

// Reads an archive record (url, sha256, size) from its JSON object.
[[nodiscard]] Result<Archive> DecodeArchive(const Json& value);

}  // namespace vantel::desktop
