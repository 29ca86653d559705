// The customer editor's test buttons: a test e-mail and the internet test,
// both with the customer's stored settings; and the proxy taken from the
// system.
#include "admin/fm_customeredit.h"

#include "comm/u_http_mail.h"
#include "core/model/u_qor_customer.h"
#include "core/net/u_http.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/u_general_utils.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The customer's stored settings: what the peers read, not unsaved edits.
TXmlSettingReader StoredSettings(const TqorCustomer* customer)
{
    // The returned reader keeps the bare customer pointer, so it must not be used after the
    // customer is gone. A missing customer, a customer without an XML record and an unknown name
    // each read as an empty string.
    return [customer](const QString& name) {
        const TqorXmlRecord* xml = customer ? customer->XmlFields() : nullptr;
        const TqorXMLField* f = xml ? xml->GetFieldByName(name) : nullptr;
        return f ? f->AsString() : QString();
    };
}

class TWaitCursor {
public:
    // Qt stacks override cursors, so this push needs exactly one pop; the destructor gives it,
    // also when the guarded call throws.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void TfrmCustomerEdit::aSendMailExecute()
{
    const QString to = findChild<QLineEdit*>(QStringLiteral("edMailTo"))->text();
    const QString subject = findChild<QLineEdit*>(QStringLiteral("edMailSubject"))->text();
    int result;
    {
        // The block ends before the result is shown, so the message does not appear under the wait
        // cursor.
        TWaitCursor wait;
        result = SendCustomerMailText(SmtpSettingsFromXml(StoredSettings(FCustomer)), to, subject,
                                      memoMail->toPlainText());
    }
    if (result == 0)
        Plain(QString::fromUtf8("Email byl úspěšně odeslán "));
    else
        Plain(QString::fromUtf8(" Email nelze odeslat, chyba č.:") + QString::number(result));
}

void TfrmCustomerEdit::aInternetTestExecute()
{
    memoWebLog->appendPlainText(QString::fromUtf8("Připojování k HTTP serveru ..."));
    int code = 0;
    QStringList lines;
    QString status;
    bool ok;
    {
        TWaitCursor wait;
        ok = HttpGetViaCustomerProxy(ProxySettingsFromXml(StoredSettings(FCustomer)),
                                     ServiceHttpBase + QStringLiteral("/zorvik/boximport/"), code, lines, status);
    }
    if (!ok)
        memoWebLog->appendPlainText(QStringLiteral("Chyba: ") + QString::number(code) + u'-' + status);
    else if (lines.join(u'\n').startsWith(QLatin1String("OK|")))
        memoWebLog->appendPlainText(QString::fromUtf8("Připojení k internetu je funkční."));
}

void TfrmCustomerEdit::aProxyExecute()
{
    QString host;
    int port = 0;
    // host and port start as empty and 0, which is what the fields get if the call leaves them
    // alone.
    GetIEProxyHostPort(QStringLiteral("http"), host, port);
    findChild<QLineEdit*>(QStringLiteral("edProxyHost"))->setText(host);
    // Port 0 stands for no port and leaves the field empty instead of showing "0".
    findChild<QLineEdit*>(QStringLiteral("edProxyPort"))->setText(port ? QString::number(port) : QString());
}
