/*
 * Builds and reads laboratory numbers and stores rows under the next free one. The two CvNext
 * functions read the existing numbers, take the largest sequence and add one; CvInsertNumbered
 * runs such a step and the insert in one transaction and repeats both if the number was taken
 * meanwhile. A computed number is therefore only a proposal until the commit succeeds.
 */
#include "lab/u_cv_numbers.h"

#include "core/db/u_db_transaction.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_types.h"

#include <QSqlQuery>

int CvNumberSequence(const QString& number)
{
    const QString t = number.trimmed();
    const int dash = t.lastIndexOf(u'-');
    if (dash < 0)
        return -1;
    bool ok = false;
    // "KL-012-0034" gives 34. An empty, non-numeric or overflowing tail fails the conversion and
    // yields -1.
    const int n = t.mid(dash + 1).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

int CvMaxSequence(const QStringList& numbers)
{
    // Starting at 0 drops the -1 of unreadable numbers, so an empty list leads to sequence 1.
    int best = 0;
    for (const QString& n : numbers)
        best = std::max(best, CvNumberSequence(n));
    return best;
}

QString CvProtocolNumber(int customerId, int sequence)
{
    // The widths are minimums: 7 and 12 give "KL-007-0012", while 12345 is written in full.
    return QStringLiteral("KL-%1-%2").arg(customerId, 3, 10, QLatin1Char('0')).arg(sequence, 4, 10, QLatin1Char('0'));
}

QString CvValidationPrefix(const QString& objectSn)
{
    return QStringLiteral("KP-") + objectSn.left(3) + u'-';
}

QString CvValidationNumber(const QString& objectSn, int sequence)
{
    return CvValidationPrefix(objectSn) + QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0'));
}

QString CvInsertNumbered(QSqlDatabase db, const RCvNumberedInsert& step)
{
    for (int attempt = 1;; ++attempt) {
        QString number;
        try {
            TqorTransaction tr(db, step.What);
            number = step.Next(db);
            step.Insert(db, number);
            tr.Commit();
            return number;
        } catch (const EqorDatabaseError&) {
            // The transaction object is already destroyed when this handler runs, so Undo and
            // Exists work after its scope has ended.
            if (step.Undo)
                step.Undo();
            // Another session stored the same number first: take the next one.
            bool conflict = false;
            try {
                conflict = !number.isEmpty() && step.Exists && step.Exists(db, number);
            } catch (const EqorDatabaseError&) {
            }
            // An empty number, a missing Exists or a failed check counts as no conflict. The
            // rethrow passes on the original error, not one from the check.
            if (!conflict || attempt >= step.Attempts)
                throw;
        }
    }
}

namespace {

QStringList Column(QSqlDatabase db, const QString& sql, const TqorParams& params)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, params);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

}  // namespace

QString CvNextProtocolNumber(QSqlDatabase db, int customerId)
{
    // The maximum is taken over integers because as text "9999" sorts after "10000". Gaps are not
    // refilled: 1, 2 and 5 lead to 6.
    return CvProtocolNumber(customerId, CvMaxSequence(Column(db, QStringLiteral("SELECT protocol_number FROM cv_protocol "
                                                                                "WHERE customer_id = :c"),
                                                             TqorParams{{QStringLiteral("c"), customerId}}))
                                            + 1);
}

QString CvNextValidationNumber(QSqlDatabase db, const QString& objectSn)
{
    // The prefix is a bound value: a serial holding "%" or "_" matches itself only.
    const QString prefix = CvValidationPrefix(objectSn);
    // For the serial "ABC123" the prefix is "KP-ABC-" with length 7, so the sequence is shared by
    // serials starting with "ABC".
    const QStringList numbers =
        Column(db, QStringLiteral("SELECT protocol_number FROM cv_validation WHERE SUBSTR(protocol_number, 1, :len) = :p"),
               TqorParams{{QStringLiteral("len"), static_cast<int>(prefix.size())}, {QStringLiteral("p"), prefix}});
    return CvValidationNumber(objectSn, CvMaxSequence(numbers) + 1);
}
