#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testenv {

// A pause longer than any test waits: an answer that only a limit or a
// cancel can end. The server cuts it short when the client hangs up.
constexpr int kNeverMs = 180000;

// One canned answer of the test server.
struct HttpAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool contentLength = true;       // without it the body ends when the connection closes
    std::size_t sendBytes = static_cast<std::size_t>(-1);  // the connection drops after this many body bytes
    std::size_t pieceBytes = 0;      // > 0: the body goes out in pieces of this size ...
    int pieceDelayMs = 0;            // ... with this pause before each
    int silenceMs = 0;               // nothing at all is sent for this long
};

struct HttpRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
};

// A small HTTP/1.1 server for the tests, on 127.0.0.1 and a free port, with
// answers set per path; any other path answers 404. One connection at a time,
// each closed after its answer.
class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // "http://127.0.0.1:<port>" + path
    std::string Url(const std::string& path) const;

    void Answer(const std::string& path, HttpAnswer answer);
    void File(const std::string& path, const std::string& body);
    void Redirect(const std::string& path, const std::string& location, int status = 302);

    std::vector<HttpRequest> Requests() const;
    int Hits(const std::string& path) const;

private:
    void Run();
    void Handle(int connection);
    bool PeerGone(int connection) const;

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, HttpAnswer> answers_;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
};

}  // namespace testenv
