#include "dbclient/drivers/libsql/libsql_driver.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/http_client.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/libsql/libsql_answer.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/sql/sql_lexer.h"

namespace vantel::db {

namespace {

using nlohmann::json;

// Marks a transfer this driver ended because the answer reached its cap.
inline constexpr ErrorKind errAnswerCap{"libSQL answer reached its size cap"};

constexpr Duration kCloseTimeout = std::chrono::seconds(1);

bool loopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

json executeRequest(std::string_view sql, const std::vector<Arg>& args) {
  json values = json::array();
  for (const Arg& a : args) {
    values.push_back(a ? json{{"type", "text"}, {"value", *a}} : json{{"type", "null"}});
  }
  return {{"type", "execute"},
          {"stmt", {{"sql", std::string(sql)}, {"args", std::move(values)}, {"want_rows", true}}}};
}

// One pipeline answer: the results in request order, and whether the answer was cut at its cap
// (then the last results may be missing or hold only their first rows).
struct pipelineAnswer {
  json results = json::array();
  bool cut = false;
};

// The error of one failed result.
Error resultError(const json& result) {
  const json& e = result.contains("error") ? result["error"] : json::object();
  std::string message = e.is_object() && e.contains("message") && e["message"].is_string()
                            ? e["message"].get<std::string>()
                            : "the libSQL server reported an error";
  const std::string code = e.is_object() && e.contains("code") && e["code"].is_string()
                               ? e["code"].get<std::string>()
                               : "";
  if (code.starts_with("SQLITE_READONLY")) {
    return Error::Of(errReadOnlyRefusal, errReadOnlyRefusal.name, driverError(message));
  }
  return driverError(std::move(message));
}

class libsqlRows final : public driverRows {
 public:
  libsqlRows(std::vector<Column> columns, json rows, bool cut, bool full)
      : columns_(std::move(columns)), rows_(std::move(rows)), cut_(cut), full_(full) {}
  const std::vector<Column>& columns() const override { return columns_; }
  bool cutShort() const override { return cut_; }

  Result<bool> next(Row& row, int64_t& clipped) override {
    if (!rows_.is_array() || at_ >= rows_.size()) return false;
    json& values = rows_[at_++];
    if (!values.is_array() || values.size() != columns_.size()) {
      return Fail(driverError("the libSQL server sent a row that does not match its columns"));
    }
    row.resize(columns_.size());
    int64_t rowBytes = 0;
    for (size_t i = 0; i < columns_.size(); ++i) {
      VANTEL_TRY_STATUS(libsqlCell(values[i], full_, row[i], rowBytes, clipped));
    }
    values = nullptr;  // what was handed out is not held twice
    return true;
  }

 private:
  std::vector<Column> columns_;
  json rows_;
  size_t at_ = 0;
  bool cut_;
  bool full_;
};

class libsqlConn final : public driverConn {
 public:
  libsqlConn(std::string endpoint, std::string token, Duration connectTimeout, connRole role)
      : endpoint_(std::move(endpoint)), token_(std::move(token)), role_(role) {
    options_.connect_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        connectTimeout > Duration::zero() ? connectTimeout : std::chrono::seconds(5));
    // The cap is applied while reading (pipeline), so the client's own limit stays out of it.
    options_.max_response_bytes = SIZE_MAX;
  }

  ~libsqlConn() override {
    if (baton_.empty() || broken_) return;
    // Ends the server's stream; a server that does not answer in time lets it expire.
    auto [ctx, cancel] = WithTimeout(Context::Background(), kCloseTimeout);
    json body = {{"baton", baton_}, {"requests", json::array({{{"type", "close"}}})}};
    HttpRequest req = request(body.dump());
    (void)HttpClient(options_).Do(ctx, req);
  }

  // Opens the stream with a first statement, so that address, TLS and token are checked now.
  Status open(const Context& ctx) {
    VANTEL_TRY(pipelineAnswer a, pipeline(ctx, {executeRequest("SELECT 1", {})}, kDefaultMaxBytes));
    if (a.results.empty() || a.results[0].value("type", "") != "ok") {
      return Fail(a.results.empty() ? driverError("the libSQL server sent no result")
                                    : resultError(a.results[0]));
    }
    return Ok();
  }

  Result<std::unique_ptr<driverRows>> query(std::string_view sql, const std::vector<Arg>& args,
                                            const readOptions& options) override {
    const int64_t budget = options.maxBytes > 0 ? options.maxBytes : kDefaultMaxBytes;
    // A read outside a transaction is undone as a whole: the statement runs between BEGIN and
    // ROLLBACK on the same stream, in one round trip.
    const bool wrap = options.readOnly && role_ != connRole::writer && !inTx_;
    std::vector<json> requests;
    if (wrap) requests.push_back(executeRequest("BEGIN", {}));
    requests.push_back(executeRequest(sql, args));
    if (wrap) requests.push_back(executeRequest("ROLLBACK", {}));
    VANTEL_TRY(pipelineAnswer a, pipeline(Context::Background(), std::move(requests),
                                          static_cast<size_t>(budget + kLibsqlAnswerSlack)));
    if (wrap) VANTEL_TRY_STATUS(checkWrapper(a));
    const size_t at = wrap ? 1 : 0;
    if (a.results.size() <= at) {
      if (a.cut)
        return std::make_unique<libsqlRows>(std::vector<Column>{}, json::array(), true, false);
      return Fail(driverError("the libSQL server sent no result for the statement"));
    }
    json& r = a.results[at];
    if (r.value("type", "") != "ok") return Fail(resultError(r));
    if (!wrap) noteTransaction(sql);
    json* result = resultOf(r);
    if (result == nullptr) {
      return std::make_unique<libsqlRows>(std::vector<Column>{}, json::array(), a.cut,
                                          options.full);
    }
    std::vector<Column> columns = libsqlColumns(result->value("cols", json::array()));
    json rows = result->contains("rows") ? std::move((*result)["rows"]) : json::array();
    // A transfer stopped at the cap is reported as cut, whatever part of the answer it lost.
    return std::make_unique<libsqlRows>(std::move(columns), std::move(rows), a.cut, options.full);
  }

  Result<int64_t> exec(std::string_view sql, const std::vector<Arg>& args) override {
    VANTEL_TRY(pipelineAnswer a, pipeline(Context::Background(), {executeRequest(sql, args)},
                                          static_cast<size_t>(kDefaultMaxBytes)));
    if (a.results.empty()) return Fail(driverError("the libSQL server sent no result"));
    json& r = a.results[0];
    if (r.value("type", "") != "ok") return Fail(resultError(r));
    noteTransaction(sql);
    json* result = resultOf(r);
    if (result == nullptr || !result->contains("affected_row_count")) return int64_t{-1};
    const json& n = (*result)["affected_row_count"];
    return n.is_number_integer() ? n.get<int64_t>() : int64_t{-1};
  }

  Status ping(const Context& ctx) override {
    VANTEL_TRY(pipelineAnswer a, pipeline(ctx, {executeRequest("SELECT 1", {})}, kDefaultMaxBytes));
    if (a.results.empty() || a.results[0].value("type", "") != "ok") {
      return Fail(tagged(errConnectionLost, driverError("the libSQL server did not answer")));
    }
    return Ok();
  }

  void interrupt() override {
    interrupted_.store(true, std::memory_order_release);
    std::lock_guard lock(mu_);
    if (cancel_) cancel_();
  }
  void clearInterrupt() override { interrupted_.store(false, std::memory_order_release); }

 private:
  HttpRequest request(std::string body) const {
    HttpRequest req;
    req.method = "POST";
    req.url = endpoint_;
    req.headers.push_back({"Content-Type", "application/json"});
    if (!token_.empty()) req.headers.push_back({"Authorization", "Bearer " + token_});
    req.body = std::move(body);
    return req;
  }

  static json* resultOf(json& okResult) {
    if (!okResult.contains("response") || !okResult["response"].is_object()) return nullptr;
    json& response = okResult["response"];
    if (!response.contains("result") || !response["result"].is_object()) return nullptr;
    return &response["result"];
  }

  // A wrapper whose BEGIN failed ran the statement outside it; one whose ROLLBACK failed left a
  // transaction open on the stream. Either way the stream is not trusted again.
  Status checkWrapper(const pipelineAnswer& a) {
    const bool begun = !a.results.empty() && a.results[0].value("type", "") == "ok";
    const bool undone = a.results.size() >= 3 && a.results[2].value("type", "") == "ok";
    if (begun && (undone || a.cut)) return Ok();
    broken_ = true;
    if (!begun && !a.results.empty()) return Fail(resultError(a.results[0]));
    if (a.results.size() >= 3) return Fail(tagged(errConnectionLost, resultError(a.results[2])));
    return Fail(tagged(errConnectionLost, driverError("the libSQL read was not rolled back")));
  }

  // Follows the transaction a statement opens or ends. SAVEPOINT outside a transaction begins
  // one that RELEASE of that (outermost) savepoint ends, so savepoints are kept by name.
  void noteTransaction(std::string_view sql) {
    auto tokens = sqlTokens(sql, sqlDialect::sqlite);
    if (!tokens || tokens->empty()) return;
    auto word = [&](size_t i) { return i < tokens->size() ? (*tokens)[i].text : std::string(); };
    // A savepoint's name: a word as typed upper-cased, or a quoted name as written.
    auto name = [&](size_t i) {
      if (i >= tokens->size()) return std::string();
      const sqlToken& t = (*tokens)[i];
      return t.text.empty() ? std::string(sql.substr(t.start, t.end - t.start)) : t.text;
    };
    const std::string w = word(0);
    if (w == "BEGIN") {
      begun_ = true;
    } else if (w == "SAVEPOINT") {
      savepoints_.push_back(name(1));
    } else if (w == "COMMIT" || w == "END" ||
               (w == "ROLLBACK" && word(1) != "TO" && word(2) != "TO")) {
      begun_ = false;
      savepoints_.clear();
    } else if (w == "RELEASE" || w == "ROLLBACK") {
      // RELEASE ends the savepoint and every later one; ROLLBACK TO keeps the savepoint.
      size_t at = w == "RELEASE" ? 1 : (word(1) == "TO" ? 2 : 3);
      if (word(at) == "SAVEPOINT") ++at;
      const std::string n = name(at);
      for (size_t i = savepoints_.size(); i-- > 0;) {
        if (savepoints_[i] != n) continue;
        savepoints_.resize(w == "RELEASE" ? i : i + 1);
        break;
      }
    }
    inTx_ = begun_ || !savepoints_.empty();
  }

  // Sends one pipeline on the connection's stream and reads its answer up to `cap` bytes.
  Result<pipelineAnswer> pipeline(const Context& parent, std::vector<json> requests, size_t cap) {
    if (broken_) return Fail(tagged(errConnectionLost, driverError("the libSQL stream ended")));
    auto [ctx, cancel] = WithCancel(parent);
    {
      std::lock_guard lock(mu_);
      cancel_ = cancel;
    }
    struct clearCancel {
      libsqlConn* c;
      ~clearCancel() {
        std::lock_guard lock(c->mu_);
        c->cancel_ = nullptr;
      }
    } clear{this};
    if (interrupted_.load(std::memory_order_acquire)) return Fail(errInterrupted);
    json body = {{"baton", baton_.empty() ? json(nullptr) : json(baton_)},
                 {"requests", json(std::move(requests))}};
    std::string answer;
    bool cut = false;
    HttpStreamHandlers handlers;
    handlers.on_chunk = [&](std::string_view chunk) -> Status {
      if (answer.size() + chunk.size() > cap) {
        answer.append(chunk.substr(0, cap - answer.size()));
        cut = true;
        return Fail(errAnswerCap);
      }
      answer.append(chunk);
      return Ok();
    };
    auto head = HttpClient(options_).Stream(ctx, request(body.dump()), handlers);
    if (!head && !cut) return Fail(transferError(std::move(head).error()));
    if (head) VANTEL_TRY_STATUS(checkStatus(head->status, answer));
    return readAnswer(answer, cut);
  }

  Error transferError(Error e) {
    if (interrupted_.load(std::memory_order_acquire)) {
      // The aborted transfer may have left the server mid-answer, so the stream is not reused:
      // the next request opens a fresh one (and a transaction on the old one is lost with it).
      abandonStream();
      return Error::Of(errInterrupted);
    }
    if (e.Is(kHttpCertificate)) return tagged(errTLSUntrusted, std::move(e));
    if (e.Is(kHttpTimeout)) return tagged(errConnectTimeout, std::move(e));
    if (e.Is(kCanceled) || e.Is(kDeadlineExceeded)) return e;
    broken_ = true;
    return tagged(errNetwork, std::move(e));
  }

  void abandonStream() {
    if (inTx_) broken_ = true;
    baton_.clear();
  }

  Status checkStatus(int status, const std::string& answer) {
    if (status == 200) return Ok();
    if (status == 401 || status == 403) {
      return Fail(tagged(errAuthFailed, driverError(fmt::format("HTTP {}", status))));
    }
    // An unknown or expired baton: the server has dropped the stream and what it held.
    broken_ = true;
    json e = json::parse(answer, nullptr, false);
    std::string message = e.is_object() && e.contains("message") && e["message"].is_string()
                              ? e["message"].get<std::string>()
                              : fmt::format("the libSQL server answered HTTP {}", status);
    if (status == 400 && !baton_.empty())
      return Fail(tagged(errConnectionLost, driverError(message)));
    return Fail(driverError(std::move(message)));
  }

  Result<pipelineAnswer> readAnswer(const std::string& answer, bool cut) {
    json doc = json::parse(answer, nullptr, false);
    if (doc.is_discarded() && cut) {
      if (auto closed = closeCutJSON(answer)) doc = json::parse(*closed, nullptr, false);
    }
    if (!doc.is_object()) {
      broken_ = true;
      return Fail(driverError("the libSQL server sent an answer that is not a pipeline result"));
    }
    if (doc.contains("baton") && doc["baton"].is_string()) {
      baton_ = doc["baton"].get<std::string>();
    } else {
      // A closed stream (or a cut before the baton) loses any transaction it held.
      if (inTx_ || cut) broken_ = true;
      baton_.clear();
    }
    pipelineAnswer a;
    a.cut = cut;
    if (doc.contains("results") && doc["results"].is_array()) a.results = std::move(doc["results"]);
    return a;
  }

  const std::string endpoint_;
  const std::string token_;
  const connRole role_;
  HttpClientOptions options_;
  std::string baton_;
  bool inTx_ = false;
  bool begun_ = false;                   // BEGIN opened the transaction
  std::vector<std::string> savepoints_;  // open savepoints, outermost first
  bool broken_ = false;
  std::atomic<bool> interrupted_{false};
  std::mutex mu_;  // guards cancel_
  CancelFunc cancel_;
};

class libsqlEngine final : public engineDriver {
 public:
  std::string_view dialect() const override { return "sqlite"; }

  Result<std::unique_ptr<driverConn>> connect(const Context& ctx,
                                              const connectTarget& target) override {
    VANTEL_TRY(connectionURL url, parseConnectionURL(target.url));
    const std::string tls = url.Option("tls").value_or("true");
    if (tls != "true" && tls != "false") {
      return Fail(connectionFailure("Database connection", "choose a TLS mode of this engine"));
    }
    if (tls == "false" && !loopbackHost(url.Host)) {
      return Fail(connectionFailure("Database connection", kLibsqlPlainRemote));
    }
    std::string host = url.Host.find(':') != std::string::npos ? "[" + url.Host + "]" : url.Host;
    if (!url.Port.empty()) host += ":" + url.Port;
    std::string endpoint = (tls == "true" ? "https://" : "http://") + host + "/v2/pipeline";
    auto conn = std::make_unique<libsqlConn>(std::move(endpoint),
                                             url.HasPassword ? url.Password : std::string(),
                                             target.connectTimeout, target.role);
    auto [octx, cancel] =
        WithTimeout(ctx, target.connectTimeout > Duration::zero() ? target.connectTimeout
                                                                  : std::chrono::seconds(5));
    VANTEL_TRY_STATUS(conn->open(octx));
    return std::unique_ptr<driverConn>(std::move(conn));
  }
};

}  // namespace

engineDriver& libsqlDriver() {
  static libsqlEngine engine;
  return engine;
}

}  // namespace vantel::db
