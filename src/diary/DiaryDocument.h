#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "FileSystem.h"
#include "Hnodes.h"

// The diary log as a document: its entries, which live under the "Logs" node
// of the main tree (in its "ByDate" node, newest first), the file they belong
// to, whether they hold changes the file lacks, and why the last read or
// write failed. It has no widget; the main window owns one and shows it.
//
// Reading and writing a new file come in two steps: the file is handled into
// a pending log first, which the document adopts only once it is complete, so
// a file that cannot be read or written leaves the log as it was, and the
// window can get its views ready between the two steps.
class DiaryDocument {
public:
    // A log that is not the document's (yet): a detached node of the tree
    // whose children are the log's nodes.
    using PendingLog = std::unique_ptr<HNodeT>;

    explicit DiaryDocument(HNodeTreeT& tree);
    ~DiaryDocument();
    DiaryDocument(const DiaryDocument&) = delete;
    DiaryDocument& operator=(const DiaryDocument&) = delete;

    // ---- where the log lives -------------------------------------------------
    // Makes logsNode (a node of the tree, or null) the log's home and gives it
    // its by-date node: the first child of kind "ByDate", else a new one; its
    // category becomes "By Date" either way. Set again whenever the tree's
    // roots are made anew.
    void SetLogsNode(HNodeT* logsNode);
    HNodeT* const& LogsNode() const { return logsNode_; }
    // The node new entries go first under; null without a "Logs" node.
    HNodeT* const& ByDateNode() const { return byDateNode_; }
    // Runs before the document deletes or replaces any node of the log, so
    // that whatever shows the nodes can let go of them first. going is the
    // node whose subtree alone goes (an entry deleted), or null when any
    // node of the log may go or change.
    void SetBeforeNodesChange(std::function<void(const HNodeT* going)> handler);
    // Counts the changes of the log's nodes: what was made of the log (the
    // list's rows, the statistics) while the count stood at a value still
    // shows the log as long as the count stays there. The document counts
    // every change it makes (and every new home of the log); whoever changes
    // the nodes otherwise, adding an entry, tells it with NoteNodesChanged
    // before anything is made of the changed log.
    std::uint64_t NodesRevision() const { return nodesRevision_; }
    void NoteNodesChanged() { ++nodesRevision_; }

    // ---- the file -------------------------------------------------------------
    const std::string& CurrentFile() const { return currentFile_; }
    // Another path than the current one counts as not read in this run.
    void SetCurrentFile(const std::string& path);
    const bool& Modified() const { return modified_; }
    void SetModified(bool modified);
    // True when the current file exists but this run has neither read nor
    // written it: its content is not in memory, so nothing may be saved over
    // it unless the user chooses that file again.
    bool FileUnread() const;
    // True when a save needs a file name from the user: there is no current
    // file, or it is unread.
    bool NeedsFileName() const;
    // True when the log in memory is what reading the current file would
    // give: this run read or wrote that very file last, the file has not
    // changed on disk since (the same file, size and modification time), and
    // the log holds no change the file lacks.
    bool InSyncWithFile() const;
    // Why the last read or write failed; empty when it did not say.
    const std::string& ErrorText() const { return errorText_; }

    // ---- reading and writing ----------------------------------------------------
    // Reads a log file into a pending log; null when the file cannot be read
    // or holds no diary log (no "ByDate" element). The log is left as it was.
    // A progress is told how the reading comes on.
    PendingLog ReadFile(const std::string& path, const LoadProgressT& progress = {});
    // Writes an empty log (the by-date node alone) to path and returns it as
    // a pending log; null when the file cannot be written.
    PendingLog WriteNewFile(const std::string& path);
    // The pending log's nodes replace the log's; path becomes the current
    // file, read in this run and without changes.
    void Adopt(PendingLog log, const std::string& path);
    // ReadFile then Adopt, and WriteNewFile then Adopt; false (the log as it
    // was) when the first step fails or there is no "Logs" node.
    bool Load(const std::string& path);
    bool New(const std::string& path);
    // Saves the log (its by-date node) to path through the node tree's safe
    // save. On success path becomes the current file, written in this run and
    // without changes; on failure nothing changes but the error text.
    bool Save(const std::string& path);

    // ---- changing the nodes -----------------------------------------------------
    // Deletes an entry with its subtree and marks the log changed. False (and
    // nothing deleted) for a node outside the log, and for the "Logs" and
    // by-date nodes or any node that holds them.
    bool DeleteEntry(HNodeT* entry);
    // Moves every node of the log into a pending log, leaving the log empty
    // (and without a by-date node) and its file state as it is.
    PendingLog TakeNodes();
    // The pending log's nodes replace the log's; the file state stays.
    void ReplaceNodes(PendingLog log);

    // A reason the window found itself why the file cannot be read or written
    // (another copy of the program has it open), kept as the error text.
    void SetErrorText(const std::string& text) { errorText_ = text; }

private:
    PendingLog NewPendingLog() const;
    // Adopt when there is a log: a first step that failed gives none.
    bool AdoptIfComplete(PendingLog log, const std::string& path);
    void BeforeNodesChange(const HNodeT* going = nullptr);
    // The document and its file agree: path was just read or written, and
    // stamp is the file's as it was read or written.
    void NoteInSyncWith(const std::string& path, const platform::FileStamp& stamp);
    // The file ReadFile or WriteNewFile handled last, and its stamp then, for
    // the Adopt that follows.
    void NoteHandled(const std::string& path, const platform::FileStamp& stamp);

    HNodeTreeT& tree_;
    HNodeT* logsNode_ = nullptr;
    HNodeT* byDateNode_ = nullptr;
    std::function<void(const HNodeT*)> beforeNodesChange_;
    std::uint64_t nodesRevision_ = 0;
    std::string currentFile_;
    // currentFile_ was read or written by this run.
    bool currentFileRead_ = false;
    bool modified_ = false;
    std::string errorText_;
    // The file the document agreed with last, and that file's stamp then.
    std::string syncedFile_;
    platform::FileStamp syncedStamp_;
    std::string handledFile_;
    platform::FileStamp handledStamp_;
};
