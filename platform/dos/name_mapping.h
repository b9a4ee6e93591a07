// Names of a drive's own file system as the program sees them, and back.
//
// The program separates the parts of a path with backslashes, so a name that holds one would be
// searched as a path. Such a byte is shown to the program as the private-use character U+F05C
// (which the screen draws as "?") and turned back into a backslash when the program searches or
// enters the name. So that every stored name maps to its own program name and back, a name that
// already holds U+F05C, or the escape U+F05D, gets that character preceded by U+F05D.
//
// Every name without a backslash, U+F05C or U+F05D (every name in practice) is passed through
// byte for byte; `maps_to_itself` tells so without copying.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace pc::dos {

namespace name_mapping_detail {
inline constexpr std::string_view kBackslashStandIn = "\xEF\x81\x9C";  // U+F05C
inline constexpr std::string_view kEscape = "\xEF\x81\x9D";            // U+F05D
}  // namespace name_mapping_detail

// True when `name` is the same stored and as the program sees it: it holds neither a backslash
// nor the lead byte of the two private-use characters.
inline bool maps_to_itself(std::string_view name) {
  // Two memchr scans: find_first_of would look each byte up in the set with a call of its own.
  return name.empty() ||
         (!std::memchr(name.data(), '\\', name.size()) && !std::memchr(name.data(), '\xEF', name.size()));
}

// The name the program sees for a stored name.
inline std::string program_name(std::string_view stored) {
  using namespace name_mapping_detail;
  if (maps_to_itself(stored)) return std::string(stored);
  std::string out;
  out.reserve(stored.size() + 8);
  for (std::size_t at = 0; at < stored.size();) {
    if (stored[at] == '\\') {
      out += kBackslashStandIn;
      ++at;
    } else if (stored.substr(at, 3) == kBackslashStandIn || stored.substr(at, 3) == kEscape) {
      out += kEscape;
      out += stored.substr(at, 3);
      at += 3;
    } else {
      out += stored[at++];
    }
  }
  return out;
}

// The stored name the program's name stands for; nothing when no stored name maps to it (an
// escape not followed by one of the two private-use characters, or a backslash, which the
// program never sees inside a name).
inline std::optional<std::string> stored_name(std::string_view program) {
  using namespace name_mapping_detail;
  if (maps_to_itself(program)) return std::string(program);
  std::string out;
  out.reserve(program.size());
  for (std::size_t at = 0; at < program.size();) {
    const std::string_view here = program.substr(at, 3);
    if (program[at] == '\\') return std::nullopt;
    if (here == kBackslashStandIn) {
      out += '\\';
      at += 3;
    } else if (here == kEscape) {
      const std::string_view escaped = program.substr(at + 3, 3);
      if (escaped != kBackslashStandIn && escaped != kEscape) return std::nullopt;
      out += escaped;
      at += 6;
    } else {
      out += program[at++];
    }
  }
  return out;
}

// The length of the longest start of `name` of at most `most` bytes that ends between two UTF-8
// characters (where the bytes are not UTF-8, at `most` itself): for a name shortened to fit.
inline std::size_t cut_between_characters(std::string_view name, std::size_t most) {
  const auto continues_a_character = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; };
  if (name.size() <= most) return name.size();
  std::size_t cut = most;
  while (cut + 3 > most && cut > 0 && continues_a_character(name[cut])) --cut;
  return continues_a_character(name[cut]) ? most : cut;
}

}  // namespace pc::dos
