// The join path tool: the shortest chain of declared foreign keys between two tables, with ready
// ON conditions. One metadata read, one in-memory breadth-first search; no table rows are read.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/catalog/references.h"
#include "sqlagent/analysis.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

// Keys a path may cross at most.
constexpr int kMaxHops = 5;

// One direction of a declared key: columns of `from` paired by position with those of `to`.
struct joinEdge {
  identityKey from;
  identityKey to;
  // Both lists hold column names separated by commas, in the key's order; they are split only when
  // a hop of the found path is written out.
  std::string fromCols;
  std::string toCols;
};

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one empty part. That
// keeps the positions of the two lists of a key aligned.
std::vector<std::string_view> splitCommas(std::string_view text) {
  std::vector<std::string_view> out;
  while (true) {
    const size_t comma = text.find(',');
    out.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

toolValue Toolbox::joinPath(const Context& ctx, std::string_view from, std::string_view to,
                            Step& step) {
  step.Input = std::string(from) + " to " + std::string(to);
  Result<db::TableIdentity> start = identity(ctx, from);
  if (!start) return failed(step, start.error().message());
  Result<db::TableIdentity> goal = identity(ctx, to);
  if (!goal) return failed(step, goal.error().message());
  // The search starts with the start table already reached, so equal tables would come out as a
  // found path with no joins.
  if (*start == *goal) return failed(step, "from and to are the same table");
  const db::Response keys = db::DeclaredForeignKeys(*w, ctx);
  if (!keys.Error.empty()) return failed(step, keys.Error);
  return shortestJoin(*start, *goal, catalog(ctx), keys, step);
}

toolValue Toolbox::shortestJoin(const db::TableIdentity& start, const db::TableIdentity& goal,
                                const db::Response& catalog, const db::Response& keys,
                                Step& step) const {
  const std::map<identityKey, std::string> names = catalogNames(catalog);
  std::map<identityKey, std::vector<joinEdge>> graph;
  for (size_t r = 0; r < keys.Rows.size(); ++r) {
    // Columns 0 and 1 of a row are the schema and table that hold the key, 2 and 3 those it refers
    // to, and 4 and 5 the column lists of the two sides.
    joinEdge e{{cellText(r, 0, keys), cellText(r, 1, keys)},
               {cellText(r, 2, keys), cellText(r, 3, keys)},
               cellText(r, 4, keys),
               cellText(r, 5, keys)};
    // A key is dropped when either end is denied, so a denied table can't appear even as a middle
    // hop.
    if (privacy.denied(e.from.first, e.from.second) || privacy.denied(e.to.first, e.to.second)) {
      continue;
    }
    // The forward edge first, so a self-referencing key keeps its rows' order in one list.
    joinEdge back{e.to, e.from, e.toCols, e.fromCols};
    // The reverse edge was copied from e above, so e may be moved away only now.
    graph[e.from].push_back(std::move(e));
    graph[back.from].push_back(std::move(back));
  }

  const identityKey from{start.Schema, start.Name};
  const identityKey to{goal.Schema, goal.Name};
  // The map serves both as the set of reached tables and as the way back. Its pointers lead into
  // the vectors of graph, so graph must not change from here on. The null entry of the start ends
  // the walk back.
  std::map<identityKey, const joinEdge*> parent{{from, nullptr}};
  std::vector<identityKey> frontier{from};
  // Each pass crosses one more key, so a table five keys away is reached in the last pass, at
  // depth 4.
  for (int depth = 0; depth < kMaxHops && !frontier.empty(); ++depth) {
    std::vector<identityKey> next;
    for (const identityKey& table : frontier) {
      const auto it = graph.find(table);
      if (it == graph.end()) continue;
      for (const joinEdge& edge : it->second) {
        // Only the first arrival is recorded, and passes go by distance, so it lies on a shortest
        // path. Between two keys joining the same pair of tables, the one in the earlier row wins.
        if (parent.try_emplace(edge.to, &edge).second) next.push_back(edge.to);
      }
    }
    frontier = std::move(next);
  }

  if (!parent.contains(to)) {
    step.Summary = "no foreign-key path";
    return Json{{"found", false},
                {"note", fmt::format("No path of at most five declared foreign keys joins these "
                                     "tables ({} foreign keys visible). Columns may still relate "
                                     "without a declared key; check names with search_schema.",
                                     keys.Rows.size())}};
  }
  const auto nameOf = [&](const identityKey& table) {
    const auto it = names.find(table);
    return it != names.end() ? it->second : table.second;
  };
  std::vector<Json> hops;
  // The walk goes from the goal back to the start, so each hop is put in front. For A, B, C the
  // edge B to C comes first, then A to B goes before it, and A's null parent ends the loop.
  for (const joinEdge* edge = parent.at(to); edge != nullptr; edge = parent.at(edge->from)) {
    const std::vector<std::string_view> fromCols = splitCommas(edge->fromCols);
    const std::vector<std::string_view> toCols = splitCommas(edge->toCols);
    const std::string fromName = nameOf(edge->from);
    const std::string toName = nameOf(edge->to);
    std::vector<std::string> on;
    // A key of several columns gives one equality per position: "a,b" against "x,y" pairs a with x
    // and b with y, joined by AND.
    for (size_t k = 0; k < fromCols.size() && k < toCols.size(); ++k) {
      on.push_back(fmt::format("{}.{} = {}.{}", fromName, w->Quote(fromCols[k]), toName,
                               w->Quote(toCols[k])));
    }
    hops.insert(hops.begin(), Json{{"from", fromName},
                                   {"to", toName},
                                   {"on", fmt::format("{}", fmt::join(on, " AND "))}});
  }
  step.Summary = fmt::format("{} joins", hops.size());
  return Json{{"found", true},
              {"joins", hops},
              {"note",
               "Shortest path over declared foreign keys; a different path may fit the "
               "question better."}};
}

}  // namespace vantel::agent
