// Freezer starts a reader takes from a freezer module reach the operator:
// the freezer object's journal lists them with their bar codes and the user
// of the card shown before. TAVRIN_SCREENSHOT_DIR set: the journal window is
// saved there as a picture.
#include "comm_reader/zelk_fixture.h"

#include "admin/fm_journal.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_object.h"
#include "views/main/u_main_customer.h"

#include <QDateEdit>
#include <QDir>
#include <QPlainTextEdit>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

class ReaderFreezerJournal : public TqorZelkTest {};

// Builds a 32-byte module record: type, seven BCD time bytes, the object identifier low byte
// first, the number of codes, then the text from byte 13. Identifier 300 is stored as 0x2C 0x01.
// Unset bytes stay zero.
QByteArray Event(int type, const QDateTime& t, int objectId, int codes, const QByteArray& text)
{
    QByteArray r(32, '\0');
    r[0] = char(type);
    TBcdTime bcd{};
    DateTimeToBcd(bcd, t);
    for (int i = 0; i < 7; ++i)
        r[1 + i] = char(bcd[size_t(i)]);
    r[10] = char(objectId & 0xFF);
    r[11] = char(objectId >> 8);
    r[12] = char(codes);
    // Replaces as many bytes as it writes, so the record keeps its length for texts of up to 19
    // bytes. The longest one here has 15.
    r.replace(13, int(text.size()), text);
    return r;
}

TEST_P(ReaderFreezerJournal, StartsOfFreezingShowInTheObjectsJournal)
{
    if (!InstallationReady())
        return;
    // A freezer of the demo installation, measured by another logger: the
    // module's events name it by its identifier.
    TqorObject* freezer = nullptr;
    // The guard keeps the first freezer found.
    for (TqorObject* o : Customer()->AllObjects())
        if (!freezer && o->FieldStr(QStringLiteral("object_type")) == QStringLiteral("Mraznička"))
            freezer = o;
    ASSERT_NE(freezer, nullptr);
    const int id = freezer->FieldInt(QStringLiteral("object_id"));
    // The card is stored as 12345 while the module reports 000012345, so the user is found only if
    // the leading zeros do not count.
    Server(QStringLiteral("INSERT INTO nUSERS (user_id, customer_id, first_name, last_name, cardid) VALUES (9001, :c, "
                          "'Karel', 'Mrazil', '12345')"),
           {{QStringLiteral("c"), Ci().customer_id}});
    auto c = Config();
    // Fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(c->modules.empty());
    c->modules.front().modul_type = QStringLiteral("MFREZ");
    // The same address as the 0x0007 given to the simulator, written as text.
    c->modules.front().address = QStringLiteral("0007");
    Sim->Device().AddModule(0x0007);
    Start(c);
    const QDateTime t = T0().addSecs(-1200);
    // Type 3 shows the card 30 seconds before the first start; the type 2 records are the starts.
    Sim->Device().PushFreezerRecord(Event(3, t.addSecs(-30), id, 0, "000012345"), 0x0007);
    // The length is given explicitly because the zero byte between the two codes would otherwise
    // end the literal.
    Sim->Device().PushFreezerRecord(Event(2, t, id, 2, QByteArray("8594001\0", 8) + "8594002"), 0x0007);
    // Two minutes after the first start, this one is expected to join its journal entry, while the
    // one at 900 seconds gets its own. Three records thus give two entries.
    Sim->Device().PushFreezerRecord(Event(2, t.addSecs(120), id, 1, "8594003"), 0x0007);
    Sim->Device().PushFreezerRecord(Event(2, t.addSecs(900), id, 1, "8594010"), 0x0007);
    EXPECT_EQ(Drain(), msOK);

    TMainDataModule dm;
    // Answers message boxes at once, so none can block the test.
    dm.ShowMessage = [](const QString&, TMessageDialogType, TMessageButtons, int) { return int(mrOk); };
    TqorMainCustomer current(Customer());
    dm.CustomerChange(&current);
    TfrmJournal w(&dm, nullptr, freezer);
    // The window runs from 08:40 to 10:40 around t at 09:40, which covers all the records.
    w.dtDF->setDate(t.addSecs(-3600).date());
    w.dtTF->setTime(t.addSecs(-3600).time());
    w.dtDT->setDate(t.addSecs(3600).date());
    w.dtTT->setTime(t.addSecs(3600).time());
    ASSERT_TRUE(w.aLoadDataExecute());
    QStringList shown;
    for (int row = 0; row < w.GridModel()->rowCount(); ++row)
        for (int col = 0; col < w.GridModel()->columnCount(); ++col)
            shown << w.GridModel()->CellText(row, col);
    // The count matches whole cell texts, so each listed start counts once.
    EXPECT_EQ(shown.count(QStringLiteral("Start zmrazování")), 2) << shown.join(u'|').toStdString();
    // The entry created at t holds its own two codes and the one added 120 seconds later.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT message_long FROM Journal WHERE object_id = :o AND message_short = :s "
                                         "AND timestamp_created = :t"),
                          {{QStringLiteral("o"), id}, {QStringLiteral("s"), QStringLiteral("Start zmrazování")},
                           {QStringLiteral("t"), t}})
                  .toString(),
              QStringLiteral("8594001\n8594002\n8594003"));
    // Both entries carry the user, so the card shown once also covers the start 15 minutes later.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE object_id = :o AND user_id = 9001 AND "
                                         "message_short = :s"),
                          {{QStringLiteral("o"), id}, {QStringLiteral("s"), QStringLiteral("Start zmrazování")}})
                  .toInt(),
              2);

    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    // Only the SQLite run saves the picture, so the two engines do not overwrite each other's
    // file.
    if (!dir.isEmpty() && !GetParam()) {
        w.resize(1400, 800);
        w.show();
        QCoreApplication::processEvents();
        w.grab().save(QDir(dir).filePath(QStringLiteral("reader_freezer_journal.png")));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReaderFreezerJournal, ::testing::Values(false, true), EngineName);

}  // namespace
