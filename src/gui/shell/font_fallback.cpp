// gui_font_fallback: a font file, or every face of a font collection, mapped read-only and added
// as a fallback of every font.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "gui/gui.h"
#include "gui/shell/font_check.h"
#include "hob/core/hob_text.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Font numbers start at HOB_FONT_NUMBER_BASE; every text font, the embedded ones and the system
// fonts added before, falls back to `font`.
void FallBackTo(hob_ctx* ctx, int font) {
  for (int i = 0, n = hob_font_count(ctx); i < n; ++i) {
    int f = HOB_FONT_NUMBER_BASE + i;
    if (f != font && !hob_font_is_icon(ctx, f)) (void)hob_font_add_fallback(ctx, f, font);
  }
}

}  // namespace

int gui_sfnt_tables_inside(const uint8_t* data, size_t size) {
  if (!data || size < 12) return 0;
  uint32_t tag = Be32(data);
  // TrueType 1.0, 'true' and 'OTTO' outlines; a collection's faces are checked by the toolkit.
  if (tag != 0x00010000u && tag != 0x74727565u && tag != 0x4F54544Fu) return 0;
  size_t tables = Be16(data + 4);
  if (tables == 0 || 12 + tables * 16 > size) return 0;
  for (size_t i = 0; i < tables; ++i) {
    const uint8_t* rec = data + 12 + i * 16;
    uint64_t off = Be32(rec + 8), len = Be32(rec + 12);
    if (off > size || len > size - off) return 0;
  }
  return 1;
}

int gui_font_fallback(hob_ctx* ctx, const char* path) {
  if (!ctx || !path || !*path) return 0;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0x7FFFFFFF) {
    close(fd);
    return 0;
  }
  size_t size = static_cast<size_t>(st.st_size);
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return 0;
  const auto* bytes = static_cast<const uint8_t*>(map);
  // A collection (.ttc) is read face by face; the toolkit checks each face's table directory, and
  // a plain font's tables are checked against the mapping here too.
  int32_t faces = hob_font_face_count(bytes, static_cast<int32_t>(size));
  if (faces == 1 && !gui_sfnt_tables_inside(bytes, size)) faces = 0;
  int added = 0;
  for (int32_t face = 0; face < faces; ++face) {
    int font = hob_font_add_face(ctx, bytes, static_cast<int32_t>(size), face);
    if (font < 0) continue;
    FallBackTo(ctx, font);
    ++added;
  }
  if (added == 0) {
    munmap(map, size);
    return 0;
  }
  return 1;  // the mapping stays for the life of the process
}
