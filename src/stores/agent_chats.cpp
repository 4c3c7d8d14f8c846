/*
 * Keeps all saved chats in one JSON document that is read, changed and written as a whole. The
 * changing operations share one path: take the file lock, load, edit the map, write it back.
 * Decoding is strict, and its helpers throw decodeFailed, which load turns into kChatsUnreadable.
 * Since a change stops when load fails, a file that cannot be decoded is left as it is instead of
 * being replaced by a nearly empty one.
 */
#include "stores/agent_chats.h"

#include <sodium.h>

#include <algorithm>

#include "base/text.h"
#include "stores/text_space.h"

namespace vantel::store {

namespace {

// 512 MiB, that is 536,870,912 bytes, which still fits the 32-bit unsigned type the shift is done
// in.
constexpr std::uint64_t kChatsReadMax = 512u << 20;

// Decoding: members of other names are ignored and a null stands for the zero value, as the
// file's first writers read it; a member of the wrong type makes the whole file unreadable.
struct decodeFailed {};

std::string Text(const Json& v) {
  if (v.is_null()) return {};
  if (!v.is_string()) throw decodeFailed{};
  return v.get<std::string>();
}

bool Flag(const Json& v) {
  if (v.is_null()) return false;
  if (!v.is_boolean()) throw decodeFailed{};
  return v.get<bool>();
}

template <typename Fn>
void Each(const Json& v, Fn&& fn) {
  if (v.is_null()) return;
  if (!v.is_array()) throw decodeFailed{};
  for (const Json& e : v) fn(e);
}

savedStep DecodeStep(const Json& v) {
  if (!v.is_object()) throw decodeFailed{};
  savedStep s;
  for (const auto& [key, value] : v.items()) {
    if (key == "tool")
      s.Tool = Text(value);
    else if (key == "input")
      s.Input = Text(value);
    else if (key == "summary")
      s.Summary = Text(value);
    else if (key == "failed")
      s.Failed = Flag(value);
  }
  return s;
}

void DecodeChatMember(const std::string& key, const Json& value, savedChat& c) {
  if (key == "id")
    c.ID = Text(value);
  else if (key == "title")
    c.Title = Text(value);
  else if (key == "provider")
    c.Provider = Text(value);
  else if (key == "pending")
    c.Pending = Text(value);
  else if (key == "open")
    c.Open = Flag(value);
  else if (key == "updated") {
    // A null leaves the default stamp, while a text that does not parse as a stamp makes the file
    // unreadable.
    if (value.is_null()) return;
    auto at = parseStamp(Text(value));
    if (!at) throw decodeFailed{};
    c.Updated = *at;
  } else if (key == "turns") {
    c.Turns.clear();
    Each(value, [&](const Json& t) {
      if (!t.is_object()) throw decodeFailed{};
      c.Turns.push_back(t);
    });
  } else if (key == "steps") {
    c.Steps.clear();
    Each(value, [&](const Json& turn) {
      // The entry is added before its steps are read, so a turn whose steps are null or empty
      // still takes its place and later entries stay lined up with their turns.
      std::vector<savedStep>& steps = c.Steps.emplace_back();
      Each(turn, [&](const Json& s) { steps.push_back(DecodeStep(s)); });
    });
  }
}

chatMap Decode(const std::string& text) {
  Json doc = Json::parse(text, nullptr, false);
  // The parser is told not to throw, so malformed text is turned into decodeFailed here, the one
  // exception type that load catches.
  if (doc.is_discarded()) throw decodeFailed{};
  chatMap out;
  if (doc.is_null()) return out;
  if (!doc.is_object()) throw decodeFailed{};
  for (const auto& [key, list] : doc.items()) {
    std::vector<savedChat> chats;
    Each(list, [&](const Json& v) {
      if (!v.is_object()) throw decodeFailed{};
      savedChat& c = chats.emplace_back();
      for (const auto& [member, value] : v.items()) DecodeChatMember(member, value, c);
    });
    // Keys without chats are dropped, so each list in a loaded map has a first element.
    if (chats.empty()) continue;
    out[key] = std::move(chats);
  }
  return out;
}

// Empty and false members are left out; decoding gives them the same defaults, so a step reads
// back unchanged.
Json EncodeStep(const savedStep& s) {
  Json v = Json::object();
  v["tool"] = s.Tool;
  if (!s.Input.empty()) v["input"] = s.Input;
  if (!s.Summary.empty()) v["summary"] = s.Summary;
  if (s.Failed) v["failed"] = true;
  return v;
}

Json EncodeChat(const savedChat& c) {
  Json v = Json::object();
  v["id"] = c.ID;
  v["title"] = c.Title;
  v["provider"] = c.Provider;
  v["updated"] = formatStamp(c.Updated);
  v["turns"] = Json::array();
  for (const Json& t : c.Turns) v["turns"].push_back(t);
  if (!c.Steps.empty()) {
    Json steps = Json::array();
    for (const auto& turn : c.Steps) {
      Json list = Json::array();
      for (const savedStep& s : turn) list.push_back(EncodeStep(s));
      steps.push_back(std::move(list));
    }
    v["steps"] = std::move(steps);
  }
  if (c.Open) v["open"] = true;
  if (!c.Pending.empty()) v["pending"] = c.Pending;
  return v;
}

// The key whose newest chat was saved longest ago; the key being saved unless another's is
// strictly older.
std::string OldestKey(const chatMap& chats, const std::string& saving) {
  // The first chat of a list stands for its newest, because save inserts at the front. When saving
  // "c" at time 9 while the newest of "a" is from 5 and of "b" from 2, the candidate moves from
  // "c" to "a" to "b".
  std::string candidate = saving;
  for (const auto& [key, list] : chats) {
    const auto& best = chats.at(candidate);
    // Calling front() on an empty list is undefined, so such keys are passed over.
    if (list.empty() || best.empty()) continue;
    if (list.front().Updated.before(best.front().Updated)) candidate = key;
  }
  return candidate;
}

// The dots come on top of the limit: a 5000-byte input cut at 4096 takes up to 4099 bytes. The
// returned view points into out and is valid only while out is unchanged.
std::string_view Cut(std::string_view text, std::size_t max, std::string& out) {
  if (text.size() <= max) {
    out.assign(text);
  } else {
    out.assign(CutUTF8(text, max));
    out += "...";
  }
  return out;
}

}  // namespace

chatStore openChatStore() {
  auto config = configDirectory();
  if (!config) return chatStore();
  return chatStore(*config);
}

Result<chatMap> chatStore::load() const {
  if (!file_) return chatMap{};
  auto text = file_->read(kChatsReadMax);
  if (!text) return Fail(Error::Of(kChatsUnreadable, kChatsUnreadable.name, text.error()));
  // No text at all means nothing has been saved yet, which is an empty map and not an error.
  if (!*text) return chatMap{};
  try {
    return Decode(**text);
  } catch (const decodeFailed&) {
    return Fail(kChatsUnreadable);
  }
}

Status chatStore::write(const chatMap& chats) const {
  if (!file_) return Ok();
  Json doc = Json::object();
  for (const auto& [key, list] : chats) {
    // save can leave an empty list behind when it removes a key's only chat; skipping it here
    // keeps such keys out of the file.
    if (list.empty()) continue;
    Json arr = Json::array();
    for (const savedChat& c : list) arr.push_back(EncodeChat(c));
    doc[key] = std::move(arr);
  }
  return file_->write(GoJSON(doc));
}

Result<std::vector<savedChat>> chatStore::list(const std::string& key) const {
  if (!file_) return Fail(kChatsDemo);
  VANTEL_TRY(chatMap chats, load());
  auto it = chats.find(key);
  if (it == chats.end()) return std::vector<savedChat>{};
  return std::move(it->second);
}

Status chatStore::save(const std::string& key, const savedChat& chat) const {
  if (!file_) return Ok();
  // Held across the read and the write, so another window's change in between is kept.
  VANTEL_TRY(storeLock held, storeLock::acquire(file_->path));
  VANTEL_TRY(chatMap chats, load());
  std::vector<savedChat>& list = chats[key];
  // Removing the old copy first keeps each ID once in the list and lets the insert below move the
  // chat to the front.
  std::erase_if(list, [&](const savedChat& c) { return c.ID == chat.ID; });
  if (!chat.Turns.empty() || !chat.Pending.empty()) {
    // The other chats are closed before the insert, so at most the saved chat, which keeps its own
    // flag, is open.
    for (savedChat& c : list) c.Open = false;
    list.insert(list.begin(), chat);
    // The list runs from newest to oldest, so a 51st chat pushes out the last one. The loop after
    // it may erase the saved key itself, so the list reference must not be used past that point.
    if (list.size() > kChatsPerKey) list.resize(kChatsPerKey);
    while (chats.size() > kChatKeys) chats.erase(OldestKey(chats, key));
  }
  return write(chats);
}

Status chatStore::setOpen(const std::string& key, std::string_view id) const {
  if (!file_) return Ok();
  // Held across the read and the write, so another window's change in between is kept.
  VANTEL_TRY(storeLock held, storeLock::acquire(file_->path));
  VANTEL_TRY(chatMap chats, load());
  auto it = chats.find(key);
  if (it == chats.end() || it->second.empty()) return Ok();
  // An id that matches no chat closes all chats of the key.
  for (savedChat& c : it->second) c.Open = c.ID == id;
  return write(chats);
}

Status chatStore::remove(const std::string& key, std::string_view id) const {
  if (!file_) return Ok();
  // Held across the read and the write, so another window's change in between is kept.
  VANTEL_TRY(storeLock held, storeLock::acquire(file_->path));
  VANTEL_TRY(chatMap chats, load());
  auto it = chats.find(key);
  if (it == chats.end()) return Ok();
  std::vector<savedChat>& list = it->second;
  // remove_if keeps the order of the remaining chats, so the list stays newest first.
  const auto gone =
      std::remove_if(list.begin(), list.end(), [&](const savedChat& c) { return c.ID == id; });
  if (gone == list.end()) return Ok();
  list.erase(gone, list.end());
  // This ends the life of the list that the reference points to, so it has to come after the last
  // use.
  if (list.empty()) chats.erase(it);
  return write(chats);
}

Status chatStore::clear(const std::string& key) const {
  if (!file_) return Ok();
  // Held across the read and the write, so another window's change in between is kept.
  VANTEL_TRY(storeLock held, storeLock::acquire(file_->path));
  VANTEL_TRY(chatMap chats, load());
  if (chats.erase(key) == 0) return Ok();
  return write(chats);
}

savedStep compactStep(std::string_view tool, std::string_view input, std::string_view summary,
                      bool ok) {
  savedStep s;
  s.Tool.assign(tool);
  Cut(input, kStepInputMax, s.Input);
  Cut(summary, kStepSummaryMax, s.Summary);
  s.Failed = !ok;
  return s;
}

std::string newChatID() {
  // The library must be initialised before random bytes are drawn; the static local makes this
  // happen once, on the first call.
  [[maybe_unused]] static const int ready = sodium_init();
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    // The high half of the byte comes first, so 0x3f becomes "3f" and a small byte keeps its
    // leading zero.
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

std::string chatTitle(std::string_view question) {
  std::string title = detail::collapseSpace(question);
  if (title.size() <= kChatTitleMax) return title;
  // Unlike Cut, the dots count towards the limit here: 77 bytes and "..." make 80.
  std::string out(CutUTF8(title, kChatTitleMax - 3));
  out += "...";
  return out;
}

}  // namespace vantel::store
