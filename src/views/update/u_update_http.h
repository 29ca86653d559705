#pragma once
// Downloads of the update control file and of the new program over libcurl.
// HTTPS always checks the server's certificate and name (against the system
// store or a CA file of the installation); plain HTTP is accepted only to the
// local machine (the development web server). Redirects are not followed.

#include <QByteArray>
#include <QString>

#include <functional>

struct TqorUpdateHttpOptions {
    QString CAFile;              // CA bundle (PEM) trusted instead of the system store; empty: the system store
    int TimeOut = 7000;          // connect time-out, ms
    int ReceiveTimeOut = 7000;   // longest time without received data, ms
};

struct TqorUpdateHttpResult {
    bool Ok = false;
    bool Connected = false;  // the server answered (HTTP status known)
    long HttpStatus = 0;
    QString Error;  // Czech, for the log and the wizard; never holds the URL
};

// Called while a transfer runs; return false to abort it.
using TqorUpdateProgress = std::function<bool(qint64 received, qint64 total)>;

// Whether the URL may be fetched: https anywhere, http only to a loopback host.
bool IsAllowedUpdateUrl(const QString& url, QString* why = nullptr);

// Writes the body into `path` (truncated first). A transfer that fails,
// ends early or returns an HTTP error leaves no file behind.
TqorUpdateHttpResult UpdateHttpGetFile(const QString& url, const QString& path,
                                       const TqorUpdateHttpOptions& options,
                                       const TqorUpdateProgress& progress = {},
                                       qint64 maxBytes = -1);
