#pragma once
// Plain HTTP requests and customer e-mail over libcurl. Every routine is
// synchronous, uses its own client handle and frees it before returning, so
// it may be called from the main thread and from reader threads alike.
//
// Success means the peer accepted the request: an HTTP status 2xx, or for
// e-mail the server's 250 after the message. Request and answer bodies are
// never written to files; only their sizes are logged.

#include "core/base/u_global_constant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A log sink; defaults to the application log.
using THttpMailLog = std::function<void(const QString& text, TqorLoggingType type)>;

// Certificates of TLS peers are always checked. An empty CA file means the
// system's trust store; a file replaces it (a site with its own CA, tests).
void SetHttpMailCaFile(const QString& caFile);
QString HttpMailCaFile();

// How a mail exchange is protected. ByPort is the customer's rule: 465 TLS
// from the first byte, 587 STARTTLS required, any other port STARTTLS
// whenever the server offers it (plain only when it offers no TLS).
// Certificates are checked in every TLS mode.
enum class TSmtpTls { ByPort, Implicit, StartTlsRequired, StartTlsIfOffered };

// The SMTP settings of a customer (its XML settings of the same names).
struct RSmtpSettings {
    QString smtp_host;
    QString smtp_user;
    QString smtp_pass;
    int smtp_port = 25;
    QString smtp_sender;
    // Whole-exchange limit; a silent server ends in a failure, never a hang.
    int timeout_ms = 60000;
    // Optional per-call trust file; empty = SetHttpMailCaFile / system store.
    QString ca_file;
    // Where failures are logged ("EXC:" lines); empty = the application log.
    THttpMailLog log;
    // The protection; only tests choose another than the port rule.
    TSmtpTls tls = TSmtpTls::ByPort;
};

// The customer's HTTP proxy (XML settings web_proxy_host, web_proxy_port,
// web_proxy_user, web_proxy_pass). An empty host means a direct connection.
struct RProxySettings {
    QString web_proxy_host;
    int web_proxy_port = 0;
    QString web_proxy_user;
    QString web_proxy_pass;
};

// Reads the settings above by their XML setting names through `setting`
// (for a customer: its XML settings' AsString); a port that is not a number
// counts as 0.
using TXmlSettingReader = std::function<QString(const QString& name)>;
RSmtpSettings SmtpSettingsFromXml(const TXmlSettingReader& setting);
RProxySettings ProxySettingsFromXml(const TXmlSettingReader& setting);

// POSTs a ZIP as multipart/form-data (parts "do"="uploadForm-submit" and the
// file part fieldName/fileName, Content-Type Application/zip), 10 s limit.
bool HttpUploadZipMultipart(const QString& URL, const QString& fieldName, const QString& fileName,
                            const QString& proxyHost, int proxyPort, QStringList& responseLines,
                            const QByteArray& zip);

// GET with a 10 s limit through the proxy (empty host / port 0: direct); the
// body goes into responseLines, one entry per line.
bool HttpGetTextViaProxy(const QString& URL, QStringList& responseLines, const QString& proxyHost,
                         int proxyPort);

// GET through the customer's proxy (with its user and password), 5 s limit.
// resultCode and resultText get the HTTP status and its reason phrase (0 and
// the transport's error text when no answer came); responseLines get the body
// whatever the status.
bool HttpGetViaCustomerProxy(const RProxySettings& customer, const QString& URL, int& resultCode,
                             QStringList& responseLines, QString& resultText);

// POSTs bodyText (Latin-1 bytes) as application/x-www-form-urlencoded; the
// answer's body is copied into response on success.
bool HttpPostUrlEncoded(const QString& URL, const QString& bodyText, QByteArray& response,
                        const QString& proxyHost, int proxyPort, int timeoutMs = 10000);

// The multipart form post of the customer web client: every "name=value" line
// becomes a UTF-8 form part; a line "@name=file" becomes the file part
// carrying data as text/plain. 10 s limit; proxy used when host and port are
// not empty.
bool HttpPostTextFileProxy2(const QString& URL, const QStringList& fieldValues,
                            const QString& proxyPort, const QString& proxyHost,
                            QStringList& resultLines, const QByteArray& data);

// Sends an HTML e-mail (utf-8) with the customer's SMTP settings: port 587
// STARTTLS, 465 implicit TLS, any other port (0: 25) STARTTLS when the server
// offers it, else plain; a login never goes out in clear to a server that
// offers TLS.
// Recipients are separated by ";"; empty fields are skipped. 0 on success,
// -999 on any failure (logged as "EXC:" + the reason).
int SendCustomerMail(const RSmtpSettings& customer, const QString& recipients, const QString& subject,
                     const QStringList& bodyLines);

// Splits bodyText into lines and calls SendCustomerMail.
int SendCustomerMailText(const RSmtpSettings& customer, const QString& recipients,
                         const QString& subject, const QString& bodyText);

// Helpers shared with tests and other senders.
namespace httpmail {

// "XXXXXXXX_Synapse_boundary" with 8 random upper-case hex digits.
QString NewMultipartBoundary();

// The multipart body of HttpUploadZipMultipart for the given boundary.
QByteArray BuildZipUploadBody(const QString& boundary, const QString& fieldName,
                              const QString& fileName, const QByteArray& zip);

// The recipients of a ";"-separated list, trimmed, empty fields skipped.
QStringList SplitRecipients(const QString& recipients);

// The complete RFC 5322 message that SendCustomerMail transmits.
QByteArray BuildMailMessage(const QString& sender, const QStringList& recipients,
                            const QString& subject, const QStringList& bodyLines);

// Text lines as a string list loads them: CR LF, LF or CR end a line, and a
// final line ending adds no empty line.
QStringList BodyToLines(const QByteArray& body);

}  // namespace httpmail
