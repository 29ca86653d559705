#pragma once
// HttpExport: the process-wide sender of SMS gateway lines. Readers hand it
// lines ("cid=..&phone=..&message=..&status=0", every value form-encoded);
// its own thread posts each line as a form body to the gateway
// (base address + "/QOR/GSM1.HTML") and drops a line only when the gateway's
// answer begins with "OK". Other lines stay queued and are tried again
// later, in order, so a notice is never lost to a short outage.
//
// It exists only when the workstation has a gateway address (configuration
// key /xml/application/sms_gateway/url); certificates of an HTTPS gateway
// are checked by the HTTP helper.

#include "comm/u_http_mail.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class THttpExport {
public:
    struct ROptions {
        QString GatewayBaseUrl;   // scheme, host and port (and a path prefix)
        QString ProxyHost;
        int ProxyPort = 0;
        int TimeoutMs = 10000;
        int RetryMs = 60000;      // pause after a refused or failed post
        THttpMailLog Log;         // the sender's log; empty = the application log
    };

    explicit THttpExport(ROptions options);
    ~THttpExport();
    THttpExport(const THttpExport&) = delete;
    THttpExport& operator=(const THttpExport&) = delete;

    // Queues a line; safe from any thread, never waits for the network.
    void AddData(const QString& line);

    // Lines not yet accepted by the gateway, oldest first.
    QStringList PendingLines() const;
    // Lines the gateway accepted so far.
    int DeliveredCount() const { return FDelivered.load(); }
    QString GatewayUrl() const { return FOptions.GatewayBaseUrl + QStringLiteral("/QOR/GSM1.HTML"); }

private:
    void Execute();
    void Log(const QString& text, TqorLoggingType type) const;

    ROptions FOptions;
    mutable std::mutex FLinesLock;  // guards FLines and FStop
    std::condition_variable FLinesChanged;
    std::deque<QString> FLines;
    bool FStop = false;
    std::atomic<int> FDelivered{0};
    std::thread FThread;
};

// The process-wide sender, or null when none is set. The owner sets it at
// start and clears it only after every reader has ended.
THttpExport* HttpExport();
void SetHttpExport(THttpExport* sender);

// The gateway address of the XML configuration file; empty when not set.
QString GatewayUrlFromConfigFile(const QString& configFileName);

// A gateway line with its values form-encoded.
QString GatewayLine(int customer_id, const QString& phone, const QString& message);
