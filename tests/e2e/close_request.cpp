/*
 * Asks another client's window to close by sending it a WM_PROTOCOLS client message over a
 * short-lived X connection.
 */
#include "close_request.h"

#include <X11/Xlib.h>

namespace qtest {

bool request_close(const std::string& display, const std::string& id) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(id);
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers to the client that created the window, whatever
  // events it selected.
  XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(x);  // flushes the request
  return true;
}

}  // namespace qtest
