// The freezing-time dialog on the demo installation (SQLite and PostgreSQL)
// against the logger simulator over TCP: the time stored in the object and
// written into the freezer module, refused values stored nowhere and sent
// nowhere, an unreachable logger, a lost first write and bad addresses.
#include "comm/u_comm_device_link.h"
#include "fixtures/wizard_fixture.h"
#include "logger_simulator/sim_runner.h"
#include "views/tiles/fm_freezer_time.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// The one refusal text for a number outside the range, for text that is no number and for an empty
// choice. Both ends belong to the range: 200 is accepted, 201 and -1 are not.
const char* const kBounds = "Čas zamražování je mimo povolené meze 0 - 200 minut";

// The real link, noting whether "Uložit" could be pressed while it wrote.
class TWatchedLink : public IqorDeviceLink {
public:
    // Takes over the real link and frees it with itself; onWrite runs once per write attempt.
    TWatchedLink(std::unique_ptr<IqorDeviceLink> link, std::function<void()> onWrite)
        : FLink(std::move(link)), FOnWrite(std::move(onWrite))
    {
    }
    int Connect(const QString& host, const QString& port) override { return FLink->Connect(host, port); }
    bool WriteIDVar(std::uint16_t idvar, std::uint8_t type, const QVariant& value, std::uint16_t module) override
    {
        // Called before forwarding, so the button is sampled while the write is still pending, and
        // an attempt that then fails is counted too.
        FOnWrite();
        return FLink->WriteIDVar(idvar, type, value, module);
    }
    void Disconnect() override { FLink->Disconnect(); }

private:
    std::unique_ptr<IqorDeviceLink> FLink;
    std::function<void()> FOnWrite;
};

// Runs each test once per database engine. The dialog's object, its customer and the logger
// records are changed in memory, while the simulator stands in for the logger, so a test can
// compare three places: object, database and module.
class FreezerTime : public TqorWizardTest {
protected:
    // Must agree with the texts "0107" and "0a21" given to the object in SetUp; otherwise the
    // dialog would address a variable the simulator does not hold.
    static constexpr std::uint16_t kModule = 0x0107;
    static constexpr std::uint16_t kIdVar = 0x0A21;

    void SetUp() override
    {
        SetUpWizards(QStringLiteral("tavrin_freezer"));
        if (!InstallationReady())
            return;
        // A borrowed pointer: FDm keeps the ownership, so TearDown clears it before the wizards
        // are taken down.
        MainDataModule = FDm.get();
        Sim = std::make_unique<TLoggerSimulatorRunner>();
        Port = Sim->StartTcpServer();
        ASSERT_NE(Port, 0);
        Sim->Device().AddModule(kModule);
        // Starts at zero, which differs from the values the tests send (c800 and 3c00), so finding
        // one of those proves that a write arrived.
        Sim->Device().SetVariable(kIdVar, 8, QByteArray::fromHex("0000"), kModule);

        // The first module of the first logger is the freezer; its logger
        // is the simulator.
        TqorDatalogger* logger = Customer()->Dataloggers.GetItem(0);
        ASSERT_NE(logger, nullptr);
        ASSERT_GT(logger->Modules.Count(), 0);
        logger->qorRecord->FieldByName(QStringLiteral("ip_address"))->SetAsString(QStringLiteral("127.0.0.1"));
        logger->qorRecord->FieldByName(QStringLiteral("port"))->SetAsInteger(Port);
        // Has to equal the object's sok_modul, because the dialog looks the freezer module up by
        // this address.
        logger->Modules.GetItem(0)->qorRecord->FieldByName(QStringLiteral("address"))->SetAsString(QStringLiteral("0107"));
        // Valid and invalid entries together; tests that need another list replace it before
        // opening the dialog.
        SetCustomerTimes(QStringLiteral("60;120;200;201;-1;abc"));
        Obj = Customer()->Locations.GetItem(0)->Objects().GetItem(0);
        SetObjectXml("sok_modul", QStringLiteral("0107"));
        SetObjectXml("sok_idvar", QStringLiteral("0a21"));
        SetObjectXml("sok_cas_mrazeni", QStringLiteral("120"));
        // Puts 120 into the database as well, the value the refusal tests expect to find
        // untouched.
        Obj->SaveToServer();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: dialog, simulator, data module. Resetting pointers
        // that are still null does no harm when SetUp returned early.
        Form.reset();
        Sim.reset();
        MainDataModule = nullptr;
        TearDownWizards();
    }
    void SetCustomerTimes(const QString& list)
    {
        Customer()->XmlFields()->FieldByName(QStringLiteral("sok_cas_mrazeni"))->SetAsString(list);
    }
    // Changes the object in memory only; the database sees it at the next save of the object.
    void SetObjectXml(const char* name, const QString& v)
    {
        Obj->XmlFields()->FieldByName(QString::fromLatin1(name))->SetAsString(v);
    }
    // Opens the dialog on the object with a link of short time limits.
    void Open()
    {
        // The lambda reads Form when a write happens, not while the dialog is being built and Form
        // is not yet assigned. On a second Open the new dialog is built before the assignment
        // destroys the old one.
        Form = std::make_unique<TfrmFreezerTime>([this]() -> std::unique_ptr<IqorDeviceLink> {
            return std::make_unique<TWatchedLink>(NewCommDeviceLink(800, 400, 2000), [this] {
                ++Writes;
                // Stays true once a single write has seen the button enabled. Like Writes, it is
                // not reset by Open and covers the whole test.
                SaveEnabledWhileWriting = SaveEnabledWhileWriting || Form->btnSave->isEnabled();
            });
        });
        // The dialog's wait returns at once, so the tests do not sit through its pauses.
        Form->Wait = [](int) {};
        Form->Setup(Obj);
    }
    void Choose(const QString& text)
    {
        const int i = Form->cbTimer->findText(text);
        // A failed ASSERT leaves only this helper; the calling test goes on with the old choice.
        ASSERT_GE(i, 0) << text.toStdString();
        Form->cbTimer->setCurrentIndex(i);
    }
    // The log from its first line to its last (the memo shows the newest on top).
    QStringList Log()
    {
        QStringList lines = Form->memLog->toPlainText().split(u'\n', Qt::SkipEmptyParts);
        std::reverse(lines.begin(), lines.end());
        // Drops what stands before the first " : ", so the tests compare texts without the prefix:
        // "x : y" becomes "y", and a line without the separator becomes empty.
        for (QString& l : lines)
            l = l.section(QStringLiteral(" : "), 1);
        return lines;
    }
    QString StoredTime()
    {
        // Reads the XML back from the server instead of asking Obj, which would show values that
        // were never saved.
        const QString xml = ServerValue(QStringLiteral("SELECT xmlcfg FROM Object WHERE customer_id = %1 AND object_id = :o").arg(Ci().customer_id),
                                        {{QStringLiteral("o"), Obj->Id()}})
                                .toString();
        TqorXmlRecord x(0, 3);
        x.XmlCfg = xml;
        x.LoadData();
        const TqorXMLField* f = x.GetFieldByName(QStringLiteral("sok_cas_mrazeni"));
        return f ? f->AsString() : QString();
    }
    QByteArray SimValue()
    {
        const auto v = Sim->Device().Variable(kIdVar, kModule);
        // An absent variable gives an empty array, distinct from the two zero bytes of the start
        // value.
        return v ? v->value : QByteArray();
    }
    QColor TimerColor() { return Form->cbTimer->palette().color(QPalette::Button); }

    std::unique_ptr<TLoggerSimulatorRunner> Sim;
    quint16 Port = 0;
    TqorObject* Obj = nullptr;
    std::unique_ptr<TfrmFreezerTime> Form;
    int Writes = 0;
    bool SaveEnabledWhileWriting = false;
};

TEST_P(FreezerTime, SetupShowsTheObjectAndItsTime)
{
    Open();
    EXPECT_EQ(Form->windowTitle(), QString::fromUtf8("Nastavení času zamražování"));
    EXPECT_EQ(Form->gbInfo->title(), QStringLiteral(" %1 ").arg(Obj->GetUserObjectName()));
    EXPECT_EQ(Form->lblTech->text(), QStringLiteral("Tech: 0107 / 0a21"));
    // Six entries, 201, -1 and abc among them: the list is filled unchecked and the bounds are
    // applied on saving.
    ASSERT_EQ(Form->cbTimer->count(), 6);
    EXPECT_EQ(Form->cbTimer->currentText(), QStringLiteral("120"));
    Choose(QStringLiteral("60"));
    // Yellow marks a chosen time that has not reached the module.
    EXPECT_EQ(TimerColor(), QColor(Qt::yellow));
}

TEST_P(FreezerTime, TheTimeIsStoredAndWrittenIntoTheModule)
{
    Open();
    Choose(QStringLiteral("200"));
    Form->btnSave->click();
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    EXPECT_EQ(Log(), (QStringList{QString::fromUtf8("Požadavek na změnu doby zamražování"),
                                  QString::fromUtf8("Připojování k dataloggeru: 127.0.0.1"), QStringLiteral("Připojeno"),
                                  QStringLiteral("Odesláno.")}));
    // Two bytes, low byte first: 200 is 0x00C8, so c8 00.
    EXPECT_EQ(SimValue(), QByteArray::fromHex("c800"));
    const QList<RQORRequestFrame> sent = Sim->Device().Requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().typ, 0x1F);  // routed to the module
    EXPECT_EQ(StoredTime(), QStringLiteral("200"));
    // The colour changes from yellow only after the module has taken the value.
    EXPECT_EQ(TimerColor(), QColor(192, 220, 192));
    EXPECT_FALSE(SaveEnabledWhileWriting);
    Form->grab().save(QDir::temp().filePath(QStringLiteral("tavrin_freezer_time.png")));
    EXPECT_TRUE(Form->btnSave->isEnabled());
}

TEST_P(FreezerTime, RefusedTimesAreNeitherStoredNorSent)
{
    struct {
        const char* list;
        // For ";;" the empty parts are skipped, so it ends with no entries just like "".
        const char* choice;  // null: the list is empty
    } cases[] = {{"60;201", "201"}, {"60;-1", "-1"}, {"60;abc", "abc"}, {"", nullptr}, {";;", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Messages.clear();
        SetCustomerTimes(QString::fromLatin1(c.list));
        Open();
        if (c.choice)
            Choose(QString::fromLatin1(c.choice));
        else
            EXPECT_EQ(Form->cbTimer->count(), 0);
        // Called directly, so the check in Save itself is tested, whatever state the button is in.
        Form->Save();
        EXPECT_EQ(Messages, QStringList{QString::fromUtf8(kBounds)});
        EXPECT_EQ(StoredTime(), QStringLiteral("120"));
        // The object in memory must keep 120 too, or a later save for another reason would store
        // the refused time.
        EXPECT_EQ(Obj->XmlFields()->FieldByName(QStringLiteral("sok_cas_mrazeni"))->AsString(), QStringLiteral("120"));
        EXPECT_TRUE(Log().isEmpty());
    }
    EXPECT_TRUE(Sim->Device().Requests().isEmpty());
}

TEST_P(FreezerTime, ALoggerThatCannotBeReachedIsToldInTheLog)
{
    // A port nobody listens on.
    QTcpServer probe;
    // The system picks a free port; closing the probe leaves a number that refuses connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    Customer()->Dataloggers.GetItem(0)->qorRecord->FieldByName(QStringLiteral("port"))->SetAsInteger(closed);
    Open();
    Choose(QStringLiteral("60"));
    Form->Save();
    EXPECT_EQ(Log(), (QStringList{QString::fromUtf8("Požadavek na změnu doby zamražování"),
                                  QString::fromUtf8("Připojování k dataloggeru: 127.0.0.1"),
                                  QString::fromUtf8("Nelze se připojit, opakujte akci později")}));
    // The attempt ended at Connect, before any WriteIDVar.
    EXPECT_EQ(Writes, 0);
    // Storing comes before connecting, so the database can hold 60 while the module keeps its old
    // time; the yellow colour shows the difference.
    EXPECT_EQ(StoredTime(), QStringLiteral("60"));  // the choice itself was valid
    EXPECT_EQ(TimerColor(), QColor(Qt::yellow));
    EXPECT_TRUE(Form->btnSave->isEnabled());
}

TEST_P(FreezerTime, ALostFirstWriteIsSentOnceMore)
{
    // The simulator leaves one 0x1F request unanswered, the frame type of a write routed to the
    // module.
    Sim->Device().ScriptFault({0x1F, 0, 1, TSimScriptKind::Silence});
    Open();
    Choose(QStringLiteral("60"));
    Form->Save();
    // The lost attempt and its repeat.
    EXPECT_EQ(Writes, 2);
    // Skips the request line and the connecting line.
    EXPECT_EQ(Log().mid(2), (QStringList{QStringLiteral("Připojeno"), QString::fromUtf8("Chyba nelze odeslat příkaz ... opakuji"),
                                         QStringLiteral("Odesláno.")}));
    EXPECT_EQ(SimValue(), QByteArray::fromHex("3c00"));
    // Both lost: told, the colour stays yellow.
    // (a fault that fired is dropped: the second one then waits for the next request)
    Sim->Device().ScriptFault({0x1F, 0, 1, TSimScriptKind::Silence});
    // One fault for the first attempt and one for the repeat; with a single fault the repeat would
    // succeed, as above.
    Sim->Device().ScriptFault({0x1F, 0, 1, TSimScriptKind::Silence});
    Open();
    Choose(QStringLiteral("200"));
    Form->Save();
    // A new dialog starts a new log; here "Připojeno" is skipped as well, leaving the two
    // failures.
    EXPECT_EQ(Log().mid(3), (QStringList{QString::fromUtf8("Chyba nelze odeslat příkaz ... opakuji"),
                                         QString::fromUtf8("Chyba nelze odeslat příkaz")}));
    EXPECT_EQ(TimerColor(), QColor(Qt::yellow));
}

TEST_P(FreezerTime, AddressesThatAreNoHexNumbersSendNothing)
{
    const struct {
        const char* modul;
        const char* idvar;
        const char* freezerModule;  // the module's address column
    } cases[] = {{"0107", "12G4", "0107"}, {"x107", "0a21", "x107"}, {"10000", "0a21", "10000"}};
    // "12G4" and "x107" are no hex numbers; "10000" is one, but 0x10000 is 65536 and does not fit
    // the 16 bits of an address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idvar);
        Messages.clear();
        // The module gets the same bad text as the object, so the two still match and the refusal
        // comes from the address itself, not from a module that was not found.
        Customer()->Dataloggers.GetItem(0)->Modules.GetItem(0)->qorRecord->FieldByName(QStringLiteral("address"))
            ->SetAsString(QString::fromLatin1(c.freezerModule));
        SetObjectXml("sok_modul", QString::fromLatin1(c.modul));
        SetObjectXml("sok_idvar", QString::fromLatin1(c.idvar));
        Open();
        Choose(QStringLiteral("60"));
        Form->Save();
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages.first().contains(Obj->GetUserObjectName())) << Messages.first().toStdString();
        // Addresses are checked before the time is stored, unlike the unreachable logger, where
        // the choice is kept.
        EXPECT_EQ(StoredTime(), QStringLiteral("120"));
        EXPECT_TRUE(Log().isEmpty());
    }
    EXPECT_TRUE(Sim->Device().Requests().isEmpty());
    // A module address no module has.
    Messages.clear();
    // A well-formed address this time, so the search for the module is what fails, with its own
    // message.
    SetObjectXml("sok_modul", QStringLiteral("0999"));
    SetObjectXml("sok_idvar", QStringLiteral("0a21"));
    Open();
    Choose(QStringLiteral("60"));
    Form->Save();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8("Modul zamrazovače není definován.")});
    EXPECT_TRUE(Sim->Device().Requests().isEmpty());
}

// The parameter selects the engine: false is SQLite, true PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Engines, FreezerTime, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
