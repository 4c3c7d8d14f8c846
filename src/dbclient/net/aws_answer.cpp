/*
 * Runs one AWS command for its JSON document and reads fields out of such documents, with missing
 * or mistyped fields read as null, empty or false instead of failing.
 */
#include "dbclient/net/aws_answer.h"

#include "dbclient/net/aws_cli.h"

namespace vantel::db {

Result<Json> askAWS(const Context& ctx, std::string_view phase, std::string_view profile,
                    std::string_view region, std::vector<std::string> args, std::string_view denied,
                    std::string_view failed) {
  Json got;
  awsNativeCall call{
      .phase = phase,
      .profile = profile,
      .region = region,
      .destination = {.text = nullptr,
                      .decode = [&](const Json& document) -> Status {
                        // Copied because the callback is only lent the document, by const
                        // reference.
                        got = document;
                        return Ok();
                      }},
      .deniedMessage = denied,
      .fallbackMessage = failed,
      .args = std::move(args),
  };
  VANTEL_TRY_STATUS(runAWS(ctx, call));
  return got;
}

const Json& jsonMember(const Json& object, const char* key) {
  // Static, because the reference returned for a missing key or a non-object must outlive this
  // call; a reference to a found value lives only as long as the object passed in.
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::string jsonText(const Json& object, const char* key) {
  const Json& m = jsonMember(object, key);
  return m.is_string() ? m.get<std::string>() : std::string();
}

const Json& jsonList(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const Json& m = jsonMember(object, key);
  return m.is_array() ? m : empty;
}

bool jsonFlag(const Json& object, const char* key) {
  const Json& m = jsonMember(object, key);
  // The text "true" or the number 1 reads as false.
  return m.is_boolean() && m.get<bool>();
}

}  // namespace vantel::db
