#pragma once

#include <QDialog>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UserPrompts.h"

// Prompts with answers given in advance. Every question is recorded; one
// asked without an answer left is cancelled (or answered No), so a test never
// blocks on a dialog.
class ScriptedPrompts : public UserPromptsT {
public:
    // nullopt cancels the dialog.
    std::deque<std::optional<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<bool> yesNoAnswers;
    // Fills a modal dialog and returns its result; rejects when unset.
    std::function<int(QDialog*)> onDialog;

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<FileRequest> openRequests;
    std::vector<FileRequest> saveRequests;
    int dialogsShown = 0;

    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        if (yesNoAnswers.empty())
            return false;
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }

    bool PromptOpenFile(const FileRequest& request, std::string& chosen) override
    {
        openRequests.push_back(request);
        return Answer(openAnswers, chosen);
    }

    bool PromptSaveFile(const FileRequest& request, std::string& chosen) override
    {
        saveRequests.push_back(request);
        return Answer(saveAnswers, chosen);
    }

    int ExecDialog(QDialog* dialog) override
    {
        ++dialogsShown;
        return onDialog ? onDialog(dialog) : QDialog::Rejected;
    }

private:
    static bool Answer(std::deque<std::optional<std::string>>& answers, std::string& chosen)
    {
        if (answers.empty())
            return false;
        const std::optional<std::string> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        chosen = *answer;
        return true;
    }
};

// Installs prompts for the lifetime of the object.
class ScopedPrompts {
public:
    explicit ScopedPrompts(UserPromptsT* prompts) { SetPrompts(prompts); }
    ~ScopedPrompts() { SetPrompts(nullptr); }
    ScopedPrompts(const ScopedPrompts&) = delete;
    ScopedPrompts& operator=(const ScopedPrompts&) = delete;
};
