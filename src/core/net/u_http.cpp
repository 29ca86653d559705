/*
 * Turns each kind of HTTP exchange into a TqorHttpRequest, runs it through HttpPerform and unpacks
 * the result into the caller's output arguments. Request fills in the address, limits and log
 * name, Post adds the body and its type, and Proxy adds a proxy without credentials. The upload
 * routines first build their multipart body in memory, and the text routines split the answer with
 * BodyToLines. No state is kept between calls.
 */
#include "core/net/u_http.h"

#include <QRandomGenerator>

namespace qorhttp {

// Works on single UTF-16 units and drops control characters instead of replacing them, so "a\r\nb"
// becomes "ab". Trimming comes last, so spaces that stood behind a dropped character go as well.
QString CleanHeaderValue(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar ch : s)
        if (ch.unicode() >= 32 && ch.unicode() != 127)
            out += ch;
    return out.trimmed();
}

QString NewMultipartBoundary()
{
    // The bound is exclusive, so the first digit is 0 to 7. Padding keeps the width at eight: 255
    // gives "000000FF".
    const quint32 r = QRandomGenerator::global()->bounded(0x7FFFFFFFu);
    return QStringLiteral("%1").arg(r, 8, 16, QLatin1Char('0')).toUpper() + QStringLiteral("_Synapse_boundary");
}

QByteArray BuildZipUploadBody(const QString& boundary, const QString& fieldName, const QString& fileName,
                              const QByteArray& zip)
{
    // The caller converts the same boundary to Latin-1 for the Content-Type header; both must
    // match byte for byte or the receiver finds no parts.
    const QByteArray b = boundary.toLatin1();
    QByteArray body;
    body += "--" + b + "\r\n";
    body += "content-disposition: form-data; name=\"do\";\r\n";
    body += "\r\n";
    body += "uploadForm-submit\r\n";
    body += "--" + b + "\r\n";
    body += "content-disposition: form-data; name=\"" + CleanHeaderValue(fieldName).toUtf8() + "\"; filename=\""
            + CleanHeaderValue(fileName).toUtf8() + "\"\r\n";
    body += "Content-Type: Application/zip\r\n";
    body += "\r\n";
    body += zip;
    // The CR LF before the delimiter belongs to the delimiter, so the ZIP arrives without extra
    // bytes. The trailing "--" closes the form.
    body += "\r\n--" + b + "--\r\n";
    return body;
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
            // Skips the LF of a CR LF pair, so "a\r\nb" gives two entries and not three.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            cur += ch;
        }
    }
    // Only text after the last line ending is still pending here: "a\n" gives one entry, "a\n\n"
    // gives "a" and an empty one, and an empty body gives none.
    if (!cur.isEmpty())
        lines << cur;
    return lines;
}

}  // namespace qorhttp

namespace {

TqorHttpRequest Request(const QString& url, const char* routine, int timeoutMs)
{
    TqorHttpRequest rq;
    rq.Url = url;
    rq.TimeoutMs = timeoutMs;
    // Connecting may use up the whole time limit; there is no shorter limit of its own.
    rq.ConnectTimeoutMs = timeoutMs;
    rq.LogName = QString::fromLatin1(routine);
    return rq;
}

void Post(TqorHttpRequest& rq, const QByteArray& body, const QByteArray& contentType)
{
    rq.Method = TqorHttpRequest::Post;
    rq.Body = body;
    rq.ContentType = contentType;
}

RProxySettings Proxy(const QString& host, int port)
{
    RProxySettings p;
    p.web_proxy_host = host;
    p.web_proxy_port = port;
    return p;
}

}  // namespace

bool HttpUploadZipMultipart(const QString& URL, const QString& fieldName, const QString& fileName,
                            const QString& proxyHost, int proxyPort, QStringList& responseLines,
                            const QByteArray& zip)
{
    // Cleared before the transfer, so a failed call never leaves the lines of an earlier one.
    responseLines.clear();
    const QString boundary = qorhttp::NewMultipartBoundary();
    TqorHttpRequest rq = Request(URL, "HttpUploadZipMultipart", 10000);
    Post(rq, qorhttp::BuildZipUploadBody(boundary, fieldName, fileName, zip),
         "multipart/form-data; boundary=" + boundary.toLatin1());
    rq.Proxy = Proxy(proxyHost, proxyPort);
    const TqorHttpResult res = HttpPerform(rq);
    if (!res.Accepted())
        return false;
    responseLines = qorhttp::BodyToLines(res.Body);
    return true;
}

bool HttpGetTextViaProxy(const QString& URL, QStringList& responseLines, const QString& proxyHost,
                         int proxyPort)
{
    responseLines.clear();
    TqorHttpRequest rq = Request(URL, "HttpGetTextViaProxy", 10000);
    rq.Proxy = Proxy(proxyHost, proxyPort);
    const TqorHttpResult res = HttpPerform(rq);
    if (!res.Accepted())
        return false;
    responseLines = qorhttp::BodyToLines(res.Body);
    return true;
}

bool HttpGetBytes(const QString& URL, QByteArray& body, const QByteArray& userAgent, int timeoutMs, qint64 maxBytes)
{
    body.clear();
    TqorHttpRequest rq = Request(URL, "HttpGetBytes", timeoutMs);
    rq.UserAgent = userAgent;
    rq.MaxBytes = maxBytes;
    const TqorHttpResult res = HttpPerform(rq);
    if (!res.Accepted())
        return false;
    body = res.Body;
    return true;
}

bool HttpGetViaCustomerProxy(const RProxySettings& customer, const QString& URL, int& resultCode,
                             QStringList& responseLines, QString& resultText)
{
    responseLines.clear();
    TqorHttpRequest rq = Request(URL, "HttpGetViaCustomerProxy", 5000);
    rq.Proxy = customer;
    const TqorHttpResult res = HttpPerform(rq);
    // A broken answer counts as none: a body cut short after status 200 gives 0 and the
    // transport's text. A complete 404 gives 404 with its phrase, while the function returns
    // false.
    resultCode = res.Answered() ? int(res.Status) : 0;
    resultText = res.Answered() ? res.StatusText : res.Error;
    responseLines = qorhttp::BodyToLines(res.Body);
    return res.Accepted();
}

bool HttpPostUrlEncoded(const QString& URL, const QString& bodyText, QByteArray& response,
                        const QString& proxyHost, int proxyPort, int timeoutMs)
{
    TqorHttpRequest rq = Request(URL, "HttpPostUrlEncoded", timeoutMs);
    // Nothing is escaped here, so bodyText must already be percent-encoded.
    Post(rq, bodyText.toLatin1(), "application/x-www-form-urlencoded");
    rq.Proxy = Proxy(proxyHost, proxyPort);
    const TqorHttpResult res = HttpPerform(rq);
    if (!res.Accepted())
        return false;
    // Appends behind whatever response already holds; a failed call leaves it untouched.
    response.append(res.Body);
    return true;
}

bool HttpPostTextFileProxy2(const QString& URL, const QStringList& fieldValues, const QString& proxyPort,
                            const QString& proxyHost, QStringList& resultLines, const QByteArray& data)
{
    using qorhttp::CleanHeaderValue;
    resultLines.clear();
    const QByteArray b = qorhttp::NewMultipartBoundary().toLatin1();
    QByteArray body;
    for (const QString& line : fieldValues) {
        // Only the first '=' separates: "a=b=c" gives the name "a" and the value "b=c". A line
        // without '=' is a name with an empty value.
        const int eq = line.indexOf('=');
        const QString name = CleanHeaderValue(eq < 0 ? line : line.left(eq));
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        body += "--" + b + "\r\n";
        // For "@doc=x.txt" the part is named "doc", its file name is "x.txt" and its content is
        // data. Each further '@' line would carry the same data again.
        if (name.startsWith('@')) {
            body += "content-disposition: form-data; name=\"" + name.mid(1).toUtf8() + "\"; filename=\""
                    + CleanHeaderValue(value).toUtf8() + "\"\r\n";
            body += "Content-Type: text/plain\r\n\r\n";
            body += data;
            body += "\r\n";
        } else {
            body += "content-disposition: form-data; name=\"" + name.toUtf8() + "\";\r\n\r\n";
            // The value is part content, not a header, so its line breaks are kept and it is not
            // cleaned.
            body += value.toUtf8();
            body += "\r\n";
        }
    }
    body += "--" + b + "--\r\n";

    TqorHttpRequest rq = Request(URL, "HttpPostTextFileProxy2", 10000);
    Post(rq, body, "multipart/form-data; boundary=" + b);
    // A port text that is not a number becomes 0, and HttpPerform then sets no port of its own.
    if (!proxyHost.trimmed().isEmpty() && !proxyPort.trimmed().isEmpty())
        rq.Proxy = Proxy(proxyHost, proxyPort.trimmed().toInt());
    const TqorHttpResult res = HttpPerform(rq);
    if (!res.Accepted())
        return false;
    resultLines = qorhttp::BodyToLines(res.Body);
    return true;
}
