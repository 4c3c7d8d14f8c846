/*
 * Turns the text of a connection setting into a SQLite file path or a checked server URL, and
 * produces the form that may be stored. Text containing "://" is a URL and anything else is a file
 * path. A URL is first cut into raw pieces, and only then is each piece decoded, so an encoded
 * delimiter cannot move a boundary. Parsing checks syntax only; locator adds the rules on engine,
 * options, host and fragment. Saved rebuilds its text from the raw pieces, which keeps the
 * original escapes.
 */
#include "dbclient/drivers/config.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>

#include "base/hex_digit.h"

namespace vantel::db {

namespace {

constexpr const char* kBadURL = "invalid connection URL (percent-encode special characters)";
constexpr const char* kBadQuery = "invalid connection URL query options";
constexpr const char* kNeedHost = "connection URL requires a host and must not contain a fragment";
constexpr const char* kNoLocator = "a SQLite filename or PostgreSQL/MySQL URL is required";

// Decodes %HH escapes; fails on a broken escape and on bytes a URL may not hold raw.
Result<std::string> unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Applies to raw bytes only: a literal space fails, while "%20" decodes to one. Bytes from
    // 0x80 up pass through unchanged.
    if (c <= 0x20 || c == 0x7f) return Fail(kBadURL);
    if (c != '%') {
      out += static_cast<char>(c);
      continue;
    }
    // The bounds tests turn a cut-off escape such as "%4" into -1, which fails below. For "%40"
    // the digits 4 and 0 give 4 * 16 + 0 = 64, the character "@".
    const int hi = i + 1 < s.size() ? hexDigitValue(s[i + 1]) : -1;
    const int lo = i + 2 < s.size() ? hexDigitValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return Fail(kBadURL);
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The query options each engine's URL may carry.
bool allowedOption(const Engine& e, std::string_view key) {
  static constexpr std::string_view pg[] = {"sslmode", "sslrootcert", "sslcert", "sslkey"};
  static constexpr std::string_view my[] = {"tls", "ca", "cert", "key"};
  static constexpr std::string_view ms[] = {"database", "encrypt"};
  static constexpr std::string_view turso[] = {"tls"};
  auto in = [&](auto& list) {
    // The comparison is exact, so a key in other letter case, such as "SSLMODE", does not match.
    return std::find(std::begin(list), std::end(list), key) != std::end(list);
  };
  if (e.Dialect == "postgres") return in(pg);
  if (e.Dialect == "mysql") return in(my);
  if (e.Dialect == "sqlserver") return in(ms);
  return in(turso);
}

// The raw pieces of a URL, before decoding.
struct rawURL {
  // These are views into the text given to splitURL and must not outlive it. The flags tell an
  // absent piece from an empty one: "h#" has a fragment, though an empty one.
  std::string_view scheme, userinfo, hostport, path, query, fragment;
  bool hasUser = false, hasQuery = false, hasFragment = false;
};

Result<rawURL> splitURL(std::string_view text) {
  rawURL r;
  const size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return Fail(kBadURL);
  r.scheme = text.substr(0, sep);
  std::string_view rest = text.substr(sep + 3);
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    r.fragment = rest.substr(hash + 1);
    r.hasFragment = true;
    rest = rest.substr(0, hash);
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    r.query = rest.substr(q + 1);
    r.hasQuery = true;
    rest = rest.substr(0, q);
  }
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  r.path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  // The last "@" ends the user part, so a raw "@" in a password survives: "u:p@ss@h" gives
  // "u:p@ss" and host "h".
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    r.userinfo = authority.substr(0, at);
    r.hasUser = true;
    authority = authority.substr(at + 1);
  }
  r.hostport = authority;
  for (char c : r.scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return Fail(kBadURL);
    }
  }
  return r;
}

// "[::1]:5432" gives host "::1" and port "5432". An empty host is accepted here; locator and Saved
// refuse it.
Status splitHostPort(std::string_view hostport, connectionURL& url) {
  std::string_view host = hostport, port;
  bool hasPort = false;  // a colon promises a port: "host:" alone is refused like a bad one
  if (hostport.starts_with('[')) {
    const size_t close = hostport.find(']');
    if (close == std::string_view::npos) return Fail(kBadURL);
    host = hostport.substr(1, close - 1);
    std::string_view after = hostport.substr(close + 1);
    if (!after.empty()) {
      if (!after.starts_with(':')) return Fail(kBadURL);
      port = after.substr(1);
      hasPort = true;
    }
  } else if (size_t colon = hostport.rfind(':'); colon != std::string_view::npos) {
    host = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
    hasPort = true;
    // An IPv6 address needs brackets, because otherwise its last group could not be told from a
    // port.
    if (host.find(':') != std::string_view::npos) return Fail(kBadURL);
  }
  if (hasPort) {
    // Used only as a check. The port stays text, exactly as written.
    VANTEL_TRY_STATUS(parsePort(port));
  }
  VANTEL_TRY(url.Host, unescape(host));
  url.Port.assign(port);
  return Ok();
}

}  // namespace

Result<std::uint16_t> parsePort(std::string_view text) {
  const auto invalid = [&] {
    return Fail(Error::Of(kInvalidPort, fmt::format("invalid port \"{}\"", text)));
  };
  // Five digits at most, so the value below cannot overflow before the range check.
  if (text.empty() || text.size() > 5) return invalid();
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return invalid();
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Digits alone are not enough: "00000" and "99999" both reach this test and fail it.
  if (value < 1 || value > 65535) return invalid();
  return static_cast<std::uint16_t>(value);
}

namespace {

// Empty pairs are skipped, a key without "=" gets an empty value, and repeated keys are all kept
// in order. "a=1&&a=2&b" gives a=1, a=2 and b with an empty value.
Status splitQuery(std::string_view query, connectionURL& url) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    VANTEL_TRY(std::string key, unescape(pair.substr(0, eq)));
    std::string value;
    if (eq != std::string_view::npos) {
      std::string plus(pair.substr(eq + 1));
      std::replace(plus.begin(), plus.end(), '+', ' ');
      VANTEL_TRY(value, unescape(plus));
    }
    url.Query.emplace_back(std::move(key), std::move(value));
  }
  return Ok();
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

Result<std::string> absolutePath(std::string_view path) {
  // A NUL would end the name early wherever the path is passed on as a C string, and so name
  // another file.
  if (path.find('\0') != std::string_view::npos) return Fail("invalid SQLite file path");
  std::error_code ec;
  auto abs = std::filesystem::absolute(std::filesystem::path(std::string(path)), ec);
  if (ec) return Fail("the SQLite file path cannot be made absolute");
  // Normalizing works on the text alone, so the file need not exist and symbolic links are not
  // followed. From "/home", "x/../app.db" becomes "/home/app.db".
  return abs.lexically_normal().string();
}

}  // namespace

// With a repeated key the first value wins. An option present without a value gives an empty
// string, not nullopt.
std::optional<std::string> connectionURL::Option(std::string_view key) const {
  for (const auto& [k, v] : Query) {
    if (k == key) return v;
  }
  return std::nullopt;
}

std::string urlEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned, since a negative char would give a negative index into kHex. A
  // UTF-8 letter is encoded byte by byte, for example as "%C3%A9".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

// An unknown scheme leaves Engine null and still parses, so callers must test it before use.
Result<connectionURL> parseConnectionURL(std::string_view text) {
  VANTEL_TRY(rawURL raw, splitURL(text));
  connectionURL url;
  url.Scheme = lower(raw.scheme);
  url.Engine = EngineByScheme(url.Scheme);
  if (raw.hasUser) {
    // The first ":" separates the password, which may hold further colons. "u:" sets HasPassword
    // with an empty password, unlike "u".
    const size_t colon = raw.userinfo.find(':');
    VANTEL_TRY(url.User, unescape(raw.userinfo.substr(0, colon)));
    if (colon != std::string_view::npos) {
      VANTEL_TRY(url.Password, unescape(raw.userinfo.substr(colon + 1)));
      url.HasPassword = true;
    }
  }
  VANTEL_TRY_STATUS(splitHostPort(raw.hostport, url));
  if (!raw.path.empty()) {
    // A non-empty raw path starts with "/", so one character can be dropped; "/a/b" names the
    // database "a/b".
    VANTEL_TRY(url.Database, unescape(raw.path.substr(1)));
  }
  VANTEL_TRY_STATUS(splitQuery(raw.query, url));
  if (raw.hasFragment) {
    // Checked only for the escapes here; a fragment is refused by locator.
    VANTEL_TRY(std::string ignored, unescape(raw.fragment));
  }
  return url;
}

Result<Locator> Config::locator() const {
  if (Path.empty()) return Fail(kNoLocator);
  if (Path.find("://") == std::string::npos) return Locator{std::nullopt, "sqlite"};
  // Split again because connectionURL does not record whether there was a fragment.
  VANTEL_TRY(rawURL raw, splitURL(Path));
  VANTEL_TRY(connectionURL url, parseConnectionURL(Path));
  // Must precede the option check, which dereferences Engine.
  if (url.Engine == nullptr) return Fail("supported connection URLs: " + EngineSchemes());
  for (const auto& [key, value] : url.Query) {
    if (!allowedOption(*url.Engine, key)) return Fail(kBadQuery);
  }
  if (url.Host.empty() || raw.hasFragment) return Fail(kNeedHost);
  Locator loc;
  loc.Dialect = std::string(url.Engine->Dialect);
  loc.URL = std::move(url);
  return loc;
}

Result<Config> Config::Saved() const {
  Config saved;
  if (Path.empty()) return Fail(kNoLocator);
  if (Path.find("://") == std::string::npos) {
    VANTEL_TRY(saved.Path, absolutePath(Path));
    return saved;
  }
  VANTEL_TRY(rawURL raw, splitURL(Path));
  // Parsed to reject broken syntax and an empty host; the output is built from the raw pieces.
  // Unlike locator, this accepts an unknown scheme.
  VANTEL_TRY(connectionURL url, parseConnectionURL(Path));
  if (url.Host.empty()) return Fail(kNeedHost);
  std::string out = lower(raw.scheme) + "://";
  if (raw.hasUser) {
    out.append(raw.userinfo.substr(0, raw.userinfo.find(':')));
    out += '@';
  }
  out.append(raw.hostport);
  out.append(raw.path);
  saved.Path = std::move(out);
  return saved;
}

Result<std::string> SavedLocator(std::string_view locator) {
  Config c;
  c.Path.assign(locator);
  VANTEL_TRY(Config saved, c.Saved());
  return saved.Path;
}

}  // namespace vantel::db
