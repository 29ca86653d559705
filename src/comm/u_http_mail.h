#pragma once
// Customer e-mail over libcurl, with the program's HTTP routines beside it
// (core/net/u_http.h). Every routine is synchronous, uses its own client
// handle and frees it before returning, so it may be called from the main
// thread and from reader threads alike.
//
// Success means the server's 250 after the message.

#include "core/base/u_global_constant.h"
#include "core/net/u_http.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A log sink; defaults to the application log.
using THttpMailLog = std::function<void(const QString& text, TqorLoggingType type)>;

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
    // Optional per-call trust file; empty = SetHttpCaFile / system store.
    QString ca_file;
    // Where failures are logged ("EXC:" lines); empty = the application log.
    THttpMailLog log;
    // The protection; only tests choose another than the port rule.
    TSmtpTls tls = TSmtpTls::ByPort;
};

// Reads the settings above by their XML setting names through `setting`
// (for a customer: its XML settings' AsString); a port that is not a number
// counts as 0.
RSmtpSettings SmtpSettingsFromXml(const TXmlSettingReader& setting);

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

// The recipients of a ";"-separated list, trimmed, empty fields skipped.
QStringList SplitRecipients(const QString& recipients);

// The complete RFC 5322 message that SendCustomerMail transmits.
QByteArray BuildMailMessage(const QString& sender, const QStringList& recipients,
                            const QString& subject, const QStringList& bodyLines);

}  // namespace httpmail
