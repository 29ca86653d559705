#include "update_fixture.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

TinyHttpServer::TinyHttpServer()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { Run(); });
}

TinyHttpServer::~TinyHttpServer()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

void TinyHttpServer::Set(const std::string& path, Route route)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_routes[path] = std::move(route);
}

int TinyHttpServer::Hits(const std::string& path)
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_hits[path];
}

int TinyHttpServer::TotalHits()
{
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    for (const auto& [path, hits] : m_hits)
        n += hits;
    return n;
}

void TinyHttpServer::Run()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd >= 0) {
            Serve(fd);
            ::close(fd);
        }
    }
}

void TinyHttpServer::Serve(int fd)
{
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        request.append(buf, static_cast<size_t>(n));
    }
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    Route route;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_hits[path];
        if (auto it = m_routes.find(path); it != m_routes.end()) {
            route = it->second;
            found = true;
        }
    }
    if (!found) {
        route.Status = 404;
        route.Body = "not found";
    }
    const qint64 length = route.AnnouncedLength >= 0 ? route.AnnouncedLength : route.Body.size();
    const std::string head = "HTTP/1.1 " + std::to_string(route.Status) + " X\r\nContent-Length: " +
                             std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    std::string out = head + route.Body.toStdString();
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

TestKeyPair::TestKeyPair() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
    if (!m_key)
        throw std::runtime_error("cannot make an Ed25519 key");
}

TestKeyPair::~TestKeyPair() { EVP_PKEY_free(static_cast<EVP_PKEY*>(m_key)); }

QString TestKeyPair::PublicBase64() const
{
    unsigned char raw[32];
    size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(static_cast<EVP_PKEY*>(m_key), raw, &len);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(raw), static_cast<int>(len)).toBase64());
}

QString TestKeyPair::PublicPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, static_cast<EVP_PKEY*>(m_key));
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    const QString pem = QString::fromLatin1(data, static_cast<int>(len));
    BIO_free(bio);
    return pem;
}

QByteArray TestKeyPair::Sign(const QByteArray& data) const
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    QByteArray sig(64, '\0');
    size_t len = 64;
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(m_key));
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()));
    EVP_MD_CTX_free(ctx);
    return sig;
}
