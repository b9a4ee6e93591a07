/*
 * Translates SDL keycodes and modifier masks into the byte codes and shift flags that the
 * machine's keyboard uses. Both functions depend only on their arguments and constants, so they
 * keep no state between calls.
 */
#include "host/window/sdl_keys.h"

#include "host/common/scan_codes.h"
#include "machine/machine.h"

namespace pc {
namespace {

struct ExtendedKey {
  SDL_Keycode key;
  std::uint8_t scan_code;
};

// Searched from the top, so the first entry for a key wins; a key must be listed here to send a
// 0-prefixed pair, apart from Shift+Tab.
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_F1, scan_code::f1},         {SDLK_F2, scan_code::f2},
    {SDLK_F3, scan_code::f3},         {SDLK_F4, scan_code::f4},
    {SDLK_F5, scan_code::f5},         {SDLK_F6, scan_code::f6},
    {SDLK_F7, scan_code::f7},         {SDLK_F8, scan_code::f8},
    {SDLK_F9, scan_code::f9},         {SDLK_F10, scan_code::f10},
    {SDLK_F11, scan_code::f11},       {SDLK_F12, scan_code::f12},
    {SDLK_HOME, scan_code::home},     {SDLK_UP, scan_code::up},
    {SDLK_PAGEUP, scan_code::page_up}, {SDLK_LEFT, scan_code::left},
    {SDLK_RIGHT, scan_code::right},   {SDLK_END, scan_code::end},
    {SDLK_DOWN, scan_code::down},     {SDLK_PAGEDOWN, scan_code::page_down},
    {SDLK_INSERT, scan_code::insert}, {SDLK_DELETE, scan_code::del},
};

}  // namespace

std::vector<std::uint8_t> key_codes(SDL_Keycode key, Uint16 modifiers) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return {13};
    case SDLK_BACKSPACE:
      return {8};
    case SDLK_TAB:
      return (modifiers & KMOD_SHIFT) ? std::vector<std::uint8_t>{0, scan_code::shift_tab}
                                      : std::vector<std::uint8_t>{9};
    case SDLK_ESCAPE:
      return {27};
    default:
      break;
  }
  // SDL's letter keycodes are the consecutive lower-case ASCII values even with Shift held, so
  // Ctrl+C gives 99 - 97 + 1 = 3. With Alt also down, a letter falls through to the empty list.
  if ((modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT) && key >= SDLK_a && key <= SDLK_z) {
    return {static_cast<std::uint8_t>(key - SDLK_a + 1)};
  }
  // Modifiers play no part here: Shift+F1 sends the same pair as F1.
  for (const ExtendedKey& extended : kExtendedKeys) {
    if (extended.key == key) return {0, extended.scan_code};
  }
  return {};
}

std::uint8_t shift_flags_for(Uint16 modifiers, bool insert_on) {
  std::uint8_t flags = 0;
  if (modifiers & KMOD_RSHIFT) flags |= shift::right_shift;
  if (modifiers & KMOD_LSHIFT) flags |= shift::left_shift;
  // KMOD_CTRL and KMOD_ALT cover both sides, so either key sets the flag, while the two Shift keys
  // stay distinct.
  if (modifiers & KMOD_CTRL) flags |= shift::ctrl;
  if (modifiers & KMOD_ALT) flags |= shift::alt;
  if (modifiers & KMOD_SCROLL) flags |= shift::scroll_lock;
  if (modifiers & KMOD_NUM) flags |= shift::num_lock;
  if (modifiers & KMOD_CAPS) flags |= shift::caps_lock;
  if (insert_on) flags |= shift::insert;
  return flags;
}

}  // namespace pc
