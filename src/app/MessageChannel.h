#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataFormUnit.h"
#include "FileLock.h"

class QLocalSocket;
class QSessionManager;
class QSocketNotifier;
class QTimer;

// Reads one request line "<number> <wParam> <lParam>" (decimal integers,
// single blanks, an optional CR at the end). False for anything else and for
// a number that is not one of the window's messages.
bool ParseMessageLine(const std::string& line, TMessage& message);

// The request line that asks the running copy to show its window (from the
// tray, or from behind other windows), and its answers: shown, or, from a
// copy whose exit has begun, exiting.
inline constexpr const char* kShowRequest = "show";
inline constexpr const char* kShownAnswer = "shown";
inline constexpr const char* kExitingAnswer = "exiting";

// The request line that asks the running copy to open a diary log: "open ",
// then the log's absolute path with every byte that is not a printable ASCII
// character, and every '%', written as '%' and two hex digits (so any path
// fits on one line). The running copy answers "opening" at once (or
// "exiting", when its exit has begun), shows its window and opens the log as
// File, Open Different Diary Log File does; once that is over it answers
// with one of the words of OpenAnswerWord.
inline constexpr const char* kOpenRequest = "open ";
inline constexpr const char* kOpeningAnswer = "opening";
std::string OpenRequestLine(const std::string& path);
// The path of an open request line (without its line end); false for any
// other line, a bad escape, a NUL byte or a path that is not absolute.
bool ParseOpenRequest(const std::string& line, std::string& path);
// "opened", "held" (another copy has it open), "notlog", "declined" (the
// running copy's unsaved changes needed a name and got none), "failed",
// "busy" (a dialog or a menu is open there) and "exiting".
const char* OpenAnswerWord(LogOpenResult result);
bool ParseOpenAnswerWord(const std::string& word, LogOpenResult& result);

// Where the copy of the program for one configuration folder listens, and the
// lock file that only the running copy for that folder holds. The folder is
// $XDG_RUNTIME_DIR when it is this user's own and private, else
// "$XDG_CACHE_HOME/Tarnwick" (made 0700 and checked), never a shared folder.
// The socket is "Tarnwick-<uid>" for the standard configuration folder and
// "Tarnwick-<uid>-<16 hex digits of the folder's path>" for any other (a
// portable copy, a folder that ConfigDir.ini names); the lock file is the
// socket's name + ".lock".
struct ChannelPlace {
    std::string socketPath;  // empty when there is no private folder for it
    std::string lockPath;
    std::string problem;     // why there is none
};
ChannelPlace MessageChannelPlace(const std::string& configFolder, const std::string& standardConfigFolder);

// Carries the requests of other programs to the main window: a per-user
// local socket for the window messages and the show request, and the end of
// the session (SIGTERM, SIGHUP, SIGINT, the session manager) as
// WM_QUERYENDSESSION and WM_ENDSESSION followed by a real exit, once a long
// load has begun. Everything from here counts as asked from outside, where
// nobody is there to answer.
//
// The socket takes at most a few connections at once: one more drops the one
// that has been open longest, a connection idle for a few seconds is
// dropped (not while it waits for the outcome of an open), connections never
// take the last few file descriptors the program may open, and a failed
// accept (none left) never ends the listening. What one connection may cost
// is bounded too: a line longer than any request, answers it leaves unread
// beyond a few kilobytes, or more requests at once than the window can take
// drop it.
class MessageChannelT : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int maxConnections = 32;
        int idleMilliseconds = 5000;
    };

    explicit MessageChannelT(TDataForm* form, QObject* parent = nullptr);
    ~MessageChannelT() override;

    enum class StartResult {
        Listening,        // this copy is the one for its folder and listens
        AnotherCopyRuns,  // a running copy holds the folder's lock
        NoSocket,         // no socket could be made (Problem says why); the session's end is still watched
                          // and, where it could be taken, the folder's lock held
    };
    // Takes the place's lock and listens on its socket (a socket file left by
    // a copy that did not end cleanly is taken over), and watches the
    // session's end, unless another copy runs for the folder: then nothing.
    StartResult Start(const ChannelPlace& place);
    const std::string& Problem() const { return ProblemText; }
    // This copy holds the configuration folder's lock.
    bool HoldsFolderLock() const { return InstanceLock.Held(); }

    // The session is ending: the window is told so and the program exits.
    void EndSession();

    void SetLimits(const Limits& limits);
    int ConnectionCount() const { return static_cast<int>(Peers.size()); }

private:
    // The sockets are the channel's children; a dropped one goes later.
    struct Peer {
        QLocalSocket* socket;
        qint64 lastActive;
        bool awaitingOutcome = false;
    };

    StartResult Claim(const ChannelPlace& place);
    void WatchSessionEnd();
    // honourPendingSignal: a signal caught meanwhile is raised again.
    void StopWatchingSessionEnd(bool honourPendingSignal);
    bool Listen(const std::string& path);
    void StopListening();
    void AcceptConnections();
    // From now on at most half as many connections as are open.
    void KeepFewerPeers();
    void AddPeer(int fd);
    void DropPeer(QLocalSocket* socket);
    void DropIdlePeers();
    int IdleSweepMilliseconds() const { return std::max(10, Limit.idleMilliseconds / 5); }
    Peer* FindPeer(const QLocalSocket* socket);
    void ReadRequests(QLocalSocket* socket);
    // False when the peer was dropped.
    bool HandleRequest(QLocalSocket* socket, const std::string& line);
    bool RequestOpen(QLocalSocket* socket, const std::string& line);
    // Writes the answer line; a peer that leaves too much unread is dropped
    // (false).
    bool Answer(QLocalSocket* socket, const char* answer);
    // The window's work comes from the event loop, never from inside a read:
    // it may open a dialog whose own loop frees the socket meanwhile. Many
    // requests to show the window are one; messages wait in a queue of
    // bounded length.
    void QueueShow();
    void DeliverShow();
    void QueueDelivery();
    void DeliverNextMessage();
    void StartOutsideOpen(const QPointer<QLocalSocket>& asker, const std::string& path);
    void ReadSignalPipe();
    void EndSessionOnceSettled();

    TDataForm* Form;
    Limits Limit;
    // The connections kept at most: Limit's, fewer after descriptors ran out.
    int MaxPeers = Limits().maxConnections;
    std::string ProblemText;
    platform::FileLock InstanceLock;
    int ListenFd = -1;
    std::string SocketPath;
    std::unique_ptr<QSocketNotifier> ListenNotifier;
    // Accepting again a little later, after an accept failed for want of resources.
    QTimer* AcceptRetry = nullptr;
    QTimer* IdleSweep = nullptr;
    // Oldest first.
    std::vector<Peer> Peers;
    QElapsedTimer Clock;
    bool ShowQueued = false;
    bool DeliveryQueued = false;
    std::deque<TMessage> PendingMessages;
    bool OpenUnderWay = false;
    bool SessionWatched = false;
    std::unique_ptr<QSocketNotifier> SignalNotifier;
};

// What asking the running copy at socketPath to show its window gave.
enum class HandOverResult { Shown, Exiting, NoAnswer };
HandOverResult HandOverToRunningCopy(const std::string& socketPath, int timeoutMilliseconds);

// What asking the running copy at socketPath to open the log at path gave:
// Shown when it took the request, with its outcome once that came within
// outcomeMilliseconds (it may first ask its user); Exiting; or NoAnswer
// when it gave no first answer within answerMilliseconds.
struct OpenHandOver {
    HandOverResult handOver = HandOverResult::NoAnswer;
    std::optional<LogOpenResult> outcome;
};
OpenHandOver AskRunningCopyToOpen(const std::string& socketPath, const std::string& path, int answerMilliseconds,
                                  int outcomeMilliseconds);
