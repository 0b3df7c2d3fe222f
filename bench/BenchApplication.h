#pragma once

// For the benchmark programs that drive the main window: runs the benchmarks
// named on the command line inside a QApplication, offscreen unless
// QT_QPA_PLATFORM says otherwise. Returns the program's exit code.
namespace benchsupport {

int RunBenchmarksInApplication(int argc, char** argv);

}  // namespace benchsupport
