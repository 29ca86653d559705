// Recorded data, statistics, service readings and GPS of an object, and the
// SMS, e-mail and spoken texts of its values, against both engines.
#include "model_fixture.h"

#include "core/model/u_qor_object_data.h"
#include "core/util/qor_utils.h"

#include <QLocale>
#include <QScopeGuard>

#include <ctime>

namespace {

// Gives each test one object, SN1, with three elements in a fixed order: item 0 is a temperature
// with an alarm limit, item 1 a door and item 2 a temperature without limits. The tests rely on
// these positions and on the limit belonging to item 0 alone.
class ObjectData : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // A fatal assertion or a skip in the base SetUp() only returns from that function, so it
        // has to be checked here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The expected texts use the Czech decimal comma, as in 4,3. The default locale is global
        // to the process, so TearDown() sets it back to C.
        QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        AddModule(1, 1, QStringLiteral("A"));
        // This is the only element with a limit, which decides what the e-mail lists.
        AddElement(10, 1, MakeXml(1, {{QStringLiteral("alarm_max"), QStringLiteral("8")}}));
        AddElement(11, 1);
        AddElement(12, 1);
        Exec(QStringLiteral("UPDATE Element SET active = 3, type = 1 WHERE element_id IN (10, 12)"));
        // Type 20 makes this element a door: its value is shown as open or closed instead of a
        // number with a unit.
        Exec(QStringLiteral("UPDATE Element SET active = 3, type = 20 WHERE element_id = 11"));
        AddObject(1, QStringLiteral("SN1"));
        // The angle brackets and the ampersand are there to show where text is escaped: the e-mail
        // body must do it, while the SMS and the subject keep the characters as they are.
        Exec(QStringLiteral("UPDATE Object SET number = '12', name = 'Mrazák <A&B>', place_number = '7<b>' "
                            "WHERE object_id = 1"));
        AddObjectElement(100, 1, 10, 1, 1, {{QStringLiteral("element_name"), QStringLiteral("Teplota")}});
        AddObjectElement(101, 1, 11, 2, 20, {{QStringLiteral("element_name"), QStringLiteral("Dveře")}});
        AddObjectElement(102, 1, 12, 3, 1, {{QStringLiteral("element_name"), QStringLiteral("Čidlo 2")}});
        for (int e : {10, 11, 12})
            SetOnline(e, 1, 0, Now);
        // There is no table for 2025, which the test of a skipped year needs.
        for (int y : {2023, 2024})
            TqorSchema::EnsureYearTable(Db(), y);
        Db_->Refresh();
        // The module comes first because the object shows its elements.
        Module = LoadModule(1);
        Object = LoadObject(1);
        ASSERT_EQ(Object->ObjectElements.Count(), 3);
    }
    // Releases the object before the module whose elements it shows, and both before the base
    // fixture takes the database down.
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        Object.reset();
        Module.reset();
        ModelFixture::TearDown();
    }

    // Writes one row of a wide table, where each element has its own value and state column. The
    // table name is put in as text because SQL cannot bind a name, and everything else is bound.
    // One state serves all three values, and columns from value3 on are left out and stay null.
    void AddWide(const QString& table, const QDateTime& t, double v0, double v1, double v2, int st = 1)
    {
        Exec(QStringLiteral("INSERT INTO %1 (customer_id, object_id, object_sn, time_object, objectstate, savereason, "
                            "value0, state0, value1, state1, value2, state2) VALUES (5, 1, 'SN1', ?, 1, 2, ?, ?, ?, ?, "
                            "?, ?)")
                 .arg(table),
             {t, v0, st, v1, st, v2, st});
    }

    std::unique_ptr<TqorModule> Module;
    std::unique_ptr<TqorObject> Object;
};

QDateTime T(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// ---------------------------------------------------------------- recorded data
TEST_P(ObjectData, PeriodInsideOneYearAndAcrossTheYearBoundary)
{
    // The four rows surround midnight at five-minute steps, so that moving either end of a period
    // by a few minutes changes which rows are read.
    AddWide(QStringLiteral("ObjectDataUser_2023"), T(2023, 12, 31, 23, 50), 4.26, -18.04, 1);
    AddWide(QStringLiteral("ObjectDataUser_2023"), T(2023, 12, 31, 23, 55), 4.31, -18.1, 0);
    AddWide(QStringLiteral("ObjectDataUser_2024"), T(2024, 1, 1, 0, 0), 4.44, -17.96, 1);
    AddWide(QStringLiteral("ObjectDataUser_2024"), T(2024, 1, 1, 0, 5), 4.5, -17.9, 0, 9);
    // Another object's row at the same time, which must not appear in the results of SN1.
    Exec(QStringLiteral("INSERT INTO ObjectDataUser_2024 (object_sn, time_object, value0) VALUES ('SN2', ?, 1)"),
         {T(2024, 1, 1, 0, 0)});

    // Inside one year: only that year's rows, values rounded to one decimal.
    auto d = Object->GetObjectData(T(2024, 1, 1), T(2024, 1, 31), QStringLiteral("ObjectDataUser_2024"), 4);
    ASSERT_EQ(d->Count(), 2);
    EXPECT_EQ(d->Tables, QStringList{QStringLiteral("ObjectDataUser_2024")});
    // The number of columns follows the object's three elements, not the width of the table.
    EXPECT_EQ(d->ElementCount(), 3);
    EXPECT_EQ(d->Time(0), T(2024, 1, 1, 0, 0));
    // 4.44 is shown as 4.4, and -17.96 in the next column as -18.0.
    EXPECT_DOUBLE_EQ(d->Value(0, 0), 4.4);
    EXPECT_DOUBLE_EQ(d->Value(1, 0), -18.0);
    EXPECT_EQ(d->State(0, 1), 9);
    EXPECT_EQ(d->ObjectState[0], 1);
    EXPECT_EQ(d->SaveReason[0], 2);

    // Across the boundary, asked with the start year's table: both years.
    d = Object->GetObjectData(T(2023, 12, 31, 23, 52), T(2024, 1, 1, 0, 0), QStringLiteral("ObjectDataUser_2023"), 4);
    // The start at 23:52 drops the 23:50 row. The end is inclusive, so the midnight row stays and
    // the 0:05 row falls out.
    ASSERT_EQ(d->Count(), 2);
    EXPECT_EQ(d->Tables, (QStringList{QStringLiteral("ObjectDataUser_2023"), QStringLiteral("ObjectDataUser_2024")}));
    EXPECT_EQ(d->Time(0), T(2023, 12, 31, 23, 55));
    EXPECT_EQ(d->Time(1), T(2024, 1, 1, 0, 0));
    EXPECT_DOUBLE_EQ(d->Value(0, 0), 4.3);
    EXPECT_EQ(d->Date(1), QDate(2024, 1, 1));

    // A year without a table is skipped.
    d = Object->GetObjectData(T(2024, 12, 1), T(2025, 1, 31), QStringLiteral("ObjectDataUser_2024"), 4);
    // The period reaches into January 2025, but only the table that exists is listed, and the read
    // succeeds with no rows.
    EXPECT_EQ(d->Tables, QStringList{QStringLiteral("ObjectDataUser_2024")});
    EXPECT_EQ(d->Count(), 0);
}

TEST_P(ObjectData, BadPeriodsTablesAndSerialNumbers)
{
    const QString invalid = QStringLiteral("Zadali jste neplatný datumový interval!");
    // One period ends before it starts; the other is a single second longer than the 366 days
    // still allowed.
    for (const auto& [from, to] : {std::pair{T(2024, 3, 2), T(2024, 3, 1)},
                                   std::pair{T(2024, 1, 1), T(2024, 1, 1).addDays(366).addSecs(1)}}) {
        // Caught by hand because EXPECT_THROW cannot check the message, which has to be exactly
        // this text.
        try {
            Object->GetObjectData(from, to, QStringLiteral("ObjectDataUser"), 4);
            ADD_FAILURE() << "period accepted";
        } catch (const EqorError& e) {
            EXPECT_EQ(e.Message(), invalid);
        }
        EXPECT_THROW(Object->GetObjectDataAVG(from, to, QStringLiteral("ObjectDataUser"), 4), EqorError);
    }
    // Exactly 366 days is a valid period.
    EXPECT_NO_THROW(Object->GetObjectData(T(2024, 1, 1), T(2024, 1, 1).addDays(366), QStringLiteral("ObjectDataUser"), 4));
    // Only recorded-data tables can be named.
    for (const char* bad : {"nUsers", "ObjectDataUser; DROP TABLE Object", "ObjectDataUser_20x4", "DataUser"})
        EXPECT_THROW(Object->GetObjectData(T(2024, 1, 1), T(2024, 1, 2), QString::fromLatin1(bad), 4), EqorError) << bad;
    // The last argument must suit the table: 4 goes with the ObjectDataUser tables and 3 with
    // DataUser. This pair is refused just like DataUser with 4 in the list above.
    EXPECT_THROW(Object->GetObjectData(T(2024, 1, 1), T(2024, 1, 2), QStringLiteral("ObjectDataUser"), 3), EqorError);

    TqorObjects objects;
    objects.Add(LoadObject(1));
    LogLines.clear();
    // An unknown serial number is not an error for the caller: the result is empty but never null
    // here, and one log line names the number.
    auto d = GetObjectDataBySn(objects, QStringLiteral("NOPE"), T(2024, 1, 1), T(2024, 1, 2),
                               QStringLiteral("ObjectDataUser"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Count(), 0);
    ASSERT_EQ(LogLines.size(), 1);
    EXPECT_TRUE(LogLines[0].contains(QStringLiteral("NOPE")));
}

TEST_P(ObjectData, PerElementTables)
{
    // Here a reading is split: DataUserObject holds the time and object state, DataUser one row
    // per value, and time_id joins them.
    for (int i = 0; i < 2; ++i) {
        Exec(QStringLiteral("INSERT INTO DataUserObject (customer_id, time_id, object_id, objectstate, savereason, "
                            "time_object) VALUES (5, ?, 1, 1, 0, ?)"),
             {500 + i, T(2024, 2, 1, 10, i)});
        // The element_id column holds the object's link ids 100 to 102, not the element ids 10 to
        // 12.
        for (int oe : {100, 101, 102})
            Exec(QStringLiteral("INSERT INTO DataUser (customer_id, time_id, element_id, value, state) VALUES (5, ?, ?, "
                                "?, 1)"),
                 {500 + i, oe, oe + i * 0.5});
    }
    auto d = Object->GetObjectData(T(2024, 2, 1), T(2024, 2, 2), QStringLiteral("DataUser"), 3);
    ASSERT_EQ(d->Count(), 2);
    EXPECT_EQ(d->TimeId, (std::vector<int>{500, 501}));
    // Third element, second reading: 102 + 1 * 0.5 = 102.5.
    EXPECT_DOUBLE_EQ(d->Value(2, 1), 102.5);
    EXPECT_EQ(d->Time(1), T(2024, 2, 1, 10, 1));
}

TEST_P(ObjectData, OneDecimalRoundingAndNullsAlikeOnBothEngines)
{
    // Stored value -> shown value; ties go away from zero on both engines.
    struct Case {
        // A QVariant, because a plain double could not bind a null.
        QVariant stored;
        double shown;  // NaN: no value
    };
    // 4.25 lies halfway and becomes 4.3, and -4.25 becomes -4.3, so the sign does not change the
    // direction away from zero. -0.04 becomes a negative zero, which compares equal to zero.
    const Case cases[] = {{4.25, 4.3}, {-4.25, -4.3}, {4.24, 4.2}, {0.05, 0.1}, {-0.04, -0.0},
                          {12, 12.0}, {-18.05, -18.1}, {QVariant(), NAN}};
    const QString t = QStringLiteral("ObjectDataUser_2024");
    // Each case gets its own minute, so the rows come back in the order of the array and row r
    // belongs to case r.
    int minute = 0;
    for (const Case& c : cases)
        Exec(QStringLiteral("INSERT INTO %1 (object_sn, time_object, objectstate, savereason, value0, state0, value1, "
                            "state1) VALUES ('SN1', ?, 1, 0, ?, ?, 7.77, NULL)")
                 .arg(t),
             {T(2024, 5, 1, 0, minute++), c.stored, c.stored.isNull() ? QVariant() : QVariant(1)});

    auto d = Object->GetObjectData(T(2024, 5, 1), T(2024, 5, 2), t, 4);
    ASSERT_EQ(d->Count(), int(std::size(cases)));
    for (int r = 0; r < d->Count(); ++r) {
        const Case& c = cases[r];
        // NaN is unequal even to itself, so a missing value needs its own check.
        if (std::isnan(c.shown))
            EXPECT_TRUE(std::isnan(d->Value(0, r))) << r;
        else
            EXPECT_DOUBLE_EQ(d->Value(0, r), c.shown) << c.stored.toString().toStdString();
        // State 0 is null exactly when the value is null, and a null state is read as -1.
        EXPECT_EQ(d->State(0, r), c.stored.isNull() ? -1 : 1) << r;
        // A value does not depend on its state: 7.77 is still read and rounded to 7.8 although
        // state1 is null.
        EXPECT_DOUBLE_EQ(d->Value(1, r), 7.8) << r;
        EXPECT_EQ(d->State(1, r), -1) << r;  // a NULL state
        // value2 is not in the insert, so it must be read as missing and not as 0.
        EXPECT_TRUE(std::isnan(d->Value(2, r))) << r;
    }
    // The statement reads the stored columns; nothing is rounded in SQL.
    EXPECT_FALSE(Object->LastSqlStatement.contains(QStringLiteral("round"), Qt::CaseInsensitive));
}

TEST_P(ObjectData, CancelledReadLeavesTheConnectionUsable)
{
    const QString t = QStringLiteral("ObjectDataUser_2024");
    AddWide(t, T(2024, 6, 1, 8, 0), 1, 2, 3);
    // Set before the read starts, so the cancellation does not depend on timing.
    std::atomic<bool> cancel{true};
    EXPECT_THROW(qor_object_data::ReadWide(Db(), QStringLiteral("SN1"), 3, T(2024, 6, 1), T(2024, 6, 2), t, nullptr,
                                           &cancel),
                 EqorReadCancelled);
    // No transaction or cursor is left open behind the connection.
    cancel = false;
    // Read twice, since something left open by the first read might only disturb the second.
    for (int i = 0; i < 2; ++i) {
        auto d = qor_object_data::ReadWide(Db(), QStringLiteral("SN1"), 3, T(2024, 6, 1), T(2024, 6, 2), t, nullptr,
                                           &cancel);
        ASSERT_EQ(d->Count(), 1);
        EXPECT_DOUBLE_EQ(d->Value(2, 0), 3);
    }
    QSqlDatabase db = Db();
    // Starting a transaction shows that the cancelled read has left none open. The rollback then
    // has to work as well: value0 goes from 1 to 5 and back to 1.
    ASSERT_TRUE(db.transaction());
    Exec(QStringLiteral("UPDATE %1 SET value0 = 5 WHERE object_sn = 'SN1'").arg(t));
    ASSERT_TRUE(db.rollback());
    EXPECT_DOUBLE_EQ(Scalar(QStringLiteral("SELECT value0 FROM %1 WHERE object_sn = 'SN1'").arg(t)).toDouble(), 1);
}

TEST_P(ObjectData, PerDayStatisticsOfTheGivenTable)
{
    // Rows only in the corrected table: the statistics must read it.
    for (int h : {1, 2, 3})
        AddWide(QStringLiteral("ObjectDataUserC"), T(2024, 2, 1, h), h, 10 * h, 0);
    // A day with a single row, where minimum, maximum and average are the same.
    AddWide(QStringLiteral("ObjectDataUserC"), T(2024, 2, 2, 5), 7, 70, 0);
    // A decoy on the first day. If this table were read, the results below would be 100.
    AddWide(QStringLiteral("ObjectDataUser"), T(2024, 2, 1, 1), 100, 100, 100);

    auto ds = Object->GetObjectDataAVG(T(2024, 2, 1), T(2024, 2, 3), QStringLiteral("ObjectDataUserC"), 4);
    ASSERT_EQ(ds->RecordCount(), 2);
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("object_sn")).AsString(), QStringLiteral("SN1"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("datum")).Value().toDate(), QDate(2024, 2, 1));
    // Values 1, 2 and 3 were stored in the first column and ten times as much in the second, so
    // the minimum is 1, the maximum of the second is 30 and the average of the first is 6 / 3 = 2.
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("vmin0")).Value().toDouble(), 1);
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("vmax1")).Value().toDouble(), 30);
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("vavg0")).Value().toDouble(), 2);
    // Columns exist for elements the object does not have, and their statistics are null.
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("vavg7")).Value().isNull());
    // The name and unit columns come back as blanks of fixed width, 25 and 8 characters, not as
    // empty texts or nulls.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("nazev0")).AsString(), QString(25, QLatin1Char(' ')));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("jednotka7")).AsString(), QString(8, QLatin1Char(' ')));
    ds->Next();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("datum")).Value().toDate(), QDate(2024, 2, 2));
    EXPECT_DOUBLE_EQ(ds->FieldByName(QStringLiteral("vavg0")).Value().toDouble(), 7);
}

TEST_P(ObjectData, ServiceReadingsAndGps)
{
    for (int idvar : {28673, 28674, 28675})
        Exec(QStringLiteral("INSERT INTO objectdataservis (object_sn, dt, idvar, value) VALUES ('SN1', ?, ?, 1)"),
             {T(2024, 2, 1, 1), idvar});
    // The variables are asked for in descending order but come back ascending, and 28674 is left
    // out.
    auto ds = Object->GetObjectServiceData(T(2024, 2, 1), T(2024, 2, 2), {28675, 28673});
    ASSERT_EQ(ds->RecordCount(), 2);
    ds->First();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("idvar")).Value().toInt(), 28673);
    // An empty list means no variables, not all of them. PostgreSQL rejects an empty IN list, so
    // the case cannot simply be passed on to SQL.
    EXPECT_EQ(Object->GetObjectServiceData(T(2024, 2, 1), T(2024, 2, 2), {})->RecordCount(), 0);

    // Before any fix is stored the object answers with a fixed text.
    EXPECT_EQ(Object->GetGpsInfo(), QStringLiteral("Informace o GPS nejsou k dispozici"));
    Exec(QStringLiteral("INSERT INTO QorObjectGPS (object_sn, dt, latitude, longitude) VALUES ('SN1', ?, 50, 14)"),
         {T(2024, 2, 1, 8, 5)});
    EXPECT_TRUE(Object->GetGpsInfo().startsWith(QStringLiteral("Poslední aktualizace: ")));
    EXPECT_TRUE(Object->GetGpsInfo().contains(QStringLiteral("8:05:00\r\n\r\nAdresa: ")));
}

// The plain reads of the box evaluations give what the dataset read gives
// (ordered by variable and time, a null value as 0), each variable's last
// reading before a time however old, and fix times in order.
TEST_P(ObjectData, PlainServiceReadingsLastReadingsAndFixTimes)
{
    // Inserted out of order, so that the sorting must come from the read. The set has a null
    // value, a reading exactly at the end of the period, and readings before and after it.
    const struct {
        QDateTime at;
        int idvar;
        QVariant value;
    } rows[] = {{T(2024, 1, 10, 6), 28675, 3},        {T(2024, 2, 1, 1), 28673, 1},
                {T(2024, 2, 1, 2), 28673, QVariant()}, {T(2024, 2, 1, 1, 30), 28675, 7},
                {T(2024, 2, 1, 1), 28674, 5},          {T(2024, 2, 3), 28675, 9},
                {T(2024, 2, 2), 28673, 4}};
    for (const auto& r : rows)
        Exec(QStringLiteral("INSERT INTO objectdataservis (object_sn, dt, idvar, value) VALUES ('SN1', ?, ?, ?)"),
             {r.at, r.idvar, r.value});
    // Another object's reading in the middle of the period must not get in.
    Exec(QStringLiteral("INSERT INTO objectdataservis (object_sn, dt, idvar, value) VALUES ('SN2', ?, 28673, 8)"),
         {T(2024, 2, 1, 1, 15)});
    const auto ms = [](const QDateTime& t) { return qor_object_data::WallClockMs(t); };
    using Row = qor_object_data::RServiceRow;
    // Giving std::equal both ends of both ranges makes a different length count as unequal.
    auto same = [](const std::vector<Row>& a, const std::vector<Row>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const Row& x, const Row& y) { return x.IdVar == y.IdVar && x.Dt == y.Dt && x.Value == y.Value; });
    };

    const QList<int> vars{28675, 28673};
    const auto plain = qor_object_data::ReadServiceRows(Db(), QStringLiteral("SN1"), T(2024, 2, 1), T(2024, 2, 2), vars);
    // Four of the seven rows remain: 10 January and 3 February lie outside the period, and 28674
    // was not asked for. The reading at midnight of 2 February stays because the end is inclusive.
    const std::vector<Row> expected{{28673, ms(T(2024, 2, 1, 1)), 1},
                                    {28673, ms(T(2024, 2, 1, 2)), 0},
                                    {28673, ms(T(2024, 2, 2)), 4},
                                    {28675, ms(T(2024, 2, 1, 1, 30)), 7}};
    EXPECT_TRUE(same(plain, expected));
    auto ds = qor_object_data::ReadServiceData(Db(), QStringLiteral("SN1"), T(2024, 2, 1), T(2024, 2, 2), vars);
    std::vector<Row> viaDataset;
    // Rebuilds the same rows from the dataset. toInt() turns a null value into 0, which is what
    // the plain read must give as well.
    for (ds->First(); !ds->Eof(); ds->Next())
        viaDataset.push_back({ds->FieldByName(QStringLiteral("idvar")).Value().toInt(),
                              qor_object_data::ClockMsOf(ds->FieldByName(QStringLiteral("dt")).Value()),
                              ds->FieldByName(QStringLiteral("value")).Value().toInt()});
    EXPECT_TRUE(same(plain, viaDataset));
    EXPECT_TRUE(qor_object_data::ReadServiceRows(Db(), QStringLiteral("SN1"), T(2024, 2, 1), T(2024, 2, 2), {}).empty());

    // Strictly before: the 1:30 reading of 28675 is not its last one at 1:30;
    // a variable never read gives no row.
    const auto last = qor_object_data::ReadLastServiceRows(Db(), QStringLiteral("SN1"), T(2024, 2, 1, 1, 30),
                                                           {28675, 99, 28674, 28673});
    // Sorted by variable whatever the order of the request. 28675 reaches back to 10 January with
    // value 3, and 28673 stops at its 1:00 reading because the null one comes later.
    EXPECT_TRUE(same(last, {{28673, ms(T(2024, 2, 1, 1)), 1},
                            {28674, ms(T(2024, 2, 1, 1)), 5},
                            {28675, ms(T(2024, 1, 10, 6)), 3}}));

    for (const QDateTime& t : {T(2024, 2, 1, 9), T(2024, 2, 1, 8, 5), T(2024, 2, 2), T(2024, 1, 31, 23, 59)})
        Exec(QStringLiteral("INSERT INTO QorObjectGPS (object_sn, dt, latitude, longitude) VALUES ('SN1', ?, 50, 14)"),
             {t});
    Exec(QStringLiteral("INSERT INTO QorObjectGPS (object_sn, dt, latitude, longitude) VALUES ('SN2', ?, 50, 14)"),
         {T(2024, 2, 1, 8)});
    // The result is sorted and includes the fix exactly at the end. The fix one minute before the
    // period and that of SN2 are left out.
    EXPECT_EQ(qor_object_data::ReadGpsTimes(Db(), QStringLiteral("SN1"), T(2024, 2, 1), T(2024, 2, 2)),
              (std::vector<qint64>{ms(T(2024, 2, 1, 8, 5)), ms(T(2024, 2, 1, 9)), ms(T(2024, 2, 2))}));
}

// ---------------------------------------------------------------- texts
struct TextCase {
    const char* name;
    int state;       // HW_State and on-line state of the temperature element
    double value;    // its HW_Value
    double door;     // HW_Value of the door
    // The whole expected SMS, compared for equality.
    QString sms;
    // Only the temperature's table row, looked for inside the complete e-mail.
    QString emailRow;
    QString audio;   // after the first minute
};

TEST_P(ObjectData, NotificationAndSpokenTextsByState)
{
    // The fixture clock as the texts show it. It must agree with the time set at the top of the
    // loop.
    const QString now = QStringLiteral("01.03.24 10:00:00");
    // Tokens for the object's number 12 and, on the next line, for 5, the customer_id of the rows.
    // They are made by the same function the product uses, so the cases check the order of the
    // parts and not the token table.
    const QString n = TextToVoiceTokens(QStringLiteral("12"));
    const QString c = TextToVoiceTokens(QStringLiteral("5"));
    // The colour fills all three cells. The arg() call with several texts replaces them in one
    // pass, so a percent sign in a value could not be taken for a placeholder.
    auto row = [](const QString& bg, const QString& value, const QString& state) {
        return QStringLiteral("<tr><td bgcolor=\"%1\">Teplota</td><td bgcolor=\"%1\"><b>%2</b></td><td bgcolor=\"%1\">%3</td></tr>")
            .arg(bg, value, state);
    };
    // In the SMS the element names and states lose their accents while the object's name keeps
    // them; the e-mail keeps Havárie as it is. The door is open only in the second case, which
    // checks that its text follows its own value.
    const std::vector<TextCase> cases = {
        {"ok", 1, 4.25, 0,
         QStringLiteral("Tavrin ID:SN1  12 - Mrazák <A&B> ") + now
             + QStringLiteral(" Teplota: 4,3 st.C OK Dvere: zavreno OK Cidlo 2: 0,0 st.C OK "),
         row(QStringLiteral("#00CC00"), QStringLiteral("4,3"), QStringLiteral("OK")), QString()},
        {"alarm max", 9, 9.04, 1,
         QStringLiteral("Tavrin ID:SN1  12 - Mrazák <A&B> ") + now
             + QStringLiteral(" Teplota: 9,0 st.C Alarm max Dvere: otevreno OK Cidlo 2: 0,0 st.C OK "),
         row(QStringLiteral("#FFCC00"), QStringLiteral("9,0"), QStringLiteral("Alarm max")),
         QStringLiteral("UOC|") + n + QStringLiteral("|TMR")},
        {"crash max", 12, 15.5, 0,
         QStringLiteral("Tavrin ID:SN1  12 - Mrazák <A&B> ") + now
             + QStringLiteral(" Teplota: 15,5 st.C Havarie max Dvere: zavreno OK Cidlo 2: 0,0 st.C OK "),
         row(QStringLiteral("#FF0000"), QStringLiteral("15,5"), QStringLiteral("Havárie max")),
         QStringLiteral("OC|") + n + QStringLiteral("|JVH")},
        {"hardware error", 3, -99, 0,
         QStringLiteral("Tavrin ID:SN1  12 - Mrazák <A&B> ") + now
             + QStringLiteral(" Teplota: -99,0 st.C Err HW MAX Dvere: zavreno OK Cidlo 2: 0,0 st.C OK "),
         row(QStringLiteral("white"), QStringLiteral("-99,0"), QStringLiteral("Err HW MAX")),
         QStringLiteral("PP|") + c + QStringLiteral("|UOC|") + n},
        {"stale", 13, 4, 0,
         QStringLiteral("Tavrin ID:SN1  12 - Mrazák <A&B> ") + now
             + QStringLiteral(" Teplota: 4,0 st.C ERR READ Dvere: zavreno OK Cidlo 2: 0,0 st.C OK "),
         row(QStringLiteral("white"), QStringLiteral("4,0"), QStringLiteral("ERR READ")),
         QStringLiteral("PP|") + c + QStringLiteral("|KRJ|UOC|") + n},
    };
    // Minutes between repeated announcements, used by the waiting steps of 3 * 60 + 1 seconds
    // below.
    Customer.ClientSettings[QStringLiteral("retry_interval")] = QStringLiteral("3");
    for (const TextCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The clock goes back to ten o'clock for each case, since the spoken part moves it on and
        // the texts contain it.
        Now = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
        TqorElement* temp = Object->ObjectElements.GetItem(0)->Element();
        TqorElement* door = Object->ObjectElements.GetItem(1)->Element();
        // The written texts come from these values set in memory; the spoken text later uses the
        // stored on-line row instead.
        temp->SetHW(tc.value, tc.state);
        door->SetHW(tc.door, 1);
        Object->ObjectElements.GetItem(2)->Element()->SetHW_State(1);
        // These numbers must turn up in the e-mail: 4 as the number of the notice and 2 in
        // brackets after the sender.
        Object->LastHapInfoCounter = 4;
        Object->EmailReason = 2;

        // Format 3 is the SMS and format 4 the e-mail.
        EXPECT_EQ(Object->GetValuesFormat(3), tc.sms);
        const QString mail = Object->GetValuesFormat(4);
        EXPECT_TRUE(mail.contains(tc.emailRow)) << mail.toStdString();
        EXPECT_TRUE(mail.contains(QStringLiteral("<b>12 - Mrazák &lt;A&amp;B&gt; - RZ: 7&lt;b&gt;</b>")));
        EXPECT_TRUE(mail.contains(QStringLiteral("Odesláno: ") + now + QStringLiteral("<br><p>Upozornění číslo: 4<br>"
                                                                                   "<font size=\"2\">Tavrin, Wexa s.r.o. (2)</font>")));
        // Elements without limits are not listed while one has limits.
        EXPECT_FALSE(mail.contains(QStringLiteral("Čidlo 2")));
        EXPECT_FALSE(mail.contains(u'\n'));
        // A subject is not HTML, so the name keeps its brackets and ampersand here.
        EXPECT_EQ(Object->GetEmailSubject(QStringLiteral("Alarm")),
                  QStringLiteral("Alarm (upozornění číslo: 4 ) - 12 - Mrazák <A&B> - RZ: 7<b> "));

        // Spoken: the on-line state chooses; the first ask only starts the minute.
        SetOnline(10, tc.state, tc.value, Now);
        // The order matters: the row is written, the database refreshed and only then the element
        // reloaded, otherwise OnLineState() would still show the previous case.
        Db_->Refresh();
        temp->LoadData();
        ASSERT_EQ(temp->OnLineState(), tc.state);
        EXPECT_EQ(Object->GetAudio(), QString());
        // One second more than the minute a state has to last before it is spoken.
        Now = Now.addSecs(61);
        EXPECT_EQ(Object->GetAudio(), tc.audio);
        if (!tc.audio.isEmpty()) {
            // Due again only after the workstation's retry interval.
            EXPECT_EQ(Object->GetAudio(), QString());
            Now = Now.addSecs(3 * 60 + 1);
            EXPECT_EQ(Object->GetAudio(), tc.audio);
            // With ten customers the states 9 and 12 are no longer spoken, while 3 and 13 still
            // are. The count returns to 1 so that the next case starts as this one did.
            Customer.Customers = 10;
            Now = Now.addSecs(3 * 60 + 1);
            EXPECT_EQ(Object->GetAudio(), tc.state == 9 || tc.state == 12 ? QString() : tc.audio);
            Customer.Customers = 1;
        }
        // Back to OK: the element is quiet and its next announcement cleared.
        SetOnline(10, 1, 4, Now);
        Db_->Refresh();
        temp->LoadData();
        EXPECT_EQ(Object->GetAudio(), QString());
        // A cleared time also lets the next case begin with an earlier clock; a leftover one would
        // keep it silent.
        EXPECT_EQ(Object->ObjectElements.GetItem(0)->NextAudioNotice.load(), 0);
    }
}

// The spoken number is kept between asks: a reloaded row with another
// number or another object state must still be heard as it is now, and an
// element switched off keeps quiet.
TEST_P(ObjectData, SpokenTextsFollowTheReloadedRow)
{
    Now = Now.addSecs(10);
    TqorElement* temp = Object->ObjectElements.GetItem(0)->Element();
    SetOnline(10, 9, 9.5, Now);
    Db_->Refresh();
    temp->LoadData();
    ASSERT_EQ(temp->OnLineState(), 9);
    EXPECT_EQ(Object->GetAudio(), QString());  // the first ask starts the minute
    Now = Now.addSecs(61);
    const QString tmr = QStringLiteral("|TMR");
    EXPECT_EQ(Object->GetAudio(), QStringLiteral("UOC|") + TextToVoiceTokens(QStringLiteral("12")) + tmr);

    Exec(QStringLiteral("UPDATE Object SET number = '47' WHERE object_id = 1"));
    Db_->Refresh();
    Object->LoadData();
    // Six minutes make the next announcement due, so the answer shows which number is used and is
    // not just silence from waiting.
    Now = Now.addSecs(6 * 60);
    EXPECT_EQ(Object->GetAudio(), QStringLiteral("UOC|") + TextToVoiceTokens(QStringLiteral("47")) + tmr);

    // An edit of the row in memory counts as well.
    Object->qorRecord->GetFieldByName(QStringLiteral("number"))->SetAsString(QStringLiteral("3"));
    // Only the record changes here, with no write and no reload, so a stored spoken text must be
    // checked against the current field.
    Now = Now.addSecs(6 * 60);
    EXPECT_EQ(Object->GetAudio(), QStringLiteral("UOC|") + TextToVoiceTokens(QStringLiteral("3")) + tmr);

    // Another object state silences the object.
    Exec(QStringLiteral("UPDATE Object SET state = 5 WHERE object_id = 1"));
    Db_->Refresh();
    Object->LoadData();
    // The wait has passed again, so the silence below comes from the object's state.
    Now = Now.addSecs(6 * 60);
    EXPECT_EQ(Object->GetAudio(), QString());

    // Back in service, an element switched off keeps quiet whatever its state.
    Exec(QStringLiteral("UPDATE Object SET state = 1 WHERE object_id = 1"));
    Exec(QStringLiteral("UPDATE Element SET active = 1 WHERE element_id = 10"));
    Db_->Refresh();
    // The state sits in the Object row and the active flag in the Element row, so both have to be
    // loaded again.
    Object->LoadData();
    temp->LoadData();
    EXPECT_EQ(Object->GetAudio(), QString());
}

TEST_P(ObjectData, ElementValueTextsAndMailWithoutLimits)
{
    TqorObjectElement* temp = Object->ObjectElements.GetItem(0);
    TqorObjectElement* door = Object->ObjectElements.GetItem(1);
    temp->Element()->SetHW(4.25, 1);
    // Passes the door's current state back in, so that only its value changes.
    door->Element()->SetHW(1, door->Element()->HW().State);
    // Format 1 has the degree sign and no state; format 2 writes the unit as st.C and adds the
    // state. A door has no unit, and an unknown format gives an empty text.
    EXPECT_EQ(temp->GetOnLineValueFmt(1), QStringLiteral("Teplota: 4,3 °C"));
    EXPECT_EQ(temp->GetOnLineValueFmt(2), QStringLiteral("Teplota: 4,3 st.C OK"));
    EXPECT_EQ(door->GetOnLineValueFmt(1), QStringLiteral("Dveře: otevřeno"));
    EXPECT_EQ(temp->GetOnLineValueFmt(5), QString());

    // No element with limits: the e-mail still lists the analogue values.
    Exec(QStringLiteral("UPDATE Element SET xmlcfg = ? WHERE element_id = 10"), {MakeXml(1, {})});
    // The new configuration has no alarm_max, so after the reload no element of the object has a
    // limit.
    Db_->Refresh();
    temp->Element()->LoadData();
    const QString mail = Object->GetValuesFormat(4);
    EXPECT_FALSE(mail.isEmpty());
    EXPECT_TRUE(mail.contains(QStringLiteral(">Teplota<")));
    EXPECT_TRUE(mail.contains(QStringLiteral(">Čidlo 2<")));
    // The door is left out even now, as it is not an analogue value.
    EXPECT_FALSE(mail.contains(QStringLiteral(">Dveře<")));
}

INSTANTIATE_TEST_SUITE_P(Engines, ObjectData, ::testing::Values(TModelEngine::SQLite, TModelEngine::PostgreSQL),
                         ModelEngineName);

}  // namespace

// Chart keys are worked out with the zone's offset looked up once an hour of
// data: across both daylight-saving changes of a year every key must still be
// the one the date-time itself gives (a POSIX zone rule, no zone files).
TEST(WallClockKeys, MatchTheZoneAcrossDaylightSavingChanges)
{
    const QByteArray oldTz = qgetenv("TZ");
    // Needed next to the value, because qgetenv() returns an empty array both for an unset
    // variable and for an empty one.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    // The rule means one hour ahead of UTC in winter, summer time from the last Sunday in March at
    // 2:00, and back on the last Sunday in October at 3:00. The sign is reversed in this notation,
    // so -1 lies east.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // The C library reads TZ again only when told to, both here and after the old value is
    // restored.
    tzset();
    // A guard, so that the zone is put back however the test ends; it is shared by the whole
    // process.
    const auto restore = qScopeGuard([&] {
        if (hadTz)
            qputenv("TZ", oldTz);
        else
            qunsetenv("TZ");
        tzset();
    });
    // Both periods start at 22:00 on the evening before a change, 29 March and 25 October 2026.
    for (const QDateTime from : {QDateTime(QDate(2026, 3, 28), QTime(22, 0)), QDateTime(QDate(2026, 10, 24), QTime(22, 0))}) {
        // One key object per period, because it remembers the offset between calls and this memory
        // is what the test checks.
        qor_object_data::TWallClockKey key;
        const qint64 start = qor_object_data::WallClockMs(from);
        // Eight hours run from 22:00 to 6:00 and cross the change. Seven minutes do not divide an
        // hour, so the samples fall on different minutes in each hour.
        for (qint64 ms = start; ms < start + 8 * 3600000LL; ms += 7 * 60000LL) {
            const QDateTime t = qor_object_data::WallClockTime(ms);
            // A wall-clock time between 2:00 and 3:00 in March does not exist, so the conversion
            // there and back gives another value.
            if (qor_object_data::WallClockMs(t) != ms)
                continue;  // an hour the spring change skips: no logger records there
            // The key is in seconds since the epoch, hence the division by 1000.
            EXPECT_DOUBLE_EQ(key(ms), double(t.toMSecsSinceEpoch()) / 1000.0) << t.toString(Qt::ISODate).toStdString();
        }
    }
}
