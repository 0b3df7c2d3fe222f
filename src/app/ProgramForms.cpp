#include "ProgramForms.h"

#include <QApplication>
#include <QGuiApplication>

#include "DataFormUnit.h"
#include "ItemDefinitionFormUnit.h"
#include "OptionsFormUnit.h"
#include "ProgramIcon.h"
#include "QuantityEntryFormUnit.h"

void SetUpApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    // The desktop entry that names the program and its icon (Wayland takes
    // the windows' icon from it).
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QApplication::setWindowIcon(ProgramIcon());
    // The window may go to the tray; only the exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
}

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
