/*
 * Builds the canonical path, query and header texts of an HTTP request and adds AWS Signature
 * Version 4 headers to it. signAWSRequest hashes the body and passes on to signAWSRequestWithHash,
 * which renews the date and token headers, groups the headers by lowercased name and hands the
 * canonical parts to the shared db signing code. The request is changed in place and signed last,
 * since a signed part changed afterwards no longer matches the signature. No state is kept between
 * calls.
 */
#include "sqlagent/providers/bedrock_sign.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "base/hex_digit.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

// Both are views into the text given to splitURL, so that text must outlive them.
struct urlParts {
  std::string_view path;
  std::string_view query;
};

urlParts splitURL(std::string_view url) {
  const std::size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  // The fragment goes first: in "/a#b?c" the "?" belongs to the fragment and must not start a
  // query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    rest = rest.substr(0, hash);
  }
  urlParts out;
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    out.query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (scheme != std::string_view::npos) {
    const std::size_t slash = rest.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  out.path = rest;
  return out;
}

// A query component as a form decoder reads it: "+" is a blank, %XX a byte.
std::optional<std::string> queryUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Two digits must follow: for "a%4", i is 1 and 1 + 2 reaches the size 3, so the text is
      // refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexDigitValue(text[i + 1]);
      const int lo = hexDigitValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string awsURIEscape(std::string_view text, bool escapeSlash) {
  if (escapeSlash) return db::awsURIEncode(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    // Without a further slash, npos - start is still at least what remains, so substr runs to the
    // end.
    out += db::awsURIEncode(text.substr(start, slash - start));
    if (slash == std::string_view::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

std::string collapseWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!isBlank(text[i])) {
      out += text[i];
      continue;
    }
    out += ' ';
    while (i + 1 < text.size() && isBlank(text[i + 1])) ++i;
  }
  return out;
}

std::string awsCanonicalHeaderValue(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    // Trimming comes before collapsing, so no space is left at either edge. A value of blanks
    // alone becomes empty but keeps its comma: {"a", " "} gives "a,".
    std::string_view v = values[i];
    while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && isBlank(v.back())) v.remove_suffix(1);
    out += collapseWhitespace(v);
  }
  return out;
}

std::string awsCanonicalQuery(std::string_view rawQuery) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // The start may equal the size, which yields one last empty part that is skipped; start then
  // moves past the size and the loop ends.
  while (start <= rawQuery.size()) {
    std::size_t amp = rawQuery.find('&', start);
    if (amp == std::string_view::npos) amp = rawQuery.size();
    const std::string_view part = rawQuery.substr(start, amp - start);
    start = amp + 1;
    if (part.empty()) continue;
    // A semicolon separated pairs once; it is refused now, like any malformed escape.
    if (part.contains(';')) return "";
    const std::size_t eq = part.find('=');
    // Without "=", eq is npos and the whole part is the key: "flag" is written as "flag=".
    auto key = queryUnescape(part.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::optional<std::string>(std::string())
                                              : queryUnescape(part.substr(eq + 1));
    if (!key || !value) return "";
    // Decoding and escaping again gives different spellings one form: "a+b" and "a%20b" both
    // become "a%20b".
    pairs.emplace_back(awsURIEscape(*key, true), awsURIEscape(*value, true));
  }
  // Sorted in escaped form, the order the signature is computed over; repeated keys stay and are
  // ordered by value.
  std::ranges::sort(pairs);
  std::string out;
  for (const auto& [k, v] : pairs) {
    if (!out.empty()) out += '&';
    out += k;
    out += '=';
    out += v;
  }
  return out;
}

std::string awsCanonicalURI(std::string_view url) {
  const std::string_view path = splitURL(url).path;
  if (path.empty()) return "/";
  // A path that is already escaped is escaped again: "%3A" becomes "%253A".
  return awsURIEscape(path, false);
}

void signAWSRequest(HttpRequest& request, std::string_view body, std::string_view region,
                    std::string_view service, const AWSCredentials& credentials, SystemTime time) {
  const std::string hash = db::awsSHA256Hex(body);
  std::erase_if(request.headers,
                [](const HttpHeader& h) { return lowerText(h.name) == "x-amz-content-sha256"; });
  request.headers.push_back({"X-Amz-Content-Sha256", hash});
  signAWSRequestWithHash(request, hash, region, service, credentials, time);
}

void signAWSRequestWithHash(HttpRequest& request, std::string_view payloadHash,
                            std::string_view region, std::string_view service,
                            const AWSCredentials& credentials, SystemTime time) {
  const std::string date = db::awsTimestamp(time);
  // Done before grouping, so that an old signature is not signed itself and an old token does not
  // stay when the credentials have none.
  std::erase_if(request.headers, [](const HttpHeader& h) {
    const std::string name = lowerText(h.name);
    return name == "authorization" || name == "x-amz-date" || name == "x-amz-security-token";
  });
  request.headers.push_back({"X-Amz-Date", date});
  if (!credentials.sessionToken.empty()) {
    request.headers.push_back({"X-Amz-Security-Token", credentials.sessionToken});
  }

  // The map keeps the names in the sorted order the signature needs and gathers repeated headers
  // under one name.
  std::map<std::string, std::vector<std::string>> grouped;
  std::string host(hostPortOf(request.url));
  for (const HttpHeader& h : request.headers) {
    const std::string name = lowerText(h.name);
    if (name == "host") {
      // A "Host" header wins over the host of the URL, and the last one wins if there are several.
      host = h.value;
      continue;
    }
    grouped[name].push_back(h.value);
  }
  grouped["host"] = {host};

  db::awsSigningInput in;
  in.method = request.method;
  const std::string path = awsCanonicalURI(request.url);
  const std::string query = awsCanonicalQuery(splitURL(request.url).query);
  in.canonicalPath = path;
  in.canonicalQuery = query;
  for (const auto& [name, values] : grouped) {
    in.headers.push_back({name, awsCanonicalHeaderValue(values)});
  }
  in.payloadHash = payloadHash;
  in.region = region;
  in.service = service;
  in.time = time;
  const db::awsSignature sig = db::signAWSRequest(in, credentials.secretAccessKey);
  // Added after the grouping, as the signature cannot cover itself.
  request.headers.push_back({"Authorization", db::awsAuthorization(credentials.accessKeyID, sig)});
}

}  // namespace vantel::agent
