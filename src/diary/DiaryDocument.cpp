#include "DiaryDocument.h"

#include <utility>

#include "FileSystem.h"
#include "Hnodes.h"
#include "NodeKeys.h"

namespace {

// The by-date node of a log's top node: the first child of kind "ByDate",
// made when there is none, with its category.
HNodeT* FindOrMakeByDate(HNodeT& logs)
{
    HNodeT* byDate = logs.FindOrCreatePath(nodekey::kTypeStr, nodekind::kByDate, nodekind::kByDate, true);
    if (byDate)
        byDate->properties.SetString(nodekey::kCategory, nodekind::kByDateCategory);
    return byDate;
}

}  // namespace

DiaryDocument::DiaryDocument(HNodeTreeT& tree) : tree_(tree) {}

DiaryDocument::~DiaryDocument() = default;

void DiaryDocument::SetLogsNode(HNodeT* logsNode)
{
    logsNode_ = logsNode;
    byDateNode_ = logsNode ? FindOrMakeByDate(*logsNode) : nullptr;
    // Even the same home counts: its by-date node may have been made or named.
    NoteNodesChanged();
}

void DiaryDocument::SetBeforeNodesChange(std::function<void(const HNodeT* going)> handler)
{
    beforeNodesChange_ = std::move(handler);
}

void DiaryDocument::BeforeNodesChange(const HNodeT* going)
{
    if (beforeNodesChange_)
        beforeNodesChange_(going);
    // Counted once the handler is done: nothing it made counts as made of
    // the changed log.
    NoteNodesChanged();
}

// ---- the file ------------------------------------------------------------------

void DiaryDocument::SetCurrentFile(const std::string& path)
{
    if (path != currentFile_)
        currentFileRead_ = false;
    currentFile_ = path;
}

void DiaryDocument::SetModified(bool modified)
{
    modified_ = modified;
}

bool DiaryDocument::FileUnread() const
{
    return !currentFile_.empty() && !currentFileRead_ &&
           platform::GetFileKind(currentFile_) != platform::FileKind::Missing;
}

bool DiaryDocument::NeedsFileName() const
{
    return currentFile_.empty() || FileUnread();
}

bool DiaryDocument::InSyncWithFile() const
{
    return !currentFile_.empty() && currentFileRead_ && !modified_ && syncedFile_ == currentFile_ &&
           syncedStamp_.valid && platform::GetFileStamp(currentFile_) == syncedStamp_;
}

void DiaryDocument::NoteInSyncWith(const std::string& path, const platform::FileStamp& stamp)
{
    currentFile_ = path;
    currentFileRead_ = true;
    modified_ = false;
    errorText_.clear();
    syncedFile_ = path;
    syncedStamp_ = stamp;
}

void DiaryDocument::NoteHandled(const std::string& path, const platform::FileStamp& stamp)
{
    handledFile_ = path;
    handledStamp_ = stamp;
}

// ---- reading and writing -----------------------------------------------------------

DiaryDocument::PendingLog DiaryDocument::NewPendingLog() const
{
    auto log = std::make_unique<HNodeT>(&tree_);
    log->properties.SetString(nodekey::kTypeStr, nodekind::kLogs);
    return log;
}

DiaryDocument::PendingLog DiaryDocument::ReadFile(const std::string& path, const LoadProgressT& progress)
{
    PendingLog log = NewPendingLog();
    // Taken before the read: a change while the file is read gives it
    // another stamp, so it is read again next time.
    NoteHandled(path, platform::GetFileStamp(path));
    tree_.GetErrorText(true);
    if (!log->LoadFromXmlFile(path, progress)) {
        errorText_ = tree_.GetErrorText(true);
        return nullptr;
    }
    // Only the by-date node is ever saved: whatever else a file without one
    // holds (an item file opened by mistake) would be written over by the
    // next entry.
    if (!log->FindChildByKeyValue(nodekey::kTypeStr, nodekind::kByDate, false) &&
        !log->properties.Has(nodekind::kByDate)) {
        errorText_ = "The file holds no Diary Log: it has no \"ByDate\" element.";
        return nullptr;
    }
    return log;
}

DiaryDocument::PendingLog DiaryDocument::WriteNewFile(const std::string& path)
{
    PendingLog log = NewPendingLog();
    HNodeT* byDate = FindOrMakeByDate(*log);
    tree_.GetErrorText(true);
    if (!tree_.SaveToXmlFile(byDate, path, true, false)) {
        errorText_ = tree_.GetErrorText(true);
        return nullptr;
    }
    NoteHandled(path, platform::GetFileStamp(path));
    return log;
}

void DiaryDocument::Adopt(PendingLog log, const std::string& path)
{
    ReplaceNodes(std::move(log));
    // A log that came from elsewhere than the last file handled has no stamp
    // to trust: its file is read again when asked.
    NoteInSyncWith(path, path == handledFile_ ? handledStamp_ : platform::FileStamp());
    NoteHandled(std::string(), platform::FileStamp());
}

bool DiaryDocument::AdoptIfComplete(PendingLog log, const std::string& path)
{
    if (!log)
        return false;
    Adopt(std::move(log), path);
    return true;
}

bool DiaryDocument::Load(const std::string& path)
{
    return logsNode_ && AdoptIfComplete(ReadFile(path), path);
}

bool DiaryDocument::New(const std::string& path)
{
    return logsNode_ && AdoptIfComplete(WriteNewFile(path), path);
}

bool DiaryDocument::Save(const std::string& path)
{
    HNodeT* byDate =
        logsNode_ ? logsNode_->FindChildByKeyValue(nodekey::kTypeStr, nodekind::kByDate, false) : nullptr;
    if (!byDate) {
        errorText_ = "The Diary Log has no \"ByDate\" node to save.";
        return false;
    }
    tree_.GetErrorText(true);
    if (!tree_.SaveToXmlFile(byDate, path, true, false)) {
        errorText_ = tree_.GetErrorText(true);
        return false;
    }
    NoteInSyncWith(path, platform::GetFileStamp(path));
    return true;
}

// ---- changing the nodes ----------------------------------------------------------

bool DiaryDocument::DeleteEntry(HNodeT* entry)
{
    // Only entries go: never the by-date node that new entries are put under,
    // even when a file gave it a label.
    if (!entry || !logsNode_ || entry == logsNode_ || !entry->IsInSubtreeOf(logsNode_) ||
        (byDateNode_ && byDateNode_->IsInSubtreeOf(entry)))
        return false;
    BeforeNodesChange(entry);
    delete entry;
    modified_ = true;
    return true;
}

DiaryDocument::PendingLog DiaryDocument::TakeNodes()
{
    PendingLog log = NewPendingLog();
    if (logsNode_) {
        BeforeNodesChange();
        logsNode_->MoveChildrenTo(log.get());
    }
    byDateNode_ = nullptr;
    return log;
}

void DiaryDocument::ReplaceNodes(PendingLog log)
{
    if (!logsNode_)
        return;
    BeforeNodesChange();
    logsNode_->DeleteAllChildren();
    if (log)
        log->MoveChildrenTo(logsNode_);
    SetLogsNode(logsNode_);
}
