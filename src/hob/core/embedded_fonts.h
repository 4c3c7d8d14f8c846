// The fonts compiled into the executable, raw-DEFLATE compressed by tools/font_embed.cpp at build
// time (library vantel_fonts). Slots in order: Inter Regular, Inter Medium, Geist Medium, Geist
// Mono Regular, the icon font. The bytes are static and live for the whole process.
#pragma once

#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct hob_packed_font {
  const char* name;           // e.g. "Inter-Regular"
  const unsigned char* data;  // raw DEFLATE stream
  uint32_t compressed_size;   // bytes of data
  uint32_t inflated_size;     // bytes of the font file once inflated
} hob_packed_font;

extern const hob_packed_font hob_packed_fonts[];
extern const int hob_packed_font_count;

#if defined(__cplusplus)
}
#endif
