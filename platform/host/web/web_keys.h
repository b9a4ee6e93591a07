// The keyboard in the page: which codes a key sends to getch, and the shift flags, as the window
// delivers them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc {

// The modifier bits the page reports with each key and in its shift state (web_host.js).
namespace page_modifier {
inline constexpr unsigned left_shift = 1, right_shift = 2, ctrl = 4, alt = 8, caps_lock = 16,
                          num_lock = 32, scroll_lock = 64;
}

// The codes a key press sends, for a key named as the page's keyboard events name it ("a", "Enter",
// "ArrowUp", ...): a printable ASCII character its code, Enter 13, Backspace 8, Tab 9 (0 and the
// scan code with Shift), Escape 27, Ctrl with a letter 1..26, and for function, arrow and editing
// keys 0 followed by the key's scan code. A character typed with Alt (or AltGr, which the page
// reports as Ctrl and Alt) is sent as typed. Keys that send nothing (a lone modifier, a character
// beyond ASCII, Ctrl with anything but a letter) give an empty list.
std::vector<std::uint8_t> web_key_codes(std::string_view key, unsigned modifiers);

// The shift flags of keyboard service 0x16 function 2 for the page's modifier bits; the insert
// toggle is kept by the host, as the page has none.
std::uint8_t web_shift_flags(unsigned modifiers, bool insert_on);

}  // namespace pc
