#include "ProgramForms.h"

#include "DataFormUnit.h"
#include "ItemDefinitionFormUnit.h"
#include "OptionsFormUnit.h"
#include "QuantityEntryFormUnit.h"

ProgramForms::ProgramForms() : main_(std::make_unique<TDataForm>())
{
    DataForm = main_.get();
    QuantityForm = new TQuantityForm(main_.get());
    ItemDefinitionForm = new TItemDefinitionForm(main_.get());
    OptionsForm = new TOptionsForm(main_.get());
}

ProgramForms::~ProgramForms()
{
    OptionsForm = nullptr;
    ItemDefinitionForm = nullptr;
    QuantityForm = nullptr;
    DataForm = nullptr;
}
