// The close request a window manager's close button sends, from outside the program.
#pragma once

#include <string>

namespace qtest {

// Sends WM_DELETE_WINDOW to the window `id` (decimal, as xdotool prints it) on `display`; false
// when the display cannot be opened.
bool request_close(const std::string& display, const std::string& id);

}  // namespace qtest
