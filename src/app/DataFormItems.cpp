#include "DataFormUnit.h"

#include <QCoreApplication>

#include "Hnodes_devexpress_bridge.h"
#include "QtText.h"
#include "Statistics.h"

// Item definitions and adding entries in the main window.
// (Being built: placeholders until then.)

void TDataForm::ConnectItemActions() {}

void TDataForm::ResetRootNodes()
{
    // Every node below the root goes: the lists let go of their rows (and of
    // their start nodes) first.
    ForgetLogNodes();
    for (HNodeDevXCDataSource* source : {ActivitiesSource, RewardsSource, LogSource})
        if (source)
            source->ReleaseStartNode();
    LogsNode = nullptr;
    ByDateNode = nullptr;
    MainTree.Clear();
    for (const char* kind : {"Activities", "Rewards", "Logs"}) {
        auto* node = new HNodeT(&MainTree);
        node->properties.SetString("TypeStr", kind);
        MainTree.root->AppendChild(node);
        if (std::string(kind) == "Logs")
            LogsNode = node;
    }
    CreateByDateNode(LogsNode);
}

void TDataForm::ReloadItemDefinitions(bool) {}
bool TDataForm::LoadItemDefinitionFile(const std::string&, bool) { return false; }
bool TDataForm::IsItemFileExcluded(const std::string&) const { return false; }
void TDataForm::ActionReloadItemDefsExecute(QObject*) {}
void TDataForm::ActionEditItemsExecute(QObject*) {}
void TDataForm::ActionExploreAppItemDefsExecute(QObject*) {}
void TDataForm::ActionExploreUserItemDefsExecute(QObject*) {}
void TDataForm::ActionQuickAddExecute(QObject*) {}
void TDataForm::FinishAddedEntry(HNodeT*) {}

void TDataForm::cxEditRepositoryButtonAddPropertiesButtonClick(HNodeDevXCDataSource* source, int rowIndex)
{
    if (!source || source != GetActiveDataSource())
        return;
    HNodeT* item = source->Source.NodeAtRow(rowIndex);
    if (!item)
        return;
    // The clicked row becomes the focused one, so what the list shows and
    // what is added agree.
    source->FocusNode(item);
    // Adding the entry for the item (quantity dialog, balance check, the new
    // log entry) joins here with the entry work.
}
