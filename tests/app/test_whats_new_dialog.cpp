/*
 * Tests the what's-new dialog and the adapter that routes update-check windows through the
 * program's prompts. Each test builds its dialog from a WhatsNewTextsT made by Texts, whose three
 * page arguments decide which page buttons appear. InstalledDesktop records the pages a click
 * would open, so page buttons can be pressed without starting a browser. ScriptedPrompts answers
 * each modal dialog through an onDialog callback, which lets the adapter tests see every window
 * shown, check that no override cursor is left behind, and check that a program that is exiting
 * shows nothing more.
 */
#include "WhatsNewDialog.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "QtText.h"
#include "ScriptedDesktop.h"
#include "ScriptedPrompts.h"
#include "TestEnvironment.h"
#include "UpdatePromptsQt.h"

namespace {

// Gives a dialog text set with a program page by default and no tool or download page; a caller
// passes an empty string for a page to take that page's button away.
WhatsNewTextsT Texts(const std::string& program = "https://www.halvane.com/tarnwick/", const std::string& tool = "",
                     const std::string& download = "")
{
    WhatsNewTextsT texts;
    texts.WhatsNewTitle = "Update Check for: Tarnwick";
    texts.WhatsNewMessage = "A new version of Tarnwick is available (v2.0).\r\n\r\nYou can now visit the web page.";
    // Mixes CR LF with one CR CR LF ending; ControlsAndPlainTexts expects one line for each, so
    // the stray CR must not add a blank line.
    texts.WhatsNewText = "Header\r\n@2.0\r\nnew\r\r\nold";
    texts.WhatsNewProgramPage = program;
    texts.WhatsNewToolPage = tool;
    texts.WhatsNewDownloadPage = download;
    return texts;
}

TEST(WhatsNewDialog, ControlsAndPlainTexts)
{
    WhatsNewTextsT texts = Texts();
    // Appended after a CR LF, so the markup becomes a last line of its own in the expected plain
    // text.
    texts.WhatsNewText += "\r\n<b>not bold</b> <a href=\"x\">no link</a>";
    TWhatsNewDialog dialog(texts);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Update Check for: Tarnwick"));
    EXPECT_EQ(dialog.ButtonProgramPage->text(), QStringLiteral(" Visit program web page to download update. "));
    EXPECT_EQ(dialog.ButtonToolPage->text(), QStringLiteral(" Visit GxUpdater web page for advanced update checking. "));
    EXPECT_EQ(dialog.ButtonDone->text(), QStringLiteral(" Done. "));
    EXPECT_EQ(dialog.EditWhatsNewLabel->text(), QStringLiteral("WHAT'S NEW:"));
    EXPECT_EQ(dialog.EditMessage->toPlainText(),
              QStringLiteral("A new version of Tarnwick is available (v2.0).\n\nYou can now visit the web page."));
    // One line per CR LF (CR CR LF too); tags from the web stay text.
    EXPECT_EQ(dialog.EditWhatsNew->toPlainText(),
              QStringLiteral("Header\n@2.0\nnew\nold\n<b>not bold</b> <a href=\"x\">no link</a>"));
    // All three text fields are read-only, including the one-line label field, which is a
    // QLineEdit here.
    EXPECT_TRUE(dialog.EditMessage->isReadOnly());
    EXPECT_TRUE(dialog.EditWhatsNew->isReadOnly());
    EXPECT_TRUE(dialog.EditWhatsNewLabel->isReadOnly());
    // Without a close button or system menu, the window can only be left through its buttons or
    // Enter; KeysAndTheDoneButton shows that Escape does not close it.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    // StrongFocus lets each control take focus both by Tab and by a click, which the key tests
    // below rely on.
    for (QWidget* widget : std::vector<QWidget*>{dialog.ButtonProgramPage, dialog.ButtonToolPage, dialog.ButtonDone,
                                                 dialog.EditMessage, dialog.EditWhatsNew, dialog.EditWhatsNewLabel})
        EXPECT_EQ(widget->focusPolicy(), Qt::StrongFocus) << widget->objectName().toStdString();

    // Text that is not UTF-8 still shows.
    texts.WhatsNewText = "caf\xe9";
    // A fresh dialog is built because the texts are read when the dialog is made.
    TWhatsNewDialog latin(texts);
    EXPECT_EQ(latin.EditWhatsNew->toPlainText(), QString::fromUtf8("caf\xc3\xa9"));
}

TEST(WhatsNewDialog, ButtonsOfferedOnlyWithAWebAddress)
{
    struct Case {
        const char* program;
        const char* tool;
        const char* download;
        bool programButton;
        bool toolButton;
    };
    // A download page alone shows no button: it only replaces the program page's address when that
    // button exists. Addresses that are not http or https show no button either.
    const Case cases[] = {
        {"", "", "", false, false},
        {"https://p/", "", "", true, false},
        {"", "http://t/", "", false, true},
        {"", "", "https://d/", false, false},
        {"file:///etc/passwd", "javascript:alert(1)", "", false, false},
    };
    for (const Case& c : cases) {
        TWhatsNewDialog dialog(Texts(c.program, c.tool, c.download));
        // isVisible stays false for every child until the top-level dialog is shown, so the
        // visibility checks need show().
        dialog.show();
        EXPECT_EQ(dialog.ButtonProgramPage->isVisible(), c.programButton) << c.program;
        EXPECT_EQ(dialog.ButtonToolPage->isVisible(), c.toolButton) << c.tool;
        EXPECT_TRUE(dialog.ButtonDone->isVisible());
        EXPECT_TRUE(dialog.EditWhatsNewLabel->isVisible());
        // The layout does not move when neighbours are hidden.
        EXPECT_LT(dialog.ButtonToolPage->geometry().left(), dialog.ButtonDone->geometry().left());
        // The tool page button stays between the program page button and Done, whichever of them
        // are hidden.
        EXPECT_GT(dialog.ButtonToolPage->geometry().left(), dialog.ButtonProgramPage->geometry().right());
    }
}

TEST(WhatsNewDialog, PageButtonsOpenTheBrowserAndLeaveTheDialogOpen)
{
    // Takes the pages the dialog opens, so no browser starts.
    InstalledDesktop catcher;
    TWhatsNewDialog dialog(Texts("https://p.example/", "https://t.example/"));
    dialog.show();
    // Two clicks record two openings: the dialog does not swallow a repeated click.
    dialog.ButtonProgramPage->click();
    dialog.ButtonProgramPage->click();
    dialog.ButtonToolPage->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(catcher.opened,
              (std::vector<std::string>{"https://p.example/", "https://p.example/", "https://t.example/"}));

    // A download page takes the program page's place.
    TWhatsNewDialog download(Texts("https://p.example/", "", "https://d.example/get"));
    download.show();
    download.ButtonProgramPage->click();
    // With a download page given, the program page button opens the download address instead.
    EXPECT_EQ(catcher.opened.back(), "https://d.example/get");
}

TEST(WhatsNewDialog, KeysAndTheDoneButton)
{
    // Takes the pages the dialog opens, so no browser starts.
    InstalledDesktop catcher;
    {
        // Escape does nothing; Enter with no button focused ends with code 1.
        TWhatsNewDialog dialog(Texts(""));
        dialog.show();
        dialog.EditWhatsNew->setFocus();
        // Escape reaches the dialog through the focused field and leaves it open.
        QTest::keyClick(dialog.EditWhatsNew, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        // The Return key goes to the label field, not to any button, so the dialog ends with
        // kEnterCode and not kDoneCode.
        QTest::keyClick(dialog.EditWhatsNewLabel, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), TWhatsNewDialog::kEnterCode);
    }
    {
        TWhatsNewDialog dialog(Texts(""));
        dialog.show();
        dialog.EditMessage->setFocus();
        // Enter on the keypad comes with KeypadModifier and counts the same as Return.
        QTest::keyClick(dialog.EditMessage, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(dialog.result(), TWhatsNewDialog::kEnterCode);
    }
    {
        // Enter presses the focused button: a page button leaves it open.
        TWhatsNewDialog dialog(Texts("https://p.example/"));
        dialog.show();
        dialog.ButtonProgramPage->setFocus();
        QTest::keyClick(dialog.ButtonProgramPage, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        // catcher is shared by all four blocks, but the first two dialogs had no page address, so
        // this is the first page opened.
        EXPECT_EQ(catcher.opened.size(), 1u);
        dialog.ButtonDone->setFocus();
        QTest::keyClick(dialog.ButtonDone, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        // Return on a focused Done ends with kDoneCode, unlike Return with no button focused.
        EXPECT_EQ(dialog.result(), TWhatsNewDialog::kDoneCode);
    }
    {
        TWhatsNewDialog dialog(Texts());
        dialog.show();
        dialog.ButtonDone->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), TWhatsNewDialog::kDoneCode);
    }
}

// The message shows whole: the field is as high as its lines; a long one
// scrolls within a dialog that still fits a screen.
TEST(WhatsNewDialog, TheMessageShowsWholeOrScrolls)
{
    std::string longMessage;
    // Forty lines, each ending in CR LF, are far more than the field can show, so this message
    // must scroll.
    for (int i = 0; i < 40; ++i)
        longMessage += "Line " + std::to_string(i) + " of a message that says a great deal about the new version.\r\n";
    struct Case {
        const char* name;
        std::string message;
        bool scrolls;
    };
    const Case cases[] = {
        {"two lines", "Tarnwick is up to date (v1.0).\r\nUpdate check complete.", false},
        {"two lines and a blank", "A new version of Tarnwick is available (v2.0).\r\n\r\nYou can now visit the web page.",
         false},
        {"one line wider than the field",
         "A new version of Tarnwick is available (v2.0), and this sentence goes on well beyond the width of the "
         "dialog so that it has to wrap over several lines to be read.",
         false},
        {"forty lines", longMessage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhatsNewTextsT texts = Texts();
        texts.WhatsNewMessage = c.message;
        TWhatsNewDialog dialog(texts);
        dialog.show();
        // Lets the layout settle so the field and its document report their final sizes.
        QCoreApplication::processEvents();
        QTextEdit* field = dialog.EditMessage;
        // The document's height in pixels is compared with the viewport that shows it; a scroll
        // bar maximum of 0 means nothing is hidden.
        const int textHeight = static_cast<int>(field->document()->size().height());
        if (!c.scrolls) {
            EXPECT_LE(textHeight, field->viewport()->height());
            EXPECT_EQ(field->verticalScrollBar()->maximum(), 0);
        } else {
            EXPECT_TRUE(field->verticalScrollBar()->isVisible());
            EXPECT_GT(field->verticalScrollBar()->maximum(), 0);
            // Even with forty lines the dialog stays at most 600 pixels high, the scrolling
            // happening inside the field.
            EXPECT_LE(dialog.height(), 600);
        }
        // The what's-new text below keeps room of its own.
        EXPECT_GE(dialog.EditWhatsNew->height(), dialog.EditWhatsNew->minimumSizeHint().height());
    }
}

// The page buttons and " Done. " look and behave as buttons: framed, lit
// under the mouse, reached with Tab and pressed with Space or Enter.
TEST(WhatsNewDialog, ButtonsAreButtons)
{
    // Takes the pages the dialog opens, so no browser starts.
    InstalledDesktop catcher;
    TWhatsNewDialog dialog(Texts("https://p.example/", "https://t.example/"));
    dialog.show();
    QCoreApplication::processEvents();
    for (QPushButton* button : std::vector<QPushButton*>{dialog.ButtonProgramPage, dialog.ButtonToolPage, dialog.ButtonDone}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Not flat means a frame is drawn, and WA_Hover lets the style light the button under the
        // mouse.
        EXPECT_FALSE(button->isFlat());
        EXPECT_TRUE(button->testAttribute(Qt::WA_Hover));
        EXPECT_EQ(button->focusPolicy(), Qt::StrongFocus);
    }
    // Space presses the focused button, as Enter does.
    dialog.ButtonProgramPage->setFocus();
    QTest::keyClick(dialog.ButtonProgramPage, Qt::Key_Space);
    dialog.ButtonToolPage->setFocus();
    QTest::keyClick(dialog.ButtonToolPage, Qt::Key_Space);
    // Return on the same focused tool button gives a third opening, so Space and Return both press
    // it.
    QTest::keyClick(dialog.ButtonToolPage, Qt::Key_Return);
    EXPECT_EQ(catcher.opened,
              (std::vector<std::string>{"https://p.example/", "https://t.example/", "https://t.example/"}));
    EXPECT_TRUE(dialog.isVisible());
    dialog.ButtonDone->setFocus();
    // Space on Done closes the dialog with kDoneCode, as Return and a click do.
    QTest::keyClick(dialog.ButtonDone, Qt::Key_Space);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), TWhatsNewDialog::kDoneCode);
}

// ---- the adapter ------------------------------------------------------------------

TEST(UpdatePromptsQt, WindowsGoThroughTheProgramsPrompts)
{
    // ScopedPrompts installs the scripted prompts for this test only, so no dialog waits for a
    // user.
    ScriptedPrompts scripted;
    ScopedPrompts installed(&scripted);
    std::vector<std::string> seen;
    // Records each dialog the adapter shows as kind, caption and text, and answers Accepted as a
    // user pressing OK would.
    scripted.onDialog = [&](QDialog* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            seen.push_back(std::string(box->icon() == QMessageBox::Information ? "information" : "warning") + "|" +
                           FromQString(box->windowTitle()) + "|" + FromQString(box->text()));
            // Plain text format is why "<b>plain</b>" comes back as written rather than as bold.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
        } else if (auto* whatsNew = qobject_cast<TWhatsNewDialog*>(dialog)) {
            seen.push_back("whatsnew|" + FromQString(whatsNew->windowTitle()));
        }
        return QDialog::Accepted;
    };

    QWidget owner;
    UpdatePromptsQt prompts(&owner);
    // The CR LF pairs in the text arrive as single LF breaks in the message box, as the expected
    // strings below show.
    prompts.ShowInformation("Caption", "Tarnwick is up to date (v1.0).\r\n\r\n Update check complete.");
    prompts.ShowWarning("Caption", "<b>plain</b>");
    prompts.ShowWhatsNew(Texts());
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "information|Caption|Tarnwick is up to date (v1.0).\n\n Update check complete.",
                        "warning|Caption|<b>plain</b>", "whatsnew|Update Check for: Tarnwick"}));
    // No wait cursor may stay set once the prompts return.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Once the program exits, no download starts and nothing more is shown.
    bool exiting = true;
    // The second argument is asked whether the program is exiting; here it always answers true.
    UpdatePromptsQt stopping(&owner, [&exiting] { return exiting; });
    stopping.ShowInformation("Caption", "text");
    stopping.ShowWhatsNew(Texts());
    TransferControlT control(0);
    bool transferRan = false;
    // RunTransfer returns false without calling the transfer function and marks the control as
    // cancelled.
    EXPECT_FALSE(stopping.RunTransfer(control, [&transferRan] { transferRan = true; }));
    EXPECT_FALSE(transferRan);
    EXPECT_TRUE(control.Cancelled());
    // The count is three from the first adapter's windows alone, so the exiting adapter showed
    // none.
    EXPECT_EQ(scripted.dialogsShown, 3);
}

TEST(UpdatePromptsQt, RunUpdateCheckFromWindow)
{
    ScriptedPrompts scripted;
    ScopedPrompts installed(&scripted);
    testenv::TempDir programDir;
    QWidget window;
    QAction action(QStringLiteral("&Check for Updates Now"));

    // Both flags start true so that only the callback, run while the check shows its dialog, can
    // make them false.
    bool enabledDuringCheck = true;
    bool nestedCheckRan = true;
    std::string caption;
    std::string message;
    scripted.onDialog = [&](QDialog* dialog) {
        enabledDuringCheck = action.isEnabled();
        // A second request while the check runs is dropped.
        const int before = scripted.dialogsShown;
        // A check started from inside the running one must return false and show no dialog of its
        // own.
        nestedCheckRan = RunUpdateCheckFromWindow(&window, &action, "Tarnwick", programDir.path() + "/", "-show") ||
                         scripted.dialogsShown != before;
        if (auto* whatsNew = qobject_cast<TWhatsNewDialog*>(dialog)) {
            caption = FromQString(whatsNew->windowTitle());
            message = FromQString(whatsNew->EditMessage->toPlainText());
        }
        return QDialog::Accepted;
    };
    // The program folder is an empty temporary folder, so no web page can be found to check; the
    // check shows one what's-new dialog with that message and returns false.
    EXPECT_FALSE(RunUpdateCheckFromWindow(&window, &action, "Tarnwick", programDir.path() + "/", "-show"));
    EXPECT_EQ(scripted.dialogsShown, 1);
    EXPECT_EQ(caption, "Update Check for: Tarnwick");
    EXPECT_EQ(message, "Could not determine web page to check.");
    // The action is disabled while the check runs and enabled again afterwards.
    EXPECT_FALSE(enabledDuringCheck);
    EXPECT_FALSE(nestedCheckRan);
    EXPECT_TRUE(action.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

