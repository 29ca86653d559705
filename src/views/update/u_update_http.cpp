/*
 * Fetches one URL into a file for the update, over HTTPS or, for a loopback host only, plain HTTP.
 * UpdateHttpGetFile() has the address checked first, builds the request for the shared HTTP client
 * and turns the outcome into a Czech error text that can be shown to the user.
 */
#include "views/update/u_update_http.h"

#include "core/net/u_http_client.h"

#include <QHostAddress>
#include <QUrl>

namespace {

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress a;
    return a.setAddress(host) && a.isLoopback();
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
    const bool https = QUrl(url).scheme() == QLatin1String("https");
    TqorHttpRequest rq;
    rq.Url = url;
    rq.Protocols = https ? "https" : "http";
    // Loopback is never reached through a proxy; HTTPS keeps the machine's own.
    rq.ProxyFromEnvironment = https;
    rq.CAFile = options.CAFile;
    rq.TimeoutMs = 0;  // a long download is fine while data keeps coming
    rq.ConnectTimeoutMs = options.TimeOut;
    // Rounds milliseconds up to whole seconds, so that a short limit does not become 0: 1500 gives
    // 2 and 1 gives 1.
    rq.LowSpeedSeconds = (options.ReceiveTimeOut + 999) / 1000;
    rq.FilePath = path;
    rq.MaxBytes = maxBytes;
    rq.Progress = progress;
    rq.UserAgent = "Tavrin-update";
    const TqorHttpResult h = HttpPerform(rq);

    r.HttpStatus = h.Status;
    // Any HTTP status proves that a server answered, so a 404 sets Connected although Ok stays
    // false.
    r.Connected = h.Status > 0;
    if (h.Accepted()) {
        r.Ok = true;
        return r;
    }
    switch (h.Outcome) {
    case TqorHttpResult::TooLarge:
        r.Error = QStringLiteral("Stahovaný soubor je příliš velký.");
        break;
    case TqorHttpResult::WriteFailed:
        r.Error = QStringLiteral("Nelze zapsat soubor %1.").arg(path);
        break;
    case TqorHttpResult::Aborted:
        r.Error = QStringLiteral("Stahování bylo přerušeno uživatelem.");
        break;
    // Reached only when Accepted() was false, so here the exchange ended but the answer did not
    // count as a success.
    case TqorHttpResult::Done:
        r.Error = QStringLiteral("Server odpověděl chybou HTTP %1.").arg(h.Status);
        break;
    case TqorHttpResult::NotAllowed:
        r.Error = QStringLiteral("Neplatná adresa serveru aktualizací.");
        break;
    case TqorHttpResult::Partial:
        r.Error = QStringLiteral("Stahování bylo přerušeno, soubor není úplný.");
        break;
    // The only case that passes on the HTTP client's own error text, which the wizard's label
    // shows as plain text.
    case TqorHttpResult::Transport:
        r.Error = QStringLiteral("Chyba spojení: %1").arg(h.Error);
        break;
    }
    return r;
}
