// Remote change requests of the logger: siren requests and switching of the
// logger's objects, filed as rows of ChangeHandling and performed here once.
#include "comm/qor_dlr_zelk2123.h"

#include "comm/u_comm_rules.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_model_env.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>

#include <map>
#include <mutex>

namespace {

// SQLite sessions of one process: readers of the same logger take turns.
std::mutex gChangeLocksLock;  // guards gChangeLocks
// One mutex per customer and logger pair. Entries are added on first use and not erased here, so a
// reference handed out by ChangeLockOf stays valid after gChangeLocksLock is released.
std::map<std::pair<int, int>, std::unique_ptr<std::mutex>> gChangeLocks;

// Finds or creates the mutex of one logger and returns it unlocked. The guard covers only the map
// lookup, so a reader holding one logger's mutex does not hold up a reader asking for another's.
std::mutex& ChangeLockOf(int customer_id, int datalogger_id)
{
    std::lock_guard<std::mutex> g(gChangeLocksLock);
    // operator[] inserts an empty pointer for a new key, which is why the null test has to follow
    // before the reference is used.
    auto& m = gChangeLocks[{customer_id, datalogger_id}];
    if (!m)
        m = std::make_unique<std::mutex>();
    return *m;
}

// FindChange reads these columns by position, 0 to 6, so a change of order or count here must be
// matched there.
const char* kRowColumns = "customer_id, change_id, change_type, state, progress, request, response";

}  // namespace

// ---------------------------------------------------------------------------
// One reader at a time serves the logger's rows

bool Tqor_dlr_zelk2123::LockChanges()
{
    const auto c = Config();
    // Neither branch waits: when the rows are being served elsewhere the call returns false at
    // once and the caller leaves them alone. After a true result the caller must call
    // UnlockChanges.
    if (IsPostgres()) {
        try {
            QSqlQuery q(Db());
            TqorDataSet::ExecQuery(q, QStringLiteral("SELECT pg_try_advisory_lock(:c, :d)"),
                                   TqorParams{{QStringLiteral("c"), c->customer_id},
                                              {QStringLiteral("d"), c->datalogger_id}});
            // The advisory lock belongs to the database session, so it has to be released over the
            // same connection. A query that brings no row counts as not locked.
            FChangesLocked = q.next() && q.value(0).toBool();
        } catch (const std::exception& e) {
            Log(QStringLiteral("ChangeHandling lock: ") + QString::fromUtf8(e.what()), ltError);
            // A failed query is treated like a lock held by somebody else, so no row is served
            // without the lock.
            FChangesLocked = false;
        }
    } else {
        FChangeMutex = &ChangeLockOf(c->customer_id, c->datalogger_id);
        // A std::mutex must not be tried again by the thread that already owns it, so LockChanges
        // calls must not be nested. FChangeMutex is set even when the try fails; only
        // FChangesLocked tells whether it is ours.
        FChangesLocked = FChangeMutex->try_lock();
    }
    if (!FChangesLocked)
        Log(QStringLiteral("ChangeHandling: pozadavky dataloggeru obsluhuje jiny ctenar"));
    return FChangesLocked;
}

void Tqor_dlr_zelk2123::UnlockChanges()
{
    // Without this test a reader whose try_lock failed would unlock a mutex owned by another
    // thread, since FChangeMutex points to it all the same.
    if (!FChangesLocked)
        return;
    // Cleared before the release, so a second call does nothing even when the unlock query throws.
    FChangesLocked = false;
    const auto c = Config();
    if (IsPostgres()) {
        try {
            QSqlQuery q(Db());
            TqorDataSet::ExecQuery(q, QStringLiteral("SELECT pg_advisory_unlock(:c, :d)"),
                                   TqorParams{{QStringLiteral("c"), c->customer_id},
                                              {QStringLiteral("d"), c->datalogger_id}});
        } catch (const std::exception& e) {
            Log(QStringLiteral("ChangeHandling unlock: ") + QString::fromUtf8(e.what()), ltError);
        }
    } else if (FChangeMutex) {
        FChangeMutex->unlock();
    }
}

// ---------------------------------------------------------------------------
// Rows

std::optional<RChangeRow> Tqor_dlr_zelk2123::FindChange(const QString& where, const TqorParams& params)
{
    try {
        QSqlQuery q(Db());
        // The where text becomes part of the statement and must come from constants in the code;
        // values go through params. Ordering by change_id with LIMIT 1 makes the rows come one at
        // a time, lowest id first.
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT %1 FROM ChangeHandling WHERE %2 ORDER BY change_id LIMIT 1")
                                   .arg(QString::fromLatin1(kRowColumns), where),
                               params);
        if (!q.next())
            return std::nullopt;
        RChangeRow r;
        r.customer_id = q.value(0).toInt();
        r.change_id = q.value(1).toInt();
        r.change_type = q.value(2).toInt();
        r.state = q.value(3).toInt();
        r.progress = q.value(4).toInt();
        r.request = q.value(5).toString();
        r.response = q.value(6).toString();
        return r;
    } catch (const std::exception& e) {
        Log(QStringLiteral("GetChangeHandling #001 ") + QString::fromUtf8(e.what()), ltError);
        HandleDbError();
        // A database error looks to the caller like an empty table: the switching loop ends and a
        // siren request reports that there is nothing to do.
        return std::nullopt;
    }
}

std::optional<RChangeRow> Tqor_dlr_zelk2123::GetChangeHandling(int state, int changeType, int destination)
{
    const auto c = Config();
    // Every filter value is bound: the request text is compared, never run.
    return FindChange(QStringLiteral("customer_id = :c AND request = :r AND state = :s AND change_type = :t AND "
                                     "client_id_destination = :d"),
                      TqorParams{{QStringLiteral("c"), c->customer_id},
                                 {QStringLiteral("r"), QString::number(c->datalogger_id)},
                                 {QStringLiteral("s"), state},
                                 {QStringLiteral("t"), changeType},
                                 {QStringLiteral("d"), destination}});
}

std::optional<RChangeRow> Tqor_dlr_zelk2123::GetChangeHandlingByPrefix(int state, int changeType, int destination)
{
    const auto c = Config();
    // The bar belongs to the prefix, so that logger 12 matches "12|A5|ON" but not "123|A5|ON". For
    // logger 12 the bound length :n is 3.
    const QString prefix = QString::number(c->datalogger_id) + u'|';
    return FindChange(QStringLiteral("customer_id = :c AND SUBSTR(request, 1, :n) = :p AND state = :s AND change_type = "
                                     ":t AND client_id_destination = :d"),
                      TqorParams{{QStringLiteral("c"), c->customer_id},
                                 {QStringLiteral("n"), int(prefix.size())},
                                 {QStringLiteral("p"), prefix},
                                 {QStringLiteral("s"), state},
                                 {QStringLiteral("t"), changeType},
                                 {QStringLiteral("d"), destination}});
}

bool Tqor_dlr_zelk2123::SetChangeHandlingResponse(const RChangeRow& r)
{
    bool saved = false;
    try {
        QSqlQuery q(Db());
        // Only a row still pending: another reader may have closed it.
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("UPDATE ChangeHandling SET state = :s, progress = :p, response = :r, "
                                              "timestamp_changed = :t WHERE customer_id = :c AND change_id = :id AND "
                                              "state = 1"),
                               TqorParams{{QStringLiteral("s"), r.state},
                                          {QStringLiteral("p"), r.progress},
                                          {QStringLiteral("r"), r.response},
                                          {QStringLiteral("t"), ModelNow()},
                                          {QStringLiteral("c"), r.customer_id},
                                          {QStringLiteral("id"), r.change_id}});
        // Zero rows means that the row was closed meanwhile or is gone. Qt reports -1 when the
        // count cannot be determined, and that counts as not saved too.
        saved = q.numRowsAffected() > 0;
    } catch (const std::exception& e) {
        Log(QStringLiteral("SetChangeHandlingResponse exception: ") + QString::fromUtf8(e.what()), ltError);
    }
    return saved;
}

// ---------------------------------------------------------------------------
// Switching the logger's objects

int Tqor_dlr_zelk2123::UpdateChangeHandling()
{
    if (!LockChanges())
        return 0;
    const auto c = Config();
    // A row is closed or counts an attempt with every turn; a row that cannot
    // be written back ends the loop instead of being served again and again.
    for (int turn = 0; turn < 1000 && !Terminated(); ++turn) {
        // A row whose attempt failed keeps state 1 and is found again on the next turn, before
        // rows with a higher change_id. Starting at progress 0 it gets four attempts, and the
        // fifth turn closes it as ERR.
        std::optional<RChangeRow> row = GetChangeHandlingByPrefix(1, 741, 0);
        if (!row)
            break;
        // A usable request has three parts: logger id, object serial number and the switching
        // word, as in "12|A5|ON".
        const QStringList parts = row->request.trimmed().split(u'|');
        const RReaderObjectCfg* object = nullptr;
        int index = 0;
        const bool parsed = parts.size() == 3 && parts[0] == QString::number(c->datalogger_id)
                            && !parts[1].trimmed().isEmpty() && !parts[2].trimmed().isEmpty();
        // The first object with this serial number wins. Its position counted from 1 is the number
        // the logger is given, so the order of c->objects matters.
        if (parsed)
            for (size_t k = 0; k < c->objects.size() && !object; ++k)
                if (c->objects[k].object_sn == parts[1]) {
                    object = &c->objects[k];
                    index = int(k) + 1;
                }
        // value() yields an empty string for a part that does not exist, so a malformed request
        // can still be logged before it is refused.
        const QString sn = parts.value(1);
        const QString word = parts.value(2).trimmed();
        Log(QStringLiteral("UpdateChangeHandling: ") + sn + QStringLiteral("  ") + word + QStringLiteral(" IDX:")
            + QString::number(index));
        if (!object) {
            // No object of this logger to switch (or no request to read):
            // nothing goes to the logger, the row is closed at once.
            Log(QStringLiteral("UpdateChangeHandling: pozadavek '%1' nema objekt dataloggeru, uzavren").arg(row->request),
                ltError);
            row->state = 2;
            row->progress = 100;
            row->response = QStringLiteral("ERR");
            if (!SetChangeHandlingResponse(*row))
                break;
            continue;
        }
        // Four failed attempts are the limit. The journal entry is written only when this reader
        // managed to close the row, so a failure is journalled once.
        if (row->progress >= 4) {
            row->state = 2;
            row->progress = 100;
            row->response = QStringLiteral("ERR");
            if (SetChangeHandlingResponse(*row))
                ObjectNewJournal(object, ModelNow(), QStringLiteral("Nelze vypnout/zapnout"),
                                 QStringLiteral("Nelze vypnout/zapnout"));
            else
                break;
            continue;
        }
        try {
            if (Connect() != 0) {
                Log(QStringLiteral("UpdateObjects: Nelze se pripojit k DLR"));
                row->progress += 1;
            } else {
                QByteArray data;
                // Eight bytes in all: for the third object and the word ON they are 02 03 01 01 00
                // 00 00 00. Only the exact word ON gives 1 in the fourth byte; other words give 0.
                data.append(char(2)).append(char(index)).append(char(1)).append(char(word == QLatin1String("ON") ? 1 : 0));
                data.append(QByteArray(4, '\0'));
                Log(QStringLiteral("UpdateChangeHandling: ") + QString::fromLatin1(data.toHex()));
                TDLRCommInterface q(rtReadIdVar);
                if (Ask(q, qorframe::cmdObjectCommand, 0x0201, data) < 0) {
                    Log(QStringLiteral("UpdateObjects: Err"));
                    row->progress += 1;
                } else {
                    Log(QStringLiteral("UpdateObjects: OK"));
                    row->state = 2;
                    row->progress = 100;
                    row->response = QStringLiteral("OK");
                }
                Disconnect();
            }
        } catch (const std::exception& e) {
            Log(QStringLiteral("EXCEPTION UpdateObjects ") + QString::fromUtf8(e.what()), ltError);
            row->progress += 1;
        }
        // Saved after each attempt, successful or not, because the attempt count lives in the row
        // and the next turn reads it back from the database.
        if (!SetChangeHandlingResponse(*row))
            break;
        // State 2 is reached here only through an answered command; a failed attempt left the
        // state at 1 and gets no journal entry yet.
        if (row->state == 2) {
            const QString text = word == QLatin1String("ON") ? QStringLiteral("Zapnuto") : QStringLiteral("Vypnuto");
            ObjectNewJournal(object, ModelNow(), text, text);
        }
    }
    // The loop is left by break and not by return, so that the lock is released on each way out.
    UnlockChanges();
    return 0;
}

// ---------------------------------------------------------------------------
// Siren requests

void Tqor_dlr_zelk2123::ServeSirenRow(int changeType, int times, const QElapsedTimer& watch)
{
    // Serves at most one row of the given type per call; further pending rows wait for the next
    // request.
    std::optional<RChangeRow> row = GetChangeHandling(1, changeType, 0);
    if (!row) {
        Log(QStringLiteral("rtChangeHandlingrec NO request"));
        Log(QStringLiteral("rtChangeHandlingrec time= %1").arg(watch.elapsed()));
        return;
    }
    Log(QStringLiteral("rtChangeHandlingrec %1  %2").arg(row->customer_id).arg(row->change_id));
    const int rc = Connect();
    if (rc != 0) {
        Log(QStringLiteral("rtChangeHandling: connected result:%1").arg(rc));
        // Unlike a switching row, a siren row is not tried again: a failed connection closes it at
        // once.
        row->state = 2;
        row->progress = 3;
        row->response = QStringLiteral("Nelze se připojit k dataloggeru");
    } else {
        try {
            // Each repetition overwrites the outcome, so with several commands the last one
            // decides what the row reports.
            for (int k = 0; k < times && !Terminated(); ++k) {
                TDLRCommInterface q(rtReadIdVar);
                if (Ask(q, qorframe::cmdWriteIdVar, 0x0121, QByteArray(1, char(230))) >= 0) {
                    Log(QStringLiteral("rtChangeHandling OK"));
                    row->state = 10;
                    row->progress = 100;
                    row->response = QStringLiteral("Požadavek na sirénu odeslán");
                } else {
                    Log(QStringLiteral("rtChangeHandling Err"));
                    row->state = 2;
                    row->progress = 1;
                    row->response = QStringLiteral("Datalogger neodpovedel");
                }
                // The pause follows the last command as well, so six commands take six pauses
                // before the link is closed.
                if (times > 1)
                    Pause(FSettings.SirenGapMs);
            }
        } catch (const std::exception& e) {
            Log(QStringLiteral("EXCEPTION rtChangeHandling 1 msg: ") + QString::fromUtf8(e.what()), ltError);
        }
        Disconnect();
    }
    SetChangeHandlingResponse(*row);
    Log(QStringLiteral("rtChangeHandlingrec time= %1").arg(watch.elapsed()));
}

void Tqor_dlr_zelk2123::ChangeHandlingRequest(TDLRCommInterface& r, bool own)
{
    QElapsedTimer watch;
    watch.start();
    // Takes and releases the change lock itself, so it has to finish before LockChanges is called
    // below.
    UpdateChangeHandling();
    SetState(r, msConnecting, own);
    if (LockChanges()) {
        r.FCommStatusParam = 0;
        // Type 2 sends the siren command once, type 5 six times, both under one hold of the lock.
        ServeSirenRow(2, 1, watch);
        ServeSirenRow(5, 6, watch);
        UnlockChanges();
    }
    // The request ends as msOK even when there was no row or another reader holds the lock; how
    // each siren command went is recorded in its row.
    SetState(r, msOK, own);
}
