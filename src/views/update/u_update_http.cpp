#include "views/update/u_update_http.h"

#include <QFile>
#include <QHostAddress>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
}

struct Transfer {
    QFile* file = nullptr;
    qint64 written = 0;
    qint64 maxBytes = -1;
    bool tooLarge = false;
    bool writeFailed = false;
    const TqorUpdateProgress* progress = nullptr;
};

size_t WriteCb(char* data, size_t size, size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 len = static_cast<qint64>(size * n);
    if (t->maxBytes >= 0 && t->written + len > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (t->file->write(data, len) != len) {
        t->writeFailed = true;
        return 0;
    }
    t->written += len;
    return static_cast<size_t>(len);
}

int ProgressCb(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->progress && *t->progress && !(*t->progress)(dlnow, dltotal))
        return 1;
    return 0;
}

}  // namespace

bool IsAllowedUpdateUrl(const QString& url, QString* why)
{
    const QUrl u(url, QUrl::StrictMode);
    QString reason;
    if (!u.isValid() || u.host().isEmpty())
        reason = QStringLiteral("Neplatná adresa serveru aktualizací.");
    else if (u.scheme() == QLatin1String("https"))
        return true;
    else if (u.scheme() == QLatin1String("http") && IsLoopbackHost(u.host()))
        return true;
    else
        reason = QStringLiteral("Aktualizace se stahují jen přes HTTPS.");
    if (why)
        *why = reason;
    return false;
}

TqorUpdateHttpResult UpdateHttpGetFile(const QString& url, const QString& path,
                                       const TqorUpdateHttpOptions& options,
                                       const TqorUpdateProgress& progress, qint64 maxBytes)
{
    TqorUpdateHttpResult r;
    if (!IsAllowedUpdateUrl(url, &r.Error))
        return r;
    GlobalInit();

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        r.Error = QStringLiteral("Nelze zapsat soubor %1.").arg(path);
        return r;
    }
    Transfer t;
    t.file = &file;
    t.maxBytes = maxBytes;
    t.progress = &progress;

    CURL* curl = curl_easy_init();
    if (!curl) {
        file.close();
        file.remove();
        r.Error = QStringLiteral("Nelze vytvořit spojení.");
        return r;
    }
    const QByteArray urlBytes = QUrl(url).toEncoded();
    const bool https = QUrl(url).scheme() == QLatin1String("https");
    const QByteArray caFile = options.CAFile.toLocal8Bit();
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, https ? "https" : "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (https && !caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!https)
        curl_easy_setopt(curl, CURLOPT_PROXY, "");  // loopback only: never through a proxy
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.TimeOut));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((options.ReceiveTimeOut + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteCb);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ProgressCb);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tavrin-update");

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.HttpStatus);
    curl_easy_cleanup(curl);
    file.close();

    r.Connected = r.HttpStatus > 0;
    const bool success = r.HttpStatus >= 200 && r.HttpStatus < 300;
    if (rc == CURLE_OK && !t.writeFailed && success) {
        r.Ok = true;
        return r;
    }
    file.remove();
    if (t.tooLarge)
        r.Error = QStringLiteral("Stahovaný soubor je příliš velký.");
    else if (t.writeFailed)
        r.Error = QStringLiteral("Nelze zapsat soubor %1.").arg(path);
    else if (rc == CURLE_ABORTED_BY_CALLBACK)
        r.Error = QStringLiteral("Stahování bylo přerušeno uživatelem.");
    else if (rc == CURLE_HTTP_RETURNED_ERROR || (rc == CURLE_OK && !success))
        r.Error = QStringLiteral("Server odpověděl chybou HTTP %1.").arg(r.HttpStatus);
    else if (rc == CURLE_PARTIAL_FILE)
        r.Error = QStringLiteral("Stahování bylo přerušeno, soubor není úplný.");
    else
        // libcurl's own text may name the host; it never carries the path.
        r.Error = QStringLiteral("Chyba spojení: %1")
                      .arg(QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)));
    return r;
}
