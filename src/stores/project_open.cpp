// Opening a project folder: project.json, context.md and the user's shared-profiles.json.
#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <re2/re2.h>

#include <cerrno>

#include "base/text.h"
#include "base/text_space.h"
#include "base/unique_fd.h"
#include "stores/profile_codec.h"
#include "stores/project.h"
#include "stores/project_internal.h"
#include "stores/startup_tables.h"

namespace vantel::store {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFileKeys[] = {"path", "ca_file", "client_cert_file", "client_key_file"};

// Returns a pointer into `p`, so profile() can rewrite the path in place. Any key other than the
// first three yields ClientKey, so a new entry in kFileKeys needs its own branch here.
std::string* fileField(db::Profile& p, std::string_view key) {
  if (key == "path") return &p.Path;
  if (key == "ca_file") return &p.CA;
  if (key == "client_cert_file") return &p.ClientCert;
  return &p.ClientKey;
}

// A file of the project folder: its bytes (at most `limit` + 1 are read), or nothing when it
// does not exist. A file whose resolved path leaves the resolved project folder is refused.
Result<std::optional<std::string>> readInside(const fs::path& root, const fs::path& path,
                                              std::size_t limit) {
  // The resolved path is both tested and opened, so the containment test applies to where a link
  // leads and not to the link's own name.
  const auto real = detail::resolved(path);
  if (!real) {
    std::error_code ec;
    // Resolving fails for a missing file and for a dangling link alike, and both count as absent.
    // symlink_status looks at the last element without following it, so only an entry that is
    // there and is no link reaches the error below.
    if (!fs::exists(fs::symlink_status(path, ec)) || fs::is_symlink(fs::symlink_status(path, ec))) {
      return std::optional<std::string>();  // missing, or a link to nothing
    }
    return Fail("cannot resolve the file");
  }
  // `root` must itself be resolved: `real` has no links left, so a root spelled through a link
  // would make files that do belong to the folder look foreign.
  if (!detail::within(*real, root)) return Fail("the file lies outside the project folder");
  UniqueFd fd(::open(real->c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(fmt::format("open: errno {}", errno));
  std::string out;
  char buf[16384];
  // Ends at end of file or once more than `limit` bytes are held, so callers recognise an
  // oversized file by size() > limit. Bytes arrive in chunks of up to 16384: with a limit of
  // 32768, two full reads keep the loop going and a third can bring the total to 49152.
  while (out.size() <= limit) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(fmt::format("read: errno {}", errno));
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(out));
}

// The file in .vantel, else in .tessel; the folder word of the one read (".vantel" when none).
struct projectRead {
  std::string folder = ".vantel";
  std::optional<std::string> bytes;
  bool failed = false;  // it exists but cannot be read, or leads outside the folder
};

projectRead readProjectFile(const fs::path& root, const char* name, std::size_t limit) {
  projectRead out;
  for (const char* sub : {".vantel", ".tessel"}) {
    auto read = readInside(root, root / sub / name, limit);
    // Stops at a failure as well as at a file with bytes, even zero of them; only an absent file
    // moves on to the next folder. A refused file in .vantel is therefore reported and not hidden
    // by one in .tessel.
    if (!read || *read) {
      out.folder = sub;
      out.failed = !read;
      if (read) out.bytes = std::move(*read);
      return out;
    }
  }
  return out;
}

// Reads what savePersonal writes. One entry of the wrong shape rejects the whole text, so a later
// save cannot drop settings that were not understood. Keys it does not know are ignored, and the
// next save leaves them out.
Result<std::map<std::string, personalFields>> decodePersonal(std::string_view text) {
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return Fail(kPersonalMalformed);
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer() || version->get<int64_t>() != 1) {
    return Fail(kPersonalMalformed);
  }
  std::map<std::string, personalFields> out;
  auto list = doc.find("profiles");
  // A missing or null list means that nothing has been saved yet, which differs from a list of the
  // wrong type.
  if (list == doc.end() || list->is_null()) return out;
  if (!list->is_object()) return Fail(kPersonalMalformed);
  for (const auto& [id, entry] : list->items()) {
    if (!entry.is_object()) return Fail(kPersonalMalformed);
    personalFields f;
    // This helper and `flag` return false only for a value of the wrong type. An absent or null
    // key leaves the field at its default, which matches personalJSON leaving out default values.
    const auto text = [&](const char* key, std::string& into) {
      auto it = entry.find(key);
      if (it == entry.end() || it->is_null()) return true;
      if (!it->is_string()) return false;
      into = it->get<std::string>();
      return true;
    };
    const auto flag = [&](const char* key, bool& into) {
      auto it = entry.find(key);
      if (it == entry.end() || it->is_null()) return true;
      if (!it->is_boolean()) return false;
      into = it->get<bool>();
      return true;
    };
    if (!text("username", f.Username) || !flag("keychain", f.Keychain) ||
        !text("ssh_user", f.SSHUser) || !text("ssh_key_file", f.SSHKeyFile) ||
        !flag("ssh_agent", f.SSHAgent) || !flag("ssh_keychain", f.SSHKeychain) ||
        !flag("secret_file", f.SecretFile) || !text("target", f.Target)) {
      return Fail(kPersonalMalformed);
    }
    out[id] = std::move(f);
  }
  return out;
}

// Narrows the word to the three levels that `access` holds: "ask" and "results" both become
// "schema", while "", "none" and "schema" pass through. Other words do not get here, because
// addEntries calls profile() first and that refuses them.
std::string accessLevel(std::string_view word) {
  if (word == "ask" || word == "results") return "schema";
  return std::string(word);
}

Status readContext(project& p, const fs::path& root) {
  const projectRead read = readProjectFile(root, "context.md", kMaxContextBytes);
  if (read.failed || !read.bytes) return {};  // unreadable, outside the folder or missing: none
  const std::string& text = *read.bytes;
  // The size is taken before trimming, so 32768 bytes pass and 32769 fail even when the extra byte
  // is a space. Unlike an unreadable file, one with bad content stops the project from opening.
  if (text.size() > kMaxContextBytes || !ValidUTF8(text) || text.find('\0') != std::string::npos) {
    return Fail(fmt::format("{}/context.md must be UTF-8 text of at most 32 KiB", read.folder));
  }
  p.context = std::string(TrimSpace(text));
  return {};
}

}  // namespace

// Depends on `dir` and `file.Name`, which must be set before the call. It changes no state, so
// exportProfiles can use it to test an entry before adding it.
Result<db::Profile> project::profile(const sharedEntry& entry) const {
  const db::Profile& in = entry.profile;
  // The id is tested as written, because further down it is replaced by its hash, which would no
  // longer show a bad spelling.
  if (!RE2::PartialMatch(in.ID, projectProfileIDPattern())) {
    return Fail("id must be lowercase letters, digits, '.', '_' or '-'");
  }
  // Personal fields are refused and not silently cleared, so whoever edits the project file learns
  // that they do not belong there.
  if (!in.Username.empty() || in.Keychain || !in.SSHUser.empty() || !in.SSHKeyFile.empty() ||
      in.SSHAgent || in.SSHKeychain || in.SecretFile) {
    return Fail(
        "username, SSH user, key file, ssh-agent and keychain settings are personal; remove them "
        "from the project file");
  }
  const std::string_view a = entry.agentAccess;
  if (!a.empty() && a != "none" && a != "schema" && a != "ask" && a != "results") {
    return Fail("agent_access must be none, schema, ask or results");
  }
  db::Profile out = in;
  out.ID = localID(file.Name, in.ID);
  out.Name = std::string(TrimSpace(in.Name));
  // Only used for the link test. The effective paths are built on `dir` as the user spelled it,
  // which is also the base that inside() and target() measure from.
  const auto realRoot = detail::resolved(dir);
  for (std::string_view key : kFileKeys) {
    std::string* value = fileField(out, key);
    if (value->empty()) continue;
    // Tests the text alone: "certs/ca.pem" passes, while "/certs/ca.pem", "../ca.pem" and
    // "certs//ca.pem" are refused.
    if (!repoPath(*value)) {
      return Fail(fmt::format("{} must be a path inside the project folder, such as certs/ca.pem",
                              Quote(*value)));
    }
    const fs::path joined = dir / fs::path(*value);
    const auto real = detail::resolved(joined);
    // A file that does not exist yet has no resolved path and is accepted. One that does resolve
    // must lie below the resolved root, and is refused when the root itself cannot be resolved.
    if (real && (!realRoot || !detail::within(*real, *realRoot))) {
      return Fail(fmt::format("{} links outside the project folder", Quote(joined.string())));
    }
    *value = joined.string();
  }
  // Comes last so that it judges the profile as it will be used, with its local id, trimmed name
  // and absolute paths.
  VANTEL_TRY_STATUS(validateSavedProfile(out));
  return out;
}

// Appends to `ids`, `access` and `effective_` but not to file.Profiles; the caller must put the
// same entries there in the same order. A failure leaves the entries before it added, so call it
// on an object that can be thrown away, as exportProfiles does with its copy.
Status project::addEntries(const std::vector<sharedEntry>& entries) {
  for (const sharedEntry& entry : entries) {
    auto effective = profile(entry);
    if (!effective) {
      return Fail(fmt::format("project profile {}: {}", Quote(entry.profile.ID),
                              effective.error().message()));
    }
    // Entries added earlier in this same call are compared too. Names are already trimmed here, so
    // "db" and " db " count as duplicates.
    for (const db::Profile& earlier : effective_) {
      if (earlier.Name == effective->Name || earlier.ID == effective->ID) {
        return Fail(
            fmt::format("project profile {}: duplicate id or name", Quote(entry.profile.ID)));
      }
    }
    ids[effective->ID] = entry.profile.ID;
    access[effective->ID] = accessLevel(entry.agentAccess);
    // The move comes after the two map updates because they still read effective->ID.
    effective_.push_back(std::move(*effective));
  }
  return {};
}

Result<project> openProject(const fs::path& folder, const fs::path& configDir,
                            secretStores secrets) {
  std::error_code ec;
  fs::path dir = fs::absolute(folder, ec).lexically_normal();
  // A trailing slash leaves an empty last element: "/work/app/" becomes "/work/app". Without this
  // the default name below would be empty. The root folder "/" has no relative part and is left
  // alone.
  if (!ec && dir.has_relative_path() && !dir.has_filename()) dir = dir.parent_path();
  if (ec || !fs::is_directory(dir, ec)) return Fail(kChooseProjectFolder);
  project p;
  p.dir = dir;
  p.secrets = secrets;
  // Stands as the name when there is no project.json, so "/work/app" opens as "app" with no shared
  // profiles.
  p.file.Name = dir.filename().string();
  p.store = workspaceStore{configDir / "vantel" / "shared-profiles.json"};
  const fs::path root = detail::resolved(dir).value_or(dir);

  projectRead read = readProjectFile(root, "project.json", kMaxProjectFileBytes);
  const std::string& folderWord = read.folder;
  if (read.failed) {
    return Fail(fmt::format("cannot read {}/project.json; check its permissions", folderWord));
  }
  if (read.bytes) {
    if (read.bytes->size() > kMaxProjectFileBytes) {
      return Fail(fmt::format("{}/project.json is larger than 512 KiB", folderWord));
    }
    auto decoded = detail::decodeProjectFile(*read.bytes);
    if (!decoded) {
      return Fail(fmt::format("{}/project.json is malformed or has unsupported fields: {}",
                              folderWord, decoded.error().message()));
    }
    // Trimming serves only the test for a blank name. The name is stored as written, and its outer
    // spaces count towards the 128 bytes and towards the hash in localID().
    const std::string_view name = TrimSpace(decoded->Name);
    if (decoded->Version != 1 || name.empty() || decoded->Name.size() > kMaxProjectNameBytes ||
        decoded->Profiles.size() > kMaxProjectProfiles) {
      return Fail(fmt::format("{}/project.json needs version 1, a name and at most 64 profiles",
                              folderWord));
    }
    // Must come before addEntries, since profile() hashes file.Name into each local id.
    p.file = std::move(*decoded);
    VANTEL_TRY_STATUS(p.addEntries(p.file.Profiles));
  }
  VANTEL_TRY_STATUS(readContext(p, root));

  // No file leaves `personal` empty. The map keeps entries whose ids are not in this project,
  // because savePersonal writes the whole map back and would otherwise erase them.
  VANTEL_TRY(auto personal, p.store.read(kPersonalFileLimit));
  if (personal) {
    VANTEL_TRY(p.personal, decodePersonal(*personal));
  }
  return p;
}

}  // namespace vantel::store
