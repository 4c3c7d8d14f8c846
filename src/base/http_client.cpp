/*
 * Sends one HTTP request through libcurl and hands the response over in chunks or as one body.
 * Stream checks the request, sets up a new easy handle and lets Perform drive it; meanwhile curl's
 * callbacks fill a shared Transfer with the head, the byte count and any failure. A callback that
 * refuses the response stores its Error there and returns a value that makes curl abort, so Stream
 * looks at that Error before curl's own result code. Do is Stream with a handler that gathers the
 * chunks.
 */
#include "base/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "base/http_request_check.h"
#include "base/limit_text.h"
#include "base/text.h"

namespace vantel {
namespace {

// Makes concurrent first requests wait for a single curl_global_init, which must finish before
// other curl calls are made.
void EnsureCurlGlobal() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Multi = std::unique_ptr<CURLM, MultiFree>;
using Slist = std::unique_ptr<curl_slist, SlistFree>;

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, and char may be signed, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Returns a view into the caller's buffer, so it lives no longer than that buffer. Line ends are
// cut from the back only, which turns a bare CRLF into an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// "host:port" of url for messages: never its path, query or credentials, which may hold secrets.
std::string HostOf(const std::string& url) {
  CURLU* u = curl_url();
  // Stays the answer when the URL cannot be parsed or has no host.
  std::string out = "the server";
  if (u != nullptr && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      out = host;
      if (curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        out += ":";
        out += port;
      }
    }
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return out;
}

// curl's description of a failure as a lower-case phrase without a final period.
std::string Detail(const char* errbuf, CURLcode code) {
  // errbuf is filled only for some failures, so it must start out empty for the fallback to curl's
  // general text to work.
  std::string text = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '.' || text.back() == '\n')) text.pop_back();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// What one request's curl callbacks share. They run on the thread that runs the transfer.
struct Transfer {
  const Context* ctx = nullptr;
  const HttpStreamHandlers* handlers = nullptr;
  std::size_t limit = 0;
  bool no_body = false;
  bool follows = false;  // redirects are followed, so a 3xx body is never read
  std::string host;
  HttpResponseHead head;  // of the response being received; reset by each status line
  bool head_delivered = false;
  // Body bytes accepted so far. Never exceeds limit, which keeps limit - received in OnBody from
  // wrapping round.
  std::size_t received = 0;
  std::optional<Error> failure;  // what made a callback stop the transfer

  Error TooLarge(std::string_view what) const {
    return Error::Of(kHttpResponseTooLarge, fmt::format("the response from {} {} the limit of {}",
                                                        host, what, detail::LimitText(limit)));
  }

  // Called at the first body byte, or by Stream after a transfer without one, so the heads of
  // interim responses and followed redirects never reach on_head. Returns false only with failure
  // set, which Stream relies on when it dereferences it.
  bool DeliverHead() {
    head_delivered = true;
    if (!handlers->on_head) return true;
    Status st = handlers->on_head(head);
    if (!st) failure = std::move(st).error();
    return st.has_value();
  }

  // A Content-Length over the limit is refused before any of the body is read.
  bool CheckAnnouncedLength() {
    // The length in a reply to HEAD describes a body that is not sent, and a 1xx response has
    // none.
    if (no_body || head.status < 200) return true;
    if (follows && head.status >= 300 && head.status < 400 && head.Header("Location")) return true;
    const std::string* length = head.Header("Content-Length");
    if (length == nullptr) return true;
    unsigned long long n = 0;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
    // A length that does not parse is let through here; OnBody still counts the bytes that arrive.
    if (ec != std::errc() || n <= limit) return true;
    failure = TooLarge(fmt::format("announces {} bytes, over", n));
    return false;
  }

  void HeaderLine(std::string_view line) {
    line = Trim(line);
    // A status line starts a new response, after a 1xx or a redirect for example, so what the
    // previous one left is dropped. In "HTTP/1.1 200 OK" the space is at index 8 and the three
    // characters from index 9 give 200; without a code the status stays 0.
    if (line.starts_with("HTTP/")) {
      head.headers.clear();
      head.status = 0;
      std::size_t sp = line.find(' ');
      if (sp != std::string_view::npos) {
        std::string_view code = line.substr(sp + 1, 3);
        std::from_chars(code.data(), code.data() + code.size(), head.status);
      }
      return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    head.headers.push_back(HttpHeader{std::string(Trim(line.substr(0, colon))),
                                      std::string(Trim(line.substr(colon + 1)))});
  }
};

// curl calls this once per header line, including the blank line that ends a head. Returning a
// count other than the one received aborts the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (Trim(line).empty()) {  // the end of one response's head
    if (!t->CheckAnnouncedLength()) return 0;
  } else {
    t->HeaderLine(line);
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t len = size * count;
  // Stores no failure: Stream sees the aborted transfer together with the ended context and
  // returns the context's error.
  if (t->ctx->IsDone()) return 0;
  if (!t->head_delivered && !t->DeliverHead()) return 0;
  // Compares with the room left rather than adding, which could overflow. With a limit of 100 and
  // 90 received, a chunk of 20 exceeds the remaining 10 and is refused whole, before on_chunk sees
  // it.
  if (len > t->limit - t->received) {
    t->failure = t->TooLarge("is larger than");
    return 0;
  }
  t->received += len;
  if (t->handlers->on_chunk) {
    Status st = t->handlers->on_chunk(std::string_view(data, len));
    if (!st) {
      t->failure = std::move(st).error();
      return 0;
    }
  }
  return len;
}

// A nonzero return makes curl abort, which covers a cancel noticed while curl is busy inside
// curl_multi_perform.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx->IsDone() ? 1 : 0;
}

void SetMethodAndBody(CURL* easy, const HttpRequest& req) {
  bool wants_body = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
  if (req.method == "GET" && req.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    return;
  }
  // A body set on a HEAD request is not sent.
  if (req.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  if (wants_body || !req.body.empty()) {
    // The explicit size lets the body hold NUL bytes. curl does not copy POSTFIELDS, so req must
    // stay unchanged until the transfer ends. An empty POST, PUT or PATCH also comes here and
    // sends a body of length 0.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
  }
  // POSTFIELDS switches curl to POST, and this puts the caller's method name in its place. A
  // DELETE without a body skips the block above and changes just the name.
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
}

Slist HeaderList(const HttpRequest& req) {
  curl_slist* list = nullptr;
  bool has_expect = false;
  for (const HttpHeader& h : req.headers) {
    has_expect = has_expect || EqualNoCase(h.name, "Expect");
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
    // curl_slist_append copies the text, so line may go away after each round.
    list = curl_slist_append(list, line.c_str());
  }
  // No "Expect: 100-continue" round trip before large bodies unless the caller asks for it.
  if (!has_expect) list = curl_slist_append(list, "Expect:");
  // curl reads the list during the transfer without copying it, so the caller must keep the
  // returned owner alive until Perform is done.
  return Slist(list);
}

// Picks one source of CA certificates: the configured file, then SSL_CERT_FILE, then the system
// folder. The first two clear CAPATH so that curl's built-in folder does not add to the chosen
// file.
void SetTrust(CURL* easy, const HttpClientOptions& opt) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 asks for the certificate to match the host name; peer verification alone checks just the
  // chain.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const char* env_bundle = std::getenv("SSL_CERT_FILE");
  if (!opt.ca_file.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, opt.ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  } else if (env_bundle != nullptr && *env_bundle != '\0') {
    curl_easy_setopt(easy, CURLOPT_CAINFO, env_bundle);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  } else {
    curl_easy_setopt(easy, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
}

void SetOptions(CURL* easy, const HttpClientOptions& opt, const HttpRequest& req, Transfer& t,
                curl_slist* headers, char* errbuf) {
  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  // Keeps curl's other schemes, such as file and ftp, out of both the first URL and redirects.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, opt.follow_redirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(opt.max_redirects));
  // Stops curl from using signals for timeouts, which would affect the whole process when several
  // threads run requests.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(opt.connect_timeout.count()));
  // curl takes 0 here as no time limit.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(opt.timeout.count()));
  curl_easy_setopt(easy, CURLOPT_USERAGENT, opt.user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  // curl calls the progress function only when NOPROGRESS is off.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  SetTrust(easy, opt);
  SetMethodAndBody(easy, req);
}

// Runs the transfer on a multi handle so that a cancel wakes the wait at once rather than at
// curl's next progress tick. Nothing: the context ended before the transfer did.
Result<std::optional<CURLcode>> Perform(const Context& ctx, CURL* easy) {
  Multi multi(curl_multi_init());
  if (!multi) return Fail("cannot start an http request: out of memory");
  curl_multi_add_handle(multi.get(), easy);
  CURLM* m = multi.get();
  // The hook runs on the thread that ends the context, and curl_multi_wakeup may be called from
  // another thread. A wakeup sent between the IsDone check and the poll is not lost: the next poll
  // returns at once.
  AfterCancelHandle wake = AfterCancel(ctx, [m] { curl_multi_wakeup(m); });
  int running = 1;
  CURLMcode mc = CURLM_OK;
  while (mc == CURLM_OK) {
    mc = curl_multi_perform(m, &running);
    if (mc != CURLM_OK || running == 0 || ctx.IsDone()) break;
    mc = curl_multi_poll(m, nullptr, 0, 1000, nullptr);
  }
  // Waits for a hook that is running on another thread, so m is no longer used when multi is
  // destroyed on return.
  wake.Stop();
  std::optional<CURLcode> result;
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
    // Copied now because msg does not survive removing the handle. Stays empty when the loop left
    // early on a cancel.
    if (msg->msg == CURLMSG_DONE) result = msg->data.result;
  }
  curl_multi_remove_handle(m, easy);
  if (mc != CURLM_OK) return Fail(fmt::format("http request failed: {}", curl_multi_strerror(mc)));
  return result;
}

// Gives certificate and timeout failures a kind that callers can test with Is; other failures
// carry only a message.
Error ErrorFor(CURLcode code, const char* errbuf, const std::string& host) {
  std::string detail = Detail(errbuf, code);
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      return Error::Of(kHttpCertificate,
                       fmt::format("cannot verify the certificate of {}: {}", host, detail));
    case CURLE_OPERATION_TIMEDOUT:
      return Error::Of(kHttpTimeout, fmt::format("the request to {} timed out: {}", host, detail));
    default:
      return Error(fmt::format("the request to {} failed: {}", host, detail));
  }
}

}  // namespace

// Refuses text that would break the request's line structure, since a line break inside a header
// value would begin another header. Methods must be upper case: "GET" passes, "get" does not.
Status CheckHttpRequest(const HttpRequest& req) {
  if (req.method.empty()) return Fail("cannot send an http request without a method");
  for (char c : req.method) {
    if (!std::isupper(static_cast<unsigned char>(c)) && c != '-') {
      return Fail(fmt::format("cannot send an http request with the method {}", Quote(req.method)));
    }
  }
  // The length is given because a plain literal would end at the NUL and leave it out of the set.
  constexpr std::string_view kBreaks("\r\n\0", 3);
  for (const HttpHeader& h : req.headers) {
    bool bad_name = h.name.empty() || h.name.find_first_of(kBreaks) != std::string::npos ||
                    h.name.find(':') != std::string::npos;
    if (bad_name || h.value.find_first_of(kBreaks) != std::string::npos) {
      return Fail(
          "cannot send an http header whose name is empty or holds a colon, or whose name "
          "or value holds a line break or NUL byte");
    }
  }
  return Ok();
}

// Returns the first match when a name is repeated, or null. The pointer goes into headers and is
// valid only while that vector is unchanged.
const std::string* HttpResponseHead::Header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (EqualNoCase(h.name, name)) return &h.value;
  }
  return nullptr;
}

Result<HttpResponseHead> HttpClient::Stream(const Context& ctx, const HttpRequest& request,
                                            const HttpStreamHandlers& handlers) const {
  VANTEL_TRY_STATUS(ctx.Err());
  VANTEL_TRY_STATUS(CheckHttpRequest(request));
  EnsureCurlGlobal();
  Easy easy(curl_easy_init());
  if (!easy) return Fail("cannot start an http request: out of memory");
  Transfer t;
  t.ctx = &ctx;
  t.handlers = &handlers;
  t.limit = options_.max_response_bytes;
  t.no_body = request.method == "HEAD";
  t.follows = options_.follow_redirects;
  t.host = HostOf(request.url);
  Slist headers = HeaderList(request);
  char errbuf[CURL_ERROR_SIZE] = {};
  SetOptions(easy.get(), options_, request, t, headers.get(), errbuf);

  VANTEL_TRY(std::optional<CURLcode> code, Perform(ctx, easy.get()));
  // Comes first because curl reports a callback's stop just as a write or abort error, which would
  // hide the real reason.
  if (t.failure) return Fail(std::move(*t.failure));
  // No code means the context ended during the transfer. A transfer that completed is still
  // returned as a success even if the context ended just afterwards.
  if (!code || (*code != CURLE_OK && ctx.IsDone())) return Fail(ctx.Err().error());
  if (*code != CURLE_OK) return Fail(ErrorFor(*code, errbuf, t.host));
  // Reached without a delivered head when the response had no body, as with HEAD or 204.
  if (!t.head_delivered && !t.DeliverHead()) return Fail(std::move(*t.failure));
  return std::move(t.head);
}

Result<HttpResponse> HttpClient::Do(const Context& ctx, const HttpRequest& request) const {
  HttpResponse response;
  HttpStreamHandlers handlers;
  // Growth is bounded, since OnBody checks the limit before passing a chunk on. If Stream fails,
  // the partial body is dropped with response.
  handlers.on_chunk = [&response](std::string_view chunk) -> Status {
    response.body.append(chunk);
    return Ok();
  };
  VANTEL_TRY(response.head, Stream(ctx, request, handlers));
  return response;
}

}  // namespace vantel
