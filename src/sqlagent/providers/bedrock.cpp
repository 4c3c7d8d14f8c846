/*
 * Runs a chat turn against the AWS Bedrock Converse API. Turn settles the region and model once,
 * then runTurn drives a bedrockStep, whose step() builds a body from the history and has
 * converseStream sign, send and decode it. The answer may come as event-stream frames or as plain
 * JSON; both paths end in a bedrockReply, from which the step reports usage, extends the history
 * and hands out tool calls. results() then adds the tool outputs that the next body sends. When
 * AWS rejects the credentials, the profile's credential cache is invalidated.
 */
#include "sqlagent/providers/bedrock.h"

#include <cstdlib>
#include <optional>

#include "dbclient/net/aws_request.h"
#include "sqlagent/providers/bedrock_errors.h"
#include "sqlagent/providers/bedrock_region.h"
#include "sqlagent/providers/bedrock_stream.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

std::unexpected<stepFailure> final(Error e) {
  return std::unexpected(stepFailure{std::move(e), false, {}});
}

// Tells a plain JSON answer from the stream, whose type, application/vnd.amazon.eventstream, does
// not contain "json".
bool isJSONType(const HttpResponseHead& head) {
  const std::string* type = head.Header("Content-Type");
  return type != nullptr && type->contains("json");
}

}  // namespace

const Json& bedrockCachePoint() {
  // Built once on first use and shared by reference; callers push copies of it into their arrays.
  static const Json point = Json{{"cachePoint", Json{{"type", "default"}}}};
  return point;
}

Bedrock bedrockFromSettings(std::string profile, std::string region, std::string model) {
  Bedrock b;
  b.Profile = std::move(profile);
  b.Region = std::move(region);
  if (const char* base = std::getenv("BEDROCK_BASE_URL"); base != nullptr) b.Base = base;
  if (trimSpace(model).empty()) {
    auto resolved = resolveRegion(b.Region, b.Profile);
    // A failed region lookup is not reported here: the default is chosen for an empty region, and
    // Turn resolves the region again and returns the error.
    model = BedrockRegionModel(resolved ? *resolved : std::string());
  }
  b.Model = std::move(model);
  return b;
}

std::string Bedrock::endpointURL(std::string_view region, std::string_view model) const {
  std::string base = Base.empty() ? db::awsEndpoint("bedrock-runtime", region) : Base;
  if (base.ends_with('/')) base.pop_back();
  return base + "/model/" + awsURIEscape(model, true) + "/converse";
}

std::expected<bedrockReply, stepFailure> Bedrock::converseStream(const Context& ctx,
                                                                 std::string_view region,
                                                                 std::string_view model,
                                                                 const Json& body,
                                                                 const UpdateFunc& update) const {
  if (!Base.empty()) {
    // Tested before the credentials are resolved, so a refused address ends the call before
    // anything is signed or sent.
    if (Status st = checkModelAddress(Base); !st) return final(std::move(st).error());
  }
  auto creds = resolveCredentials(ctx, Profile, Credentials);
  if (!creds) return final(std::move(creds).error());
  std::string encoded;
  try {
    // dump() throws on text that is not valid UTF-8, which tool outputs or messages could contain;
    // the catch turns that into a failed step.
    encoded = body.dump();
  } catch (const Json::exception&) {
    return final(Error("could not encode AWS Bedrock request"));
  }
  HttpRequest request;
  request.method = "POST";
  request.url = endpointURL(region, model) + "-stream";
  if (!request.url.starts_with("http://") && !request.url.starts_with("https://")) {
    return final(Error("invalid AWS Bedrock endpoint URL"));
  }
  request.headers = {{"Content-Type", "application/json"},
                     {"Accept", "application/vnd.amazon.eventstream"}};
  // The signature covers the body's bytes, so the request must carry exactly this text. Signing
  // also has to come before the move below, which empties encoded.
  signAWSRequest(request, encoded, region, "bedrock", *creds, ctx.clock()->Now());
  request.body = std::move(encoded);

  // The answer is decoded as it arrives: frames of the stream, or the bytes of a plain answer.
  bool plain = false;
  std::string plainBody;
  std::size_t streamed = 0;
  bedrockStreamReply reply(Profile);
  std::optional<stepFailure> failure;
  // A frame's failure is kept in `failure`, and kReadDone merely stops the read; the real reason
  // is picked up after the request returns.
  bedrockFrameDecoder decoder([&](const bedrockFrame& frame) -> Status {
    auto taken = reply.onFrame(frame, update);
    if (taken) return Ok();
    failure = std::move(taken).error();
    return Fail(kReadDone);
  });
  const modelExchange got = sendModelRequest(
      ctx, Client != nullptr ? *Client : modelClient(), request,
      [&](const HttpResponseHead& head) {
        plain = head.status == 200 && isJSONType(head);
        return head.status == 200;
      },
      [&](std::string_view chunk) -> Status {
        if (plain) {
          // One byte more than the limit is kept, so that too long can be told from exactly full:
          // with a limit of 10, 10 bytes pass and an 11th stops the read. As reading stops there,
          // the subtraction cannot wrap.
          const std::size_t room = kBedrockPlainLimit + 1 - plainBody.size();
          plainBody.append(chunk.substr(0, std::min(room, chunk.size())));
          return plainBody.size() > kBedrockPlainLimit ? Status(Fail(kReadDone)) : Ok();
        }
        // streamed never passes the limit, because each chunk is cut to the room left: with a
        // limit of 100 and 90 taken, a chunk of 25 feeds 10 bytes and ends the read.
        const std::size_t room = kBedrockBodyLimit - streamed;
        const bool cut = chunk.size() > room;
        if (cut) chunk = chunk.substr(0, room);
        streamed += chunk.size();
        if (Status st = decoder.feed(chunk); !st) {
          // A failure set by the frame callback is the more exact one and is kept; otherwise the
          // decoder's own error is used.
          if (!failure) failure = stepFailure{std::move(st).error()};
          return Fail(kReadDone);
        }
        // Past the limit the body counts as ended: inside a frame, or before the stop.
        return cut ? Status(Fail(kReadDone)) : Ok();
      });
  if (reply.credentialsRejected()) invalidateBedrockCredCache(Profile);
  const int status = got.head.status;
  // Status 0 means that no response head arrived; a cancelled context is reported as such and not
  // as a network problem.
  if (status == 0) {
    if (ctx.IsDone()) return final(ctx.Err().error());
    return final(Error("could not reach AWS Bedrock; check the network and AWS region"));
  }
  if (status != 200) {
    const std::string* type = got.head.Header("X-Amzn-Errortype");
    const std::string_view errorBody =
        std::string_view(got.errorBody).substr(0, kBedrockErrorBodyLimit);
    bedrockFailure failed =
        bedrockHTTPError(status, type != nullptr ? *type : std::string(), errorBody, Profile);
    if (failed.credentialsRejected) invalidateBedrockCredCache(Profile);
    return std::unexpected(httpFailure(got.head, std::move(failed.error)));
  }
  // kReadDone is the callbacks' own stop signal, so it does not count as a failed read.
  const bool readFailed = !got.sent && !got.sent.error().Is(kReadDone);
  if (plain) {
    if (readFailed) {
      if (ctx.IsDone()) return final(ctx.Err().error());
      return final(Error("failed to read AWS Bedrock response"));
    }
    return converseJSON(plainBody, update);
  }
  if (failure) {
    // A cancel can cut the stream inside an event; the caller then gets the context's error and
    // not the complaint about a cut event.
    if (ctx.IsDone() && failure->err.message() == kBedrockCutEvent) {
      return final(ctx.Err().error());
    }
    return std::unexpected(std::move(*failure));
  }
  if (readFailed) {
    if (ctx.IsDone()) return final(ctx.Err().error());
    return final(Error(std::string(kBedrockCutEvent)));
  }
  // The decoder judges the end of the bytes before the reply is assembled, so an error there keeps
  // a partial answer from being returned.
  if (Status st = decoder.finish(); !st) return final(std::move(st).error());
  return reply.finish();
}

bedrockStep::bedrockStep(Bedrock b, std::string region, std::string model, std::string_view system,
                         const std::vector<Message>& messages, const std::vector<Tool>& tools)
    : b_(std::move(b)), region_(std::move(region)), model_(std::move(model)) {
  // A substring test, so ids with a region prefix, such as "us.anthropic.claude-...", match too.
  // The flag decides whether cache points are added.
  claude_ = model_.contains("anthropic.claude");
  for (const Message& m : messages) {
    history_.push_back(
        entry{Json{{"role", m.Role}, {"content", Json::array({Json{{"text", m.Text}}})}}, {}});
  }
  if (!system.empty()) {
    // push_back turns the still-null value into an array. Without a system text it stays null,
    // which counts as empty, and body() leaves the field out.
    system_.push_back(Json{{"text", std::string(system)}});
    if (claude_) system_.push_back(bedrockCachePoint());
  }
  for (const Tool& t : tools) {
    tools_.push_back(Json{{"toolSpec", Json{{"name", t.Name},
                                            {"description", t.Description},
                                            {"inputSchema", Json{{"json", Json(t.Parameters)}}}}}});
  }
  // A cache point covers what stands before it, so it goes last; with no tools the list stays
  // empty and body() omits toolConfig.
  if (claude_ && !tools_.empty()) tools_.push_back(bedrockCachePoint());
}

void bedrockStep::results(const std::vector<toolCall>& calls,
                          const std::vector<toolOutputRef>& outputs) {
  Json content = Json::array();
  // Pairs calls with outputs up to the shorter list, so block i and held output i always belong
  // together.
  const std::size_t n = std::min(calls.size(), outputs.size());
  for (std::size_t i = 0; i < n; ++i) {
    content.push_back(
        Json{{"toolResult",
              Json{{"toolUseId", calls[i].ID},
                   {"content", Json::array({Json{{"text", Json()}}})},  // filled when built
                   {"status", outputs[i]->error ? "error" : "success"}}}});
  }
  history_.push_back(entry{Json{{"role", "user"}, {"content", std::move(content)}},
                           std::vector<toolOutputRef>(outputs.begin(), outputs.begin() + n)});
}

Json bedrockStep::body() const {
  Json messages = Json::array();
  for (const entry& e : history_) {
    // Works on a copy: the output texts are read afresh for each body, and the cache point added
    // below marks the newest message without staying in the history.
    Json message = e.message;
    for (std::size_t i = 0; i < e.outputs.size(); ++i) {
      message["content"][i]["toolResult"]["content"][0]["text"] = e.outputs[i]->MarshalJSON();
    }
    messages.push_back(std::move(message));
  }
  if (claude_ && !messages.empty()) messages.back()["content"].push_back(bedrockCachePoint());
  Json body = Json{{"messages", std::move(messages)},
                   {"inferenceConfig", Json{{"maxTokens", kBedrockMaxTokens}}}};
  if (!system_.empty()) body["system"] = system_;
  if (!tools_.empty()) body["toolConfig"] = Json{{"tools", tools_}};
  return body;
}

std::expected<stepReply, stepFailure> bedrockStep::step(const Context& ctx, bool /*last*/,
                                                        const UpdateFunc& update) {
  if (Status st = ctx.Err(); !st) return final(std::move(st).error());
  auto reply = b_.converseStream(ctx, region_, model_, body(), update);
  if (!reply) return std::unexpected(std::move(reply).error());
  if (reply->usage.is_object()) {
    auto count = [&](const char* key) -> int64_t {
      auto it = reply->usage.find(key);
      return it != reply->usage.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
    };
    Update u;
    const int64_t read = count("cacheReadInputTokens");
    const int64_t written = count("cacheWriteInputTokens");
    // The total adds the cached tokens to the new ones: 200 new, 800 read and 0 written give 1000.
    // A missing or non-integer count is 0.
    u.Usage = Usage{count("inputTokens") + read + written, read, written, count("outputTokens")};
    // Usage is reported before the stop reason is judged, so an answer that was cut short or
    // blocked still has its tokens counted.
    if (Status st = update(u); !st) return final(std::move(st).error());
  }
  const std::string& stop = reply->stopReason;
  if (stop == "max_tokens") return final(Error("Bedrock stopped the answer early (max tokens)"));
  // A filtered answer fails only when it has no text; partial text is returned as the answer.
  if ((stop == "content_filtered" || stop == "guardrail_intervened") && reply->text.empty()) {
    return final(Error("Bedrock blocked the response (content filter)"));
  }
  // An answer without blocks adds no entry, so the history gets no assistant message with empty
  // content.
  if (!reply->blocks.empty()) {
    history_.push_back(
        entry{Json{{"role", "assistant"}, {"content", std::move(reply->blocks)}}, {}});
  }
  stepReply out{std::move(reply->text), {}};
  // Calls are handed out only when the model stopped in order to use tools.
  if (stop == "tool_use") out.calls = std::move(reply->calls);
  return out;
}

Result<std::string> Bedrock::Turn(const Context& ctx, std::string_view system,
                                  const std::vector<Message>& messages, Toolbox* toolbox,
                                  const UpdateFunc& update) {
  // An empty callback is replaced here, so the steps can call it without testing.
  const UpdateFunc& send = update ? update : noUpdate();
  VANTEL_TRY_STATUS(validateAWSProfile(Profile));
  VANTEL_TRY(std::string region, resolveRegion(Region, Profile));
  // A session token must not cross the network in clear: a plain http endpoint is only for
  // this computer.
  if (!Base.empty()) VANTEL_TRY_STATUS(checkModelAddress(Base));
  // The trimmed model is used for both the request and the status text; a blank one falls back to
  // the region's default.
  std::string model(trimSpace(Model));
  if (model.empty()) model = BedrockRegionModel(region);
  bedrockStep s(*this, region, model, system, messages,
                toolbox != nullptr ? toolbox->Tools() : std::vector<Tool>{});
  Update asking;
  asking.Status = "Asking " + model;
  VANTEL_TRY_STATUS(send(asking));
  return runTurn(ctx, s, toolbox, kOutputBudget, send);
}

}  // namespace vantel::agent
