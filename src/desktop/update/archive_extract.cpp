#include "desktop/update/archive_extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/unique_fd.h"

namespace vantel::desktop {
namespace {

namespace fs = std::filesystem;

// Go's path.Clean on a slash-separated name.
std::string CleanSlashPath(std::string_view name) {
  const bool rooted = name.starts_with('/');
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    std::size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  if (rooted) out.push_back('/');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i].data(), parts[i].size());
  }
  if (out.empty()) out.push_back('.');
  return out;
}

// The member name cleaned, or the unsafe-path error.
Result<std::string> CleanMember(std::string_view name) {
  std::string_view trimmed = name;
  if (trimmed.starts_with("./")) trimmed.remove_prefix(2);
  std::string clean = CleanSlashPath(trimmed);
  if (clean == "." || clean.starts_with('/') || clean == ".." || clean.starts_with("../") ||
      clean.find_first_of("\\:") != std::string::npos) {
    return Fail(fmt::format("unsafe path {} in the archive", Quote(name)));
  }
  return clean;
}

Error PlatformError(std::string_view what, const fs::path& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path.string(), std::strerror(err)));
}

// Folders are made and opened one component at a time under a descriptor of the destination,
// never following a link: a link planted where a parent folder should be (by anyone who can
// write there) must not carry the extraction outside the destination.
Result<UniqueFd> OpenFolders(int dest, const fs::path& dest_path, std::string_view rel) {
  UniqueFd dir(::fcntl(dest, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) return Fail(PlatformError("open", dest_path, errno));
  fs::path so_far = dest_path;
  while (!rel.empty()) {
    const std::size_t slash = rel.find('/');
    const std::string part(rel.substr(0, slash));
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    so_far /= part;
    if (::mkdirat(dir.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
      return Fail(PlatformError("mkdir", so_far, errno));
    }
    int next = ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return Fail(PlatformError("open", so_far, errno));
    dir.Reset(next);
  }
  return dir;
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

Error ReaderError(archive* a) {
  const char* text = archive_error_string(a);
  return Error(text != nullptr ? text : "the archive could not be read");
}

// Writes the current member's data to a new file `rel` under dest, counting it against the
// budget.
Status writeFile(archive* a, int dest, const fs::path& dest_path, const std::string& rel,
                 mode_t member_mode, std::int64_t& remaining) {
  const std::size_t slash = rel.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : rel.substr(0, slash);
  const std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
  VANTEL_TRY(UniqueFd folder, OpenFolders(dest, dest_path, parent));
  const fs::path path = dest_path / rel;
  const mode_t mode = (member_mode & 0111) != 0 ? 0755 : 0644;
  int fd = ::openat(folder.get(), base.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Fail(PlatformError("open", path, errno));
  std::vector<char> buf(256 * 1024);
  Status result = Ok();
  for (;;) {
    la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      result = Fail(ReaderError(a));
      break;
    }
    // Bytes past the budget are never written: one byte over is enough to know.
    const std::int64_t room = remaining + 1;
    const std::int64_t take = n < room ? n : room;
    std::int64_t done = 0;
    while (done < take) {
      ssize_t w = ::write(fd, buf.data() + done, static_cast<std::size_t>(take - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        result = Fail(PlatformError("write", path, errno));
        break;
      }
      done += w;
    }
    remaining -= done;
    if (!result || remaining < 0) break;
  }
  if (::close(fd) != 0 && result) result = Fail(PlatformError("close", path, errno));
  if (!result) return result;
  if (remaining < 0) return Fail("the archive expands beyond 2 GiB");
  return Ok();
}

Status ExtractMember(archive* a, archive_entry* entry, int dest, const fs::path& dest_path,
                     std::int64_t& remaining) {
  const char* raw = archive_entry_pathname(entry);
  std::string name = raw != nullptr ? raw : "";
  VANTEL_TRY(std::string rel, CleanMember(name));
  const bool link =
      archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr;
  const mode_t type = archive_entry_filetype(entry);
  if (!link && type == AE_IFDIR) {
    VANTEL_TRY(UniqueFd made, OpenFolders(dest, dest_path, rel));
    return Ok();
  }
  if (!link && type == AE_IFREG) {
    return writeFile(a, dest, dest_path, rel, archive_entry_perm(entry), remaining);
  }
  return Fail(fmt::format("the archive member {} is not a file or folder", Quote(name)));
}

Status Extract(const fs::path& file, const fs::path& dest, bool zip, std::int64_t budget) {
  ArchivePtr a(archive_read_new());
  if (!a) return Fail("the archive reader could not be made");
  if (zip) {
    archive_read_support_format_zip(a.get());
  } else {
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
  }
  if (archive_read_open_filename(a.get(), file.c_str(), 256 * 1024) != ARCHIVE_OK) {
    return Fail(ReaderError(a.get()));
  }
  UniqueFd dest_fd(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dest_fd.valid()) return Fail(PlatformError("open", dest, errno));
  std::int64_t remaining = budget;
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) return Ok();
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Fail(ReaderError(a.get()));
    const char* raw = archive_entry_pathname(entry);
    if (zip && raw != nullptr && std::string_view(raw).starts_with("__MACOSX/")) continue;
    VANTEL_TRY_STATUS(ExtractMember(a.get(), entry, dest_fd.get(), dest, remaining));
  }
}

}  // namespace

Result<fs::path> safeName(const fs::path& dest, std::string_view name) {
  VANTEL_TRY(std::string clean, CleanMember(name));
  return dest / clean;
}

Status extractTarGz(const fs::path& archive, const fs::path& dest, std::int64_t budget) {
  return Extract(archive, dest, false, budget);
}

Status extractZip(const fs::path& archive, const fs::path& dest, std::int64_t budget) {
  return Extract(archive, dest, true, budget);
}

Status ExtractFor(std::string_view url, const fs::path& archive, const fs::path& dest,
                  std::int64_t budget) {
  if (url.ends_with(".tar.gz")) return extractTarGz(archive, dest, budget);
  return extractZip(archive, dest, budget);
}

}  // namespace vantel::desktop
