// The sign an EWMH window manager leaves on the root window, made from outside the program.
#pragma once

#include <string>

namespace qtest {

// Leaves what a window manager that has exited leaves on `display`: the root window's
// _NET_SUPPORTING_WM_CHECK naming a window that is gone. False when the display cannot be opened.
bool leave_exited_window_manager_check(const std::string& display);

}  // namespace qtest
