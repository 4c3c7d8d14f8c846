/*
 * Drives one turn as a loop: each model request goes through withRetry, the tool calls in the
 * reply run in order through the toolbox, and their outputs go to the stepper and into a list kept
 * for the whole turn. Both hold the same shared output objects, so when compact shortens an old
 * output in that list, the objects handed to the stepper change too. The loop ends with a reply
 * that asks for no tools, with a toolbox that has stopped, or with the request limit.
 */
#include "sqlagent/turn.h"

#include <fmt/format.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/json.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr std::string_view kTryAgain = "; try again shortly";

// The tool name without a prefix ending in "." or "/".
std::string_view bareName(std::string_view name) {
  const size_t cut = name.find_last_of("./");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Replaces older outputs by their summaries, oldest first, until `carried` fits the budget. The
// newest output that is not an error, or the first of the turn when every later one is, stays.
void compact(const std::vector<toolOutputRef>& outputs, size_t& carried, size_t budget) {
  // With no outputs, size() - 1 below would wrap around.
  if (outputs.empty()) return;
  size_t kept = outputs.size() - 1;
  while (kept > 0 && outputs[kept]->error) --kept;
  // With a budget of 100, outputs of 80, 60 and 50 bytes and summaries of 10 bytes each, carried
  // goes from 190 to 120 to 70 and the third output is untouched. The total can stay above the
  // budget when the kept output alone exceeds it.
  for (size_t i = 0; i < outputs.size() && carried > budget; ++i) {
    toolOutput& out = *outputs[i];
    // An output already compacted is not counted twice, and a summary that is no shorter is not
    // used, so the unsigned subtraction below cannot wrap.
    if (i == kept || out.text == out.summary || out.summary.size() >= out.text.size()) continue;
    carried -= out.text.size() - out.summary.size();
    out.text = out.summary;
  }
}

}  // namespace

Result<stepReply> withRetry(const Context& ctx, const UpdateFunc& update,
                            const stepAttempt& attempt) {
  // The loop has no bound of its own: the check on n below ends it, after four attempts at most.
  for (int n = 0;; ++n) {
    std::expected<stepReply, stepFailure> got = attempt();
    if (got) return std::move(*got);
    stepFailure& failure = got.error();
    if (!failure.retryable || n == kRequestRetries || ctx.IsDone()) {
      return Fail(std::move(failure.err));
    }
    // n is at most 2 here because the check above returns at 3, so the shift gives 1, 2 or 4
    // seconds.
    const Duration wait = failure.after > Duration::zero()
                              ? failure.after
                              : Duration(std::chrono::seconds(int64_t{1} << n));
    if (wait > kLongestRetryWait) return Fail(std::move(failure.err));
    std::string_view said = failure.err.message();
    // Without this the status would give two pieces of advice at once, "try again shortly" and
    // "retrying in 2s".
    if (said.ends_with(kTryAgain)) said.remove_suffix(kTryAgain.size());
    Update u;
    u.Status = fmt::format("{}; retrying in {}s", said,
                           std::chrono::round<std::chrono::seconds>(wait).count());
    VANTEL_TRY_STATUS(update(u));
    VANTEL_TRY_STATUS(SleepFor(ctx, wait));
  }
}

std::string compactSummary(size_t bytes, const Step& step) {
  // White space is collapsed before the cut, so indentation in a long statement does not use up
  // the kept bytes.
  const std::string input = cutMarked(collapseSpace(step.Input), kSummaryInputBytes);
  return GoJSON(Json{{"compacted", fmt::format("{}({}): {}", step.Tool, input, step.Summary)},
                     {"note", fmt::format("This {}-byte result was removed to keep the "
                                          "conversation small; call the tool again if you need "
                                          "its rows.",
                                          bytes)}});
}

bool isToolErrorResult(std::string_view text) {
  if (text.starts_with(R"({"error")")) return true;
  // Parsing does not throw: malformed text gives a discarded value, which is not an object and so
  // not an error.
  const Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) return false;
  std::string error;
  for (const auto& [key, value] : parsed.items()) {
    if (lowerText(key) != "error" || value.is_null()) continue;
    if (!value.is_string()) return false;
    error = value.get<std::string>();
  }
  return !error.empty();
}

Result<std::string> runTurn(const Context& ctx, stepper& s, Toolbox* toolbox, size_t budget,
                            const UpdateFunc& update) {
  // Without a toolbox the first request is already the last one, and its reply is returned even if
  // it holds calls.
  bool stopped = toolbox == nullptr;
  std::string answer;
  std::vector<toolOutputRef> outputs;
  size_t carried = 0;  // bytes of tool output the history holds now
  for (int n = 0; n < kTurnRequests; ++n) {
    const bool last = n == kTurnRequests - 1 || stopped;
    VANTEL_TRY(stepReply reply, withRetry(ctx, update, [&] { return s.step(ctx, last, update); }));
    const std::string_view text = trimSpace(reply.text);
    if (!text.empty()) {
      if (!answer.empty()) answer += "\n\n";
      answer += text;
    }
    if (reply.calls.empty() || toolbox == nullptr) return answer;
    // The toolbox had stopped before this request, yet the model asked for tools again. Text in
    // this reply is still accepted as the end of the answer; a reply with calls alone fails the
    // turn.
    if (stopped && !toolbox->stop.empty()) {
      if (!text.empty()) return answer;
      return Fail(fmt::format(
          "the agent kept calling tools after its {}-tool-call limit or a repeated failure; "
          "narrow the question",
          toolbox->limit));
    }
    if (n == kTurnRequests - 1) {
      return Fail(
          fmt::format("the agent made {} model requests without finishing; narrow the "
                      "question",
                      kTurnRequests));
    }
    if (!text.empty()) {
      Update u;
      u.Delta = "\n\n";
      VANTEL_TRY_STATUS(update(u));
    }
    std::vector<toolOutputRef> made;
    made.reserve(reply.calls.size());
    for (const toolCall& call : reply.calls) {
      std::string_view arguments = call.Arguments;
      // The toolbox gets an empty object when the model sends blank or null arguments.
      if (trimSpace(arguments).empty() || arguments == "null") arguments = "{}";
      VANTEL_TRY(std::string result, toolbox->Call(ctx, bareName(call.Name), arguments));
      auto out = std::make_shared<toolOutput>();
      out->error = isToolErrorResult(result);
      // The size must be read before the result is moved below, and toolbox->last before the next
      // call in this loop.
      out->summary = compactSummary(result.size(), toolbox->last);
      carried += result.size();
      out->text = std::move(result);
      made.push_back(std::move(out));
    }
    s.results(reply.calls, made);
    outputs.insert(outputs.end(), made.begin(), made.end());
    compact(outputs, carried, budget);
    // Read after the calls have run, so the next request is sent as the last one and gives the
    // model a chance to finish in text.
    stopped = !toolbox->stop.empty();
  }
  return answer;
}

}  // namespace vantel::agent
