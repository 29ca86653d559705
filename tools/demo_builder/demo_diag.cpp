// Temperature excursions of a few transport boxes in the days before the
// demo's start, while the boxes run (active, past their start-up), so the
// run evaluation colours its bands and both alarm reports list episodes:
// a warm-up through the alarm into the crash band, a dip below the alarm
// minimum into the crash band and a short crash above.
#include "demo_builder.h"

#include "core/db/u_dataset.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

void FillDemoBoxExcursions(QSqlDatabase db, int customerId, const QDateTime& now)
{
    const QStringList boxes = DemoBoxSerials(db, customerId);
    // The first boxes carry the protocols' deliveries; these are later ones.
    const struct {
        int Box;
        int DaysAgo;
        QTime Start;
        std::initializer_list<double> Values;  // one per saved row, 10 minutes apart
    } excursions[] = {
        {5, 1, QTime(10, 0), {8.6, 9.4, 10.8, 11.5, 9.1, 7.2}},
        {6, 2, QTime(14, 0), {1.8, 1.4, 1.9, 3.5}},
        {7, 3, QTime(16, 0), {13.5, 14.0, 6.0}},
        {5, 4, QTime(8, 30), {8.4, 8.9, 7.5}},
    };
    QSqlQuery q(db);
    for (const auto& e : excursions) {
        if (e.Box >= boxes.size())
            continue;
        QDateTime t(now.date().addDays(-e.DaysAgo), e.Start);
        for (double v : e.Values) {
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("UPDATE ObjectDataUser SET value0 = :v WHERE object_sn = :sn AND "
                                                  "time_object = :t"),
                                   {{QStringLiteral("v"), v}, {QStringLiteral("sn"), boxes.at(e.Box)}, {QStringLiteral("t"), t}});
            t = t.addSecs(600);
        }
    }
}
