#pragma once

#include <functional>
#include <string>

#include "WebDownload.h"

// What the what's-new dialog shows. Texts use CR LF line ends.
struct WhatsNewTextsT {
    std::string WhatsNewTitle;         // the caption
    std::string WhatsNewMessage;       // the outcome of the check, at the top
    std::string WhatsNewText;          // the scrollable what's-new text
    std::string WhatsNewProgramPage;   // the program's web page
    std::string WhatsNewToolPage;      // the update tool's web page
    std::string WhatsNewDownloadPage;  // a download page, opened in place of the program page
};

// The update check's windows. The update checker has no windows of its own:
// the application fills this in with real dialogs modal to its main window
// (the "owner window" of the check), tests with scripted answers. Texts are
// 8-bit and use CR LF line ends; anything in them that came from the web is
// shown as plain text, never as rich text.
class UpdatePromptsT {
public:
    virtual ~UpdatePromptsT() = default;

    // An information box with one OK button, modal to the owner window.
    virtual void ShowInformation(const std::string& caption, const std::string& text) = 0;
    // A warning box with one OK button, modal to the owner window.
    virtual void ShowWarning(const std::string& caption, const std::string& text) = 0;
    // The modal what's-new dialog; returns when it is closed.
    virtual void ShowWhatsNew(const WhatsNewTextsT& texts) = 0;
    // Runs work, which makes the check's downloads under control, and
    // returns once it has ended: true when the check went its way, false
    // when it was cancelled (the check then shows nothing). Here work runs at
    // once on the calling thread; the application runs it on a thread of its
    // own and meanwhile shows that the check runs, with a Cancel button, and
    // cancels it when the program ends. Every window of the check is shown
    // after this returns, from the calling thread.
    virtual bool RunTransfer(TransferControlT& control, const std::function<void()>& work)
    {
        work();
        return !control.Cancelled();
    }
};
