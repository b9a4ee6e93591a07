#include "host/window/x_full_screen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <algorithm>

#include "host/window/sdl_library.h"

namespace pc {
namespace {

// Whether `window` is a child of the root window now. Asked of the root, which is always there, so
// that a window that is gone is no error (the display's watch would take it for a lost display).
bool root_has_child(Display* display, Window window) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (sdl().XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
    return false;
  const bool found = std::find(children, children + count, window) != children + count;
  if (children != nullptr) sdl().XFree(children);
  return found;
}

bool window_manager_running(Display* display) {
  // The atom exists only once some client has named it: without it no window manager ever ran.
  const Atom check = sdl().XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* value = nullptr;
  const int status = sdl().XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &left, &value);
  Window named = None;
  if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && value != nullptr)
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(value));
  if (value != nullptr) sdl().XFree(value);
  // A manager names a child window of the root it made; one that has exited leaves the name of a
  // window that is gone.
  return named != None && root_has_child(display, named);
}

}  // namespace

void cover_display_where_unmanaged(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl().SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  if (window_manager_running(display)) return;
  SDL_Rect bounds{};
  const int index = sdl().SDL_GetWindowDisplayIndex(window);
  if (index < 0 || sdl().SDL_GetDisplayBounds(index, &bounds) != 0) return;
  sdl().XMoveResizeWindow(display, info.info.x11.window, bounds.x, bounds.y,
                          static_cast<unsigned>(bounds.w), static_cast<unsigned>(bounds.h));
  sdl().XFlush(display);
}

}  // namespace pc
