/*
 * Turns an SDL key press into the bytes posted to the machine, and SDL's modifier state into one
 * flag byte. key_codes tries the fixed keys first, then Ctrl with a letter, then the extended
 * table. Plain printable keys yield nothing here, as the window host posts those from text input
 * events.
 */
#include "host/sdl_keys.h"

#include "machine/machine.h"

namespace pc {
namespace {

struct ExtendedKey {
  SDL_Keycode key;
  std::uint8_t scan_code;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},     {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},    {SDLK_F11, 0x85},    {SDLK_F12, 0x86},
    {SDLK_HOME, 0x47},   {SDLK_UP, 0x48},     {SDLK_PAGEUP, 0x49}, {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},  {SDLK_END, 0x4F},    {SDLK_DOWN, 0x50},   {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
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
      return (modifiers & KMOD_SHIFT) ? std::vector<std::uint8_t>{0, 0x0F}
                                      : std::vector<std::uint8_t>{9};
    case SDLK_ESCAPE:
      return {27};
    default:
      break;
  }
  // Letters become 1 to 26: Ctrl+C gives 'c' - 'a' + 1 = 3. With Alt held too, a letter falls
  // through to the empty list.
  if ((modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT) && key >= SDLK_a && key <= SDLK_z) {
    return {static_cast<std::uint8_t>(key - SDLK_a + 1)};
  }
  // The leading 0 marks the next byte as a scan code: Up sends 0, 0x48, whatever the modifiers.
  for (const ExtendedKey& extended : kExtendedKeys) {
    if (extended.key == key) return {0, extended.scan_code};
  }
  return {};
}

std::uint8_t shift_flags_for(Uint16 modifiers, bool insert_on) {
  std::uint8_t flags = 0;
  if (modifiers & KMOD_RSHIFT) flags |= shift::right_shift;
  if (modifiers & KMOD_LSHIFT) flags |= shift::left_shift;
  if (modifiers & KMOD_CTRL) flags |= shift::ctrl;
  if (modifiers & KMOD_ALT) flags |= shift::alt;
  if (modifiers & KMOD_SCROLL) flags |= shift::scroll_lock;
  if (modifiers & KMOD_NUM) flags |= shift::num_lock;
  if (modifiers & KMOD_CAPS) flags |= shift::caps_lock;
  // SDL's modifier state has no insert bit, so the caller keeps that toggle.
  if (insert_on) flags |= shift::insert;
  return flags;
}

}  // namespace pc
