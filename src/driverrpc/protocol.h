// The engine plug-in protocol, as this host speaks it. A plug-in is a separate program; the host
// starts it with an argv array and an explicit environment and talks to it over its standard
// input (requests) and standard output (replies). Standard error is the plug-in's own log.
//
// Framing: every message is one frame (frame.h): a 4-byte big-endian length and a JSON object
// of at most 32 MiB. A frame over the limit, a body that is not a JSON object, a reply without a
// numeric "id", or the end of the output ends the plug-in connection (it is lost, and its
// process group is killed).
//
// Requests carry a number "id" (unique per connection, rising) and an "op":
//   {"id":1,"op":"open","protocol":1,"config":{"url","user","password","database","tls",
//                                              "timeout_ms"}}      first request, exactly once
//   {"id":2,"op":"ping"}
//   {"id":3,"op":"exec","sql":"...","args":[cell...]}                 a statement without rows
//   {"id":4,"op":"query","sql":"...","args":[cell...],"limit":n,"readOnly":true}
//                                                   rows, at most limit; "readOnly" (only when
//                                                   true) marks a read that must change nothing
//   A plug-in whose manifest entry does not say "transactions": false gets every read outside
//   the user's transaction between a begin and a rollback of its own.
//   {"id":5,"op":"begin"} {"op":"commit"} {"op":"rollback"}           the user's transaction
//   {"id":6,"op":"cancel","target":4}                                 stop request 4; no reply
//   {"id":7,"op":"close"}                                             then the host ends the group
// The password travels only in the open request: never in argv, the environment or a log.
//
// Replies carry the "id" of their request. Every request but cancel ends with exactly one final
// reply: {"id":n,"ok":true} (exec adds "affected"; open may add "dialect"), or for query
// {"id":n,"done":true,"affected":n}, or for any request
// {"id":n,"error":{"message":"...","auth":bool,"lost":bool}}. "auth" marks a refused sign-in;
// "lost" says the plug-in's own database connection is gone (the host then ends the plug-in, so
// the next request starts a fresh one). A query streams before its final reply:
// {"id":n,"columns":[column...]} opening each result set, then {"id":n,"rows":[[cell...]...]}.
// Replies to a cancelled or abandoned request are dropped by the host.
//
// Cells: {"kind","data","encoding","bytes","truncated"}: "kind" one of null, bool, int, uint,
// float, decimal, text, binary, temporal, json, opaque; "data" the value's text, or standard
// base64 with "encoding":"base64" when the bytes are binary or not UTF-8; "bytes" the full size;
// "truncated" only when true. Columns: {"name","database_type","nullable" (true, false or null),
// "length","precision","scale" (each left out when unknown)}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vantel::rpc {

inline constexpr int kProtocolVersion = 1;

// A value as the protocol carries it; Kind numbers as the database core's cells.
struct Cell {
  std::string Data;
  std::int32_t Bytes = 0;
  std::uint8_t Kind = 0;  // 0 null ... 6 text ... 10 opaque
  bool Truncated = false;
};

struct Column {
  std::string Name;
  std::string DatabaseType;
  std::optional<bool> Nullable;
  std::optional<std::int64_t> Length;
  std::optional<std::int64_t> Precision;
  std::optional<std::int64_t> Scale;
};

// What "open" hands the plug-in.
struct ConnectConfig {
  std::string URL;
  std::string User;
  std::string Password;
  std::string Database;
  std::string TLS;
  std::int64_t TimeoutMS = 0;
};

// The text form of a kind ("opaque" for any value above 10), and its reverse.
[[nodiscard]] std::string_view KindName(std::uint8_t kind);
[[nodiscard]] Result<std::uint8_t> ParseKind(std::string_view name);

[[nodiscard]] Json CellJSON(const Cell& cell);
[[nodiscard]] Result<Cell> DecodeCell(const Json& value);
[[nodiscard]] Json ColumnJSON(const Column& column);
[[nodiscard]] Result<Column> DecodeColumn(const Json& value);

// The "columns" member of a query's streamed reply (rows: reply_parser.h).
[[nodiscard]] Result<std::vector<Column>> DecodeColumns(const Json& value);

// A cell of kind text, int or null, for arguments.
[[nodiscard]] Cell TextCell(std::string text);
[[nodiscard]] Cell IntCell(std::int64_t v);
[[nodiscard]] Cell NullCell();

}  // namespace vantel::rpc
