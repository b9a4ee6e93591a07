// The keyboard in the window: which codes a key sends to getch, and the shift flags.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace pc {

// The codes a key press sends, for keys that type no text: Enter 13, Backspace 8, Tab 9,
// Escape 27, Ctrl with a letter 1..26, and for function, arrow and editing keys 0 followed by the
// key's scan code. Printable characters come from the window's text input instead, so they
// follow the host's keyboard layout; keys that send nothing give an empty list.
std::vector<std::uint8_t> key_codes(SDL_Keycode key, Uint16 modifiers);

// The shift flags of keyboard service 0x16 function 2 for the host's modifier state; the insert
// toggle is kept by the window, as the host has none.
std::uint8_t shift_flags_for(Uint16 modifiers, bool insert_on);

}  // namespace pc
