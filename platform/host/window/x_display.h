// The X connection under SDL's window, watched for its loss.
//
// When the connection breaks (the X server went away, or killed this client as a window manager's
// force-quit or `xdotool windowkill` does) or the server reports an error on the window (another
// client destroyed it), nothing more may be sent to that server: a wait for its reply would never
// end. Then display_lost() turns true, one line naming the display goes to standard error, and the
// process ends with status 4 (exit_status::display_lost); its end steps leave the display alone.
//
// Once the window host closes its window itself, a refused request is no loss: SDL sends its
// wake-ups on a second connection to the server, and one still queued there when the window is
// destroyed on the first connection names a window that is gone (BadWindow); that error comes when
// SDL closes the second connection.
#pragma once

namespace pc {

// Installs Xlib's handlers for both, once the window has loaded Xlib (host/window/sdl_library.h) and
// before SDL starts its video, whose own handler passes errors on to this one.
void watch_x_display();

// From now until the next watch_x_display(), refused requests are ignored; called before the
// window host destroys its window. A broken connection still ends the process.
void window_closing();

// Whether the display was lost; from then on the window host makes no call that reaches it.
bool display_lost();

}  // namespace pc
