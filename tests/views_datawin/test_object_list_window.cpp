// The object data window against SQLite and PostgreSQL: a period across New
// Year, the invalid period, the chart and table on the same columns, row
// deletion and gap completion with the rows they leave.
#include "../core_model/model_fixture.h"

#include "core/data/u_param_list.h"
#include "views/datawin/fm_object_list.h"
#include "views/openers/u_window_openers.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QLocale>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>

namespace {

// Builds a local wall-clock time with no seconds, so T(2024, 3, 1) is that day's midnight.
QDateTime T(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// Each test starts with module 1, elements 10 and 11, and object 1 with serial SN1 on the engine
// given by the test parameter. Notices and warnings that the window sends through the hooks land
// in two string lists, so a test compares texts instead of facing a message box.
class ObjectListWindow : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // A return or skip inside the base SetUp only leaves that function, so the result has to
        // be checked here before the database is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        AddModule(1, 1, QStringLiteral("A"));
        AddElement(10, 1);
        AddElement(11, 1);
        // There is no WHERE clause: both elements just added get the same activity and type.
        Exec(QStringLiteral("UPDATE Element SET active = 3, type = 1"));
        AddObject(1, QStringLiteral("SN1"));
        AddObjectElement(100, 1, 10, 1, 1);
        AddObjectElement(101, 1, 11, 2, 2);
        // The tests insert straight into the yearly tables, so these must exist for both years
        // before the first Add.
        for (int y : {2023, 2024})
            TqorSchema::EnsureYearTable(Db(), y);
        Db_->Refresh();
        Module = LoadModule(1);
        Object = LoadObject(1);
        // The hooks are one shared set reached by reference, not a member of the fixture. What is
        // set here holds until TearDown puts the defaults back.
        auto& h = ObjectListHooks();
        // Customer 5 is also the customer_id that Add writes into each row. The two must stay
        // equal if either is changed.
        h.CurrentCustomerId = [](const TqorObject&) { return 5; };
        h.IsRight = [](int) { return true; };
        h.Notice = [this](const QString& t) { Notices << t; };
        h.Warning = [this](const QString& t) { Warnings << t; };
        h.Confirm = [](const QString&) { return true; };
    }
    void TearDown() override
    {
        // The Notice and Warning hooks capture this fixture, so they must be gone before it is
        // destroyed; otherwise a later call would write into a dead object.
        ObjectListHooks() = TObjectListHooks{};
        Object.reset();
        Module.reset();
        ModelFixture::TearDown();
    }
    // Inserts one row of SN1 with two element values. The value for the first element is a
    // QVariant so that a test can store NULL, and st becomes the state of both values. The table
    // name goes in by arg because SQL cannot bind an identifier.
    void Add(const QString& table, const QDateTime& t, QVariant v0, double v1, int st = 1)
    {
        Exec(QStringLiteral("INSERT INTO %1 (customer_id, object_id, object_sn, time_object, objectstate, savereason, "
                            "value0, state0, value1, state1) VALUES (5, 1, 'SN1', ?, 1, 0, ?, ?, ?, ?)")
                 .arg(table),
             {t, v0, st, v1, st});
    }
    // Counts the stored rows of SN1 directly in the database, apart from what the window shows.
    // Both ends are included, so equal times count the rows of a single moment.
    int Count(const QString& table, const QDateTime& from, const QDateTime& to)
    {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE object_sn = 'SN1' AND time_object >= ? AND "
                                     "time_object <= ?")
                          .arg(table),
                      {from, to})
            .toInt();
    }
    // Creates the window on the fixture's object, which the fixture still owns; the window must
    // therefore go first, as a local of the test body does. Notices raised during construction are
    // dropped, so a test sees just those of its own steps.
    std::unique_ptr<TfrmObjectList> Window()
    {
        auto w = std::make_unique<TfrmObjectList>(nullptr, nullptr, Object.get());
        Notices.clear();
        return w;
    }
    // Loads the period and waits until the window shows it.
    static bool Load(TfrmObjectList& w, const QDateTime& from, const QDateTime& to)
    {
        // The spy has to exist before the request, or a signal sent within ShowChart would be
        // lost. For the same reason isEmpty is asked first: wait would look for a further signal.
        // After a timeout the && stops before first() touches an empty list.
        QSignalSpy done(&w, &TfrmObjectList::DataLoaded);
        w.ShowChart(from, to);
        return (!done.isEmpty() || done.wait(30000)) && done.first().at(0).toBool();
    }
    std::unique_ptr<TqorModule> Module;
    std::unique_ptr<TqorObject> Object;
    QStringList Notices, Warnings;
};

// Three rows five minutes apart lie on both sides of midnight, so one request must join two
// tables. The middle row has a NULL in the first element and the last row carries state 8 in both,
// which the checks on gaps and statistics use.
TEST_P(ObjectListWindow, PeriodAcrossNewYearReadsBothYearlyTables)
{
    Add(QStringLiteral("ObjectDataUser_2023"), T(2023, 12, 31, 23, 50), 4.0, 50);
    Add(QStringLiteral("ObjectDataUser_2023"), T(2023, 12, 31, 23, 55), QVariant(), 51);
    Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 1, 1, 0, 0), 4.4, 52, 8);
    auto w = Window();
    ASSERT_TRUE(Load(*w, T(2023, 12, 31, 23, 0), T(2024, 1, 1, 1, 0)));
    ASSERT_NE(w->MemData(), nullptr);
    // The older year comes first, which keeps the joined rows in time order.
    EXPECT_EQ(w->MemData()->Rows->Tables,
              (QStringList{QStringLiteral("ObjectDataUser_2023"), QStringLiteral("ObjectDataUser_2024")}));
    ASSERT_EQ(w->MemData()->Count(), 3);
    // The requested period is two hours long, but its rows fall on two calendar dates.
    EXPECT_EQ(w->MemData()->DayCount(), 2);

    // The table and the chart show the same column for each element.
    TqorObjectListModel* m = w->TableModel();
    const auto& series = w->FqorChart->Series();
    ASSERT_EQ(series.size(), 2);
    for (int e = 0; e < 2; ++e) {
        const QCPGraph* g = series[e];
        // Each element takes two table columns after the first two, so element 0 is in column 2
        // and element 1 in column 4. DayRow gives the heading row of a day, and the day's first
        // record is one below it.
        const QModelIndex cell = m->index(m->DayRow(1) + 1, 2 + 2 * e);  // the row of 2024-01-01 0:00
        ASSERT_EQ(m->RowOf(cell), 2);
        // The last point of the line belongs to the row of 0:00, the last record loaded, so it
        // must equal the table cell: 4.4 for element 0 and 52 for element 1.
        const double chartValue = (g->data()->constEnd() - 1)->value;
        EXPECT_DOUBLE_EQ(chartValue, e == 0 ? 4.4 : 52) << e;
        EXPECT_TRUE(cell.data().toString().startsWith(e == 0 ? QStringLiteral("4") : QStringLiteral("52"))) << e;
    }
    // The NULL value: an empty cell and a gap in the line, never 0.
    EXPECT_EQ(m->index(2, 2).data().toString(), QString());
    // A gap kept as a NaN point passes this search, since NaN never equals 0; a NULL turned into a
    // number 0 would be found.
    bool zero = false;
    for (auto it = series[0]->data()->constBegin(); it != series[0]->data()->constEnd(); ++it)
        zero = zero || it->value == 0;
    EXPECT_FALSE(zero);

    // Statistics: the alarm row counts, the NULL does not.
    ASSERT_EQ(w->FElementsStatistics.size(), 2u);
    // Of 4.0, NULL and 4.4 two values count. The maximum 4.4 comes from the row with state 8,
    // which shows that this row is not left out.
    EXPECT_EQ(w->FElementsStatistics[0].ValuesCount, 2);
    EXPECT_DOUBLE_EQ(w->FElementsStatistics[0].MaxValue, 4.4);
    EXPECT_EQ(w->FElementsStatistics[1].ValuesCount, 3);
}

TEST_P(ObjectListWindow, LoadsOnAWorkerAndTheNewestRequestWins)
{
    // Stores 72 hourly rows for 1 to 3 March, so each of the three requests below would give a
    // different number of rows.
    for (int d = 1; d <= 3; ++d)
        for (int h = 0; h < 24; ++h)
            Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 3, d, h), d, h);
    auto w = Window();
    auto* status = w->findChild<QLabel*>(QStringLiteral("lStatus"));
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("pbLoad"));
    ASSERT_NE(status, nullptr);
    ASSERT_NE(bar, nullptr);
    w->show();
    // The spy is set up before the first request so that it would also record a result of the two
    // older ones.
    QSignalSpy done(w.get(), &TfrmObjectList::DataLoaded);

    // Three requests in a row: the first two are cancelled (or their results
    // dropped); only the last is shown. Nothing is delivered before the
    // event loop runs, so the progress is up meanwhile.
    w->ShowChart(T(2024, 3, 1), T(2024, 3, 4));
    w->ShowChart(T(2024, 3, 1), T(2024, 3, 2));
    // This period holds the six rows of 0:00 to 5:00, both ends included. The first request would
    // give 72 rows and the second 25, so the count tells which result was shown.
    w->ShowChart(T(2024, 3, 2), T(2024, 3, 2, 5, 0));
    EXPECT_TRUE(w->Loading());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Načítaní dat ......"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(w->cursor().shape(), Qt::BusyCursor);

    ASSERT_TRUE(done.wait(30000));
    // Results come back in request order, so none of the older ones follows.
    QCoreApplication::processEvents();
    // Exactly one signal for three requests: a replaced request must not report, not even as a
    // failure.
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done.first().at(0).toBool());
    ASSERT_NE(w->MemData(), nullptr);
    ASSERT_EQ(w->MemData()->Count(), 6);
    EXPECT_EQ(w->MemData()->Time(0), T(2024, 3, 2, 0, 0));
    EXPECT_FALSE(w->Loading());
    EXPECT_FALSE(status->isVisible());
    EXPECT_FALSE(bar->isVisible());
    // Compares the pointers: the table model must show the very data object the window holds, not
    // one from an earlier request.
    EXPECT_EQ(w->TableModel()->Data(), w->MemData());
}

// Destroys the window while its request is still under way. The event loop then runs once more, so
// that a result still queued for the window would be delivered now and show up as a crash or a
// notice.
TEST_P(ObjectListWindow, ClosingWhileLoadingEndsTheWorker)
{
    for (int h = 0; h < 24; ++h)
        Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 3, 1, h), 1, h);
    auto w = Window();
    w->ShowChart(T(2024, 3, 1), T(2024, 3, 2));
    EXPECT_TRUE(w->Loading());
    w.reset();  // must neither hang nor deliver into the gone window
    QCoreApplication::processEvents();
    EXPECT_TRUE(Notices.isEmpty());
}

TEST_P(ObjectListWindow, EnterInAPeriodPickerLoadsTheTypedPeriod)
{
    Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 4, 2, 10, 0), 1, 1);
    auto w = Window();
    w->show();
    QSignalSpy done(w.get(), &TfrmObjectList::DataLoaded);
    // A load may already be running once the window is shown. Its signal is awaited and then
    // cleared, so that the next one can only come from the Enter key.
    if (w->Loading())
        ASSERT_TRUE(done.wait(30000));
    done.clear();
    // The operator types the period and presses Enter in the stop time.
    w->dtDStart->setDate(QDate(2024, 4, 2));
    w->dtTStart->setTime(QTime(9, 0));
    w->dtDStop->setDate(QDate(2024, 4, 2));
    // The focus goes to the stop time before the key is sent, as when the operator has just typed
    // there.
    w->dtTStop->setFocus();
    w->dtTStop->setTime(QTime(11, 0));
    QTest::keyClick(w->dtTStop, Qt::Key_Enter);
    ASSERT_TRUE(done.wait(30000));
    // The period is put together from four separate pickers, so both ends are checked in full,
    // date and time.
    EXPECT_EQ(w->deFromDate, T(2024, 4, 2, 9, 0));
    EXPECT_EQ(w->deToDate, T(2024, 4, 2, 11, 0));
    ASSERT_NE(w->MemData(), nullptr);
    EXPECT_EQ(w->MemData()->Count(), 1);
    auto* show = w->findChild<QPushButton*>(QStringLiteral("bShowData"));
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->isDefault());
    // In a Qt dialog an auto-default button can take the Enter key in place of the default one.
    // The quick period buttons and OK must therefore have it off, or Enter in a picker could press
    // one of them.
    for (const char* quick : {"bMonth", "bWeek", "bDay", "bHour", "bOK"}) {
        auto* b = w->findChild<QPushButton*>(QString::fromLatin1(quick));
        ASSERT_NE(b, nullptr) << quick;
        EXPECT_FALSE(b->autoDefault()) << quick;
    }
}

// Loads a day with one row first and an empty day second, so the note is seen to appear because of
// the second load and not to have been there from the start.
TEST_P(ObjectListWindow, EmptyPeriodShowsTheNoteAndItsAxis)
{
    Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 4, 2, 10, 0), 1, 1);
    auto w = Window();
    w->show();
    ASSERT_TRUE(Load(*w, T(2024, 4, 2), T(2024, 4, 3)));
    // The label is found by its object name, and isHidden asks for its own flag, not whether its
    // parents are on screen.
    auto* note = w->findChild<QLabel*>(QStringLiteral("lNoData"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isHidden());
    EXPECT_FALSE(w->FqorChart->NoDataShown());

    ASSERT_TRUE(Load(*w, T(2024, 5, 10), T(2024, 5, 11)));
    // An empty period is a successful load: the data object exists and has no rows.
    EXPECT_EQ(w->MemData()->Count(), 0);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("<Nejsou žádná data>"));
    EXPECT_TRUE(w->FqorChart->NoDataShown());
    // With no points to fit, the time axis must span the requested day. Left at the former period
    // it would still show 2 April.
    EXPECT_DOUBLE_EQ(w->FqorChart->BottomAxis()->range().lower, TqorChart::TimeToKey(T(2024, 5, 10)));
    EXPECT_DOUBLE_EQ(w->FqorChart->BottomAxis()->range().upper, TqorChart::TimeToKey(T(2024, 5, 11)));
}

TEST_P(ObjectListWindow, OneDecimalSeparatorInTableStatisticsAndReadOut)
{
    // The default locale is shared by the whole program and is taken up when a QLocale is created
    // without arguments, so it is set before the window is built.
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 4, 2, 10, 0), 18.84, 3.25);
    Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 4, 2, 11, 0), 20.3, 4.5);
    auto w = Window();
    w->resize(1000, 700);
    w->show();
    ASSERT_TRUE(Load(*w, T(2024, 4, 2), T(2024, 4, 3)));
    QStringList texts;
    TqorObjectListModel* m = w->TableModel();
    // Takes the first element at 10:00 (18.84) and the second at 11:00 (4.5), so both value
    // columns are covered.
    texts << m->index(m->DayRow(0) + 1, 2).data().toString() << m->index(m->DayRow(0) + 2, 4).data().toString();
    auto* stats = w->findChild<QTableWidget*>(QStringLiteral("tvStatistics"));
    ASSERT_NE(stats, nullptr);
    ASSERT_GE(stats->rowCount(), 1);
    // A missing statistics cell gives an empty text, which then fails the check for a comma
    // instead of passing unseen.
    for (int c = 1; c <= 3; ++c)
        texts << (stats->item(0, c) ? stats->item(0, c)->text() : QString());
    // The replot computes the layout, so that the centre of the plot area is a real position
    // before the mouse is placed there.
    w->FqorChart->replot();
    w->FqorChart->MouseMoveAt(w->FqorChart->PlotRect()->rect().center());
    auto* values = w->findChild<QTreeWidget*>(QStringLiteral("tlValues"));
    ASSERT_NE(values, nullptr);
    ASSERT_GE(values->topLevelItemCount(), 2);
    // Item 0 of the read-out holds the time and item 1 the first value.
    texts << values->topLevelItem(1)->text(1);
    // The texts are collected while the Czech locale is in force and compared after the default is
    // set back, which no longer changes them.
    QLocale::setDefault(QLocale::c());
    for (const QString& t : texts) {
        EXPECT_TRUE(t.contains(u',')) << t.toStdString();
        EXPECT_FALSE(t.contains(u'.')) << t.toStdString();
    }
    // 18.84 is shown with one decimal place; the trim takes off blanks around the number.
    EXPECT_EQ(texts.value(0).trimmed(), QStringLiteral("18,8"));
    // The time under the cross-hair: day, month and the whole year.
    EXPECT_TRUE(values->topLevelItem(0)->text(1).startsWith(QStringLiteral("2.4.2024 ")))
        << values->topLevelItem(0)->text(1).toStdString();
}

TEST_P(ObjectListWindow, ColumnCaptionsCarryTheUnitOnlyWhereItHasASymbol)
{
    // Unit code 0 (a door contact) has a blank symbol: no empty brackets.
    Exec(QStringLiteral("UPDATE Element SET name = 'Teplota' WHERE element_id = 10"));
    Exec(QStringLiteral("UPDATE Element SET name = 'Dveře' WHERE element_id = 11"));
    // The links made in SetUp are removed first because the same ids 100 and 101 are inserted
    // again with other settings.
    Exec(QStringLiteral("DELETE FROM ObjectElement"));
    AddObjectElement(100, 1, 10, 1, 1, {{QStringLiteral("unit_show"), QStringLiteral("1")}});
    AddObjectElement(101, 1, 11, 2, 16, {{QStringLiteral("unit_show"), QStringLiteral("0")}});
    Db_->Refresh();
    // The object and module from SetUp were loaded from the old rows, so both are loaded anew
    // after the refresh. The old object is released before its module is replaced, the same order
    // as in TearDown.
    Object.reset();
    Module = LoadModule(1);
    Object = LoadObject(1);
    Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 4, 2, 10, 0), 18.8, 1);
    auto w = Window();
    ASSERT_TRUE(Load(*w, T(2024, 4, 2), T(2024, 4, 3)));
    TqorObjectListModel* m = w->TableModel();
    // The caption is the element's name, followed by the unit in brackets when it has a symbol.
    // For the second element the name must stand alone, with no space or brackets after it.
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Teplota [°C]"));
    EXPECT_EQ(m->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Dveře"));
}

// Tests the longest period from both sides: 366 days and one minute is refused with a warning,
// exactly 366 days is accepted. The accepted end time is stored within ShowChart, so the test need
// not wait for the load.
TEST_P(ObjectListWindow, InvalidPeriodIsRefused)
{
    auto w = Window();
    w->ShowChart(T(2024, 1, 1), T(2024, 1, 1).addDays(366).addSecs(60));
    EXPECT_EQ(Warnings, QStringList{QStringLiteral("Zadali jste neplatný datumový interval!")});
    w->ShowChart(T(2024, 1, 1), T(2024, 1, 1).addDays(366));
    // Still the one warning from the first call; the accepted period added none.
    EXPECT_EQ(Warnings.size(), 1);
    EXPECT_EQ(w->deToDate, T(2024, 1, 1).addDays(366));
}

TEST_P(ObjectListWindow, DeleteTheFocusedRowWithoutConfirmation)
{
    // Replaces the fixture's hook that answers yes, so that being asked at all fails the test.
    ObjectListHooks().Confirm = [](const QString&) -> bool {
        ADD_FAILURE() << "no confirmation expected";
        return false;
    };
    for (int i = 0; i < 3; ++i)
        Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 2, 1, 10, i), i, i);
    auto w = Window();
    ASSERT_TRUE(Load(*w, T(2024, 2, 1), T(2024, 2, 2)));
    auto* view = w->findChild<QTableView*>(QStringLiteral("tvObjectList"));
    ASSERT_NE(view, nullptr);
    // Day headings take up rows of their own in the table, so the data row number is turned into a
    // view index by the model. Row 1 is the record of 10:01.
    view->setCurrentIndex(w->TableModel()->IndexOfRow(1));
    w->DeleteFocusedRow();
    EXPECT_EQ(Notices, QStringList{QStringLiteral("Odstraněno ")});
    // Both counts are needed: the first shows that the right record is gone, the second that its
    // neighbours at 10:00 and 10:02 stayed.
    EXPECT_EQ(Count(QStringLiteral("ObjectDataUser_2024"), T(2024, 2, 1, 10, 1), T(2024, 2, 1, 10, 1)), 0);
    EXPECT_EQ(Count(QStringLiteral("ObjectDataUser_2024"), T(2024, 2, 1), T(2024, 2, 2)), 2);
    // The shown data are not reloaded: deleting the same row again matches nothing.
    Notices.clear();
    w->DeleteFocusedRow();
    EXPECT_EQ(Notices, QStringList{QStringLiteral("Žádný záznam nebyl odstraněn")});
}

// The cases share one window and one database, and their order matters. The first three are
// refused and must leave the gap empty, the fourth fills it, and the fifth needs those rows to be
// refused for a gap that is no longer empty.
TEST_P(ObjectListWindow, CompletionCopiesAnEquallyLongStretchIntoAnEmptyGap)
{
    // Data every minute 8:00..8:59 except the gap 8:20..8:29.
    const QString t = QStringLiteral("ObjectDataUser_2024");
    // Writes 50 rows whose first value is 100 plus the minute, so a copied row still tells which
    // minute it came from.
    for (int mi = 0; mi < 60; ++mi)
        if (mi < 20 || mi >= 30)
            Add(t, T(2024, 2, 1, 8, mi), 100 + mi, mi);
    auto w = Window();
    ASSERT_TRUE(Load(*w, T(2024, 2, 1), T(2024, 2, 2)));

    // The times a, b and c are the gap's start, the gap's end and the start of the stretch to
    // copy, in the order they are marked. rowsInGap is the count after the case has run, not
    // before it.
    struct Case {
        const char* name;
        QDateTime a, b, c;
        QString notice;
        int rowsInGap;
    };
    const QString refused = QStringLiteral("Doplnění potřebuje tři nastavené značky v pořadí: začátek mezery, konec "
                                           "mezery a začátek úseku mimo mezeru.");
    // The gap is marked by the existing rows on its edges, 8:19 and 8:30, which are not filled
    // themselves. A stretch from 8:00 is moved by 19 minutes, so 8:01 lands on 8:20 and 8:10 on
    // 8:29, ten rows in all.
    const Case cases[] = {
        {"unset first mark (time 0)", QDateTime(), T(2024, 2, 1, 8, 30), T(2024, 2, 1, 8, 40), refused, 0},
        {"gap end before its start", T(2024, 2, 1, 8, 30), T(2024, 2, 1, 8, 19), T(2024, 2, 1, 8, 40), refused, 0},
        {"stretch overlapping the gap", T(2024, 2, 1, 8, 19), T(2024, 2, 1, 8, 30), T(2024, 2, 1, 8, 25), refused, 0},
        {"stretch before the gap", T(2024, 2, 1, 8, 19), T(2024, 2, 1, 8, 30), T(2024, 2, 1, 8, 0),
         QStringLiteral("Doplněno"), 10},
        {"gap that now has rows", T(2024, 2, 1, 8, 19), T(2024, 2, 1, 8, 30), T(2024, 2, 1, 8, 40),
         QStringLiteral("Vybraná mezera už obsahuje záznamy, data nebyla doplněna."), 10},
    };
    for (const Case& c : cases) {
        Notices.clear();
        // Each step takes the currently selected time as the next mark, and the third one decides.
        // Three calls must thus give exactly one notice.
        for (const QDateTime& m : {c.a, c.b, c.c}) {
            w->FSelectedTime = m;
            w->AddDataStep();
        }
        // The step counter is back at 0 after a refusal as well as after a copy; otherwise the
        // next case would begin in the middle of a sequence.
        EXPECT_EQ(w->AddDataTag, 0) << c.name;
        EXPECT_EQ(Notices, QStringList{c.notice}) << c.name;
        EXPECT_EQ(Count(t, T(2024, 2, 1, 8, 20), T(2024, 2, 1, 8, 29)), c.rowsInGap) << c.name;
    }
    // The copied rows came from 8:01..8:10, moved by 19 minutes.
    EXPECT_DOUBLE_EQ(Scalar(QStringLiteral("SELECT value0 FROM ObjectDataUser_2024 WHERE object_sn = 'SN1' AND "
                                           "time_object = ?"),
                            {T(2024, 2, 1, 8, 20)})
                         .toDouble(),
                     101);
    // The 50 rows written at the start plus the 10 copied ones; nothing was added outside the gap.
    EXPECT_EQ(Count(t, T(2024, 2, 1), T(2024, 2, 2)), 60);
}

TEST_P(ObjectListWindow, NoCompletionOnNo)
{
    // Answers no, and checks the beginning of the question, whose spelling is part of the expected
    // text.
    ObjectListHooks().Confirm = [](const QString& text) {
        EXPECT_TRUE(text.startsWith(QStringLiteral("Dopnit vybraná data ?\r\n")));
        return false;
    };
    Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 2, 1, 8, 0), 1, 1);
    auto w = Window();
    for (int i = 0; i < 3; ++i) {
        // Marks 9:00, 9:10 and 9:20: a gap and a stretch after it, in a valid order, so the
        // sequence gets as far as the question. The refusal must end it without a notice and with
        // the counter at 0.
        w->FSelectedTime = T(2024, 2, 1, 9, i * 10);
        w->AddDataStep();
    }
    EXPECT_TRUE(Notices.isEmpty());
    EXPECT_EQ(w->AddDataTag, 0);
}

TEST_P(ObjectListWindow, CheckListsAndAxisSettings)
{
    auto w = Window();
    EXPECT_EQ(w->Setup1Text(), QStringLiteral("0,0"));
    // The text holds two settings separated by a comma. The first is asked for as 1 but reads back
    // as 0, while the second keeps its 5.
    w->ApplySetup1(QStringLiteral("1,5"));
    EXPECT_EQ(w->Setup1Text(), QStringLiteral("0,5"));  // no chart event for this customer
    w->aLoadConfigDataExecute();
    // One axis row for each of the object's two elements.
    ASSERT_EQ(w->AxisRows.size(), 2u);
    EXPECT_EQ(w->AxisRows[0].ScaleType, 1);
    EXPECT_EQ(w->AxisRows[0].To, 30);
}

TEST_P(ObjectListWindow, ChartLanguageAndBarCodeEventsFollowTheCustomerRules)
{
    // The language goes by the current customer, the bar-code event by the
    // object's own customer.
    struct Case {
        int current, objectCustomer;
        const char* language;
        bool barCodes;
    };
    // Customer 147 as the current one switches the chart to EN, and 161 as the object's own
    // customer adds the event. The last pair has 161 as the current customer only, which must not
    // add it.
    const Case cases[] = {{5, 5, "CZ", false}, {147, 5, "EN", false}, {5, 161, "CZ", true}, {161, 5, "CZ", false}};
    const int own = Object->ci.customer_id;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " " << c.objectCustomer);
        ObjectListHooks().CurrentCustomerId = [current = c.current](const TqorObject&) { return current; };
        // The customers are set before the window is made, since the language and the event list
        // are checked right after construction.
        Object->ci.customer_id = c.objectCustomer;
        auto w = Window();
        EXPECT_EQ(w->FqorChart->Language(), QLatin1String(c.language));
        auto* events = w->findChild<QListWidget*>(QStringLiteral("clbChartEvents"));
        ASSERT_NE(events, nullptr);
        EXPECT_EQ(!events->findItems(QString::fromUtf8("Načtení čárového kódu"), Qt::MatchExactly).isEmpty(),
                  c.barCodes);
    }
    Object->ci.customer_id = own;
}

TEST_P(ObjectListWindow, PrintExportGetsTheLoadedDataAndTheChartColoursComeBack)
{
    Add(QStringLiteral("ObjectDataUser_2024"), T(2024, 2, 1, 8, 0), 1, 1);
    auto w = Window();
    ASSERT_TRUE(Load(*w, T(2024, 2, 1, 0, 0), T(2024, 2, 2, 0, 0)));
    auto* button = w->findChild<QPushButton*>(QStringLiteral("bPrintExport"));
    ASSERT_NE(button, nullptr);
    // The window is not shown in this test, so isVisible would be false in either case;
    // isVisibleTo tells whether the button would appear with its window.
    EXPECT_FALSE(button->isVisibleTo(w.get()));  // no dialog in this program: hidden
    w->FqorChart->setBackground(QColor(10, 20, 30));
    const QBrush legend = w->FqorChart->legend->brush();
    std::vector<int> types;
    bool fail = false;
    // Plays the print dialog: notes the item types in their order, checks that the list points to
    // the window's own object, data and chart rather than copies, and turns the chart white. With
    // fail set it then throws, as a failed print would.
    WindowOpeners().PrintExport = [&](QWidget*, TqorParamList& l) {
        types.clear();
        for (int i = 0; i < l.Count(); ++i)
            types.push_back(l.GetItem(i)->ItemType);
        EXPECT_EQ(l.GetItemByType(1)->ObjectAs<TqorObject>(), Object.get());
        EXPECT_EQ(l.GetItemByType(22)->ObjectAs<const TqorObjectListData>(), w->MemData());
        EXPECT_EQ(l.GetItemByType(24)->ObjectAs<TqorChart>(), w->FqorChart);
        EXPECT_EQ(l.GetItemByType(20)->ValueV.toList().value(1).toDateTime(), T(2024, 2, 2, 0, 0));
        w->FqorChart->setBackground(Qt::white);
        w->FqorChart->legend->setBrush(Qt::white);
        if (fail)
            throw EqorError(QStringLiteral("Tisk selhal"));
    };
    auto w2 = Window();  // the button shows once the dialog exists
    EXPECT_TRUE(w2->findChild<QPushButton*>(QStringLiteral("bPrintExport"))->isVisibleTo(w2.get()));
    // Runs once with a normal return and once with an exception. Both ways must restore the
    // background and the legend, and the exception must end as a warning, not leave
    // aPrintExportExecute.
    for (bool f : {false, true}) {
        fail = f;
        Warnings.clear();
        w->aPrintExportExecute();
        EXPECT_EQ(types, (std::vector<int>{1, 22, 24, 20, 33}));
        EXPECT_EQ(w->FqorChart->BackgroundColor(), QColor(10, 20, 30)) << f;
        EXPECT_EQ(w->FqorChart->legend->brush(), legend) << f;
        EXPECT_EQ(Warnings, f ? QStringList{QStringLiteral("Tisk selhal")} : QStringList{}) << f;
    }
    // The opener is shared by the program and refers to locals of this test, so it is removed
    // before they go out of scope.
    WindowOpeners().PrintExport = nullptr;
}

// Each test above runs once per engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, ObjectListWindow, ::testing::Values(TModelEngine::SQLite, TModelEngine::PostgreSQL),
                         ModelEngineName);

}  // namespace
