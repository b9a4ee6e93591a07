// The headless machine's input script: one command a line, read whole before the program starts.
// `#` starts a comment (to the end of the line); blank lines are skipped; words are separated by
// blanks or tabs.
//
//   move X Y               X 0..639, Y 0..349: the pointer moves there (one motion event)
//   press B, release B     B left, right or middle: one button event at the pointer
//   click B                press B, then release B (two events)
//   key [TEXT]             one key press per byte of TEXT (the rest of the line, trimmed); a blank
//                          when there is no TEXT
//   hold K, free K         K lshift, rshift, ctrl, alt or caps: the shift state (caps: Caps Lock on)
//   wait MS                the clock moves on MS milliseconds (0..4294967295)
//   clock HH:MM:SS.hh      the time of day, two digits each
//   snap NAME              writes NAME.png; NAME of letters, digits, '-', '_', '.', not starting '.'
//   quit                   ends the run with status 0
//
// Anything else, a missing or extra word, a value out of range, or a line longer than
// kLongestScriptLine bytes makes the line unreadable. A script is at most kLargestScript bytes and
// kMostScriptLines lines: reading stops at the first byte or line past either, so that a pipe that
// never ends costs neither memory nor a start that never comes.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace pc {

struct ScriptCommand {
  enum class Kind : std::uint8_t {
    move, press, release, key,  // input events: one is delivered each time the program waits
    wait, clock, hold, free, snap, quit
  };
  Kind kind = Kind::quit;
  int line = 0;               // where it stands in the script, from 1
  int x = 0, y = 0;           // move
  MouseButton button = MouseButton::left;  // press, release
  std::uint8_t key = 0;       // key: one code
  std::uint8_t shift_bit = 0; // hold, free: one of the pc::shift bits
  std::uint32_t ms = 0;       // wait: milliseconds; clock: milliseconds since midnight
  std::string name;           // snap: file name without .png

  bool is_input() const {
    return kind == Kind::move || kind == Kind::press || kind == Kind::release || kind == Kind::key;
  }
};

inline constexpr std::size_t kLongestScriptLine = 4096;  // bytes, without the newline
inline constexpr std::size_t kLargestScript = 1024 * 1024;  // bytes, newlines included
inline constexpr int kMostScriptLines = 100'000;

struct ScriptParse {
  std::vector<ScriptCommand> commands;  // `click` and `key TEXT` already split into single events
  std::string error;                    // empty when every line was read
};

// Reads a whole script. The error names the first line that cannot be read, with its text, or
// the limit the script passes.
ScriptParse parse_script(std::istream& in);

}  // namespace pc
