// The protocol-ready deliveries of the bar-code customer's demo: trip orders
// with numeric delivery notes and ten-digit trip order numbers, the box
// scans a storage-and-transport protocol derives its period from (start,
// stop and end scans) and the measured rows of the boxes over those trips,
// so an operator finds a delivery, prepares, archives, prints and reprints
// its protocol.
#include "demo_builder.h"

#include "core/db/u_dataset.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace {

void Run(QSqlDatabase db, const QString& sql, const TqorParams& params = {})
{
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, sql, params);
}

QVariant Scalar(QSqlDatabase db, const QString& sql, const TqorParams& params = {})
{
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, sql, params);
    return q.next() ? q.value(0) : QVariant();
}

}  // namespace

QStringList DemoBoxSerials(QSqlDatabase db, int customerId, int most)
{
    QStringList boxes;
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("SELECT object_sn FROM Object WHERE customer_id = :c AND object_type = :t "
                                          "ORDER BY object_id"),
                           {{QStringLiteral("c"), customerId}, {QStringLiteral("t"), QString::fromUtf8("Přepravní box")}});
    while ((most < 0 || boxes.size() < most) && q.next())
        boxes << q.value(0).toString();
    return boxes;
}

void FillDemoTransportProtocols(QSqlDatabase db, int customerId, const QDateTime& now)
{
    // Only the bar-code customer ships in transport boxes.
    if (customerId != 161)
        return;
    const QStringList boxes = DemoBoxSerials(db, customerId, 4);
    if (boxes.isEmpty())
        return;
    // Drivers' vehicles with each cooling kind.
    const char* const plates[4] = {"7B1 2001", "7B1 2002", "7B1 2003", "7B1 2004"};
    const char* const drivers[4] = {"Jan Novák", "Petr Veselý", "Karel Horák", "Marie Kolářová"};
    for (int i = 0; i < 4; ++i)
        Run(db, QStringLiteral("INSERT INTO pelx_ridic (ridic, spz, chlazeni) VALUES (:r, :s, :c)"),
            {{QStringLiteral("r"), QString::fromUtf8(drivers[i])},
             {QStringLiteral("s"), QString::fromLatin1(plates[i])},
             {QStringLiteral("c"), i + 1}});

    // The box messages are numbered on from the demo's others.
    int message = Scalar(db, QStringLiteral("SELECT MAX(message_id) FROM QORD_MESSAGE")).toInt();
    const QDate today = now.date();
    int n = 0;
    // Three days of deliveries, one per box and day: out at 8, 9, 10 and 11,
    // the start scanned 10 minutes later, a stop after 3 hours, the end scan
    // half an hour after the stop.
    for (int d = 3; d >= 1; --d) {
        const QDate day = today.addDays(-d);
        for (int i = 0; i < boxes.size(); ++i) {
            ++n;
            const qint64 pkj = 3000000000LL + day.year() % 100 * 1000000LL + n;
            const QString dok = QString::number(710000 + n);
            const QString ok = QStringLiteral("ARLI%1").arg(710000 + n);
            const QString err = QStringLiteral("CHYB%1").arg(710000 + n);
            const QDateTime route(day, QTime(8 + i, 0));
            Run(db,
                QStringLiteral("INSERT INTO PELX_PRIKAZ_JIZDY_BACKUP (prikaz_jizdy, ozn_dok, rok_dok, datum_trasy, trasa, "
                               "ridic, spz, object_sn, arli_ok, arli_chyba, pobocka) VALUES (:p, :d, :y, :t, :r, :dr, :s, "
                               ":b, :o, :e, :po)"),
                {{QStringLiteral("p"), pkj},
                 {QStringLiteral("d"), dok},
                 {QStringLiteral("y"), day.year()},
                 {QStringLiteral("t"), route},
                 {QStringLiteral("r"), QStringLiteral("OL%1").arg(i + 1)},
                 {QStringLiteral("dr"), QString::fromUtf8(drivers[i])},
                 {QStringLiteral("s"), QString::fromLatin1(plates[i])},
                 {QStringLiteral("b"), boxes.at(i)},
                 {QStringLiteral("o"), ok},
                 {QStringLiteral("e"), err},
                 {QStringLiteral("po"), QStringLiteral("Olomouc")}});
            const QDateTime start = route.addSecs(600), stop = route.addSecs(3 * 3600 + 600),
                            end = stop.addSecs(1800);
            // An end scan: "ZOL:5:", 15 characters of the delivery, then the
            // trip order in characters 22 to 35.
            const QString endCode = QStringLiteral("ZOL:5:%1PKJ:%2").arg(dok.rightJustified(15, u'0')).arg(pkj);
            const struct {
                QString Code;
                QDateTime At;
            } scans[3] = {{QStringLiteral("PKJ:%1").arg(pkj), start}, {ok, stop}, {endCode, end}};
            // The dispatch's own message to the box before the trip (no scan:
            // type 0), as the messages page lists them by their sender.
            Run(db,
                QStringLiteral("INSERT INTO QORD_MESSAGE (message_id, source, destination, message_type, send, inserted, "
                               "message, reply, status) VALUES (:m, :s, :d, 0, :t, :t, :x, :r, 1)"),
                {{QStringLiteral("m"), ++message},
                 {QStringLiteral("s"), QStringLiteral("161000")},
                 {QStringLiteral("d"), boxes.at(i)},
                 {QStringLiteral("t"), route.addSecs(-1800)},
                 {QStringLiteral("x"), QString::fromUtf8("Příkaz k jízdě %1, dodací list %2").arg(pkj).arg(dok)},
                 {QStringLiteral("r"), QStringLiteral("OK")}});
            for (const auto& s : scans)
                Run(db,
                    QStringLiteral("INSERT INTO QORD_MESSAGE (message_id, source, destination, barcode, message_type, "
                                   "send, inserted, status) VALUES (:m, :s, :d, :c, 1, :t, :i, 1)"),
                    {{QStringLiteral("m"), ++message},
                     {QStringLiteral("s"), boxes.at(i)},
                     {QStringLiteral("d"), QStringLiteral("161000")},
                     {QStringLiteral("c"), s.Code},
                     {QStringLiteral("t"), s.At},
                     {QStringLiteral("i"), s.At.addSecs(5)}});
            // The customer-value copy of the box's rows over the trip: inside
            // (INT) and outside (EXT*) as recorded, a second outside sensor
            // (EXT) and a second inside one (INT*) beside them.
            Run(db,
                QStringLiteral("INSERT INTO ObjectDataUserC (customer_id, object_id, object_sn, time_object, objectstate, "
                               "savereason, lock, value0, state0, value1, state1, value2, state2, value3, state3, value4, "
                               "state4, value5, state5) SELECT customer_id, object_id, object_sn, time_object, objectstate, "
                               "savereason, :unlocked, value0, 1, value1, 1, 0, 1, value1 + 0.7, 1, value0 + 0.3, 1, 0, 1 "
                               "FROM ObjectDataUser WHERE object_sn = :sn AND time_object >= :a AND time_object <= :b"),
                {{QStringLiteral("unlocked"), false},
                 {QStringLiteral("sn"), boxes.at(i)},
                 {QStringLiteral("a"), route},
                 {QStringLiteral("b"), end.addSecs(3600)}});
        }
    }
}
