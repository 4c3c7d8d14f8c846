// Groups, colour tags and favourites of the saved profiles.
#include <algorithm>

#include "base/text.h"
#include "base/text_space.h"
#include "stores/profile_store.h"

namespace vantel::store {

namespace {

// Matches exactly and case-sensitively; an empty colour does not match, so callers test for "no
// colour" first.
bool isColor(std::string_view color) {
  return std::find(std::begin(kProfileColors), std::end(kProfileColors), color) !=
         std::end(kProfileColors);
}

bool hasGroup(const std::vector<std::string>& groups, std::string_view name) {
  return std::find(groups.begin(), groups.end(), name) != groups.end();
}

}  // namespace

bool validGroupName(std::string_view name) {
  std::string_view rest = TrimSpace(name);
  if (rest.empty()) return false;
  std::size_t runes = 0;
  while (!rest.empty()) {
    const DecodedRune r = DecodeRune(rest);
    // Refuses the control ranges 0x00-0x1F and 0x7F-0x9F anywhere inside the trimmed name.
    if (r.rune <= 0x1F || (r.rune >= 0x7F && r.rune <= 0x9F)) return false;
    rest.remove_prefix(r.size);
    // Counts code points, not bytes: the 64th passes and the 65th fails.
    if (++runes > 64) return false;
  }
  return true;
}

Status validateOrganization(const std::vector<std::string>& groups,
                            const std::map<std::string, profileMeta>& meta) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // Looks for a repeat only among the groups before i, so a name is not compared with itself.
    if (!validGroupName(groups[i]) ||
        std::find(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(i), groups[i]) !=
            groups.begin() + static_cast<std::ptrdiff_t>(i)) {
      return Fail(kInvalidProfileGroup);
    }
  }
  for (const auto& [id, m] : meta) {
    if (!isProfileIdentity(id)) return Fail(kInvalidMetaIdentity);
    if (!m.Color.empty() && !isColor(m.Color)) return Fail(kInvalidMetaColor);
    if (!m.Group.empty() && !hasGroup(groups, m.Group)) return Fail(kUnknownMetaGroup);
  }
  return {};
}

Status profileStore::setMeta(std::string_view id, std::string_view group, std::string_view color,
                             bool favorite) {
  if (!present_) return Fail(kNoStorage);
  group = TrimSpace(group);
  if (!isProfileIdentity(id)) return Fail(kChooseProfile);
  if (!color.empty() && !isColor(color)) return Fail(kUnsupportedColor);
  // The checks above need no file, so bad input fails before waiting for the lock; held keeps it
  // until writeAll has returned.
  VANTEL_TRY(storeLock held, lockAndReload());
  // Edits go to copies: a failed write leaves the store's own lists as they were.
  std::vector<std::string> groups = Groups;
  if (!group.empty()) {
    if (!validGroupName(group)) return Fail(kBadGroupName);
    if (!hasGroup(groups, group)) {
      // The limit stops only a new name; with 64 groups a profile can still join an existing one.
      if (groups.size() >= kMaxProfileGroups) return Fail(kTooManyGroups);
      groups.emplace_back(group);
    }
  }
  std::map<std::string, profileMeta> meta = Meta;
  // The three values replace the old entry whole, so leaving all unset drops it. The group itself
  // stays in the list even when its last member leaves.
  if (group.empty() && color.empty() && !favorite) {
    meta.erase(std::string(id));
  } else {
    meta[std::string(id)] = profileMeta{std::string(group), std::string(color), favorite};
  }
  return writeAll(Profiles, std::move(groups), std::move(meta));
}

Status profileStore::deleteGroup(std::string_view name) {
  if (!present_) return Fail(kNoStorage);
  name = TrimSpace(name);
  if (!validGroupName(name)) return Fail(kChooseGroup);
  VANTEL_TRY(storeLock held, lockAndReload());
  if (!hasGroup(Groups, name)) return Fail(kChooseGroup);
  std::vector<std::string> groups = Groups;
  std::erase(groups, name);
  std::map<std::string, profileMeta> meta = Meta;
  // Members must lose the name along with the list, or the next readFile would refuse the file
  // with kUnknownMetaGroup.
  for (auto it = meta.begin(); it != meta.end();) {
    if (it->second.Group == name) {
      it->second.Group.clear();
      // A red member stays as an entry without a group; one with neither colour nor favourite flag
      // has nothing left to record.
      if (it->second.Color.empty() && !it->second.Favorite) {
        // erase already returns the next entry, so continue skips the increment that would jump
        // over it.
        it = meta.erase(it);
        continue;
      }
    }
    ++it;
  }
  return writeAll(Profiles, std::move(groups), std::move(meta));
}

}  // namespace vantel::store
