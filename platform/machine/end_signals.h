// SIGINT, SIGTERM and SIGHUP end the run as a close request does, and then the process as the
// signal would have.
//
// The handler only notes the signal; the machine ends the run at its next service call or wait
// (end_process with status 128 + the signal), so the read-ahead's threads are joined, no snapshot
// is left half written and the trace gets its last line, `exit STATUS`. After every other end step
// the noted signal is raised again with its default action: whoever started the process sees it
// ended by that signal. A second signal before the end is done ends the process at once.
#pragma once

namespace pc {

// Installs the handlers, and the exit handler that raises a noted signal after every end step.
// SIGXFSZ is ignored: a write past the file-size limit fails with EFBIG like any failed write.
// Called once, as the machine is made, before any end step is registered.
void install_end_signals();

// Ends the run if one of the signals came and the run is not ending already:
// end_process(128 + the signal). Returns otherwise.
void end_run_on_signal();

}  // namespace pc
