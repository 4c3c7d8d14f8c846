// The shared set-up of the benchmarks that read through `Workspace::Execute`: the connect,
// and an emit that keeps nothing, so only the read itself is measured.
#pragma once

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "dbclient/core/workspace.h"

namespace vantel::bench {

// Connects `w`; on failure the benchmark is skipped with the workspace's error and false returned.
inline bool ConnectOrSkip(benchmark::State& state, db::Workspace& w, const db::Request& connect) {
  auto r = w.Execute(Context::Background(), nullptr, connect);
  if (r.Error.empty()) return true;
  state.SkipWithError(r.Error.c_str());
  return false;
}

// Touches each batch so the read is not optimised away, and keeps none of it.
inline db::EmitFunc DiscardRows() {
  return [](const Context&, uint64_t, std::string_view, int, const std::vector<db::Column>&,
            const std::vector<db::Row>& rows) {
    benchmark::DoNotOptimize(rows.data());
    return Ok();
  };
}

}  // namespace vantel::bench
