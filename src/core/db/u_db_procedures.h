#pragma once
// Stored procedures that threads with their own connection call: the
// PL/pgSQL function on PostgreSQL, the same statements on SQLite, behind one
// call. Every value is a bound parameter. Throws EqorDatabaseError.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// qors_p_objectonline_dt: a reader reports times of an object to its on-line
// row; mode 1 stores the logger's GPS time in dt_gps. Other modes do nothing.
void qors_p_objectonline_dt(QSqlDatabase db, int mode, const QString& object_sn, const QDateTime& dtDatalogger,
                            const QDateTime& dtGps);

// qorc_cust_call_update: a customer's own calibration offset of an element
// on an object (customer databases that keep `qorc_cust_calibration`).
// value is the offset rounded to two decimals, written with a point. Only
// PostgreSQL databases have the function; elsewhere it throws.
void qorc_cust_call_update(QSqlDatabase db, int customer_id, const QString& object_sn, int element_id,
                           int element_order_number, int mode, const QString& value);
