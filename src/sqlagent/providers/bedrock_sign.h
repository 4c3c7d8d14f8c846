// Signature Version 4 of a whole HTTP request for the agent's AWS calls: the canonical forms
// of its path, query and headers, then the shared signing core of the AWS client code. Signing
// again replaces the earlier date, token and signature headers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/http_client.h"
#include "dbclient/net/aws_sigv4.h"

namespace vantel::agent {

using AWSCredentials = db::awsCredentials;

// Letters, digits and -._~ pass; "/" passes unless escapeSlash; every other byte is %XX.
[[nodiscard]] std::string awsURIEscape(std::string_view text, bool escapeSlash);
// Every run of spaces and tabs becomes one space.
[[nodiscard]] std::string collapseWhitespace(std::string_view text);
// Each value trimmed of blanks and collapsed, joined by ",".
[[nodiscard]] std::string awsCanonicalHeaderValue(const std::vector<std::string>& values);
// The pairs of a raw query escaped and sorted by key then value; empty when it does not parse.
[[nodiscard]] std::string awsCanonicalQuery(std::string_view rawQuery);
// The URL's path as sent, escaped once more with "/" kept; "/" when there is none.
[[nodiscard]] std::string awsCanonicalURI(std::string_view url);

// Sets "X-Amz-Content-Sha256" to the hash of `body` (the exact bytes sent), then signs.
void signAWSRequest(HttpRequest& request, std::string_view body, std::string_view region,
                    std::string_view service, const AWSCredentials& credentials, SystemTime time);
// Signs every header present now, "host" included, with the payload hash given.
void signAWSRequestWithHash(HttpRequest& request, std::string_view payloadHash,
                            std::string_view region, std::string_view service,
                            const AWSCredentials& credentials, SystemTime time);

}  // namespace vantel::agent
