/*
 * Turns a request description and a secret key into a SigV4 signature, with the hashing, hex and
 * percent-encoding helpers this takes. signAWSRequest sorts the headers, builds the canonical
 * request, hashes it into the string to sign, derives a key for the day, region and service, and
 * signs with it. awsAuthorization then joins the resulting scope, header names and signature into
 * one header value. Nothing is kept between calls and the time comes in with the input, so equal
 * inputs give equal signatures.
 */
#include "dbclient/net/aws_sigv4.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>

namespace vantel::db {

namespace {

constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

std::string hexLower(const std::uint8_t* p, std::size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out += kHexLower[p[i] >> 4];
    out += kHexLower[p[i] & 0xf];
  }
  return out;
}

// Strips blanks at both ends only; runs of blanks inside the text stay as they are.
std::string_view trimBlank(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view asView(const awsDigest& d) {
  return {reinterpret_cast<const char*>(d.data()), d.size()};
}

struct civilTime {
  int year, month, day, hour, minute, second;
};

civilTime utcFields(SystemTime t) {
  using namespace std::chrono;
  // floor rounds towards the past, before 1970 too, so what is left after taking off the days is a
  // time of day from 00:00:00 to 23:59:59.
  const auto secs = floor<seconds>(t);
  const auto days = floor<std::chrono::days>(secs);
  const year_month_day ymd{days};
  const hh_mm_ss<seconds> hms{secs - days};
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(hms.hours().count()),
          static_cast<int>(hms.minutes().count()),
          static_cast<int>(hms.seconds().count())};
}

// Works byte by byte: "a/b c" becomes "a%2Fb%20c", or "a%2Fb+c" with blankAsPlus. A literal "+"
// becomes "%2B" in both forms, so it cannot be taken for a blank.
std::string percentEncode(std::string_view text, bool blankAsPlus) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // char may be signed; without the cast the byte 0xC3 could be negative and index outside the
    // hex table instead of giving "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += ch;
    } else if (c == ' ' && blankAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHexUpper[c >> 4];
      out += kHexUpper[c & 0xf];
    }
  }
  return out;
}

}  // namespace

std::string awsURIEncode(std::string_view text) { return percentEncode(text, false); }

std::string awsQueryEscape(std::string_view text) { return percentEncode(text, true); }

std::string awsSHA256Hex(std::string_view bytes) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return hexLower(digest, sizeof digest);
}

awsDigest awsHMACSHA256(std::string_view key, std::string_view text) {
  awsDigest out{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data(), &len);
  return out;
}

awsDigest awsSigningKey(std::string_view secret, std::string_view dateStamp,
                        std::string_view region, std::string_view service) {
  const std::string first = "AWS4" + std::string(secret);
  // Each digest keys the next step as its 32 raw bytes, not as hex. The result holds for one day,
  // region and service only.
  const awsDigest kDate = awsHMACSHA256(first, dateStamp);
  const awsDigest kRegion = awsHMACSHA256(asView(kDate), region);
  const awsDigest kService = awsHMACSHA256(asView(kRegion), service);
  return awsHMACSHA256(asView(kService), "aws4_request");
}

std::string awsHex(const awsDigest& digest) { return hexLower(digest.data(), digest.size()); }

std::string awsTimestamp(SystemTime t) {
  const civilTime c = utcFields(t);
  return fmt::format("{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}Z", c.year, c.month, c.day, c.hour,
                     c.minute, c.second);
}

std::string awsDateStamp(SystemTime t) {
  const civilTime c = utcFields(t);
  return fmt::format("{:04d}{:02d}{:02d}", c.year, c.month, c.day);
}

awsSignature signAWSRequest(const awsSigningInput& input, std::string_view secretAccessKey) {
  awsSignature sig;
  std::vector<awsSignedHeader> headers = input.headers;
  // One sorted order feeds both the header block and the list of names, which must agree. Names
  // are compared as bytes and not lower-cased here, so the caller has to pass them in lower case.
  std::stable_sort(
      headers.begin(), headers.end(),
      [](const awsSignedHeader& a, const awsSignedHeader& b) { return a.name < b.name; });
  std::string canonicalHeaders;
  for (const awsSignedHeader& h : headers) {
    canonicalHeaders += h.name;
    canonicalHeaders += ':';
    canonicalHeaders += trimBlank(h.value);
    canonicalHeaders += '\n';
    if (!sig.signedHeaders.empty()) sig.signedHeaders += ';';
    sig.signedHeaders += h.name;
  }
  const std::string_view path = input.canonicalPath.empty() ? "/" : input.canonicalPath;
  // canonicalHeaders already ends in a line feed, so the format's own one leaves an empty line
  // before the signed names, as SigV4 requires.
  sig.canonicalRequest =
      fmt::format("{}\n{}\n{}\n{}\n{}\n{}", input.method, path, input.canonicalQuery,
                  canonicalHeaders, sig.signedHeaders, input.payloadHash);
  // Both stamps come from the same input.time, so the scope and the key cannot fall on different
  // days around midnight. The request must carry this same time, because the server repeats the
  // calculation from it.
  const std::string timestamp = awsTimestamp(input.time);
  const std::string dateStamp = awsDateStamp(input.time);
  sig.credentialScope =
      fmt::format("{}/{}/{}/aws4_request", dateStamp, input.region, input.service);
  sig.stringToSign = fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", timestamp, sig.credentialScope,
                                 awsSHA256Hex(sig.canonicalRequest));
  const awsDigest key = awsSigningKey(secretAccessKey, dateStamp, input.region, input.service);
  sig.signature = awsHex(awsHMACSHA256(asView(key), sig.stringToSign));
  return sig;
}

std::string awsAuthorization(std::string_view accessKeyID, const awsSignature& sig) {
  return fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                     accessKeyID, sig.credentialScope, sig.signedHeaders, sig.signature);
}

}  // namespace vantel::db
