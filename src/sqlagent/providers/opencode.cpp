/*
 * Answers a turn by filling in an OpenAICompat and handing the whole turn to it, and fetches the
 * model list with a single GET. Both paths build their address on root(), so base and plan apply
 * to each alike, but a turn takes its key from the Key callback while the listing uses the one
 * passed in. The listing bounds the body, turns failures into sentences for the user and leaves
 * filtering and sorting to listedModels, which works on decoded JSON alone.
 */
#include "sqlagent/providers/opencode.h"

#include <algorithm>

#include "base/limited_buffer.h"
#include "sqlagent/providers/chatgpt.h"
#include "sqlagent/providers/compat.h"
#include "sqlagent/providers/json_fields.h"
#include "sqlagent/text.h"

namespace vantel::agent {
namespace {

constexpr size_t kQuotedBytes = 200;
constexpr size_t kMaxID = 128;

// The member at the end of a path of names, or null.
const Json* path(const Json& object, std::initializer_list<std::string_view> names) {
  const Json* at = &object;
  for (std::string_view name : names) {
    at = memberFold(*at, name);
    if (at == nullptr) return nullptr;
  }
  return at;
}

// A missing member and one that is not a string both give empty text, so callers test for one case
// only.
std::string textAt(const Json& object, std::initializer_list<std::string_view> names) {
  const Json* at = path(object, names);
  return at != nullptr && at->is_string() ? at->get<std::string>() : std::string();
}

bool usableID(std::string_view id) {
  // The explicit length 5 keeps the NUL in the search set; without it the literal would end at
  // that byte. An ID of 128 bytes passes, one of 129 does not.
  return !id.empty() && id.size() <= kMaxID &&
         id.find_first_of(std::string_view(" \t\r\n\0", 5)) == std::string_view::npos;
}

}  // namespace

std::string OpenCode::root() const {
  std::string out(Base.empty() ? kOpenCodeRoot : std::string_view(Base));
  // Callers append paths that begin with "/", so a slash left here would be doubled. A base ending
  // in "/zen/" becomes "/zen/go" on the Go plan.
  if (out.ends_with('/')) out.pop_back();
  if (Go) out += "/go";
  return out;
}

std::string newSessionID() { return "ses_" + random(16); }

Result<std::string> OpenCode::Turn(const Context& ctx, std::string_view system,
                                   const std::vector<Message>& messages, Toolbox* toolbox,
                                   const UpdateFunc& update) {
  // Without a callback the turn goes on with an empty key; an error from the callback ends it
  // before any request.
  Result<std::string> key = Key ? Key() : Result<std::string>(std::string());
  if (!key) return Fail(std::move(key).error());
  OpenAICompat c;
  c.BaseURL = root() + "/openai/v1";
  c.Model = Model;
  c.APIKey = std::move(*key);
  c.Client = Client;
  c.Headers = {{"x-opencode-session", Session.empty() ? newSessionID() : Session}};
  return c.Turn(ctx, system, messages, toolbox, update);
}

std::vector<OpenCodeModel> listedModels(const Json& answer) {
  std::vector<OpenCodeModel> out;
  const Json* data = memberFold(answer, "data");
  if (data == nullptr || !data->is_array()) return out;
  for (const Json& entry : *data) {
    if (textAt(entry, {"type"}) != "chat") continue;
    const Json* tools = path(entry, {"capabilities", "tools", "supported"});
    if (tools == nullptr || !tools->is_boolean() || !tools->get<bool>()) continue;
    const Json* cost = memberFold(entry, "cost");
    double price = 0;
    // An entry with no cost, or a null one, stays with price 0. Once a cost is given, a text input
    // price that is missing, not a number or 0 drops the entry.
    if (cost != nullptr && !cost->is_null()) {
      const Json* p = path(*cost, {"text", "input", "price"});
      price = p != nullptr && p->is_number() ? p->get<double>() : 0;
      if (price == 0) continue;
    }
    const std::string id = textAt(entry, {"id"});
    if (!usableID(id)) continue;
    std::string name = textAt(entry, {"name"});
    out.push_back(OpenCodeModel{id, name.empty() ? id : std::move(name), price});
  }
  std::vector<std::pair<std::string, OpenCodeModel>> keyed;
  keyed.reserve(out.size());
  // std::move is only a cast here, so lowerText still reads the full name before emplace_back
  // moves the model out.
  for (OpenCodeModel& m : out) keyed.emplace_back(lowerText(m.Name), std::move(m));
  // Names that differ only in case compare equal, and the stable sort leaves them in the service's
  // order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  out.clear();
  for (auto& [_, m] : keyed) out.push_back(std::move(m));
  return out;
}

Result<std::vector<OpenCodeModel>> OpenCode::OpenCodeModels(const Context& ctx,
                                                            std::string_view key) const {
  const std::string root = this->root();
  // The key may be sent, so a root of the caller's own obeys the rule for model servers.
  VANTEL_TRY_STATUS(checkModelAddress(root));
  HttpRequest request;
  request.method = "GET";
  request.url = root + "/v1/models";
  if (!key.empty()) request.headers.push_back({"Authorization", "Bearer " + std::string(key)});
  std::string body;
  const modelExchange got = sendModelRequest(
      ctx, Client != nullptr ? *Client : modelClient(), request,
      [](const HttpResponseHead&) { return true; },
      [&](std::string_view chunk) -> Status {
        // The extra byte tells a full list from a cut one: 8388608 bytes are still parsed, while a
        // longer body exceeds the limit and is dropped.
        return AppendBounded(body, kModelListBytes + 1, chunk) ? Status(Fail(kReadDone)) : Ok();
      });
  const int status = got.head.status;
  if (status == 0) {
    // A cancelled or expired context also leaves status 0, so it is checked first and not reported
    // as a network problem.
    if (!ctx.Err()) return Fail(ctx.Err().error());
    return Fail("could not reach " + std::string(kOpenCodeHost) + "; check the network");
  }
  // A body past the limit was cut, so it is not the service's document: the answer is empty.
  Json answer = body.size() > kModelListBytes ? Json::object() : Json::parse(body, nullptr, false);
  // Parsing without exceptions yields a discarded value on bad JSON; an empty object lets the
  // lookups below simply find nothing.
  if (answer.is_discarded()) answer = Json::object();
  if (status == 401 || status == 403) {
    return Fail("OpenCode rejected the API key; copy a key from " + std::string(kOpenCodeConsole) +
                " and save it again");
  }
  if (status == 402 && Go) {
    return Fail("this key's workspace has no active OpenCode Go subscription");
  }
  if (status != 200) {
    const std::string message = textAt(answer, {"error", "message"});
    return Fail("OpenCode could not list models: " + (message.empty()
                                                          ? std::string(StatusText(status))
                                                          : cutMarked(message, kQuotedBytes)));
  }
  std::vector<OpenCodeModel> models = listedModels(answer);
  if (models.empty()) return Fail("OpenCode listed no chat models with tool use on this plan");
  return models;
}

}  // namespace vantel::agent
