// The main data module's exchanges with the maker's service API: the queue
// of measured validation data and its upload, and service requests.

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/db/u_sql_dialect.h"
#include "core/util/u_general_utils.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <pugixml.hpp>

namespace {

const QString kQueueTable = QStringLiteral("cv_object_measured_validation");
const QString kUploadPath = QStringLiteral("/zorvik/api3/loadvaldata");
const QString kServiceRequestPath = QStringLiteral("/zorvik/api3/servicerequest");
const QString kAccepted = QStringLiteral("{\"response\":\"OK\"}");
const QString kRefused = QStringLiteral("{\"response\":-1}");

// The static is built on first use and then shared by the whole process. Until a transport with an
// HttpPost has been set, neither sender below posts anything.
TqorServiceApiTransport& Transport()
{
    static TqorServiceApiTransport t;
    return t;
}

} // namespace

void SetServiceApiTransport(const TqorServiceApiTransport& transport) { Transport() = transport; }
const TqorServiceApiTransport& ServiceApiTransport() { return Transport(); }

// Builds the base address that the upload paths are appended to. The host comes from the value
// attribute of xml/application/ServiceApiServer; when the name is empty, the file does not load or
// the value is blank, the built-in host stays.
QString ServiceApiBaseUrl(const QString& configFileName)
{
    QString host = QStringLiteral("services.tavrin.cz");
    pugi::xml_document doc;
    if (!configFileName.isEmpty() && doc.load_file(QFile::encodeName(configFileName).constData()))
        for (pugi::xml_node n : doc.child("xml").child("application").children())
            if (qstricmp(n.name(), "ServiceApiServer") == 0) {
                const QString v = QString::fromUtf8(n.attribute("value").value()).trimmed();
                if (!v.isEmpty())
                    host = v;
                break;
            }
    return QStringLiteral("https://") + host;
}

// Without a current customer the result is empty, so the senders hand the transport an empty proxy
// host and port.
QString TMainDataModule::ProxySetting(const QString& name) const
{
    return ActualCustomer ? ActualCustomer->XmlSetting(name).trimmed() : QString();
}

// Creates the upload queue on demand. A name other than the queue's, compared with case, is
// ignored, and an existing table is left as it is.
void TMainDataModule::CheckTables(const QString& aTableName)
{
    if (aTableName != kQueueTable)
        return;
    const QSqlDatabase db = CustomerDb();
    if (TqorSqlDialect::TableExists(db, kQueueTable))
        return;
    // A statement without values (PostgreSQL prepares no DDL).
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TABLE cv_object_measured_validation (object_sn VARCHAR(6), inserted_at TIMESTAMP, "
                               "inserted_by VARCHAR(30), hash VARCHAR(40), data TEXT, send_at TIMESTAMP)")))
        throw EqorDatabaseError(q.lastError().text());
}

// Puts one measurement into the queue. The NULL in send_at is what marks it as waiting, because
// SendValidationData selects on exactly that.
void TMainDataModule::AddValidationData(const QString& aObject_sn, const QString& hash, const QString& sStream)
{
    QSqlQuery q(CustomerDb());
    TqorDataSet::ExecQuery(q,
        QStringLiteral("INSERT INTO cv_object_measured_validation (object_sn, inserted_at, inserted_by, hash, data, "
                       "send_at) VALUES (:OBJECT_SN, :INSERTED_AT, :INSERTED_BY, :HASH, :DATA, NULL)"),
        TqorParams{{QStringLiteral("OBJECT_SN"), aObject_sn},
                   {QStringLiteral("INSERTED_AT"), Now()},
                   {QStringLiteral("INSERTED_BY"), QStringLiteral("")},
                   {QStringLiteral("HASH"), hash},
                   {QStringLiteral("DATA"), sStream}});
}

// Uploads the waiting rows, oldest first, one request per row. Returns the number accepted, 0 for
// an empty queue and -1 when nothing could be sent or at least one row failed. With three rows,
// two accepted and one undelivered, the result is -1, though the two are already stamped as sent.
int TMainDataModule::SendValidationData()
{
    const QSqlDatabase db = CustomerDb();
    QSqlQuery sel(db);
    sel.setForwardOnly(true);
    TqorDataSet::ExecQuery(sel,
        QStringLiteral("SELECT object_sn, inserted_at, hash, data FROM cv_object_measured_validation "
                       "WHERE send_at IS NULL ORDER BY inserted_at"),
        TqorParams());
    struct RQueued {
        QVariant object_sn, inserted_at, hash;
        QString data;
    };
    // The whole queue is copied and the select finished before the loop, so no cursor is open on
    // the table while its rows are being updated.
    std::vector<RQueued> queue;
    while (sel.next())
        queue.push_back({sel.value(0), sel.value(1), sel.value(2), sel.value(3).toString()});
    sel.finish();
    if (queue.empty())
        return 0;
    // Checked only after the queue is known to hold rows, so an installation without the service
    // logs no error while there is nothing to send.
    if (FServiceApiKey.isEmpty() || !Transport().HttpPost) {
        AppLog(QStringLiteral("Validační data: služba není nastavena, nic neodesláno"), ltError);
        return -1;
    }

    const QString url = ServiceApiBase + kUploadPath;
    const QString proxyHost = ProxySetting(QStringLiteral("web_proxy_host"));
    const QString proxyPort = ProxySetting(QStringLiteral("web_proxy_port"));
    int accepted = 0;
    bool failed = false;
    for (const RQueued& row : queue) {
        const QStringList fields{QStringLiteral("@data=soubor"),
                                 QStringLiteral("id=") + row.object_sn.toString(),
                                 QStringLiteral("hash=") + row.hash.toString(),
                                 QStringLiteral("pc=") + GetComputerNameText(),
                                 QStringLiteral("key=") + FServiceApiKey};
        QStringList answer;
        // The port goes before the host in this call. The measured data travels as the last
        // argument, in UTF-8, and not among the fields.
        const bool answered = Transport().HttpPost(url, fields, proxyPort, proxyHost, answer, row.data.toUtf8());
        if (!answered) {
            // Not delivered: the row stays queued for the next upload.
            failed = true;
            AppLog(QStringLiteral("Validační data objektu %1 nebyla předána").arg(row.object_sn.toString()), ltError);
            continue;
        }
        // Only the first line of the answer is compared, and it must equal kAccepted exactly. An
        // empty answer adds nothing to the count and does not set failed.
        if (!answer.isEmpty()) {
            if (answer.first() == kAccepted)
                ++accepted;
            else
                failed = true;
        }
        // Reached for each row the service answered, whatever the answer was, so such a row is not
        // offered again. Only an undelivered row keeps its NULL.
        QSqlQuery upd(db);
        TqorDataSet::ExecQuery(upd,
            QStringLiteral("UPDATE cv_object_measured_validation SET send_at = :SEND_AT WHERE send_at IS NULL "
                           "AND object_sn = :OBJECT_SN AND inserted_at = :INSERTED_AT AND hash = :HASH"),
            TqorParams{{QStringLiteral("SEND_AT"), Now()},
                       {QStringLiteral("OBJECT_SN"), row.object_sn},
                       {QStringLiteral("INSERTED_AT"), row.inserted_at},
                       {QStringLiteral("HASH"), row.hash}});
    }
    return failed ? -1 : accepted;
}

// Posts one request straight away and returns 1 or -1. Nothing is stored here, so after -1 the
// caller still has to keep the text if it is to be sent again.
int TMainDataModule::SendServiceRequestData(const QString& ID, const QString& aPopis, const QString& aText,
                                            int inserted_by, const QDateTime&)
{
    if (FServiceApiKey.isEmpty() || FServiceRequestToken.isEmpty() || !Transport().HttpPost) {
        AppLog(QStringLiteral("Servisní požadavek: služba není nastavena, nic neodesláno"), ltError);
        return -1;
    }
    const QStringList fields{QStringLiteral("id=") + ID,
                             QStringLiteral("popis=") + aPopis,
                             QStringLiteral("detail=") + aText,
                             QStringLiteral("inserted_by=") + QString::number(inserted_by),
                             QStringLiteral("inserted_at=") + Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             QStringLiteral("hash=") + FServiceRequestToken,
                             QStringLiteral("key=") + FServiceApiKey};
    QStringList answer;
    const bool answered = Transport().HttpPost(ServiceApiBase + kServiceRequestPath, fields,
                                               ProxySetting(QStringLiteral("web_proxy_port")),
                                               ProxySetting(QStringLiteral("web_proxy_host")), answer, QByteArray());
    // Refusal is recognised by the exact text of kRefused in the first line; other non-empty
    // answers count as success.
    if (!answered || answer.isEmpty() || answer.first() == kRefused)
        return -1;
    return 1;
}
