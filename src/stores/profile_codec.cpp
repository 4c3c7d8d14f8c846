#include "stores/profile_codec.h"

#include <algorithm>

namespace vantel::store::detail {

namespace {

Error malformed() { return Error::Of(kMalformedProfiles); }

// A strict "meta" entry: only "group", "color" and "favorite", of their types.
Result<profileMeta> strictMeta(const Json& json) {
  if (!json.is_object() || !onlyKeys(json, {"group", "color", "favorite"}))
    return Fail(malformed());
  profileMeta meta;
  for (const auto& [key, value] : json.items()) {
    if (value.is_null()) continue;
    if (key == "favorite") {
      if (!value.is_boolean()) return Fail(malformed());
      meta.Favorite = value.get<bool>();
    } else {
      if (!value.is_string()) return Fail(malformed());
      (key == "group" ? meta.Group : meta.Color) = value.get<std::string>();
    }
  }
  return meta;
}

Status decodeVersion2Parts(const Json& doc, profilesDocument& out) {
  if (auto it = doc.find("groups"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return Fail(malformed());
    for (const Json& g : *it) {
      if (!g.is_string()) return Fail(malformed());
      out.groups.push_back(g.get<std::string>());
    }
  }
  if (auto it = doc.find("meta"); it != doc.end() && !it->is_null()) {
    if (!it->is_object()) return Fail(malformed());
    for (const auto& [id, entry] : it->items()) {
      VANTEL_TRY(auto meta, strictMeta(entry));
      out.meta[id] = std::move(meta);
    }
  }
  return {};
}

}  // namespace

bool onlyKeys(const Json& json, std::initializer_list<std::string_view> keys) {
  for (const auto& [key, value] : json.items()) {
    (void)value;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
  }
  return true;
}

Result<db::Profile> strictProfile(const Json& json, std::initializer_list<std::string_view> extra) {
  if (!json.is_object()) return Fail("a profile must be a JSON object");
  for (const auto& [key, value] : json.items()) {
    (void)value;
    if (!db::IsProfileKey(key) && std::find(extra.begin(), extra.end(), key) == extra.end()) {
      return Fail("unknown field \"" + key + "\"");
    }
  }
  return db::ParseProfileJSON(json);
}

Result<profilesDocument> decodeProfiles(std::string_view text) {
  // One JSON value with nothing but white space after it, read first for its version alone.
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return Fail(malformed());
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer()) return Fail(malformed());
  profilesDocument out;
  out.version = static_cast<int>(version->get<int64_t>());
  if (version->get<int64_t>() == 1) {
    if (!onlyKeys(doc, {"version", "profiles"})) return Fail(malformed());
  } else if (version->get<int64_t>() == 2) {
    if (!onlyKeys(doc, {"version", "profiles", "groups", "meta"})) return Fail(malformed());
    VANTEL_TRY_STATUS(decodeVersion2Parts(doc, out));
  } else {
    return Fail(malformed());
  }
  if (auto it = doc.find("profiles"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return Fail(malformed());
    for (const Json& entry : *it) {
      auto profile = strictProfile(entry);
      if (!profile) return Fail(malformed());
      out.profiles.push_back(std::move(*profile));
    }
  }
  return out;
}

std::string encodeProfiles(const std::vector<db::Profile>& profiles,
                           const std::vector<std::string>& groups,
                           const std::map<std::string, profileMeta>& meta) {
  Json doc = Json::object();
  doc["version"] = 2;
  doc["profiles"] = Json::array();
  for (const db::Profile& p : profiles) doc["profiles"].push_back(db::ProfileJSON(p));
  if (!groups.empty()) doc["groups"] = groups;
  if (!meta.empty()) {
    Json entries = Json::object();  // std::map iterates in sorted key order
    for (const auto& [id, m] : meta) {
      Json entry = Json::object();
      if (!m.Group.empty()) entry["group"] = m.Group;
      if (!m.Color.empty()) entry["color"] = m.Color;
      if (m.Favorite) entry["favorite"] = true;
      entries[id] = std::move(entry);
    }
    doc["meta"] = std::move(entries);
  }
  return GoJSONIndent(doc);
}

}  // namespace vantel::store::detail
