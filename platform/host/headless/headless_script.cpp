/*
 * Turns script text into a flat list of commands in one pass. parse_script takes lines from
 * next_line, drops comments and blank lines, and gives the rest to read_line, which checks the
 * words and appends commands. The small helpers answer a bad word with an empty optional, which
 * read_line turns into a message; an empty message means success. The first failure clears the
 * commands gathered so far, so the caller gets a whole script or an error, never part of one.
 */
#include "host/headless/headless_script.h"

#include <charconv>
#include <optional>
#include <streambuf>
#include <string_view>

#include "machine/printable.h"

namespace pc {
namespace {

// The carriage return counts as a blank so that lines ending in CR LF read like those ending in
// LF; next_line has already removed the newline.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// The results are views into the caller's text and must not outlive it. Blank text gives an empty
// list.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> result;
  while (true) {
    const auto start = s.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) break;
    s.remove_prefix(start);
    const auto end = s.find_first_of(kBlanks);
    result.push_back(s.substr(0, end));
    // The last word has no blank after it: substr has taken the rest, and the loop must stop
    // before remove_prefix is given npos.
    if (end == std::string_view::npos) break;
    s.remove_prefix(end);
  }
  return result;
}

// A whole word of decimal digits between low and high.
std::optional<std::uint32_t> number(std::string_view word, std::uint32_t low, std::uint32_t high) {
  std::uint32_t value = 0;
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  // from_chars takes no sign or leading blank for an unsigned value and reports overflow as an
  // error. The check on stop refuses trailing characters, so "12x" fails although 12 was read.
  if (word.empty() || error != std::errc() || stop != end || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

std::optional<MouseButton> button_named(std::string_view word) {
  if (word == "left") return MouseButton::left;
  if (word == "right") return MouseButton::right;
  if (word == "middle") return MouseButton::middle;
  return std::nullopt;
}

std::optional<std::uint8_t> shift_key_named(std::string_view word) {
  if (word == "lshift") return shift::left_shift;
  if (word == "rshift") return shift::right_shift;
  if (word == "ctrl") return shift::ctrl;
  if (word == "alt") return shift::alt;
  if (word == "caps") return shift::caps_lock;
  return std::nullopt;
}

// HH:MM:SS.hh, two digits each, as milliseconds since midnight.
std::optional<std::uint32_t> time_of_day(std::string_view word) {
  // The length is tested first, which keeps the fixed positions below in range.
  if (word.size() != 11 || word[2] != ':' || word[5] != ':' || word[8] != '.') return std::nullopt;
  const auto hours = number(word.substr(0, 2), 0, 23);
  const auto minutes = number(word.substr(3, 2), 0, 59);
  const auto seconds = number(word.substr(6, 2), 0, 59);
  const auto hundredths = number(word.substr(9, 2), 0, 99);
  if (!hours || !minutes || !seconds || !hundredths) return std::nullopt;
  // 10:00:00.50 gives 36000000 + 500 = 36000500. The largest result, 86399990, fits in 32 bits.
  return *hours * 3600000u + *minutes * 60000u + *seconds * 1000u + *hundredths * 10u;
}

// Snapshot names become file names in the snapshot folder: no paths, nothing hidden.
bool good_file_name(std::string_view name) {
  // Refusing a leading dot also rules out "." and ".."; the character set below has no slash, so a
  // name cannot lead to another folder.
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

// A blank line is `line` with empty text; `end` means that no byte was left at all.
enum class LineRead { line, end, too_long, script_too_large };

// The next line of `in` without its newline (the last one may lack it); `read` counts the bytes
// taken from `in` so far. Stops reading at a line longer than the limit, or at the first byte past
// the script's limit, so that endless input costs no memory.
LineRead next_line(std::istream& in, std::string& text, std::size_t& read) {
  using Traits = std::char_traits<char>;
  text.clear();
  std::streambuf* buffer = in.rdbuf();
  const auto take = [&] {
    const int c = buffer ? buffer->sbumpc() : Traits::eof();
    if (c != Traits::eof()) ++read;
    return c;
  };
  int c = take();
  if (c == Traits::eof()) return LineRead::end;
  for (; c != Traits::eof(); c = take()) {
    // Tested before the newline, so newlines count too: a script of exactly 1048576 bytes passes
    // and one more byte of any kind does not.
    if (read > kLargestScript) return LineRead::script_too_large;
    if (c == '\n') break;
    // Tested before appending: 4096 bytes followed by a newline pass, while a 4097th byte stops
    // the reading. A carriage return counts as one of them.
    if (text.size() == kLongestScriptLine) return LineRead::too_long;
    text += static_cast<char>(c);
  }
  return LineRead::line;
}

// Reads one line's command into `out`; returns why it cannot when it cannot.
std::string read_line(std::string_view text, int line, std::vector<ScriptCommand>& out) {
  using Kind = ScriptCommand::Kind;
  const std::vector<std::string_view> w = words(text);
  // front() needs at least one word; parse_script keeps that rule by skipping lines that are blank
  // once the comment is cut.
  const std::string_view command = w.front();
  const std::size_t arguments = w.size() - 1;
  ScriptCommand c;
  c.line = line;

  // Handled apart from the word count because blanks inside TEXT are typed: "key a b" gives three
  // presses, a, blank and b. The comment is already cut, so "key a#b" types only a.
  if (command == "key") {
    // TEXT is the rest of the line; each of its bytes is one key press.
    std::string_view typed = trim(trim(text).substr(command.size()));
    if (typed.empty()) typed = " ";
    c.kind = Kind::key;
    for (char ch : typed) {
      c.key = static_cast<std::uint8_t>(ch);
      out.push_back(c);
    }
    return {};
  }
  if (command == "move") {
    if (arguments != 2) return "move takes X and Y";
    const auto x = number(w[1], 0, kScreenWidth - 1);
    const auto y = number(w[2], 0, kScreenHeight - 1);
    if (!x || !y) return "X must be 0 to 639 and Y 0 to 349";
    c.kind = Kind::move;
    c.x = static_cast<int>(*x);
    c.y = static_cast<int>(*y);
    out.push_back(c);
    return {};
  }
  if (command == "press" || command == "release" || command == "click") {
    // The count is tested first, so w[1] is not touched when the word is missing.
    const auto button = arguments == 1 ? button_named(w[1]) : std::nullopt;
    if (!button) return std::string(command) + " takes left, right or middle";
    c.button = *button;
    // "click" is neither of the two names tested here, so it passes both blocks and appends the
    // press before the release, as two commands with the same line number.
    if (command != "release") {
      c.kind = Kind::press;
      out.push_back(c);
    }
    if (command != "press") {
      c.kind = Kind::release;
      out.push_back(c);
    }
    return {};
  }
  if (command == "hold" || command == "free") {
    const auto bit = arguments == 1 ? shift_key_named(w[1]) : std::nullopt;
    if (!bit) return std::string(command) + " takes lshift, rshift, ctrl, alt or caps";
    c.kind = command == "hold" ? Kind::hold : Kind::free;
    c.shift_bit = *bit;
    out.push_back(c);
    return {};
  }
  if (command == "wait") {
    const auto ms = arguments == 1 ? number(w[1], 0, UINT32_MAX) : std::nullopt;
    if (!ms) return "wait takes a number of milliseconds";
    c.kind = Kind::wait;
    c.ms = *ms;
    out.push_back(c);
    return {};
  }
  if (command == "clock") {
    const auto ms = arguments == 1 ? time_of_day(w[1]) : std::nullopt;
    if (!ms) return "clock takes a time of day HH:MM:SS.hh";
    c.kind = Kind::clock;
    c.ms = *ms;
    out.push_back(c);
    return {};
  }
  if (command == "snap") {
    if (arguments != 1 || !good_file_name(w[1])) {
      return "snap takes one name of letters, digits, '-', '_' and '.'";
    }
    c.kind = Kind::snap;
    // The name is copied because the word is a view into the line buffer, which the next line
    // overwrites.
    c.name = std::string(w[1]);
    out.push_back(c);
    return {};
  }
  if (command == "quit") {
    if (arguments != 0) return "quit takes nothing";
    c.kind = Kind::quit;
    out.push_back(c);
    return {};
  }
  return "unknown command";
}

}  // namespace

ScriptParse parse_script(std::istream& in) {
  ScriptParse result;
  std::string text;
  int line = 0;
  std::size_t bytes = 0;
  while (true) {
    const LineRead read = next_line(in, text, bytes);
    if (read == LineRead::end) break;
    // Blank and comment lines count as well, so the numbers in errors match the script's own
    // lines, and such lines use up the line limit too.
    ++line;
    if (read == LineRead::script_too_large || line > kMostScriptLines) {
      result.commands.clear();
      result.error = read == LineRead::script_too_large
                         ? "past its limit of " + std::to_string(kLargestScript >> 20) + " MiB (" +
                               std::to_string(kLargestScript) + " bytes)"
                         : "past its limit of " + std::to_string(kMostScriptLines) + " lines";
      break;
    }
    if (read == LineRead::too_long) {
      result.commands.clear();
      result.error = "line " + std::to_string(line) + " cannot be read (longer than " +
                     std::to_string(kLongestScriptLine) + " bytes)";
      break;
    }
    std::string_view content = text;
    // Without a '#', find gives npos and substr keeps the whole line.
    content = content.substr(0, content.find('#'));
    if (trim(content).empty()) continue;
    const std::string why = read_line(content, line, result.commands);
    if (!why.empty()) {
      result.commands.clear();
      // Shows the line from text, not content, so its comment appears in the message too.
      result.error = "line " + std::to_string(line) + " cannot be read (" + why + "): " +
                     printable(trim(text));
      break;
    }
  }
  return result;
}

}  // namespace pc
