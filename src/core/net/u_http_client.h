#pragma once
// The program's one HTTP client over libcurl: GET and POST, the answer into
// memory or into a file with progress and cancel, a size limit, proxy
// settings and the trust file for TLS peers. Every call is synchronous, uses
// its own handle and frees it before returning, so it may run on the main
// thread and on worker threads alike.
//
// TLS peers are always checked (certificate and host name) against the
// system's trust store or a CA file. Redirects are never followed.

#include <QByteArray>
#include <QString>

#include <functional>

// The customer's HTTP proxy (XML settings web_proxy_host, web_proxy_port,
// web_proxy_user, web_proxy_pass). An empty host means a direct connection.
struct RProxySettings {
    QString web_proxy_host;
    int web_proxy_port = 0;
    QString web_proxy_user;
    QString web_proxy_pass;
};

// Reads settings by their XML setting names (for a customer: its XML
// settings' AsString).
using TXmlSettingReader = std::function<QString(const QString& name)>;
// A port that is not a number counts as 0.
RProxySettings ProxySettingsFromXml(const TXmlSettingReader& setting);

// The trust file for every TLS peer of the program (HTTPS and mail). Empty:
// the system's trust store; a file replaces it (a site with its own CA).
void SetHttpCaFile(const QString& caFile);
QString HttpCaFile();

// Called while a transfer runs with the bytes received so far and the total
// (0 while unknown); return false to abort the transfer.
using TqorHttpProgress = std::function<bool(qint64 received, qint64 total)>;

struct TqorHttpRequest {
    enum TMethod { Get, Post } Method = Get;
    QString Url;
    QByteArray Body;          // POST only
    QByteArray ContentType;   // POST only
    // Empty host: a direct connection, whatever the environment says, unless
    // ProxyFromEnvironment is set (then libcurl's *_proxy variables apply).
    RProxySettings Proxy;
    bool ProxyFromEnvironment = false;
    QString CAFile;           // empty: HttpCaFile()
    QByteArray Protocols = "http,https";
    int TimeoutMs = 10000;         // the whole transfer; 0: no limit
    int ConnectTimeoutMs = 10000;
    int LowSpeedSeconds = 0;       // abort when nothing arrives for this long; 0: never
    // When set, a 2xx answer's body goes into this file (truncated first);
    // a transfer that fails in any way leaves no file behind.
    QString FilePath;
    qint64 MaxBytes = -1;          // a longer body fails the transfer; -1: no limit
    TqorHttpProgress Progress;
    QByteArray UserAgent = "tavrinix";
    // Name in the debug and error lines of the application log; empty: no lines.
    QString LogName;
};

struct TqorHttpResult {
    enum TOutcome {
        Done,          // an answer came whole (whatever its status)
        NotAllowed,    // refused before connecting (bad URL or protocol)
        Transport,     // no answer or a broken one (connect, TLS, time-out)
        Partial,       // the answer ended before its announced length
        Aborted,       // the progress callback said stop
        TooLarge,      // longer than MaxBytes
        WriteFailed,   // the file could not be written
    } Outcome = Transport;
    long Status = 0;        // HTTP status; 0 without an answer
    QString StatusText;     // reason phrase of the last status line
    QString Error;          // libcurl's text for Transport; never holds the URL's query or user
    QByteArray Body;        // the answer's body (not with FilePath)
    qint64 Received = 0;    // body bytes received
    bool Answered() const { return Outcome == Done && Status > 0; }
    bool Accepted() const { return Answered() && Status >= 200 && Status < 300; }
};

TqorHttpResult HttpPerform(const TqorHttpRequest& request);

// A URL fit for a log line: scheme, host, port and path; no user, password
// or query (which may carry keys).
QString HttpUrlForLog(const QString& url);

// For other libcurl users of the program (mail): one global initialisation,
// and the same trust rules on a handle (a CURL*).
void CurlGlobalInit();
void CurlApplyTrust(void* curl, const QString& perCallCaFile);
