// Full screen where no window manager grants it.
//
// Full screen on X is a request to the window manager (SDL sends it), and SDL takes the window
// for as large as its display from then on. Where no window manager runs, nobody grants the
// request: the window kept its size and showed only part of a picture drawn for the display.
#pragma once

#include <SDL.h>

namespace pc {

// After SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP): where the window is on X
// and no EWMH window manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK
// naming a child window of the root that is still there), moves and sizes the X window to cover
// its display, the size SDL draws for; elsewhere does nothing. Only once the window host has
// loaded SDL2 and Xlib (host/window/sdl_library.h).
void cover_display_where_unmanaged(SDL_Window* window);

}  // namespace pc
