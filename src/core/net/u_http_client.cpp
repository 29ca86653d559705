/*
 * Runs one libcurl transfer per HttpPerform call and sorts its end into a single outcome.
 * HttpPerform checks the URL, opens the target file if there is one, sets up the handle and blocks
 * in curl_easy_perform. Meanwhile WriteBody, HeaderLine and Progress report through a TTransfer on
 * its stack. The flags they leave there, together with libcurl's return code, decide the outcome
 * and whether the file stays. The CA file path is the one setting shared between threads and is
 * guarded by a lock.
 */
#include "core/net/u_http_client.h"
#include "core/net/u_curl_handles.h"

#include "core/base/u_logging.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

std::mutex g_caFileLock;  // guards g_caFile
QString g_caFile;

using CurlPtr = TqorCurlPtr;
using SlistPtr = TqorCurlSlistPtr;

void Append(SlistPtr& list, const QByteArray& line) { CurlSlistAppend(list, line); }

// Links the callbacks to the running HttpPerform. It owns nothing; the handle, file, body and
// progress function must outlive the transfer. The flags record why a callback stopped it, which
// libcurl's return code alone does not tell.
struct TTransfer {
    CURL* curl = nullptr;
    QFile* file = nullptr;  // null: into body
    QByteArray* body = nullptr;
    qint64 received = 0;
    qint64 maxBytes = -1;
    bool tooLarge = false;
    bool writeFailed = false;
    bool aborted = false;
    const TqorHttpProgress* progress = nullptr;
    QString statusText;
};

// Returning a count other than the one offered makes libcurl end the transfer with a write error;
// both failure paths use this.
size_t WriteBody(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const qint64 len = qint64(size * n);
    // Checked before the block is stored: with a limit of 100 and 90 received, a block of 10 still
    // fits, while one of 20 is refused whole and received stays 90.
    if (t->maxBytes >= 0 && t->received + len > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->received += len;
    if (t->file) {
        // An error page never reaches the file.
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        // Claims the bytes as consumed, so the transfer runs to its end and the caller gets the
        // real status, such as 404, instead of a write error.
        if (status < 200 || status >= 300)
            return size_t(len);
        if (t->file->write(data, len) != len) {
            t->writeFailed = true;
            return 0;
        }
    } else {
        t->body->append(data, qsizetype(len));
    }
    return size_t(len);
}

// Keeps the reason phrase of the last status line (a proxy's "200 Connection
// established" is followed by the origin's own status line).
size_t HeaderLine(char* ptr, size_t size, size_t nmemb, void* user)
{
    // libcurl passes one header line without a terminating zero, so the length must come from the
    // arguments.
    const QByteArray line = QByteArray(ptr, qsizetype(size * nmemb)).trimmed();
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        QByteArray reason;
        // "HTTP/1.1 404 Not Found" splits into four parts, and those from index 2 are joined to
        // "Not Found". A status line without a phrase, as in HTTP/2, gives an empty text.
        for (int i = 2; i < parts.size(); ++i)
            reason += (i > 2 ? " " : "") + parts[i];
        static_cast<TTransfer*>(user)->statusText = QString::fromLatin1(reason);
    }
    return size * nmemb;
}

// A non-zero return makes libcurl abort. libcurl also calls this while no data moves, so a stalled
// transfer can still be cancelled.
int Progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto* t = static_cast<TTransfer*>(user);
    if (*t->progress && !(*t->progress)(qint64(dlnow), qint64(dltotal))) {
        t->aborted = true;
        return 1;
    }
    return 0;
}

void Log(const TqorHttpRequest& rq, const QString& text, TqorLoggingType type)
{
    if (!rq.LogName.isEmpty())
        AppLog(rq.LogName + QStringLiteral(": ") + text, type);
}

}  // namespace

RProxySettings ProxySettingsFromXml(const TXmlSettingReader& setting)
{
    RProxySettings p;
    p.web_proxy_host = setting(QStringLiteral("web_proxy_host")).trimmed();
    p.web_proxy_port = setting(QStringLiteral("web_proxy_port")).trimmed().toInt();
    // User and password are taken untrimmed, since spaces may belong to them.
    p.web_proxy_user = setting(QStringLiteral("web_proxy_user"));
    p.web_proxy_pass = setting(QStringLiteral("web_proxy_pass"));
    return p;
}

void SetHttpCaFile(const QString& caFile)
{
    std::lock_guard lock(g_caFileLock);
    g_caFile = caFile;
}

QString HttpCaFile()
{
    // The copy is made under the lock, so a transfer keeps its own path even if another thread
    // sets a new one.
    std::lock_guard lock(g_caFileLock);
    return g_caFile;
}

void CurlGlobalInit()
{
    // Threads may start their first transfers together; call_once lets one initialise libcurl
    // while the others wait.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Must run on each new handle before its transfer. A per-call CA file takes precedence over the
// program-wide one; with neither, libcurl's default trust store stays in force.
void CurlApplyTrust(void* curl, const QString& perCallCaFile)
{
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QString ca = perCallCaFile.isEmpty() ? HttpCaFile() : perCallCaFile;
    if (!ca.isEmpty()) {
        const QByteArray path = ca.toLocal8Bit();
        curl_easy_setopt(curl, CURLOPT_CAINFO, path.constData());  // libcurl keeps its own copy
    }
}

QString HttpUrlForLog(const QString& url)
{
    const QUrl u(url);
    // The text of an invalid URL is not logged at all, because its user, password or query could
    // not be separated out.
    if (!u.isValid())
        return QStringLiteral("<neplatná URL>");
    return u.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

TqorHttpResult HttpPerform(const TqorHttpRequest& rq)
{
    TqorHttpResult res;
    const QUrl qurl(rq.Url);
    // Refused before the file is opened, so a bad address does not truncate an existing file.
    if (!qurl.isValid() || qurl.host().isEmpty()) {
        res.Outcome = TqorHttpResult::NotAllowed;
        res.Error = QStringLiteral("neplatná adresa");
        return res;
    }
    CurlGlobalInit();
    CurlPtr c(curl_easy_init());
    if (!c) {
        res.Error = QStringLiteral("curl_easy_init failed");
        return res;
    }

    std::unique_ptr<QFile> file;
    if (!rq.FilePath.isEmpty()) {
        file = std::make_unique<QFile>(rq.FilePath);
        // Opened before anything is sent, so an unwritable path costs no request. Truncation drops
        // the earlier content even when the transfer later fails.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            res.Outcome = TqorHttpResult::WriteFailed;
            return res;
        }
    }
    TTransfer t;
    t.curl = c.get();
    t.file = file.get();
    t.body = &res.Body;
    t.maxBytes = rq.MaxBytes;
    t.progress = &rq.Progress;

    // Zeroed so that an empty buffer later means libcurl left no text. It must live as long as the
    // handle may write to it.
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray url = qurl.toEncoded();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, rq.Protocols.constData());
    // A redirect therefore ends as Done with its 3xx status, which Accepted() rejects.
    curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for time-outs, which would not be safe with transfers on
    // several threads.
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, long(qMax(rq.TimeoutMs, 0)));
    // Negative limits become 0. Here 0 selects libcurl's default connect limit, while for the
    // whole transfer above it means no limit.
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT_MS, long(qMax(rq.ConnectTimeoutMs, 0)));
    if (rq.LowSpeedSeconds > 0) {
        curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c.get(), CURLOPT_LOW_SPEED_TIME, long(rq.LowSpeedSeconds));
    }
    curl_easy_setopt(c.get(), CURLOPT_USERAGENT, rq.UserAgent.constData());
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, &HeaderLine);
    curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &t);
    if (rq.Progress) {
        curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &t);
        // libcurl leaves progress reports off by default, so the callback would not run without
        // this.
        curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
    }
    CurlApplyTrust(c.get(), rq.CAFile);

    const QString proxyHost = rq.Proxy.web_proxy_host.trimmed();
    const QByteArray proxy = proxyHost.toUtf8();
    const QByteArray proxyUser = rq.Proxy.web_proxy_user.toUtf8();
    const QByteArray proxyPass = rq.Proxy.web_proxy_pass.toUtf8();
    if (!proxyHost.isEmpty()) {
        curl_easy_setopt(c.get(), CURLOPT_PROXY, proxy.constData());
        // Without a positive port, libcurl takes one from the host text or uses its default proxy
        // port.
        if (rq.Proxy.web_proxy_port > 0)
            curl_easy_setopt(c.get(), CURLOPT_PROXYPORT, long(rq.Proxy.web_proxy_port));
        curl_easy_setopt(c.get(), CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        // Without a user name the password is not used. CURLAUTH_ANY lets libcurl choose among the
        // methods the proxy offers.
        if (!rq.Proxy.web_proxy_user.isEmpty()) {
            curl_easy_setopt(c.get(), CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(c.get(), CURLOPT_PROXYPASSWORD, proxyPass.constData());
            curl_easy_setopt(c.get(), CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
        }
    } else if (!rq.ProxyFromEnvironment) {
        // An empty proxy string switches off the environment's proxy variables too; leaving the
        // option unset would let them apply.
        curl_easy_setopt(c.get(), CURLOPT_PROXY, "");
    }

    // libcurl keeps only a pointer to this list, so it must live until the transfer has ended.
    SlistPtr headers;
    if (rq.Method == TqorHttpRequest::Post) {
        curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
        // libcurl does not copy the body, so rq.Body must stay unchanged during the transfer. The
        // explicit size lets it contain zero bytes, as a ZIP does.
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, rq.Body.constData());
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(rq.Body.size()));
        Append(headers, "Content-Type: " + rq.ContentType);
        // A header without a value removes the "Expect: 100-continue" that libcurl may add to
        // larger posts, and with it the wait for the server's interim answer.
        Append(headers, "Expect:");
        curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers.get());
    }

    Log(rq, QStringLiteral("%1 %2, odesláno %3 B")
                .arg(rq.Method == TqorHttpRequest::Post ? QStringLiteral("POST") : QStringLiteral("GET"),
                     HttpUrlForLog(rq.Url))
                .arg(rq.Body.size()),
        ltDebug);

    const CURLcode rc = curl_easy_perform(c.get());
    // Read before the handle is freed, and after failures as well, so a Partial result can still
    // carry status 200.
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &res.Status);
    res.StatusText = t.statusText;
    res.Received = t.received;
    c.reset();

    // The callbacks' own flags come first: an oversized body and a failed file write both reach rc
    // as the same write error.
    if (t.tooLarge)
        res.Outcome = TqorHttpResult::TooLarge;
    else if (t.writeFailed)
        res.Outcome = TqorHttpResult::WriteFailed;
    else if (t.aborted || rc == CURLE_ABORTED_BY_CALLBACK)
        res.Outcome = TqorHttpResult::Aborted;
    else if (rc == CURLE_PARTIAL_FILE)
        res.Outcome = TqorHttpResult::Partial;
    else if (rc != CURLE_OK)
        res.Outcome = TqorHttpResult::Transport;
    else
        res.Outcome = TqorHttpResult::Done;
    // A complete answer with status 500 is no libcurl error, so Error stays empty for it.
    if (rc != CURLE_OK)
        // libcurl's own text may name the host; it never carries the path.
        res.Error = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
    if (file) {
        file->close();
        // This covers complete answers outside 2xx as well: after a 404 the file is still empty
        // and is removed.
        if (!res.Accepted())
            file->remove();
    }
    // Whatever its status, a complete answer is logged at debug level. Other outcomes are errors,
    // shown by number when there is no text.
    if (res.Outcome == TqorHttpResult::Done)
        Log(rq, QStringLiteral("%1 odpověď %2, přijato %3 B").arg(HttpUrlForLog(rq.Url)).arg(res.Status).arg(res.Received),
            ltDebug);
    else
        Log(rq, QStringLiteral("%1 chyba: %2")
                    .arg(HttpUrlForLog(rq.Url), res.Error.isEmpty() ? QString::number(int(res.Outcome)) : res.Error),
            ltError);
    return res;
}
