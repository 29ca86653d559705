/*
 * Prepares one object with a validation set and a substitute sensor finder, then lets tests write
 * charts straight into the database and read them back. SetUpVal has to run first, because
 * MakeChart stores its rows under the SetId read there. Dialogs go through hooks that answer from
 * the fixture's fields and record what was asked, so a test sets Answer, SaveName or OpenName
 * before an action and checks Messages, Questions or Proposed after it.
 */
#pragma once
// The laboratory fixture with a validation set of one object and the
// validation source's 16 sensors; a chart of the set is made from rows of
// values given per minute. Dialog answers are scripted.

#include "lab_fixture.h"

#include "lab/fr_validation_chart.h"
#include "lab/u_validation_data.h"

#include <QFile>

class ValFixture : public LabFixture {
protected:
    // Without an installation this returns early with Object null and SetId 0, and a failed ASSERT
    // ends only this method, so the caller has to check before going on.
    void SetUpVal()
    {
        SetUpLab();
        if (!InstallationReady())
            return;
        ValidationSourceFinder = [] {
            QVector<TqorChartElement> e;
            for (int i = 0; i < kValSensors; ++i) {
                TqorChartElement x;
                // Sensor i = 0 gets OEID 90001 and OrderNumber 1, while the data columns filled by
                // MakeChart count from p0.
                x.OEID = 90001 + i;
                x.OrderNumber = i + 1;
                x.Name = QStringLiteral("Čidlo %1").arg(i + 1);
                x.ShowType = 1;
                e.append(x);
            }
            return std::optional<QVector<TqorChartElement>>(e);
        };
        // A frame gets its scripted hooks only as it is created here, so the factory must be in
        // place before a chart page is opened.
        Cv->ValChartFrameFactory = [this](QWidget* page, TdmCV& dm) -> IqorValChartFrame* {
            TfrValidationChart* f = CreateValidationChartFrame(page, dm);
            f->Hooks = ScriptedHooks();
            return f;
        };
        Object = ObjectWithSn(0, QStringLiteral("123456"));
        ASSERT_TRUE(Cv->SetObject(Object));
        ASSERT_TRUE(Cv->CreateValidationSet());
        SetId = Cv->tbCvValidation->FieldByName(QStringLiteral("set_id")).AsInteger();
    }
    void TearDown() override
    {
        ValidationSourceFinder = nullptr;
        LabFixture::TearDown();
    }
    // The hooks read the answer fields when called, so a test may change them between dialogs.
    // They capture this and must not outlive the fixture.
    TValUserHooks ScriptedHooks()
    {
        TValUserHooks h;
        h.ShowMessage = [this](const QString& t) { Messages << t; };
        h.AskYesNo = [this](const QString& t) {
            Questions << t;
            return Answer;
        };
        h.SaveFileName = [this](const QString&, const QString& proposed, const QString&) {
            Proposed = proposed;
            return SaveName;
        };
        h.OpenFileName = [this](const QString&, const QString&) { return OpenName; };
        return h;
    }
    static QDateTime T0() { return QDateTime(QDate(2024, 6, 1), QTime(8, 0)); }
    // A chart of the set with a row per minute from T0; NaN is a gap.
    int MakeChart(const std::vector<std::vector<double>>& values, const QString& invisible = QString(),
                  QDateTime from = {}, QDateTime to = {})
    {
        // One above the highest id in the whole table, or 1 when it is empty, so Column and
        // ChartText can select by chart_id alone.
        const int chart = Value(QStringLiteral("SELECT COALESCE(MAX(chart_id), 0) + 1 FROM cv_validation_chart")).toInt();
        if (!from.isValid())
            from = T0();
        // Three rows give 08:00 to 08:02. The period goes only into the chart's header; rows start
        // at T0 regardless, so a narrower period leaves some outside it.
        if (!to.isValid())
            to = T0().addSecs(60 * qint64(values.size() - 1));
        Sql(QStringLiteral("INSERT INTO cv_validation_chart (object_number, set_id, chart_id, chart_name, chart_order, "
                           "invisibleelement, value_min_time, value_max_time, protocol_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("123456"), SetId, chart, QStringLiteral("Graf %1").arg(chart), chart, invisible, from, to,
             QStringLiteral("KP-123-0001")});
        for (size_t k = 0; k < values.size(); ++k) {
            QVariantList v{QStringLiteral("123456"), SetId, chart, T0().addSecs(60 * qint64(k))};
            QString cols, marks;
            for (int i = 0; i < kValSensors; ++i) {
                cols += QStringLiteral(", p%1").arg(i);
                marks += QStringLiteral(", ?");
                // A row may list fewer values than there are sensors; the rest become gaps.
                const double x = i < int(values[k].size()) ? values[k][size_t(i)] : NAN;
                // A null QVariant that keeps the double type is bound as SQL NULL.
                v << (std::isnan(x) ? QVariant(QMetaType::fromType<double>()) : QVariant(x));
            }
            Sql(QStringLiteral("INSERT INTO cv_validation_chart_data (object_number, set_id, chart_id, time_datalogger%1) "
                               "VALUES (?, ?, ?, ?%2)")
                    .arg(cols, marks),
                v);
        }
        return chart;
    }
    // Column values of a chart's rows in time order.
    QVariantList Column(int chart, const QString& column)
    {
        QSqlQuery q(Db());
        // A column name cannot be a bound value, so it is put into the text; data_id settles the
        // order of rows with equal times.
        q.prepare(QStringLiteral("SELECT %1 FROM cv_validation_chart_data WHERE chart_id = ? ORDER BY time_datalogger, data_id")
                      .arg(column));
        q.addBindValue(chart);
        QVariantList out;
        // A failed query gives an empty list, just like a chart without rows.
        if (q.exec())
            while (q.next())
                out << (q.value(0).isNull() ? QVariant() : q.value(0));
        return out;
    }
    QString ChartText(int chart, const QString& column)
    {
        return Value(QStringLiteral("SELECT %1 FROM cv_validation_chart WHERE chart_id = ?").arg(column), {chart}).toString();
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads the same as an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    TqorObject* Object = nullptr;
    int SetId = 0;
    QStringList Questions;
    bool Answer = true;
    QString SaveName, OpenName, Proposed;
};
