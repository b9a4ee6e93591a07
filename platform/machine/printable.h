// Names and lines from outside (paths, script lines) as they appear in messages: one message stays
// one line, and nothing in it reaches the terminal as a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// `text` with every byte that is not part of a printable UTF-8 character escaped: \n, \r and \t
// as such, other control characters (C0, DEL and the C1 controls U+0080..U+009F) and bytes of
// invalid UTF-8 as \xHH. Printable characters, the blank and the backslash stay as they are.
std::string printable(std::string_view text);

}  // namespace pc
