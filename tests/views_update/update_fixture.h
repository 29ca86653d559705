#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 running on its own thread (so the code
// under test may block the main thread in libcurl), and an Ed25519 key pair
// made for the test run.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class TinyHttpServer {
public:
    struct Route {
        QByteArray Body;
        int Status = 200;
        qint64 AnnouncedLength = -1;  // > Body.size(): the connection drops early
    };
    TinyHttpServer();
    ~TinyHttpServer();
    void Set(const std::string& path, Route route);
    int Hits(const std::string& path);
    int TotalHits();
    quint16 Port() const { return m_port; }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    void Run();
    void Serve(int fd);

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;  // guards m_routes and m_hits
    std::map<std::string, Route> m_routes;
    std::map<std::string, int> m_hits;
    std::thread m_thread;
};

struct TestKeyPair {
    TestKeyPair();
    ~TestKeyPair();
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;
    QString PublicBase64() const;
    QString PublicPem() const;
    QByteArray Sign(const QByteArray& data) const;

    void* m_key;  // EVP_PKEY*
};
