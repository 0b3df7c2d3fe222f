#pragma once

namespace platform {

// For tests and benchmarks only. When the environment variable
// TARNWICK_READY_FD names an open file descriptor, writes the line "ready" to
// it and closes it, so that a harness can time a start from outside; does
// nothing otherwise. The program calls it once start-up has finished and its
// window is shown (or waits in the tray). False when the variable is set but
// the line could not be written (the reason is on standard error).
bool ReportReadyIfAsked();

}  // namespace platform
