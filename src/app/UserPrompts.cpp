#include "UserPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <cstdio>

#include "QtText.h"

namespace {

// A pattern as the program writes it, as the dialog must match it: "*.*"
// stands for every file, also one without a dot in its name.
QString DialogPattern(const QString& pattern)
{
    return pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
}

}  // namespace

QString ToQtFilter(const std::string& filter)
{
    // The program writes "description|patterns|description|patterns", the
    // patterns separated by ';'. The dialog reads a filter's patterns from the
    // parentheses of its description alone, so those are written from the
    // patterns.
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << DialogPattern(pattern.trimmed());
        QString desc = parts[i];
        const qsizetype open = desc.lastIndexOf(QLatin1Char('('));
        if (open >= 0 && desc.trimmed().endsWith(QLatin1Char(')')))
            desc = desc.left(open).trimmed();
        result << desc + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result.join(QStringLiteral(";;"));
}

void ConfigureFileDialog(QFileDialog& dialog, const UserPromptsT::FileRequest& request, bool forSaving)
{
    dialog.setWindowTitle(ToQString(request.title));
    dialog.setDirectory(ToQString(request.initialDir));
    dialog.setNameFilter(ToQtFilter(request.filter));
    dialog.setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QString ext = ToQString(request.defaultExt);
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    dialog.setDefaultSuffix(ext);
    if (!request.overwritePrompt)
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.fileName.empty())
        dialog.selectFile(QFileInfo(ToQString(request.fileName)).fileName());
}

namespace {

class DialogPrompts final : public UserPromptsT {
public:
    QPointer<QWidget> parent;

    void ShowMessage(const std::string& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), ToQString(text), QMessageBox::Ok,
                        Owner());
        box.exec();
    }

    bool AskYesNo(const std::string& text) override
    {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), ToQString(text),
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }

    bool PromptOpenFile(const FileRequest& request, std::string& chosen) override
    {
        return Prompt(request, QFileDialog::AcceptOpen, chosen);
    }

    bool PromptSaveFile(const FileRequest& request, std::string& chosen) override
    {
        return Prompt(request, QFileDialog::AcceptSave, chosen);
    }

    int ExecDialog(QDialog* dialog) override { return dialog->exec(); }

private:
    // A message about what a dialog of its own did (one with no owner, as
    // the update check's) stands over that dialog, not over the window
    // behind it, which would come to the front and hide the dialog.
    QWidget* Owner() const
    {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && !modal->parentWidget() ? modal : parent.data();
    }

    bool Prompt(const FileRequest& request, QFileDialog::AcceptMode mode, std::string& chosen)
    {
        QFileDialog dialog(parent);
        ConfigureFileDialog(dialog, request, mode == QFileDialog::AcceptSave);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = FromQString(QDir::cleanPath(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath()));
        return true;
    }
};

DialogPrompts& RealPrompts()
{
    static DialogPrompts prompts;
    return prompts;
}

// What the program would have said or asked, once nobody is there.
class UnattendedPrompts final : public UserPromptsT {
public:
    void ShowMessage(const std::string& text) override { TellOnStandardError(text); }
    bool AskYesNo(const std::string& text) override
    {
        TellOnStandardError(text + " - No");
        return false;
    }
    bool PromptOpenFile(const FileRequest&, std::string&) override { return false; }
    bool PromptSaveFile(const FileRequest&, std::string&) override { return false; }
    int ExecDialog(QDialog*) override { return QDialog::Rejected; }
};

UserPromptsT* g_prompts = nullptr;
bool g_promptsEnded = false;

}  // namespace

void TellOnStandardError(const std::string& text)
{
    // One line: each line break becomes a blank.
    std::string line;
    for (const char c : text)
        if (c != '\r')
            line += c == '\n' ? ' ' : c;
    std::fprintf(stderr, "Tarnwick: %s\n", line.c_str());
}

UserPromptsT& Prompts()
{
    if (g_promptsEnded) {
        static UnattendedPrompts unattended;
        return unattended;
    }
    return g_prompts ? *g_prompts : RealPrompts();
}

void EndPrompts(bool ended)
{
    g_promptsEnded = ended;
    if (!ended)
        return;
    // Each rejected dialog's own loop ends once control gets back to it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->reject();
}

bool PromptsEnded()
{
    return g_promptsEnded;
}

void SetPrompts(UserPromptsT* prompts)
{
    g_prompts = prompts;
}

void SetPromptsParent(QWidget* parent)
{
    RealPrompts().parent = parent;
}

void ShowTextMessage(const std::string& text)
{
    Prompts().ShowMessage(text);
}
