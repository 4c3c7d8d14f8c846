// The tool loop of the HTTP model providers: runTurn (declared with the stepper seam) asks the
// model, runs its tool calls through the toolbox, keeps the tool output the conversation carries
// within a byte budget, and retries failed requests that the service marks as transient.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "sqlagent/providers/provider.h"
#include "sqlagent/records.h"

namespace vantel::agent {

// Model requests one turn makes at most.
inline constexpr int kTurnRequests = 40;
// Retries after a first failed request, and the longest wait a server may ask for.
inline constexpr int kRequestRetries = 3;
inline constexpr Duration kLongestRetryWait = std::chrono::seconds(20);
// Bytes of a step's input that a compacted output keeps.
inline constexpr size_t kSummaryInputBytes = 300;

// One model request with fixed arguments.
using stepAttempt = std::function<std::expected<stepReply, stepFailure>()>;

// Runs the attempt, and again after a wait while it fails retryably: the server's Retry-After,
// else 1, 2 and 4 seconds; at most 3 retries, none when the wait would exceed 20 seconds or the
// context has ended. Each wait is announced as a Status "...; retrying in 7s". The error given
// back is the attempt's own, or the context's when it ends during a wait.
[[nodiscard]] Result<stepReply> withRetry(const Context& ctx, const UpdateFunc& update,
                                          const stepAttempt& attempt);

// The compact stand-in of a tool result of `bytes` bytes made by `step`: what ran, on what
// input, with what outcome, and that the rows were removed.
[[nodiscard]] std::string compactSummary(size_t bytes, const Step& step);

// Whether a result text of Call is a tool error: it starts with {"error", or it is a JSON
// object whose "error" member (any letter case) is a non-empty string.
[[nodiscard]] bool isToolErrorResult(std::string_view text);

}  // namespace vantel::agent
