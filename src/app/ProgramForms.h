#pragma once

#include <memory>

class TDataForm;

// The application as the program sets it up before making its forms: its
// name (and no display name, which Qt would append to every window's
// caption), its icon, and an end only by the program's own exit.
void SetUpApplication();

// The program's forms, made once at start-up in their order (the main
// window, the quantity dialog, the item-definition editor, the options
// dialog) and owned here: the main window by this object, the dialogs by the
// main window as their Qt parent. While they live, the globals DataForm,
// QuantityForm, ItemDefinitionForm and OptionsForm name them for the forms
// that call one another.
class ProgramForms {
public:
    ProgramForms();
    ~ProgramForms();
    ProgramForms(const ProgramForms&) = delete;
    ProgramForms& operator=(const ProgramForms&) = delete;

    TDataForm& Main() const { return *main_; }

private:
    std::unique_ptr<TDataForm> main_;
};
