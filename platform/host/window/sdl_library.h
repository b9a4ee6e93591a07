// SDL2 and Xlib, loaded when the window host first needs them rather than when the process
// starts. A run without a window (headless, or with no video) then loads neither, nor the fifty or
// so libraries that SDL2 brings with it (audio, Wayland, X extensions), whose loading and binding
// was a large share of a short run's start (bench/HISTORY.md).
//
// The window host calls them through sdl(), whose members have the libraries' own names and
// types (the declarations of the headers), so a call reads as it would linked directly.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <string>

namespace pc {

// Every function of the two libraries that the window host calls.
#define QUARLIX_SDL_FUNCTIONS(X)                                                                \
  X(SDL_CloseAudioDevice) X(SDL_CreateRenderer) X(SDL_CreateTexture) X(SDL_CreateWindow)        \
  X(SDL_DestroyRenderer) X(SDL_DestroyTexture) X(SDL_DestroyWindow) X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDisplayBounds) X(SDL_GetDisplayUsableBounds) X(SDL_GetError) X(SDL_GetModState)     \
  X(SDL_GetNumAudioDevices) X(SDL_GetRendererOutputSize) X(SDL_GetWindowDisplayIndex)           \
  X(SDL_GetWindowFlags) X(SDL_GetWindowPosition) X(SDL_GetWindowSize) X(SDL_GetWindowWMInfo)    \
  X(SDL_InitSubSystem) X(SDL_LockTexture) X(SDL_OpenAudioDevice)                                \
  X(SDL_PauseAudioDevice) X(SDL_PollEvent) X(SDL_Quit) X(SDL_QuitSubSystem) X(SDL_RenderClear)  \
  X(SDL_RenderCopy) X(SDL_RenderPresent) X(SDL_SetHint) X(SDL_SetRenderDrawColor)               \
  X(SDL_SetWindowFullscreen) X(SDL_SetWindowPosition) X(SDL_SetWindowSize) X(SDL_ShowCursor)    \
  X(SDL_StartTextInput) X(SDL_UnlockTexture) X(SDL_WaitEventTimeout) X(SDL_WarpMouseInWindow)
#define QUARLIX_XLIB_FUNCTIONS(X)                                                              \
  X(XFlush) X(XFree) X(XGetErrorText) X(XGetWindowProperty) X(XInternAtom) X(XMoveResizeWindow) \
  X(XQueryTree) X(XSetErrorHandler) X(XSetIOErrorHandler)

struct SdlLibrary {
#define QUARLIX_SDL_POINTER(name) decltype(&::name) name = nullptr;
  QUARLIX_SDL_FUNCTIONS(QUARLIX_SDL_POINTER)
  QUARLIX_XLIB_FUNCTIONS(QUARLIX_SDL_POINTER)
#undef QUARLIX_SDL_POINTER
};

// Loads both libraries and finds their functions, the first time; later calls give the first
// call's answer. False, with a line for the user in `why`, when either library or one of the
// functions cannot be found (SDL2 or Xlib not installed).
bool load_sdl(std::string& why);
// Whether load_sdl() has succeeded.
bool sdl_loaded();
// The functions; only once load_sdl() has succeeded.
const SdlLibrary& sdl();

}  // namespace pc
