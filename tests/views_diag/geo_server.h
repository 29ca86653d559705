/*
 * Listens on a free loopback port and serves one connection at a time on its own thread. The
 * constructor has the port ready before it returns, so Base() can be used at once. In Address mode
 * each request gets the same XML, in Hold mode the client waits until the server is destroyed. The
 * stop flag and the counter are atomic because the test thread and the server thread share them.
 */
#pragma once
// A reverse-geocoding service on loopback for the diagnostics tests: it
// answers every request with one address, or holds every answer until it is
// stopped; it counts the requests.

#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class TGeoServer {
public:
    enum Mode { Address, Hold };
    explicit TGeoServer(Mode mode) : FMode(mode)
    {
        FSock = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FSock, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The port was left at 0, so the system chose one; getsockname reads it back.
        socklen_t n = sizeof a;
        getsockname(FSock, reinterpret_cast<sockaddr*>(&a), &n);
        FPort = ntohs(a.sin_port);
        listen(FSock, 16);
        FThread = std::thread([this] { Run(); });
    }
    ~TGeoServer()
    {
        // The flag goes first, to end a held request; the shutdown then wakes a thread waiting in
        // accept, and the join can finish.
        FStop = true;
        shutdown(FSock, SHUT_RDWR);
        close(FSock);
        FThread.join();
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
    int Requests() const { return FRequests.load(); }
    static constexpr const char* Fixture =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<reversegeocode><result>Hlavní 1, Brno</result>"
        "<addressparts><county>okres Brno-město</county><state>Jihomoravský kraj</state>"
        "<country>Česko</country></addressparts></reversegeocode>";

private:
    void Run()
    {
        while (!FStop) {
            const int c = accept(FSock, nullptr, nullptr);
            if (c < 0)
                return;
            std::string req;
            char buf[2048];
            // Reads up to the blank line that ends the HTTP header, which may arrive in several
            // pieces.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t r = read(c, buf, sizeof buf);
                if (r <= 0)
                    break;
                req.append(buf, size_t(r));
            }
            // Counted before answering, so held requests count too.
            ++FRequests;
            if (FMode == Hold) {
                // Checks the flag every 10 ms, then closes without an answer.
                while (!FStop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } else {
                const std::string body = Fixture;
                const std::string resp = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\n\r\n" + body;
                (void)!write(c, resp.data(), resp.size());
            }
            close(c);
        }
    }
    Mode FMode;
    int FSock = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FRequests{0};
    std::thread FThread;
};
