#pragma once

#include <string>

class TDataForm;

namespace benchsupport {

// Opens a log the way the main window does: the log's nodes go, a fresh
// by-date node is made and the file is read under the "Logs" node. Returns
// the seconds the file load took, or a negative value when it failed.
double LoadLogIntoWindow(TDataForm& form, const std::string& path);
// The mean of that many loads, the last of which stays in the window;
// negative when one failed.
double MeanLoadSeconds(TDataForm& form, const std::string& path, int loads);

}  // namespace benchsupport
