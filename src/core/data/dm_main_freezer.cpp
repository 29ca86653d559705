// Blast freezer evaluation of the main data module: the bag-numbers entry
// gets the freezing run, the switch-on entry the run-up times, both from
// the object's recorded data.

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_model_rules.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/u_string_utils.h"

#include <QSignalBlocker>
#include <QSqlQuery>

namespace {

const QString kFreezerCriterion = QStringLiteral("zmrazovač");
const QString kRunUpName = QStringLiteral("Teplota náběhu");
// Compared with message_short letter for letter, so changing this text stops the run-up evaluation
// of entries already stored.
const QString kSwitchOnShort = QStringLiteral("Zapnutí objektu");
// An entry is evaluated once its run can have ended.
constexpr int kSettleMinutes = 80;
// Both evaluations read recorded data up to this long after the entry's time.
constexpr int kRunHours = 2;
// The run-up window opens before the entry, so a lid closed shortly before the switch-on is still
// found.
constexpr int kRunUpLeadMinutes = 15;

QString DateTimeText(const QDateTime& t) { return t.toString(QStringLiteral("d.M.yyyy H:mm:ss")); }

// A span as a clock time; a negative span keeps its sign.
QString DurationText(qint64 secs)
{
    // The sign is taken off first because / and % on a negative number would put a minus into each
    // part. Hours are neither padded nor wrapped at 24: 3725 gives "1:02:05", -75 gives
    // "-0:01:15".
    const bool negative = secs < 0;
    if (negative)
        secs = -secs;
    return QStringLiteral("%1%2:%3:%4")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(secs / 3600)
        .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

// One recorded sample. The values stay variants so that a missing reading remains distinct from a
// real 0.
struct RDataRow {
    QDateTime time;
    QVariant value0, value2, value3, value4;
};

// Null matches nothing. Without that test it would convert to 0 and pass for a real 0 in the
// value2 and value4 searches of FreezerRunUp.
bool Is(const QVariant& v, double x) { return !v.isNull() && v.toDouble() == x; }

// The journal dataset stays still for its grid during the walk and comes
// back to its row afterwards, also when the walk ends in an error.
class TQuietWalk {
public:
    explicit TQuietWalk(TqorDataSet* ds) : FDs(ds), FBlocker(ds), FRecNo(ds->RecNo()) {}
    // Members are destroyed after this body, so the blocker still holds while the row is restored
    // and the dataset emits nothing for the jump.
    ~TQuietWalk() { FDs->SetRecNo(FRecNo); }

private:
    TqorDataSet* FDs;
    QSignalBlocker FBlocker;
    int FRecNo;
};

} // namespace

// The first item with the right name decides, and later ones of the same name are not looked at. "
// -40 " gives -40, while "-40,5" is no whole number and gives -78.
int RFreezerObject::RunUpTemperatureOf(const TqorXmlRecord* settings)
{
    const TqorXMLField* list = settings ? settings->FieldByName(QStringLiteral("ext_values")) : nullptr;
    if (!list || !list->Fields())
        return -78;
    for (int i = 0; i < list->Fields()->Count(); ++i) {
        const TqorXMLField* item = list->Fields()->GetItem(i);
        if (item->GetAttribValueByName(QStringLiteral("nazev")) != kRunUpName)
            continue;
        bool ok = false;
        const int t = item->AsString().trimmed().toInt(&ok);
        return ok ? t : -78;
    }
    return -78;
}

// Takes what the evaluation needs out of the object once, so the walk itself works from this copy
// alone.
RFreezerObject RFreezerObject::Of(const TqorObject& object)
{
    RFreezerObject o;
    o.object_sn = object.FieldStr(QStringLiteral("object_sn"));
    o.criterion2 = object.FieldStr(QStringLiteral("criterion2"));
    o.RunUpTemperature = RunUpTemperatureOf(object.XmlFields());
    o.UserName = object.GetUserObjectName();
    return o;
}

bool TMainDataModule::ZmrazovacProcessEvents(TqorObject* aData, TqorDataSet* nxQuery1, const QDateTime&,
                                             const QDateTime&)
{
    if (!aData)
        return false;
    const RFreezerObject o = RFreezerObject::Of(*aData);
    return ZmrazovacProcessEvents(&o, nxQuery1);
}

// Walks the loaded rows to find candidates, then lets FreezerRun or FreezerRunUp work on each
// entry in the database. True means that a row qualified, not that a text was written. New texts
// go to the Journal table and not into nxQuery1, so the caller has to load the journal again to
// show them.
bool TMainDataModule::ZmrazovacProcessEvents(const RFreezerObject* aData, TqorDataSet* nxQuery1)
{
    if (!aData || !SameTextAsciiCase(aData->criterion2, kFreezerCriterion))
        return false;
    AppLog(QStringLiteral("Zmrazovac: ") + aData->UserName, ltDebug);
    if (!ActualCustomer || !nxQuery1 || !nxQuery1->Active())
        return false;

    // Columns are looked up once before the walk; if one is missing, nothing is evaluated.
    const int created = nxQuery1->FieldIndex(QStringLiteral("time_Datalogger"));
    const int jt = nxQuery1->FieldIndex(QStringLiteral("journal_type"));
    const int mt = nxQuery1->FieldIndex(QStringLiteral("message_type"));
    const int ms = nxQuery1->FieldIndex(QStringLiteral("message_short"));
    const int ml = nxQuery1->FieldIndex(QStringLiteral("message_long"));
    const int id = nxQuery1->FieldIndex(QStringLiteral("JOURNAL_ID_INT"));
    if (created < 0 || jt < 0 || mt < 0 || ms < 0 || ml < 0 || id < 0)
        return false;

    bool result = false;
    // With the clock at 12:00 the limit is 10:40: an entry of 10:40 is evaluated, one of 10:41
    // waits for a later call.
    const QDateTime settled = Now().addSecs(-kSettleMinutes * 60);
    // Has to stand before First(), since it remembers the row the user is on.
    TQuietWalk quiet(nxQuery1);
    for (nxQuery1->First(); !nxQuery1->Eof(); nxQuery1->Next()) {
        const QDateTime t = nxQuery1->CurrentValue(created).toDateTime();
        if (!t.isValid() || t > settled)
            continue;
        const int journalType = nxQuery1->CurrentValue(jt).toInt();
        const int messageType = nxQuery1->CurrentValue(mt).toInt();
        const QString text = nxQuery1->CurrentValue(ml).toString();
        const QVariant journalId = nxQuery1->CurrentValue(id);
        // FreezerRun's own text contains "Start", so a finished entry is passed over next time.
        // The journal type is not checked for this kind, only for the switch-on entry below.
        if (messageType == 20 && !text.contains(QStringLiteral("Start"))) {
            result = true;
            FreezerRun(*aData, journalId, t);
        } else if (journalType == 4 && messageType == 5 && nxQuery1->CurrentValue(ms).toString() == kSwitchOnShort
                   && !text.contains(QStringLiteral("Zapnuto"))) {
            result = true;
            // A failed run-up is logged and the walk goes on with the next row. An error from
            // FreezerRun is not caught here and ends the walk.
            try {
                FreezerRunUp(*aData, journalId, t);
            } catch (const EqorError& e) {
                AppLog(QStringLiteral("Zmrazovac: ") + e.Message(), ltError);
            }
        }
    }
    return result;
}

// Reads the text afresh because the loaded row may be older than the table. Needs a current
// customer, which ZmrazovacProcessEvents has checked.
bool TMainDataModule::ReadJournalText(const QVariant& journalId, QString& text)
{
    QSqlQuery q(CustomerDb());
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q,
        QStringLiteral("SELECT message_long FROM Journal WHERE customer_id = :CUSTOMER_ID AND journal_id = :JOURNAL_ID"),
        TqorParams{{QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()},
                   {QStringLiteral("JOURNAL_ID"), journalId}});
    if (!q.next())
        return false;
    // NULL becomes an empty text, matching the COALESCE in WriteJournalText; an entry without a
    // text can therefore be updated too.
    text = q.value(0).isNull() ? QString() : q.value(0).toString();
    return true;
}

bool TMainDataModule::WriteJournalText(const QVariant& journalId, const QString& oldText, const QString& newText)
{
    // Conditional on the text read: a second workstation evaluating the same
    // entry meanwhile finds it changed and writes nothing.
    QSqlQuery q(CustomerDb());
    TqorDataSet::ExecQuery(q,
        QStringLiteral("UPDATE Journal SET message_long = :NEW_TEXT WHERE customer_id = :CUSTOMER_ID "
                       "AND journal_id = :JOURNAL_ID AND COALESCE(message_long, '') = :OLD_TEXT"),
        TqorParams{{QStringLiteral("NEW_TEXT"), newText},
                   {QStringLiteral("CUSTOMER_ID"), ActualCustomer->CustomerId()},
                   {QStringLiteral("JOURNAL_ID"), journalId},
                   {QStringLiteral("OLD_TEXT"), oldText}});
    // False covers both an entry that is gone and one whose text has changed since it was read.
    return q.numRowsAffected() == 1;
}

namespace {

// Both ends of the period are included. The callers take the first row that fits a condition as
// the earliest one, so they depend on the ascending order. An empty logPrefix leaves the statement
// out of the log.
std::vector<RDataRow> ReadFreezerData(const QSqlDatabase& db, const QString& object_sn, const QDateTime& from,
                                      const QDateTime& to, const QString& logPrefix)
{
    const QString sql = QStringLiteral(
        "SELECT time_object, value0, value2, value3, value4 FROM ObjectDataUser WHERE object_sn = :OBJECT_SN "
        "AND time_object >= :DT_FROM AND time_object <= :DT_TO ORDER BY time_object");
    if (!logPrefix.isEmpty())
        AppLog(logPrefix + sql, ltDebug);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql,
                           TqorParams{{QStringLiteral("OBJECT_SN"), object_sn},
                                      {QStringLiteral("DT_FROM"), from},
                                      {QStringLiteral("DT_TO"), to}});
    std::vector<RDataRow> rows;
    while (q.next()) {
        const QVariant t = q.value(0);
        RDataRow r;
        // The driver may deliver the time as text instead of a date-time value; that is parsed as
        // ISO.
        r.time = t.typeId() == QMetaType::QDateTime ? t.toDateTime()
                                                    : QDateTime::fromString(t.toString(), Qt::ISODateWithMs);
        r.value0 = q.value(1);
        r.value2 = q.value(2);
        r.value3 = q.value(3);
        r.value4 = q.value(4);
        rows.push_back(r);
    }
    return rows;
}

} // namespace

// Finds the end of the run in the recorded data and appends start, end and duration to the entry.
// When no end is found the entry stays as it is and is tried again by a later call.
void TMainDataModule::FreezerRun(const RFreezerObject& obj, const QVariant& journalId, const QDateTime& created)
{
    AppLog(QStringLiteral("Zm: od") + DateTimeText(created) + QStringLiteral(" do: + 2 hodiny"), ltDebug);
    QString text;
    if (!ReadJournalText(journalId, text) || text.contains(QStringLiteral("Start")))
        return;
    const std::vector<RDataRow> rows =
        ReadFreezerData(CustomerDb(), obj.object_sn, created, created.addSecs(kRunHours * 3600), QStringLiteral("Zm: sql"));

    // Leading rows with value3 at 1 are skipped first, then the next 1 is the end. For 1, 1, 0, 0,
    // 1 that is the fifth row; for 1, 1, 1 there is none. A null counts as not 1.
    size_t i = 0;
    while (i < rows.size() && Is(rows[i].value3, 1))
        ++i;
    while (i < rows.size() && !Is(rows[i].value3, 1))
        ++i;
    if (i >= rows.size())
        return;
    QDateTime end = rows[i].time;
    // For these customers the run lasts until value2 is 1, searched from the row found above, that
    // row included. If it does not come within the data, the end found above stands.
    if (TqorModelRules::FreezerEndsWithLid(ActualCustomer->CustomerId()))
        for (size_t k = i; k < rows.size(); ++k)
            if (Is(rows[k].value2, 1)) {
                end = rows[k].time;
                break;
            }
    // The old text is kept in front. A start at 10:00:00 and an end at 11:05:30 give the duration
    // "1:05:30".
    const QString appended = text + QStringLiteral("\r\n")
                             + QStringLiteral("Start v: %1, ukončeno v: %2, doba mražení: %3")
                                   .arg(DateTimeText(created), DateTimeText(end), DurationText(created.secsTo(end)));
    WriteJournalText(journalId, text, appended);
}

// Takes three times from the recorded data, each the first fitting row of the window, and replaces
// the entry's text with the times and durations.
void TMainDataModule::FreezerRunUp(const RFreezerObject& obj, const QVariant& journalId, const QDateTime& created)
{
    QString text;
    if (!ReadJournalText(journalId, text) || text.contains(QStringLiteral("Zapnuto")))
        return;
    const std::vector<RDataRow> rows = ReadFreezerData(CustomerDb(), obj.object_sn,
                                                       created.addSecs(-kRunUpLeadMinutes * 60),
                                                       created.addSecs(kRunHours * 3600), QString());
    // Lid closing and validation start fall back to the entry's time when no row shows them; the
    // reached time has no fallback.
    QDateTime lidClosed = created, validationStart = created, reached;
    for (const RDataRow& r : rows)
        if (Is(r.value2, 0)) {
            lidClosed = r.time;
            break;
        }
    for (const RDataRow& r : rows)
        if (Is(r.value4, 0)) {
            validationStart = r.time;
            break;
        }
    // The first reading at or below the limit counts: with -78, a -77.5 is passed over and -78 is
    // taken. The search starts at the window's beginning, not at the lid closing, so the duration
    // can be negative.
    for (const RDataRow& r : rows)
        if (!r.value0.isNull() && r.value0.toDouble() <= obj.RunUpTemperature) {
            reached = r.time;
            break;
        }
    // Without a reached temperature nothing is written, and a later call tries again.
    if (!reached.isValid())
        return;
    QString newText;
    if (TqorModelRules::FreezerShortRunUpText(ActualCustomer->CustomerId()))
        newText = QStringLiteral("Zmrazovač zapnut v: %1, teplota dosažena v: %2, doba náběhu: %3.")
                      .arg(DateTimeText(lidClosed), DateTimeText(reached), DurationText(lidClosed.secsTo(reached)));
    else
        newText = QStringLiteral("Zmrazovač zapnut (zavření víka) v: %1, teplota dosažena v: %2, doba náběhu: %3, "
                                 "start pro validační náběh: %4, teplota dosažena v: %5, doba validačního náběhu: %6 ")
                      .arg(DateTimeText(lidClosed), DateTimeText(reached), DurationText(lidClosed.secsTo(reached)),
                           DateTimeText(validationStart), DateTimeText(reached),
                           DurationText(validationStart.secsTo(reached)));
    // The new text does not contain "Zapnuto", so the entry qualifies again on later walks; an
    // unchanged result is not written a second time.
    if (newText != text)
        WriteJournalText(journalId, text, newText);
}
