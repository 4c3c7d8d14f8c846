/*
 * Splits a body that arrives in arbitrary chunks into lines and hands each one to the callback.
 * feed passes on a line that lies whole inside a chunk without copying it, and keeps only the
 * start of an unfinished line in pending_; finish flushes what is left there. Both go through
 * deliver, which applies the exact line limit.
 */
#include "sqlagent/providers/stream_lines.h"

#include <algorithm>

namespace vantel::agent {

streamLines::streamLines(LineFunc onLine, size_t maxLine, size_t maxBody)
    : onLine_(std::move(onLine)), maxLine_(maxLine), maxBody_(maxBody) {
  pending_.reserve(std::min(kStreamLineStart, maxLine_));
}

Status streamLines::deliver(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // With a limit of 10, a piece of 11 bytes gets past feed's check but fails here unless its last
  // byte was the carriage return.
  if (line.size() > maxLine_) return Fail(kLineTooLong);
  return onLine_(line);
}

Status streamLines::feed(std::string_view chunk) {
  // read_ never passes maxBody_, so the subtraction cannot wrap. A chunk of exactly room bytes is
  // not a cut.
  const size_t room = maxBody_ - read_;
  const bool cut = chunk.size() > room;
  if (cut) chunk = chunk.substr(0, room);
  read_ += chunk.size();
  while (!chunk.empty()) {
    const size_t end = chunk.find('\n');
    const std::string_view piece = chunk.substr(0, end);
    // One byte over the limit may still be the carriage return before the line feed.
    if (pending_.size() + piece.size() > maxLine_ + 1) return Fail(kLineTooLong);
    if (end == std::string_view::npos) {
      pending_.append(piece);
      break;
    }
    if (pending_.empty()) {
      VANTEL_TRY_STATUS(deliver(piece));
    } else {
      pending_.append(piece);
      VANTEL_TRY_STATUS(deliver(pending_));
      pending_.clear();
    }
    chunk.remove_prefix(end + 1);
  }
  return cut ? Status(Fail(kStreamCut)) : Ok();
}

Status streamLines::finish() {
  if (pending_.empty()) return Ok();
  std::string last = std::move(pending_);
  pending_.clear();
  return deliver(last);
}

}  // namespace vantel::agent
