// The JSON forms of the profile store and the project folder: strict reading (an unknown key at
// any level refuses the document) and the exact bytes written. Internal to the stores.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "dbclient/drivers/profile.h"
#include "stores/profile_store.h"
#include "stores/project.h"

namespace vantel::store::detail {

// Whether every key of the object `json` is one of `keys`.
[[nodiscard]] bool onlyKeys(const Json& json, std::initializer_list<std::string_view> keys);

// A profile object read strictly: only the profile's keys and `extra`, each of its type (null
// counts as absent).
[[nodiscard]] Result<db::Profile> strictProfile(const Json& json,
                                                std::initializer_list<std::string_view> extra = {});

// The contents of profiles.json.
struct profilesDocument {
  int version = 2;
  std::vector<db::Profile> profiles;
  std::vector<std::string> groups;
  std::map<std::string, profileMeta> meta;
};

// Reads profiles.json: any fault (not one JSON value, a version other than 1 or 2, a key the
// version does not have, a wrong type) gives kMalformedProfiles.
[[nodiscard]] Result<profilesDocument> decodeProfiles(std::string_view text);

// The same, with the profile entries of the last read kept in `known` by their exact text: a
// file written again with most entries unchanged is checked whole but parses only the changed
// ones. The result is always that of the overload above; `known` then holds this text's entries.
[[nodiscard]] Result<profilesDocument> decodeProfiles(std::string_view text,
                                                      profileEntryCache& known);

// The file as written: version 2, indented by two spaces, no final newline.
[[nodiscard]] std::string encodeProfiles(const std::vector<db::Profile>& profiles,
                                         const std::vector<std::string>& groups,
                                         const std::map<std::string, profileMeta>& meta);

// Reads project.json strictly (unknown keys refused at every level, a non-empty "policy"
// too); the error says what was wrong, for the caller's message.
[[nodiscard]] Result<projectFile> decodeProjectFile(std::string_view text);

// project.json as written: indented by two spaces, one final newline.
[[nodiscard]] std::string encodeProjectFile(const projectFile& file);

}  // namespace vantel::store::detail
