// The "Nový objekt" dialog driven by its component names over the demo
// installation (SQLite and PostgreSQL), on a real customer view: parsing of
// the module text, the refusals, what "Založit" stores and the tile it adds.
#include "core/rows/u_qor_xml.h"
#include "fixtures/model_view_customer.h"
#include "fixtures/wizard_fixture.h"
#include "views/tiles/fm_novy_modul.h"
#include "views/tiles/u_grcustomer.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Looks objects up in the real customer, so one that the dialog has just stored is found through
// the view too.
class TViewCustomer : public TqorModelViewCustomer {
public:
    using TqorModelViewCustomer::TqorModelViewCustomer;
    TqorObject* GetObjectBySn(const QString& sn) const override { return FCustomer->GetObjectBySn(sn); }
};

class NovyModul : public TqorWizardTest {
protected:
    // Builds from the inside out: the customer view, the visible view over it, then the dialog,
    // which gets the data module, the view and its first location. Without a ready installation it
    // returns early and the pointers stay null.
    void SetUp() override
    {
        SetUpWizards(QStringLiteral("tavrin_novy"));
        if (!InstallationReady())
            return;
        FViewCustomer = std::make_unique<TViewCustomer>(Customer());
        FView = std::make_unique<TGrCustomer>(nullptr, FViewCustomer.get(), nullptr);
        FView->resize(1200, 800);
        FView->show();
        Loc = FView->FgrLocation().front();
        // Asks the view at each call, so the answer follows the tab that is current then.
        FDm->CurrentLocationTab = [this]() -> IqorLocationTab* { return FView->CurrentLocationTab(); };
        Form = std::make_unique<TfrmNovyModul>(FDm.get(), FView.get());
        Form->oGrLoc = Loc;
        Form->show();
    }
    // The reverse of SetUp: the dialog was given a raw pointer to the view, and the view one to
    // the customer view, so each goes before what it points to. Resetting pointers that were never
    // filled does no harm.
    void TearDown() override
    {
        Form.reset();
        FView.reset();
        FViewCustomer.reset();
        TearDownWizards();
    }

    // Only EXPECT can be used here, since ASSERT needs a function that returns nothing.
    template <class T>
    T* Child(const char* name)
    {
        T* w = Form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Types the module text and leaves the field.
    void TypeModule(const QString& text)
    {
        Child<QLineEdit>("edModulSN")->setText(text);
        // Setting the text alone does not leave the field, so the event is sent by hand. On
        // leaving, the dialog completes the text, for example by adding the radio letter.
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(Child<QLineEdit>("edModulSN"), &out);
    }
    void ChooseLogger(int i) { Child<QComboBox>("cbDLR")->setCurrentIndex(i); }
    void ChooseCriterion(const char* box, const QString& text)
    {
        QComboBox* b = Child<QComboBox>(box);
        // An unknown text gives index -1, which clears the choice and is caught by the next line.
        b->setCurrentIndex(b->findText(text));
        ASSERT_GE(b->currentIndex(), 0) << text.toStdString();
    }
    // A limit of an element from its stored settings.
    double StoredLimit(const QString& elementSn, const char* name)
    {
        const QString xml = ServerValue(QStringLiteral("SELECT xmlcfg FROM Element WHERE element_sn = :s"),
                                        {{QStringLiteral("s"), elementSn}})
                                .toString();
        TqorXmlRecord x(0, 1);
        x.XmlCfg = xml;
        x.LoadData();
        const TqorXMLField* f = x.GetFieldByName(QString::fromLatin1(name));
        return f ? XmlValueToNumber(f) : NAN;
    }

    std::unique_ptr<TViewCustomer> FViewCustomer;
    std::unique_ptr<TGrCustomer> FView;
    std::unique_ptr<TfrmNovyModul> Form;
    TGrLocation* Loc = nullptr;
};

TEST_P(NovyModul, ModuleTextIsSplitIntoSerialAndModel)
{
    // The serial has eight digits, and its third and fourth give the model number: 00401234
    // becomes Zelk40, 00651234 becomes Zelk65. What follows the dash, slash or comma is the
    // model's ending. An ending of 6R or a serial of seven digits leaves both labels empty without
    // a notice.
    const struct {
        const char* text;
        bool leave;
        const char* sn;
        const char* model;
        const char* info;
    } cases[] = {
        {"00401234-2R", false, "00401234", "Zelk40-2R", ""},
        {"00651234/1W", false, "00651234", "Zelk65-1W", ""},
        {"00401234,2", true, "00401234", "Zelk40-2R", ""},  // leaving adds the radio letter
        {"00401234-2X", true, "", "", "Nezname rozhrani R,E,W"},
        {"00401234-6R", false, "", "", ""},
        {"0040123-2R", false, "", "", ""},
    };
    for (const auto& c : cases) {
        // Otherwise the notice of one row could still stand there for the next.
        Child<QLabel>("lblInfo")->clear();
        Child<QLineEdit>("edModulSN")->setText(QString::fromLatin1(c.text));
        if (c.leave)
            TypeModule(QString::fromLatin1(c.text));
        EXPECT_EQ(Child<QLabel>("lblSN")->text(), QString::fromLatin1(c.sn)) << c.text;
        EXPECT_EQ(Child<QLabel>("lblModel")->text(), QString::fromLatin1(c.model)) << c.text;
        EXPECT_EQ(Child<QLabel>("lblInfo")->text(), QString::fromLatin1(c.info)) << c.text;
    }
    // A valid text hides the notice again.
    Child<QLineEdit>("edModulSN")->setText(QStringLiteral("00401234-2R"));
    EXPECT_FALSE(Child<QLabel>("lblInfo")->isVisible());
}

TEST_P(NovyModul, IncompleteInputIsRefusedBeforeAnythingIsWritten)
{
    // Each row has one thing wrong: no datalogger, an ending that does not exist, a serial one
    // digit short, and an object number that is too short.
    const struct {
        const char* module;
        int logger;
        const char* objectSn;
        const char* message;
    } cases[] = {
        {"00401234-2R", -1, nullptr, "Neni zvolen datalogger "},
        {"00401234-6R", 0, nullptr, "Neni spravne vyplnen modul"},
        {"0040123-2R", 0, nullptr, "Neni spravne vyplnen modul"},
        {"00401234-2R", 0, "12345", "Neni spravne vyplnen objekt SN"},
    };
    // Taken once before all the attempts, so a row written by any one of them would show at the
    // end.
    const int objects = Count(QStringLiteral("Object")), modules = Count(QStringLiteral("Modul"));
    for (const auto& c : cases) {
        Messages.clear();
        ChooseLogger(c.logger);
        // A null keeps the number that the dialog has filled in itself.
        if (c.objectSn)
            Child<QLineEdit>("edObjectSN")->setText(QString::fromLatin1(c.objectSn));
        TypeModule(QString::fromLatin1(c.module));
        EXPECT_FALSE(Form->Zalozit()) << c.module;
        // The whole list is compared, so a second message after the first would fail too.
        EXPECT_EQ(Messages, QStringList{QString::fromLatin1(c.message)}) << c.module;
    }
    EXPECT_EQ(Count(QStringLiteral("Object")), objects);
    EXPECT_EQ(Count(QStringLiteral("Modul")), modules);
}

TEST_P(NovyModul, RadioModuleOnTheChosenLoggerWithLimitsOfTheCriterion)
{
    ChooseLogger(0);
    TqorDatalogger* logger = Customer()->Dataloggers.GetItem(0);
    ChooseCriterion("cbCriterion1", QString::fromUtf8("Léčiva 2–8 °C"));
    // The limits are taken from this label when storing, so a changed text counts and not the
    // criterion's own limit. "2,5/8" has a decimal comma and gives alarm_min 2.5 and alarm_max 8.
    Child<QLabel>("lblCriterion1")->setText(QStringLiteral("2,5/8"));
    // Read before storing, because a success puts the next free number into the field.
    const QString osn = Child<QLineEdit>("edObjectSN")->text();
    Child<QLineEdit>("edName")->setText(QStringLiteral("Lednice ambulance"));
    TypeModule(QStringLiteral("00401234-2R"));
    const int tiles = int(Loc->GrObjects().size());
    ASSERT_TRUE(Form->Zalozit()) << Messages.join(u'|').toStdString();

    // The address 3234 is a 3 followed by the last three digits of 00401234.
    EXPECT_EQ(Rows(QStringLiteral("SELECT datalogger_id, address, serial_number, active FROM Modul WHERE modul_sn = '00401234'")),
              (QList<QStringList>{{QString::number(logger->Id()), "3234", "00401234", "1"}}));
    // An element number is a 1, the eight digits of the serial and a running number of two digits:
    // 1, 00401234 and 01 give 10040123401.
    EXPECT_EQ(Rows(QStringLiteral("SELECT e.element_sn, e.name FROM Element e JOIN Modul m ON m.customer_id = e.customer_id "
                                  "AND m.modul_id = e.modul_id WHERE m.modul_sn = '00401234' ORDER BY e.element_sn")),
              (QList<QStringList>{{"10040123401", "Teplota"}, {"10040123402", "Teplota"}, {"10040123403", QString::fromUtf8("Dveře")}}));
    // Both temperature elements take the first criterion; the door has no limits at all.
    EXPECT_DOUBLE_EQ(StoredLimit(QStringLiteral("10040123401"), "alarm_min"), 2.5);
    EXPECT_DOUBLE_EQ(StoredLimit(QStringLiteral("10040123402"), "alarm_max"), 8.0);
    EXPECT_TRUE(std::isnan(StoredLimit(QStringLiteral("10040123403"), "alarm_min")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT name, number, manufacturer, serial_number, object_type, object_description, "
                                  "criterion1 FROM Object WHERE object_sn = :s"),
                   {{QStringLiteral("s"), osn}}),
              (QList<QStringList>{{QStringLiteral("Lednice ambulance"), "00401234", QStringLiteral("Wexa s.r.o."), "00401234",
                                   "Zelk40-2R", QString::fromUtf8("Prostorový snímač"), QString::fromUtf8("Léčiva 2–8 °C")}}));
    // Its tile is on the tab, and the form is ready for the next module.
    TqorObject* o = Customer()->GetObjectBySn(osn);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->ObjectElements.Count(), 3);
    ASSERT_EQ(int(Loc->GrObjects().size()), tiles + 1);
    // The new tile is the last one and shows the very object that the customer holds, not a copy.
    EXPECT_EQ(Loc->GrObjects().back()->qorObject(), o);
    EXPECT_EQ(o->Position().Width(), 145);
    EXPECT_EQ(o->Position().Height(), 145);
    // The module field goes back to the common start 0040, ready for the next serial.
    EXPECT_EQ(Child<QLineEdit>("edModulSN")->text(), QStringLiteral("0040"));
    EXPECT_EQ(Child<QLineEdit>("edObjectSN")->text(), Customer()->GetFreeObjectSN());
    EXPECT_NE(Child<QLineEdit>("edObjectSN")->text(), osn);
}

TEST_P(NovyModul, SelfContainedModuleIsItsOwnLoggerAndFourFieldLimits)
{
    // No logger chosen: an E module needs none.
    ChooseCriterion("cbCriterion2", QString::fromUtf8("Mražené"));
    EXPECT_EQ(Child<QLabel>("lblCriterion2")->text(), QStringLiteral("-25/-20/-15/-10"));
    ChooseCriterion("cbCriterion1", QString::fromUtf8("Léčiva 15–25 °C"));
    TypeModule(QStringLiteral("00405678-2E"));
    ASSERT_TRUE(Form->Zalozit()) << Messages.join(u'|').toStdString();
    // The logger row is derived from the serial 00405678: its number loses the leading zeros and
    // becomes 405678, its address is the last four digits, and the same digits behind an H stand
    // in the IP address column.
    EXPECT_EQ(Rows(QStringLiteral("SELECT datalogger_sn, serial_number, address, version, ip_address, connection_type "
                                  "FROM Datalogger WHERE serial_number = '00405678'")),
              (QList<QStringList>{{"405678", "00405678", "5678", "JSON", "H5678", "7"}}));
    // The module belongs to that new logger and shares its short number, but has its own address:
    // 3 and the last three digits, 3678.
    EXPECT_EQ(Rows(QStringLiteral("SELECT m.datalogger_sn, m.modul_sn, m.address FROM Modul m JOIN Datalogger d ON "
                                  "d.customer_id = m.customer_id AND d.datalogger_id = m.datalogger_id "
                                  "WHERE d.serial_number = '00405678'")),
              (QList<QStringList>{{"405678", "405678", "3678"}}));
    EXPECT_DOUBLE_EQ(StoredLimit(QStringLiteral("10040567801"), "alarm_min"), 15.0);
    EXPECT_DOUBLE_EQ(StoredLimit(QStringLiteral("10040567801"), "alarm_max"), 25.0);
}

TEST_P(NovyModul, HumidityTakesTheSecondCriterionsFourLimits)
{
    ChooseLogger(0);
    ChooseCriterion("cbCriterion2", QString::fromUtf8("Mražené"));
    TypeModule(QStringLiteral("00681111-2R"));
    ASSERT_TRUE(Form->Zalozit()) << Messages.join(u'|').toStdString();
    // A limit text of four parts is stored in this order, from the lowest to the highest. A text
    // of two parts, such as 2/8, fills only the two alarm limits.
    const char* names[] = {"crash_min", "alarm_min", "alarm_max", "crash_max"};
    const double values[] = {-25, -20, -15, -10};
    // Element 02 takes the second criterion here, while element 02 of module 00401234 took the
    // first. The criterion therefore follows the kind of element and not its running number.
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(StoredLimit(QStringLiteral("10068111102"), names[i]), values[i]) << names[i];
    // The temperature row had no criterion 1: its limits stay unset.
    EXPECT_TRUE(std::isnan(StoredLimit(QStringLiteral("10068111101"), "alarm_min")));
    // Unlike the 0040 modules, this one gets no leading 3 in its address.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT address FROM Modul WHERE modul_sn = '00681111'")).toString(),
              QStringLiteral("1111"));
}

TEST_P(NovyModul, ExistingModuleIsReusedWithoutDuplicateElements)
{
    ChooseLogger(0);
    TypeModule(QStringLiteral("00402222-2R"));
    ASSERT_TRUE(Form->Zalozit());
    // The object's number column holds the module's serial. At this point only one object has it,
    // so the query is unambiguous.
    const QString first = ServerValue(QStringLiteral("SELECT object_sn FROM Object WHERE number = '00402222'")).toString();
    // The same module for a second object (its text typed again in full).
    TypeModule(QStringLiteral("00402222-2R"));
    ASSERT_TRUE(Form->Zalozit()) << Messages.join(u'|').toStdString();
    // The second object must find the stored module and its elements, so every count stays at 1.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM Modul WHERE modul_sn = '00402222'")).toInt(), 1);
    EXPECT_EQ(Rows(QStringLiteral("SELECT element_sn, COUNT(*) FROM Element WHERE element_sn LIKE '100402222%' "
                                  "GROUP BY element_sn ORDER BY element_sn")),
              (QList<QStringList>{{"10040222201", "1"}, {"10040222202", "1"}, {"10040222203", "1"}}));
    // Both objects show the same three elements.
    const QString second = ServerValue(QStringLiteral("SELECT object_sn FROM Object WHERE number = '00402222' AND "
                                                      "object_sn <> :f"),
                                       {{QStringLiteral("f"), first}})
                               .toString();
    ASSERT_FALSE(second.isEmpty());
    TqorObject* a = Customer()->GetObjectBySn(first);
    TqorObject* b = Customer()->GetObjectBySn(second);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->ObjectElements.Count(), 3);
    // The pointers are compared: both objects share the same elements in memory and do not hold
    // equal copies.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b->ObjectElements.GetItem(i)->Element(), a->ObjectElements.GetItem(i)->Element());
    // A self-contained module keeps a shorter modul_sn; it is found by its serial too.
    TypeModule(QStringLiteral("00403333-2W"));
    ASSERT_TRUE(Form->Zalozit());
    TypeModule(QStringLiteral("00403333-2W"));
    ASSERT_TRUE(Form->Zalozit());
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM Datalogger WHERE serial_number = '00403333'")).toInt(), 1);
    // Three elements after two rounds, so the second round added none.
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM Element WHERE element_sn LIKE '100403333%'")).toInt(), 3);
}

TEST_P(NovyModul, LimitThatIsNoNumberStoresNothing)
{
    ChooseLogger(0);
    ChooseCriterion("cbCriterion1", QString::fromUtf8("Léčiva 2–8 °C"));
    // The first part is a valid number and only the second is not, so the text has to be checked
    // as a whole before the first row is written.
    Child<QLabel>("lblCriterion1")->setText(QStringLiteral("2,5/osm"));
    TypeModule(QStringLiteral("00404444-2R"));
    const int objects = Count(QStringLiteral("Object")), modules = Count(QStringLiteral("Modul"));
    EXPECT_FALSE(Form->Zalozit());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.first().contains(QStringLiteral("2,5/osm"))) << Messages.first().toStdString();
    EXPECT_EQ(Count(QStringLiteral("Object")), objects);
    EXPECT_EQ(Count(QStringLiteral("Modul")), modules);
    // After a refusal the typed text stays, while a success would have reset it to 0040.
    EXPECT_EQ(Child<QLineEdit>("edModulSN")->text(), QStringLiteral("00404444-2R"));
}

TEST_P(NovyModul, StoreRefusedByTheServerKeepsTheForm)
{
    // The object is stored before the module, so refusing the module's row stops the work halfway.
    // The message has to name both the module that failed and the object that is already stored.
    RefuseInserts(QStringLiteral("Modul"));
    ChooseLogger(0);
    const QString osn = Child<QLineEdit>("edObjectSN")->text();
    TypeModule(QStringLiteral("00405555-2R"));
    EXPECT_FALSE(Form->Zalozit());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages.first().contains(QString::fromUtf8("Nelze uložit modul 00405555"))) << Messages.first().toStdString();
    EXPECT_TRUE(Messages.first().contains(QStringLiteral("Již uloženo: objekt %1").arg(osn))) << Messages.first().toStdString();
    EXPECT_EQ(Child<QLineEdit>("edModulSN")->text(), QStringLiteral("00405555-2R"));
    // The number of the object already stored stays in the form; no new free number is taken.
    EXPECT_EQ(Child<QLineEdit>("edObjectSN")->text(), osn);
}

TEST_P(NovyModul, CriterionLimitComesFromItsOwnRow)
{
    // A criterion too long for the box (and one with no limit) before the
    // chosen one: each entry still shows its own row's limit.
    Server(QStringLiteral("INSERT INTO nSHOWTYPES (show_type_id, category_id, text_value, cz_type_text, de_type_text, active) "
                          "VALUES (300, 3, 0, 'Zkouška velmi dlouhého kritéria', '1/2', TRUE), "
                          "(306, 3, 0, 'Bez mezí', NULL, TRUE)"));
    WaitForCachePass();
    // The new rows have to be loaded before the dialog is built again, because the one from SetUp
    // was made without them.
    FDb->LoadData();
    Form = std::make_unique<TfrmNovyModul>(FDm.get(), FView.get());
    Form->show();
    const struct {
        const char* criterion;
        const char* limit;
    } cases[] = {{"Mražené", "-25/-20/-15/-10"}, {"Léčiva 2–8 °C", "2/8"}, {"Bez mezí", ""}};
    for (const auto& c : cases) {
        ChooseCriterion("cbCriterion1", QString::fromUtf8(c.criterion));
        EXPECT_EQ(Child<QLabel>("lblCriterion1")->text(), QString::fromUtf8(c.limit)) << c.criterion;
    }
    EXPECT_EQ(Child<QComboBox>("cbCriterion1")->findText(QString::fromUtf8("Zkouška velmi dlouhého kritéria")), -1);
}

// Every test above runs twice, with false for SQLite and true for PostgreSQL; the function turns
// the flag into a readable test name.
INSTANTIATE_TEST_SUITE_P(Engines, NovyModul, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
