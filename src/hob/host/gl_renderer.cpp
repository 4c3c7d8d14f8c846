// OpenGL 3.3 back end: 46 functions through one lookup, driver checks, one built-in program per
// shading mode, one streamed vertex and index buffer, one draw call per run of a command's
// triangles that share a mode, textures in slots.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hob/host/gl_shaders.h"
#include "hob/host/host_internal.h"

// The functions, in the order the back end loads them: (name, return type, parameters).
#define HOB_GL_FUNCTIONS(X)                                                                \
  X(glEnable, void, (GLenum))                                                              \
  X(glDisable, void, (GLenum))                                                             \
  X(glBlendFunc, void, (GLenum, GLenum))                                                   \
  X(glBlendEquation, void, (GLenum))                                                       \
  X(glViewport, void, (GLint, GLint, GLsizei, GLsizei))                                    \
  X(glScissor, void, (GLint, GLint, GLsizei, GLsizei))                                     \
  X(glClearColor, void, (GLfloat, GLfloat, GLfloat, GLfloat))                              \
  X(glClear, void, (GLbitfield))                                                           \
  X(glGenTextures, void, (GLsizei, GLuint*))                                               \
  X(glDeleteTextures, void, (GLsizei, const GLuint*))                                      \
  X(glBindTexture, void, (GLenum, GLuint))                                                 \
  X(glTexParameteri, void, (GLenum, GLenum, GLint))                                        \
  X(glTexImage2D, void,                                                                    \
    (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))          \
  X(glTexSubImage2D, void,                                                                 \
    (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))          \
  X(glPixelStorei, void, (GLenum, GLint))                                                  \
  X(glActiveTexture, void, (GLenum))                                                       \
  X(glDrawElements, void, (GLenum, GLsizei, GLenum, const void*))                          \
  X(glGetString, const GLubyte*, (GLenum))                                                 \
  X(glGenBuffers, void, (GLsizei, GLuint*))                                                \
  X(glDeleteBuffers, void, (GLsizei, const GLuint*))                                       \
  X(glBindBuffer, void, (GLenum, GLuint))                                                  \
  X(glBufferData, void, (GLenum, GLsizeiptr, const void*, GLenum))                         \
  X(glGenVertexArrays, void, (GLsizei, GLuint*))                                           \
  X(glDeleteVertexArrays, void, (GLsizei, const GLuint*))                                  \
  X(glBindVertexArray, void, (GLuint))                                                     \
  X(glEnableVertexAttribArray, void, (GLuint))                                             \
  X(glVertexAttribPointer, void, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)) \
  X(glCreateShader, GLuint, (GLenum))                                                      \
  X(glShaderSource, void, (GLuint, GLsizei, const GLchar* const*, const GLint*))           \
  X(glCompileShader, void, (GLuint))                                                       \
  X(glGetShaderiv, void, (GLuint, GLenum, GLint*))                                         \
  X(glGetShaderInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                        \
  X(glDeleteShader, void, (GLuint))                                                        \
  X(glCreateProgram, GLuint, (void))                                                       \
  X(glAttachShader, void, (GLuint, GLuint))                                                \
  X(glLinkProgram, void, (GLuint))                                                         \
  X(glGetProgramiv, void, (GLuint, GLenum, GLint*))                                        \
  X(glGetProgramInfoLog, void, (GLuint, GLsizei, GLsizei*, GLchar*))                       \
  X(glDeleteProgram, void, (GLuint))                                                       \
  X(glUseProgram, void, (GLuint))                                                          \
  X(glGetUniformLocation, GLint, (GLuint, const GLchar*))                                  \
  X(glUniform1i, void, (GLint, GLint))                                                     \
  X(glUniform2f, void, (GLint, GLfloat, GLfloat))                                          \
  X(glBindAttribLocation, void, (GLuint, GLuint, const GLchar*))                           \
  X(glReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))           \
  X(glFinish, void, (void))

namespace {

// The loader fills this struct as a plain array of pointers, so it may hold nothing but the
// entries of HOB_GL_FUNCTIONS, in that order.
struct GlFunctions {
#define HOB_GL_MEMBER(name, ret, params) ret(APIENTRY* name) params;
  HOB_GL_FUNCTIONS(HOB_GL_MEMBER)
#undef HOB_GL_MEMBER
};

// Expanded from the same list as GlFunctions, so entry i here names the pointer in slot i there;
// LoadFunctions depends on that pairing.
const char* const kFunctionNames[] = {
#define HOB_GL_NAME(name, ret, params) #name,
    HOB_GL_FUNCTIONS(HOB_GL_NAME)
#undef HOB_GL_NAME
};
// LoadFunctions loops to a literal 46. A function added to the list stops the build here until
// both asserts and that loop are changed with it.
static_assert(sizeof(kFunctionNames) / sizeof(kFunctionNames[0]) == 46);
// Shows that the struct has no padding and that each function pointer is as large as a void*,
// which the slot-by-slot fill needs.
static_assert(sizeof(GlFunctions) == 46 * sizeof(void*));

void* DefaultLookup(const char* name) { return SDL_GL_GetProcAddress(name); }

// Shared by the whole process. It is read at each lookup, so replacing it affects later loads but
// not a table that is already filled.
hob_gl_lookup_fn g_lookup = DefaultLookup;

// Matched as case-sensitive substrings, because drivers add details around the name: "llvmpipe
// (LLVM, 256 bits)" matches "llvmpipe".
const char* const kSoftwareRasterisers[] = {"llvmpipe",
                                            "softpipe",
                                            "swrast",
                                            "SwiftShader",
                                            "Software Rasterizer",
                                            "GDI Generic",
                                            "Apple Software Renderer",
                                            "Microsoft Basic Render"};

}  // namespace

// A texture's handle is its index in hob_gl::textures plus one, which leaves handle 0 free to mean
// no texture.
struct hob_gl_texture {
  GLuint name = 0;  // 0 = free slot
  // Holds HOB_TEX_R8 or HOB_TEX_RGBA8. TextureUpdate also divides a byte stride by it, so the
  // value has to equal the bytes per pixel.
  int32_t format = 0;
  int32_t w = 0, h = 0;
};

// Sizes the program array and bounds ShadeModeOf. Each mode also takes one bit of the 32-bit
// FramePrograms::ready.
constexpr int kShadeModes = 6;  // HOB_SHADE_GLYPH .. HOB_SHADE_DITHER

struct hob_gl_program {
  GLuint name = 0;
  // OpenGL silently ignores a uniform set at location -1, so a mode whose shader does not use
  // u_tex needs no special case.
  GLint viewport_loc = -1, texture_loc = -1;
};

// Every method that calls OpenGL through this struct needs the context it was created on to be
// current, destruction included.
struct hob_gl {
  GlFunctions f{};
  hob_gl_program programs[kShadeModes];
  GLuint vao = 0, vbo = 0, ibo = 0;
  // Set by CheckDriver and read by CompileShader to choose the GLSL header, so the driver check
  // has to run before any shader is compiled.
  uint8_t es = 0;
  uint8_t software = 0;
  char renderer[128] = {};
  std::vector<hob_gl_texture> textures;
  // A draw list refers to textures by handle only. This counter is how a change of pixels behind
  // an unchanged handle is noticed.
  uint64_t texture_changes = 0;  // textures created, updated or freed so far
  uint64_t drawn_changes = 0;    // texture_changes when `drawn` was drawn
  hob_drawn_list drawn;
  // A back buffer kept between frames: the tiles that changed since the frame it holds, the size
  // of that frame (0 when it holds none) and the rectangles the last frame redrew.
  hob_tile_damage damage;
  int32_t kept_w = 0, kept_h = 0;
  int32_t rects_last = 0;
};

namespace {

// Tries every name even after one is missing, so the rest of the table is still filled; the
// message names the last one missing. The caller may therefore see a table with some null entries.
bool LoadFunctions(hob_gl* gl) {
  void** slots = reinterpret_cast<void**>(&gl->f);
  const char* missing = nullptr;
  for (size_t i = 0; i < 46; ++i) {
    slots[i] = hob_gl_get_proc(kFunctionNames[i]);
    if (!slots[i]) missing = kFunctionNames[i];
  }
  if (missing) std::fprintf(stderr, "hob: OpenGL function %s not available\n", missing);
  return missing == nullptr;
}

// Records what the driver is and refuses a desktop version below 3.3. A version string that is
// null or does not parse is let through, and the shader builds then decide.
bool CheckDriver(hob_gl* gl) {
  const auto* renderer = reinterpret_cast<const char*>(gl->f.glGetString(GL_RENDERER));
  if (renderer) {
    std::snprintf(gl->renderer, sizeof(gl->renderer), "%s", renderer);
    // Searches the driver's full string, not the copy above, which is cut to 127 bytes.
    for (const char* name : kSoftwareRasterisers) {
      if (std::strstr(renderer, name)) gl->software = 1;
    }
  }
  const auto* version = reinterpret_cast<const char*>(gl->f.glGetString(GL_VERSION));
  if (!version) return true;
  // ES has a numbering of its own, so the desktop comparison below must not see it. An ES version
  // too old for "#version 300 es" fails later, at shader compilation.
  if (std::strstr(version, "OpenGL ES")) {
    gl->es = 1;
    return true;
  }
  // "3.2.0" gives 3 and 2 and is refused; "3.3.0" and "4.6.0" pass.
  int major = 0, minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) == 2 &&
      (major < 3 || (major == 3 && minor <= 2))) {
    std::fprintf(stderr, "hob: OpenGL 3.3 required, have %s\n", version);
    return false;
  }
  return true;
}

// Returns a shader the caller must delete, or 0 after printing the log, with the failed shader
// already deleted.
GLuint CompileShader(hob_gl* gl, GLenum type, const char* defines, const char* source) {
  const char* header = gl->es ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                              : "#version 330 core\n";
  // The header comes first because GLSL allows nothing but comments and white space before
  // #version; the defines must precede the source that tests them.
  const char* sources[3] = {header, defines, source};
  GLuint s = gl->f.glCreateShader(type);
  gl->f.glShaderSource(s, 3, sources, nullptr);
  gl->f.glCompileShader(s);
  GLint ok = 0;
  gl->f.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return s;
  char log[1024] = {};
  gl->f.glGetShaderInfoLog(s, sizeof(log), nullptr, log);
  std::fprintf(stderr, "hob: shader compile failed: %s\n", log);
  gl->f.glDeleteShader(s);
  return 0;
}

// Leaves both shaders to the caller, since the vertex shader is shared by all programs. Returns 0
// after printing the log if linking fails.
GLuint LinkProgram(hob_gl* gl, GLuint vs, GLuint fs) {
  GLuint p = gl->f.glCreateProgram();
  gl->f.glAttachShader(p, vs);
  gl->f.glAttachShader(p, fs);
  const char* attributes[8] = {"a_pos",   "a_uv",     "a_local", "a_half",
                               "a_radii", "a_params", "a_color", "a_bcolor"};
  // Locations bound here take effect only at the next link, so this has to come before
  // glLinkProgram. The order of the names must match the attribute indices in MakeBuffers.
  for (GLuint i = 0; i < 8; ++i) gl->f.glBindAttribLocation(p, i, attributes[i]);
  gl->f.glLinkProgram(p);
  GLint ok = 0;
  gl->f.glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (ok) return p;
  char log[1024] = {};
  gl->f.glGetProgramInfoLog(p, sizeof(log), nullptr, log);
  std::fprintf(stderr, "hob: program link failed: %s\n", log);
  gl->f.glDeleteProgram(p);
  return 0;
}

// One program per shading mode, the fragment shader compiled with that mode fixed.
bool BuildPrograms(hob_gl* gl) {
  GLuint vs = CompileShader(gl, GL_VERTEX_SHADER, "", hob_gl_detail::kVertexShader);
  if (!vs) return false;
  bool ok = true;
  // Stops at the first failure. Programs built before it stay in gl->programs, where hob_gl_create
  // finds and deletes them.
  for (int mode = 0; mode < kShadeModes && ok; ++mode) {
    char defines[32];
    std::snprintf(defines, sizeof defines, "#define HOB_MODE %d\n", mode);
    GLuint fs = CompileShader(gl, GL_FRAGMENT_SHADER, defines, hob_gl_detail::kFragmentShader);
    GLuint p = fs ? LinkProgram(gl, vs, fs) : 0;
    // A shader attached to a program is only marked for deletion and lives until that program
    // goes, so this is right after a successful link too.
    if (fs) gl->f.glDeleteShader(fs);
    ok = p != 0;
    hob_gl_program& program = gl->programs[mode];
    program.name = p;
    if (ok) {
      program.viewport_loc = gl->f.glGetUniformLocation(p, "u_viewport");
      program.texture_loc = gl->f.glGetUniformLocation(p, "u_tex");
    }
  }
  gl->f.glDeleteShader(vs);
  return ok;
}

// Skips zero names and zeroes the ones it deletes, so it handles a partly built set and can be
// called twice.
void DeletePrograms(hob_gl* gl) {
  for (hob_gl_program& p : gl->programs) {
    if (p.name) gl->f.glDeleteProgram(p.name);
    p.name = 0;
  }
}

// Records the vertex layout once. The vertex array object remembers the index buffer and, for each
// attribute, its source buffer, so a later frame only has to bind the object to get all of it
// back.
void MakeBuffers(hob_gl* gl) {
  auto& f = gl->f;
  f.glGenVertexArrays(1, &gl->vao);
  f.glGenBuffers(1, &gl->vbo);
  f.glGenBuffers(1, &gl->ibo);
  f.glBindVertexArray(gl->vao);
  f.glBindBuffer(GL_ARRAY_BUFFER, gl->vbo);
  f.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->ibo);
  for (GLuint i = 0; i < 8; ++i) f.glEnableVertexAttribArray(i);
  const GLsizei stride = sizeof(hob_vertex);
  auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
  // Offsets are bytes into hob_vertex and must follow its layout: four float pairs fill 0 to 31,
  // the four radii 32 to 47, the two parameters 48 to 55, and the two colours 56 to 63.
  f.glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, at(0));
  f.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, at(8));
  f.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(16));
  f.glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(24));
  f.glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, at(32));
  f.glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride, at(48));
  // GL_TRUE scales the colour bytes to 0..1, so 255 reaches the shader as 1.0.
  f.glVertexAttribPointer(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(56));
  f.glVertexAttribPointer(7, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(60));
  f.glBindVertexArray(0);
}

// Returns null for handle 0, a handle past the end and a freed slot. The pointer is good only
// until the vector grows in TextureCreate.
hob_gl_texture* Slot(hob_gl* gl, uint64_t handle) {
  if (handle < 1 || handle > gl->textures.size()) return nullptr;
  hob_gl_texture* t = &gl->textures[handle - 1];
  return t->name ? t : nullptr;
}

// Takes the first free slot before adding one, so a freed handle is given out again: after handle
// 2 is freed, the next texture may be 2.
uint64_t TextureCreate(void* ud, int32_t w, int32_t h, int32_t format, const void* pixels) {
  auto* gl = static_cast<hob_gl*>(ud);
  size_t i = 0;
  while (i < gl->textures.size() && gl->textures[i].name) ++i;
  if (i == gl->textures.size()) gl->textures.emplace_back();
  // Taken after emplace_back, which may move the whole vector.
  hob_gl_texture& t = gl->textures[i];
  auto& f = gl->f;
  f.glGenTextures(1, &t.name);
  f.glBindTexture(GL_TEXTURE_2D, t.name);
  // The default minifying filter samples mipmaps. None are uploaded, so without this line the
  // texture would be incomplete.
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows arrive without padding. With the default alignment of 4, an R8 row 5 pixels wide would be
  // read as 8 bytes and every later row would be shifted.
  f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  bool r8 = format == HOB_TEX_R8;
  f.glTexImage2D(GL_TEXTURE_2D, 0, r8 ? GL_R8 : GL_RGBA8, w, h, 0, r8 ? GL_RED : GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels);
  t.format = r8 ? HOB_TEX_R8 : HOB_TEX_RGBA8;
  t.w = w;
  t.h = h;
  ++gl->texture_changes;
  // The handle may have belonged to another texture a moment ago, so the whole area counts as
  // changed.
  hob_tile_damage_mark(&gl->damage, i + 1, 0, 0, w, h);
  return i + 1;
}

// Replaces a rectangle of an existing texture; an unknown or freed handle is ignored. `stride` is
// the distance between source rows in bytes.
void TextureUpdate(void* ud, uint64_t handle, int32_t x, int32_t y, int32_t w, int32_t h,
                   const void* pixels, int32_t stride) {
  auto* gl = static_cast<hob_gl*>(ud);
  hob_gl_texture* t = Slot(gl, handle);
  if (!t) return;
  auto& f = gl->f;
  f.glBindTexture(GL_TEXTURE_2D, t->name);
  f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // OpenGL wants the row length in pixels: a stride of 400 bytes at 4 bytes per pixel gives 100.
  f.glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / t->format);
  f.glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, t->format == HOB_TEX_R8 ? GL_RED : GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels);
  // This is context state and outlasts the call. Left set, it would skew the next upload that
  // expects tightly packed rows.
  f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  ++gl->texture_changes;
  hob_tile_damage_mark(&gl->damage, handle, x, y, x + w, y + h);
}

// The slot stays in the vector with name 0, so the other handles keep their meaning and a second
// free of this one does nothing.
void TextureFree(void* ud, uint64_t handle) {
  auto* gl = static_cast<hob_gl*>(ud);
  hob_gl_texture* t = Slot(gl, handle);
  if (!t) return;
  gl->f.glDeleteTextures(1, &t->name);
  t->name = 0;
  ++gl->texture_changes;
}

}  // namespace

// Null restores the SDL lookup. Call it before hob_gl_create, which copies the pointers into the
// renderer.
void hob_gl_set_lookup(hob_gl_lookup_fn fn) { g_lookup = fn ? fn : DefaultLookup; }

void* hob_gl_get_proc(const char* name) { return g_lookup(name); }

// Needs a current context. The order matters: the driver check calls loaded functions, and the
// shader build needs the ES flag it sets. Buffers come last, so a failed step leaves none to
// delete.
hob_gl* hob_gl_create(void) {
  auto* gl = new hob_gl();
  if (!LoadFunctions(gl) || !CheckDriver(gl) || !BuildPrograms(gl)) {
    // If loading failed, this pointer itself may be null; no program exists then, so skipping the
    // call loses nothing.
    if (gl->f.glDeleteProgram) DeletePrograms(gl);
    delete gl;
    return nullptr;
  }
  MakeBuffers(gl);
  return gl;
}

void hob_gl_destroy(hob_gl* gl) {
  if (!gl) return;
  auto& f = gl->f;
  for (hob_gl_texture& t : gl->textures) {
    if (t.name) f.glDeleteTextures(1, &t.name);
  }
  f.glDeleteBuffers(1, &gl->vbo);
  f.glDeleteBuffers(1, &gl->ibo);
  f.glDeleteVertexArrays(1, &gl->vao);
  DeletePrograms(gl);
  hob_tile_damage_free(&gl->damage);
  delete gl;
}

uint8_t hob_gl_is_software(const hob_gl* gl) { return gl->software; }

const char* hob_gl_renderer_text(const hob_gl* gl) { return gl->renderer; }

// The table carries the renderer as a bare pointer, so it must not be used after hob_gl_destroy.
hob_texture_ops hob_gl_texture_ops(hob_gl* gl) {
  hob_texture_ops ops{};
  ops.user_data = gl;
  ops.create = TextureCreate;
  ops.update = TextureUpdate;
  ops.destroy = TextureFree;
  return ops;
}

// Both tests are needed: an equal list can still look different once a texture it names has been
// written.
uint8_t hob_gl_draws_same(const hob_gl* gl, const hob_draw_list* dl) {
  return gl->drawn_changes == gl->texture_changes && hob_drawn_list_same(gl->drawn, dl) ? 1 : 0;
}

namespace {

// The shading mode a triangle is drawn with: its last vertex's, as a flat varying takes it
// (GL's default provoking vertex); an unknown mode shades as a textured box, as in the shader.
int ShadeModeOf(const hob_draw_list* dl, uint32_t vertex) {
  // An index outside the vertex array must not be read, so its triangle gets the default mode.
  if (vertex >= static_cast<uint32_t>(dl->vertex_count)) return HOB_SHADE_TEXTURED;
  // Adding a half before the floor rounds to the nearest mode: 1.6 becomes 2.1 and gives 2.
  const float p = dl->vertices[vertex].param_y + 0.5f;
  // Written as a negated range so that NaN, which fails every comparison, also ends here. It also
  // keeps the cast below within int range.
  if (!(p > -1.0f && p < static_cast<float>(kShadeModes))) return HOB_SHADE_TEXTURED;
  const int mode = static_cast<int>(std::floor(p));
  // A value of -0.8 becomes -0.3, passes the range test and floors to -1, hence the test for a
  // negative mode.
  return mode == HOB_SHADE_TEXTURED || mode < 0 ? HOB_SHADE_TEXTURED : mode;
}

// The program state of one frame: which program is bound, which have had their uniforms set.
struct FramePrograms {
  int bound = -1;
  uint32_t ready = 0;  // bit per mode
  float width = 0, height = 0;
};

// Binding comes before the uniforms because glUniform acts on the bound program. A program keeps
// its uniforms while another is bound, so they are set once per mode in each DrawFrame call, where
// the viewport size may be new.
void UseMode(hob_gl* gl, FramePrograms& fp, int mode) {
  if (fp.bound == mode) return;
  const hob_gl_program& p = gl->programs[mode];
  gl->f.glUseProgram(p.name);
  fp.bound = mode;
  if (fp.ready & (1u << mode)) return;
  gl->f.glUniform2f(p.viewport_loc, fp.width, fp.height);
  gl->f.glUniform1i(p.texture_loc, 0);
  fp.ready |= 1u << mode;
}

// One command: its triangles in runs of one shading mode, each run one draw call, in order.
void DrawCommand(hob_gl* gl, const hob_draw_list* dl, const hob_draw_cmd& c, FramePrograms& fp) {
  // 64-bit, so the sum of start and count cannot wrap.
  const uint64_t first = c.first_index;
  // Cuts a command that runs past the index array. With 100 indices, one starting at 90 with 30
  // ends at 100: three triangles are drawn and the odd index is dropped.
  const uint64_t end = std::min<uint64_t>(first + c.index_count,
                                          static_cast<uint64_t>(std::max(dl->index_count, 0)));
  uint64_t i = first;
  while (i + 3 <= end) {
    const int mode = ShadeModeOf(dl, dl->indices[i + 2]);
    // Only neighbouring triangles are joined, since blending depends on their order: modes 1, 1,
    // 2, 1 make three draw calls, not two.
    uint64_t j = i + 3;
    while (j + 3 <= end && ShadeModeOf(dl, dl->indices[j + 2]) == mode) j += 3;
    UseMode(gl, fp, mode);
    // With an index buffer bound, the pointer argument is a byte offset into it: index 6 starts at
    // byte 24.
    gl->f.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(j - i), GL_UNSIGNED_INT,
                         reinterpret_cast<const void*>(static_cast<uintptr_t>(i) * 4));
    i = j;
  }
}

void UploadGeometry(hob_gl* gl, const hob_draw_list* dl) {
  auto& f = gl->f;
  // Bound first because the index buffer binding belongs to the vertex array object.
  f.glBindVertexArray(gl->vao);
  f.glBindBuffer(GL_ARRAY_BUFFER, gl->vbo);
  f.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dl->vertex_count) * sizeof(hob_vertex),
                 dl->vertices, GL_STREAM_DRAW);
  f.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->ibo);
  f.glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(dl->index_count) * 4, dl->indices,
                 GL_STREAM_DRAW);
}

// Draws the list, or with `limit` (x0, y0, x1, y1 in window pixels, top-left origin) only the part
// of it inside that rectangle, over the clear colour; `upload`: the list's geometry is not in the
// buffers yet.
void DrawFrame(hob_gl* gl, const hob_draw_list* dl, const int32_t* limit, bool upload = true) {
  auto& f = gl->f;
  int32_t W = dl->width, H = dl->height;
  int32_t lx0 = 0, ly0 = 0, lx1 = W, ly1 = H;
  if (limit) {
    lx0 = std::max(limit[0], 0);
    ly0 = std::max(limit[1], 0);
    lx1 = std::min(limit[2], W);
    ly1 = std::min(limit[3], H);
    // Returns before any OpenGL state is touched.
    if (lx1 <= lx0 || ly1 <= ly0) return;
  }
  f.glViewport(0, 0, W, H);
  f.glClearColor(dl->clear_color[0] / 255.0f, dl->clear_color[1] / 255.0f,
                 dl->clear_color[2] / 255.0f, 1.0f);
  // glClear obeys the scissor, so this keeps the pixels outside the limit as they were.
  if (limit) {
    f.glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom. Rows 40 to 100 of a 900-pixel frame become y = 800,
    // height 60.
    f.glScissor(lx0, H - ly1, lx1 - lx0, ly1 - ly0);
  }
  f.glClear(GL_COLOR_BUFFER_BIT);
  if (dl->index_count <= 0) {
    f.glDisable(GL_SCISSOR_TEST);
    return;
  }
  f.glEnable(GL_BLEND);
  f.glBlendEquation(GL_FUNC_ADD);
  // Matches the fragment shader, whose output colour is already multiplied by its alpha.
  f.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  f.glDisable(GL_DEPTH_TEST);
  f.glDisable(GL_CULL_FACE);
  f.glEnable(GL_SCISSOR_TEST);
  f.glActiveTexture(GL_TEXTURE0);
  if (upload) {
    UploadGeometry(gl, dl);
  } else {
    f.glBindVertexArray(gl->vao);
  }
  FramePrograms fp;
  fp.width = static_cast<float>(W);
  fp.height = static_cast<float>(H);
  // A value no texture is expected to have, so the first command binds its texture even when the
  // name is 0.
  GLuint bound = ~0u;
  for (int32_t i = 0; i < dl->command_count; ++i) {
    const hob_draw_cmd& c = dl->commands[i];
    if (!c.index_count) continue;
    // Edges are rounded outward so that partly covered pixels are kept: clip_x 10.4 with width 20
    // gives 10 to 31. The result is then cut to the limit.
    int32_t l = std::max(static_cast<int32_t>(std::floor(c.clip_x)), lx0),
            t = std::max(static_cast<int32_t>(std::floor(c.clip_y)), ly0);
    int32_t r = std::min(static_cast<int32_t>(std::ceil(c.clip_x + c.clip_w)), lx1);
    int32_t b = std::min(static_cast<int32_t>(std::ceil(c.clip_y + c.clip_h)), ly1);
    if (r <= l || b <= t) continue;
    f.glScissor(l, H - b, r - l, b - t);
    hob_gl_texture* tex = Slot(gl, c.texture ? c.texture : dl->default_texture);
    GLuint name = tex ? tex->name : 0;
    if (name != bound) {
      f.glBindTexture(GL_TEXTURE_2D, name);
      bound = name;
    }
    DrawCommand(gl, dl, c, fp);
  }
  // Left on, the scissor would also cut the clear of the next whole frame.
  f.glDisable(GL_SCISSOR_TEST);
  f.glBindVertexArray(0);
  f.glUseProgram(0);
}

// The list and the texture count are stored together, because hob_gl_draws_same compares both.
void KeepDrawn(hob_gl* gl, const hob_draw_list* dl) {
  hob_drawn_list_keep(gl->drawn, dl);
  gl->drawn_changes = gl->texture_changes;
}

// Callback for the tile hash. False means that the handle names no live texture, and the outputs
// are then left unwritten.
bool TextureSize(const void* user, uint64_t handle, float* w, float* h) {
  const auto* gl = static_cast<const hob_gl*>(user);
  if (handle < 1 || handle > gl->textures.size() || !gl->textures[handle - 1].name) return false;
  *w = static_cast<float>(gl->textures[handle - 1].w);
  *h = static_cast<float>(gl->textures[handle - 1].h);
  return true;
}

// Callback for the tile diff. The corners are stored in the order DrawFrame expects in `limit`.
void AddRect(void* user, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  static_cast<std::vector<std::array<int32_t, 4>>*>(user)->push_back({x0, y0, x1, y1});
}

}  // namespace

void hob_gl_draw(hob_gl* gl, const hob_draw_list* dl) {
  KeepDrawn(gl, dl);
  DrawFrame(gl, dl, nullptr);
  gl->kept_w = gl->kept_h = 0;  // swapped away: the next kept frame starts whole
}

// Redraws only what differs from the frame still in the back buffer and returns the rectangles
// drawn, top-left origin: one for a whole frame, none if nothing changed. A non-zero `fresh`
// forces a whole frame.
std::vector<std::array<int32_t, 4>> hob_gl_draw_changed(hob_gl* gl, const hob_draw_list* dl,
                                                        uint8_t fresh) {
  const int32_t W = dl->width, H = dl->height;
  const bool hashed = hob_tile_damage_hash(&gl->damage, dl, W, H, TextureSize, gl);
  // The tiles can be compared only if they were hashed, the dirty marks did not overflow and the
  // kept frame has this size.
  const bool whole =
      fresh || !hashed || gl->damage.dirty_overflow || gl->kept_w != W || gl->kept_h != H;
  std::vector<std::array<int32_t, 4>> rects;
  if (whole) {
    rects.push_back({0, 0, W, H});
  } else {
    hob_tile_damage_diff(&gl->damage, W, H, AddRect, &rects);
  }
  // Kept as drawn also when no tile changed (a texture written where no triangle samples it).
  KeepDrawn(gl, dl);
  // All rectangles use the same geometry, so only the first pass uploads it.
  for (size_t i = 0; i < rects.size(); ++i)
    DrawFrame(gl, dl, whole ? nullptr : rects[i].data(), i == 0);
  hob_tile_damage_settle(&gl->damage);
  gl->kept_w = hashed ? W : 0;  // without hashes the next frame is drawn whole too
  gl->kept_h = hashed ? H : 0;
  gl->rects_last = static_cast<int32_t>(rects.size());
  return rects;
}

int32_t hob_gl_rects_last(const hob_gl* gl) { return gl->rects_last; }

// `pixels` must hold w * h * 4 bytes. Reads from the lower-left corner, then reverses the rows in
// place so that the top row comes first.
uint8_t hob_gl_read_pixels(hob_gl* gl, uint8_t* pixels, int32_t w, int32_t h) {
  auto& f = gl->f;
  f.glFinish();
  f.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  f.glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  size_t row = static_cast<size_t>(w) * 4;
  std::vector<uint8_t> tmp(row);
  // Swaps rows from both ends towards the middle: for h = 5, rows 0 and 4, then 1 and 3, while row
  // 2 stays.
  for (int32_t y = 0; y < h / 2; ++y) {  // OpenGL rows run bottom up
    uint8_t* a = pixels + static_cast<size_t>(y) * row;
    uint8_t* b = pixels + static_cast<size_t>(h - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return 1;
}
