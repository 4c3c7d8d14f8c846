#include "stores/profile_codec.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

namespace {

// The top-level checks of the document (its version, its keys, groups and meta), leaving the
// profiles list to the caller.
Result<profilesDocument> decodeOuter(const Json& doc) {
  if (!doc.is_object()) return Fail(malformed());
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
  return out;
}

// The profile objects of a file as this program writes it: each entry of the "profiles" list
// on its own lines, opened by "[\n    {" or ",\n    {" and closed by "\n    }" (a raw line
// break never stands inside a JSON string, so these can only be the list's own). Empty when
// the text is not laid out so.
std::vector<std::string_view> entryTexts(std::string_view text) {
  std::vector<std::string_view> entries;
  constexpr std::string_view kOpen = "[\n    {", kClose = "\n    }", kNext = ",\n    {";
  std::size_t at = text.find(kOpen);
  if (at == std::string_view::npos) return {};
  at += kOpen.size() - 1;
  for (;;) {
    const std::size_t close = text.find(kClose, at);
    if (close == std::string_view::npos) return {};
    const std::size_t end = close + kClose.size();
    entries.push_back(text.substr(at, end - at));
    if (text.substr(end, kNext.size()) == kNext) {
      at = end + kNext.size() - 1;
      continue;
    }
    if (text.substr(end, 4) != "\n  ]") return {};
    return entries;
  }
}

// Reads a file laid out as this program writes it, one profile entry at a time: each entry is
// taken from `known` when its text is one read before, else parsed alone; the rest of the
// document, with entry i replaced by the number i, is read with the full checks. That gives the
// document's own result when the rest has one "profiles" key whose list is exactly 0..n-1 (the
// numbers then stand where the entries stood, as that list's whole contents); otherwise, or
// when an entry fails, nothing, and the caller reads the whole document.
std::optional<profilesDocument> decodeByEntry(std::string_view text, profileEntryCache& known) {
  const std::vector<std::string_view> entries = entryTexts(text);
  if (entries.empty()) return std::nullopt;
  std::string rest;
  rest.reserve(256 + entries.size() * 8);
  const char* from = text.data();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    rest.append(from, entries[i].data());
    rest += std::to_string(i);
    from = entries[i].data() + entries[i].size();
  }
  rest.append(from, text.data() + text.size());

  int profileKeys = 0;
  const Json::parser_callback_t countKeys = [&](int depth, Json::parse_event_t event,
                                                Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key && parsed == "profiles") ++profileKeys;
    return true;
  };
  const Json doc = Json::parse(rest, countKeys, /*allow_exceptions=*/false);
  if (doc.is_discarded() || profileKeys != 1) return std::nullopt;
  auto out = decodeOuter(doc);
  if (!out) return std::nullopt;
  const Json& list = doc["profiles"];
  if (!list.is_array() || list.size() != entries.size()) return std::nullopt;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!list[i].is_number_unsigned() || list[i].get<std::uint64_t>() != i) return std::nullopt;
  }

  profileEntryCache now;
  now.reserve(entries.size());
  out->profiles.reserve(entries.size());
  for (std::string_view entry : entries) {
    auto found = now.find(entry);
    if (found == now.end()) {
      if (auto before = known.find(entry); before != known.end()) {
        found = now.insert(known.extract(before)).position;
      } else {
        const Json json = Json::parse(entry, nullptr, /*allow_exceptions=*/false);
        if (json.is_discarded()) return std::nullopt;
        auto profile = strictProfile(json);
        if (!profile) return std::nullopt;
        found = now.emplace(std::string(entry), std::move(*profile)).first;
      }
    }
    out->profiles.push_back(found->second);
  }
  known = std::move(now);
  return std::move(*out);
}

}  // namespace

Result<profilesDocument> decodeProfiles(std::string_view text, profileEntryCache& known) {
  if (auto fast = decodeByEntry(text, known)) return std::move(*fast);
  known.clear();
  // One JSON value with nothing but white space after it.
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Fail(malformed());
  VANTEL_TRY(profilesDocument out, decodeOuter(doc));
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

Result<profilesDocument> decodeProfiles(std::string_view text) {
  profileEntryCache none;
  return decodeProfiles(text, none);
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

Result<projectFile> decodeProjectFile(std::string_view text) {
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Fail("not one JSON object");
  if (!doc.is_object()) return Fail("not a JSON object");
  for (const auto& [key, value] : doc.items()) {
    (void)value;
    if (key != "version" && key != "name" && key != "profiles" && key != "policy") {
      return Fail("unknown field \"" + key + "\"");
    }
  }
  projectFile file;
  file.Version = 0;
  if (auto v = doc.find("version"); v != doc.end() && !v->is_null()) {
    if (!v->is_number_integer()) return Fail("version must be a number");
    file.Version = static_cast<int>(v->get<int64_t>());
  }
  if (auto n = doc.find("name"); n != doc.end() && !n->is_null()) {
    if (!n->is_string()) return Fail("name must be text");
    file.Name = n->get<std::string>();
  }
  if (auto p = doc.find("policy"); p != doc.end() && !p->is_null()) {
    if (!p->is_object()) return Fail("policy must be an object");
    if (!p->empty()) return Fail("unknown field \"" + p->begin().key() + "\"");
    file.Policy = true;
  }
  if (auto list = doc.find("profiles"); list != doc.end() && !list->is_null()) {
    if (!list->is_array()) return Fail("profiles must be a list");
    for (const Json& entry : *list) {
      VANTEL_TRY(db::Profile profile, detail::strictProfile(entry, {"agent_access"}));
      sharedEntry shared{std::move(profile), ""};
      if (auto a = entry.find("agent_access"); a != entry.end() && !a->is_null()) {
        if (!a->is_string()) return Fail("agent_access must be text");
        shared.agentAccess = a->get<std::string>();
      }
      file.Profiles.push_back(std::move(shared));
    }
  }
  return file;
}

namespace {

Json sharedEntryJSON(const sharedEntry& entry) {
  Json out = db::ProfileJSON(entry.profile);
  if (!entry.agentAccess.empty()) out["agent_access"] = entry.agentAccess;
  return out;
}

}  // namespace

std::string encodeProjectFile(const projectFile& file) {
  Json doc = Json::object();
  doc["version"] = file.Version;
  doc["name"] = file.Name;
  doc["profiles"] = Json::array();
  for (const sharedEntry& entry : file.Profiles) doc["profiles"].push_back(sharedEntryJSON(entry));
  if (file.Policy) doc["policy"] = Json::object();
  return GoJSONIndent(doc) + "\n";
}

}  // namespace vantel::store::detail
