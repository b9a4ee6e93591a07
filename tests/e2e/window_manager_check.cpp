/*
 * Publishes a short-lived window's id on the root window, then destroys that window so the id left
 * behind names nothing.
 */
#include "window_manager_check.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qtest {

bool leave_exited_window_manager_check(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  const Window root = DefaultRootWindow(x);
  const Window check = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom name = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  for (const Window on : {root, check}) {
    // Format 32 makes Xlib read C longs, even where they have 64 bits, so a Window can be passed
    // directly.
    XChangeProperty(x, on, name, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  }
  XDestroyWindow(x, check);
  XCloseDisplay(x);  // flushes the requests; the root keeps its property
  return true;
}

}  // namespace qtest
