// Draining a logger's page memory: how pages are read, aligned, dated,
// turned into values and states, substituted and accepted, over the
// simulator on both engines.

#include "zelk_fixture.h"

#include <gtest/gtest.h>

namespace {

// Most tests put pages with known raw values into the simulator, drain them and compare the stored
// online rows. An analogue raw value counts tenths, so 74 is stored as 7.4.
class ReaderZelkPages : public TqorZelkTest {
protected:
    // One page of every element at raw/state, minute m after T0; the
    // workstation clock half a minute later; the stored reading of the
    // first element.
    ROnLine Page(int minute, int raw, int state = 1)
    {
        const QDateTime t = T0().addSecs(60LL * minute);
        // The clock moves before the page is pushed, so the page is half a minute old when it is
        // read and not ahead of the workstation. Minutes may be negative, but within a test they
        // should grow, since a repeated page time counts as a duplicate.
        SetClock(t.addSecs(30));
        PushPage(t, Same(raw, state));
        EXPECT_EQ(Drain(), msOK);
        return Stored(FirstElement());
    }
    RReaderElementCfg& First(RReaderConfig& c) { return c.elements.at(0); }
};

TEST_P(ReaderZelkPages, ARequestReadsAtMostTwentyFivePages)
{
    if (!InstallationReady())
        return;
    Start(Config());
    const int rows = TimeRows();
    // Thirty pages a minute apart, oldest first. The first drain ends with the 25th, raw 50 + 24 =
    // 74 or 7.4, and the second takes the other five up to raw 79 or 7.9.
    for (int i = 0; i < 30; ++i)
        PushPage(T0().addSecs(-3600 + 60 * i), Same(50 + i));
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(Sim->Device().PageCount(), 5);
    EXPECT_EQ(TimeRows(), rows + 25);
    EXPECT_DOUBLE_EQ(Stored(FirstElement()).value, 7.4);
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(Sim->Device().PageCount(), 0);
    EXPECT_DOUBLE_EQ(Stored(FirstElement()).value, 7.9);
    EXPECT_EQ(Logger->CommErrCnt(), 0);
}

TEST_P(ReaderZelkPages, ALoggerWithoutElementsStillReadsOnePart)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    // Elements and objects both go, so that nothing is left from which a number of parts could be
    // worked out. The first part must still be read, as a time row is stored even for a page
    // without values.
    c->elements.clear();
    c->objects.clear();
    Start(c);
    const int rows = TimeRows();
    PushPage(T0().addSecs(-60), {});
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(Seen(qorframe::cmdReadIdVar, 0x0307), 1);
    EXPECT_EQ(Seen(qorframe::cmdReadIdVar, 0x0308), 0);
    EXPECT_EQ(TimeRows(), rows + 1);
}

TEST_P(ReaderZelkPages, PartsOfALongPageLandOnTheirOwnElements)
{
    if (!InstallationReady())
        return;
    auto c = Config(Logger160);
    ASSERT_EQ(c->elements.size(), 160u);
    Start(c);
    std::vector<TSimElementValue> v;
    // Each position gets its own raw value, position + 1, so a value that lands on a wrong element
    // is noticed.
    for (int k = 0; k < 160; ++k)
        v.push_back({std::int16_t(k + 1), 1});
    PushPage(T0().addSecs(-60), v);
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(Seen(qorframe::cmdReadIdVar, 0x0309), 1);
    // The chosen positions lie on both sides of the part borders: a part carries 75 elements, so
    // 74 ends the first and 75 opens the second, and 149 and 150 do the same for the third.
    for (int k : {0, 74, 75, 76, 149, 150, 159}) {
        SCOPED_TRACE(k);
        const ROnLine r = Stored(c->elements[size_t(k)].element_id);
        EXPECT_NEAR(r.value, (k + 1) * 0.1, 1e-9);
        EXPECT_EQ(r.state, 1);
    }
}

TEST_P(ReaderZelkPages, NewerProtocolTakesPositionsByObjects)
{
    if (!InstallationReady())
        return;
    struct Case {
        const char* name;
        bool reversed;
    } cases[] = {{"objects in element order", false}, {"objects the other way round", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Reader.reset();
        Lines.Clear();
        auto c = Config(Logger160);
        c->protver = 2;
        if (k.reversed)
            std::reverse(c->objects.begin(), c->objects.end());
        Start(c);
        std::vector<TSimElementValue> v;
        // The reversed case adds 200, so values stored by the first case cannot make it pass: its
        // first position shows 20.1 instead of 0.1.
        for (int p = 0; p < 160; ++p)
            v.push_back({std::int16_t(p + 1 + (k.reversed ? 200 : 0)), 1});
        PushPage(T0().addSecs(k.reversed ? -60 : -120), v);
        EXPECT_EQ(Drain(), msOK);
        // The first object's first element takes position 0.
        const int firstOfFirst = c->objects.front().elements.front().element_id;
        const int firstOfLast = c->objects.back().elements.front().element_id;
        EXPECT_NEAR(Stored(firstOfFirst).value, (1 + (k.reversed ? 200 : 0)) * 0.1, 1e-9);
        // The last object starts at position 144, whose raw value is 145, giving 14.5, or 34.5 in
        // the reversed case.
        EXPECT_NEAR(Stored(firstOfLast).value, (145 + (k.reversed ? 200 : 0)) * 0.1, 1e-9);
        // In reversed order position 0 belongs to an element that stands at 144 in the element
        // list, and the log must name this pair. In matching order no such line may appear.
        EXPECT_EQ(Lines.Has(QStringLiteral("RAM_ADDRESS nesoulad elePos:0  RAM A:144")), k.reversed);
        EXPECT_EQ(Lines.Has(QStringLiteral("RAM_ADDRESS nesoulad")), k.reversed);
    }
}

TEST_P(ReaderZelkPages, PageTimesDuplicatesAndTheLookAhead)
{
    if (!InstallationReady())
        return;
    Start(Config());
    const int e = FirstElement();
    const int rows = TimeRows();
    // Thirteen hours ahead is beyond the half day allowed: the page is read and reported, but adds
    // neither a time row nor a value.
    PushPage(T0().addSecs(13 * 3600), Same(11));
    EXPECT_EQ(Drain(), msOK);
    EXPECT_TRUE(Lines.Has(QStringLiteral("Nekonzistentni datum")));
    EXPECT_EQ(TimeRows(), rows);
    EXPECT_NE(Stored(e).value, 1.1);
    // Within the half day ahead: stored; the same page again: stored once.
    PushPage(T0().addSecs(11 * 3600), Same(12));
    // Same time but another value: duplicates are recognised by the time, and the first page's 1.2
    // stays.
    PushPage(T0().addSecs(11 * 3600), Same(13));
    EXPECT_EQ(Drain(), msOK);
    EXPECT_TRUE(Lines.Has(QStringLiteral("Duplicated page read:")));
    EXPECT_EQ(TimeRows(), rows + 1);
    EXPECT_DOUBLE_EQ(Stored(e).value, 1.2);
}

TEST_P(ReaderZelkPages, FreezerPagesAreNotCheckedAheadAndShiftByTheOffset)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    c->version = QStringLiteral("FREZ");
    // The offset counts in minutes: the page dated 13:00 hours after T0 must give a reading time
    // 13:30 hours after it.
    c->time_ofset = 30;
    Start(c);
    Sim->Device().SetFreezerLogger(true);
    const int e = FirstElement();
    // The element's id goes into a single byte of the record.
    ASSERT_LT(e, 256);
    TBcdTime bcd{};
    ASSERT_TRUE(DateTimeToBcd(bcd, T0().addSecs(13 * 3600)));
    QByteArray record(32, '\0');
    record[0] = 1;
    for (int i = 0; i < 7; ++i)
        record[1 + i] = char(bcd[size_t(i)]);
    record[12] = char(e);
    // Raw 123 shows as 12.3. The next element begins at byte 16, four bytes after the first.
    record[13] = char(123);
    record[14] = 0;
    record[16] = char(250);  // an element the logger does not have: skipped
    Sim->Device().PushFreezerRecord(record);
    EXPECT_EQ(Drain(), msOK);
    EXPECT_DOUBLE_EQ(Stored(e).value, 12.3);
    EXPECT_EQ(Reader->ReadingTime(), T0().addSecs(13 * 3600 + 30 * 60));
}

TEST_P(ReaderZelkPages, TwelveSubstitutionsThenTheReadingGoesThroughAcceptance)
{
    if (!InstallationReady())
        return;
    Start(Config());
    EXPECT_DOUBLE_EQ(Page(0, 200).value, 20.0);
    // The state byte 2 makes these readings bad. For twelve pages the last good value and state
    // are shown in their place, so 20.0 stays although the pages carry 5.0.
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        const ROnLine r = Page(i, 50, 2);
        EXPECT_DOUBLE_EQ(r.value, 20.0);
        EXPECT_EQ(r.state, 1);
    }
    Page(13, 50, 2);
    // One line for each element and page, twelve pages in all; the thirteenth adds none because
    // its reading is no longer substituted.
    EXPECT_EQ(Lines.Count(QStringLiteral(" Oprava ERR 2,5 - #A : VAL:")), 12 * int(Cfg->elements.size()));
    // The thirteenth reading is the first one held back to be confirmed by a repetition.
    EXPECT_EQ(Model(FirstElement())->OnLInePrevCnt(), 1);
    // A good reading clears the count of substitutions.
    EXPECT_DOUBLE_EQ(Page(14, 60).value, 6.0);
    EXPECT_EQ(Model(FirstElement())->ErrCounter(), 0);
}

TEST_P(ReaderZelkPages, SuspiciousStatesMustRepeatOnceShownTheyStay)
{
    if (!InstallationReady())
        return;
    // In the first row the state byte is good and the alarm comes from the limit: raw 10 is 1.0,
    // below alarm_min of 2. An analogue element shows the new state with the third page, a digital
    // one reporting 0 with the fifth.
    struct Case {
        const char* name;
        int type;
        int raw;
        int stateByte;
        std::vector<int> states;  // shown after each page
    } cases[] = {
        {"alarm 8 from the limits", 1, 10, 1, {1, 1, 8, 8, 8}},
        {"reported 2", 1, 50, 2, {1, 1, 2, 2, 2}},
        {"digital reporting 0", 20, 1, 0, {1, 1, 1, 1, 0, 0}},
    };
    // Runs on through all cases, so that no page time comes back and is dropped as a duplicate.
    int minute = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Reader.reset();
        auto c = Config();
        for (auto& e : c->elements) {
            e.type = k.type;
            e.alarm_min = 2;
        }
        Start(c);
        Page(minute++, 60);  // a good reading first
        // Has to follow the good reading, which sets the counter back to 0. With 12 reached, the
        // next pages go straight to acceptance and are not hidden by substitution.
        for (const auto& e : c->elements)
            e.model->SetErrCounter(12);  // substitutions spent
        for (size_t i = 0; i < k.states.size(); ++i) {
            SCOPED_TRACE(i);
            // The stored row and the reading the objects are judged by.
            EXPECT_EQ(Page(minute++, k.raw, k.stateByte).state, k.states[i]);
            EXPECT_EQ(Model(FirstElement())->HW().State, k.states[i]);
        }
    }
}

TEST_P(ReaderZelkPages, DigitalElements)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    for (auto& e : c->elements)
        e.type = 20;
    // Gives the first element alone a delay of 5; the alarm comes after four times that, 20
    // minutes.
    c->elements.at(0).alarm_max_delay = 5;
    c->digital_siren = true;
    Start(c);
    const int e = FirstElement();
    // A raw value of 500 or more is no reading: 0.
    EXPECT_DOUBLE_EQ(Page(-3, 600).value, 0.0);
    // Digital values are not divided by ten, so 499, the highest value accepted, is stored as 499.
    EXPECT_DOUBLE_EQ(Page(-2, 499).value, 499.0);
    const QString journal = QStringLiteral("SELECT COUNT(*) FROM Journal WHERE message_short = :m");
    const TqorParams siren{{QStringLiteral("m"), QStringLiteral("Siréna digitální prvek")}};
    const QString changes = QStringLiteral("SELECT COUNT(*) FROM ChangeHandling WHERE change_type = 2 AND request = :r");
    const TqorParams req{{QStringLiteral("r"), QString::number(c->datalogger_id)}};
    // Open for 4 x 5 minutes: state 12, one journal row and one siren request.
    Page(0, 0);
    // The run opens at minute 1, so at minute 20 only 19 minutes have passed and the state is
    // still 1; at 21 the 20 minutes are full.
    for (int m : {1, 11, 20}) {
        SCOPED_TRACE(m);
        EXPECT_EQ(Page(m, 1).state, 1);
    }
    EXPECT_EQ(Page(21, 1).state, 12);
    // A further page in the same run keeps state 12 but must not add a second journal row.
    EXPECT_EQ(Page(22, 1).state, 12);
    EXPECT_EQ(Count(journal, siren), 1);
    EXPECT_EQ(Count(changes, req), 1);
    // A second run while the first request waits: a journal row, no second request.
    Page(23, 0);
    Page(24, 1);
    // The page at minute 23 closed the first run, so the time counts anew from here: at minute 45
    // it is 21 minutes.
    EXPECT_EQ(Page(45, 1).state, 12);
    EXPECT_EQ(Count(journal, siren), 2);
    EXPECT_EQ(Count(changes, req), 1);
    (void)e;
}

TEST_P(ReaderZelkPages, CalibratedValueKeepsItsOwnDelays)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    for (auto& e : c->elements) {
        // Raw 90 is 9.0 and above the limit of 8, while the calibrated value 9.0 - 5 = 4.0 is
        // below it. The two therefore need states of their own.
        e.alarm_max = 8;
        e.cust_calibration = -5;
        // The delay is given in milliseconds, here ten minutes.
        e.model->SetAlarmDelay(10 * 60000);
    }
    Start(c);
    const int e = FirstElement();
    Page(0, 50);
    for (int m : {1, 6})
        EXPECT_EQ(Page(m, 90).state, 1);
    // The delay of the value runs out although the calibrated value stays good.
    std::vector<int> shown;
    // The delay from minute 1 is over by minute 12, but an alarm must also repeat before it is
    // shown. So the pages are collected and just the last state is checked.
    for (int m : {12, 13, 14})
        shown.push_back(Page(m, 90).state);
    EXPECT_EQ(shown.back(), 9);
    const ROnLine r = Stored(e);
    EXPECT_DOUBLE_EQ(r.valuec.toDouble(), 4.0);
    EXPECT_EQ(r.statec.toInt(), 1);
}

TEST_P(ReaderZelkPages, WithoutCalibratedColumnsNeitherIsWritten)
{
    if (!InstallationReady())
        return;
    // Removed before the start, so the reader meets the table in this form. statec still exists
    // and must stay NULL, as the two columns are written together or not at all.
    Ddl(QStringLiteral("ALTER TABLE DataOnline DROP COLUMN valuec"));
    Start(Config());
    const int e = FirstElement();
    SetClock(T0().addSecs(30));
    PushPage(T0(), Same(77));
    EXPECT_EQ(Drain(), msOK);
    const TqorParams p{{QStringLiteral("e"), e}};
    EXPECT_DOUBLE_EQ(ServerValue(QStringLiteral("SELECT value FROM DataOnline WHERE element_id = :e"), p).toDouble(), 7.7);
    EXPECT_TRUE(ServerValue(QStringLiteral("SELECT statec FROM DataOnline WHERE element_id = :e"), p).isNull());
}

TEST_P(ReaderZelkPages, OneByteFifoCountReadsOnlyWhatWaits)
{
    if (!InstallationReady())
        return;
    Start(Config());
    Sim->Device().SetFifoCounterType(0);
    for (int i = 0; i < 3; ++i)
        PushPage(T0().addSecs(-300 + 60 * i), Same(20 + i));
    EXPECT_EQ(Drain(), msOK);
    // Three waiting pages, three reads of the first part: the count limits the loop, and no extra
    // read is needed to find the end.
    EXPECT_EQ(Seen(qorframe::cmdReadIdVar, 0x0307), 3);
    EXPECT_TRUE(Lines.Has(QStringLiteral("Fifo:3")));
    EXPECT_DOUBLE_EQ(Stored(FirstElement()).value, 2.2);
}

TEST_P(ReaderZelkPages, SimulatedPagesFromSimIni)
{
    if (!InstallationReady())
        return;
    auto s = Settings();
    {
        // The inner block ends the QSettings object, which writes the file before the reader is
        // started.
        QSettings ini(s.SimIniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("datalogger/fifo"), 2);
        ini.setValue(QStringLiteral("datalogger/datetime"), QStringLiteral("2.3.2026 9:55:00"));
        // Decimal comma and point are both accepted, and one decimal is kept: 3,25 gives 3.2 and
        // -1.04 gives -1.0.
        ini.setValue(QStringLiteral("element/1"), QStringLiteral("3,25"));
        ini.setValue(QStringLiteral("element/2"), QStringLiteral("-1.04"));
    }
    Start(Config(), s);
    const int rows = TimeRows();
    EXPECT_EQ(Request(rtGetTimeDataTest)->FCommStatus, msOK);
    EXPECT_EQ(TimeRows(), rows + 2);
    EXPECT_NEAR(Stored(Cfg->elements[0].element_id).value, 3.2, 1e-9);
    EXPECT_NEAR(Stored(Cfg->elements[1].element_id).value, -1.0, 1e-9);
    EXPECT_EQ(Reader->ReadingTime(), QDateTime(QDate(2026, 3, 2), QTime(9, 55)));
    EXPECT_TRUE(Sim->Device().Requests().isEmpty());
    QSettings ini(s.SimIniPath, QSettings::IniFormat);
    // The count of 2 has been used up and written back as 0, so another request would not produce
    // the same pages again.
    EXPECT_EQ(ini.value(QStringLiteral("datalogger/fifo")).toInt(), 0);
}

TEST_P(ReaderZelkPages, WithoutATimeIdRowsTakeNullNeverMinusOne)
{
    if (!InstallationReady())
        return;
    Start(Config());
    Page(0, 40);
    // Dropped after a first good page, so a later reading can no longer obtain a time id.
    Ddl(QStringLiteral("DROP TABLE TimeData"));
    const ROnLine r = Page(1, 41);
    EXPECT_DOUBLE_EQ(r.value, 4.1);
    // The value is stored all the same, with NULL for the missing id; a -1 would point to a time
    // row that does not exist.
    EXPECT_TRUE(r.time_id.isNull());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM DataOnline WHERE time_id < 0")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ObjectDataDetail WHERE time_id < 0")), 0);
    EXPECT_TRUE(Lines.Has(QStringLiteral("GetNewTimeId() (retry)")));
}

INSTANTIATE_TEST_SUITE_P(Engines, ReaderZelkPages, ::testing::Values(false, true), EngineName);

}  // namespace
