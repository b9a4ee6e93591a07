// How long the program takes to end after its window is closed or its client killed, measured from
// outside: runs the command given on the X display in DISPLAY, waits until its window is on the
// screen and `after` milliseconds more, then sends the window manager's close request
// (WM_DELETE_WINDOW) or kills the client (XKillClient, as `xdotool windowkill` does), and prints
// the exit status and the milliseconds from the request to the end of the process.
//
//   end_latency close|kill AFTER_MS COMMAND...
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// SDL opens and closes a window of its own while it starts: a request that meets a window already
// gone is not fatal here.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// The top-level window named "Quarlix" whose _NET_WM_PID is `pid`, once it is on the screen; or 0.
Window window_of(Display* x, pid_t pid) {
  const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", True);
  if (pid_atom == None) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, left = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                             &items, &left, &data) == Success && data) {
        XWindowAttributes attributes{};
        char* name = nullptr;
        const bool named = XFetchName(x, children[i], &name) && name && std::strcmp(name, "Quarlix") == 0;
        if (name) XFree(name);
        if (named && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid) &&
            XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable) {
          found = children[i];
        }
        XFree(data);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "kill") != 0)) {
    std::fprintf(stderr, "usage: end_latency close|kill AFTER_MS COMMAND...\n");
    return 2;
  }
  const bool kill_client = std::strcmp(argv[1], "kill") == 0;
  const int after_ms = std::atoi(argv[2]);
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "end_latency: no display\n");
    return 2;
  }
  XSetErrorHandler(&ignore_error);
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  Window window = 0;
  const auto give_up = Clock::now() + std::chrono::seconds(30);
  while (!(window = window_of(x, child)) && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!window) {
    kill(child, SIGKILL);
    std::fprintf(stderr, "end_latency: the window never appeared\n");
    return 2;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
  const auto sent = Clock::now();
  if (kill_client) {
    XKillClient(x, window);
  } else {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
  }
  XFlush(x);
  int status = 0;
  waitpid(child, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
  std::printf("%s after %d ms: status %d, ended %.1f ms after the request\n", argv[1], after_ms,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ms);
  XCloseDisplay(x);
  return 0;
}
