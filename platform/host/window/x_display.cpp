#include "host/window/x_display.h"

#include <X11/Xlib.h>

#include <atomic>
#include <string>

#include "host/window/sdl_library.h"
#include "machine/printable.h"
#include "machine/process_end.h"

namespace pc {
namespace {

std::atomic<bool> lost{false};
std::atomic<bool> closing{false};

std::string display_name(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  return name && *name ? printable(name) : std::string("(unnamed)");
}

// Xlib calls this once the connection is broken, and ends the process if it returns.
int on_connection_lost(Display* display) {
  lost.store(true);
  end_process(exit_status::display_lost, "lost the connection to the display " + display_name(display));
}

// A request the server refused. While its window is open the window host asks nothing that can
// fail except of a window that is gone, so the window is lost as surely as with a broken connection.
int on_request_refused(Display* display, XErrorEvent* error) {
  if (closing.load()) return 0;
  lost.store(true);
  char text[128] = "";
  sdl().XGetErrorText(display, error->error_code, text, sizeof text);  // from Xlib's own tables
  end_process(exit_status::display_lost, "lost the window on the display " + display_name(display) +
                                             ": " + printable(text));
}

}  // namespace

void watch_x_display() {
  closing.store(false);
  sdl().XSetIOErrorHandler(&on_connection_lost);
  sdl().XSetErrorHandler(&on_request_refused);
}

void window_closing() { closing.store(true); }

bool display_lost() { return lost.load(); }

}  // namespace pc
