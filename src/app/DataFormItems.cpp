#include "DataFormUnit.h"

#include <QAction>
#include <QDialog>
#include <QPlainTextEdit>
#include <QUrl>
#include <malloc.h>
#include <string_view>
#include <utility>

#include "DesktopServices.h"
#include "FileSystem.h"
#include "Hnodes_devexpress_bridge.h"
#include "ItemDefinitionFormUnit.h"
#include "LogEntries.h"
#include "NodeKeys.h"
#include "Nxutils_mini.h"
#include "OptionsFormUnit.h"
#include "QtText.h"
#include "QuantityEntryFormUnit.h"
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
        OpenOnDesktop(QUrl::fromLocalFile(ToQString(folder)));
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
    Diary.SetLogsNode(nullptr);
    MainTree.Clear();
    HNodeT* logs = nullptr;
    for (const char* kind : {nodekind::kActivities, nodekind::kRewards, nodekind::kLogs}) {
        auto* node = new HNodeT(&MainTree);
        node->properties.SetString(nodekey::kTypeStr, kind);
        MainTree.root->AppendChild(node);
        if (std::string_view(kind) == nodekind::kLogs)
            logs = node;
    }
    CreateByDateNode(logs);
}

std::string TDataForm::ItemFolderToScan(const std::string& folder)
{
    // Its item files would be theirs, and nothing may be written there.
    std::string link;
    if (folder.empty() || platform::FolderReachedByOwnLinks(folder, link))
        return folder;
    if (!StartUpRunning || BrokenItemFilesTold.insert(folder).second)
        ShowTextMessage("The item definition folder " + folder + " is not used: the symbolic link '" + link +
                        "' on the way to it belongs to another user, so it is not followed. Its item files are not "
                        "loaded, and nothing is written there.");
    return std::string();
}

void TDataForm::ReloadItemDefinitions(bool newRoots)
{
    ScanItemDefinitionFolders(ItemFileList, ItemFolderToScan(CoreItemDefsFolder),
                              ItemFolderToScan(UserItemDefsFolder));
    if (newRoots)
        ResetRootNodes();

    if (OptionsForm) {
        OptionsForm->ClearItemFileList();
        for (const std::string& name : ItemFileListNames(ItemFileList))
            OptionsForm->AddItemFileToList(name);
    }

    ItemLoadBatched = true;
    ItemDumpPending = false;
    for (const auto& entry : ItemFileList.entries)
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
    // An item file gives items only: whatever else it holds (a diary log's
    // "Logs" or "ByDate", a "FileInfo") never reaches the user's diary or the
    // tree's top.
    if (!MainTree.LoadFromXmlFileOnly(path, {nodekind::kActivities, nodekind::kRewards})) {
        const std::string error = MainTree.GetErrorText(true);
        if (!StartUpRunning || BrokenItemFilesTold.insert(path).second)
            ShowTextMessage(error);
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
    return ::IsItemFileExcluded(displayName, Options.excludedItemFiles);
}

void TDataForm::ActionReloadItemDefsExecute(QObject*)
{
    if (!SaveLogIfModified()) {
        ShowTextMessage(kReloadRefusedMessage);
        return;
    }
    // The log list's rows and the entries the statistics counted, when made
    // of the log as it stands, serve it again should it come back unchanged:
    // the rows wait aside meanwhile.
    const std::uint64_t revision = Diary.NodesRevision();
    const bool statisticsOfLog = StatisticsRevision == revision;
    if (LogSource && LogRowsRevision == revision)
        LogSource->SetRowsAside();
    // The entries in memory are kept aside until the file is read back: a
    // file that can no longer be read must not leave an empty log that the
    // next save would write over it.
    DiaryDocument::PendingLog keptLog = Diary.TakeNodes();
    ReloadItemDefinitions(true);
    // A file still as this run last read or wrote it would read back as the
    // entries kept: they are shown as its read would show them. Only a file
    // changed since (by another program) is read again.
    const bool fileThere = !CurrentLogFile.empty() && FileExistsFast(CurrentLogFile);
    if (fileThere && Diary.InSyncWithFile() && LogsNode) {
        const std::string path = CurrentLogFile;
        ShowKeptLogAndRebindLists(std::move(keptLog), path, statisticsOfLog);
        return;
    }
    if (LogSource)
        LogSource->Source.DropRowsAside();
    const bool reread = fileThere && LoadLogFile(CurrentLogFile, true);
    if (reread) {
        // The entries read back replace those kept aside: their memory goes
        // back to the system.
        keptLog.reset();
        malloc_trim(0);
    }
    const HNodeT* keptByDate = keptLog ? keptLog->FindChildByKeyValue(nodekey::kTypeStr, nodekind::kByDate, false) : nullptr;
    if (!reread) {
        // Not read back (no file now, or one that cannot be read): the
        // entries stay, and the next save writes them all.
        if (keptByDate && keptByDate->firstChild && LogsNode)
            Diary.ReplaceNodes(std::move(keptLog));
        // The figures follow the options just applied (money or points)
        // also when no file was read.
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
    FinishAddedEntry(AddEntryForItem(item));
}

HNodeT* TDataForm::AddEntryForItem(const HNodeT* item)
{
    if (!ByDateNode || !QuantityForm)
        return nullptr;
    QuantityForm->Setup(TQuantityForm::PrepareFromItem(item));
    if (Prompts().ExecDialog(QuantityForm) != QDialog::Accepted)
        return nullptr;
    // A hidden quantity field still holds the item's default units.
    const QuantityResults results = QuantityForm->GetResults();
    const ItemEntryResult added = AddItemEntry(item, ByDateNode, results.units, results.comments, LastTotalPoints,
                                               Options.allowNegativeRewardBuying, NowDateTime());
    if (!added.refusal.empty())
        ShowTextMessage(added.refusal);
    return added.entry;
}

void TDataForm::ActionQuickAddExecute(QObject*)
{
    if (!GetActiveDataSource())
        return;
    FinishAddedEntry(AddQuickCustomEntry());
}

HNodeT* TDataForm::AddQuickCustomEntry()
{
    if (!ByDateNode || !QuantityForm)
        return nullptr;
    // The label field is left alone: it offers the previous quick add's label.
    QuantityForm->Setup(kQuickAddCaption, kQuickAddQuestion, std::string(), std::string(), 1, kQuickAddHighestUnits,
                        true);
    if (Prompts().ExecDialog(QuantityForm) != QDialog::Accepted)
        return nullptr;
    const QuantityResults results = QuantityForm->GetResults();
    return AddLogEntryNode(ByDateNode, nodekind::kCustomEntry, "Custom Entry", results.units, results.comments,
                           results.label);
}

void TDataForm::FinishAddedEntry(HNodeT* node)
{
    if (!node)
        return;
    // The rows and the statistics that show the log as it stood take the
    // entry in; whatever does not show it is made anew.
    const std::uint64_t revision = Diary.NodesRevision();
    const bool rowsOfLog = LogRowsRevision == revision;
    const bool statisticsOfLog = StatisticsRevision == revision;
    Diary.NoteNodesChanged();
    MakeCurrentLogTheLast();
    ShowAddedLogRow(node, rowsOfLog);
    PendingFocusNode = node;
    SetStatusText(AddedEntryStatusText(node->properties.GetInt(nodekey::kPoints, 0), ShowAsCurrency));
    UpdateStatisticsUnlessTakenIn(statisticsOfLog &&
                                  CountAddedEntry(node, LogsNode, ByDateNode, NowDateTime(), Statistics));
    SetLogModified(true, true);
}
