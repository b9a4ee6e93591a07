// The X connection under SDL's window, watched for its loss.
//
// When the connection breaks (the X server went away, or killed this client as a window manager's
// force-quit or `xdotool windowkill` does) or the server reports an error on the window (another
// client destroyed it), nothing more may be sent to that server: a wait for its reply would never
// end. Then display_lost() turns true, one line naming the display goes to standard error, and the
// process ends with status 4 (exit_status::display_lost); its end steps leave the display alone.
#pragma once

namespace pc {

// Installs Xlib's handlers for both, once the window has loaded Xlib (host/window/sdl_library.h) and
// before SDL starts its video, whose own handler passes errors on to this one.
void watch_x_display();

// Whether the display was lost; from then on the window host makes no call that reaches it.
bool display_lost();

}  // namespace pc
