// AWS Signature Version 4: the digests, the signing key, the URI encoding and one signing core
// (canonical request, string to sign, signature) over a header list the caller gives. Every
// signed AWS exchange and every presigned token of the program goes through signAWSRequest.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace vantel::db {

// A resolved AWS credential set. The expiry is the zero time (SystemTime{}) when unknown.
struct awsCredentials {
  std::string accessKeyID;
  std::string secretAccessKey;
  std::string sessionToken;  // empty for long-term keys
  SystemTime expiry{};
};

using awsDigest = std::array<std::uint8_t, 32>;

// Lower-case hex SHA-256 of `bytes` (64 characters).
[[nodiscard]] std::string awsSHA256Hex(std::string_view bytes);
// HMAC-SHA256 of `text` keyed with `key`.
[[nodiscard]] awsDigest awsHMACSHA256(std::string_view key, std::string_view text);
// The signing key: HMAC chain over date stamp, region, service and "aws4_request", starting
// from "AWS4" + secret.
[[nodiscard]] awsDigest awsSigningKey(std::string_view secret, std::string_view dateStamp,
                                      std::string_view region, std::string_view service);
// Keeps ASCII letters, digits and -._~; every other byte becomes %XX (upper-case hex).
[[nodiscard]] std::string awsURIEncode(std::string_view text);
// The same as a query component of a form body: a blank becomes "+" instead of "%20".
[[nodiscard]] std::string awsQueryEscape(std::string_view text);
// Lower-case hex of a digest.
[[nodiscard]] std::string awsHex(const awsDigest& digest);

// The request time in the two UTC forms: "20150830T123600Z" and "20150830".
[[nodiscard]] std::string awsTimestamp(SystemTime t);
[[nodiscard]] std::string awsDateStamp(SystemTime t);

// One header that takes part in the signature; the name is lower case.
struct awsSignedHeader {
  std::string name;
  std::string value;
};

// What the signing core signs. The path and the query are given already in canonical form
// (the query's pairs sorted and encoded); the headers in any order.
struct awsSigningInput {
  std::string_view method;
  std::string_view canonicalPath;   // "/" when empty
  std::string_view canonicalQuery;  // may be empty
  std::vector<awsSignedHeader> headers;
  std::string_view payloadHash;  // awsSHA256Hex of the body
  std::string_view region;
  std::string_view service;
  SystemTime time{};
};

struct awsSignature {
  std::string canonicalRequest;
  std::string stringToSign;
  std::string credentialScope;  // date/region/service/aws4_request
  std::string signedHeaders;    // names joined by ";", in byte order
  std::string signature;        // 64 lower-case hex digits
};

[[nodiscard]] awsSignature signAWSRequest(const awsSigningInput& input,
                                          std::string_view secretAccessKey);

// The Authorization header value for a signature made with the access key ID.
[[nodiscard]] std::string awsAuthorization(std::string_view accessKeyID, const awsSignature& sig);

}  // namespace vantel::db
