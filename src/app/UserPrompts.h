#pragma once

#include <string>

class QDialog;
class QFileDialog;
class QString;
class QWidget;

// Everything the user is asked or told goes through this interface: the forms
// use real dialogs, tests install scripted answers, so nothing ever blocks on
// a modal window in a test.
class UserPromptsT {
public:
    struct FileRequest {
        std::string title;
        std::string filter;       // "log xml files (*.logxml)|*.logxml|all files (*.*)|*.*"
        std::string defaultExt;   // ".logxml"
        std::string initialDir;
        std::string fileName;
        bool overwritePrompt = false;
    };

    virtual ~UserPromptsT() = default;
    // A plain message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A question with Yes and No buttons; true for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    // True with the chosen absolute path; false when cancelled.
    virtual bool PromptOpenFile(const FileRequest& request, std::string& chosen) = 0;
    virtual bool PromptSaveFile(const FileRequest& request, std::string& chosen) = 0;
    // Shows a dialog modally; returns QDialog::Accepted or QDialog::Rejected.
    virtual int ExecDialog(QDialog* dialog) = 0;
};

// The prompts in use (the real dialogs unless a test installed others).
UserPromptsT& Prompts();
// Installs prompts (not owned); nullptr goes back to the real dialogs.
void SetPrompts(UserPromptsT* prompts);
// Parent window for the real dialogs.
void SetPromptsParent(QWidget* parent);

// A plain message box with the text.
void ShowTextMessage(const std::string& text);
// The text as one line on the standard error, where the program notes what
// it tells nobody in a window.
void TellOnStandardError(const std::string& text);

// Nobody is there to answer any more: the program ends on a request from
// outside, or its exit has saved what it keeps. Every dialog that is open is
// closed (rejected), and from then on Prompts() shows and asks nothing: a
// message goes to the standard error instead, a question is answered No, and
// a file dialog or any other dialog is cancelled at once. EndPrompts(false)
// lets the prompts work again (for tests).
void EndPrompts(bool ended = true);
bool PromptsEnded();

// The real file dialogs' set-up: title, folder, filter, default extension,
// the name offered and whether an existing file is confirmed.
void ConfigureFileDialog(QFileDialog& dialog, const UserPromptsT::FileRequest& request, bool forSaving);
// A filter as the program writes it ("log xml files (*.logxml)|*.logxml|all
// files (*.*)|*.*") as the dialog takes it; "*.*" becomes "*", which also
// matches names without a dot.
QString ToQtFilter(const std::string& filter);
