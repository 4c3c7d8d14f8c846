# Embedded fonts: the build tool tools/font_embed.cpp compresses the font files of the pinned
# packages (Debian fonts-inter, npm geist and lucide-static; see scripts/setup) and generates the
# source of the static library vantel_fonts. No font file is kept in the repository.
include_guard(GLOBAL)

set(VANTEL_FONT_INTER_DIR /usr/share/fonts/opentype/inter)
set(VANTEL_NODE_MODULES ${PROJECT_SOURCE_DIR}/node_modules)
set(vantel_font_files
  "Inter-Regular=${VANTEL_FONT_INTER_DIR}/Inter-Regular.otf"
  "Inter-Medium=${VANTEL_FONT_INTER_DIR}/Inter-Medium.otf"
  "Geist-Medium=${VANTEL_NODE_MODULES}/geist/dist/fonts/geist-sans/Geist-Medium.ttf"
  "GeistMono-Regular=${VANTEL_NODE_MODULES}/geist/dist/fonts/geist-mono/GeistMono-Regular.ttf"
  "Lucide=${VANTEL_NODE_MODULES}/lucide-static/font/lucide.ttf")

set(vantel_font_paths)
foreach(entry IN LISTS vantel_font_files)
  string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "Font file ${path} is missing. Run scripts/setup (it installs fonts-inter "
                        "and the npm packages pinned in package-lock.json), then configure again.")
  endif()
  list(APPEND vantel_font_paths "${path}")
endforeach()

# A host tool: plain flags, no sanitizers or fuzzing instrumentation.
add_executable(vantel_font_embed ${PROJECT_SOURCE_DIR}/tools/font_embed.cpp)
target_link_libraries(vantel_font_embed PRIVATE ZLIB::ZLIB)

set(vantel_fonts_source ${CMAKE_BINARY_DIR}/generated/embedded_fonts_data.cpp)
add_custom_command(
  OUTPUT ${vantel_fonts_source}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND vantel_font_embed ${vantel_fonts_source} ${vantel_font_files}
  DEPENDS vantel_font_embed ${vantel_font_paths}
  COMMENT "Compressing the embedded fonts"
  VERBATIM)

add_library(vantel_fonts STATIC ${vantel_fonts_source})
target_include_directories(vantel_fonts PUBLIC ${PROJECT_SOURCE_DIR}/src)

# stb_truetype computes with int and short on values read from font files (CFF INDEX offsets,
# composite glyph transforms) and bounds the results afterwards; on a damaged font that arithmetic
# overflows. It stays inside its buffers (the fuzz target checks that under AddressSanitizer), so
# these two checks are left out for its one source file.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/core/truetype.cpp PROPERTIES
                            COMPILE_OPTIONS "-fno-sanitize=signed-integer-overflow,float-cast-overflow")
