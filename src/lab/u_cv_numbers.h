#pragma once
// Laboratory numbers: calibration protocols "KL-<customer>-<sequence>",
// validations "KP-<first three of the serial>-<sequence>", and the plain
// per-parent counters of sets, points and charts.
//
// The sequence of a number is the integer after its last "-", so a customer
// id of any length and sequences past 9999 read back right. A number is
// taken inside one transaction together with the row that carries it; the
// row's unique key refuses a number another workstation stored meanwhile,
// and the whole step is retried with the next number.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// The integer after the last "-" of a trimmed number; -1 when there is none.
int CvNumberSequence(const QString& number);
// The largest sequence among the numbers (0 when none has one).
int CvMaxSequence(const QStringList& numbers);

// "KL-%.03d-%.04d".
QString CvProtocolNumber(int customerId, int sequence);
// "KP-" + the first three characters of the serial + "-%.4d".
QString CvValidationNumber(const QString& objectSn, int sequence);
// "KP-" + the first three characters of the serial + "-".
QString CvValidationPrefix(const QString& objectSn);

struct RCvNumberedInsert {
    // Computes the next number on the connection (inside the transaction).
    std::function<QString(QSqlDatabase)> Next;
    // Stores the row with that number on the connection; throws on failure.
    std::function<void(QSqlDatabase, const QString&)> Insert;
    // Undoes what Insert left in memory after a failure (a dataset's append).
    std::function<void()> Undo;
    // Whether a row with that number exists now (a conflict, worth a retry).
    std::function<bool(QSqlDatabase, const QString&)> Exists;
    // What the transaction is named in error texts.
    QString What;
    int Attempts = 8;
};

// Runs Next and Insert in one transaction, retried while the failure was a
// number another session stored first. Returns the stored number; throws
// EqorDatabaseError for any other failure (nothing is left stored).
QString CvInsertNumbered(QSqlDatabase db, const RCvNumberedInsert& step);

// The next calibration protocol number of a customer on the connection
// (largest sequence of the customer's protocols + 1).
QString CvNextProtocolNumber(QSqlDatabase db, int customerId);
// The next validation number of an object serial (shared by every serial
// with the same first three characters).
QString CvNextValidationNumber(QSqlDatabase db, const QString& objectSn);
