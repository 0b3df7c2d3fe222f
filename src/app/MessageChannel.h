#pragma once

#include <QObject>
#include <QString>
#include <string>

#include "DataFormUnit.h"

class QLocalServer;
class QLocalSocket;
class QSessionManager;
class QSocketNotifier;

// Reads one request line "<number> <wParam> <lParam>" (decimal integers,
// single blanks, an optional CR at the end). False for anything else and for
// a number that is not one of the window's messages.
bool ParseMessageLine(const std::string& line, TMessage& message);

// The name of the running copy's socket: "Tarnwick-<uid>", in the user's
// runtime folder when there is one.
QString MessageChannelName();

// Carries the window messages of other programs to the main window: a
// per-user local socket for the requests, and the end of the session
// (SIGTERM, the session manager) as WM_QUERYENDSESSION and WM_ENDSESSION
// followed by a real exit that saves.
class MessageChannelT : public QObject {
    Q_OBJECT
public:
    explicit MessageChannelT(TDataForm* form, QObject* parent = nullptr);
    ~MessageChannelT() override;

    // Starts listening; false when the socket cannot be made (another copy
    // holds it). The session end is watched either way.
    bool Start();

    // The session is ending: the window is told so and the program exits.
    void EndSession();

private:
    void AcceptConnections();
    void ReadRequests(QLocalSocket* socket);
    void ReadSignalPipe();

    TDataForm* Form;
    QLocalServer* Server = nullptr;
    QSocketNotifier* SignalNotifier = nullptr;
};
