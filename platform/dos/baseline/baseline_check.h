// The directory search's look at the baseline being read (baseline.h): a baseline found damaged
// while the drive is scanned ends the run at once, rather than after the whole scan.
#pragma once

namespace pc::dos {

// Ends the run (one line, status 1) when the baseline could not be read; otherwise does nothing.
void check_baseline();

}  // namespace pc::dos
