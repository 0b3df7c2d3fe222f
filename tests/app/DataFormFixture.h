#pragma once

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

// The main window as the program makes it, with its dialogs, in a private
// program folder and configuration folder, and with scripted prompts.
// Start-up is not run: a test sets up what it needs.
class DataFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProcessOnceFlags();
        SetPrompts(&prompts);
        appFolder = dir.path() + "/app/";
        configFolder = dir.path() + "/config/";
        testenv::WriteFile(appFolder + ".keep", "");
        testenv::WriteFile(configFolder + ".keep", "");
        forms = std::make_unique<ProgramForms>();
        form = &forms->Main();
        form->AppFolder = appFolder;
        form->ConfigFolder = configFolder;
        form->CoreItemDefsFolder = appFolder + "CoreItemDefs";
        form->UserItemDefsFolder = configFolder + "UserItemDefs";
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
