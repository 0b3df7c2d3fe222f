#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "UserPrompts.h"

namespace benchsupport {

// What the benchmarks that drive the windows answer: every dialog as
// onDialog says (confirmed as it was set up unless told otherwise), every
// file dialog cancelled, every question No; messages are only counted.
class BenchPrompts final : public UserPromptsT {
public:
    void ShowMessage(const std::string&) override { ++messages; }
    bool AskYesNo(const std::string&) override { return false; }
    bool PromptOpenFile(const FileRequest&, std::string&) override { return false; }
    bool PromptSaveFile(const FileRequest&, std::string&) override { return false; }
    int ExecDialog(QDialog* dialog) override { return onDialog ? onDialog(dialog) : int(QDialog::Accepted); }
    std::function<int(QDialog*)> onDialog;
    int messages = 0;
};

}  // namespace benchsupport
