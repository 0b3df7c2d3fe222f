/*
 * Times log loads into the main window, resetting its log nodes before each load so that every
 * load starts from the same tree.
 */
#include "WindowLog.h"

#include "BenchSupport.h"
#include "DataFormUnit.h"

namespace benchsupport {

double LoadLogIntoWindow(TDataForm& form, const std::string& path)
{
    form.ForgetLogNodes();
    form.LogsNode->DeleteAllChildren();
    form.CreateByDateNode(form.LogsNode);
    // Only the file read is timed; clearing and recreating the nodes above are not.
    const auto t0 = Clock::now();
    const bool ok = form.LogsNode->LoadFromXmlFile(path);
    const auto t1 = Clock::now();
    return ok ? Seconds(t1 - t0) : -1.0;
}

double MeanLoadSeconds(TDataForm& form, const std::string& path, int loads)
{
    double total = 0;
    for (int i = 0; i < loads; ++i) {
        const double seconds = LoadLogIntoWindow(form, path);
        if (seconds < 0)
            return -1.0;
        total += seconds;
    }
    // Zero loads give -1, which avoids a division by zero.
    return loads > 0 ? total / loads : -1.0;
}

}  // namespace benchsupport
