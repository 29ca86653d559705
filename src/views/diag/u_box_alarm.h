#pragma once
// The alarm and crash episodes of a box's first two sensors over a period:
// a run of consecutive evaluated rows in one abnormal state, with its start,
// its end (the row that changed the state; none while it is still open at
// the last row), its extremes, the box's mode and start-up flag. Sensor 0 is
// evaluated only while the box is active, sensor 1 always; neither during
// start-up or before the box ever reported its start-up flag. No widgets.

#include "core/model/u_qor_object_data.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <cmath>
#include <vector>


// One evaluated sensor position of a box.
struct RHap {
    double value = 0;
    int hap = 1;
    qint64 dtstart = 0;   // wall-clock ms; 0: no open episode
    qint64 dtstop = 0;
    double val = NAN;     // the value when the episode began
    double min = 999;     // 999 / -999: none yet
    double max = -999;
    // Limits; NaN: not checked.
    double am = NAN, ax = NAN, hm = NAN, hx = NAN;
};

using RBoxAlarmService = qor_object_data::RServiceRow;

// One listed episode.
struct RBoxAlarmRow {
    int Sensor = 0;
    qint64 From = 0;
    qint64 To = 0;       // 0: still open at the end of the period
    double Value = NAN;  // the value that ended it (NaN when open)
    double Min = 999;
    double Max = -999;
    int State = 1;       // 8, 9, 11, 12
    int Mode = -1;
    int StartUp = -1;
};

// The state of a value against a sensor's limits: 12, 11, 9, 8 or 1.
int BoxAlarmState(const RHap& h, double value);

// Evaluates the rows (values rounded to one decimal, as read) with the
// service rows ordered by variable and time; rows before the period give
// the mode and start-up at its start. haps: eight positions with their
// limits set (only 0 and 1 are evaluated).
std::vector<RBoxAlarmRow> EvaluateBoxAlarms(const TqorObjectData& data, const std::vector<RBoxAlarmService>& service,
                                            RHap (&haps)[8]);

// The service rows the evaluation needs over [from, to): each variable's
// last row before the period, however old, then the period's rows, ordered
// by variable and time. Two statements; database errors pass through.
std::vector<RBoxAlarmService> ReadBoxAlarmService(QSqlDatabase db, const QString& sn, const QDateTime& from,
                                                  const QDateTime& to);

QString BoxAlarmStateText(int state);
