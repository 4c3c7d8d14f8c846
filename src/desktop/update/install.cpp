/*
 * Replaces the running installation with a downloaded release by renaming top-level entries, and
 * can undo that from a record on disk. InstallAt checks that the folder is writable and that no
 * earlier install is pending, makes a fresh work folder, then runs Fetch, StartRecord and Swap in
 * that order. A failing Swap goes through failInstall to rollback, which works out what to restore
 * from the record and the backup folder. The work folder lies inside the installation because
 * rename cannot cross file systems. After success it stays, holding the backup and the unconfirmed
 * record.
 */
#include "desktop/update/install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "base/json.h"
#include "base/unique_fd.h"
#include "desktop/update/archive_extract.h"
#include "desktop/update/build_settings.h"
#include "desktop/update/check.h"
#include "desktop/update/json_fields.h"

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;

// 1,048,576 bytes. A longer record is a read failure, which InstallAt treats like an install still
// waiting for its first start.
constexpr std::uint64_t kPendingLimit = std::uint64_t{1} << 20;

std::mutex g_move_mu;
moveFn g_move;  // tests only

// Takes the error number as a value, so building the text cannot change the one reported.
Error Errno(std::string_view what, const fs::path& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path.string(), std::strerror(err)));
}

Status Rename(const fs::path& from, const fs::path& to) {
  {
    std::lock_guard lock(g_move_mu);
    // The replacement runs with the mutex held, so it must not call setMoveForTest, which would
    // lock the same mutex again.
    if (g_move) return g_move(from, to);
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    return Fail(fmt::format("rename {} {}: {}", from.string(), to.string(), std::strerror(err)));
  }
  return Ok();
}

// Whether an entry exists at path, not following a link; an error other than its absence
// counts as existing, so that it is dealt with rather than overlooked.
bool Present(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

Status MakePrivateFolder(const fs::path& dir) {
  // EEXIST is a success because discard asks for its folder again for each entry it moves.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Fail(Errno("mkdir", dir, errno));
  return Ok();
}

// For clean-up where the outcome is already decided, so a failure to delete does not replace it.
// Leftovers in the work folder are met again by the next InstallAt, which does report a failed
// removal.
void RemoveAll(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// The bytes of a regular file (never through a link), or nothing when it does not exist. Unlike
// the configuration-file reader this creates no folder: a reader of the record must not bring
// back a work folder that a rollback removed.
Result<std::optional<std::string>> ReadSmallFile(const fs::path& path, std::uint64_t limit) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return Fail(Errno("open", path, errno));
  }
  std::string text;
  char buf[16 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Errno("read", path, errno));
    if (n == 0) return std::optional<std::string>(std::move(text));
    text.append(buf, static_cast<std::size_t>(n));
    // Checked after each read, so a huge file costs at most the limit plus one 16 KiB buffer of
    // memory; a file of exactly the limit passes.
    if (text.size() > limit) return Fail(fmt::format("{} is too large", path.string()));
  }
}

// The package folder's entries in name order, `vantel` moved to the end.
Result<std::vector<entry>> SwapOrder(const layout& where, const fs::path& package) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(package, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  if (ec) return Fail(fmt::format("open {}: {}", package.string(), ec.message()));
  std::sort(names.begin(), names.end());
  std::vector<entry> entries;
  // Existed has to be taken before the first move, since afterwards the target holds new entries
  // under the same names.
  for (const std::string& name : names) entries.push_back({name, Present(where.target / name)});
  // The stable form keeps the sorted order of the rest: "lib", "vantel", "www" becomes "lib",
  // "www", "vantel".
  std::stable_partition(entries.begin(), entries.end(),
                        [](const entry& e) { return e.Name != kExeName; });
  return entries;
}

// Steps 8 to 10 of an install: the record, the backup folder and the record written.
Result<pending> StartRecord(const layout& where, const Release& release, const fs::path& package) {
  pending record;
  record.From = std::string(BuildVersion());
  record.To = release.Version;
  VANTEL_TRY_STATUS(MakePrivateFolder(where.backup()));
  VANTEL_TRY(record.Entries, SwapOrder(where, package));
  // Written before Swap moves anything, so an install cut short leaves on disk the list that
  // rollback needs. Confirmed is still false here, which blocks a further install.
  VANTEL_TRY_STATUS(where.writePending(record));
  return record;
}

// An entry that existed takes two renames, old to backup and new to target; a new name takes one.
// A failure between the two leaves the name missing in the target, which rollback repairs from
// backup.
Status Swap(const layout& where, const pending& record, const fs::path& package) {
  for (const entry& e : record.Entries) {
    if (e.Existed) {
      if (Status st = Rename(where.target / e.Name, where.backup() / e.Name); !st) {
        return Fail(where.failInstall(record, std::move(st).error()));
      }
    }
    if (Status st = Rename(package / e.Name, where.target / e.Name); !st) {
      return Fail(where.failInstall(record, std::move(st).error()));
    }
  }
  return Ok();
}

// Download and extraction into the fresh work folder; the package folder.
Result<fs::path> Fetch(const Context& ctx, const layout& where, const Archive& archive,
                       const progressFn& progress) {
  const fs::path file = where.work / "download";
  // Extraction below starts only after size and digest have matched, because download returns Ok
  // no earlier.
  VANTEL_TRY_STATUS(download(ctx, updateClient(), kUpdateNoun, archive, file, progress));
  const fs::path extracted = where.work / "new";
  if (Status st = MakePrivateFolder(extracted); !st) {
    return Fail(Error::Wrap("cannot extract the update", std::move(st).error()));
  }
  if (Status st = ExtractFor(archive.URL, file, extracted); !st) {
    return Fail(Error::Wrap("cannot extract the update", std::move(st).error()));
  }
  std::error_code ignored;
  fs::remove(file, ignored);
  return payload(extracted);
}

}  // namespace

// Leaves out an empty Entries and a zero PID; DecodePending then keeps the defaults of `pending`,
// so both read back unchanged.
std::string EncodePending(const pending& record) {
  Json doc = Json::object();
  doc["From"] = record.From;
  doc["To"] = record.To;
  if (!record.Entries.empty()) {
    Json list = Json::array();
    for (const entry& e : record.Entries)
      list.push_back(Json{{"Name", e.Name}, {"Existed", e.Existed}});
    doc["Entries"] = std::move(list);
  }
  doc["Attempts"] = record.Attempts;
  if (record.PID != 0) doc["PID"] = record.PID;
  doc["Confirmed"] = record.Confirmed;
  return GoJSON(doc);
}

// Missing and null members keep their defaults, so "{}" decodes to an unconfirmed record without
// entries; a member of the wrong type fails the whole record.
Result<pending> DecodePending(std::string_view text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return Fail("the install record is not valid JSON");
  VANTEL_TRY_STATUS(ExpectObject(doc, "the install record"));
  pending record;
  VANTEL_TRY_STATUS(ReadString(doc, "From", record.From));
  VANTEL_TRY_STATUS(ReadString(doc, "To", record.To));
  VANTEL_TRY_STATUS(ReadInt(doc, "Attempts", record.Attempts));
  VANTEL_TRY_STATUS(ReadInt(doc, "PID", record.PID));
  if (const Json* confirmed = Member(doc, "Confirmed")) {
    if (!confirmed->is_boolean()) return Fail("the install record's Confirmed is not a boolean");
    record.Confirmed = confirmed->get<bool>();
  }
  if (const Json* list = Member(doc, "Entries")) {
    if (!list->is_array()) return Fail("the install record's Entries is not a list");
    for (const Json& item : *list) {
      VANTEL_TRY_STATUS(ExpectObject(item, "an install record entry"));
      entry e;
      VANTEL_TRY_STATUS(ReadString(item, "Name", e.Name));
      if (const Json* existed = Member(item, "Existed")) {
        if (!existed->is_boolean())
          return Fail("an install record entry's Existed is not a boolean");
        e.Existed = existed->get<bool>();
      }
      record.Entries.push_back(std::move(e));
    }
  }
  return record;
}

Result<std::optional<pending>> layout::readPending() const {
  VANTEL_TRY(std::optional<std::string> text, ReadSmallFile(pendingPath(), kPendingLimit));
  if (!text) return std::optional<pending>();
  VANTEL_TRY(pending record, DecodePending(*text));
  return std::optional<pending>(std::move(record));
}

Status layout::writePending(const pending& record) const {
  return writeAtomic(pendingPath(), EncodePending(record));
}

Error layout::failInstall(const pending& record, Error cause) const {
  // If the rollback fails as well, its error becomes the wrapped cause and the install's own error
  // survives as text.
  if (Status back = rollback(record); !back) {
    return Error::Wrap(
        fmt::format("installing failed ({}) and so did restoring the old version", cause.message()),
        std::move(back).error());
  }
  return Error::Wrap("installing failed and the old version was kept", std::move(cause));
}

// Judges each entry by what is on disk, because the swap may have stopped anywhere. A saved copy
// is moved back over whatever is there; without one, an entry that existed was not reached or is
// already restored and stays, and one that did not exist is discarded. A call that failed part-way
// can therefore be repeated.
Status layout::rollback(const pending& record) const {
  for (const entry& e : record.Entries) {
    const fs::path installed = target / e.Name;
    const fs::path saved = backup() / e.Name;
    if (Present(saved)) {
      VANTEL_TRY_STATUS(discard(installed));
      VANTEL_TRY_STATUS(Rename(saved, installed));
    } else if (!e.Existed) {
      VANTEL_TRY_STATUS(discard(installed));
    }
  }
  // Must come last, since the backup lies in the work folder; an early return above keeps the
  // copies not yet restored.
  RemoveAll(work);
  return Ok();
}

// Renames before deleting, so the name is free at once and a deletion that stops half-way leaves
// its remains in the work folder, not in the installation.
Status layout::discard(const fs::path& path) const {
  if (!Present(path)) return Ok();
  const fs::path bin = work / "discard";
  VANTEL_TRY_STATUS(MakePrivateFolder(bin));
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The time prefix keeps an entry apart from leftovers of the same name: "lib" at count 1700
  // becomes "1700-lib".
  const fs::path moved = bin / fmt::format("{}-{}", now, path.filename().string());
  VANTEL_TRY_STATUS(Rename(path, moved));
  RemoveAll(moved);
  return Ok();
}

Result<layout> layoutFor(const fs::path& exe_path) {
  layout where{exe_path.parent_path(), exe_path.parent_path() / ".vantel-update"};
  // A renamed executable is refused: in folder "app", "app/vantel" passes and "app/vantel-old"
  // does not.
  if (exe_path != layout::exe(where.target)) {
    return Fail(
        fmt::format("the running executable {} is not where a package puts it", exe_path.string()));
  }
  if (!Present(where.target / "build-info.txt")) {
    return Fail(
        "this copy is not an extracted package (no build-info.txt), so it cannot update itself");
  }
  return where;
}

Result<layout> locate() {
  // Kept for the whole process because the swap moves the running executable into backup;
  // resolving /proc/self/exe after that would give the backup folder as the installation.
  static const Result<layout> found = []() -> Result<layout> {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) {
      return Fail(Error::Wrap("cannot find the running executable", Error(ec.message())));
    }
    return layoutFor(exe);
  }();
  return found;
}

Status CanInstallAt(const layout& where) {
  std::string probe = (where.target / ".vantel-probe-XXXXXX").string();
  // Creating a real folder also catches a read-only mount, which permission bits would not show.
  // mkdtemp replaces the X's in `probe` itself, so the removal below uses the final name.
  if (::mkdtemp(probe.data()) == nullptr) {
    return Fail(fmt::format(
        "This user cannot change {}, so the update cannot be installed automatically; download "
        "it from {}",
        where.target.string(), DownloadSite()));
  }
  ::rmdir(probe.c_str());
  return Ok();
}

Status CanInstall() {
  VANTEL_TRY(layout where, locate());
  return CanInstallAt(where);
}

Result<fs::path> payload(const fs::path& extracted) {
  std::vector<fs::path> items;
  std::error_code ec;
  for (fs::directory_iterator it(extracted, ec), end; !ec && it != end; it.increment(ec)) {
    items.push_back(it->path());
  }
  if (ec) return Fail(fmt::format("open {}: {}", extracted.string(), ec.message()));
  // symlink_status does not follow links, so a link to a folder is refused. The size test comes
  // first because items[0] needs an entry; a package folder with a stray file beside it makes two
  // and fails.
  if (items.size() != 1 || !fs::is_directory(fs::symlink_status(items[0], ec))) {
    return Fail("the update archive does not hold a single package folder");
  }
  const fs::path package = items[0];
  if (!fs::is_regular_file(layout::exe(package), ec)) {
    return Fail("the update archive has no Vantel executable for this platform");
  }
  // layoutFor demands the same file, so a package without it would install a copy that could not
  // update itself again.
  if (!Present(package / "build-info.txt")) return Fail("the update archive has no build-info.txt");
  return package;
}

Status Install(const Context& ctx, const Release& release, const progressFn& progress) {
  // Checked ahead of locate, so a release without a fitting archive is reported as such even from
  // a copy that cannot update itself.
  auto found = release.Archives.find(std::string(kPlatform));
  if (found == release.Archives.end()) {
    return Fail(fmt::format("release {} has no {} archive", release.Version, kPlatform));
  }
  VANTEL_TRY(layout where, locate());
  return InstallAt(ctx, where, release, progress);
}

Status InstallAt(const Context& ctx, const layout& where, const Release& release,
                 const progressFn& progress) {
  auto found = release.Archives.find(std::string(kPlatform));
  if (found == release.Archives.end()) {
    return Fail(fmt::format("release {} has no {} archive", release.Version, kPlatform));
  }
  VANTEL_TRY_STATUS(CanInstallAt(where));
  auto record = where.readPending();
  // An unreadable record counts as waiting too, because clearing the work folder below would
  // delete the backup that a rollback may still need.
  if (!record || (*record && !(*record)->Confirmed)) {
    return Fail("an installed update is waiting for its first start; restart Vantel first");
  }
  std::error_code ec;
  fs::remove_all(where.work, ec);
  if (ec) {
    return Fail(Error::Wrap("cannot clear the previous update files", Error(ec.message())));
  }
  // Unlike MakePrivateFolder this fails on EEXIST, so the download starts in a folder made by this
  // very call.
  if (::mkdir(where.work.c_str(), 0700) != 0) {
    return Fail(Error::Wrap(
        fmt::format("cannot write beside the installed app ({})", where.target.string()),
        Errno("mkdir", where.work, errno)));
  }
  auto package = Fetch(ctx, where, found->second, progress);
  // Up to the swap the installation's own entries are untouched, so removing the work folder is
  // the whole undo.
  if (!package) {
    RemoveAll(where.work);
    return Fail(std::move(package).error());
  }
  auto started = StartRecord(where, release, *package);
  if (!started) {
    RemoveAll(where.work);
    return Fail(std::move(started).error());
  }
  // No clean-up here on failure: Swap has already rolled back, and if that failed the work folder
  // still holds the old entries.
  return Swap(where, *started, *package);
}

void setMoveForTest(moveFn move) {
  std::lock_guard lock(g_move_mu);
  g_move = std::move(move);
}

}  // namespace vantel::desktop::update
