// The three standard descriptors, made sure of before the machine opens any file.
//
// A process started with descriptor 0, 1 or 2 closed would hand that number to the first file it
// opens: the trace could then receive the program's messages, or a snapshot its standard output.
#pragma once

namespace pc {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (read-only for 0, write-only
// for 1 and 2). Where /dev/null cannot be opened, the descriptor stays closed.
void open_standard_descriptors();

}  // namespace pc
