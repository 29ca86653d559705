#pragma once
// What the transport windows share: the current customer's server
// connection, the trip-order tables by document year, and statements run
// with bound values on it.

#include "core/db/u_dataset.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <memory>

class TqorCustomer;

namespace transport_db {

// Trip orders of document years after 2020, and of the years up to 2020.
inline constexpr const char* kTripTable = "PELX_PRIKAZ_JIZDY_BACKUP";
inline constexpr const char* kTripTableOld = "PELX_PRIKAZ_JIZDY_BACKUP2";
QString TripTableOfYear(int year);

// The Qt connection name of the customer's server database (empty: none).
QString ServerConnectionName(TqorCustomer* customer);
QSqlDatabase ServerDb(TqorCustomer* customer);

// A query over the customer's server read into memory (rows by index).
// Throws EqorDatabaseError.
std::unique_ptr<TqorDataSet> Open(const QString& connection, const QString& sql, const TqorParams& params = {});
// A statement without result; the number of rows it touched. Throws.
int Exec(const QString& connection, const QString& sql, const TqorParams& params = {});

// The decimal digits of a text; an empty text when it has none.
QString DigitsOf(const QString& text);
// The decimal text of a trip order as a 64-bit number; false when it is
// empty, not a number or beyond 64 bits.
bool TripOrderOf(const QString& text, qint64& number);

}  // namespace transport_db
