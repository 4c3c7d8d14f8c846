// Throughput of the engines served by the loopback protocol peers: 100,000 rows of 8 columns
// read through a session (one read at the largest row limit). SQL Server through the TDS peer
// against FreeTDS's own bsqldb reading the same answer with its output discarded; libSQL through
// the Hrana HTTP peer against the SQLite driver reading the peer's file directly (what the
// protocol costs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <string_view>

#include "dbclient/core/client.h"
#include "dbclient/core/session.h"
#include "fixtures/libsql_peer.h"
#include "fixtures/tds_peer.h"
#include "support/test_env.h"

extern char** environ;

namespace {

using namespace vantel;
using namespace vantel::db;
using namespace vantel::fixtures;

constexpr int kRows = 100'000;

// Reads every row of `sql` on a fresh read session of `locator`; the rows read.
int64_t readAll(benchmark::State& state, const std::string& locator, const std::string& sql) {
  Config c;
  c.Path = locator;
  c.Timeout = std::chrono::seconds(300);
  auto client = Client::Open(Context::Background(), c);
  if (!client) {
    state.SkipWithError(client.error().message().c_str());
    return 0;
  }
  auto session = (*client)->openSession(Context::Background(), false);
  if (!session) {
    state.SkipWithError(session.error().message().c_str());
    return 0;
  }
  int64_t rows = 0;
  for (auto _ : state) {
    Statement st;
    st.SQL = sql;
    st.Limit = kMaxRowLimit;
    st.MaxBytes = int64_t{1} << 30;
    auto r = (*session)->query(
        Context::Background(), false, Duration::zero(),
        [&](const Context&, const Event& e) {
          rows += static_cast<int64_t>(e.Rows.size());
          return Ok();
        },
        st);
    if (!r) state.SkipWithError(r.error().message().c_str());
  }
  (void)(*session)->Close();
  (void)(*client)->Close();
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  return rows;
}

TdsReply wideReply() {
  TdsReply reply;
  reply.results.push_back(TdsResultSet{.columns = {{"i", TdsType::kInt},
                                                   {"big", TdsType::kBigInt},
                                                   {"dec", TdsType::kDecimal, 12, 2},
                                                   {"name", TdsType::kNVarChar},
                                                   {"raw", TdsType::kVarBinary},
                                                   {"flag", TdsType::kBit},
                                                   {"ratio", TdsType::kFloat},
                                                   {"label", TdsType::kNVarChar}},
                                       .rows = {},
                                       .generate = [](std::size_t i) -> TdsRow {
                                         return {std::to_string(i),
                                                 std::to_string(i * 7919),
                                                 fmt::format("{}.25", i),
                                                 "row " + std::to_string(i),
                                                 std::string("\x01\xab"),
                                                 std::to_string(i % 2),
                                                 "0.5",
                                                 "label " + std::to_string(i)};
                                       },
                                       .generated_rows = kRows});
  return reply;
}

void BM_SqlServerSession(benchmark::State& state) {
  TdsPeer peer;
  peer.AddReply("SELECT * FROM wide", wideReply());
  peer.Start();
  readAll(state, fmt::format("sqlserver://sa:secret@127.0.0.1:{}/?encrypt=disable", peer.port()),
          "SELECT * FROM wide");
}
BENCHMARK(BM_SqlServerSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// FreeTDS's bsqldb on the same answer, its output discarded.
void BM_Bsqldb(benchmark::State& state) {
  TdsPeer peer;
  peer.AddReply("SELECT * FROM wide", wideReply());
  peer.Start();
  vantel::testing::TempDir dir;
  const std::string conf = (dir.path() / "freetds.conf").string();
  const std::string input = (dir.path() / "query.sql").string();
  std::ofstream(conf) << fmt::format(
      "[peer]\n\thost = 127.0.0.1\n\tport = {}\n\ttds version = 7.4\n\tencryption = off\n"
      "\tclient charset = UTF-8\n",
      peer.port());
  std::ofstream(input) << "SELECT * FROM wide\n";
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!std::string_view(*e).starts_with("FREETDSCONF=")) envs.emplace_back(*e);
  }
  envs.push_back("FREETDSCONF=" + conf);
  for (auto _ : state) {
    std::vector<std::string> argv = {"bsqldb", "-S", "peer", "-U", "sa", "-P", "secret"};
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "bsqldb", &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc == 0) waitpid(pid, &status, 0);
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("bsqldb failed");
    }
  }
  state.counters["rows_per_s"] =
      benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Bsqldb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer's file with 100,000 rows of 8 columns.
void fillWide(LibsqlPeer& peer) {
  peer.Exec(
      "CREATE TABLE wide (i INTEGER, big INTEGER, dec REAL, name TEXT, raw BLOB, flag INTEGER, "
      "ratio REAL, label TEXT);"
      "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < 99999) "
      "INSERT INTO wide SELECT x, x * 7919, x + 0.25, 'row ' || x, x'01ab', x % 2, 0.5, "
      "'label ' || x FROM c;");
}

void BM_LibsqlSession(benchmark::State& state) {
  LibsqlPeer peer;
  peer.Start();
  fillWide(peer);
  readAll(state, fmt::format("libsql://u:test-token@127.0.0.1:{}?tls=false", peer.port()),
          "SELECT * FROM wide");
}
BENCHMARK(BM_LibsqlSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SqliteFileSession(benchmark::State& state) {
  LibsqlPeer peer;
  fillWide(peer);
  readAll(state, peer.database_file().string(), "SELECT * FROM wide");
}
BENCHMARK(BM_SqliteFileSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
