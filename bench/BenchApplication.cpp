/*
 * Runs the benchmarks inside a QApplication so that they can build windows.
 */
#include "BenchApplication.h"

#include <QApplication>
#include <cstdlib>

#include "BenchSupport.h"

namespace benchsupport {

int RunBenchmarksInApplication(int argc, char** argv)
{
    // A zero overwrite flag keeps any platform already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}

}  // namespace benchsupport
