// Reading another program's clipboard on X11 whole. SDL asks for the selection in one piece and
// gets nothing when the owner hands it over in increments (the INCR transfer every owner uses
// for large texts: a paste of a few hundred kilobytes and more); this reader asks on a
// connection of its own and takes the increments until the last.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <string>

#include "hob/host/sdl_internal.h"

namespace {

// The libX11 functions the reader calls (libX11 is loaded on X11 already; the handle stays for
// the process).
struct Xlib {
  decltype(&XOpenDisplay) open;
  decltype(&XCloseDisplay) close;
  decltype(&XInternAtom) atom;
  decltype(&XGetSelectionOwner) owner;
  decltype(&XDefaultRootWindow) root;
  decltype(&XCreateSimpleWindow) create;
  decltype(&XDestroyWindow) destroy;
  decltype(&XSelectInput) select;
  decltype(&XConvertSelection) convert;
  decltype(&XFlush) flush;
  decltype(&XPending) pending;
  decltype(&XNextEvent) next;
  decltype(&XGetWindowProperty) get;
  decltype(&XDeleteProperty) remove;
  decltype(&XFree) free;
  decltype(&XConnectionNumber) fd;
  bool ok;
};

template <typename F>
bool Take(void* lib, const char* name, F* out) {
  *out = reinterpret_cast<F>(SDL_LoadFunction(lib, name));
  return *out != nullptr;
}

Xlib Load() {
  Xlib x = {};
  void* lib = SDL_LoadObject("libX11.so.6");
  if (!lib) return x;
  x.ok = Take(lib, "XOpenDisplay", &x.open) && Take(lib, "XCloseDisplay", &x.close) &&
         Take(lib, "XInternAtom", &x.atom) && Take(lib, "XGetSelectionOwner", &x.owner) &&
         Take(lib, "XDefaultRootWindow", &x.root) && Take(lib, "XCreateSimpleWindow", &x.create) &&
         Take(lib, "XDestroyWindow", &x.destroy) && Take(lib, "XSelectInput", &x.select) &&
         Take(lib, "XConvertSelection", &x.convert) && Take(lib, "XFlush", &x.flush) &&
         Take(lib, "XPending", &x.pending) && Take(lib, "XNextEvent", &x.next) &&
         Take(lib, "XGetWindowProperty", &x.get) && Take(lib, "XDeleteProperty", &x.remove) &&
         Take(lib, "XFree", &x.free) && Take(lib, "XConnectionNumber", &x.fd);
  return x;
}

const Xlib& Lib() {
  static const Xlib x = Load();
  return x;
}

// How long an owner may take to answer the request and each increment, as other programs wait.
constexpr auto kAnswer = std::chrono::seconds(2);
// More than any draft holds: a larger clipboard is refused whole, never cut.
constexpr size_t kLargest = size_t{256} << 20;

struct Reader {
  const Xlib& x;
  Display* d;
  Window w;
  Atom prop;
};

// The next event of type for the reader's window, waiting up to kAnswer.
bool Await(const Reader& r, int type, XEvent* ev) {
  auto end = std::chrono::steady_clock::now() + kAnswer;
  for (;;) {
    while (r.x.pending(r.d) > 0) {
      r.x.next(r.d, ev);
      if (ev->type == type && ev->xany.window == r.w) return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p = {r.x.fd(r.d), POLLIN, 0};
    (void)poll(&p, 1, static_cast<int>(left));
  }
}

// Appends the reader's property to out and deletes it; its type, None when it could not be read.
Atom Drain(const Reader& r, std::string* out, size_t* bytes) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (r.x.get(r.d, r.w, r.prop, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format, &count,
              &after, &data) != Success) {
    return None;
  }
  *bytes = format == 8 ? count : 0;
  if (data && format == 8 && out->size() + count <= kLargest) {
    out->append(reinterpret_cast<const char*>(data), count);
  } else if (data && format == 8) {
    type = None;
  }
  if (data) r.x.free(data);
  return type;
}

// The increments after an INCR answer, until the empty one that ends them.
bool Increments(const Reader& r, std::string* out) {
  XEvent ev;
  for (;;) {
    do {
      if (!Await(r, PropertyNotify, &ev)) return false;
    } while (ev.xproperty.atom != r.prop || ev.xproperty.state != PropertyNewValue);
    size_t bytes = 0;
    if (Drain(r, out, &bytes) == None) return false;
    if (bytes == 0) return true;
  }
}

bool Convert(const Reader& r, Atom clipboard, std::string* out) {
  Atom utf8 = r.x.atom(r.d, "UTF8_STRING", False);
  r.x.convert(r.d, clipboard, utf8, r.prop, r.w, CurrentTime);
  r.x.flush(r.d);
  XEvent ev;
  if (!Await(r, SelectionNotify, &ev) || ev.xselection.property == None) return false;
  size_t bytes = 0;
  Atom type = Drain(r, out, &bytes);  // deleting an INCR answer asks for the first increment
  if (type == None) return false;
  return type == r.x.atom(r.d, "INCR", False) ? (out->clear(), Increments(r, out)) : true;
}

// The X window of the application's own window, 0 when it is not on X11.
Window OwnWindow(hob_app* app) {
  if (!app->window || !app->window->window) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(app->window->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

}  // namespace

uint8_t hob_sdl_x11_clipboard(hob_app* app, std::string* out) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0 || !Lib().ok) return 0;
  Window own = OwnWindow(app);
  if (!own) return 0;
  const Xlib& x = Lib();
  Display* d = x.open(nullptr);
  if (!d) return 0;
  Atom clipboard = x.atom(d, "CLIPBOARD", False);
  Window owner = x.owner(d, clipboard);
  // What this window owns SDL answers from memory; asking it here would wait on itself.
  bool ours = owner == None || owner == own;
  uint8_t got = 0;
  if (!ours) {
    Window w = x.create(d, x.root(d), 0, 0, 1, 1, 0, 0, 0);
    x.select(d, w, PropertyChangeMask);
    Reader r = {x, d, w, x.atom(d, "HOB_CLIPBOARD", False)};
    out->clear();
    got = Convert(r, clipboard, out) ? 1 : 0;
    x.destroy(d, w);
  }
  x.close(d);
  return got;
}
