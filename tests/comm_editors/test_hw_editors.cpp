// The device-variable frame, the logger, module and element editors and the
// technology view on the demo installation, live reads against the logger
// simulator at a bus address of its own.
#include "comm/editors/fm_datalogger.h"
#include "comm/editors/fm_hw_pickers.h"
#include "comm/editors/fm_modul.h"
#include "comm/editors/fr_idvar.h"
#include "comm/editors/fr_technology.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_module.h"
#include "core/util/qor_utils.h"
#include "hw_fixture.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

// Types into one field key by key and expects the other field and FIDVar to follow; then checks
// that the automatic refresh does not re-enter its handler.
TEST(IdVarFrame, TheFocusedFieldDrivesAndATickNeverRunsTwice)
{
    TframIDVar f;
    f.show();
    struct Case {
        bool hex;
        const char* typed;
        const char* hexShown;
        const char* decShown;
        int idvar;
    };
    // 0F11 is 15 * 256 + 17 = 3857, and 775 is 3 * 256 + 7, shown as 0307. For 99999 the first
    // four digits give 9999 = 270F; the fifth makes the input invalid, so the typed text stays
    // while the hex field and FIDVar keep 9999.
    for (const Case& c : {Case{true, "0f11", "0F11", "3857", 0x0F11}, Case{false, "775", "0307", "775", 0x0307},
                          Case{false, "99999", "270F", "99999", 9999}}) {
        SCOPED_TRACE(c.typed);
        QLineEdit* e = c.hex ? f.edHIDVar : f.edDIDVar;
        // setFocus brings no focus event while the window is inactive, as it may be in a test run,
        // so the event is also delivered directly.
        e->setFocus();
        QApplication::sendEvent(e, new QFocusEvent(QEvent::FocusIn));
        e->clear();
        QTest::keyClicks(e, QLatin1String(c.typed));
        EXPECT_EQ(f.edHIDVar->text(), QLatin1String(c.hexShown));
        EXPECT_EQ(f.edDIDVar->text(), QLatin1String(c.decShown));
        EXPECT_EQ(f.FIDVar, c.idvar);
    }
    EXPECT_FALSE(f.lblInvalid->text().isEmpty()) << "99999 is no IDVAR: the last number stays";
    // A handler slower than the interval: the timer is off while it runs.
    int runs = 0, nested = 0;
    // The handler below lasts 200 against an interval of 50, so a timer left running would come
    // due several times within one run.
    f.SpinEdit1->setValue(50);
    f.OnInterval = [&] {
        ++runs;
        EXPECT_FALSE(f.Timer1.isActive());
        EXPECT_TRUE(f.btnRead->font().bold());
        if (runs == 1) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 200)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Taken at the end of the first run, after its event loop: still 1 if no second run
            // started inside it, 2 or more if one did.
            nested = runs;
        }
    };
    f.cbAutoRefresh->setChecked(true);
    QElapsedTimer wait;
    wait.start();
    // Two runs are needed: the second shows that the timer is started again after the handler
    // returns.
    while (runs < 2 && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GE(runs, 2);
    EXPECT_EQ(nested, 1);
    // Bold marks a read in progress, so the font has to be back to normal between runs.
    EXPECT_FALSE(f.btnRead->font().bold());
    // The handler holds references to runs and nested, which are destroyed before f; the refresh
    // is switched off while they still exist.
    f.cbAutoRefresh->setChecked(false);
}

// Adds the customer's first logger and two lookup helpers to the window fixture. Tests run once
// per database engine and leave early when the installation is not ready.
class HwEditors : public THwWindowTest {
protected:
    void SetUp() override
    {
        THwWindowTest::SetUp();
        // The early return in the base SetUp leaves only that method, so the state is asked again
        // before Customer() is used.
        if (!InstallationReady())
            return;
        Logger = Customer()->Dataloggers.GetItem(0);
        ASSERT_NE(Logger, nullptr);
    }
    // Counts rows with exactly this text. Tests that change existing data compare the count before
    // and after, so entries already in the journal do not matter.
    int Journal(int type, int message, const QString& text)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE journal_type = :t AND message_type = :m AND "
                                    "message_short = :s"),
                     {{QStringLiteral("t"), type}, {QStringLiteral("m"), message}, {QStringLiteral("s"), text}});
    }
    // Finds a bound field by its object name. A wrong name gives null, which the callers here
    // dereference without a check.
    template <class W>
    static QLineEdit* Edit(W& w, const char* name) { return w.template findChild<QLineEdit*>(QLatin1String(name)); }
    // Owned by the customer's model, so it is valid only as long as that model.
    TqorDatalogger* Logger = nullptr;
};

TEST_P(HwEditors, LiveReadsReachTheLoggerAtItsOwnAddress)
{
    if (!InstallationReady())
        return;
    // The row says "A07" without a leading zero while the simulator listens at 0x0A07, so the text
    // has to be read as a hex number for the two to meet.
    StartSimulator(Logger, 0x0A07, QStringLiteral("A07"));
    // Counts the logger holds: two pages stored, three modules configured.
    Sim->Device().PushPage(TSimDevice::MakePage(QDateTime::currentDateTime(), {{10, 1}}));
    Sim->Device().PushPage(TSimDevice::MakePage(QDateTime::currentDateTime(), {{11, 1}}));
    // The bytes 03 00 carry the low byte first and are expected below as the number 3.
    Sim->Device().SetVariable(0x1007, 8, QByteArray::fromHex("0300"));
    TfmDatalogger w(Logger);
    w.SetFormMode(fmEdit);
    w.SetFormState(fsNormal);
    w.show();
    // The results are checked right after this call, so it has to return only when the read has
    // finished or timed out.
    w.aReadDlrState();
    EXPECT_EQ(w.hw_version->text().trimmed(), QStringLiteral("SIM-LOGGER 1.00"));
    // The fields show days, months and hours without leading zeros, and the formats follow that. A
    // text that does not parse gives an invalid date and fails the comparison.
    const QDateTime clock = QDateTime(QDate::fromString(w.edDate->text(), QStringLiteral("d.M.yyyy")),
                                      QTime::fromString(w.edTime->text(), QStringLiteral("h:mm:ss")));
    // Five seconds of tolerance cover the time between the simulator's answer and this line.
    EXPECT_LE(std::abs(clock.secsTo(QDateTime::currentDateTime())), 5);
    struct Expected {
        std::uint16_t idvar;
        const char* shown;
    };
    for (const Expected& e : {Expected{0x0302, "1000"}, Expected{0x0303, "2"}, Expected{0x0305, "2"},
                              Expected{0x0402, "1000"}, Expected{0x0405, "0"}, Expected{0x1007, "3"}}) {
        // The trace prints the number in decimal: a failure at 0x0302 is reported as 770.
        SCOPED_TRACE(e.idvar);
        EXPECT_EQ(w.IdVarLabels[e.idvar]->text(), QLatin1String(e.shown));
    }
    // The clock written: the logger takes the typed date and time.
    w.edDate->setText(QStringLiteral("24.12.2030"));
    w.edTime->setText(QStringLiteral("18:30:05"));
    w.aWriteClock();
    // Compared with the simulator's own clock, not with the window's fields, so it proves that the
    // value arrived.
    EXPECT_LE(std::abs(Sim->Device().Clock().secsTo(QDateTime(QDate(2030, 12, 24), QTime(18, 30, 5)))), 5);
    // Dates that would go as garbage are refused; nothing is sent.
    for (const char* date : {"", "31.2.2030", "1.1.1999"}) {
        SCOPED_TRACE(date);
        Messages.clear();
        // Emptied for each case, so that an empty request list afterwards proves that this attempt
        // sent nothing.
        Sim->Device().ClearRequests();
        w.edDate->setText(QLatin1String(date));
        w.aWriteClock();
        EXPECT_EQ(Messages.size(), 1u);
        EXPECT_TRUE(Sim->Device().Requests().isEmpty());
    }
    // A silent logger: no answer in time, the window alive.
    HwHooks().RequestTimeoutMs = 1500;
    Sim->Device().SetFault(TSimFault::Silent);
    w.aReadDlrState();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.hw_version->text(), QStringLiteral("[neodpovídá]"));
    for (std::uint16_t idvar : TfmDatalogger::kIdVars) {
        const QString shown = w.IdVarLabels[idvar]->text();
        // Two texts count as no answer here. What must not remain is a number from the earlier
        // successful read.
        EXPECT_TRUE(shown == QStringLiteral("[neodpovídá]") || shown == QStringLiteral("-1")) << shown.toStdString();
    }
}

// Covers both ends of a reader's life: none is made for a logger that is not stored yet, and the
// one made for a stored logger is finished when its window goes.
TEST_P(HwEditors, NoReaderForAnUnsavedLoggerAndTheThreadEndsWithTheWindow)
{
    if (!InstallationReady())
        return;
    StartSimulator(Logger);
    {
        // Declared before the window, so the unsaved logger outlives the editor that points to it.
        auto d = Customer()->CreateDatalogger();
        TfmDatalogger w(d.get());
        w.SetFormMode(fmAddClose);
        w.show();
        w.aReadDlrState();
        // The read was asked for explicitly, yet the reader hook was not called; the user gets one
        // message instead.
        EXPECT_EQ(ReadersMade, 0);
        ASSERT_EQ(Messages.size(), 1u);
    }
    {
        TfmDatalogger w(Logger);
        w.SetFormMode(fmEdit);
        w.show();
        // Opening the window is enough to make the reader; no read has been asked for.
        EXPECT_EQ(ReadersMade, 1);
    }
    // Needs no waiting loop: the window's destructor drops the reader, whose own destructor
    // returns only after the thread has ended.
    EXPECT_EQ(ReadersEnded, 1);
}

// Follows one logger through refused, abandoned and confirmed editing, and checks that values the
// combo boxes do not offer survive a save.
TEST_P(HwEditors, LoggerEditorBindsSavesWithOneJournalRowAndKeepsUnlistedValues)
{
    if (!InstallationReady())
        return;
    Server(QStringLiteral("UPDATE Datalogger SET hardware_area_id = 3, connection_type = 5 WHERE datalogger_id = :d"),
           {{QStringLiteral("d"), Logger->Id()}});
    // The UPDATE goes straight to the server and past the model, so the record that the editor
    // binds to gets the same two values by hand.
    Logger->qorRecord->FieldByName(QStringLiteral("hardware_area_id"))->SetAsInteger(3);
    Logger->qorRecord->FieldByName(QStringLiteral("connection_type"))->SetAsInteger(5);
    TfmDatalogger w(Logger);
    w.SetFormMode(fmEdit);
    w.SetFormState(fsNormal);
    EXPECT_EQ(w.btnAction->text(), QStringLiteral("Editovat"));
    EXPECT_EQ(Edit(w, "ddb_serial_number")->text(), Logger->FieldStr(QStringLiteral("serial_number")));
    // Holds if the field is disabled or read-only; either way it cannot be typed into before
    // editing starts.
    EXPECT_FALSE(Edit(w, "ddb_serial_number")->isEnabled() && !Edit(w, "ddb_serial_number")->isReadOnly());
    // The stored 3 has no entry in the list, so nothing is selected. Saving must not turn this
    // empty selection into a new value, which is checked on the server below.
    EXPECT_EQ(w.findChild<QComboBox*>(QStringLiteral("ddb_hardware_area_id"))->currentIndex(), -1);
    // Refused rights: no editing.
    Rights = false;
    // One action serves both directions: from the normal state it starts editing, while editing it
    // saves. The button's caption follows the state.
    w.aEditExecute();
    EXPECT_EQ(w.FormState(), fsNormal);
    Rights = true;
    w.aEditExecute();
    EXPECT_EQ(w.btnAction->text(), QStringLiteral("Uložit"));
    // "Zpět" while editing restores and stays.
    Edit(w, "ddb_ip_address")->setText(QStringLiteral("10.9.9.9"));
    // Shown only now, so that the visibility check after going back means something.
    w.show();
    w.aBackExecute();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Edit(w, "ddb_ip_address")->text(), Logger->FieldStr(QStringLiteral("ip_address")));
    w.aEditExecute();
    Edit(w, "ddb_ip_address")->setText(QStringLiteral("10.1.2.3"));
    Edit(w, "xml_note")->setText(QStringLiteral("Za regálem"));
    auto* active = w.findChild<QComboBox*>(QStringLiteral("ddb_active"));
    active->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to let the editor notice the change.
    emit active->activated(0);
    const int journal = Journal(6, 10, QStringLiteral("Změna parametrů"));
    w.aEditExecute();
    EXPECT_EQ(w.FormState(), fsNormal);
    // Address, note and active flag changed together, yet the journal grows by one row: one entry
    // per save, not per field.
    EXPECT_EQ(Journal(6, 10, QStringLiteral("Změna parametrů")), journal + 1);
    const TqorParams p{{QStringLiteral("d"), Logger->Id()}};
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT ip_address FROM Datalogger WHERE datalogger_id = :d"), p).toString(),
              QStringLiteral("10.1.2.3"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT active FROM Datalogger WHERE datalogger_id = :d"), p).toInt(), 0);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT hardware_area_id FROM Datalogger WHERE datalogger_id = :d"), p).toInt(), 3);
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT connection_type FROM Datalogger WHERE datalogger_id = :d"), p).toInt(), 5);
    // The note has no column of its own; it is stored inside the xmlcfg text.
    EXPECT_TRUE(ServerValue(QStringLiteral("SELECT xmlcfg FROM Datalogger WHERE datalogger_id = :d"), p)
                    .toString()
                    .contains(QStringLiteral("Za regálem")));
    // "RS 232" is the reader's serial line.
    w.aEditExecute();
    auto* link = w.findChild<QComboBox*>(QStringLiteral("ddb_connection_type"));
    // Entry 1 of the list is stored as 2, so the position in the combo box is not the value in the
    // database.
    link->setCurrentIndex(1);
    emit link->activated(1);
    w.aEditExecute();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT connection_type FROM Datalogger WHERE datalogger_id = :d"), p).toInt(), 2);
}

// Runs the module editor through its input checks, the derived address, going back and a save,
// then opens the element editor, which takes no input.
TEST_P(HwEditors, ModuleEditorValidatesAndTheElementEditorOnlyShows)
{
    if (!InstallationReady())
        return;
    TqorModule* m = Logger->Modules.GetItem(0);
    ASSERT_NE(m, nullptr);
    struct Case {
        const char* address;
        const char* serial;
        const char* message;
    };
    // One field is wrong per case, so one message is expected. "0000" and "00000000" consist of
    // valid digits but are refused with the text for bad characters. "12345678 " has nine
    // characters with a trailing space and is reported for the space, not for its length.
    for (const Case& c : {Case{"0000", "1234ABCD", " Pole adresa obsahuje neplatné znaky (povoleny pouze HEX) ! "},
                          Case{"12", "1234ABCD", " Pole adresa nemá delků 4 znaky "},
                          Case{"00G1", "1234ABCD", " Pole adresa obsahuje neplatné znaky (povoleny pouze HEX) ! "},
                          Case{"0A01", "1234567", " Pole seriové číslo nemá delků 8 znaků "},
                          Case{"0A01", "12345678 ", " Pole seriové číslo obsahuje neplatné znaky (povoleny pouze HEX) ! "},
                          Case{"0A01", "00000000", " Pole seriové číslo obsahuje neplatné znaky (povoleny pouze HEX) ! "}}) {
        SCOPED_TRACE(c.message);
        TfmModul w(m);
        w.SetFormMode(fmEdit);
        Messages.clear();
        w.ddb_address->setText(QLatin1String(c.address));
        w.ddb_serial_number->setText(QLatin1String(c.serial));
        EXPECT_FALSE(w.ValidateData());
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QString::fromUtf8(c.message));
    }
    // Leaving the serial number fills an empty address.
    {
        TfmModul w(m);
        w.ddb_address->clear();
        w.ddb_serial_number->setText(QStringLiteral("12345678"));
        // setText does not emit editingFinished, which normally comes with Enter or the loss of
        // focus, so it is sent by hand.
        emit w.ddb_serial_number->editingFinished();
        // The last four characters of the serial number become the address: 12345678 gives 5678.
        EXPECT_EQ(w.ddb_address->text(), QStringLiteral("5678"));
        // "Zpět" while editing closes and drops the change.
        w.show();
        // Unlike the logger editor, which restores the fields and stays open, this one closes at
        // the first step back.
        w.aBackExecute();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Rejected);
        // The model has to be untouched too, not just the window gone.
        EXPECT_NE(m->FieldStr(QStringLiteral("serial_number")), QStringLiteral("12345678"));
    }
    {
        TfmModul w(m);
        w.SetFormMode(fmEdit);
        w.ddb_address->setText(QStringLiteral("0A01"));
        w.ddb_serial_number->setText(QStringLiteral("1234ABCD"));
        const int journal = Journal(6, 10, QStringLiteral("Změna parametrů"));
        // Validates and saves in one step; the return to the normal state shows that no check
        // stopped it.
        w.aEditExecute();
        EXPECT_EQ(w.FormState(), fsNormal);
        EXPECT_EQ(Journal(6, 10, QStringLiteral("Změna parametrů")), journal + 1);
        EXPECT_EQ(ServerValue(QStringLiteral("SELECT address FROM Modul WHERE modul_id = :m"),
                              {{QStringLiteral("m"), m->Id()}})
                      .toString(),
                  QStringLiteral("0A01"));
    }
    TqorElement* e = m->Elements.GetItem(0);
    ASSERT_NE(e, nullptr);
    const QString before = e->FieldStr(QStringLiteral("name"));
    TfmElement w(e);
    EXPECT_EQ(Edit(w, "ddb_name")->text(), before);
    EXPECT_TRUE(Edit(w, "ddb_name")->isReadOnly());
    // The element shows the id of the logger above its module.
    EXPECT_EQ(Edit(w, "ddb_datalogger_id")->text(), QString::number(Logger->Id()));
    EXPECT_EQ(e->FieldStr(QStringLiteral("name")), before);
}

// Adds modules along three paths: a template found by serial number, the picker when there is
// none, and refused rights. A return of 1 means created, -1 that nothing was added.
TEST_P(HwEditors, AModuleFromItsTemplateOrThePicker)
{
    if (!InstallationReady())
        return;
    const int modules = Count(QStringLiteral("SELECT COUNT(*) FROM Modul"));
    TfmDatalogger w(Logger);
    w.SetFormMode(fmEdit);
    w.SetFormState(fsNormal);
    // The template of the first five characters; the module editor confirmed.
    WhenModal([] {
        auto* ed = qobject_cast<TfmModul*>(QApplication::activeModalWidget());
        ASSERT_NE(ed, nullptr);
        EXPECT_EQ(ed->FormMode(), fmAddClose);
        ed->ddb_serial_number->setText(QStringLiteral("68A20123"));
        ed->ddb_address->setText(QStringLiteral("0B01"));
        // In the fmAddClose mode a successful save also closes the editor, which lets
        // UserAddModule return.
        ed->aEditExecute();
    });
    EXPECT_EQ(w.UserAddModule(QStringLiteral("68A20123"), QStringLiteral("0B01")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Modul")), modules + 1);
    EXPECT_EQ(Journal(7, 10, QStringLiteral("Založení modulu")), 1);
    // 68A20123 is cut to 68A20 to find the template, and the same five characters end up as the
    // module's type.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT modul_type FROM Modul WHERE address = '0B01'")).toString(),
              QStringLiteral("68A20"));
    // No template: the picker; cancelled, nothing.
    WhenModal([] {
        auto* p = qobject_cast<TfmXmlTemplate*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        p->btnBack->click();
    });
    EXPECT_EQ(w.UserAddModule(QStringLiteral("FFFF0001"), QStringLiteral("0B02")), -1);
    // Refused rights create nothing.
    Rights = false;
    // This serial number has a template, so only the rights can stop it. No callback is armed: the
    // refusal has to come before any window opens, or the call would block.
    EXPECT_EQ(w.UserAddModule(QStringLiteral("68A20124"), QStringLiteral("0B03")), -1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Modul")), modules + 1);
}

// Checks how the three grids depend on each other, then adds a logger through the picker and the
// editor, once cancelled and once confirmed.
TEST_P(HwEditors, TechnologyViewAddsLoggersAndFollowsTheCustomer)
{
    if (!InstallationReady())
        return;
    TfrTechnology f;
    f.LoadCustomer(Customer());
    // Kept to compare addresses: loading the same customer again must not replace the data source.
    const TcxDataSource_Datalogger* first = f.dlr.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f.cxGridDLR->model()->rowCount(), Customer()->Dataloggers.Count());
    EXPECT_EQ(f.cxGridDLR->model()->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("SN"));
    f.LoadCustomer(Customer());
    EXPECT_EQ(f.dlr.get(), first) << "the same customer only refreshes";
    // The grids cascade: a current logger fills the modules, and a current module fills the
    // elements.
    f.cxGridDLR->setCurrentIndex(f.dlr->index(0, 0));
    EXPECT_GT(f.cxGridMDL->model()->rowCount(), 0);
    f.cxGridMDL->setCurrentIndex(f.mdl->index(0, 0));
    EXPECT_GT(f.cxGridELE->model()->rowCount(), 0);

    const int loggers = Count(QStringLiteral("SELECT COUNT(*) FROM Datalogger"));
    // Cancelled editor: no logger.
    WhenModal([] {
        auto* p = qobject_cast<TfmXmlTemplate*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        p->btnOK->click();
        // Armed after the click has closed the picker. Armed earlier, the wait could find the
        // picker itself and the cast to the logger editor would give null.
        WhenModal([] {
            auto* ed = qobject_cast<TfmDatalogger*>(QApplication::activeModalWidget());
            ASSERT_NE(ed, nullptr);
            ed->aBackExecute();  // editing dropped
            ed->aBackExecute();  // closed
        });
    });
    // Blocks through both windows and returns after the callbacks above have closed them.
    f.aAddDatalogger();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Datalogger")), loggers);
    // Confirmed: the row with its defaults and the journal entry.
    WhenModal([] {
        auto* p = qobject_cast<TfmXmlTemplate*>(QApplication::activeModalWidget());
        ASSERT_NE(p, nullptr);
        p->btnOK->click();
        WhenModal([] {
            auto* ed = qobject_cast<TfmDatalogger*>(QApplication::activeModalWidget());
            ASSERT_NE(ed, nullptr);
            EXPECT_EQ(ed->FHWDatalogger, nullptr) << "no reader for a logger not stored";
            // Saving closes the editor, so one call is enough here, where cancelling took two.
            ed->aEditExecute();
        });
    });
    f.aAddDatalogger();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Datalogger")), loggers + 1);
    EXPECT_EQ(Journal(6, 23, QStringLiteral("Založení dataloggeru")), 1);
    // The new row is found by its version text; the address and the port were typed by nobody and
    // come from the defaults.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT address FROM Datalogger WHERE version = 'QOR DLR'")).toString(),
              QStringLiteral("0502"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT port FROM Datalogger WHERE version = 'QOR DLR'")).toInt(), 10004);
    // The grid shows the new logger without another LoadCustomer.
    EXPECT_EQ(f.cxGridDLR->model()->rowCount(), loggers + 1);
    // An unknown type, a module without a logger, refused rights.
    f.cxGridDLR->setCurrentIndex(QModelIndex());
    // The selection is cleared in the view and in the data source, so that the calls below find no
    // logger to work on.
    f.dlr->SetFocusedRecord(-1);
    f.edNewSN->setText(QStringLiteral("XYZ00001"));
    Messages.clear();
    f.EditDatalogger();
    f.aAddModule();
    f.aRemoveDatalogger();
    // One message per call, in the order of the calls. The ASSERT also guards the three indexed
    // reads that follow.
    ASSERT_EQ(Messages.size(), 3u);
    EXPECT_EQ(Messages[0].Text, QStringLiteral("Tento typ dataloggeru není definován !"));
    EXPECT_EQ(Messages[1].Text, QStringLiteral(" Není vybrán datalogger (nelze přidat modul) "));
    EXPECT_EQ(Messages[2].Text, QStringLiteral(" Není vybrán datalogger "));
    Rights = false;
    // No callback is armed here either: with refused rights no window may open.
    f.aAddDatalogger();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Datalogger")), loggers + 1);
    // Without a customer the data source is dropped, so pointers taken from f.dlr before this line
    // are invalid.
    f.LoadCustomer(nullptr);
    EXPECT_EQ(f.dlr, nullptr);
    f.LoadCustomer(Customer());
    EXPECT_NE(f.dlr, nullptr);
}

// Runs the tests of this suite with false for SQLite and true for PostgreSQL. Tests defined
// further down are included, since googletest expands the parameters only when the program starts.
INSTANTIATE_TEST_SUITE_P(Engines, HwEditors, ::testing::Values(false, true), EngineName);

// TAVRIN_SCREENSHOT_DIR set: the technology view on the demo, the logger
// editor after a read of the simulator, the module and element editors.
TEST_P(HwEditors, Pictures)
{
    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    // Pictures are taken for one engine only, since both would write the same file names. Without
    // the directory the test passes and does nothing.
    if (!InstallationReady() || dir.isEmpty() || GetParam())
        return;
    // The window is shown and its events are processed before the grab, so that the layout is
    // settled in the picture.
    auto save = [&dir](QWidget& w, const char* name) {
        w.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QStringLiteral("%1/%2.png").arg(dir, QLatin1String(name))));
    };
    {
        TfrTechnology f;
        f.resize(1400, 800);
        f.LoadCustomer(Customer());
        // A logger and then a module are made current, so that the lower grids have rows to show.
        f.cxGridDLR->setCurrentIndex(f.dlr->index(0, 0));
        f.cxGridMDL->setCurrentIndex(f.mdl->index(0, 0));
        save(f, "editors_technology");
    }
    // Has to come before the editor is opened, since the reader takes its address and port from
    // the logger's record.
    StartSimulator(Logger, 0x0A07, QStringLiteral("A07"));
    Sim->Device().PushPage(TSimDevice::MakePage(QDateTime::currentDateTime(), {{10, 1}}));
    {
        TfmDatalogger w(Logger);
        w.SetFormMode(fmEdit);
        w.SetFormState(fsNormal);
        w.show();
        save(w, "editors_datalogger_params");
        // The page is switched before the read and stays in front, so the next picture shows the
        // values just read.
        w.PageControl->setCurrentIndex(1);
        w.aReadDlrState();
        save(w, "editors_datalogger_read");
        w.PageControl->setCurrentIndex(2);
        save(w, "editors_datalogger_modules");
    }
    TqorModule* m = Logger->Modules.GetItem(0);
    {
        TfmModul w(m);
        w.SetFormMode(fmEdit);
        w.SetFormState(fsNormal);
        save(w, "editors_module");
        w.PageControl->setCurrentIndex(2);
        save(w, "editors_module_elements");
    }
    {
        // Uses the first element of the module without a check, so the demo has to contain one.
        TfmElement w(m->Elements.GetItem(0));
        save(w, "editors_element");
    }
}
