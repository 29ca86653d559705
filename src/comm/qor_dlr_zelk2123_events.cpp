// Freezer events of the logger reader: starts of freezing with the bar codes
// of the goods and the card of the user who started them, from freezer
// modules, loggers with events of their own and freezer pages, kept as
// journal entries of the freezer object.
#include "comm/qor_dlr_zelk2123.h"

#include "core/db/u_dataset.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/util/u_string_utils.h"

#include <QSqlQuery>

#include <cstdlib>

namespace {

const QString kStartOfFreezing = QStringLiteral("Start zmrazování");

QString TimeText(const QDateTime& t) { return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

// Low byte first: 0x34 0x12 gives 0x1234. The casts keep a byte of 0x80 or more from sign
// extending where char is signed.
int U16At(const QByteArray& b, int at)
{
    return std::uint8_t(b.at(at)) | (std::uint8_t(b.at(at + 1)) << 8);
}

// Bytes of a code as text the database can hold: a control byte left
// inside becomes a blank (PostgreSQL keeps no zero character in a text).
QString CodeText(QByteArray b)
{
    // b is a copy, so the caller's bytes stay as they are. Without the cast, bytes from 0x80 up
    // would count as negative on a signed char and turn into blanks.
    for (char& ch : b)
        if (std::uint8_t(ch) < 0x20)
            ch = ' ';
    return FromAnsi(b);
}

// Blanks and control bytes off both ends.
QByteArray TrimControl(const QByteArray& b)
{
    qsizetype from = 0, to = b.size();
    while (from < to && std::uint8_t(b[from]) <= 0x20)
        ++from;
    // Stopping at from makes input of blanks alone give an empty array, not a negative length.
    while (to > from && std::uint8_t(b[to - 1]) <= 0x20)
        --to;
    return b.mid(from, to - from);
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading events

Tqor_dlr_zelk2123::TEventRead Tqor_dlr_zelk2123::ReadEvent(TEventSource src, const RReaderModuleCfg* module)
{
    const auto c = Config();
    const QString name = src == TEventSource::Module    ? QStringLiteral("ReadModuleEvent")
                         : src == TEventSource::Logger2 ? QStringLiteral("ReadDataloggerEvent2")
                                                        : QStringLiteral("ReadDataloggerEvent");
    const QString shortName = src == TEventSource::Module ? QStringLiteral("ReadModuleEvent")
                                                          : QStringLiteral("ReadDataloggerEvent");
    const QString address = module ? module->address : c->address;
    Log(name + QStringLiteral(" start: ") + address);
    TDLRCommInterface q(rtReadIdVar);
    const int rc = Ask(q, qorframe::cmdReadIdVar, src == TEventSource::Logger2 ? 0x0407 : 0x0F11, QByteArray(),
                       module ? BusAddress(module->address) : 0);
    const QByteArray data = ValueBytes(q);
    Log(name + QStringLiteral(": iComm=%1").arg(rc)
        + (src == TEventSource::Logger2 ? QStringLiteral("  data len ") : QStringLiteral("  data "))
        + QString::number(data.size()) + QStringLiteral(" B "));
    // The longer answer is 22 leading bytes plus the same 32-byte record, 22 + 32 = 54. The exact
    // match is what lets the later code read the record at fixed offsets without further checks.
    const int expected = src == TEventSource::Logger2 ? 54 : 32;
    const QString detail = QStringLiteral("A:") + address + QStringLiteral(" L:") + QString::number(data.size())
                           + QStringLiteral(" D:") + QString::fromLatin1(data.toHex());
    // Nothing usable came (no answer, an empty FIFO, a wrong length): the
    // caller reads no further.
    if (rc != 0 || data.size() != expected) {
        Log(shortName + QStringLiteral(" Error ") + detail, ltDebug);
        return TEventRead::Empty;
    }
    Log(shortName + QStringLiteral(" OK ") + detail, ltDebug);
    const QByteArray record = src == TEventSource::Logger2 ? data.mid(22, 32) : data;
    QDateTime t = BcdTime(record, 1);
    const QDateTime now = ModelNow();
    switch (src) {
    case TEventSource::Module:
        // A module event gets the current time when its own is invalid or over an hour old: with
        // now at 10:00:00, 08:59:59 is replaced and 09:00:00 stays.
        if (!t.isValid()) {
            Log(QStringLiteral("ReadModuleEvent: err timestamp - corrected to CURRENT"));
            t = now;
        } else if (t < now.addSecs(-3600)) {
            Log(QStringLiteral("ReadModuleEvent: too OLD corrected to CURRENT"));
            t = now;
        }
        break;
    case TEventSource::Logger:
        if (!t.isValid()) {
            Log(QStringLiteral("ReadDataloggerEvent: err timestamp"));
            // Unusable differs from Empty in that ReadEvents goes on to the next event after it.
            return TEventRead::Unusable;
        }
        break;
    case TEventSource::Logger2:
        if (!t.isValid())
            t = now;
        break;
    case TEventSource::Page:
        break;
    }
    Log(shortName + QStringLiteral(": (time OK)") + TimeText(t));
    if (src == TEventSource::Module && module->model) {
        const qint64 ms = t.toMSecsSinceEpoch();
        if (module->model->ReadingTime.load() != ms) {
            Log(QStringLiteral("ElementToObject in ReadPageToOnLineData"));
            module->model->ReadingTime.store(ms);
        }
    }
    ProcessEvent(src, record, t, address);
    Log(shortName + QStringLiteral(": exit"));
    return TEventRead::Processed;
}

void Tqor_dlr_zelk2123::ReadEvents(int max, TEventSource src, const RReaderModuleCfg* module)
{
    // Asks at most eight times however large max is, and not at all for zero or less. Empty and
    // Terminated() end the loop early; an event with an unusable time does not, so it cannot hide
    // those behind it.
    for (int i = 0; i < std::min(max, 8) && !Terminated(); ++i)
        if (ReadEvent(src, module) == TEventRead::Empty)
            break;
}

int Tqor_dlr_zelk2123::ReadModuleEvent(const RReaderModuleCfg& aModule)
{
    return ReadEvent(TEventSource::Module, &aModule) == TEventRead::Processed ? 1 : 0;
}

int Tqor_dlr_zelk2123::ReadDataloggerEvent()
{
    return ReadEvent(TEventSource::Logger, nullptr) == TEventRead::Processed ? 1 : 0;
}

int Tqor_dlr_zelk2123::ReadDataloggerEvent2()
{
    return ReadEvent(TEventSource::Logger2, nullptr) == TEventRead::Processed ? 1 : 0;
}

int Tqor_dlr_zelk2123::ReadFreezerEventPage(const QByteArray& aPage, const QDateTime& aTime)
{
    // The last byte read from a record is 28 (second code, 21 + 8 - 1), so 32 bytes are enough.
    // The 1 below says the page was passed on, not that its type led to a journal entry.
    if (aPage.size() < 32 || !aTime.isValid())
        return 0;
    ProcessEvent(TEventSource::Page, aPage, aTime, Config()->address);
    return 1;
}

// ---------------------------------------------------------------------------
// What an event does

void Tqor_dlr_zelk2123::ProcessEvent(TEventSource src, const QByteArray& record, const QDateTime& t,
                                     const QString& address)
{
    const int type = std::uint8_t(record.at(0));
    Log(QStringLiteral("FrezEventdata.typ:%1 A:").arg(type) + address + QStringLiteral("DT :") + TimeText(t), ltDebug);
    // Other types are only logged. Order matters: a card event sets the user to whom later starts
    // of freezing on the same object are booked, so records must come through here in the order
    // they were read.
    if (type == 2)
        StartOfFreezing(src, record, t, address);
    else if (type == 3)
        UserCard(src, record, address);
}

void Tqor_dlr_zelk2123::StartOfFreezing(TEventSource src, const QByteArray& record, const QDateTime& t,
                                        const QString& address)
{
    // Number of codes in the record; none means no journal entry. At most two are taken, from
    // bytes 13 and 21, even when the count is higher.
    const int count = std::uint8_t(record.at(12));
    if (count == 0)
        return;
    auto code = [&](int at) {
        QByteArray b = record.mid(at, 8);
        // A field of AB and six zero bytes becomes AB from a module or a logger, but AB and six
        // blanks from a page, where CodeText alone deals with it. A module also loses zero bytes
        // in the middle, a logger only what stands at the ends.
        switch (src) {
        case TEventSource::Module:
            b.replace(QByteArray(1, '\0'), QByteArray());
            break;
        case TEventSource::Logger:
        case TEventSource::Logger2:
            b = TrimControl(b);
            break;
        case TEventSource::Page:
            break;
        }
        return CodeText(b);
    };
    QStringList codes{code(13)};
    if (count > 1)
        codes << code(21);
    if (src == TEventSource::Module) {
        Log(QStringLiteral("BarCode 1:") + codes.at(0), ltDebug);
        if (codes.size() > 1)
            Log(QStringLiteral("BarCode 2:") + codes.at(1), ltDebug);
    }
    const auto c = Config();
    const int objectId = U16At(record, 10);
    const QString lines = codes.join(u'\n');
    const RReaderCustomerObjectCfg* o = c->CustomerObjectById(objectId);
    if (!o || !o->model) {
        if (src != TEventSource::Page)
            Log(QString::asprintf("Objekt %d nenelezen", objectId), ltDebug);
        // An object without configuration or model still gets its entry, with index and user 0.
        // Nothing is remembered for it, so a later event cannot join this one.
        JournalAppend(c->customer_id, objectId, 0, 0, 0, QChar(), lines, kStartOfFreezing, t);
        return;
    }
    TqorObject* m = o->model;
    // Events of one cycle come close together; the window is the source's.
    const qint64 window = (src == TEventSource::Page ? 1 : 5) * 60000LL;
    const qint64 at = t.toMSecsSinceEpoch();
    // The difference is absolute, so an event dated slightly before the first one joins too. The
    // stored time stays that of the cycle's first event: with the five-minute window, events at
    // 10:00, 10:04 and 10:06 make one cycle of the first two and a new one of the third.
    const bool sameCycle = std::llabs(m->LastZurnalEventTime.load() - at) < window;
    const QString what = sameCycle ? QStringLiteral(" Add event") : QStringLiteral(" New event");
    if (src == TEventSource::Module)
        Log(QStringLiteral("A:") + address + what + o->user_name + QStringLiteral(" -> ") + codes.join(u' '));
    else
        Log(QStringLiteral("A:") + address + what);
    const int user = m->LastZurnalEventUser.load();
    if (sameCycle) {
        // A joining event passes the remembered index; a new cycle passes 0 and keeps the index it
        // gets back for the events that follow.
        JournalAppend(c->customer_id, objectId, m->LastZurnalEventIdx.load(), 0, user, QChar(), lines,
                      kStartOfFreezing, t);
    } else {
        m->LastZurnalEventTime.store(at);
        m->LastZurnalEventIdx.store(
            JournalAppend(c->customer_id, objectId, 0, 0, user, QChar(), lines, kStartOfFreezing, t));
    }
}

void Tqor_dlr_zelk2123::UserCard(TEventSource src, const QByteArray& record, const QString& address)
{
    (void)address;
    const auto c = Config();
    const int objectId = U16At(record, 10);
    const RReaderCustomerObjectCfg* o = c->CustomerObjectById(objectId);
    if (!o || !o->model) {
        if (src != TEventSource::Page)
            Log(QString::asprintf("Objekt %d nenelezen", objectId));
        return;
    }
    const QByteArray raw = record.mid(13, 9);
    Log(QStringLiteral("Nacten kod uzivatele: ") + CodeText(raw));
    bool number = false;
    // Zero bytes left as padding would make the conversion fail, hence the trim. Going through a
    // number also drops leading zeros: 000012345 is looked up as 12345, so cardid has to be stored
    // in that form to match.
    const qlonglong card = QString::fromLatin1(TrimControl(raw)).toLongLong(&number);
    // A card no user carries (or no card number at all) starts cycles of
    // nobody known, not of whoever showed a card before.
    int user = 0;
    if (number) {
        try {
            QSqlQuery q(Db());
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("SELECT user_id FROM nUSERS WHERE customer_id = :c AND cardid = :card "
                                                  "ORDER BY user_id"),
                                   TqorParams{{QStringLiteral("c"), c->customer_id},
                                              {QStringLiteral("card"), QString::number(card)}});
            // If several users of the customer carry the card, the ORDER BY makes the lowest
            // user_id win every time; no row leaves user at 0.
            if (q.next())
                user = q.value(0).toInt();
        } catch (const std::exception& e) {
            // The user stays as it was.
            Log(QStringLiteral("Nacten kod uzivatele: ") + QString::fromUtf8(e.what()), ltError);
            return;
        }
    }
    o->model->LastZurnalEventUser.store(user);
}
