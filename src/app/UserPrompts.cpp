#include "UserPrompts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include "QtText.h"

namespace {

// "desc|pattern|desc|pattern" as the dialogs of the program write filters.
QString ToQtFilter(const std::string& filter)
{
    const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList result;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!desc.contains(QLatin1Char('(')))
            desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
        result << desc;
    }
    return result.join(QStringLiteral(";;"));
}

class DialogPrompts final : public UserPromptsT {
public:
    QPointer<QWidget> parent;

    void ShowMessage(const std::string& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), ToQString(text), QMessageBox::Ok, parent);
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
    bool Prompt(const FileRequest& request, QFileDialog::AcceptMode mode, std::string& chosen)
    {
        QFileDialog dialog(parent, ToQString(request.title), ToQString(request.initialDir), ToQtFilter(request.filter));
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        QString ext = ToQString(request.defaultExt);
        if (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
        if (!request.overwritePrompt)
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!request.fileName.empty())
            dialog.selectFile(QFileInfo(ToQString(request.fileName)).fileName());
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

UserPromptsT* g_prompts = nullptr;

}  // namespace

UserPromptsT& Prompts()
{
    return g_prompts ? *g_prompts : RealPrompts();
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
