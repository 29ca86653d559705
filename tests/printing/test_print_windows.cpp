// The print windows of the main menu's "Tisk" against the demo installation
// (SQLite and PostgreSQL): mass-print definitions with their period, request,
// dialog checks and drag and drop; user reports with their print and CSV;
// labels and cards of ticked objects with the validation period and label
// items they set.
#include "print_fixture.h"

#include "core/model/u_qor_client.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_template.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/u_string_utils.h"
#include "printing/fm_group_print.h"
#include "printing/fm_object_action.h"
#include "printing/fm_user_reports.h"
#include "printing/u_object_check_tree.h"
#include "printing/u_print_types.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Fixture for the window tests. Right and Answer steer the hooks of the mass-print window, and the
// string lists keep what the window asked or reported. Nothing here empties those lists between
// steps, so a check against a whole list covers the messages of the test up to that point.
class PrintWindows : public PrintFixture {
protected:
    // Both indexes are zero-based and go straight to GetItem, so a test that needs a second
    // location or a third object asserts the counts first where it can.
    TqorObject* ObjectAt(int location, int index)
    {
        return Customer()->Locations.GetItem(location)->Objects().GetItem(index);
    }
    static QString Sn(const TqorObject* o) { return o->FieldStr(QStringLiteral("object_sn")); }
    // A missing settings block or field gives "<missing>" rather than an empty string, so a failed
    // comparison shows whether the setting was absent or merely blank.
    static QString Setting(const TqorBaseObject* o, const char* name)
    {
        const TqorXMLField* f = o->XmlFields() ? o->XmlFields()->GetFieldByName(QLatin1String(name)) : nullptr;
        return f ? f->AsString() : QStringLiteral("<missing>");
    }
    // A stored definition with its layout and objects.
    void AddDefinition(const QString& name, const QString& objects, const QDateTime& start, int interval, int style)
    {
        // Only style and the object list vary; the other layout values are fixed at orientation 1,
        // two objects per page, journal 1, data detail 0 and average 1. The request check further
        // down relies on these numbers. The serials go in with the last arg call, so a percent
        // sign in a serial is not taken for a placeholder.
        const QString xml =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml><layout><style value=\"%1\"></style>"
                           "<orientation value=\"1\"></orientation><objectsperpage value=\"2\"></objectsperpage>"
                           "<journal value=\"1\"></journal></layout><objects value=\"%2\"></objects>"
                           "<datadetail value=\"0\"></datadetail><sensoraverage value=\"1\"></sensoraverage></xml>")
                .arg(style)
                .arg(objects);
        // The row goes straight into the server table, past the model classes, so tests call this
        // before they open the window. No report_id is returned; tests find their row again by
        // name.
        Server(QStringLiteral("INSERT INTO MassPrinting (customer_id, report_name, report_time_start, report_interval, "
                              "active, xmlcfg) VALUES (:c, :n, :s, :i, :a, :x)"),
               TqorParams{{QStringLiteral("c"), Customer()->ci.customer_id},
                          {QStringLiteral("n"), name},
                          {QStringLiteral("s"), start},
                          {QStringLiteral("i"), interval},
                          {QStringLiteral("a"), true},
                          {QStringLiteral("x"), xml}});
    }
    // The window with hooks that record instead of asking.
    std::unique_ptr<TfrmGroupPrint> OpenGroupPrint()
    {
        // The hooks capture the fixture by pointer, so the returned window must be gone before the
        // fixture is. They read Right and Answer at the moment of the call, which lets a test
        // change either one while the window is open.
        auto w = std::make_unique<TfrmGroupPrint>(Customer());
        w->Printer = Print.get();
        w->CheckEditRight = [this] { return Right; };
        w->Ask = [this](const QString& text, bool warning) {
            Questions << text;
            Warnings << warning;
            return Answer;
        };
        w->ShowMessage = [this](const QString& t) { Messages << t; };
        w->ShowError = [this](const QString& t) { Errors << t; };
        return w;
    }
    // Focuses the first definition with this name and returns its index in FPrintings. With no
    // match it returns -1 and leaves the focus alone, so callers assert a result of at least 0
    // before they use Focused().
    int FocusByName(TfrmGroupPrint& w, const QString& name)
    {
        for (int i = 0; i < w.FPrintings->Count(); ++i)
            if (w.FPrintings->GetItem(i)->FieldStr(QStringLiteral("report_name")) == name) {
                w.FocusRow(i);
                return i;
            }
        return -1;
    }
    static QStringList ListNames(const TfrmGroupPrint& w)
    {
        QStringList out;
        for (int i = 0; i < w.lbObjects->count(); ++i)
            out << w.lbObjects->item(i)->text();
        return out;
    }
    // Searches the whole tree for the exact text and returns the first hit. Null means no such
    // node, which the drag and drop test uses as proof that an object has left the tree.
    static QTreeWidgetItem* TreeNode(const TfrmGroupPrint& w, const QString& text)
    {
        const auto found = w.tvObjects->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }

    bool Right = true;
    bool Answer = true;
    // Questions and Warnings grow together, one entry per call of Ask, so the same index in both
    // describes the same question.
    QStringList Questions, Messages, Errors;
    QList<bool> Warnings;
};

// ------------------------------------------------------------------ mass printing

TEST_P(PrintWindows, RunPeriodsQuestionsAndRequest)
{
    // The early return ends the test body before it touches the customer's data; the other tests
    // start in the same way.
    if (!InstallationReady())
        return;
    struct Period {
        QDateTime start;
        int interval;
        QDateTime end;
    };
    // Interval 0 adds a day, 1 adds seven days and 2 adds a month, with the time of day kept. A
    // month from 31 January has no 31st to land on, so it ends on the last day of February: the
    // 28th in 2026 and the 29th in the leap year 2024.
    const Period periods[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(6, 0)), 0, QDateTime(QDate(2026, 3, 11), QTime(6, 0))},
        {QDateTime(QDate(2026, 3, 10), QTime(0, 0)), 1, QDateTime(QDate(2026, 3, 17), QTime(0, 0))},
        {QDateTime(QDate(2026, 1, 31), QTime(0, 0)), 2, QDateTime(QDate(2026, 2, 28), QTime(0, 0))},
        {QDateTime(QDate(2024, 1, 31), QTime(0, 0)), 2, QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
    };
    for (const Period& p : periods)
        EXPECT_EQ(TfrmGroupPrint::PeriodEnd(p.start, p.interval), p.end) << p.interval;

    // With the clock fixed at noon on 12 March 2026, the daily period ending on 11 March at 06:00
    // lies in the past, while the weekly one ending on 17 March reaches past it. That gives one
    // question without the warning and one with it.
    const QDateTime now(QDate(2026, 3, 12), QTime(12, 0));
    // Starts as true so that the first check proves RunQuestion writes false itself; the second
    // call then has to turn it back to true.
    bool warning = true;
    const QString past = TfrmGroupPrint::RunQuestion(QStringLiteral("Týden"), periods[0].start, periods[0].end, now, &warning);
    EXPECT_FALSE(warning);
    EXPECT_TRUE(past.startsWith(QStringLiteral("Spustit sestavu: Týden ? \n\ntisk od: "))) << past.toStdString();
    EXPECT_TRUE(past.endsWith(QStringLiteral("\n"))) << past.toStdString();
    const QString future = TfrmGroupPrint::RunQuestion(QStringLiteral("Týden"), periods[1].start, periods[1].end, now, &warning);
    EXPECT_TRUE(warning);
    EXPECT_TRUE(future.endsWith(QStringLiteral(
        "\n\n\nPozor, datum konce tisku je větší než aktuální datum. Nebudou vytištěna všechna data")))
        << future.toStdString();

    // The run of a stored journal definition: its objects in list order, a
    // deleted object's serial left out, then the start moved on.
    TqorObject* a = ObjectAt(0, 1);
    // The first object is b and the second is a, so the stored order a, b is the reverse of the
    // location's order. A list or request that fell back to the location's order would fail the
    // checks below.
    TqorObject* b = ObjectAt(0, 0);
    AddDefinition(QStringLiteral("Žurnál"), Sn(a) + QStringLiteral(",SMAZANY-99,") + Sn(b), periods[2].start, 2, 2);
    auto w = OpenGroupPrint();
    w->Now = [now] { return now; };
    ASSERT_GE(FocusByName(*w, QStringLiteral("Žurnál")), 0);
    EXPECT_EQ(ListNames(*w), (QStringList{a->UserObjectName(), b->UserObjectName()}));
    TqorParamList pl;
    // Builds the request without printing, so its items can be read one by one: type 2 holds the
    // serials and the customer, 21 the layout, 60 the journal type and 20 the period.
    w->BuildRequest(pl, w->Focused(), periods[2].start, periods[2].end);
    EXPECT_EQ(pl.GetMainPrintType(), 2);
    EXPECT_EQ(pl.GetItemByType(2)->ValueV.toString(), Sn(a) + QLatin1Char(',') + Sn(b));
    EXPECT_EQ(pl.GetItemByType(2)->ObjectAs<TqorCustomer>(), Customer());
    // The values appear in the order of the stored XML: style 2, orientation 1, two objects per
    // page, journal 1, data detail 0, sensor average 1.
    EXPECT_EQ(pl.GetItemByType(21)->ValueV.toString(), QStringLiteral("2|1|2|1|0|1"));
    // This must be an assert, because GetItemByType returns null when a request has no such item,
    // as the chart request at the end of this test shows, and the next line dereferences the
    // result.
    ASSERT_NE(pl.GetItemByType(60), nullptr);
    EXPECT_EQ(pl.GetItemByType(60)->ValueV.toInt(), 4);
    // Entry 1 of the list is the end of the period. QVariantList::value gives an invalid variant
    // for a list that is too short, so the check would fail instead of crashing.
    const QVariantList period = pl.GetItemByType(20)->ValueV.toList();
    EXPECT_EQ(period.value(1).toDateTime(), periods[2].end);

    QStringList selected;
    // The hook records the serials the report asks the journal for. It holds a reference to the
    // local list, so it must not be called after this test body has ended.
    Print->SelectJournal = [&](const QDateTime&, const QDateTime&, const QVariant&, const QVariant&, const QString& sns) {
        selected << sns;
    };
    w->PrintExecute();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Shown, 1);
    // With Answer true, one run asks twice: first whether to run the report, then whether to move
    // its date on. The size is asserted because the second entry is read next.
    ASSERT_EQ(Questions.size(), 2);
    EXPECT_TRUE(Questions[1].startsWith(QStringLiteral("Přejete si posunout datum tisku na další období ?")));
    EXPECT_EQ(selected, QStringList{Sn(a) + QLatin1Char(',') + Sn(b)});
    // The stored start must now equal the end of the period just printed, so 31 January has become
    // 28 February 2026. The row is read back from the server by its id, which shows that the move
    // was saved and not just made in memory.
    const int id = w->Focused()->Id();
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT report_time_start FROM MassPrinting WHERE report_id = :r"),
                          TqorParams{{QStringLiteral("r"), id}})
                  .toDateTime(),
              periods[2].end);

    // Chart styles print each object; style 3 asks for journal type 10.
    TqorMassPrinting* p = w->Focused();
    // The style is changed only in the loaded definition; BuildRequest reads it from there, so no
    // save is needed between the variants.
    p->XmlFields()->GetFieldByName(QStringLiteral("style"))->SetAsString(QStringLiteral("3"));
    TqorParamList outOfLimits;
    w->BuildRequest(outOfLimits, p, periods[0].start, periods[0].end);
    EXPECT_EQ(outOfLimits.GetItemByType(60)->ValueV.toInt(), 10);
    // Style 0 makes a chart request, which carries no item of type 60. AddNewTask then fills
    // FRecords with the objects themselves, again in list order: a, then b.
    p->XmlFields()->GetFieldByName(QStringLiteral("style"))->SetAsString(QStringLiteral("0"));
    TqorParamList charts;
    w->BuildRequest(charts, p, periods[0].start, periods[0].end);
    EXPECT_EQ(charts.GetItemByType(60), nullptr);
    Print->AddNewTask(&charts, true);
    ASSERT_EQ(Print->FRecords.size(), 2u);
    EXPECT_EQ(Print->FRecords[0], a);
    EXPECT_EQ(Print->FRecords[1], b);
}

TEST_P(PrintWindows, OpeningHidesDefinitionsOfHiddenLocationsUntilADelete)
{
    if (!InstallationReady())
        return;
    ASSERT_GE(Customer()->Locations.Count(), 2);
    TqorLocation* hidden = Customer()->Locations.GetItem(1);
    AddDefinition(QStringLiteral("Viditelná"), Sn(ObjectAt(0, 0)), QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 0, 0);
    AddDefinition(QStringLiteral("Skrytá"), Sn(ObjectAt(1, 0)), QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 0, 0);
    AddDefinition(QStringLiteral("Ke smazání"), Sn(ObjectAt(0, 1)), QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 0, 0);
    // The setting holds ids of locations to hide. It is changed before the window opens, because
    // the definitions are filtered at opening.
    TqorXMLField* setting = Customer()->Client->XmlFields()->GetFieldByName(QStringLiteral("loc_non_visible"));
    ASSERT_NE(setting, nullptr);
    setting->SetAsString(QString::number(hidden->Id()));
    // Without this precondition the test could not tell a working filter from a location that was
    // never hidden.
    ASSERT_FALSE(hidden->IsVisible());
    auto w = OpenGroupPrint();
    // Reads the names through the sorted model, so the result has the order the user sees, not the
    // order of FPrintings.
    auto names = [&] {
        QStringList out;
        for (int r = 0; r < w->FSorted->rowCount(); ++r)
            out << w->FSorted->index(r, 0).data().toString();
        return out;
    };
    // Sorted by name; the hidden one left out.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Ke smazání"), QStringLiteral("Viditelná")}));
    EXPECT_EQ(w->grPrintings->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Žurnál"));

    // "Smazat" asks (a warning), deletes the row and brings every definition back.
    w->SetEditMode(true);
    ASSERT_GE(FocusByName(*w, QStringLiteral("Ke smazání")), 0);
    // A refused question must leave both visible rows in place. The answer is then switched for
    // the second call on the same window and the same focused row.
    Answer = false;
    w->DeleteExecute();
    EXPECT_EQ(Questions.value(0), QStringLiteral("Smazat sestavu: Ke smazání"));
    EXPECT_EQ(Warnings.value(0), true);
    EXPECT_EQ(names().size(), 2);
    Answer = true;
    w->DeleteExecute();
    // The count is again two, but not of the same rows: three definitions were stored, one was
    // hidden and one is now deleted. The list after the delete is loaded without the location
    // filter, so the hidden definition appears.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Skrytá"), QStringLiteral("Viditelná")}));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT COUNT(*) FROM MassPrinting WHERE report_name = :n"),
                          TqorParams{{QStringLiteral("n"), QStringLiteral("Ke smazání")}})
                  .toInt(),
              0);
    setting->SetAsString(QString());
}

TEST_P(PrintWindows, DefinitionDialogChecksAndFields)
{
    if (!InstallationReady())
        return;
    TqorMassPrintings list;
    // The report id of -1 stands for a definition that is not stored yet. The dialog gets a plain
    // pointer while the test keeps ownership; the item is declared before the dialog and so
    // outlives it.
    auto p = std::make_unique<TqorMassPrinting>(Customer()->ci, Customer()->DbMain(),
                                                RRecordKey{QStringLiteral("customer_id;report_id"),
                                                           {Customer()->ci.customer_id, -1}});
    TfmGroupPrintEditItem dlg;
    const QDateTime now(QDate(2026, 3, 12), QTime(12, 0));
    dlg.Now = [now] { return now; };
    QStringList shown;
    dlg.ShowMessage = [&](const QString& t) { shown << t; };
    dlg.SetPrintItem(p.get());
    EXPECT_EQ(dlg.seCount->value(), 1);
    EXPECT_EQ(dlg.cbInterval->currentIndex(), -1);
    // Each row sets every field; only the last failing check speaks.
    struct Case {
        const char* what;
        const char* name;
        int interval, format, orientation, count, daysBack;
        const char* message;
    };
    // The first row fails on both name and interval, yet the interval message is the one shown.
    // The date limit is checked from both sides: 1096 days back is refused, while 1095 days back
    // passes the date check and the row stops at the count of 0 instead.
    const Case cases[] = {
        {"empty name and no interval", "   ", -1, 0, 1, 1, 0, "Vyplňtě, prosím, inerval tisku"},
        {"empty name", "", 1, 0, 1, 1, 0, "Vyplňtě, prosím, název tiskové sestavy"},
        {"a start over 1095 days back", "Mrazáky", 1, 0, 1, 1, 1096, "Vyplňtě, prosím, datum počátku tisku"},
        {"no format", "Mrazáky", 2, -1, 1, 1, 0, "Vyplňtě, prosím, formát tisku"},
        {"no orientation", "Mrazáky", 2, 0, -1, 1, 0, "Vyplňtě, prosím, způsob tisku"},
        {"0 charts per page", "Mrazáky", 2, 0, 1, 0, 1095, "Zadejete, prosím, počet objektů na stranu"},
    };
    for (const Case& c : cases) {
        // The list is emptied for each row, so the comparison proves that exactly one message came
        // out, even where two checks fail.
        shown.clear();
        dlg.edName->setText(QString::fromUtf8(c.name));
        dlg.cbInterval->setCurrentIndex(c.interval);
        dlg.cbFormat->setCurrentIndex(c.format);
        dlg.cbOrientation->setCurrentIndex(c.orientation);
        dlg.seCount->setValue(c.count);
        dlg.deStart->setDate(now.date().addDays(-c.daysBack));
        EXPECT_FALSE(dlg.SaveExecute()) << c.what;
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.message)}) << c.what;
    }
    // The interval box is not set again: it still holds index 2 from the last row of the table,
    // which is why the saved interval below is 2.
    dlg.edName->setText(QStringLiteral("Mrazáky"));
    dlg.cbOrientation->setCurrentIndex(1);
    dlg.seCount->setValue(3);
    // The journal box's caption follows the format.
    dlg.cbFormat->setCurrentIndex(3);
    EXPECT_EQ(dlg.cbJournal->text(), QStringLiteral("Místo pro ruční komentář"));
    // Besides restoring the caption, this leaves the format at index 1, the value expected later
    // as the saved style.
    dlg.cbFormat->setCurrentIndex(1);
    EXPECT_EQ(dlg.cbJournal->text(), QStringLiteral("Tisk včetně žurnálu"));

    shown.clear();
    dlg.deStart->setDate(QDate(2026, 3, 2));
    dlg.teStart->setTime(QTime(6, 30));
    dlg.cbAverage->setChecked(true);
    EXPECT_TRUE(dlg.SaveExecute());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(p->FieldStr(QStringLiteral("report_name")), QStringLiteral("Mrazáky"));
    // The date and time come from two separate edits and are saved as one value: 2 March 2026 and
    // 06:30.
    EXPECT_EQ(p->qorRecord->FieldByName(QStringLiteral("report_time_start"))->AsDateTime(),
              QDateTime(QDate(2026, 3, 2), QTime(6, 30)));
    EXPECT_EQ(p->FieldInt(QStringLiteral("report_interval")), 2);
    EXPECT_EQ(Setting(p.get(), "style"), QStringLiteral("1"));
    EXPECT_EQ(Setting(p.get(), "orientation"), QStringLiteral("1"));
    EXPECT_EQ(Setting(p.get(), "objectsperpage"), QStringLiteral("3"));
    EXPECT_EQ(Setting(p.get(), "journal"), QStringLiteral("0"));
    EXPECT_EQ(Setting(p.get(), "sensoraverage"), QStringLiteral("1"));

    // "Přidat" stores the new definition.
    auto w = OpenGroupPrint();
    const int before = w->FPrintings->Count();
    // Takes the place of the dialog and returns true as an accepted edit. It sets only the name,
    // so the interval of 1 read from the server at the end comes from the window's own defaults
    // for a new definition.
    w->EditItem = [](TqorMassPrinting* item) {
        item->qorRecord->FieldByName(QStringLiteral("report_name"))->SetAsString(QStringLiteral("Nová noční"));
        return true;
    };
    w->AddExecute();  // outside edit mode nothing happens
    EXPECT_EQ(w->FPrintings->Count(), before);
    w->SetEditMode(true);
    w->AddExecute();
    ASSERT_EQ(w->FPrintings->Count(), before + 1);
    EXPECT_EQ(w->Focused()->FieldStr(QStringLiteral("report_name")), QStringLiteral("Nová noční"));
    EXPECT_EQ(ServerValue(QStringLiteral("SELECT report_interval FROM MassPrinting WHERE report_name = :n"),
                          TqorParams{{QStringLiteral("n"), QStringLiteral("Nová noční")}})
                  .toInt(),
              1);
}

TEST_P(PrintWindows, DragAndDropBetweenTreeAndList)
{
    if (!InstallationReady())
        return;
    TqorLocation* l0 = Customer()->Locations.GetItem(0);
    TqorLocation* l1 = Customer()->Locations.GetItem(1);
    // The later steps use the first three objects of this location, and the moves inside the list
    // need at least three entries: a, b and one from the second location.
    ASSERT_GE(l0->Objects().Count(), 3);
    ASSERT_GE(l1->Objects().Count(), 1);
    TqorObject* a = ObjectAt(0, 0);
    AddDefinition(QStringLiteral("Tažení"), Sn(a), QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 0, 0);
    auto w = OpenGroupPrint();
    ASSERT_GE(FocusByName(*w, QStringLiteral("Tažení")), 0);
    const QString l1Name = l1->FieldStr(QStringLiteral("name"));

    // Outside edit mode nothing moves; "Editovat" without the right stays outside.
    TqorObject* b = ObjectAt(0, 1);
    w->DropTreeNodeOnList(TreeNode(*w, b->UserObjectName()));
    EXPECT_EQ(ListNames(*w), QStringList{a->UserObjectName()});
    // The hook is asked when editing starts, so changing the flag on the open window is enough.
    // The refusal leaves the button caption and the disabled add button as they were.
    Right = false;
    w->EditSaveExecute();
    EXPECT_FALSE(w->EditMode());
    EXPECT_EQ(w->bEditSave->text(), QStringLiteral("Editovat"));
    EXPECT_FALSE(w->bAdd->isEnabled());
    Right = true;
    w->EditSaveExecute();
    ASSERT_TRUE(w->EditMode());
    EXPECT_EQ(w->bEditSave->text(), QStringLiteral("Uložit"));

    // An object node, then a whole location.
    w->DropTreeNodeOnList(TreeNode(*w, b->UserObjectName()));
    EXPECT_EQ(TreeNode(*w, b->UserObjectName()), nullptr);
    w->DropTreeNodeOnList(TreeNode(*w, l1Name));
    // A copy of the list as it should look, changed in step with each move below. Dropping a
    // location appends its objects in their own order.
    QStringList expected{a->UserObjectName(), b->UserObjectName()};
    for (int i = 0; i < l1->Objects().Count(); ++i)
        expected << l1->Objects().GetItem(i)->UserObjectName();
    EXPECT_EQ(ListNames(*w), expected);
    // The location's node stays in the tree without children, so objects can still be dropped back
    // on it.
    EXPECT_EQ(TreeNode(*w, l1Name)->childCount(), 0);
    // An object already in the list (a node left in the tree by hand).
    auto* stray = new QTreeWidgetItem(TreeNode(*w, l0->FieldStr(QStringLiteral("name"))), QStringList{QStringLiteral("dup")});
    // An object node carries its object as an untyped pointer in the first role and the value 1 in
    // the next one. Both are set here so that the drop takes this node for an object, namely a,
    // which is already listed.
    stray->setData(0, Qt::UserRole, QVariant::fromValue<void*>(a));
    stray->setData(0, Qt::UserRole + 1, 1);
    w->DropTreeNodeOnList(stray);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Tento objekt je již v tiskové sestavě, nelze jej znovu přidat ")});
    EXPECT_EQ(ListNames(*w), expected);
    // Deleting a tree item also takes it out of its parent, so the later checks of child order see
    // only the window's own nodes.
    delete stray;

    // Moves inside the list: the remembered item follows the mouse.
    w->StartListMove(0);
    w->MoveListItemOver(1);
    // The list starts as a, b, x. The first step gives b, a, x and the second b, x, a, which
    // equals one move from row 0 to row 2. The second call works only if the window remembers that
    // a now sits in row 1.
    w->MoveListItemOver(2);
    expected.move(0, 2);
    EXPECT_EQ(ListNames(*w), expected);
    EXPECT_EQ(w->lbObjects->currentRow(), 2);

    // List to a location: its first child; to an object: before it.
    w->lbObjects->setCurrentRow(2);  // a
    w->DropListItemOnTree(TreeNode(*w, l0->FieldStr(QStringLiteral("name"))));
    EXPECT_EQ(TreeNode(*w, l0->FieldStr(QStringLiteral("name")))->child(0)->text(0), a->UserObjectName());
    TqorObject* c = ObjectAt(0, 2);
    // Taking a out of row 2 left b in row 0. Once b has gone as well, what remains is the second
    // location's objects in their own order.
    w->lbObjects->setCurrentRow(0);  // b
    w->DropListItemOnTree(TreeNode(*w, c->UserObjectName()));
    QTreeWidgetItem* cNode = TreeNode(*w, c->UserObjectName());
    // Looks up the sibling directly in front of c, which shows that the dropped object went before
    // the target and not under it or at the end.
    EXPECT_EQ(cNode->parent()->child(cNode->parent()->indexOfChild(cNode) - 1)->text(0), b->UserObjectName());
    expected.removeOne(a->UserObjectName());
    expected.removeOne(b->UserObjectName());
    EXPECT_EQ(ListNames(*w), expected);

    // "Uložit" stores the list's serials in order; "Zpět" shows the stored list.
    w->EditSaveExecute();
    EXPECT_FALSE(w->EditMode());
    QStringList serials;
    for (int i = 0; i < l1->Objects().Count(); ++i)
        serials << Sn(l1->Objects().GetItem(i));
    // The saved serials are checked twice, in the loaded definition here and in the server's XML
    // below, so a save that changed just one of them would fail.
    EXPECT_EQ(Setting(w->Focused(), "objects"), serials.join(QLatin1Char(',')));
    const QString stored = ServerValue(QStringLiteral("SELECT xmlcfg FROM MassPrinting WHERE report_name = :n"),
                                       TqorParams{{QStringLiteral("n"), QStringLiteral("Tažení")}})
                               .toString();
    EXPECT_TRUE(stored.contains(serials.join(QLatin1Char(',')))) << stored.toStdString();
    // Outside edit mode the same button starts editing again. The object dropped next is never
    // saved, so going back must drop it from the list.
    w->EditSaveExecute();
    w->DropTreeNodeOnList(TreeNode(*w, a->UserObjectName()));
    w->BackExecute();
    EXPECT_FALSE(w->EditMode());
    EXPECT_EQ(ListNames(*w), expected);
}

TEST_P(PrintWindows, AFailedSaveKeepsEditing)
{
    if (!InstallationReady())
        return;
    AddDefinition(QStringLiteral("Chybná"), Sn(ObjectAt(0, 0)), QDateTime(QDate(2026, 3, 1), QTime(0, 0)), 0, 0);
    auto w = OpenGroupPrint();
    ASSERT_GE(FocusByName(*w, QStringLiteral("Chybná")), 0);
    w->EditSaveExecute();
    ASSERT_TRUE(w->EditMode());
    // A constraint of the server refuses a list with the second object.
    QSqlQuery ddl(QSqlDatabase::database(Customer()->DbMain()->ServerConnectionName(Customer()->ci), false));
    // The server rule is added after the window has loaded its definition, so loading and starting
    // to edit are unaffected and the failure falls on the save.
    const QString refused = Sn(ObjectAt(0, 1));
    // A true parameter selects the PostgreSQL statement. That engine also checks rows already
    // stored, which works here as long as none contains the refused serial. The SQLite branch uses
    // a trigger that aborts the update instead. Both position functions return 0 when the text is
    // not found.
    ASSERT_TRUE(ddl.exec(
        GetParam() ? QStringLiteral("ALTER TABLE MassPrinting ADD CONSTRAINT ck_refused CHECK (position('%1' in xmlcfg) = 0)")
                         .arg(refused)
                   : QStringLiteral("CREATE TRIGGER tr_refused BEFORE UPDATE ON MassPrinting WHEN instr(NEW.xmlcfg, '%1') > 0 "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                         .arg(refused)))
        << ddl.lastError().text().toStdString();
    w->DropTreeNodeOnList(TreeNode(*w, ObjectAt(0, 1)->UserObjectName()));
    w->EditSaveExecute();
    // After the error the window must still be in edit mode with both names listed, so the user's
    // change is not lost and can be corrected or saved again.
    EXPECT_TRUE(w->EditMode());
    EXPECT_EQ(w->bEditSave->text(), QStringLiteral("Uložit"));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].startsWith(QStringLiteral("Při ukládání dat nastala chyba!\n\n"))) << Errors[0].toStdString();
    EXPECT_EQ(ListNames(*w).size(), 2);
}

// ------------------------------------------------------------------ user reports

TEST_P(PrintWindows, UserReportsTreeColumnsPrintAndCsv)
{
    if (!InstallationReady())
        return;
    TfrmUserReports w(Customer());
    w.Printer = Print.get();
    QStringList errors;
    w.ShowError = [&](const QString& t) { errors << t; };
    // The list has 15 columns with zero-based rows, so the last one is row 14. The location is not
    // among them, although the CSV below has it as an additional first column.
    ASSERT_EQ(w.clbFields->count(), 15);
    EXPECT_EQ(w.clbFields->item(14)->text(), QStringLiteral("Stav"));
    QTreeWidgetItem* l0 = w.tvObjects->topLevelItem(0);
    QTreeWidgetItem* l1 = w.tvObjects->topLevelItem(1);
    ASSERT_TRUE(l0 && l1 && l0->childCount() >= 2);
    EXPECT_TRUE(TqorObjectCheckTree::IsChecked(l0->child(0)));
    // A location passes its state to its objects, both ways.
    w.tvObjects->Toggle(l1);
    for (int i = 0; i < l1->childCount(); ++i)
        EXPECT_FALSE(TqorObjectCheckTree::IsChecked(l1->child(i)));
    w.tvObjects->Toggle(l1);
    for (int i = 0; i < l1->childCount(); ++i)
        EXPECT_TRUE(TqorObjectCheckTree::IsChecked(l1->child(i)));
    // The space bar toggles the selected node.
    w.tvObjects->setCurrentItem(l1);
    // The two toggles above left the location ticked, so one key press must clear it together with
    // its objects. It stays cleared, which is why its name may not appear in the print.
    QTest::keyClick(w.tvObjects, Qt::Key_Space);
    EXPECT_FALSE(TqorObjectCheckTree::IsChecked(l1));
    EXPECT_FALSE(TqorObjectCheckTree::IsChecked(l1->child(0)));
    w.tvObjects->Toggle(l0->child(1));

    // "Stav" moved to the top prints first; unchecked columns and objects stay out.
    w.MoveField(14, 0);
    EXPECT_EQ(w.clbFields->currentRow(), 0);
    w.CheckAllFields(false);
    // Moving the last column to the top shifted the others down by one: row 1 now holds what was
    // row 0, and row 3 what was row 2.
    for (int row : {0, 1, 3})  // Stav, ID Zařízení, Název
        w.clbFields->item(row)->setCheckState(Qt::Checked);
    w.PrintExecute();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Shown, 1);
    // The report's text objects keep the number of their original column, whatever the order on
    // screen. The fifteenth therefore starts at the left edge, the first follows it at 20 mm, and
    // the unticked fourth is hidden.
    EXPECT_NEAR(Print->frxMain.FindText(QStringLiteral("O15"))->Left, 0, 0.01);
    EXPECT_NEAR(Print->frxMain.FindText(QStringLiteral("O1"))->Left, MmToUnits(20), 0.01);
    EXPECT_FALSE(Print->frxMain.FindText(QStringLiteral("O4"))->Visible);
    ASSERT_NE(Print->FTree, nullptr);
    const QString text = PdfPlain();
    // The node stores the object as a void pointer, so the cast back has to name the object type
    // itself.
    TqorObject* printed = static_cast<TqorObject*>(l0->child(0)->data(0, Qt::UserRole).value<void*>());
    TqorObject* unticked = static_cast<TqorObject*>(l0->child(1)->data(0, Qt::UserRole).value<void*>());
    EXPECT_TRUE(text.contains(Sn(printed))) << text.toStdString();
    // A plain text search would find the unticked serial inside a longer printed one, such as 12
    // inside 123, so the check is made only when that cannot happen.
    if (!Sn(printed).contains(Sn(unticked)))
        EXPECT_FALSE(text.contains(Sn(unticked)));
    EXPECT_FALSE(text.contains(l1->text(0))) << text.toStdString();

    // The CSV: every column in table order, every object, whatever is ticked.
    TqorObject* o = Customer()->Objects.GetItem(0);
    // These values are set on the loaded record without saving, and the export picks them up from
    // there. One contains the separator and quotes, the other starts like a spreadsheet formula.
    o->qorRecord->FieldByName(QStringLiteral("name_long"))->SetAsString(QStringLiteral("Mrazák; \"velký\""));
    o->qorRecord->FieldByName(QStringLiteral("object_description"))->SetAsString(QStringLiteral("=1+2"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qor_export.csv"));
    QString proposed;
    w.SaveFileName = [&](const QString& p) {
        proposed = p;
        return file;
    };
    QStringList told;
    w.Inform = [&](const QString& t) { told << t; };
    ASSERT_TRUE(w.ExportExecute());
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("/qor_export.csv"))) << proposed.toStdString();
    EXPECT_EQ(told, QStringList{QStringLiteral("Export dokončen")});
    QFile f(file);
    // The file is opened without text mode, so no line endings are translated and the carriage
    // returns can be checked.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    EXPECT_EQ(lines[0], ToAnsi(QStringLiteral("Lokalita;ID Zařízení;Číslo;Název;Název dlouhý;Umístění;Popis;Model;Výrobce;"
                                              "Výrobní číslo;Inventární č.;Kalibrace od;Kalibrace do;Validace od;"
                                              "Validace do;Stav;\r")));
    // Splitting at the line feeds gives the header, one piece per object and an empty piece after
    // the final line end; three objects would give five pieces.
    EXPECT_EQ(lines.size(), Customer()->Objects.Count() + 2);  // the last line ends with CR LF too
    // The loop stops before that empty last piece. The separator in front of the line end shows
    // that the last field of a row is followed by one too.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(";\r")) << i;
    const QByteArray first = lines[1];
    EXPECT_TRUE(first.startsWith(ToAnsi(o->Location()->LocationName() + QLatin1Char(';') + Sn(o) + QLatin1Char(';'))))
        << first.toStdString();
    // The value contains the separator, so it is put in quotes and its own quotes are doubled. The
    // formula-like value on the next line gets a leading apostrophe, so a spreadsheet shows it as
    // text.
    EXPECT_TRUE(first.contains(ToAnsi(QStringLiteral(";\"Mrazák; \"\"velký\"\"\";")))) << first.toStdString();
    EXPECT_TRUE(first.contains(";'=1+2;")) << first.toStdString();
    // The header itself contains this letter, so the check means something: in UTF-8 it would take
    // two bytes, in windows-1250 it takes one.
    EXPECT_FALSE(bytes.contains(QStringLiteral("á").toUtf8()));  // windows-1250, not UTF-8
    // A cancelled dialog writes nothing.
    w.SaveFileName = [](const QString&) { return QString(); };
    EXPECT_FALSE(w.ExportExecute());
}

// ------------------------------------------------------------------ labels and cards

TEST_P(PrintWindows, LabelsCardsValidationAndLabelItems)
{
    if (!InstallationReady())
        return;
    TfrmObjectAction w;
    w.Printer = Print.get();
    const QDate today(2026, 3, 12);
    w.Today = [today] { return today; };
    QStringList errors;
    w.ShowError = [&](const QString& t) { errors << t; };
    w.Initialize(Customer());
    QTreeWidgetItem* l0 = w.tvObjects->topLevelItem(0);
    ASSERT_TRUE(l0 && l0->childCount() >= 3);
    // Here the nodes start unticked, unlike in the user reports window, so the first calls below
    // run with nothing selected.
    EXPECT_FALSE(TqorObjectCheckTree::IsChecked(l0->child(0)));
    TqorObject* a = TqorObjectCheckTree::ObjectOf(l0->child(0));
    TqorObject* b = TqorObjectCheckTree::ObjectOf(l0->child(2));
    // This object lies between the two that will be ticked, so an action applied to a range
    // instead of to single ticks would change it and fail the check.
    TqorObject* untouched = TqorObjectCheckTree::ObjectOf(l0->child(1));
    // Reads the column from the server, so the checks see what was stored. A column name cannot be
    // bound as a parameter and is put into the text; the id is bound.
    auto validation = [&](TqorObject* o, const char* column) {
        return ServerValue(QStringLiteral("SELECT %1 FROM Object WHERE object_id = :id").arg(QLatin1String(column)),
                           TqorParams{{QStringLiteral("id"), o->Id()}});
    };
    const QVariant untouchedTo = validation(untouched, "qor_validation_to");

    // Nothing ticked: nothing changes, no label printed.
    const QVariant aTo = validation(a, "qor_validation_to");
    w.deValidTo->setDate(today.addDays(30));
    w.SetValidationExecute();
    EXPECT_EQ(validation(a, "qor_validation_to"), aTo);
    w.PrintLabelsExecute();
    EXPECT_TRUE(Print->FRecords.empty());

    w.tvObjects->Toggle(l0->child(0));
    w.tvObjects->Toggle(l0->child(2));
    struct Case {
        QDate from, to;
        bool fromNull, toNull;
    };
    // Dates more than 1825 days back are stored as null. In the last row 13 March 2021 is exactly
    // 1825 days before today and is kept, while 12 March 2021 is one day older and is dropped. The
    // limit applies to both ends of the period.
    const Case cases[] = {
        {QDate(), today.addDays(365), true, false},                        // empty "od"
        {today.addYears(-6), today.addDays(10), true, false},              // six years old
        {today.addDays(-1825), today.addDays(-1826), false, true},         // the 1825-day edge
    };
    for (const Case& c : cases) {
        if (c.from.isValid())
            w.deValidFrom->setDate(c.from);
        else
            w.deValidFrom->setDate(w.deValidFrom->minimumDate());
        w.deValidTo->setDate(c.to);
        w.SetValidationExecute();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        for (TqorObject* o : {a, b}) {
            const QVariant from = validation(o, "qor_validation_from");
            const QVariant to = validation(o, "qor_validation_to");
            EXPECT_EQ(from.isNull(), c.fromNull) << c.from.toString().toStdString();
            EXPECT_EQ(to.isNull(), c.toNull) << c.to.toString().toStdString();
            if (!c.toNull)
                EXPECT_EQ(to.toDateTime().date(), c.to);
        }
    }
    EXPECT_EQ(validation(untouched, "qor_validation_to"), untouchedTo);

    // Label items: the six letters replaced, other letters kept.
    struct Sticker {
        const char* old;
        // The order matches the array of check boxes below. Each box has a letter, in order A, B,
        // C, D, E and I, and an unticked box puts its letter into the setting.
        std::array<bool, 6> boxes;  // Název dlouhý, Validace, Validace do, Zodpovídá, Náhrada, Inv. číslo
        const char* expected;
    };
    const Sticker stickers[] = {
        {"aXbI", {true, true, true, true, true, true}, "X"},
        {"FG", {false, true, false, false, true, false}, "FGACDI"},
        {"", {true, false, true, true, false, true}, "BE"},
    };
    for (const Sticker& s : stickers) {
        a->XmlFields()->GetFieldByName(QStringLiteral("stickerA"))->SetAsString(QString::fromLatin1(s.old));
        b->XmlFields()->GetFieldByName(QStringLiteral("stickerA"))->SetAsString(QString::fromLatin1(s.old));
        QCheckBox* boxes[] = {w.cbNameLong, w.cbValidation, w.cbValidationTo, w.cbResponsible, w.cbRecovery, w.cbInvNumber};
        for (int i = 0; i < 6; ++i)
            boxes[i]->setChecked(s.boxes[size_t(i)]);
        w.SetLabelItemsExecute();
        EXPECT_EQ(Setting(a, "stickerA"), QString::fromLatin1(s.expected)) << s.old;
        EXPECT_EQ(Setting(b, "stickerA"), QString::fromLatin1(s.expected)) << s.old;
    }
    // The stored XML is read after the last row of the table, so it must contain that row's result
    // as a complete quoted value.
    const QString storedXml = ServerValue(QStringLiteral("SELECT xmlcfg FROM Object WHERE object_id = :id"),
                                          TqorParams{{QStringLiteral("id"), a->Id()}})
                                  .toString();
    EXPECT_TRUE(storedXml.contains(QStringLiteral("\"BE\""))) << storedXml.toStdString();

    // Labels of normal and smaller size, then the info cards: checked objects only.
    for (bool small : {false, true}) {
        w.cbSmallLabels->setChecked(small);
        w.PrintLabelsExecute();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(Print->frxMain.TemplateName(),
                  small ? QStringLiteral("REPQOROBJECTLABEL_11") : QStringLiteral("REPQOROBJECTLABEL_10"));
        // The exact comparison also shows that a print replaces the records of the one before:
        // after the second pass there are still two, not four.
        EXPECT_EQ(Print->FRecords, (std::vector<TqorObject*>{a, b}));
    }
    EXPECT_TRUE(PdfPlain().contains(Sn(a))) << PdfPlain().toStdString();
    w.PrintCardExecute();
    EXPECT_EQ(Print->frxMain.TemplateName(), QStringLiteral("repQORObjectInfo_10"));
    EXPECT_EQ(Print->FRecords, (std::vector<TqorObject*>{a, b}));
    const QString card = PdfPlain();
    EXPECT_TRUE(card.contains(Sn(a)) && card.contains(Sn(b))) << card.toStdString();
    // As in the report test, a serial contained in one of the printed ones would be found anyway,
    // so this check is skipped in that case.
    if (!Sn(a).contains(Sn(untouched)) && !Sn(b).contains(Sn(untouched)))
        EXPECT_FALSE(card.contains(Sn(untouched)));
    // One label print with nothing ticked, two with labels of different size and one with cards
    // make four.
    EXPECT_EQ(Shown, 4);  // the empty label print too
}

PRINT_ENGINES(PrintWindows);

}  // namespace
