#include "MessageChannel.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A request is one short line; a peer that sends more without a line end is
// dropped.
constexpr qint64 kMaxLineLength = 256;

// The self-pipe: the signal handler only writes one byte, the event loop does the rest.
int g_signalFds[2] = {-1, -1};

void OnTerminateSignal(int)
{
    const int saved = errno;
    const char byte = 1;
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

}  // namespace

bool ParseMessageLine(const std::string& line, TMessage& message)
{
    std::string text = line;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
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

static bool PeerIsThisUser(const QLocalSocket* socket)
{
    // The socket file is private to the user already; the peer's credentials
    // are checked as well, so only this user's programs can end the program.
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::getuid();
}

QString MessageChannelName()
{
    const QString name = QStringLiteral("Tarnwick-%1").arg(::getuid());
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QLatin1Char('/') + name;
    return name;
}

MessageChannelT::MessageChannelT(TDataForm* form, QObject* parent) : QObject(parent), Form(form) {}

MessageChannelT::~MessageChannelT()
{
    if (SignalNotifier) {
        std::signal(SIGTERM, SIG_DFL);
        delete SignalNotifier;
        ::close(g_signalFds[0]);
        ::close(g_signalFds[1]);
        g_signalFds[0] = g_signalFds[1] = -1;
    }
}

bool MessageChannelT::Start()
{
    if (!SignalNotifier && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) == 0) {
        SignalNotifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, this);
        connect(SignalNotifier, &QSocketNotifier::activated, this, [this] { ReadSignalPipe(); });
        struct sigaction action {};
        action.sa_handler = OnTerminateSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session manager asks first; the flags make the next close a real exit.
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            TMessage query;
            query.Msg = WM_QUERYENDSESSION;
            Form->Dispatch(query);
        });
        // However the loop is ended, the exit (and its save) runs once.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (!ExitPending())
                return;
            TMessage end;
            end.Msg = WM_ENDSESSION;
            Form->Dispatch(end);
            Form->ActionExitExecute(Form);
        });
    }

    if (Server)
        return Server->isListening();
    Server = new QLocalServer(this);
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(Server, &QLocalServer::newConnection, this, [this] { AcceptConnections(); });
    const QString name = MessageChannelName();
    if (Server->listen(name))
        return true;
    if (Server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A socket file left behind by a copy that did not end cleanly: take it
    // over unless a running copy still answers on it.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000))
        return false;
    QLocalServer::removeServer(name);
    return Server->listen(name);
}

void MessageChannelT::AcceptConnections()
{
    while (QLocalSocket* socket = Server->nextPendingConnection()) {
        if (!PeerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
        ReadRequests(socket);
    }
}

void MessageChannelT::ReadRequests(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxLineLength + 2);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        TMessage message;
        // Handled from the event loop, not from inside this read: an exit
        // may open a dialog whose own loop frees this socket meanwhile.
        if (ParseMessageLine(line.toStdString(), message))
            QMetaObject::invokeMethod(
                this, [this, message]() mutable { Form->Dispatch(message); }, Qt::QueuedConnection);
    }
    if (socket->bytesAvailable() > kMaxLineLength)
        socket->abort();
}

void MessageChannelT::ReadSignalPipe()
{
    char buffer[16];
    [[maybe_unused]] const ssize_t got = ::read(g_signalFds[1], buffer, sizeof buffer);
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
    Form->close();
    // A window that never took the close (none shown yet) still exits.
    if (ExitPending())
        Form->ActionExitExecute(Form);
}
