#include "MessageChannel.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

#include "Nxutils_mini.h"
#include "Nxutils_win.h"
#include "SpecialFolders.h"

namespace {

// A request is one line: an open request carries a path (at most 4096
// bytes, each written as up to three characters). A peer that sends more
// without a line end is dropped.
constexpr qint64 kMaxLineLength = 16 * 1024;
// Answers a peer leaves unread beyond what the system holds for it: past
// this, the peer is dropped.
constexpr qint64 kMaxQueuedAnswerBytes = 64 * 1024;
// Window messages waiting for the event loop: a peer that sends more at once
// is dropped.
constexpr std::size_t kMaxPendingMessages = 64;
constexpr int kListenBacklog = 64;
constexpr int kAcceptRetryMilliseconds = 100;
// Descriptors the rest of the program may need at any moment (a save, a
// dialog, a thread's wake-up pipe): connections never take them.
constexpr rlim_t kSpareDescriptors = 16;

// The self-pipe: the signal handler only writes the signal's number, the
// event loop does the rest.
int g_signalFds[2] = {-1, -1};

// The signals that end the session's programs: SIGTERM (the session's end,
// kill), SIGHUP (the terminal closed) and SIGINT (Ctrl+C in it). Each ends
// the program as the session's end does.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};
// What each did before the program watched it.
struct sigaction g_previousActions[std::size(kEndingSignals)];
bool g_watchedSignals[std::size(kEndingSignals)] = {};

void OnEndingSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[0], &byte, 1);
    errno = saved;
}

bool ParseInteger(const std::string& text, std::size_t& pos, int64_t& value)
{
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    if (first == last || *first == '+')
        return false;
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc() || result.ptr == first)
        return false;
    pos = static_cast<std::size_t>(result.ptr - text.data());
    return true;
}

std::string Reason(int code)
{
    return std::error_code(code, std::generic_category()).message();
}

// The line without its LF and CR.
std::string WithoutLineEnd(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// True when the descriptor just given out is close to the process's limit.
bool FewDescriptorsLeft(int fd)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    return static_cast<rlim_t>(fd) + kSpareDescriptors >= limit.rlim_cur;
}

bool PeerIsThisUser(int fd)
{
    // The socket's folder is private to the user already; the peer's
    // credentials are checked as well, so only this user's programs reach
    // the program.
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::getuid();
}

// $XDG_RUNTIME_DIR when it is this user's own folder that nobody else may
// enter; empty otherwise.
std::string PrivateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || runtime[0] != '/')
        return std::string();
    const std::string folder = runtime.toStdString();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return std::string();
    return folder;
}

// The path's text with links and "." and ".." resolved where it exists, so
// that two spellings of one folder name one copy.
std::string CanonicalFolder(const std::string& folder)
{
    std::error_code error;
    std::string path = std::filesystem::weakly_canonical(std::filesystem::path(folder), error).string();
    if (error || path.empty())
        path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HexDigest(const std::string& text)
{
    // FNV-1a: a short, stable name for a folder's path.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string digest(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4)
        digest[static_cast<std::size_t>(i)] = kDigits[hash & 0xf];
    return digest;
}

}  // namespace

std::string OpenRequestLine(const std::string& path)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string line = kOpenRequest;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f && byte != '%') {
            line += c;
        } else {
            line += '%';
            line += kDigits[byte >> 4];
            line += kDigits[byte & 0xf];
        }
    }
    return line;
}

bool ParseOpenRequest(const std::string& line, std::string& path)
{
    const std::string prefix = kOpenRequest;
    if (line.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::string decoded;
    for (std::size_t i = prefix.size(); i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte != '%') {
            if (byte <= 0x20 || byte >= 0x7f)
                return false;
            decoded += line[i];
            continue;
        }
        if (i + 2 >= line.size())
            return false;
        const int high = HexDigitValue(line[i + 1]);
        const int low = HexDigitValue(line[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (decoded.empty() || decoded[0] != '/')
        return false;
    path = std::move(decoded);
    return true;
}

namespace {

struct AnswerWord {
    LogOpenResult result;
    const char* word;
};
constexpr AnswerWord kOpenAnswerWords[] = {
    {LogOpenResult::Opened, "opened"},     {LogOpenResult::HeldElsewhere, "held"},
    {LogOpenResult::NotALog, "notlog"},    {LogOpenResult::Declined, "declined"},
    {LogOpenResult::Failed, "failed"},     {LogOpenResult::Busy, "busy"},
    {LogOpenResult::Exiting, "exiting"},
};

}  // namespace

const char* OpenAnswerWord(LogOpenResult result)
{
    for (const AnswerWord& answer : kOpenAnswerWords)
        if (answer.result == result)
            return answer.word;
    return "failed";
}

bool ParseOpenAnswerWord(const std::string& word, LogOpenResult& result)
{
    for (const AnswerWord& answer : kOpenAnswerWords) {
        if (word == answer.word) {
            result = answer.result;
            return true;
        }
    }
    return false;
}

bool ParseMessageLine(const std::string& line, TMessage& message)
{
    const std::string text = WithoutLineEnd(line);
    int64_t values[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != ' ')
                return false;
            ++pos;
        }
        if (!ParseInteger(text, pos, values[i]))
            return false;
    }
    if (pos != text.size())
        return false;
    switch (values[0]) {
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_USER:
        break;
    default:
        return false;
    }
    message = TMessage();
    message.Msg = static_cast<uint32_t>(values[0]);
    message.WParam = values[1];
    message.LParam = values[2];
    return true;
}

ChannelPlace MessageChannelPlace(const std::string& configFolder, const std::string& standardConfigFolder)
{
    ChannelPlace place;
    std::string folder = PrivateRuntimeFolder();
    if (folder.empty()) {
        // No runtime folder of the user's own: the program's private cache
        // folder, never a folder that others share.
        const std::string cache = platform::UserCacheFolder();
        if (cache.empty() || cache[0] != '/' || !MakeDirectoryPath(cache)) {
            place.problem = "There is no folder of this user's own for the program's socket.";
            return place;
        }
        folder = cache + "/Tarnwick";
        if (!platform::MakePrivateFolder(folder, place.problem))
            return place;
    }
    std::string name = "Tarnwick-" + std::to_string(::getuid());
    const std::string canonical = CanonicalFolder(configFolder);
    if (canonical != CanonicalFolder(standardConfigFolder))
        name += "-" + HexDigest(canonical);
    place.socketPath = folder + "/" + name;
    place.lockPath = place.socketPath + ".lock";
    return place;
}

// ---------------------------------------------------------------------------

MessageChannelT::MessageChannelT(TDataForm* form, QObject* parent) : QObject(parent), Form(form)
{
    Clock.start();
}

MessageChannelT::~MessageChannelT()
{
    StopListening();
    StopWatchingSessionEnd(false);
}

void MessageChannelT::SetLimits(const Limits& limits)
{
    Limit = limits;
    MaxPeers = std::max(1, limits.maxConnections);
    // Connections already idle are looked at as often as the new limit asks.
    if (IdleSweep && IdleSweep->isActive())
        IdleSweep->start(IdleSweepMilliseconds());
}

MessageChannelT::StartResult MessageChannelT::Start(const ChannelPlace& place)
{
    // Watched before the socket can be reached: a SIGTERM sent as soon as it
    // answers never finds the default action.
    WatchSessionEnd();
    if (ListenFd >= 0)
        return StartResult::Listening;
    ProblemText = place.problem;
    const StartResult result = Claim(place);
    // A second copy hands over and ends: it never acts on the session's end.
    if (result == StartResult::AnotherCopyRuns)
        StopWatchingSessionEnd(true);
    return result;
}

MessageChannelT::StartResult MessageChannelT::Claim(const ChannelPlace& place)
{
    if (place.socketPath.empty())
        return StartResult::NoSocket;
    switch (InstanceLock.Acquire(place.lockPath, ProblemText)) {
    case platform::FileLock::Outcome::Acquired:
        break;
    case platform::FileLock::Outcome::HeldElsewhere:
        ProblemText = "Another copy of the program runs for this configuration folder.";
        return StartResult::AnotherCopyRuns;
    case platform::FileLock::Outcome::Failed:
        return StartResult::NoSocket;
    }
    // Without its socket this copy still holds the folder's lock: a second
    // start finds it running (and not answering) rather than running beside it.
    return Listen(place.socketPath) ? StartResult::Listening : StartResult::NoSocket;
}

void MessageChannelT::WatchSessionEnd()
{
    if (SessionWatched)
        return;
    SessionWatched = true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) == 0) {
        SignalNotifier = std::make_unique<QSocketNotifier>(g_signalFds[1], QSocketNotifier::Read);
        connect(SignalNotifier.get(), &QSocketNotifier::activated, this, [this] { ReadSignalPipe(); });
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            const int signal = kEndingSignals[i];
            g_watchedSignals[i] = ::sigaction(signal, nullptr, &g_previousActions[i]) == 0;
            // Started with the terminal's signals ignored (nohup, a
            // background job), the program keeps running when the terminal
            // goes, as it was asked to.
            if (signal != SIGTERM && g_watchedSignals[i] && g_previousActions[i].sa_handler == SIG_IGN)
                g_watchedSignals[i] = false;
            if (g_watchedSignals[i])
                g_watchedSignals[i] = ::sigaction(signal, &action, nullptr) == 0;
        }
    } else {
        ProblemText += (ProblemText.empty() ? "" : " ") + std::string("SIGTERM, SIGHUP and SIGINT cannot be watched (") +
                       Reason(errno) + "): they end the program without saving.";
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session manager asks first; the flags make the next close a real exit.
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            TMessage query;
            query.Msg = WM_QUERYENDSESSION;
            Form->Dispatch(query);
        });
        // However the loop was ended, the exit (and its save) runs once,
        // asked for from outside.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (ExitPending())
                EndSession();
        });
    }
}

void MessageChannelT::StopWatchingSessionEnd(bool honourPendingSignal)
{
    if (!SessionWatched)
        return;
    SessionWatched = false;
    if (QCoreApplication* app = QCoreApplication::instance())
        disconnect(app, nullptr, this, nullptr);
    if (!SignalNotifier)
        return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (g_watchedSignals[i])
            ::sigaction(kEndingSignals[i], &g_previousActions[i], nullptr);
        g_watchedSignals[i] = false;
    }
    SignalNotifier.reset();
    char byte = 0;
    const bool pending = ::recv(g_signalFds[1], &byte, 1, MSG_DONTWAIT) == 1;
    ::close(g_signalFds[0]);
    ::close(g_signalFds[1]);
    g_signalFds[0] = g_signalFds[1] = -1;
    // A signal that came meanwhile still ends this copy, which has written nothing.
    if (pending && honourPendingSignal)
        std::raise(static_cast<unsigned char>(byte));
}

bool MessageChannelT::Listen(const std::string& path)
{
    const auto fail = [this, &path](const std::string& why, int code) {
        ProblemText = "The socket " + path + " " + why + (code != 0 ? " (" + Reason(code) + ")." : ".");
        return false;
    };
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return fail("has a name too long for a socket", 0);
    path.copy(address.sun_path, path.size());
    // Holding the lock, this copy is the only one for its folder: a socket
    // file at the name was left by one that did not end cleanly. Anything
    // else there is not ours to remove.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return fail("cannot be made: something else has its name", 0);
        if (::unlink(path.c_str()) != 0)
            return fail("left by an earlier run cannot be removed", errno);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail("cannot be made", errno);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int code = errno;
        ::close(fd);
        return fail("cannot be made", code);
    }
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kListenBacklog) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return fail("cannot be listened on", code);
    }
    ListenFd = fd;
    SocketPath = path;
    ListenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(ListenNotifier.get(), &QSocketNotifier::activated, this, [this] { AcceptConnections(); });
    AcceptRetry = new QTimer(this);
    AcceptRetry->setSingleShot(true);
    AcceptRetry->setInterval(kAcceptRetryMilliseconds);
    connect(AcceptRetry, &QTimer::timeout, this, [this] {
        ListenNotifier->setEnabled(true);
        AcceptConnections();
    });
    IdleSweep = new QTimer(this);
    connect(IdleSweep, &QTimer::timeout, this, [this] { DropIdlePeers(); });
    return true;
}

void MessageChannelT::StopListening()
{
    // The sockets themselves go with the channel, their parent.
    for (const Peer& peer : Peers) {
        peer.socket->disconnect(this);
        peer.socket->abort();
    }
    Peers.clear();
    if (ListenFd >= 0) {
        ListenNotifier.reset();
        // The socket goes with the program: removed while the lock is still
        // held, so it is never another copy's socket that is removed.
        ::unlink(SocketPath.c_str());
        ::close(ListenFd);
        ListenFd = -1;
    }
    InstanceLock.Release();
}

void MessageChannelT::AcceptConnections()
{
    for (;;) {
        const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            // Near the limit, fewer connections are kept from now on, so the
            // rest of the program (its saves above all) has descriptors left.
            if (FewDescriptorsLeft(fd))
                KeepFewerPeers();
            AddPeer(fd);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EAGAIN:
            return;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of descriptors or memory: fewer connections are kept, and
            // the oldest make room; with none to drop, accepting waits a
            // little. The socket keeps listening either way.
            if (!Peers.empty()) {
                KeepFewerPeers();
                while (static_cast<int>(Peers.size()) >= MaxPeers)
                    DropPeer(Peers.front().socket);
                continue;
            }
            [[fallthrough]];
        default:
            ListenNotifier->setEnabled(false);
            AcceptRetry->start();
            return;
        }
    }
}

void MessageChannelT::KeepFewerPeers()
{
    MaxPeers = std::max(1, std::min(MaxPeers, static_cast<int>(Peers.size()) / 2));
}

void MessageChannelT::AddPeer(int fd)
{
    if (!PeerIsThisUser(fd)) {
        ::close(fd);
        return;
    }
    while (static_cast<int>(Peers.size()) >= MaxPeers)
        DropPeer(Peers.front().socket);
    auto made = std::make_unique<QLocalSocket>();
    if (!made->setSocketDescriptor(fd)) {
        ::close(fd);
        return;
    }
    // What a peer may leave for the program to read is bounded: a longer
    // line than a request stops the reading and drops it.
    made->setReadBufferSize(kMaxLineLength + 2);
    // From here on the channel owns it as its parent.
    made->setParent(this);
    QLocalSocket* socket = made.release();
    Peers.push_back({socket, Clock.elapsed()});
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { DropPeer(socket); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
    if (!IdleSweep->isActive())
        IdleSweep->start(IdleSweepMilliseconds());
    ReadRequests(socket);
}

void MessageChannelT::DropPeer(QLocalSocket* socket)
{
    const auto found = std::find_if(Peers.begin(), Peers.end(), [socket](const Peer& p) { return p.socket == socket; });
    if (found == Peers.end())
        return;
    Peers.erase(found);
    socket->disconnect(this);
    socket->abort();
    // Later: the socket may be the one whose signal is running.
    socket->deleteLater();
    if (Peers.empty() && IdleSweep)
        IdleSweep->stop();
}

void MessageChannelT::DropIdlePeers()
{
    const qint64 now = Clock.elapsed();
    std::vector<QLocalSocket*> idle;
    for (const Peer& peer : Peers)
        if (!peer.awaitingOutcome && now - peer.lastActive >= Limit.idleMilliseconds)
            idle.push_back(peer.socket);
    for (QLocalSocket* socket : idle)
        DropPeer(socket);
}

MessageChannelT::Peer* MessageChannelT::FindPeer(const QLocalSocket* socket)
{
    const auto found = std::find_if(Peers.begin(), Peers.end(), [socket](const Peer& p) { return p.socket == socket; });
    return found == Peers.end() ? nullptr : &*found;
}

void MessageChannelT::ReadRequests(QLocalSocket* socket)
{
    Peer* peer = FindPeer(socket);
    if (!peer)
        return;
    peer->lastActive = Clock.elapsed();
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLineLength + 2);
        if (!line.endsWith('\n')) {
            DropPeer(socket);
            return;
        }
        if (!HandleRequest(socket, WithoutLineEnd(line.toStdString())))
            return;
    }
    if (socket->bytesAvailable() > kMaxLineLength)
        DropPeer(socket);
}

bool MessageChannelT::HandleRequest(QLocalSocket* socket, const std::string& line)
{
    if (line == kShowRequest) {
        if (!Answer(socket, ExitPending() ? kShownAnswer : kExitingAnswer))
            return false;
        QueueShow();
        return true;
    }
    if (line.compare(0, std::char_traits<char>::length(kOpenRequest), kOpenRequest) == 0)
        return RequestOpen(socket, line);
    TMessage message;
    if (!ParseMessageLine(line, message))
        return true;
    if (PendingMessages.size() >= kMaxPendingMessages) {
        DropPeer(socket);
        return false;
    }
    PendingMessages.push_back(message);
    QueueDelivery();
    return true;
}

bool MessageChannelT::RequestOpen(QLocalSocket* socket, const std::string& line)
{
    if (!ExitPending())
        return Answer(socket, kExitingAnswer);
    if (!Answer(socket, kOpeningAnswer))
        return false;
    std::string path;
    if (!ParseOpenRequest(line, path))
        return Answer(socket, OpenAnswerWord(LogOpenResult::NotALog));
    // One open at a time: another that comes meanwhile is refused at once
    // rather than left waiting behind a question.
    if (OpenUnderWay)
        return Answer(socket, OpenAnswerWord(LogOpenResult::Busy));
    OpenUnderWay = true;
    FindPeer(socket)->awaitingOutcome = true;
    const QPointer<QLocalSocket> asker(socket);
    QMetaObject::invokeMethod(
        this, [this, asker, path] { StartOutsideOpen(asker, path); }, Qt::QueuedConnection);
    return true;
}

void MessageChannelT::StartOutsideOpen(const QPointer<QLocalSocket>& asker, const std::string& path)
{
    if (Form->SettlingBeforeLoad()) {
        QTimer::singleShot(TDataForm::kSettlingRetryMilliseconds, this, [this, asker, path] { StartOutsideOpen(asker, path); });
        return;
    }
    const QPointer<MessageChannelT> channel(this);
    // The answer may come from inside a dialog's loop, or once the exit has
    // begun: the asker or the channel may be gone by then.
    Form->OpenLogFromOutside(path, [channel, asker](LogOpenResult result) {
        if (!channel)
            return;
        channel->OpenUnderWay = false;
        Peer* peer = asker ? channel->FindPeer(asker) : nullptr;
        if (!peer)
            return;
        peer->awaitingOutcome = false;
        peer->lastActive = channel->Clock.elapsed();
        channel->Answer(asker, OpenAnswerWord(result));
    });
}

bool MessageChannelT::Answer(QLocalSocket* socket, const char* answer)
{
    socket->write(QByteArray(answer) + '\n');
    // What the system takes now is not queued here.
    socket->flush();
    // The write may have found the peer gone.
    if (!FindPeer(socket))
        return false;
    if (socket->bytesToWrite() <= kMaxQueuedAnswerBytes)
        return true;
    DropPeer(socket);
    return false;
}

void MessageChannelT::QueueShow()
{
    if (ShowQueued)
        return;
    ShowQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] { DeliverShow(); },
        Qt::QueuedConnection);
}

void MessageChannelT::DeliverShow()
{
    if (Form->SettlingBeforeLoad()) {
        QTimer::singleShot(TDataForm::kSettlingRetryMilliseconds, this, [this] { DeliverShow(); });
        return;
    }
    ShowQueued = false;
    Form->ShowFromOutside();
}

void MessageChannelT::QueueDelivery()
{
    if (DeliveryQueued)
        return;
    DeliveryQueued = true;
    QMetaObject::invokeMethod(this, [this] { DeliverNextMessage(); }, Qt::QueuedConnection);
}

void MessageChannelT::DeliverNextMessage()
{
    if (Form->SettlingBeforeLoad()) {
        QTimer::singleShot(TDataForm::kSettlingRetryMilliseconds, this, [this] { DeliverNextMessage(); });
        return;
    }
    DeliveryQueued = false;
    if (PendingMessages.empty())
        return;
    TMessage message = PendingMessages.front();
    PendingMessages.pop_front();
    // One message per turn of the loop, as if each came on its own.
    if (!PendingMessages.empty())
        QueueDelivery();
    Form->Dispatch(message);
}

void MessageChannelT::ReadSignalPipe()
{
    char buffer[16];
    [[maybe_unused]] const ssize_t got = ::read(g_signalFds[1], buffer, sizeof buffer);
    EndSessionOnceSettled();
}

void MessageChannelT::EndSessionOnceSettled()
{
    // As every request from outside: not while the window is drawn before a
    // long load, but once the load has begun.
    if (Form->SettlingBeforeLoad()) {
        QTimer::singleShot(TDataForm::kSettlingRetryMilliseconds, this, [this] { EndSessionOnceSettled(); });
        return;
    }
    EndSession();
}

void MessageChannelT::EndSession()
{
    TMessage query;
    query.Msg = WM_QUERYENDSESSION;
    Form->Dispatch(query);
    TMessage end;
    end.Msg = WM_ENDSESSION;
    end.WParam = 1;
    Form->Dispatch(end);
    TMessage exit;
    exit.Msg = WM_CLOSE;
    exit.WParam = kExitRequestWParam;
    exit.LParam = kExitRequestLParam;
    Form->Dispatch(exit);
}

// ---------------------------------------------------------------------------

namespace {

// A connection to the running copy for one request and its answers.
class RunningCopyLine {
public:
    explicit RunningCopyLine(int answerMilliseconds) : deadline_(answerMilliseconds) {}

    // The running copy may have taken the lock a moment ago and not listen
    // yet: connecting is tried until the time is up.
    bool Send(const std::string& socketPath, const std::string& request)
    {
        for (;;) {
            socket_.connectToServer(QString::fromStdString(socketPath));
            if (socket_.waitForConnected(Remaining()))
                break;
            socket_.abort();
            if (deadline_.hasExpired())
                return false;
            QThread::msleep(50);
        }
        socket_.write(QByteArray::fromStdString(request) + '\n');
        return socket_.waitForBytesWritten(Remaining());
    }

    // The next answer line, without its line end; none when the time given
    // ran out or the running copy closed the connection first.
    std::optional<std::string> ReadAnswer()
    {
        while (!socket_.canReadLine()) {
            if (deadline_.hasExpired() || !socket_.waitForReadyRead(Remaining()))
                return std::nullopt;
        }
        return WithoutLineEnd(socket_.readLine(kMaxLineLength + 2).toStdString());
    }

    void WaitUpTo(int milliseconds) { deadline_.setRemainingTime(milliseconds); }

private:
    int Remaining() const { return static_cast<int>(std::max<qint64>(1, deadline_.remainingTime())); }

    QDeadlineTimer deadline_;
    QLocalSocket socket_;
};

}  // namespace

HandOverResult HandOverToRunningCopy(const std::string& socketPath, int timeoutMilliseconds)
{
    RunningCopyLine line(timeoutMilliseconds);
    if (!line.Send(socketPath, kShowRequest))
        return HandOverResult::NoAnswer;
    const std::optional<std::string> answer = line.ReadAnswer();
    if (answer == kShownAnswer)
        return HandOverResult::Shown;
    if (answer == kExitingAnswer)
        return HandOverResult::Exiting;
    return HandOverResult::NoAnswer;
}

OpenHandOver AskRunningCopyToOpen(const std::string& socketPath, const std::string& path, int answerMilliseconds,
                                  int outcomeMilliseconds)
{
    OpenHandOver result;
    RunningCopyLine line(answerMilliseconds);
    if (!line.Send(socketPath, OpenRequestLine(path)))
        return result;
    const std::optional<std::string> first = line.ReadAnswer();
    if (first == kExitingAnswer)
        result.handOver = HandOverResult::Exiting;
    if (first != kOpeningAnswer)
        return result;
    result.handOver = HandOverResult::Shown;
    // The running copy may ask its user first (a name for its unsaved entries).
    line.WaitUpTo(outcomeMilliseconds);
    LogOpenResult outcome = LogOpenResult::Failed;
    if (const std::optional<std::string> word = line.ReadAnswer(); word && ParseOpenAnswerWord(*word, outcome))
        result.outcome = outcome;
    return result;
}
