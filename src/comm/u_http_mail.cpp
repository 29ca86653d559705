/*
 * Composes an HTML mail and hands it to an SMTP server through libcurl. SendCustomerMail checks
 * host, recipients and sender before it creates a handle, picks the TLS mode, then sets the
 * envelope, and lets curl pull the finished message through ReadFromByteArray. Every failure
 * passes through one local function that logs the reason and yields -999. The message text,
 * envelope list and read position are locals that must live until the transfer has ended.
 */
#include "comm/u_http_mail.h"
#include "core/net/u_curl_handles.h"

#include "core/base/u_logging.h"

#include <QDateTime>
#include <QLocale>
#include <QUuid>

#include <curl/curl.h>

#include <memory>

namespace {

using qorhttp::CleanHeaderValue;

using CurlPtr = TqorCurlPtr;
using SlistPtr = TqorCurlSlistPtr;

void Append(SlistPtr& list, const QByteArray& line) { CurlSlistAppend(list, line); }

// Read position in a message that it only points to, so the byte array must outlive the transfer.
struct TReadState {
    const QByteArray* data;
    qsizetype pos = 0;
};

// Curl calls this repeatedly until it returns 0, which marks the end of the message. With a
// 100-byte message and room for 64 bytes, the calls return 64, 36 and 0.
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

void Log(const THttpMailLog& log, const QString& text, TqorLoggingType type)
{
    if (log)
        log(text, type);
    else
        AppLog(text, type);
}

// The address part of "Name <a@b>" or the text itself.
QString AddressOf(const QString& s)
{
    const QString t = CleanHeaderValue(s);
    // The last brackets count, so "A <x> <a@b>" gives a@b. Without a pair in the right order the
    // whole cleaned text is taken as the address.
    const int lt = t.lastIndexOf('<');
    const int gt = t.lastIndexOf('>');
    if (lt >= 0 && gt > lt)
        return t.mid(lt + 1, gt - lt - 1).trimmed();
    return t;
}

// Printable ASCII passes unchanged; any other text becomes base64 words joined by folded line
// breaks. A control character also forces the encoded form, where it is replaced by a space, so a
// line break in a subject cannot begin a new header line.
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
        // Both halves of a surrogate pair go into the same chunk, since neither half can be
        // converted to UTF-8 alone.
        if (ch.isHighSurrogate() && i + 1 < text.size())
            chunk += text[++i];
        // A chunk holds at most 41 bytes before its last character, which adds up to 4 in
        // well-formed text. 45 bytes give 60 base64 characters, and with the 12 of the frame 72,
        // under the limit of 75 for an encoded word.
        if (chunk.toUtf8().size() >= 42)
            flush();
    }
    flush();
    return out;
}

}  // namespace

RSmtpSettings SmtpSettingsFromXml(const TXmlSettingReader& setting)
{
    // Fields not read here keep their defaults: a 60 s limit, no trust file, the application log
    // and the port rule.
    RSmtpSettings s;
    s.smtp_host = setting(QStringLiteral("smtp_host")).trimmed();
    // User and password are not trimmed, so a blank at either end stays part of the login.
    s.smtp_user = setting(QStringLiteral("smtp_user"));
    s.smtp_pass = setting(QStringLiteral("smtp_pass"));
    s.smtp_port = setting(QStringLiteral("smtp_port")).trimmed().toInt();
    s.smtp_sender = setting(QStringLiteral("smtp_sender")).trimmed();
    return s;
}

namespace httpmail {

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
    // Sign, hours and minutes are formed separately from the absolute offset: -12600 s gives
    // "-0330".
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offs < 0 ? '-' : '+')
                             .arg(qAbs(offs) / 3600, 2, 10, QLatin1Char('0'))
                             .arg((qAbs(offs) % 3600) / 60, 2, 10, QLatin1Char('0'));
    // The C locale supplies the English day and month names that the Date header requires,
    // whatever language the workstation uses.
    const QString dateHdr = QLocale::c().toString(QDateTime::currentDateTime(),
                                                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss "))
                            + zone;
    // Everything after the first @ of the bare address becomes the right side of the Message-ID; a
    // sender without one gets localhost.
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
    // The lines are joined before encoding, so their breaks are part of the encoded body. MIME
    // allows 76 characters per base64 line: a body of 100 bytes gives 136 characters, sent as
    // lines of 76 and 60.
    const QByteArray b64 = bodyLines.join(QStringLiteral("\r\n")).toUtf8().toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 76)
        m += b64.mid(i, 76) + "\r\n";
    return m;
}

}  // namespace httpmail

int SendCustomerMail(const RSmtpSettings& customer, const QString& recipients, const QString& subject,
                     const QStringList& bodyLines)
{
    // Returns the failure code itself, so each check can log and leave in one statement. The
    // reason is cut to 512 characters.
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

    CurlGlobalInit();
    CurlPtr c(curl_easy_init());
    if (!c)
        return fail(QStringLiteral("curl_easy_init failed"));

    // The port rule: 465 TLS from the first byte, 587 STARTTLS required,
    // anything else STARTTLS whenever the server offers it.
    const int port = customer.smtp_port > 0 ? customer.smtp_port : 25;
    // A mode set explicitly wins; the port decides only for ByPort.
    TSmtpTls tls = customer.tls;
    if (tls == TSmtpTls::ByPort)
        tls = port == 465 ? TSmtpTls::Implicit : port == 587 ? TSmtpTls::StartTlsRequired : TSmtpTls::StartTlsIfOffered;
    QString hostPart = host;
    // A bare IPv6 address needs brackets, or its colons would be confused with the one before the
    // port.
    if (hostPart.contains(':') && !hostPart.startsWith('['))
        hostPart = '[' + hostPart + ']';
    const QString url = QStringLiteral("%1://%2:%3/%4")
                            .arg(tls == TSmtpTls::Implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"),
                                 hostPart)
                            .arg(port)
                            .arg(host);

    // Starts empty, so its first byte later shows whether curl left a detailed text; otherwise the
    // general text for the result code is used.
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray urlB = url.toUtf8();
    curl_easy_setopt(c.get(), CURLOPT_URL, urlB.constData());
    curl_easy_setopt(c.get(), CURLOPT_ERRORBUFFER, errbuf);
    // Keeps libcurl from using signals for its timeouts, which matters because mail is also sent
    // from reader threads.
    curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, long(customer.timeout_ms));
    // Connecting gets at most 30 s of the total: with the default of 60 s it is 30 s, with a limit
    // of 10 s it is 10 s.
    curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT_MS, long(qMin(customer.timeout_ms, 30000)));
    // With "try" libcurl upgrades whenever the server announces STARTTLS and
    // fails (never falls back to plain) when the certificate is not trusted.
    curl_easy_setopt(c.get(), CURLOPT_USE_SSL,
                     long(tls == TSmtpTls::StartTlsIfOffered ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    CurlApplyTrust(c.get(), customer.ca_file);

    const QByteArray user = customer.smtp_user.toUtf8();
    const QByteArray pass = customer.smtp_pass.toUtf8();
    // Without a user name no login is configured, and a password on its own is ignored.
    if (!customer.smtp_user.isEmpty()) {
        curl_easy_setopt(c.get(), CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c.get(), CURLOPT_PASSWORD, pass.constData());
    }
    // The envelope carries bare addresses in angle brackets, while the message headers keep the
    // display names.
    const QByteArray mailFrom = '<' + from.toUtf8() + '>';
    curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, mailFrom.constData());
    SlistPtr rcptList;
    for (const QString& r : rcpts)
        Append(rcptList, '<' + AddressOf(r).toUtf8() + '>');
    // Libcurl keeps only the pointer to this list, so it must not be freed before
    // curl_easy_perform returns.
    curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcptList.get());

    const QByteArray message = httpmail::BuildMailMessage(customer.smtp_sender, rcpts, subject, bodyLines);
    TReadState rs{&message, 0};
    curl_easy_setopt(c.get(), CURLOPT_READFUNCTION, &ReadFromByteArray);
    curl_easy_setopt(c.get(), CURLOPT_READDATA, &rs);
    // Upload mode makes curl send a mail from the read callback; the size set next must match what
    // the callback delivers.
    curl_easy_setopt(c.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));

    Log(customer.log, QStringLiteral("SendCustomerMail: %1:%2, příjemců %3, zpráva %4 B")
                          .arg(host).arg(port).arg(rcpts.size()).arg(message.size()),
        ltDebug);
    const CURLcode rc = curl_easy_perform(c.get());
    long code = 0;
    // Read before the result is tested, so a failure text can carry the server's last code; it
    // stays 0 when no reply came.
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
    return SendCustomerMail(customer, recipients, subject, qorhttp::BodyToLines(bodyText.toUtf8()));
}
