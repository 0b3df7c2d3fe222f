#include "DataFormUnit.h"

#include <QAction>
#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QUrl>

#include "Hnodes_devexpress_bridge.h"
#include "ItemDefinitionFormUnit.h"
#include "LogEntries.h"
#include "Nxutils_mini.h"
#include "OptionsFormUnit.h"
#include "QtText.h"
#include "UserPrompts.h"

// Item definitions and adding entries in the main window.

namespace {

// Rebuilding the tree deletes the diary entries with everything else; entries
// that are not in the file would be lost for good.
const char* const kReloadRefusedMessage =
    "The diary log has changes that could not be saved, so the item definitions were not reloaded.\r\n\r\n"
    "Save the diary log under another name first (File menu).";

void OpenFolder(const std::string& folder)
{
    if (!folder.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(folder)));
}

}  // namespace

void TDataForm::ConnectItemActions()
{
    for (QAction* action :
         {ActionReloadItemDefs, ActionEditItems, ActionExploreAppItemDefs, ActionExploreUserItemDefs, ActionQuickAdd})
        action->setEnabled(true);
    connect(ActionEditItems, &QAction::triggered, this, [this] { ActionEditItemsExecute(ActionEditItems); });
    connect(ActionReloadItemDefs, &QAction::triggered, this,
            [this] { ActionReloadItemDefsExecute(ActionReloadItemDefs); });
    connect(ActionExploreAppItemDefs, &QAction::triggered, this,
            [this] { ActionExploreAppItemDefsExecute(ActionExploreAppItemDefs); });
    connect(ActionExploreUserItemDefs, &QAction::triggered, this,
            [this] { ActionExploreUserItemDefsExecute(ActionExploreUserItemDefs); });
    connect(ActionQuickAdd, &QAction::triggered, this, [this] { ActionQuickAddExecute(ActionQuickAdd); });
}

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

void TDataForm::ReloadItemDefinitions(bool newRoots)
{
    ScanItemDefinitionFolders(ItemFileList, CoreItemDefsFolder, UserItemDefsFolder);
    if (newRoots)
        ResetRootNodes();

    if (OptionsForm) {
        OptionsForm->ClearItemFileList();
        for (const std::string& name : ItemFileListNames(ItemFileList))
            OptionsForm->AddItemFileToList(name);
    }

    ItemLoadBatched = true;
    ItemDumpPending = false;
    for (const ConfigEntry* entry : ItemFileList.entries)
        if (!entry->isDuplicate && !IsItemFileExcluded(entry->displayName))
            LoadItemDefinitionFile(entry->fullPath, false);
    ItemLoadBatched = false;
    if (ItemDumpPending) {
        ItemDumpPending = false;
        MemoDebug->setPlainText(ToQString(MainTree.DebugDump()));
    }
}

bool TDataForm::LoadItemDefinitionFile(const std::string& path, bool resetRoots)
{
    if (resetRoots)
        ResetRootNodes();
    if (!MainTree.LoadFromXmlFile(path)) {
        ShowTextMessage(MainTree.GetErrorText(true));
        return false;
    }
    // The debug page shows the tree as it stands after the last file that
    // loaded; within a reload only the last dump would ever be seen.
    if (ItemLoadBatched)
        ItemDumpPending = true;
    else
        MemoDebug->setPlainText(ToQString(MainTree.DebugDump()));
    return true;
}

bool TDataForm::IsItemFileExcluded(const std::string& displayName) const
{
    return OptionsForm && ::IsItemFileExcluded(displayName, OptionsForm->ExcludedItemFiles());
}

void TDataForm::ActionReloadItemDefsExecute(QObject*)
{
    if (!SaveLogIfModified()) {
        ShowTextMessage(kReloadRefusedMessage);
        return;
    }
    // The entries in memory are kept aside until the file is read back: a
    // file that can no longer be read must not leave an empty log that the
    // next save would write over it.
    HNodeT keptLog(&MainTree);
    if (LogsNode) {
        ForgetLogNodes();
        LogsNode->MoveChildrenTo(&keptLog);
    }
    ReloadItemDefinitions(true);
    const bool reread = !CurrentLogFile.empty() && FileExistsFast(CurrentLogFile) && LoadLogFile(CurrentLogFile, true);
    const HNodeT* keptByDate = keptLog.FindChildByKeyValue("TypeStr", "ByDate", false);
    if (!reread && keptByDate && keptByDate->firstChild && LogsNode) {
        // Not read back (no file now, or one that cannot be read): the
        // entries stay, and the next save writes them all.
        ForgetLogNodes();
        LogsNode->DeleteAllChildren();
        keptLog.MoveChildrenTo(LogsNode);
        CreateByDateNode(LogsNode);
        UpdateStatistics();
    }
    BindTreeLists();
}

void TDataForm::ActionEditItemsExecute(QObject* sender)
{
    if (!ItemDefinitionForm)
        return;
    ItemDefinitionForm->ShowEditor();
    // Files saved in the editor are read back, so a new or changed item is
    // listed at once; after an exit asked for while the editor was open
    // nothing more is done.
    if (ExitPending())
        ActionReloadItemDefsExecute(sender);
}

void TDataForm::ActionExploreAppItemDefsExecute(QObject*)
{
    OpenFolder(CoreItemDefsFolder);
}

void TDataForm::ActionExploreUserItemDefsExecute(QObject*)
{
    OpenFolder(UserItemDefsFolder);
}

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
    FinishAddedEntry(source->AddEntryForItem(rowIndex, ByDateNode));
}

void TDataForm::ActionQuickAddExecute(QObject*)
{
    HNodeDevXCDataSource* source = GetActiveDataSource();
    if (!source)
        return;
    FinishAddedEntry(source->AddQuickCustomEntry(ByDateNode));
}

void TDataForm::FinishAddedEntry(HNodeT* node)
{
    if (!node)
        return;
    RefreshLogView();
    PendingFocusNode = node;
    SetStatusText(AddedEntryStatusText(node->properties.GetInt("Points", 0), ShowAsCurrency));
    UpdateStatistics();
    SetLogModified(true, true);
}
