/*
 * Turns a box's stored data rows into a list of alarm and crash episodes. The service rows are
 * read and sorted by variable and time, and two forward-only cursors over them give the mode and
 * start-up flag at a data row's time. The values of the first two sensors are then classed against
 * their limits, and the state kept in each RHap decides whether an episode opens, grows or is
 * listed. Data rows must come in time order, since the cursors never step back.
 */
#include "views/diag/u_box_alarm.h"

#include "core/model/u_qor_object_data.h"
#include "core/util/constants.h"
#include "views/diag/u_object_stat.h"

#include <algorithm>

namespace {

// The value of a variable at a time: its last row not later than the time,
// -1 before its first. The rows of a variable are walked forward only, as
// the data rows come in time order.
class TLastValue {
public:
    // Needs the rows of one variable side by side, as ReadBoxAlarmService sorts them. For an
    // absent variable both ends meet and At keeps giving -1.
    TLastValue(const std::vector<RBoxAlarmService>& rows, int idVar)
    {
        auto lo = std::find_if(rows.begin(), rows.end(), [idVar](const auto& r) { return r.IdVar == idVar; });
        auto hi = std::find_if(lo, rows.end(), [idVar](const auto& r) { return r.IdVar != idVar; });
        FRows = rows.data();
        FNext = size_t(lo - rows.begin());
        FEnd = size_t(hi - rows.begin());
    }
    int At(qint64 t)
    {
        while (FNext < FEnd && FRows[FNext].Dt <= t)
            FValue = FRows[FNext++].Value;
        return FValue;
    }

private:
    const RBoxAlarmService* FRows = nullptr;
    size_t FNext = 0, FEnd = 0;
    int FValue = -1;
};

}  // namespace

int BoxAlarmState(const RHap& h, double x)
{
    // Strictly above or below; a missing limit or value is no state.
    if (std::isnan(x))
        return 1;
    // The hx and hm limits go before ax and am: with ax = 8 and hx = 12, a value of 13 gives 12
    // and not 9, while exactly 8 still gives 1.
    if (!std::isnan(h.hx) && x > h.hx)
        return 12;
    if (!std::isnan(h.hm) && x < h.hm)
        return 11;
    if (!std::isnan(h.ax) && x > h.ax)
        return 9;
    if (!std::isnan(h.am) && x < h.am)
        return 8;
    return 1;
}

std::vector<RBoxAlarmService> ReadBoxAlarmService(QSqlDatabase db, const QString& sn, const QDateTime& from,
                                                  const QDateTime& to)
{
    const QList<int> vars{kIdVarMode, kIdVarStartUp};
    std::vector<RBoxAlarmService> service = qor_object_data::ReadLastServiceRows(db, sn, from, vars);
    const std::vector<RBoxAlarmService> period = qor_object_data::ReadServiceRows(db, sn, from, to, vars);
    service.insert(service.end(), period.begin(), period.end());
    // Of two rows with the same variable and time the one read later stays last, and TLastValue
    // ends on it.
    std::stable_sort(service.begin(), service.end(), [](const auto& a, const auto& b) {
        return a.IdVar != b.IdVar ? a.IdVar < b.IdVar : a.Dt < b.Dt;
    });
    return service;
}

QString BoxAlarmStateText(int state)
{
    return state >= 0 && state <= 16 ? QString::fromUtf8(ElementOnLineStates[size_t(state)].short_) : QString();
}

std::vector<RBoxAlarmRow> EvaluateBoxAlarms(const TqorObjectData& data, const std::vector<RBoxAlarmService>& service,
                                            RHap (&haps)[8])
{
    std::vector<RBoxAlarmRow> out;
    TLastValue modeOf(service, kIdVarMode), startUpOf(service, kIdVarStartUp);
    const int sensors = std::min(2, data.ElementCount());
    int mode = -1, startUp = -1;
    for (int row = 0; row < data.Count(); ++row) {
        const qint64 t = data.TimeMs[size_t(row)];
        mode = modeOf.At(t);
        startUp = startUpOf.At(t);
        for (int i = 0; i < sensors; ++i) {
            RHap& h = haps[i];
            h.value = qor_object_data::RoundOneDecimal(data.Value(i, row));
            const int c = BoxAlarmState(h, h.value);
            // A start-up flag of -1 (not reported yet) fails this test just as 1 does.
            const bool evaluated = (mode == 1 || i == 1) && startUp == 0;
            if (evaluated && c != h.hap) {
                // With ax = 8 and hx = 12, the values 7, 9, 10, 13, 7 open state 9 at the second
                // row; the fourth lists it with min 9, max 10 and ending value 13, and opens state
                // 12 at the same time; the fifth lists that one and leaves no episode open.
                if (h.dtstart != 0) {
                    h.dtstop = t;
                    if (h.hap != 1)
                        out.push_back({i, h.dtstart, t, h.value, h.min, h.max, h.hap, mode, startUp});
                    h.dtstart = t;
                } else {
                    h.dtstart = t;
                    h.val = h.value;
                    h.dtstop = 0;
                }
                // The row that changed the state belongs to the new episode.
                h.min = 999;
                h.max = -999;
                if (c > 1)
                    h.min = h.max = h.value;
                if (c == 1)
                    h.dtstart = h.dtstop = 0;
                h.hap = c;
            } else if (h.dtstart != 0 && c > 1 && !std::isnan(h.value)) {
                h.min = std::min(h.min, h.value);
                h.max = std::max(h.max, h.value);
            }
        }
    }
    // Episodes still open at the last row are listed without an end.
    for (int i = 0; i < sensors; ++i) {
        // Mode and start-up are those of the last data row, left over from the loop above.
        const RHap& h = haps[i];
        if (h.dtstart != 0 && h.hap > 1)
            out.push_back({i, h.dtstart, 0, NAN, h.min, h.max, h.hap, mode, startUp});
    }
    return out;
}
