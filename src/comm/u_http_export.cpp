/*
 * Delivers text lines to an HTTP gateway from one background thread. AddData appends to a queue
 * under FLinesLock and wakes the thread; Execute copies the front line, posts it with the lock
 * released and removes it only once accepted, so a refused line holds back those behind it. The
 * destructor stops and joins the thread before it reports what is left.
 */
#include "comm/u_http_export.h"

#include "core/base/u_logging.h"

#include <QUrl>

#include <pugixml.hpp>

namespace {
std::atomic<THttpExport*> GHttpExport{nullptr};
}  // namespace

THttpExport* HttpExport() { return GHttpExport.load(); }
void SetHttpExport(THttpExport* sender) { GHttpExport.store(sender); }

QString GatewayLine(int customer_id, const QString& phone, const QString& message)
{
    // Encoding keeps separators inside a value apart from those between fields: the message "a&b"
    // goes out as "a%26b".
    auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    return QStringLiteral("cid=") + enc(QString::number(customer_id)) + QStringLiteral("&phone=") + enc(phone)
           + QStringLiteral("&message=") + enc(message) + QStringLiteral("&status=0");
}

QString GatewayUrlFromConfigFile(const QString& configFileName)
{
    pugi::xml_document doc;
    if (!doc.load_file(configFileName.toLocal8Bit().constData()))
        return QString();
    // An unreadable file, a missing node and a blank value all give an empty string.
    const pugi::xpath_node n = doc.select_node("/xml/application/sms_gateway/url");
    return n ? QString::fromUtf8(n.node().attribute("value").value()).trimmed() : QString();
}

THttpExport::THttpExport(ROptions options) : FOptions(std::move(options))
{
    // GatewayUrl appends a path that begins with a slash. This runs before the thread starts, as
    // the thread reads FOptions without a lock.
    while (FOptions.GatewayBaseUrl.endsWith(u'/'))
        FOptions.GatewayBaseUrl.chop(1);
    FThread = std::thread([this] { Execute(); });
}

THttpExport::~THttpExport()
{
    {
        std::lock_guard<std::mutex> l(FLinesLock);
        // Set under the lock, so the thread cannot miss it between testing its condition and
        // falling asleep.
        FStop = true;
    }
    FLinesChanged.notify_all();
    if (FThread.joinable())
        FThread.join();
    if (!FLines.empty())
        Log(QStringLiteral("HttpExport: %1 neodeslaných řádků zahozeno při ukončení").arg(FLines.size()), ltError);
}

void THttpExport::Log(const QString& text, TqorLoggingType type) const
{
    if (FOptions.Log)
        FOptions.Log(text, type);
    else
        AppLog(text, type);
}

void THttpExport::AddData(const QString& line)
{
    Log(QStringLiteral("DATA add:") + line, ltState);
    {
        std::lock_guard<std::mutex> l(FLinesLock);
        FLines.push_back(line);
    }
    FLinesChanged.notify_all();
}

QStringList THttpExport::PendingLines() const
{
    std::lock_guard<std::mutex> l(FLinesLock);
    return QStringList(FLines.begin(), FLines.end());
}

void THttpExport::Execute()
{
    bool lastFailed = false;
    for (;;) {
        QString line;
        {
            std::unique_lock<std::mutex> l(FLinesLock);
            // The condition tests FStop alone, so new lines do not shorten the pause after a
            // failure.
            if (lastFailed)
                FLinesChanged.wait_for(l, std::chrono::milliseconds(FOptions.RetryMs), [this] { return FStop; });
            FLinesChanged.wait(l, [this] { return FStop || !FLines.empty(); });
            if (FStop)
                return;
            line = FLines.front();
        }
        QByteArray answer;
        const bool posted = HttpPostUrlEncoded(GatewayUrl(), line, answer, FOptions.ProxyHost, FOptions.ProxyPort,
                                               FOptions.TimeoutMs);
        lastFailed = !(posted && answer.startsWith("OK"));
        if (lastFailed) {
            Log(QStringLiteral("HttpExport: brána řádek nepřijala (%1), další pokus později")
                    .arg(posted ? QString::fromUtf8(answer.left(60)).trimmed() : QStringLiteral("bez odpovědi")),
                ltError);
            continue;
        }
        {
            std::lock_guard<std::mutex> l(FLinesLock);
            // The front is still the line just posted: AddData appends at the back and only this
            // thread removes.
            if (!FLines.empty())
                FLines.pop_front();
        }
        FDelivered.fetch_add(1);
        Log(QStringLiteral("HttpExport: odesláno"), ltState);
    }
}
