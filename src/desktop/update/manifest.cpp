/*
 * Turns a signed envelope into a checked manifest and picks the release to offer from it. Verify
 * opens the envelope before any manifest JSON is parsed, so decoding only sees payload bytes whose
 * signature passed. Decoding checks JSON types, and validate then checks the values. Choose parses
 * the version texts again and keeps no state between calls.
 */
#include "desktop/update/manifest.h"

#include <fmt/format.h>

#include <chrono>

#include "base/text.h"
#include "desktop/update/json_fields.h"
#include "desktop/update/version.h"

namespace vantel::desktop {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A scheme starts with a letter and goes on with letters, digits, '+', '-' or '.': "h2" passes,
// "2h" fails at i == 0.
bool ValidScheme(std::string_view scheme) {
  if (scheme.empty()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = scheme[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && (i == 0 || (!IsDigit(c) && c != '+' && c != '-' && c != '.'))) return false;
  }
  return true;
}

// A null release decodes to an empty record instead of failing here; its empty Version then fails
// ValidateRelease.
Result<Release> DecodeRelease(const Json& value) {
  VANTEL_TRY_STATUS(ExpectObject(value, "a release"));
  Release r;
  if (value.is_null()) return r;
  VANTEL_TRY_STATUS(ReadString(value, "version", r.Version));
  VANTEL_TRY_STATUS(ReadString(value, "released", r.Released));
  VANTEL_TRY_STATUS(ReadString(value, "notes", r.Notes));
  if (const Json* archives = Member(value, "archives")) {
    if (!archives->is_object()) return Fail("json: member \"archives\" is not an object");
    // One archive that does not decode fails the whole manifest, whatever its platform.
    for (const auto& [platform, item] : archives->items()) {
      VANTEL_TRY(Archive a, DecodeArchive(item));
      r.Archives[platform] = std::move(a);
    }
  }
  return r;
}

Result<Manifest> DecodeManifest(std::string_view payload) {
  Json doc;
  // Json::parse throws on malformed text; the catch turns that into a failed Result.
  try {
    doc = Json::parse(payload.begin(), payload.end());
  } catch (const Json::exception& e) {
    return Fail(e.what());
  }
  VANTEL_TRY_STATUS(ExpectObject(doc, "a manifest"));
  Manifest m;
  if (doc.is_null()) return m;
  VANTEL_TRY_STATUS(ReadInt(doc, "schema", m.Schema));
  VANTEL_TRY_STATUS(ReadTime(doc, "generated", m.Generated));
  if (const Json* releases = Member(doc, "releases")) {
    if (!releases->is_array()) return Fail("json: member \"releases\" is not an array");
    for (const Json& item : *releases) {
      VANTEL_TRY(Release r, DecodeRelease(item));
      m.Releases.push_back(std::move(r));
    }
  }
  return m;
}

// The version is checked first because the later messages print it unquoted; by then it is known
// to hold only digits, dots and a known stage.
Status ValidateRelease(const Release& r) {
  if (!parseVersion(r.Version)) {
    return Fail(fmt::format(
        "release version {} is not MAJOR.MINOR.PATCH or a -alpha.N, -beta.N or -rc.N prerelease",
        Quote(r.Version)));
  }
  if (!ValidDate(r.Released)) {
    return Fail(fmt::format("release {} has an invalid date {}", r.Version, Quote(r.Released)));
  }
  // The map iterates in key order, so with several bad archives the message names the smallest
  // platform key. A release without archives passes.
  for (const auto& [platform, a] : r.Archives) {
    if (!ValidHttpsURL(a.URL)) {
      return Fail(fmt::format("release {} {} archive URL is not https", r.Version, platform));
    }
    if (!ValidSHA256(a.SHA256)) {
      return Fail(fmt::format("release {} {} archive has an invalid SHA-256", r.Version, platform));
    }
    if (!ValidArchiveSize(a.Size)) {
      return Fail(fmt::format("release {} {} archive has an invalid size", r.Version, platform));
    }
  }
  return Ok();
}

}  // namespace

bool ValidHttpsURL(std::string_view url) {
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and would
  // be refused as control characters.
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || !ValidScheme(url.substr(0, colon))) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "https") return false;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  // With no '/', '?' or '#' the search gives npos and substr takes all of rest.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  // A bracketed address contains colons itself, so it must be handled before the port search
  // below. For "[::1]:443" close is 4 and after is ":443"; "[]" has close 1 and is refused.
  if (host.starts_with('[')) {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view after = host.substr(close + 1);
    if (!after.empty() &&
        (after[0] != ':' || after.find_first_not_of("0123456789", 1) != std::string_view::npos)) {
      return false;
    }
    return close > 1;
  }
  // The port may be empty but otherwise holds digits only. ":443" leaves an empty host and fails
  // at the end.
  if (std::size_t port = host.rfind(':'); port != std::string_view::npos) {
    if (host.substr(port + 1).find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    host = host.substr(0, port);
  }
  return !host.empty();
}

bool ValidSHA256(std::string_view hex) {
  if (hex.size() != 64) return false;
  for (char c : hex) {
    if (!IsHex(c)) return false;
  }
  return true;
}

// Size stays 0 when the member is absent, so the lower bound also refuses an archive without a
// size.
bool ValidArchiveSize(std::int64_t size) { return size >= 1 && size <= kMaxArchiveSize; }

bool ValidDate(std::string_view date) {
  // The length test comes first; the fixed indexes below rely on exactly ten characters.
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!IsDigit(date[i])) return false;
  }
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  using namespace std::chrono;
  // Digits alone do not make a date: ok() accepts 2024-02-29 but refuses 2023-02-29 and month 13.
  const year_month_day ymd{year(num(0, 4)), month(static_cast<unsigned>(num(5, 2))),
                           day(static_cast<unsigned>(num(8, 2)))};
  return ymd.ok();
}

Result<Archive> DecodeArchive(const Json& value) {
  VANTEL_TRY_STATUS(ExpectObject(value, "an archive"));
  Archive a;
  if (value.is_null()) return a;
  VANTEL_TRY_STATUS(ReadString(value, "url", a.URL));
  VANTEL_TRY_STATUS(ReadString(value, "sha256", a.SHA256));
  VANTEL_TRY_STATUS(ReadInt(value, "size", a.Size));
  return a;
}

Status Manifest::validate() const {
  // An absent schema leaves 0 and fails here too. Testing it first means an unsupported manifest
  // gets this message and not one about some field.
  if (Schema != 1) {
    return Fail(
        fmt::format("manifest schema {} is not supported; a newer Vantel may be needed", Schema));
  }
  if (!Generated) return Fail("manifest has no generated time");
  for (const Release& r : Releases) VANTEL_TRY_STATUS(ValidateRelease(r));
  return Ok();
}

Result<Manifest> Verify(std::string_view data, std::span<const PublicKey> trusted) {
  VANTEL_TRY(std::string payload, OpenEnvelope(data, trusted, "manifest"));
  auto manifest = DecodeManifest(payload);
  if (!manifest) return Fail(Error::Wrap("signed manifest is not valid JSON", manifest.error()));
  // Every release is validated, so one bad entry rejects the manifest even if Choose would have
  // skipped it.
  VANTEL_TRY_STATUS(manifest->validate());
  return manifest;
}

Choice Choose(const Manifest& manifest, std::string_view running, std::string_view platform) {
  Choice choice;
  auto current = parseVersion(running);
  if (!current) return choice;
  // Holds the parsed version of choice.Newest; the two are set together. With 1.2.0 running and
  // releases 1.3.0-rc.1, 1.2.5 and 1.3.0, the first is skipped as a prerelease, 1.2.5 is taken,
  // then 1.3.0 replaces it.
  std::optional<VersionNumbers> best;
  for (const Release& r : manifest.Releases) {
    if (!r.Archives.contains(std::string(platform))) continue;
    auto v = parseVersion(r.Version);
    if (!v || *v <= *current) continue;
    if (isPrerelease(*v) && !isPrerelease(*current)) continue;
    if (!best || *v > *best) {
      best = v;
      choice.Newest = r;
    }
  }
  return choice;
}

}  // namespace vantel::desktop
