/*
 * Serves canned HTTP answers on the loopback address from one background thread. The constructor
 * binds port 0 so the system picks a free port, reads that port back, opens a wake pipe and then
 * starts Run. Run waits in poll on the listener and the pipe and passes each accepted connection
 * to Handle, one at a time. Handle reads the request head, records it and picks the answer for its
 * path under mutex_, which Answer, Requests and Hits also take on the test's thread; it then sends
 * that answer with the pauses, pieces and cut-offs the answer asks for. The destructor sets
 * stopping_ and writes to the pipe so that poll wakes, and joins the thread before closing the
 * descriptors.
 */
#include "TestHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testenv {

namespace {

const char* Reason(int status)
{
    // Gives only the reason phrase of the status line; a status not listed gets the generic word
    // Status.
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

bool SendAll(int connection, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL keeps a client that has gone from raising SIGPIPE, which would end the test
        // program; the send fails with EPIPE instead and the answer is dropped.
        const ssize_t n = ::send(connection, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            // A send interrupted by a signal before writing anything is simply tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // send may write less than asked; the rest goes out on the next round.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Lower(std::string text)
{
    // Only ASCII letters are changed, so header names compare the same whatever the locale.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

TestHttpServer::TestHttpServer()
{
    // SOCK_CLOEXEC keeps the listener from being inherited across exec by the programs the tests
    // start.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for any free port; getsockname below reads the chosen one back into
    // address.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    // A backlog of 16 lets further clients queue while an earlier connection is being served.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start the test HTTP server");
    port_ = ntohs(address.sin_port);
    // The thread starts last, once port_, the listener and the pipe are set, since Run reads them.
    thread_ = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer()
{
    // stopping_ is set before the wake byte is written, so Run and any pause in Handle see it the
    // next time they look.
    stopping_ = true;
    const char byte = 0;
    (void)!::write(wake_[1], &byte, 1);
    // The descriptors are closed only after the join, so the thread never polls a closed or reused
    // descriptor.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string TestHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::Answer(const std::string& path, HttpAnswer answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any earlier answer for the same path; the lock is needed because Handle reads
    // answers_ on the server's thread.
    answers_[path] = std::move(answer);
}

void TestHttpServer::File(const std::string& path, const std::string& body)
{
    HttpAnswer answer;
    // All other fields keep their defaults: status 200, a Content-Length, the whole body at once,
    // no pause.
    answer.body = body;
    Answer(path, answer);
}

void TestHttpServer::Redirect(const std::string& path, const std::string& location, int status)
{
    HttpAnswer answer;
    answer.status = status;
    // The Location header carries the target; the short body goes out with a Content-Length like
    // any other.
    answer.headers.emplace_back("Location", location);
    answer.body = "moved";
    Answer(path, answer);
}

std::vector<HttpRequest> TestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy is returned, so the caller can read it while the server's thread keeps appending.
    return requests_;
}

int TestHttpServer::Hits(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int hits = 0;
    // Matches the raw request target exactly, so a path with a query string counts as a different
    // path.
    for (const HttpRequest& request : requests_)
        hits += request.path == path ? 1 : 0;
    return hits;
}

void TestHttpServer::Run()
{
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, loops back and checks stopping_
        // again.
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Any event on the wake pipe ends the loop, even when a connection is waiting.
        if (fds[1].revents != 0)
            break;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections are served strictly one after another; a paused answer holds up every later
        // client until it ends.
        Handle(connection);
        ::close(connection);
    }
}

bool TestHttpServer::PeerGone(int connection) const
{
    // A zero timeout only looks; POLLRDHUP reports that the client shut its writing side or
    // closed, while readable data alone does not count as gone.
    pollfd fd = {connection, POLLIN | POLLRDHUP, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return false;
    return (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void TestHttpServer::Handle(int connection)
{
    std::string head;
    char buffer[4096];
    // A client on a busy machine may be slow to send its request.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Reads until the blank line that ends the head; body bytes that come with it are kept in head
    // but never parsed.
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd fd = {connection, POLLIN, 0};
        // poll waits at most 100 ms, so stopping_ and the one-minute limit are looked at
        // regularly.
        if (stopping_ || std::chrono::steady_clock::now() > giveUp || ::poll(&fd, 1, 100) < 0)
            return;
        if (fd.revents == 0)
            continue;
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        // Zero means the client closed before its head was complete; nothing is recorded then.
        if (n <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(n));
    }

    HttpRequest request;
    const std::size_t firstEnd = head.find("\r\n");
    // For "GET /newer/version.txt HTTP/1.1" the path is the text between the first two spaces,
    // /newer/version.txt.
    const std::string requestLine = head.substr(0, firstEnd);
    const std::size_t pathStart = requestLine.find(' ');
    const std::size_t pathEnd = requestLine.find(' ', pathStart + 1);
    // A request line without two spaces is neither recorded nor answered.
    if (pathStart == std::string::npos || pathEnd == std::string::npos)
        return;
    request.path = requestLine.substr(pathStart + 1, pathEnd - pathStart - 1);
    for (std::size_t pos = firstEnd + 2; pos < head.size();) {
        const std::size_t end = head.find("\r\n", pos);
        // end == pos is the empty line that ends the head.
        if (end == std::string::npos || end == pos)
            break;
        const std::string line = head.substr(pos, end - pos);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers[Lower(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1));
        pos = end + 2;
    }

    HttpAnswer answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every request with a parsed path is recorded before it is answered, the 404 ones
        // included.
        requests_.push_back(request);
        const auto found = answers_.find(request.path);
        if (found != answers_.end()) {
            // A copy, so a test may change answers_ while this answer is still being sent.
            answer = found->second;
        } else {
            answer.status = 404;
            answer.body = "not found";
        }
    }

    // Pauses are cut short when the test ends or the client gives up.
    const auto pause = [this, connection](int milliseconds) {
        const auto resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < resume) {
            if (stopping_ || PeerGone(connection))
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    // silenceMs holds back even the status line; when the pause is cut short, nothing at all is
    // sent.
    if (!pause(answer.silenceMs))
        return;

    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) + "\r\n";
    for (const auto& [name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    // Without Content-Length the client can tell the end of the body only by the connection
    // closing.
    if (answer.contentLength)
        out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    // Every answer ends its connection, which keeps the server at one request per connection.
    out += "Connection: close\r\n\r\n";
    if (!SendAll(connection, out.data(), out.size()))
        return;

    // sendBytes caps the body: a 100-byte body with sendBytes 40 sends 40 bytes after a header
    // announcing 100, then the connection ends.
    const std::size_t total = std::min(answer.body.size(), answer.sendBytes);
    // pieceBytes 0 sends everything in one piece; e.g. total 50 with pieceBytes 12 sends 12, 12,
    // 12, 12 and 2 bytes.
    const std::size_t piece = answer.pieceBytes > 0 ? answer.pieceBytes : total;
    for (std::size_t sent = 0; sent < total;) {
        // The pause comes before every piece, the first included.
        if (!pause(answer.pieceDelayMs))
            return;
        const std::size_t size = std::min(piece, total - sent);
        if (!SendAll(connection, answer.body.data() + sent, size))
            return;
        sent += size;
    }
    ::shutdown(connection, SHUT_WR);
    // Wait for the client to close, so it sees the whole answer.
    pollfd fd = {connection, POLLIN, 0};
    ::poll(&fd, 1, 1000);
}

}  // namespace testenv
