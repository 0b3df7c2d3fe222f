#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "DataFormUnit.h"
#include "DateTimeUtil.h"
#include "ItemDefinitionFormUnit.h"
#include "OptionsFormUnit.h"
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
        form = new TDataForm();
        DataForm = form;
        QuantityForm = new TQuantityForm(form);
        ItemDefinitionForm = new TItemDefinitionForm(form);
        OptionsForm = new TOptionsForm(form);
        form->AppFolder = appFolder;
        form->ConfigFolder = configFolder;
        form->CoreItemDefsFolder = appFolder + "CoreItemDefs";
        form->UserItemDefsFolder = configFolder + "UserItemDefs";
    }

    void TearDown() override
    {
        delete form;
        form = nullptr;
        DataForm = nullptr;
        QuantityForm = nullptr;
        ItemDefinitionForm = nullptr;
        OptionsForm = nullptr;
        SetPrompts(nullptr);
        ClearNowOverride();
        ResetProcessOnceFlags();
    }

    testenv::TempDir dir;
    ScriptedPrompts prompts;
    std::string appFolder;
    std::string configFolder;
    TDataForm* form = nullptr;
};
