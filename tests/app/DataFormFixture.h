#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "DataFormUnit.h"
#include "DateTimeUtil.h"
#include "OptionsFormUnit.h"
#include "ProgramForms.h"
#include "QuantityEntryFormUnit.h"
#include "ScriptedPrompts.h"
#include "TestEnvironment.h"

// The program's forms, made as the program makes them, with the main
// window's program folder root/app/ and configuration folder root/config/
// (both made); their paths into appFolder and configFolder.
inline std::unique_ptr<ProgramForms> MakeForms(const std::string& root, std::string& appFolder,
                                               std::string& configFolder)
{
    appFolder = root + "/app/";
    configFolder = root + "/config/";
    testenv::WriteFile(appFolder + ".keep", "");
    testenv::WriteFile(configFolder + ".keep", "");
    auto forms = std::make_unique<ProgramForms>();
    TDataForm& form = forms->Main();
    form.AppFolder = appFolder;
    form.ConfigFolder = configFolder;
    form.CoreItemDefsFolder = appFolder + "CoreItemDefs";
    form.UserItemDefsFolder = configFolder + "UserItemDefs";
    return forms;
}

// Runs act on context's thread as soon as ready() holds, looking from the
// event loops that run meanwhile (a dialog's among them): a busy machine only
// makes it later. Should ready() not hold within two minutes, act runs all
// the same, and the test's checks fail rather than hang.
inline void WhenReady(QObject* context, std::function<bool()> ready, std::function<void()> act)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context,
                     [poll, deadline = QDeadlineTimer(120000), ready = std::move(ready), act = std::move(act)] {
                         if (!ready() && !deadline.hasExpired())
                             return;
                         poll->stop();
                         act();
                     });
    poll->start(10);
}

// The main window as the program makes it, with its dialogs, in a private
// program folder and configuration folder, and with scripted prompts.
// Start-up is not run: a test sets up what it needs.
class DataFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProcessOnceFlags();
        SetPrompts(&prompts);
        forms = MakeForms(dir.path(), appFolder, configFolder);
        form = &forms->Main();
    }

    void TearDown() override
    {
        forms.reset();
        form = nullptr;
        SetPrompts(nullptr);
        ClearNowOverride();
        ResetProcessOnceFlags();
    }

    testenv::TempDir dir;
    ScriptedPrompts prompts;
    std::string appFolder;
    std::string configFolder;
    std::unique_ptr<ProgramForms> forms;
    TDataForm* form = nullptr;
};
