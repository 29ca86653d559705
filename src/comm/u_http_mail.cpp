#include "comm/u_http_mail.h"

#include "core/base/u_logging.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

std::mutex g_caFileLock;  // guards g_caFile
QString g_caFile;

void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(SlistPtr& list, const QByteArray& line)
{
    curl_slist* next = curl_slist_append(list.get(), line.constData());
    if (next) {
        list.release();
        list.reset(next);
    }
}

size_t WriteToByteArray(char* ptr, size_t size, size_t nmemb, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(ptr, qsizetype(size * nmemb));
    return size * nmemb;
}

struct THeaderState {
    QString statusText;
};

// Keeps the reason phrase of the last status line (a proxy's "200 Connection
// established" is followed by the origin's own status line).
size_t HeaderLine(char* ptr, size_t size, size_t nmemb, void* userdata)
{
    const QByteArray line = QByteArray(ptr, qsizetype(size * nmemb)).trimmed();
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        QByteArray reason;
        for (int i = 2; i < parts.size(); ++i)
            reason += (i > 2 ? " " : "") + parts[i];
        static_cast<THeaderState*>(userdata)->statusText = QString::fromLatin1(reason);
    }
    return size * nmemb;
}

struct TReadState {
    const QByteArray* data;
    qsizetype pos = 0;
};

size_t ReadFromByteArray(char* buffer, size_t size, size_t nitems, void* userdata)
{
    auto* st = static_cast<TReadState*>(userdata);
    const qsizetype left = st->data->size() - st->pos;
    const qsizetype n = qMin<qsizetype>(left, qsizetype(size * nitems));
    if (n > 0) {
        memcpy(buffer, st->data->constData() + st->pos, size_t(n));
        st->pos += n;
    }
    return size_t(n);
}

// A URL fit for a log line: scheme, host, port and path; no user, password or
// query (which may carry keys).
QString UrlForLog(const QString& url)
{
    const QUrl u(url);
    if (!u.isValid())
        return QStringLiteral("<neplatná URL>");
    return u.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

void Log(const THttpMailLog& log, const QString& text, TqorLoggingType type)
{
    if (log)
        log(text, type);
    else
        AppLog(text, type);
}

QString EffectiveCaFile(const QString& perCall)
{
    if (!perCall.isEmpty())
        return perCall;
    return HttpMailCaFile();
}

void ApplyTls(CURL* c, const QString& perCallCa)
{
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QString ca = EffectiveCaFile(perCallCa);
    if (!ca.isEmpty()) {
        const QByteArray path = ca.toLocal8Bit();
        curl_easy_setopt(c, CURLOPT_CAINFO, path.constData());  // curl copies the string
    }
}

enum class THttpMethod { Get, Post };

struct THttpRequest {
    THttpMethod method = THttpMethod::Get;
    QString url;
    QByteArray body;
    QByteArray contentType;
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPass;
    int timeoutMs = 10000;
    const char* routine = "";
};

struct THttpResult {
    CURLcode curl = CURLE_OK;
    QString error;
    long status = 0;
    QString statusText;
    QByteArray body;
    bool answered() const { return curl == CURLE_OK && status > 0; }
    bool accepted() const { return answered() && status >= 200 && status < 300; }
};

THttpResult PerformHttp(const THttpRequest& rq)
{
    InitCurlOnce();
    THttpResult res;
    CurlPtr c(curl_easy_init());
    if (!c) {
        res.curl = CURLE_FAILED_INIT;
        res.error = QStringLiteral("curl_easy_init failed");
        return res;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray url = rq.url.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, long(rq.timeoutMs));
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT_MS, long(rq.timeoutMs));
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c.get(), CURLOPT_USERAGENT, "tavrinix");
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, &WriteToByteArray);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &res.body);
    THeaderState hs;
    curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, &HeaderLine);
    curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &hs);
    ApplyTls(c.get(), QString());

    // An empty proxy host is a direct connection, whatever the environment says.
    QByteArray proxy;
    if (!rq.proxyHost.trimmed().isEmpty()) {
        proxy = rq.proxyHost.trimmed().toUtf8();
        curl_easy_setopt(c.get(), CURLOPT_PROXY, proxy.constData());
        if (rq.proxyPort > 0)
            curl_easy_setopt(c.get(), CURLOPT_PROXYPORT, long(rq.proxyPort));
        curl_easy_setopt(c.get(), CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    } else {
        curl_easy_setopt(c.get(), CURLOPT_PROXY, "");
    }
    const QByteArray pu = rq.proxyUser.toUtf8();
    const QByteArray pp = rq.proxyPass.toUtf8();
    if (!proxy.isEmpty() && !rq.proxyUser.isEmpty()) {
        curl_easy_setopt(c.get(), CURLOPT_PROXYUSERNAME, pu.constData());
        curl_easy_setopt(c.get(), CURLOPT_PROXYPASSWORD, pp.constData());
        curl_easy_setopt(c.get(), CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    }

    SlistPtr headers;
    if (rq.method == THttpMethod::Post) {
        curl_easy_setopt(c.get(), CURLOPT_POST, 1L);
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDS, rq.body.constData());
        curl_easy_setopt(c.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(rq.body.size()));
        Append(headers, "Content-Type: " + rq.contentType);
        Append(headers, "Expect:");
    }
    if (headers)
        curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers.get());

    Log({}, QStringLiteral("%1: %2 %3, odesláno %4 B")
                .arg(QString::fromLatin1(rq.routine),
                     rq.method == THttpMethod::Post ? QStringLiteral("POST") : QStringLiteral("GET"),
                     UrlForLog(rq.url))
                .arg(rq.body.size()),
        ltDebug);

    res.curl = curl_easy_perform(c.get());
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &res.status);
    res.statusText = hs.statusText;
    if (res.curl != CURLE_OK) {
        res.error = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(res.curl));
        Log({}, QStringLiteral("%1: %2 chyba: %3")
                    .arg(QString::fromLatin1(rq.routine), UrlForLog(rq.url), res.error),
            ltError);
    } else {
        Log({}, QStringLiteral("%1: %2 odpověď %3, přijato %4 B")
                    .arg(QString::fromLatin1(rq.routine), UrlForLog(rq.url))
                    .arg(res.status)
                    .arg(res.body.size()),
            ltDebug);
    }
    return res;
}

// Strips what could end a header line or address early.
QString CleanHeaderValue(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar ch : s)
        if (ch.unicode() >= 32 && ch.unicode() != 127)
            out += ch;
    return out.trimmed();
}

// The address part of "Name <a@b>" or the text itself.
QString AddressOf(const QString& s)
{
    const QString t = CleanHeaderValue(s);
    const int lt = t.lastIndexOf('<');
    const int gt = t.lastIndexOf('>');
    if (lt >= 0 && gt > lt)
        return t.mid(lt + 1, gt - lt - 1).trimmed();
    return t;
}

QByteArray EncodedWord(const QString& text)
{
    bool ascii = true;
    for (QChar ch : text)
        if (ch.unicode() < 32 || ch.unicode() > 126)
            ascii = false;
    if (ascii)
        return text.toLatin1();
    // Encoded words are kept short; split on whole characters.
    QByteArray out;
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?utf-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        QChar ch = text[i];
        if (ch.unicode() < 32)
            ch = ' ';
        chunk += ch;
        if (ch.isHighSurrogate() && i + 1 < text.size())
            chunk += text[++i];
        if (chunk.toUtf8().size() >= 42)
            flush();
    }
    flush();
    return out;
}

}  // namespace

void SetHttpMailCaFile(const QString& caFile)
{
    std::lock_guard lock(g_caFileLock);
    g_caFile = caFile;
}

QString HttpMailCaFile()
{
    std::lock_guard lock(g_caFileLock);
    return g_caFile;
}

RSmtpSettings SmtpSettingsFromXml(const TXmlSettingReader& setting)
{
    RSmtpSettings s;
    s.smtp_host = setting(QStringLiteral("smtp_host")).trimmed();
    s.smtp_user = setting(QStringLiteral("smtp_user"));
    s.smtp_pass = setting(QStringLiteral("smtp_pass"));
    s.smtp_port = setting(QStringLiteral("smtp_port")).trimmed().toInt();
    s.smtp_sender = setting(QStringLiteral("smtp_sender")).trimmed();
    return s;
}

RProxySettings ProxySettingsFromXml(const TXmlSettingReader& setting)
{
    RProxySettings p;
    p.web_proxy_host = setting(QStringLiteral("web_proxy_host")).trimmed();
    p.web_proxy_port = setting(QStringLiteral("web_proxy_port")).trimmed().toInt();
    p.web_proxy_user = setting(QStringLiteral("web_proxy_user"));
    p.web_proxy_pass = setting(QStringLiteral("web_proxy_pass"));
    return p;
}

namespace httpmail {

QString NewMultipartBoundary()
{
    const quint32 r = QRandomGenerator::global()->bounded(0x7FFFFFFFu);
    return QStringLiteral("%1").arg(r, 8, 16, QLatin1Char('0')).toUpper()
           + QStringLiteral("_Synapse_boundary");
}

QByteArray BuildZipUploadBody(const QString& boundary, const QString& fieldName,
                              const QString& fileName, const QByteArray& zip)
{
    const QByteArray b = boundary.toLatin1();
    QByteArray body;
    body += "--" + b + "\r\n";
    body += "content-disposition: form-data; name=\"do\";\r\n";
    body += "\r\n";
    body += "uploadForm-submit\r\n";
    body += "--" + b + "\r\n";
    body += "content-disposition: form-data; name=\"" + CleanHeaderValue(fieldName).toUtf8()
            + "\"; filename=\"" + CleanHeaderValue(fileName).toUtf8() + "\"\r\n";
    body += "Content-Type: Application/zip\r\n";
    body += "\r\n";
    body += zip;
    body += "\r\n--" + b + "--\r\n";
    return body;
}

QStringList SplitRecipients(const QString& recipients)
{
    QStringList out;
    for (const QString& field : recipients.split(';')) {
        const QString a = CleanHeaderValue(field);
        if (!a.isEmpty())
            out << a;
    }
    return out;
}

QByteArray BuildMailMessage(const QString& sender, const QStringList& recipients,
                            const QString& subject, const QStringList& bodyLines)
{
    // A numeric zone keeps the Date header valid whatever the zone's name.
    const int offs = QDateTime::currentDateTime().offsetFromUtc();
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offs < 0 ? '-' : '+')
                             .arg(qAbs(offs) / 3600, 2, 10, QLatin1Char('0'))
                             .arg((qAbs(offs) % 3600) / 60, 2, 10, QLatin1Char('0'));
    const QString dateHdr = QLocale::c().toString(QDateTime::currentDateTime(),
                                                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss "))
                            + zone;
    QString domain = AddressOf(sender).section('@', 1);
    if (domain.isEmpty())
        domain = QStringLiteral("localhost");

    QByteArray m;
    m += "Date: " + dateHdr.toLatin1() + "\r\n";
    m += "From: " + EncodedWord(CleanHeaderValue(sender)) + "\r\n";
    m += "To: " + EncodedWord(recipients.join(QStringLiteral(", "))) + "\r\n";
    m += "Subject: " + EncodedWord(subject) + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
         + domain.toLatin1() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "X-Mailer: tavrinix\r\n";
    m += "Content-Type: text/html; charset=utf-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    m += "\r\n";
    const QByteArray b64 = bodyLines.join(QStringLiteral("\r\n")).toUtf8().toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 76)
        m += b64.mid(i, 76) + "\r\n";
    return m;
}

QStringList BodyToLines(const QByteArray& body)
{
    QString text = QString::fromUtf8(body);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines;
    QString cur;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == '\r' || ch == '\n') {
            lines << cur;
            cur.clear();
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += ch;
        }
    }
    if (!cur.isEmpty())
        lines << cur;
    return lines;
}

}  // namespace httpmail

bool HttpUploadZipMultipart(const QString& URL, const QString& fieldName, const QString& fileName,
                            const QString& proxyHost, int proxyPort, QStringList& responseLines,
                            const QByteArray& zip)
{
    responseLines.clear();
    const QString boundary = httpmail::NewMultipartBoundary();
    THttpRequest rq;
    rq.method = THttpMethod::Post;
    rq.url = URL;
    rq.body = httpmail::BuildZipUploadBody(boundary, fieldName, fileName, zip);
    rq.contentType = "multipart/form-data; boundary=" + boundary.toLatin1();
    rq.proxyHost = proxyHost;
    rq.proxyPort = proxyPort;
    rq.timeoutMs = 10000;
    rq.routine = "HttpUploadZipMultipart";
    const THttpResult res = PerformHttp(rq);
    if (!res.accepted())
        return false;
    responseLines = httpmail::BodyToLines(res.body);
    return true;
}

bool HttpGetTextViaProxy(const QString& URL, QStringList& responseLines, const QString& proxyHost,
                         int proxyPort)
{
    responseLines.clear();
    THttpRequest rq;
    rq.url = URL;
    rq.proxyHost = proxyHost;
    rq.proxyPort = proxyPort;
    rq.timeoutMs = 10000;
    rq.routine = "HttpGetTextViaProxy";
    const THttpResult res = PerformHttp(rq);
    if (!res.accepted())
        return false;
    responseLines = httpmail::BodyToLines(res.body);
    return true;
}

bool HttpGetViaCustomerProxy(const RProxySettings& customer, const QString& URL, int& resultCode,
                             QStringList& responseLines, QString& resultText)
{
    responseLines.clear();
    THttpRequest rq;
    rq.url = URL;
    rq.proxyHost = customer.web_proxy_host;
    rq.proxyPort = customer.web_proxy_port;
    rq.proxyUser = customer.web_proxy_user;
    rq.proxyPass = customer.web_proxy_pass;
    rq.timeoutMs = 5000;
    rq.routine = "HttpGetViaCustomerProxy";
    const THttpResult res = PerformHttp(rq);
    resultCode = res.answered() ? int(res.status) : 0;
    resultText = res.answered() ? res.statusText : res.error;
    responseLines = httpmail::BodyToLines(res.body);
    return res.accepted();
}

bool HttpPostUrlEncoded(const QString& URL, const QString& bodyText, QByteArray& response,
                        const QString& proxyHost, int proxyPort, int timeoutMs)
{
    THttpRequest rq;
    rq.method = THttpMethod::Post;
    rq.url = URL;
    rq.body = bodyText.toLatin1();
    rq.contentType = "application/x-www-form-urlencoded";
    rq.proxyHost = proxyHost;
    rq.proxyPort = proxyPort;
    rq.timeoutMs = timeoutMs;
    rq.routine = "HttpPostUrlEncoded";
    const THttpResult res = PerformHttp(rq);
    if (!res.accepted())
        return false;
    response.append(res.body);
    return true;
}

bool HttpPostTextFileProxy2(const QString& URL, const QStringList& fieldValues,
                            const QString& proxyPort, const QString& proxyHost,
                            QStringList& resultLines, const QByteArray& data)
{
    resultLines.clear();
    const QString boundary = httpmail::NewMultipartBoundary();
    const QByteArray b = boundary.toLatin1();
    QByteArray body;
    for (const QString& line : fieldValues) {
        const int eq = line.indexOf('=');
        const QString name = CleanHeaderValue(eq < 0 ? line : line.left(eq));
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        body += "--" + b + "\r\n";
        if (name.startsWith('@')) {
            body += "content-disposition: form-data; name=\"" + name.mid(1).toUtf8()
                    + "\"; filename=\"" + CleanHeaderValue(value).toUtf8() + "\"\r\n";
            body += "Content-Type: text/plain\r\n\r\n";
            body += data;
            body += "\r\n";
        } else {
            body += "content-disposition: form-data; name=\"" + name.toUtf8() + "\";\r\n\r\n";
            body += value.toUtf8();
            body += "\r\n";
        }
    }
    body += "--" + b + "--\r\n";

    THttpRequest rq;
    rq.method = THttpMethod::Post;
    rq.url = URL;
    rq.body = body;
    rq.contentType = "multipart/form-data; boundary=" + b;
    if (!proxyHost.trimmed().isEmpty() && !proxyPort.trimmed().isEmpty()) {
        rq.proxyHost = proxyHost;
        rq.proxyPort = proxyPort.trimmed().toInt();
    }
    rq.timeoutMs = 10000;
    rq.routine = "HttpPostTextFileProxy2";
    const THttpResult res = PerformHttp(rq);
    if (!res.accepted())
        return false;
    resultLines = httpmail::BodyToLines(res.body);
    return true;
}

int SendCustomerMail(const RSmtpSettings& customer, const QString& recipients, const QString& subject,
                     const QStringList& bodyLines)
{
    auto fail = [&](const QString& why) {
        Log(customer.log, QStringLiteral("EXC:") + why.left(512), ltState);
        return -999;
    };

    const QString host = CleanHeaderValue(customer.smtp_host);
    if (host.isEmpty())
        return fail(QStringLiteral("SMTP server není nastaven"));
    const QStringList rcpts = httpmail::SplitRecipients(recipients);
    if (rcpts.isEmpty())
        return fail(QStringLiteral("žádný příjemce"));
    const QString from = AddressOf(customer.smtp_sender);
    if (from.isEmpty())
        return fail(QStringLiteral("odesílatel není nastaven"));

    InitCurlOnce();
    CurlPtr c(curl_easy_init());
    if (!c)
        return fail(QStringLiteral("curl_easy_init failed"));

    // The port rule: 465 TLS from the first byte, 587 STARTTLS required,
    // anything else STARTTLS whenever the server offers it.
    const int port = customer.smtp_port > 0 ? customer.smtp_port : 25;
    TSmtpTls tls = customer.tls;
    if (tls == TSmtpTls::ByPort)
        tls = port == 465 ? TSmtpTls::Implicit : port == 587 ? TSmtpTls::StartTlsRequired : TSmtpTls::StartTlsIfOffered;
    QString hostPart = host;
    if (hostPart.contains(':') && !hostPart.startsWith('['))
        hostPart = '[' + hostPart + ']';
    const QString url = QStringLiteral("%1://%2:%3/%4")
                            .arg(tls == TSmtpTls::Implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                 hostPart)
                            .arg(port)
                            .arg(host);

    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray urlB = url.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, urlB.constData());
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, long(customer.timeout_ms));
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT_MS, long(qMin(customer.timeout_ms, 30000)));
    // With "try" libcurl upgrades whenever the server announces STARTTLS and
    // fails (never falls back to plain) when the certificate is not trusted.
    curl_easy_setopt(c.get(), CURLOPT_USE_SSL,
                     long(tls == TSmtpTls::StartTlsIfOffered ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    ApplyTls(c.get(), customer.ca_file);

    const QByteArray user = customer.smtp_user.toUtf8();
    const QByteArray pass = customer.smtp_pass.toUtf8();
    if (!customer.smtp_user.isEmpty()) {
        curl_easy_setopt(c.get(), CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c.get(), CURLOPT_PASSWORD, pass.constData());
    }
    const QByteArray mailFrom = '<' + from.toUtf8() + '>';
    curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, mailFrom.constData());
    SlistPtr rcptList;
    for (const QString& r : rcpts)
        Append(rcptList, '<' + AddressOf(r).toUtf8() + '>');
    curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcptList.get());

    const QByteArray message = httpmail::BuildMailMessage(customer.smtp_sender, rcpts, subject, bodyLines);
    TReadState rs{&message, 0};
    curl_easy_setopt(c.get(), CURLOPT_READFUNCTION, &ReadFromByteArray);
    curl_easy_setopt(c.get(), CURLOPT_READDATA, &rs);
    curl_easy_setopt(c.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));

    Log(customer.log, QStringLiteral("SendCustomerMail: %1:%2, příjemců %3, zpráva %4 B")
                          .arg(host).arg(port).arg(rcpts.size()).arg(message.size()),
        ltDebug);
    const CURLcode rc = curl_easy_perform(c.get());
    long code = 0;
    curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &code);
    if (rc != CURLE_OK) {
        const QString err = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
        return fail(QStringLiteral("%1 (SMTP %2)").arg(err).arg(code));
    }
    // curl reports success only after the server's 2xx to the message data;
    // the message counts as sent only with 250 itself.
    if (code != 250)
        return fail(QStringLiteral("server nepřijal zprávu (SMTP %1)").arg(code));
    return 0;
}

int SendCustomerMailText(const RSmtpSettings& customer, const QString& recipients,
                         const QString& subject, const QString& bodyText)
{
    return SendCustomerMail(customer, recipients, subject, httpmail::BodyToLines(bodyText.toUtf8()));
}
