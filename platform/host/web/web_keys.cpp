/*
 * Turns the page's key names and modifier bits into the bytes and shift flags the machine takes.
 * web_key_codes checks the fixed names, then one-byte names, then the extended table, and the
 * first match decides. Unlike the window's key_codes it also returns printable characters, so a
 * single key event carries all the input.
 */
#include "host/web/web_keys.h"

#include "host/common/scan_codes.h"
#include "machine/machine.h"

namespace pc {
namespace {

struct ExtendedKey {
  std::string_view name;
  std::uint8_t scan_code;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {"F1", scan_code::f1},         {"F2", scan_code::f2},
    {"F3", scan_code::f3},         {"F4", scan_code::f4},
    {"F5", scan_code::f5},         {"F6", scan_code::f6},
    {"F7", scan_code::f7},         {"F8", scan_code::f8},
    {"F9", scan_code::f9},         {"F10", scan_code::f10},
    {"F11", scan_code::f11},       {"F12", scan_code::f12},
    {"Home", scan_code::home},     {"ArrowUp", scan_code::up},
    {"PageUp", scan_code::page_up}, {"ArrowLeft", scan_code::left},
    {"ArrowRight", scan_code::right}, {"End", scan_code::end},
    {"ArrowDown", scan_code::down}, {"PageDown", scan_code::page_down},
    {"Insert", scan_code::insert}, {"Delete", scan_code::del},
};

}  // namespace

std::vector<std::uint8_t> web_key_codes(std::string_view key, unsigned modifiers) {
  using namespace page_modifier;
  const bool shift = (modifiers & (left_shift | right_shift)) != 0;
  if (key == "Enter") return {13};
  if (key == "Backspace") return {8};
  if (key == "Tab") return shift ? std::vector<std::uint8_t>{0, scan_code::shift_tab}
                                 : std::vector<std::uint8_t>{9};
  if (key == "Escape") return {27};
  // A one-byte name is the typed character itself. Characters beyond ASCII take several bytes in
  // UTF-8, match no table name and end as an empty list, as "Shift" does.
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    if ((modifiers & ctrl) && !(modifiers & alt)) {
      if (c >= 'a' && c <= 'z') return {static_cast<std::uint8_t>(c - 'a' + 1)};
      // With Shift or Caps Lock the page names the letter in upper case; Ctrl+C still gives 'C' -
      // 'A' + 1 = 3.
      if (c >= 'A' && c <= 'Z') return {static_cast<std::uint8_t>(c - 'A' + 1)};
      // Stops here so that Ctrl with a digit does not go on to send the plain digit.
      return {};
    }
    if (c >= 0x20 && c < 0x7F) return {c};
    return {};
  }
  for (const ExtendedKey& extended : kExtendedKeys) {
    if (extended.name == key) return {0, extended.scan_code};
  }
  return {};
}

std::uint8_t web_shift_flags(unsigned modifiers, bool insert_on) {
  using namespace page_modifier;
  // Page bits are tested one by one and may combine: 5 is left_shift (1) plus ctrl (4) and sets
  // those two flags.
  std::uint8_t flags = 0;
  if (modifiers & right_shift) flags |= shift::right_shift;
  if (modifiers & left_shift) flags |= shift::left_shift;
  if (modifiers & ctrl) flags |= shift::ctrl;
  if (modifiers & alt) flags |= shift::alt;
  if (modifiers & scroll_lock) flags |= shift::scroll_lock;
  if (modifiers & num_lock) flags |= shift::num_lock;
  if (modifiers & caps_lock) flags |= shift::caps_lock;
  if (insert_on) flags |= shift::insert;
  return flags;
}

}  // namespace pc
