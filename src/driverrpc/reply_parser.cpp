/*
 * Builds a Reply from the events of a JSON parser. Two modes share one handler: outside "rows",
 * stack_ holds the chain of open containers inside meta and values are stored under key_; inside
 * it, depth_ counts the nesting and a cell's members gather in a draft until the cell closes.
 * Broken JSON or a wrong top level stops the parse, while a broken row sets bad_rows and lets it
 * go on. ParseReply runs one handler over one body.
 */
#include "driverrpc/reply_parser.h"

#include <fmt/format.h>

#include "desktop/update/signed_envelope.h"

namespace vantel::rpc {
namespace {

// Each event returns true to go on and false to stop the parse.
class ReplySax : public nlohmann::json_sax<Json> {
 public:
  explicit ReplySax(Reply& out) : out_(out) {}

  bool null() override { return Value(Json(nullptr)); }
  bool boolean(bool v) override { return Value(Json(v)); }
  bool number_integer(number_integer_t v) override { return Value(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Value(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Value(Json(v)); }
  bool string(string_t& v) override { return Value(Json(std::move(v))); }
  bool binary(binary_t&) override { return Fail("a reply with binary data"); }

  bool start_object(std::size_t) override {
    if (depth_ > 0) return EnterRows(true);
    return Open(Json::object());
  }
  bool end_object() override {
    if (depth_ > 0) return LeaveRows();
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ > 0) return EnterRows(false);
    // Only a list under the top-level key "rows" switches to row mode. A nested "rows", or one
    // that is null or an object, lands in meta like other members.
    if (stack_.size() == 1 && key_ == "rows") {
      depth_ = 1;
      // A repeated "rows" member starts again with an empty list.
      out_.rows.emplace();
      return true;
    }
    return Open(Json::array());
  }
  bool end_array() override {
    if (depth_ > 0) return LeaveRows();
    stack_.pop_back();
    return true;
  }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Inside "rows": depth 1 is the list of rows, 2 a row (a list), 3 a cell (an object); values
  // belong only to cells, and nothing goes deeper.
  bool EnterRows(bool object) {
    // For [[{...}]] start_array has set depth 1, the inner list makes it 2 and adds a row, and the
    // object makes it 3 and starts a draft. A container inside a cell reaches 4 and is reported.
    ++depth_;
    if (depth_ == 2 && !object) {
      out_.rows->emplace_back();
    } else if (depth_ == 3 && object && in_row_) {
      cell_ = CellDraft{};
      in_cell_ = true;
    } else {
      BadRows(depth_ == 2 ? "a row that is not a list" : "a cell that is not a plain object");
    }
    in_row_ = depth_ == 2 && !object;
    return true;
  }

  bool LeaveRows() {
    // Tests the depth before it drops, so only the end of the cell itself stores the draft.
    if (depth_ == 3 && in_cell_) FinishCell();
    in_cell_ = false;
    --depth_;
    in_row_ = depth_ == 2;  // back in a row once a cell ends
    return true;
  }

  bool Open(Json container) {
    if (stack_.empty()) {
      if (!container.is_object()) return Fail("a reply that is not a JSON object");
      // meta is already an empty object, so the root needs no slot of its own.
      stack_.push_back(&out_.meta);
      return true;
    }
    Json* parent = stack_.back();
    // The pointers on stack_ stay valid because only the innermost open container grows; its
    // ancestors, which hold it, do not change until it closes.
    Json* slot = parent->is_object() ? &((*parent)[key_] = std::move(container))
                                     : &parent->emplace_back(std::move(container));
    stack_.push_back(slot);
    return true;
  }

  bool Value(Json v) {
    if (depth_ > 0) {
      if (depth_ == 3 && in_cell_) return CellMember(std::move(v));
      BadRows("a row or cell that is not a list or object");
      return true;
    }
    if (stack_.empty()) return Fail("a reply that is not a JSON object");
    Json* parent = stack_.back();
    if (parent->is_object()) {
      // The stack size limits this to the top level, so an "id" inside "error", say, is not taken
      // for the reply's. A text such as "7" leaves id at -1.
      if (stack_.size() == 1 && key_ == "id" && v.is_number_integer()) {
        out_.id = v.get<std::int64_t>();
      }
      (*parent)[key_] = std::move(v);
    } else {
      parent->push_back(std::move(v));
    }
    return true;
  }

  // Members may come in any order, so the flags record what was seen and FinishCell settles the
  // rest.
  struct CellDraft {
    Cell cell;
    bool has_kind = false;
    bool has_bytes = false;
    bool base64 = false;
  };

  // Unknown members are ignored, and a null "data" leaves the text empty.
  bool CellMember(Json v) {
    if (key_ == "kind") {
      // vantel::Fail is spelled out because the class's own Fail, which returns bool, hides it.
      auto kind = v.is_string()
                      ? ParseKind(v.get_ref<const std::string&>())
                      : Result<std::uint8_t>(vantel::Fail("a cell kind that is not a text"));
      if (!kind) return BadRows(kind.error().message());
      cell_.cell.Kind = *kind;
      cell_.has_kind = true;
    } else if (key_ == "data") {
      if (!v.is_string() && !v.is_null()) return BadRows("cell data that is not a string");
      if (v.is_string()) cell_.cell.Data = std::move(v.get_ref<std::string&>());
    } else if (key_ == "encoding") {
      if (!v.is_null() && v != "base64") return BadRows("an unknown cell encoding");
      cell_.base64 = !v.is_null();
    } else if (key_ == "bytes") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0 ||
          v.get<std::int64_t>() > INT32_MAX) {
        return BadRows("cell bytes that are not a size");
      }
      cell_.cell.Bytes = static_cast<std::int32_t>(v.get<std::int64_t>());
      cell_.has_bytes = true;
    } else if (key_ == "truncated") {
      if (!v.is_boolean()) return BadRows("a cell truncated flag that is not a boolean");
      cell_.cell.Truncated = v.get<bool>();
    }
    return true;
  }

  void FinishCell() {
    // Also protects back() below: in [{"a":{},"b":{}}] no row is ever added, yet the second inner
    // object starts a draft, because LeaveRows sets in_row_ from the depth alone.
    if (out_.bad_rows) return;
    if (!cell_.has_kind) {
      BadRows("a cell without a kind");
      return;
    }
    // Decoding waits for the end of the cell, since "encoding" may come before or after "data".
    if (cell_.base64) {
      auto raw = desktop::DecodeBase64(cell_.cell.Data);
      if (!raw) {
        BadRows("cell data that is not base64");
        return;
      }
      cell_.cell.Data = std::move(*raw);
    }
    // Without "bytes" the decoded length counts, so "aGk=" gives 2.
    if (!cell_.has_bytes) cell_.cell.Bytes = static_cast<std::int32_t>(cell_.cell.Data.size());
    out_.rows->back().push_back(std::move(cell_.cell));
  }

  // Rows that break the cell rules are reported, but the frame is still read to its end so that
  // the JSON itself is checked.
  bool BadRows(std::string what) {
    // The first problem is kept; later ones are often only its consequences.
    if (!out_.bad_rows) out_.bad_rows = Error(fmt::format("the engine plug-in sent {}", what));
    return true;
  }

  bool Fail(std::string what) {
    error_ = std::move(what);
    return false;
  }

  Reply& out_;
  std::vector<Json*> stack_;
  // One key is enough: the parser reports a key directly before its value, so a nested object may
  // overwrite it.
  std::string key_;
  int depth_ = 0;  // within "rows"; 0 outside
  bool in_row_ = false;
  bool in_cell_ = false;
  CellDraft cell_;
  std::string error_;
};

}  // namespace

Result<Reply> ParseReply(std::string_view body) {
  Reply out;
  ReplySax sax(out);
  // The parser is strict by default, so text after the closing brace also fails the reply.
  const bool ok = Json::sax_parse(body.begin(), body.end(), &sax);
  if (!ok) return Fail(sax.error().empty() ? "the reply is not valid JSON" : sax.error());
  return out;
}

}  // namespace vantel::rpc
