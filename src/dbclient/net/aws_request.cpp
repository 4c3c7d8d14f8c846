#include "dbclient/net/aws_request.h"

#include <limits>
#include <mutex>
#include <utility>

#include "base/http_request_check.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/aws_failure.h"

namespace vantel::db {

namespace {

constexpr std::string_view kDefaultDenied =
    "AWS denied this request; ask for the needed permission";
constexpr std::string_view kDefaultFallback =
    "the AWS request failed; check your credentials, region, and permissions";

// Ends a streamed answer once the cap is reached; never leaves this file.
inline constexpr ErrorKind kAnswerCut{"aws answer cut at its limit"};

struct awsHooks {
  std::mutex mu;
  std::string baseURL;
  std::shared_ptr<const HttpClient> client;
  std::shared_ptr<Clock> clock;
};

awsHooks& hooks() {
  static awsHooks h;
  return h;
}

std::shared_ptr<const HttpClient> makeClient(std::string caFile) {
  HttpClientOptions opt;
  opt.ca_file = std::move(caFile);
  opt.timeout = std::chrono::seconds(30);
  // The answer is cut by the reader at its own limit, never refused by the client.
  opt.max_response_bytes = std::numeric_limits<std::size_t>::max();
  return std::make_shared<const HttpClient>(std::move(opt));
}

// The authority and the path of an https URL; false when it does not parse.
bool splitURL(std::string_view url, std::string* host, std::string* path) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return false;
  url.remove_prefix(kScheme.size());
  const std::size_t slash = url.find('/');
  *host = std::string(url.substr(0, slash));
  *path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (host->empty()) return false;
  for (const char c : *host) {
    if (c == '@' || c == ' ' || c == '?' || c == '#') return false;
  }
  return true;
}

Json sortedKeys(const Json& v) {
  if (v.is_object()) {
    std::map<std::string, const Json*> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys[it.key()] = &it.value();
    Json out = Json::object();
    for (const auto& [k, child] : keys) out[k] = sortedKeys(*child);
    return out;
  }
  if (v.is_array()) {
    Json out = Json::array();
    for (const Json& child : v) out.push_back(sortedKeys(child));
    return out;
  }
  return v;
}

}  // namespace

SystemTime awsNow() {
  std::shared_ptr<Clock> clock;
  {
    std::lock_guard lock(hooks().mu);
    clock = hooks().clock;
  }
  return clock ? clock->Now() : RealClock()->Now();
}

std::shared_ptr<const HttpClient> awsHTTPClient() {
  awsHooks& h = hooks();
  std::lock_guard lock(h.mu);
  if (!h.client) h.client = makeClient("");
  return h.client;
}

std::string awsEndpoint(std::string_view service, std::string_view region) {
  std::string base;
  {
    std::lock_guard lock(hooks().mu);
    base = hooks().baseURL;
  }
  if (base.empty()) {
    const bool china = region.size() > 2 && region.starts_with("cn-");
    base = "https://" + std::string(service) + "." + std::string(region) +
           (china ? ".amazonaws.com.cn" : ".amazonaws.com");
  }
  return service == "portal.sso" ? base : base + "/";
}

void setAWSEndpointForTest(std::string baseURL, std::string caFile) {
  awsHooks& h = hooks();
  std::lock_guard lock(h.mu);
  h.baseURL = std::move(baseURL);
  h.client = makeClient(std::move(caFile));
}

void setAWSClockForTest(std::shared_ptr<Clock> clock) {
  std::lock_guard lock(hooks().mu);
  hooks().clock = std::move(clock);
}

Status awsExchange(const Context& ctx, const HttpRequest& request, std::size_t cap,
                   awsAnswer* answer) {
  *answer = {};
  HttpStreamHandlers handlers;
  handlers.on_head = [&](const HttpResponseHead& head) -> Status {
    answer->status = head.status;
    answer->headSeen = true;
    return Ok();
  };
  handlers.on_chunk = [&](std::string_view chunk) -> Status {
    const std::size_t room = cap - answer->body.size();
    if (chunk.size() <= room) {
      answer->body.append(chunk);
      return Ok();
    }
    answer->body.append(chunk.substr(0, room));
    return Fail(kAnswerCut);
  };
  auto head = awsHTTPClient()->Stream(ctx, request, handlers);
  if (!head && !head.error().Is(kAnswerCut)) return Fail(std::move(head).error());
  return Ok();
}

Result<std::string> doSignedAWSRequest(const Context& ctx, const awsSignedRequest& r) {
  const std::string url = awsEndpoint(r.service, r.region);
  std::string host;
  std::string path;
  if (!splitURL(url, &host, &path))
    return Fail(connectionFailure(r.phase, "invalid AWS endpoint URL"));
  static const awsCredentials kNone;
  const awsCredentials& creds = r.credentials != nullptr ? *r.credentials : kNone;

  const SystemTime now = awsNow();
  const std::string timestamp = awsTimestamp(now);
  const std::string payloadHash = awsSHA256Hex(r.body);

  HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.body = std::string(r.body);
  req.headers = {{"Content-Type", std::string(r.contentType)},
                 {"X-Amz-Date", timestamp},
                 {"X-Amz-Content-Sha256", payloadHash}};
  if (!r.target.empty()) req.headers.push_back({"X-Amz-Target", std::string(r.target)});
  if (!creds.sessionToken.empty())
    req.headers.push_back({"X-Amz-Security-Token", creds.sessionToken});
  if (!CheckHttpRequest(req))
    return Fail(connectionFailure(r.phase, "could not create AWS request"));

  awsSigningInput in;
  in.method = "POST";
  in.canonicalPath = path;
  in.headers = {{"content-type", std::string(r.contentType)},
                {"host", host},
                {"x-amz-content-sha256", payloadHash},
                {"x-amz-date", timestamp}};
  if (!creds.sessionToken.empty())
    in.headers.push_back({"x-amz-security-token", creds.sessionToken});
  if (!r.target.empty()) in.headers.push_back({"x-amz-target", std::string(r.target)});
  in.payloadHash = payloadHash;
  in.region = r.region;
  in.service = r.service;
  in.time = now;
  const awsSignature sig = signAWSRequest(in, creds.secretAccessKey);
  req.headers.push_back({"Authorization", awsAuthorization(creds.accessKeyID, sig)});

  awsAnswer answer;
  if (!awsExchange(ctx, req, kAWSAnswerLimit, &answer)) {
    if (auto err = ctx.Err(); !err) {
      if (err.error().Is(kCanceled)) return Fail(std::move(err).error());
      return Fail(connectionFailure(r.phase,
                                    "the AWS request did not finish in time; check "
                                    "network access to AWS, then retry"));
    }
    if (answer.headSeen)
      return Fail(connectionFailure(r.phase, "could not read AWS response; retry"));
    return Fail(
        connectionFailure(r.phase, "could not reach AWS; check network access to AWS, then retry"));
  }
  if (answer.status >= 200 && answer.status <= 299) return std::move(answer.body);
  return Fail(awsFailure(r.phase, answer.body, r.profile,
                         r.deniedMessage.empty() ? kDefaultDenied : r.deniedMessage,
                         r.fallbackMessage.empty() ? kDefaultFallback : r.fallbackMessage));
}

std::string awsQueryBody(const awsQueryParams& params) {
  std::string body;
  for (const auto& [name, values] : params) {
    for (const std::string& v : values) {
      if (!body.empty()) body += '&';
      body += awsQueryEscape(name);
      body += '=';
      body += awsQueryEscape(v);
    }
  }
  return body;
}

Result<std::string> doAWSQuery(const Context& ctx, awsSignedRequest request,
                               const awsQueryParams& params) {
  const std::string body = awsQueryBody(params);
  request.contentType = "application/x-www-form-urlencoded; charset=utf-8";
  request.target = "";
  request.body = body;
  return doSignedAWSRequest(ctx, request);
}

std::string awsJSONBody(const Json& value) { return GoJSON(sortedKeys(value)); }

Result<std::string> doAWSJSON(const Context& ctx, awsSignedRequest request, const Json& payload) {
  const std::string body = awsJSONBody(payload);
  request.contentType = "application/x-amz-json-1.1";
  request.body = body;
  return doSignedAWSRequest(ctx, request);
}

}  // namespace vantel::db
