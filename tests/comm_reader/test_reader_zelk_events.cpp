// Freezer events a reader takes from its logger while it reads it: starts
// of freezing with bar codes and the card of the user, from a freezer page,
// a freezer module, a logger with events and a logger of the newer
// protocol, kept as journal entries of the freezer object (both engines).

#include "zelk_fixture.h"

#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"

#include <gtest/gtest.h>

namespace {

// Selects the path a record takes: StartAs configures the reader and simulator for it, Push
// delivers the record in its form, and EventReads counts the requests that fetch it. Page and
// Logger share one delivery call and one IDVAR and differ in the configured version, so a new
// value needs a branch in StartAs and Push and a look at EventReads.
enum class TSource { Page, Module, Logger, Logger2 };

const char* SourceName(TSource s)
{
    switch (s) {
    case TSource::Page: return "freezer page";
    case TSource::Module: return "freezer module";
    case TSource::Logger: return "logger events";
    case TSource::Logger2: return "newer logger events";
    }
    return "";
}

const TSource kSources[] = {TSource::Page, TSource::Module, TSource::Logger, TSource::Logger2};
// The same number appears as text in the module's address in StartAs and as the bytes 00 07 in the
// prefix EventReads looks for, so the three have to change together.
constexpr std::uint16_t kModule = 0x0007;

class ReaderZelkEvents : public TqorZelkTest {
protected:
    // Without a ready installation Freezer stays null, which is why each test repeats the
    // InstallationReady() check before it touches the object.
    void SetUp() override
    {
        TqorZelkTest::SetUp();
        if (!InstallationReady())
            return;
        Freezer = Customer()->GetObjectById(1);
        ASSERT_NE(Freezer, nullptr);
    }

    // The reader of object 1's logger, reading its events from source s.
    void StartAs(TSource s)
    {
        // The old reader goes first, so that it cannot add requests, journal rows or event marks
        // after they are cleared for the next case.
        Reader.reset();
        Sim->Device().ClearRequests();
        Server(QStringLiteral("DELETE FROM Journal"));
        // These marks live in the model object and outlast the reader. Cases reuse the same times
        // around T0, so a mark left from one case could let the next one's start count as part of
        // an old cycle.
        Freezer->LastZurnalEventTime.store(0);
        Freezer->LastZurnalEventIdx.store(0);
        Freezer->LastZurnalEventUser.store(0);
        Source = s;
        auto c = Config();
        // With no offset the expected creation times can be compared directly with the times put
        // into the records.
        c->time_ofset = 0;
        switch (s) {
        case TSource::Page:
            c->version = QStringLiteral("FREZ");
            break;
        case TSource::Module:
            ASSERT_FALSE(c->modules.empty());
            c->modules.front().modul_type = QStringLiteral("MFREZ");
            c->modules.front().address = QStringLiteral("0007");
            Sim->Device().AddModule(kModule);
            break;
        case TSource::Logger:
            c->version = QStringLiteral("DLR_FREZ");
            break;
        case TSource::Logger2:
            c->protver = 2;
            break;
        }
        // Set on each call, also to false, because the cases of a test share one simulator and
        // would otherwise inherit the previous source's setting.
        Sim->Device().SetFreezerLogger(s == TSource::Page || s == TSource::Logger);
        Start(c);
    }

    // A 32-byte event record.
    static QByteArray Record(int type, const QDateTime& t, int objectId, const QByteArray& code1 = "CODE0001",
                             int codes = 1, const QByteArray& code2 = QByteArray())
    {
        // Layout: byte 0 type, 1 to 7 BCD time, 10 and 11 object id, 12 number of codes, from 13
        // the first code, from 21 the second. Whatever is not filled stays zero.
        QByteArray r(32, '\0');
        r[0] = char(type);
        TBcdTime bcd{};
        // An invalid time leaves the seven time bytes zero; the cases without a time rely on that.
        if (t.isValid() && DateTimeToBcd(bcd, t))
            for (int i = 0; i < 7; ++i)
                r[1 + i] = char(bcd[size_t(i)]);
        // The low byte comes first: object 999 is 0x03E7, so byte 10 holds E7 and byte 11 holds
        // 03.
        r[10] = char(objectId & 0xFF);
        r[11] = char(objectId >> 8);
        r[12] = char(codes);
        // Length and text are cut alike, so the record keeps its 32 bytes. An eight-character code
        // ends at byte 20; a ninth character falls on byte 21, where the second code starts and
        // would overwrite it.
        r.replace(13, std::min<int>(int(code1.size()), 9), code1.left(9));
        if (!code2.isEmpty())
            r.replace(21, std::min<int>(int(code2.size()), 8), code2.left(8));
        return r;
    }
    // A card event has type 3 and a code count of 0, and carries the card number where a start has
    // its first bar code, with room for nine characters.
    static QByteArray Card(const QDateTime& t, int objectId, const QByteArray& card)
    {
        return Record(3, t, objectId, card, 0);
    }

    // Depends on Source, so StartAs has to run before it.
    void Push(const QByteArray& record)
    {
        switch (Source) {
        case TSource::Page:
        case TSource::Logger:
            Sim->Device().PushFreezerRecord(record);
            break;
        case TSource::Module:
            Sim->Device().PushFreezerRecord(record, kModule);
            break;
        case TSource::Logger2: {
            // The prefix is not zero, so a reader taking the record from a wrong offset would meet
            // 5A bytes and not an empty record. The pushed event is 22 + 32 = 54 bytes long.
            QByteArray r(22, '\x5A');  // what the newer logger sends before the record
            Sim->Device().PushEvent(r + record);
            break;
        }
        }
    }

    // One reading; the newer protocol answers before it reads its events.
    void Read()
    {
        // An exit line left from an earlier reading would end the wait below at once, before the
        // new events are read.
        Lines.Clear();
        EXPECT_EQ(Drain(), msOK);
        QElapsedTimer t;
        t.start();
        // After 30 seconds the wait ends without a failure of its own; the checks that follow then
        // judge what has been stored so far.
        while (!Lines.Has(QStringLiteral("Exit:rtGetTimeData")) && t.elapsed() < 30000)
            QThread::msleep(5);
    }

    struct REntry {
        int object_id = 0, user_id = -1;
        QString text;
        QDateTime created;
    };
    // Ordered by journal_id, so the tests can compare entries by position. Other journal rows are
    // kept out by the title and the two type columns.
    std::vector<REntry> Entries()
    {
        const TqorParams p{{QStringLiteral("t"), QStringLiteral("Start zmrazování")}};
        auto ds = FDb->OpenRSql(Ci(),
                                QStringLiteral("SELECT object_id, user_id, message_long, timestamp_created FROM Journal "
                                               "WHERE message_short = :t AND journal_type = 4 AND message_type = 20 "
                                               "ORDER BY journal_id"),
                                &p);
        std::vector<REntry> out;
        // A query that gives no data set ends as an empty list, which looks the same as a journal
        // without entries.
        for (int i = 0; ds && i < ds->RecordCount(); ++i) {
            const int row = ds->VisibleRowIndex(i);
            // toInt() turns a NULL into 0, so a user_id of 0 here covers both a stored 0 and no
            // value.
            out.push_back({ds->RowValue(row, 0).toInt(), ds->RowValue(row, 1).toInt(), ds->RowValue(row, 2).toString(),
                           ds->RowValue(row, 3).toDateTime()});
        }
        return out;
    }
    // Counts event reads since the last ClearRequests(), whether or not they brought an event. A
    // module's reads travel inside a routed command and have to be recognised by their content.
    int EventReads()
    {
        if (Source != TSource::Module)
            return Seen(qorframe::cmdReadIdVar, Source == TSource::Logger2 ? 0x0407 : 0x0F11);
        // Routed to the module: the inner command, the module, the IDVAR.
        int n = 0;
        // The prefix splits into 15 for the inner command, 0007 for the module and 0F11 for the
        // IDVAR. The full prefix is needed because the module's count is read through the routed
        // command too.
        for (const RQORRequestFrame& f : Sim->Device().Requests())
            n += f.typ == qorframe::kRoutedCommand && f.content.startsWith(QByteArray::fromHex("1500070f11")) ? 1 : 0;
        return n;
    }

    TqorObject* Freezer = nullptr;
    // Written by StartAs, read by Push and EventReads.
    TSource Source = TSource::Page;
};

// Two starts three minutes apart give two entries from a freezer page, while the other sources add
// the second code to the first entry on a new line.
TEST_P(ReaderZelkEvents, StartsOfOneCycleExtendOneEntryWithinTheSourcesWindow)
{
    if (!InstallationReady())
        return;
    struct Case {
        TSource source;
        std::vector<QString> texts;  // entries after two starts 3 minutes apart
    } cases[] = {
        {TSource::Page, {QStringLiteral("CODE0001"), QStringLiteral("CODE0002")}},
        {TSource::Module, {QStringLiteral("CODE0001\nCODE0002")}},
        {TSource::Logger, {QStringLiteral("CODE0001\nCODE0002")}},
        {TSource::Logger2, {QStringLiteral("CODE0001\nCODE0002")}},
    };
    const QDateTime t = T0().addSecs(-600);
    for (const Case& k : cases) {
        SCOPED_TRACE(SourceName(k.source));
        StartAs(k.source);
        Push(Record(2, t, 1, "CODE0001"));
        Push(Record(2, t.addSecs(180), 1, "CODE0002"));
        Read();
        const std::vector<REntry> e = Entries();
        // Stops here on a wrong count, since the loop indexes both lists by the same i.
        ASSERT_EQ(e.size(), k.texts.size());
        for (size_t i = 0; i < e.size(); ++i) {
            EXPECT_EQ(e[i].object_id, 1);
            EXPECT_EQ(e[i].text, k.texts[i]);
        }
        EXPECT_EQ(e.front().created, t);
        // An extended entry keeps the time of its first start, t. On a page the second start opens
        // its own entry, so the mark moves on to t + 180 s.
        EXPECT_EQ(Freezer->LastZurnalEventTime.load(), t.addSecs(k.source == TSource::Page ? 180 : 0).toMSecsSinceEpoch());
    }
}

TEST_P(ReaderZelkEvents, EventTimesBarCodesAndStartsWithoutCodes)
{
    if (!InstallationReady())
        return;
    // The length is given explicitly because the text would otherwise end at its first zero byte,
    // and the case needs all eight bytes.
    const QByteArray zeroPadded("AB12\0\0\0\0", 8);
    // With entries at 0, text and created are not compared. The AB12 rows show the difference in
    // padding: a page turns the zero bytes into blanks and keeps them, the other sources drop
    // them.
    struct Case {
        const char* name;
        TSource source;
        QByteArray record;
        int entries;
        QString text;
        QDateTime created;
    } cases[] = {
        // A module's event two hours old is dated now; other sources keep it.
        {"module, 2 h old", TSource::Module, Record(2, T0().addSecs(-7200), 1), 1, "CODE0001", T0()},
        {"logger, 2 h old", TSource::Logger, Record(2, T0().addSecs(-7200), 1), 1, "CODE0001", T0().addSecs(-7200)},
        {"page, 2 h old", TSource::Page, Record(2, T0().addSecs(-7200), 1), 1, "CODE0001", T0().addSecs(-7200)},
        // A time that is none: dated now, or the event is left out.
        {"module, no time", TSource::Module, Record(2, QDateTime(), 1), 1, "CODE0001", T0()},
        {"newer logger, no time", TSource::Logger2, Record(2, QDateTime(), 1), 1, "CODE0001", T0()},
        {"logger, no time", TSource::Logger, Record(2, QDateTime(), 1), 0, "", {}},
        // Byte 12 = 0: no bar code, nothing journaled.
        {"module, no codes", TSource::Module, Record(2, T0(), 1, "CODE0001", 0), 0, "", {}},
        {"page, no codes", TSource::Page, Record(2, T0(), 1, "CODE0001", 0), 0, "", {}},
        // AB12 and four zero bytes.
        {"module, AB12", TSource::Module, Record(2, T0(), 1, zeroPadded), 1, "AB12", T0()},
        {"logger, AB12", TSource::Logger, Record(2, T0(), 1, zeroPadded), 1, "AB12", T0()},
        {"newer logger, AB12", TSource::Logger2, Record(2, T0(), 1, zeroPadded), 1, "AB12", T0()},
        {"page, AB12", TSource::Page, Record(2, T0(), 1, zeroPadded), 1, "AB12    ", T0()},
        // Two codes.
        {"logger, two codes", TSource::Logger, Record(2, T0(), 1, " X1  ", 2, "Y2\0\0\0\0\0\0"), 1, "X1\nY2", T0()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StartAs(k.source);
        Push(k.record);
        Read();
        const std::vector<REntry> e = Entries();
        ASSERT_EQ(int(e.size()), k.entries);
        if (k.entries) {
            EXPECT_EQ(e[0].text, k.text);
            EXPECT_EQ(e[0].created, k.created);
            // No card was pushed and StartAs cleared the user mark, so the start belongs to
            // nobody.
            EXPECT_EQ(e[0].user_id, 0);
        }
    }
}

TEST_P(ReaderZelkEvents, TheCardOfAUserMarksTheCyclesThatFollow)
{
    if (!InstallationReady())
        return;
    // Inserted once for all cases, as StartAs empties the Journal and leaves the users alone.
    Server(QStringLiteral("INSERT INTO nUSERS (user_id, customer_id, first_name, last_name, cardid) VALUES (9001, :c, "
                          "'Karel', 'Mrazil', '12345')"),
           {{QStringLiteral("c"), Ci().customer_id}});
    // Zeros in front and blanks around the number must not prevent the match with 12345. A card
    // without an owner and one that is no number, here with a letter and a quote in it, both end
    // as user 0.
    struct Case {
        const char* name;
        TSource source;
        QByteArray card;
        int user;
    } cases[] = {
        {"module, leading zeros", TSource::Module, "000012345", 9001},
        {"page, blanks around", TSource::Page, " 12345   ", 9001},
        {"newer logger", TSource::Logger2, "000012345", 9001},
        {"logger, a card nobody has", TSource::Logger, "000054321", 0},
        {"logger, no number", TSource::Logger, "12A45' --", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StartAs(k.source);
        // Stored after StartAs, which clears it. Starting from 4 shows that an unknown card resets
        // the user to 0, because an ignored card would leave the 4 in place.
        Freezer->LastZurnalEventUser.store(4);  // someone's card before
        // The card has to be pushed ahead of the start, since it marks the events read after it.
        Push(Card(T0().addSecs(-60), 1, k.card));
        Push(Record(2, T0(), 1));
        Read();
        const std::vector<REntry> e = Entries();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].user_id, k.user);
        EXPECT_EQ(Freezer->LastZurnalEventUser.load(), k.user);
    }
}

// The entry takes the object id from the record itself, 999, though no such object is in the
// model.
TEST_P(ReaderZelkEvents, AnObjectNobodyKnowsStillGetsItsEntry)
{
    if (!InstallationReady())
        return;
    for (TSource s : {TSource::Module, TSource::Page}) {
        SCOPED_TRACE(SourceName(s));
        StartAs(s);
        Freezer->LastZurnalEventUser.store(4);
        Push(Card(T0(), 999, "000012345"));
        Push(Record(2, T0(), 999));
        Read();
        const std::vector<REntry> e = Entries();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].object_id, 999);
        EXPECT_EQ(e[0].user_id, 0);
        // The line about the object that was not found is expected from the module and must be
        // absent for the page.
        EXPECT_EQ(Lines.Has(QStringLiteral("Objekt 999 nenelezen")), s != TSource::Page);
        // The card of an unknown object changes no one's user.
        EXPECT_EQ(Freezer->LastZurnalEventUser.load(), 4);
    }
}

TEST_P(ReaderZelkEvents, AtMostEightEventsAReadingUpToTheFirstEmptyAnswer)
{
    if (!InstallationReady())
        return;
    for (TSource s : {TSource::Module, TSource::Logger, TSource::Logger2}) {
        SCOPED_TRACE(SourceName(s));
        StartAs(s);
        // Starts ten minutes apart, from T0 - 3000 s to T0 + 2400 s, are far enough from each
        // other for each to get its own entry, so entries can be counted as events.
        for (int i = 0; i < 10; ++i)
            Push(Record(2, T0().addSecs(-3000 + 600 * i), 1));
        Read();
        EXPECT_EQ(EventReads(), 8);
        EXPECT_EQ(Entries().size(), 8u);
        // The ninth answers with nothing usable: the tenth waits.
        Sim->Device().ClearRequests();
        // The third value says which matching request is hit. The module's count also goes through
        // the routed command, so its first event read is the second match; the other sources are
        // hit at the first.
        if (s == TSource::Module)  // the module's count is read first
            Sim->Device().ScriptFault({qorframe::kRoutedCommand, 0, 2, TSimScriptKind::ShortPart});
        else
            Sim->Device().ScriptFault({qorframe::cmdReadIdVar, std::uint16_t(s == TSource::Logger2 ? 0x0407 : 0x0F11), 1,
                                       TSimScriptKind::ShortPart});
        Read();
        EXPECT_EQ(EventReads(), 1);
        EXPECT_EQ(Entries().size(), 8u);
        Read();
        // 8 + 1 = 9, not 10: the event whose answer was cut short is gone, and this reading brings
        // the tenth.
        EXPECT_EQ(Entries().size(), 9u);
    }
}

// A card event is enough for this, no start is needed. The time comes from the record, two minutes
// before T0, and not from the clock.
TEST_P(ReaderZelkEvents, AModuleEventSetsTheModulesReadingTime)
{
    if (!InstallationReady())
        return;
    StartAs(TSource::Module);
    TqorModule* m = Cfg->modules.front().model;
    ASSERT_NE(m, nullptr);
    Push(Record(3, T0().addSecs(-120), 1, "000000001"));
    Read();
    EXPECT_EQ(m->ReadingTime.load(), T0().addSecs(-120).toMSecsSinceEpoch());
}

// Runs each test twice, with false and true as the engine parameter; EngineName makes the test's
// suffix from it.
INSTANTIATE_TEST_SUITE_P(Engines, ReaderZelkEvents, ::testing::Values(false, true), EngineName);

}  // namespace
