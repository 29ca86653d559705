// A year of journal entries (200,000 rows) loaded by the journal browser's
// "Vybrat data" over 366 days until its grid is ready, beside the floor: a
// bare forward scan of the same stored columns of the same rows through the
// engine's own C API (sqlite3; libpq). SQLite always, PostgreSQL where
// TAVRIN_TEST_PG_HOST names a server. Target: within 2x of the scan.
#include "bench_memory.h"
#include "admin/fm_journal.h"
#include "admin/fm_object_journal_add.h"
#include "core/data/dm_main.h"
#include "core/db/u_schema.h"
#include "core/util/u_general_utils.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDateEdit>
#include <QTimeEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Seeds one journal table per engine and times two readers of it in turn: the journal window and a
// plain scan through the C API. main opens a database, lets Seed fill it, then hands Measure the
// Qt connection name and a scan callback. Measure passes that name on through TBenchCustomer, so
// the window works on the seeded connection. The seeded timestamps, the window's date fields and
// the scans' bounds all derive from kFrom and kTo, and a difference in row counts is reported
// because the two times would then not be comparable.
constexpr int kRows = 200000;
// 2024 is a leap year, so 366 days back from 31 December 2024 23:00 gives 31 December 2023 23:00.
const QDateTime kTo(QDate(2024, 12, 31), QTime(23, 0));
const QDateTime kFrom = kTo.addDays(-366);
// Both scans read these columns by position into rows of kColumnCount strings, so a name added or
// dropped here needs the same change in that count.
const char* const kColumns = "journal_id, customer_id, object_id, element_id, datalogger_id, modul_id, sensor_id, "
                             "user_id, client_id, location_id, journal_type, message_type, timestamp_created, "
                             "time_id_created, time_id_changed, message_short, message_long";
constexpr int kColumnCount = 17;

// Stands in for a signed-in customer with fixed answers. Customer, client and user are all 1, ids
// that Seed writes, and the connection name alone decides which engine is read. The setters ignore
// their argument and the lists stay empty.
class TBenchCustomer : public IqorActualCustomer {
public:
    explicit TBenchCustomer(QString conn) : FConn(std::move(conn)) {}
    int CustomerId() const override { return 1; }
    QString CustomerName() const override { return QStringLiteral("Bench"); }
    QString DatabaseName() const override { return QStringLiteral("bench"); }
    QString RemoteConnectionName() const override { return FConn; }
    int ClientId() const override { return 1; }
    int UserID() const override { return 1; }
    void SetUserID(int) override {}
    QString UserFullname() const override { return {}; }
    void SetUserFullname(const QString&) override {}
    std::vector<TqorLocationBase*> LocationList() const override { return {}; }
    std::vector<TqorDatalogger*> DataloggerList() const override { return {}; }

private:
    QString FConn;
};


// Creates the schema, then the parent rows, then the journal rows that refer to them. Returns
// false when a journal insert or the commit fails.
bool Seed(QSqlDatabase db)
{
    TqorSchema::Create(db);
    QSqlQuery q(db);
    // One transaction spans all the inserts; otherwise each of the 200,000 rows would be committed
    // on its own.
    db.transaction();
    for (int l = 1; l <= 5; ++l)
        q.exec(QStringLiteral("INSERT INTO Location (location_id, customer_id, name) VALUES (%1, 1, 'Lokalita %1')")
                   .arg(l));
    for (int o = 1; o <= 50; ++o)
        q.exec(QStringLiteral("INSERT INTO Object (object_id, customer_id, object_sn, number, name) VALUES "
                              "(%1, 1, 'SN%1', '%1', 'Objekt %1')")
                   .arg(o));
    for (int u = 1; u <= 10; ++u)
        q.exec(QStringLiteral("INSERT INTO nUSERS (user_id, customer_id, first_name, last_name, title1, title2) "
                              "VALUES (%1, 1, 'Jan', 'Novák %1', 'Ing.', '')")
                   .arg(u));
    q.exec(QStringLiteral("INSERT INTO Client (client_id, customer_id, name_pc) VALUES (1, 1, 'VELIN')"));
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO Journal (journal_id, customer_id, object_id, location_id, user_id, "
                               "client_id, journal_type, message_type, timestamp_created, time_id_created, "
                               "time_id_changed, message_short, message_long) VALUES (?, 1, ?, ?, ?, 1, ?, ?, ?, 0, 0, "
                               "?, ?)"));
    // Must be 64-bit: 366 days are 31,622,400 s, and multiplied by a row number near 200,000 that
    // reaches about 6.3e12, far beyond an int.
    const qint64 span = kFrom.secsTo(kTo);
    for (int i = 0; i < kRows; ++i) {
        // The remainders keep every reference within the seeded parents: objects 1 to 50,
        // locations 1 to 5, users 1 to 10. Row i = 49 gets object 50, location 1 and user 10.
        const int o = 1 + i % 50;
        // Values are bound by position, so these nine calls must keep the order of the question
        // marks; the literals in the statement take no binding.
        ins.addBindValue(i + 1);
        ins.addBindValue(o);
        ins.addBindValue(1 + o % 5);
        ins.addBindValue(1 + i % 10);
        ins.addBindValue(i % 3 == 0 ? 10 : 4);
        ins.addBindValue(i % 8);
        // Spreads the rows evenly, about 158 s apart, and strictly inside the period: the first
        // lies 1 s after kFrom, the last (i = 199,999) 31,622,242 s after it, 158 s before kTo.
        ins.addBindValue(kFrom.addSecs(span * i / kRows + 1));
        ins.addBindValue(QStringLiteral("Alarm max objektu %1").arg(o));
        ins.addBindValue(QStringLiteral("Teplota překročila mez alarmu; obsluha byla upozorněna."));
        if (!ins.exec()) {
            std::fprintf(stderr, "seed: %s\n", qPrintable(ins.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

// The floor: every stored column of the rows, read forward into memory.
int ScanSqlite(sqlite3* h)
{
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT ") + kColumns
                            + " FROM Journal WHERE customer_id = 1 AND timestamp_created >= ? AND "
                              "timestamp_created <= ? ORDER BY timestamp_created, journal_id";
    sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
    // Qt's SQLite driver writes a bound QDateTime as ISO text with milliseconds; the bounds take
    // the same form because SQLite compares them as text.
    const QByteArray from = kFrom.toString(Qt::ISODateWithMs).toUtf8(), to = kTo.toString(Qt::ISODateWithMs).toUtf8();
    sqlite3_bind_text(st, 1, from.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, to.constData(), -1, SQLITE_TRANSIENT);
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> r(kColumnCount);
        // The text pointer is valid only until the next step, so each value is copied. A NULL
        // column yields a null pointer and leaves its string empty.
        for (int c = 0; c < kColumnCount; ++c)
            if (const unsigned char* t = sqlite3_column_text(st, c))
                r[size_t(c)] = reinterpret_cast<const char*>(t);
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return int(rows.size());
}

int ScanPg(PGconn* c)
{
    const std::string sql = std::string("SELECT ") + kColumns
                            + " FROM Journal WHERE customer_id = 1 AND timestamp_created >= $1 AND "
                              "timestamp_created <= $2 ORDER BY timestamp_created, journal_id";
    // Whole seconds are enough here, as both bounds fall on a full hour.
    const QByteArray from = kFrom.toString(Qt::ISODate).toUtf8(), to = kTo.toString(Qt::ISODate).toUtf8();
    const char* values[2] = {from.constData(), to.constData()};
    // Parameter types are left to the server and results come as text (the last 0). The call
    // returns only when the complete result is in client memory.
    PGresult* r = PQexecParams(c, sql.c_str(), 2, nullptr, values, nullptr, nullptr, 0);
    // A failed query has no tuples, so it gives 0 here and shows up as a count difference in
    // Measure.
    const int n = PQntuples(r);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> row(kColumnCount);
        // The stored length saves a search for the terminator; a NULL column has length 0 and
        // becomes an empty string.
        for (int k = 0; k < kColumnCount; ++k)
            row[size_t(k)].assign(PQgetvalue(r, i, k), size_t(PQgetlength(r, i, k)));
        rows.push_back(std::move(row));
    }
    // The value pointers belong to the result, so it may be cleared only after the last row is
    // copied.
    PQclear(r);
    return n;
}

struct Result {
    // Best times in milliseconds. The huge start value guarantees that the first measurement
    // replaces it.
    double window = 1e18, floor = 1e18;
    int rows = 0;
};

// Runs three rounds of window and scan by turns and keeps the fastest time of each, so a slow
// first round with cold caches does not decide the ratio. conn and scan must lead to the same
// data.
Result Measure(const QString& conn, const std::function<int()>& scan)
{
    TMainDataModule dm;
    // Messages go to stderr and are answered with OK at once, so no dialog can hold up the run.
    dm.ShowMessage = [](const QString& t, TMessageDialogType, TMessageButtons, int) {
        std::fprintf(stderr, "%s\n", qPrintable(t));
        return int(mrOk);
    };
    TBenchCustomer customer(conn);
    dm.CustomerChange(&customer);
    Result res;
    for (int round = 0; round < 3; ++round) {
        {
            // A new window each round, destroyed at the end of this block, so no round finds a
            // grid already filled and the scan runs without the window alive.
            TfrmJournal w(&dm, nullptr, nullptr);
            w.dtDF->setDate(kFrom.date());
            w.dtTF->setTime(kFrom.time());
            w.dtDT->setDate(kTo.date());
            w.dtTT->setTime(kTo.time());
            QElapsedTimer t;
            t.start();
            w.aLoadDataExecute();
            // Work that the load has posted to the event loop belongs to the measured time, so it
            // is run before the clock is read.
            QCoreApplication::processEvents();
            res.rows = w.GridModel()->rowCount();
            res.window = std::min(res.window, t.nsecsElapsed() / 1e6);
            // Pictures for a person: TAVRIN_JOURNAL_PNG=<folder>.
            const QString shots = qEnvironmentVariable("TAVRIN_JOURNAL_PNG");
            // Comes after the clock was read, so drawing and saving the pictures adds nothing to
            // this round's window time.
            if (round == 0 && !shots.isEmpty()) {
                w.show();
                w.grJournal->setCurrentIndex(w.GridModel()->index(3, 0));
                QCoreApplication::processEvents();
                w.grab().save(shots + QStringLiteral("/journal_year.png"));
                TfmObjectJournalAdd add(&dm, nullptr, nullptr, &w);
                add.SetJournalMode(3);
                add.show();
                QCoreApplication::processEvents();
                add.grab().save(shots + QStringLiteral("/journal_add.png"));
            }
        }
        QElapsedTimer t;
        t.start();
        // The scan's local rows are freed before it returns, so the time covers query, copying and
        // release.
        const int n = scan();
        res.floor = std::min(res.floor, t.nsecsElapsed() / 1e6);
        if (n != res.rows)
            std::fprintf(stderr, "row counts differ: window %d, scan %d\n", res.rows, n);
    }
    return res;
}

}  // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();  // as the program does
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("%-12s %20s %16s %7s %8s\n", "engine", "Vybrat data [ms]", "bare scan [ms]", "ratio", "rows");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_journal_lite"));
        const QString file = dir.filePath(QStringLiteral("journal.sqlite"));
        db.setDatabaseName(file);
        // Seed runs only on an open database. Failure here ends the program with code 1, whereas a
        // PostgreSQL failure is only reported.
        if (!db.open() || !Seed(db))
            return 1;
        sqlite3* h = nullptr;
        // A second, read-only handle on the same file; it sees the rows because Seed has committed
        // them.
        sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        const Result r = Measure(QStringLiteral("bench_journal_lite"), [h] { return ScanSqlite(h); });
        // A ratio of exactly 2 still counts as ok. 150 ms against 100 ms prints 1.50; going over
        // changes the text, not the exit code.
        std::printf("%-12s %20.1f %16.1f %7.2f %8d %s\n", "SQLite", r.window, r.floor, r.window / r.floor, r.rows,
                    r.window / r.floor <= 2 ? "ok" : "OVER 2x");
        sqlite3_close(h);
    }
    const QByteArray host = qgetenv("TAVRIN_TEST_PG_HOST");
    if (!host.isEmpty()) {
        const QString port = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PORT"));
        const QString user = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_USER"));
        const QString pass = QString::fromLocal8Bit(qgetenv("TAVRIN_TEST_PG_PASSWORD"));
        const QString name = QStringLiteral("tavrin_bench_journal");
        // Registers the connection under its name, so it stays open after the local handle is gone
        // and later code fetches it by that name.
        auto open = [&](const QString& conn, const QString& database) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
            db.setHostName(QString::fromLocal8Bit(host));
            db.setPort(port.toInt());
            db.setUserName(user);
            db.setPassword(pass);
            db.setDatabaseName(database);
            return db.open();
        };
        // PostgreSQL cannot drop or create a database from within itself, so this goes through the
        // maintenance database. An identifier cannot be a bound parameter, hence the text
        // substitution.
        if (open(QStringLiteral("bench_journal_admin"), QStringLiteral("postgres"))) {
            QSqlQuery q(QSqlDatabase::database(QStringLiteral("bench_journal_admin")));
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
            q.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
        }
        // Must follow the block above: the query and its handle are gone by now, and Qt warns when
        // a connection is removed while still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("bench_journal_admin"));
        if (open(QStringLiteral("bench_journal_pg"), name)
            && Seed(QSqlDatabase::database(QStringLiteral("bench_journal_pg")))) {
            // The variant stores a PGconn*, and data() points at that stored pointer, hence the
            // double indirection. The driver owns the session, so it is not closed here; window
            // and scan share it by turns.
            const QVariant hv = QSqlDatabase::database(QStringLiteral("bench_journal_pg")).driver()->handle();
            PGconn* c = *static_cast<PGconn* const*>(hv.data());
            const Result r = Measure(QStringLiteral("bench_journal_pg"), [c] { return ScanPg(c); });
            std::printf("%-12s %20.1f %16.1f %7.2f %8d %s\n", "PostgreSQL", r.window, r.floor, r.window / r.floor,
                        r.rows, r.window / r.floor <= 2 ? "ok" : "OVER 2x");
        } else {
            std::fprintf(stderr, "PostgreSQL could not be seeded\n");
        }
    } else {
        std::fprintf(stderr, "PostgreSQL skipped: TAVRIN_TEST_PG_HOST is not set\n");
    }
    // VmHWM is the kernel's high-water mark for resident memory in kB, so the figure covers the
    // whole run, seeding included.
    std::printf("peak memory of the process: %.1f MB\n", RssKb("VmHWM:") / 1024.0);
    return 0;
}
