// The module and element picker on the demo installation: elements and
// object elements created from an identification, an address already in
// use, the picker's single elements and combinations, a failed store; and
// the template, alarm text and message type pickers.
#include "comm/editors/fm_hw_pickers.h"
#include "comm/editors/fm_modul_element_selection.h"
#include "comm/editors/fm_object_simulate_hap.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object_element.h"
#include "core/model/u_qor_template.h"
#include "hw_fixture.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QButtonGroup>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

// The tests work the windows by emitting view signals and clicking buttons, then read the
// database. Counts are compared as differences, so what the demo data already holds does not
// matter.
class HwPickers : public THwWindowTest {
protected:
    void SetUp() override
    {
        THwWindowTest::SetUp();
        // A plain return does not stop the test body, so the tests repeat this check themselves; a
        // failed ASSERT below does stop it.
        if (!InstallationReady())
            return;
        Object = Customer()->GetObjectById(1);
        ASSERT_NE(Object, nullptr);
        Module = Customer()->Dataloggers.GetModuleBySN(QStringLiteral("M000001"));
        ASSERT_NE(Module, nullptr);
        Logger = Module->FieldInt(QStringLiteral("datalogger_id"));
    }
    struct RElementRow {
        int id = 0, type = 0;
        QString name, index;
        bool exists = false;
    };
    // Reads the stored row rather than the model, within one customer and module. exists turns
    // true just for a single match: no row and two rows alike give the empty record with id 0.
    RElementRow ElementAt(const QString& address)
    {
        const TqorParams p{{QStringLiteral("c"), Ci().customer_id},
                           {QStringLiteral("m"), Module->Id()},
                           {QStringLiteral("a"), address}};
        auto ds = FDb->OpenRSql(Ci(),
                                QStringLiteral("SELECT element_id, type, name, index_id FROM Element WHERE customer_id "
                                               "= :c AND modul_id = :m AND element_address = :a"),
                                &p);
        RElementRow r;
        if (ds && ds->RecordCount() == 1) {
            const int row = ds->VisibleRowIndex(0);
            r = {ds->RowValue(row, 0).toInt(), ds->RowValue(row, 1).toInt(), ds->RowValue(row, 2).toString(),
                 ds->RowValue(row, 3).toString(), true};
        }
        return r;
    }
    int ObjectElementsOf(int elementId)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM ObjectElement WHERE customer_id = :c AND object_id = 1 AND "
                                    "element_id = :e"),
                     {{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("e"), elementId}});
    }
    int Elements() { return Count(QStringLiteral("SELECT COUNT(*) FROM Element")); }
    int ObjectElements() { return Count(QStringLiteral("SELECT COUNT(*) FROM ObjectElement")); }
    QString Index(const char* address) const
    {
        // The precision pads each id to three digits with zeros and never cuts: logger 4 and
        // module 12 with E001 give 004012E001, while logger 1234 would keep its four digits.
        return QString::asprintf("%.3d%.3d", Logger, Module->Id()) + QLatin1String(address);
    }
    // The module grid's row of the module.
    static int ModuleRow(TfmModulElementSelection& w, TqorModule* m)
    {
        // Rows are matched by module pointer, so m must come from the same loaded model as the
        // window's list; -1 means it is not there.
        for (int r = 0; r < w.mdl->GetRecordCount(); ++r)
            if (w.mdl->Item(r) == m)
                return r;
        return -1;
    }
    static void DoubleClickElement(TfmModulElementSelection& w, const QString& address)
    {
        // Emits the view's signal itself, so the window need not be visible. An address that is
        // not available emits nothing, which shows up only in a later check of Selection().
        for (int r = 0; r < w.ele->GetRecordCount(); ++r)
            if (w.ele->GetAvailableElement(r)->ElementAddress == address)
                emit w.cxGridElement->doubleClicked(w.ele->index(r, 0));
    }
    static void DoubleClickCombination(TfmModulElementSelection& w, const char* caption)
    {
        auto* list = w.findChild<QListWidget*>(QStringLiteral("lbCombination"));
        // The match has to be exact, since "1A" is also the beginning of "1A,1D".
        const auto items = list->findItems(QLatin1String(caption), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        emit list->itemDoubleClicked(items.first());
    }
    static QStringList Selection(TfmModulElementSelection& w)
    {
        QStringList out;
        auto* list = w.findChild<QListWidget*>(QStringLiteral("lbSelection"));
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    TqorObject* Object = nullptr;
    TqorModule* Module = nullptr;
    int Logger = 0;
};

TEST_P(HwPickers, IdentificationsCreateElementsWithTheirSettings)
{
    if (!InstallationReady())
        return;
    const int elements = Elements();
    const int objectElements = ObjectElements();
    {
        TfmModulElementSelection w(Customer());
        // A1 is A01: one new temperature element and its object element.
        EXPECT_TRUE(w.GetElements(Object, QStringLiteral("M000001"), QString(), QStringLiteral("A1")));
        EXPECT_TRUE(Messages.empty());
        EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblElementIden"))->text(), QStringLiteral("ElementIden: A1"));
        // D1: a door; by address only.
        EXPECT_TRUE(w.GetElements(Object, QString(), Module->FieldStr(QStringLiteral("address")), QStringLiteral("D1")));
        // A show type names a set: A01 (in use), A02 and D01 (in use).
        EXPECT_TRUE(w.GetElements(Object, QStringLiteral("M000001"), QString(), QStringLiteral("T2D")));
    }
    struct Case {
        const char* address;
        int type;
        const char* name;
        int objectElements;
    };
    // E001 is bound by A1 and again by T2D, E011 by D1 and again by T2D, and E002 by T2D alone,
    // hence 2, 2 and 1. D addresses lie ten above A addresses: A01 is E001, D01 is E011.
    for (const Case& c : {Case{"E001", 6, "Teplota", 2}, Case{"E002", 6, "Teplota", 1}, Case{"E011", 20, "Dveře", 2}}) {
        SCOPED_TRACE(c.address);
        const RElementRow e = ElementAt(QLatin1String(c.address));
        ASSERT_TRUE(e.exists);
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.name, QString::fromUtf8(c.name));
        EXPECT_EQ(e.index, Index(c.address));
        EXPECT_EQ(ObjectElementsOf(e.id), c.objectElements);
    }
    // The three calls make E001, E011 and E002, and bind 1 + 1 + 3 object elements, because the
    // set binds the two elements in use a second time.
    EXPECT_EQ(Elements(), elements + 3);
    EXPECT_EQ(ObjectElements(), objectElements + 5);
    // The elements already in use were named, and still bound.
    ASSERT_EQ(Messages.size(), 2u);
    // A02 was new when T2D reached it, so just the other two members are reported, in the order of
    // the set.
    EXPECT_EQ(Messages[0].Text, QStringLiteral(" Prvek s adresou: A01 je již použit v objektu .... "));
    EXPECT_EQ(Messages[1].Text, QStringLiteral(" Prvek s adresou: D01 je již použit v objektu .... "));

    // What a later start of the program reads: settings by address, order
    // numbers one after the other, positions from the template, use counts.
    ReloadModel();
    // Looked up again because the model was rebuilt; Object was taken before the reload.
    TqorObject* o = Customer()->GetObjectById(1);
    ASSERT_NE(o, nullptr);
    struct Settings {
        const char* address;
        int unitType, unitShow, showType;
    };
    QList<int> orders;
    int checked = 0;
    for (const auto& oe : o->ObjectElements) {
        // Taken before the element test, so object elements without an element take part in the
        // duplicate check too.
        orders << oe->ElementOrderNumber();
        const TqorElement* e = oe->Element();
        if (!e)
            continue;
        for (const Settings& s : {Settings{"E001", 6, 1, 1}, Settings{"E002", 6, 1, 1}, Settings{"E011", 20, 0, 33}})
            if (e->FieldStr(QStringLiteral("element_address")) == QLatin1String(s.address)) {
                SCOPED_TRACE(s.address);
                ++checked;
                EXPECT_EQ(oe->UnitType(), s.unitType);
                EXPECT_EQ(oe->UnitShow(), s.unitShow);
                EXPECT_EQ(oe->ShowType(), s.showType);
                EXPECT_EQ(e->UsedCount(), e->FieldStr(QStringLiteral("element_address")) == QLatin1String("E002") ? 1 : 2);
            }
    }
    // Two bindings of E001, one of E002 and two of E011; without this the loop would pass even if
    // it met none of them.
    EXPECT_EQ(checked, 5);
    // Sorting brings equal numbers together for adjacent_find: 1, 3, 1 becomes 1, 1, 3 and is
    // caught. Gaps between numbers are not looked at.
    std::sort(orders.begin(), orders.end());
    EXPECT_EQ(std::adjacent_find(orders.begin(), orders.end()), orders.end()) << "no order number twice";
}

TEST_P(HwPickers, WithoutAMatchThePickerChoosesElementsAndCombinations)
{
    if (!InstallationReady())
        return;
    // Taken once for the whole test, so the final difference of two also shows that the cancelled
    // picker and the windows in between stored nothing.
    const int elements = Elements();
    // "Zrušit" creates nothing.
    {
        TfmModulElementSelection w(Customer());
        // The click has to be arranged first: X9 matches nothing, so GetElements opens the dialog
        // and returns only after it is closed.
        WhenModal([&w] { w.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); });
        EXPECT_FALSE(w.GetElements(Object, QStringLiteral("M000001"), QString(), QStringLiteral("X9")));
        EXPECT_EQ(Elements(), elements);
    }
    // A combination without a module asks for one first.
    {
        TfmModulElementSelection w(Customer());
        DoubleClickCombination(w, "1A");
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_EQ(Messages[0].Text, QStringLiteral(" Nejprve zvolte modul z kterého chcete vytvořit prvky"));
        EXPECT_TRUE(Selection(w).isEmpty());
    }
    // The three combinations and single elements; a selected row removed again.
    struct Case {
        const char* combination;
        QStringList selection;
    };
    // Numbering starts at zero for both letters: 2A takes A00 and A01, which are E000 and E001,
    // and 1D takes D00, which is E010.
    for (const Case& c : {Case{"2A,1D", {"E000", "E001", "E010"}}, Case{"1A,1D", {"E000", "E010"}}, Case{"1A", {"E000"}}}) {
        SCOPED_TRACE(c.combination);
        TfmModulElementSelection w(Customer());
        // The current grid row is what names the module, so it must be set before the combination
        // is clicked.
        w.cxGridModul->setCurrentIndex(w.mdl->index(ModuleRow(w, Module), 0));
        DoubleClickCombination(w, c.combination);
        EXPECT_EQ(Selection(w), c.selection);
    }
    TfmModulElementSelection w(Customer());
    WhenModal([&] {
        w.cxGridModul->setCurrentIndex(w.mdl->index(ModuleRow(w, Module), 0));
        DoubleClickElement(w, QStringLiteral("E003"));
        DoubleClickCombination(w, "1A,1D");
        DoubleClickElement(w, QStringLiteral("E003"));  // once only
        // Picks stay in clicking order, so E003 comes before the lower address E000, and the
        // repeated click neither adds nor moves it.
        EXPECT_EQ(Selection(w), (QStringList{"E003", "E000", "E010"}));
        // The title names E010, the last element added, even though E003 was double-clicked after
        // it.
        EXPECT_EQ(w.windowTitle(), QStringLiteral("E010 - D00  - D00 - M000001 "));
        auto* sel = w.findChild<QListWidget*>(QStringLiteral("lbSelection"));
        // Row 1 is E000. A double click in this list takes the element out again, and after OK it
        // must not be in the database either.
        emit sel->itemDoubleClicked(sel->item(1));
        EXPECT_EQ(Selection(w), (QStringList{"E003", "E010"}));
        w.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    EXPECT_TRUE(w.GetElements(Object, QStringLiteral("M000001"), QString(), QStringLiteral("X9")));
    EXPECT_EQ(Elements(), elements + 2);
    EXPECT_EQ(ElementAt(QStringLiteral("E003")).name, QStringLiteral("Teplota"));
    EXPECT_EQ(ElementAt(QStringLiteral("E010")).type, 20);
    EXPECT_FALSE(ElementAt(QStringLiteral("E000")).exists);
}

TEST_P(HwPickers, AFailedStoreStopsThereAndKeepsWhatWasStored)
{
    if (!InstallationReady())
        return;
    // The database refuses the second element of the set.
    auto ddl = [this](const QString& sql) {
        // A failed ASSERT returns from the lambda alone, so the test body would carry on without
        // its trigger.
        QSqlQuery q(FDb->GetDDB(Ci())->Database());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    };
    // The parameter chooses the database: true is PostgreSQL, where the trigger function must
    // exist before the trigger, false is SQLite, where the trigger carries its own body. Both
    // refuse an UPDATE and not an INSERT, so a row for the element can already exist when the
    // refusal comes; that gives the check for a half-stored element its point.
    if (GetParam()) {
        ddl(QStringLiteral("CREATE FUNCTION refuse_e002() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END "
                              "$$ LANGUAGE plpgsql"));
        ddl(QStringLiteral("CREATE TRIGGER refuse_e002 BEFORE UPDATE ON Element FOR EACH ROW WHEN "
                              "(NEW.element_address = 'E002') EXECUTE FUNCTION refuse_e002()"));
    } else {
        ddl(QStringLiteral("CREATE TRIGGER refuse_e002 BEFORE UPDATE ON Element WHEN NEW.element_address = 'E002' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    const int elements = Elements();
    TfmModulElementSelection w(Customer());
    // True comes back although the set was cut short, so the return value alone does not mean that
    // all was stored; the error message carries that.
    EXPECT_TRUE(w.GetElements(Object, QStringLiteral("M000001"), QString(), QStringLiteral("T2D")));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Type, mdtError);
    EXPECT_TRUE(Messages[0].Text.startsWith(QStringLiteral("Při ukládání dat nastala chyba!\n\n")));
    // A01 is whole; nothing after the failure was made.
    const RElementRow a01 = ElementAt(QStringLiteral("E001"));
    EXPECT_EQ(a01.name, QStringLiteral("Teplota"));
    EXPECT_EQ(a01.index, Index("E001"));
    EXPECT_EQ(ObjectElementsOf(a01.id), 1);
    EXPECT_FALSE(ElementAt(QStringLiteral("E011")).exists);
    EXPECT_FALSE(ElementAt(QStringLiteral("E002")).exists) << "no half-stored element";
    // E001 alone: the member stored before the failure is kept and not undone along with E002.
    EXPECT_EQ(Elements(), elements + 1);
}

TEST_P(HwPickers, TemplateAlarmTextAndMessageTypePickers)
{
    if (!InstallationReady())
        return;
    {
        TfmXmlTemplate w;
        w.Initialize(Customer(), QStringLiteral("M"));
        auto* grid = w.findChild<QTableView*>(QStringLiteral("cxGrid"));
        ASSERT_EQ(grid->model()->rowCount(), 3);  // the two module types and the base template
        EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Klíč"));
        EXPECT_EQ(grid->currentIndex().row(), 0);
        // Row 1 and not the preselected row 0, so the window cannot pass by returning its default.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        const QString key = grid->model()->index(1, 2).data().toString();
        w.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        ASSERT_NE(w.FSelectedTemplate, nullptr);
        EXPECT_EQ(w.FSelectedTemplate->FieldStr(QStringLiteral("key")), key);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        // Back must undo an earlier OK on the same window: the selected template is dropped and
        // the result turns to Rejected, so no stale choice is left behind.
        w.findChild<QPushButton*>(QStringLiteral("btnBack"))->click();
        EXPECT_EQ(w.FSelectedTemplate, nullptr);
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
    {
        TfrmAlarmText w;
        auto* grid = w.findChild<QTableWidget*>(QStringLiteral("cxGrid"));
        ASSERT_EQ(grid->rowCount(), 4);
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Překročena teplota, zkontrolujte dveře"));
        // isVisible() is false for a window that was never shown, so without show() the check
        // after the refused OK could not pass and the one after the accepted OK would prove
        // nothing.
        w.show();
        grid->setCurrentCell(-1, -1);
        w.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        EXPECT_TRUE(w.isVisible()) << "no row, no choice";
        grid->setCurrentCell(2, 0);
        w.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.FocusedText(), QStringLiteral("Výpadek napájení"));
    }
    // 0 to 2 press Choose with that radio button set. -1 leaves with Back and expects iUserChoice
    // to be -1, although type 0 is preselected.
    for (int choice : {0, 1, 2, -1}) {
        SCOPED_TRACE(choice);
        TfrmAlarmTypeChoose w;
        EXPECT_TRUE(w.findChild<QRadioButton*>(QStringLiteral("rbType0"))->isChecked());
        if (choice >= 0) {
            w.findChild<QRadioButton*>(QStringLiteral("rbType%1").arg(choice))->setChecked(true);
            w.findChild<QPushButton*>(QStringLiteral("btnChoose"))->click();
            EXPECT_EQ(w.result(), QDialog::Accepted);
        } else {
            w.findChild<QPushButton*>(QStringLiteral("btnBack"))->click();
            EXPECT_EQ(w.result(), QDialog::Rejected);
        }
        EXPECT_EQ(w.iUserChoice, choice);
    }
}

// Pictures, defined after this line, is included as well, because gtest expands parameterised
// tests at start-up and not here.
INSTANTIATE_TEST_SUITE_P(Engines, HwPickers, ::testing::Values(false, true), EngineName);

// TAVRIN_SCREENSHOT_DIR set: the five windows with demo content, the
// simulation after a run against the simulator, saved as pictures.
TEST_P(HwPickers, Pictures)
{
    const QString dir = qEnvironmentVariable("TAVRIN_SCREENSHOT_DIR");
    // Runs for one parameter only, since both would write the same file names. Without the
    // variable the test passes and saves nothing.
    if (!InstallationReady() || dir.isEmpty() || GetParam())
        return;
    auto save = [&dir](QWidget& w, const char* name) {
        w.show();
        // Lets layout and pending paint events run before the window is grabbed.
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QStringLiteral("%1/%2.png").arg(dir, QLatin1String(name))));
    };
    {
        TfmModulElementSelection w(Customer());
        w.cxGridModul->setCurrentIndex(w.mdl->index(ModuleRow(w, Module), 0));
        DoubleClickCombination(w, "2A,1D");
        w.findChild<QLabel*>(QStringLiteral("lblModulSN"))->setText(QStringLiteral("ModulSN: M000001"));
        w.findChild<QLabel*>(QStringLiteral("lblElementIden"))->setText(QStringLiteral("ElementIden: X9"));
        save(w, "pickers_module_element");
    }
    {
        TfmXmlTemplate w;
        w.Initialize(Customer(), QStringLiteral("M"));
        save(w, "pickers_template");
    }
    {
        TfrmAlarmText w;
        w.cxGrid->setCurrentCell(0, 0);
        save(w, "pickers_alarm_text");
    }
    {
        TfrmAlarmTypeChoose w;
        save(w, "pickers_alarm_type");
    }
    {
        TqorObject* o = Customer()->GetObjectById(1);
        StartSimulator(LoggerOf(o));
        TfmrObjectSimulateHap w;
        w.SetObject(o);
        w.show();
        // The handler returns when the run is over, so the picture shows the finished log rows.
        w.btnSimulateClick();
        save(w, "pickers_simulate");
    }
}
