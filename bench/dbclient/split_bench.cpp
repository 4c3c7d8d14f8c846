// Script splitting at the size limits: splitStatements over a 32 MiB script of 100,000
// statements against sqlite3_complete scanning the same text, the splitter over 200 MB dumps as
// mariadb-dump and pg_dump write them against the same scan, and the splitter's working memory
// for a 32 MiB and a 1 MiB script (it should follow the tokens the splitter must still read, at
// most the longest statement, never the script).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "dbclient/sql/script_split.h"

namespace {

// Live and peak heap bytes, counted by the replaced global allocation functions below.
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

void noteAlloc(void* p) {
  if (p == nullptr) return;
  const long long now = gLive += static_cast<long long>(malloc_usable_size(p));
  long long peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
}

// One statement of exactly 335 bytes: a string with a semicolon, a comment, a quoted name.
std::string statement(int i) {
  std::string s =
      "INSERT INTO \"items\" (id, name, note) VALUES (" + std::to_string(i) + ", 'semi;colon', '";
  const std::string tail = "'); -- done; next\n";
  s.append(335 - s.size() - tail.size(), 'x');
  return s + tail;
}

std::string script(int statements) {
  std::string out;
  out.reserve(static_cast<size_t>(statements) * 335);
  for (int i = 0; i < statements; ++i) out += statement(i);
  return out;
}

const std::string& bigScript() {
  static const std::string s = script(100'000);  // 33,500,000 bytes, under 32 MiB
  return s;
}

void BM_SplitStatements32MiB(benchmark::State& state) {
  const std::string& text = bigScript();
  for (auto _ : state) {
    auto spans = vantel::db::splitStatements(text, "sqlite");
    if (!spans || spans->spans.size() != 100'000) state.SkipWithError("split failed");
    benchmark::DoNotOptimize(spans);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitStatements32MiB)->Unit(benchmark::kMillisecond);

// The whole Run All preparation: split, then classify every statement.
void BM_SplitScript32MiB(benchmark::State& state) {
  const std::string& text = bigScript();
  for (auto _ : state) {
    auto statements = vantel::db::SplitScript(text, "sqlite", 0, 0);
    if (!statements || statements->size() != 100'000) state.SkipWithError("split failed");
    benchmark::DoNotOptimize(statements);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitScript32MiB)->Unit(benchmark::kMillisecond);

void BM_SQLiteComplete32MiB(benchmark::State& state) {
  const std::string& text = bigScript();
  for (auto _ : state) benchmark::DoNotOptimize(sqlite3_complete(text.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SQLiteComplete32MiB)->Unit(benchmark::kMillisecond);

// Working memory of one split: peak heap during the call minus the heap the returned spans
// hold (what remains is the token window plus the span list's last reallocation), and the most
// tokens the window held at once.
void measureSplit(benchmark::State& state, const std::string& text) {
  long long working = 0;
  size_t window = 0;
  for (auto _ : state) {
    const long long before = gLive.load();
    gPeak = before;
    std::optional<vantel::Result<std::vector<vantel::db::span>>> spans;
    {
      vantel::db::sqlLexer lexer(text, vantel::db::sqlDialect::sqlite);
      vantel::db::tokenSource source(lexer);
      spans = vantel::db::splitTokens(text, vantel::db::sqlDialect::sqlite, source);
      window = source.peak();
    }
    const long long held = gLive.load() - before;  // the returned spans alone
    working = gPeak.load() - before - held;
    benchmark::DoNotOptimize(spans);
  }
  state.counters["script_bytes"] = static_cast<double>(text.size());
  state.counters["working_bytes"] = static_cast<double>(working);
  state.counters["window_tokens"] = static_cast<double>(window);
}

// Scripts of equal statements: 100,000 (32 MiB) and 3,130 (1 MiB).
void BM_SplitMemory(benchmark::State& state) {
  measureSplit(state, script(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_SplitMemory)->Arg(100'000)->Arg(3'130)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 1 MiB script whose first statement has about `range(0)` tokens. The window holds only the
// tokens the splitter reads one by one (those of a plain statement after its first word are
// passed), so it stays small for a long SELECT list.
void BM_SplitMemoryLongest(benchmark::State& state) {
  std::string text = "SELECT 1";
  for (int i = 1; i < state.range(0) / 2; ++i) text += ",1";
  text += ";\n";
  while (text.size() + 335 <= 1'048'576) text += statement(static_cast<int>(text.size()));
  measureSplit(state, text);
}
BENCHMARK(BM_SplitMemoryLongest)
    ->Arg(1'000)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Dumps of about 200 MB as the engines' own dump tools write them. The MariaDB one: the sandbox
// line, executable-comment SET lines, and per table its DDL with a COMMENT holding ';', extended
// INSERTs of about 1 MB, and a trigger between DELIMITER ;; lines in executable comments.
constexpr size_t kDumpBytes = 200'000'000;

std::string mariadbRow(size_t id) {
  return "(" + std::to_string(id) + ",'semi;colon','it\\'s /* not */ a -- note'," +
         std::to_string(id * 7 % 1000) + ".25,'2026-12-28 14:00:00')";
}

std::string mariadbDump() {
  std::string out = "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump 10.19\n";
  out +=
      "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
      "/*!40101 SET NAMES utf8mb4 */;\n/*!40103 SET TIME_ZONE='+00:00' */;\n";
  out.reserve(kDumpBytes + 4'000'000);
  size_t id = 0;
  for (int table = 0; out.size() < kDumpBytes; ++table) {
    const std::string name = "`items" + std::to_string(table) + "`";
    out += "DROP TABLE IF EXISTS " + name + ";\n";
    out += "CREATE TABLE " + name +
           " (\n  `id` int(11) NOT NULL,\n  `name` varchar(40) DEFAULT NULL COMMENT 'a;b',\n"
           "  `note` text,\n  `price` decimal(10,2),\n  `at` datetime,\n  PRIMARY KEY (`id`)\n"
           ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n";
    out += "LOCK TABLES " + name + " WRITE;\n/*!40000 ALTER TABLE " + name + " DISABLE KEYS */;\n";
    for (int insert = 0; insert < 10 && out.size() < kDumpBytes; ++insert) {
      out += "INSERT INTO " + name + " VALUES ";
      const size_t begin = out.size();
      for (bool first = true; out.size() - begin < 1'000'000; first = false)
        out += (first ? "" : ",") + mariadbRow(++id);
      out += ";\n";
    }
    out += "/*!40000 ALTER TABLE " + name + " ENABLE KEYS */;\nUNLOCK TABLES;\n";
    out +=
        "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER "
        "`bi" +
        std::to_string(table) + "` BEFORE INSERT ON " + name +
        " FOR EACH ROW BEGIN\n  SET NEW.note = CONCAT(NEW.note, ';');\nEND */;;\nDELIMITER ;\n";
  }
  return out;
}

// The PostgreSQL one, as pg_dump --inserts writes it: the \restrict line, SET lines, a function
// with a $$ body and one with a $tag$ body, a table, a comment holding ';', one INSERT a row.
std::string postgresDump() {
  std::string out = "\\restrict 8tQ0dLZJ9wJ3rWcX\n-- PostgreSQL database dump\n";
  out +=
      "SET statement_timeout = 0;\nSET client_encoding = 'UTF8';\n"
      "SELECT pg_catalog.set_config('search_path', '', false);\n";
  out +=
      "CREATE FUNCTION public.bump(x integer) RETURNS integer\n    LANGUAGE plpgsql\n"
      "    AS $$ BEGIN RETURN x + 1; END; $$;\n";
  out +=
      "CREATE FUNCTION public.note() RETURNS text\n    LANGUAGE sql\n"
      "    AS $body$ SELECT 'a;b'::text; $body$;\n";
  out +=
      "CREATE TABLE public.items (\n    id integer NOT NULL,\n    name text,\n"
      "    price numeric(10,2),\n    at timestamp without time zone\n);\n";
  out += "COMMENT ON TABLE public.items IS 'rows; and more';\n";
  out.reserve(kDumpBytes + 1'000);
  for (size_t id = 1; out.size() < kDumpBytes; ++id)
    out += "INSERT INTO public.items VALUES (" + std::to_string(id) + ", 'semi;colon it''s', " +
           std::to_string(id * 7 % 1000) + ".25, '2026-12-28 14:00:00');\n";
  out += "\\unrestrict 8tQ0dLZJ9wJ3rWcX\n";
  return out;
}

const std::string& dump(int engine) {
  static const std::string mariadb = mariadbDump(), postgres = postgresDump();
  return engine == 0 ? mariadb : postgres;
}

// The splitter over the whole dump (splitStatements stops at 32 MiB; the splitter proper, as
// the restore and the statement window run it, does not): pieces found and bytes covered.
void BM_SplitDump200MB(benchmark::State& state) {
  const int engine = static_cast<int>(state.range(0));
  const std::string& text = dump(engine);
  const auto dialect =
      engine == 0 ? vantel::db::sqlDialect::mysql : vantel::db::sqlDialect::postgres;
  size_t pieces = 0, covered = 0;
  for (auto _ : state) {
    vantel::db::sqlLexer lexer(text, dialect);
    vantel::db::tokenSource source(lexer);
    auto spans = vantel::db::splitTokens(text, dialect, source);
    if (!spans) {
      state.SkipWithError(spans.error().message().c_str());
      break;
    }
    pieces = spans->size();
    covered = spans->empty() ? 0 : spans->back().stop;
    benchmark::DoNotOptimize(spans);
  }
  state.SetLabel(engine == 0 ? "mariadb-dump" : "pg_dump --inserts");
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["covered_bytes"] = static_cast<double>(covered);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitDump200MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The yardstick: sqlite3_complete scanning the same dump for a complete statement.
void BM_SQLiteCompleteDump200MB(benchmark::State& state) {
  const std::string& text = dump(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sqlite3_complete(text.c_str()));
  state.SetLabel(state.range(0) == 0 ? "mariadb-dump" : "pg_dump --inserts");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SQLiteCompleteDump200MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Counting replacements of the global allocation functions (malloc underneath, so the sizes can
// be read back with malloc_usable_size).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  noteAlloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  gLive -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

BENCHMARK_MAIN();
