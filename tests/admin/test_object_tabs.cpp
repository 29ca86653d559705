// The object editor's pages "Servis", "Grafika", "Štítek" and "Dokumenty"
// over the demo installation on both engines, driven by component names:
// ordering and creating object elements and posting the new-item row
// through the real picker; fonts, presets, base positions, chart hours,
// camera and the test display; the label's letters, preview and PDF; the
// documents frame by customer.

#include "admin/fm_object_edit.h"
#include "admin/fr_object_graphics.h"
#include "admin/fr_object_service.h"
#include "admin/fr_object_sticker.h"
#include "admin/u_object_edit_limits.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_template.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/demo_installation.h"
#include "printing/dm_print.h"
#include "printing/report/fm_report_preview.h"
#include "printing/u_object_label_preview.h"
#include "views/documents/fr_object_document.h"
#include "views/main/u_main_customer.h"
#include "views/tiles/u_grobject.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

namespace {

// TearDown walks this list to replace each page's factory with an empty one. It holds the same
// names SetUp registers, and the two have to stay in step: a factory left behind would outlive the
// fixture, and the sticker one captures it.
const char* const kPages[] = {"tsService", "tsGraphics", "tsSticker", "tsDocuments"};

// The "-" argument sends the extracted text to standard output instead of a file. If the tool does
// not start or takes longer than 30 seconds the result is empty, so a caller checking that some
// text is absent must first check that there is text at all.
QString PdfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Fixture shared by the engine-parameterised tests. It puts a data module, a customer and a print
// module over the demo installation, registers the editor's pages, and replaces message boxes and
// printing with recorders, so that a test can queue its answers beforehand and look at what was
// asked or printed afterwards.
class ObjectTabs : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_objtabs"), Tweak);
        // When the installation is not ready the pointers below stay null, which is why each
        // parameterised test repeats this check before it touches anything.
        if (!InstallationReady())
            return;
        FDm = std::make_unique<TMainDataModule>();
        // Stands in for the message box: text and preselected button are recorded, and the reply
        // comes from the front of Answers. With the queue empty the reply is mrOk, so plain
        // notices need no preparation while a yes/no question needs its answer queued before the
        // action that asks it.
        FDm->ShowMessage = [this](const QString& t, TMessageDialogType, TMessageButtons, int active) {
            Messages << t;
            Defaults << active;
            if (Answers.empty())
                return int(mrOk);
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        FCustomer = std::make_unique<TqorMainCustomer>(Customer());
        // The data module receives a plain pointer, so FCustomer has to outlive FDm; TearDown
        // resets them in that order.
        FDm->CustomerChange(FCustomer.get());
        FDm->ActualUser.SuperUser = true;
        FDm->ActualUser.Permanent = true;
        Customer()->SetUserID(1);
        FPrint = std::make_unique<TdmPrint>();
        FPrint->CurrentCustomer = [this] { return Customer(); };
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsService"), MakeObjectServicePage);
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsGraphics"), MakeObjectGraphicsPage);
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsDocuments"), MakeObjectDocumentsPage);
        // This page is registered through a lambda because its factory needs one more argument,
        // the maker of the label preview. The lambda captures the fixture, so the registration
        // must not survive the test.
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsSticker"), [this](TfrmObjectEdit& e, QWidget* p, QGroupBox* b) {
            return MakeObjectStickerPage(e, p, b, [this](TqorObject* o, QWidget* parent) {
                ++PreviewsMade;
                auto preview = std::make_unique<TqorObjectLabelPreview>(FPrint.get(), o, parent);
                // Printing goes to label.pdf in the test's directory instead of a printer. The
                // zoom is noted here, while the print is running, because the preview is back at
                // its screen zoom by the time the click returns. The assertion leaves only this
                // lambda; the test itself goes on.
                preview->PrintPages = [this](TqorReportPreview& pv) {
                    ++Printed;
                    PrintedZoom = pv.Zoom();
                    ASSERT_TRUE(pv.ExportTo(TqorExportFormat::efPdf, FDir.filePath(QStringLiteral("label.pdf"))));
                };
                // The preview is moved into the wrapper, so whatever has to be set on it, such as
                // PrintPages, must be set before this point.
                return std::unique_ptr<IqorLabelPreview>(
                    std::make_unique<TqorLabelPreviewOf<TqorObjectLabelPreview>>(std::move(preview)));
            });
        });
    }
    void TearDown() override
    {
        // Teardown runs from the user to the used: the editor was built with FDm and its label
        // preview with FPrint, so it goes first, and the installation under the customer goes
        // last.
        FEditor.reset();
        for (const char* p : kPages)
            TfrmObjectEdit::RegisterPage(QLatin1String(p), {});
        FPrint.reset();
        FDm.reset();
        FCustomer.reset();
        TearDownInstallation();
    }

    TqorLocation* Location() { return Customer()->Locations.GetItem(0); }
    // Without an index the tests work on the first object of the first location; the expected
    // numbers in them are those of that object.
    TqorObject* Object(int i = 0) { return Location()->Objects().GetItem(i); }

    TfrmObjectEdit* Open(TqorObject* o = nullptr, bool edit = true)
    {
        // Resetting first matters: assigning the new editor directly would construct it while the
        // old one still exists, and two editors would briefly share the same object.
        FEditor.reset();
        FEditor = std::make_unique<TfrmObjectEdit>(nullptr, Location(), o ? o : Object(), FDm.get());
        FEditor->show();
        if (edit)
            FEditor->aEditExecute();
        return FEditor.get();
    }
    void Show(const char* page)
    {
        // Pages are addressed by widget name, not by tab position, so reordering the tabs does not
        // disturb the tests.
        FEditor->PageControl->setCurrentWidget(FEditor->findChild<QWidget*>(QLatin1String(page)));
    }
    // Looks through the whole widget tree of the editor by type and object name. A miss is
    // reported with the name but does not stop the test, and null is returned, so a caller that
    // dereferences the result at once will crash right after the report.
    template <class T>
    T* Child(const char* name)
    {
        T* w = FEditor->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    TframeObjectService* Service() { return Child<TframeObjectService>("frObjectService"); }
    // The editor on the object in edit mode, showing "Servis".
    TframeObjectService* OpenService(TqorObject* o)
    {
        Open(o);
        Show("tsService");
        return Service();
    }
    TframeObjectGraphics* Graphics() { return Child<TframeObjectGraphics>("frObjectGraphics"); }
    TframeObjectSticker* Sticker() { return Child<TframeObjectSticker>("frObjectSticker"); }

    // Runs a statement on the customer's server connection, past the program's own record classes.
    // A failure is fatal only for this function; the calling test continues.
    void Ddl(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(FCustomer->RemoteConnectionName()));
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    int Count(const QString& sql, const TqorParams& p = {}) { return ServerValue(sql, p).toInt(); }
    // The object's order numbers as stored, in id order.
    QList<int> StoredOrders(TqorObject* o)
    {
        QList<int> out;
        // The walk follows the object's list while each number is read from the server. A result
        // of 1, 2, 3 therefore says that the database agrees with the order in memory, which a
        // query sorted by number could not show.
        for (const auto& oe : o->ObjectElements)
            out << ServerValue(QStringLiteral("SELECT element_order_number FROM ObjectElement WHERE customer_id = :c "
                                              "AND objectelement_id = :i"),
                               {{QStringLiteral("c"), o->ci.customer_id}, {QStringLiteral("i"), oe->Id()}})
                       .toInt();
        return out;
    }
    QList<int> ListIds(TqorObject* o)
    {
        QList<int> out;
        for (const auto& oe : o->ObjectElements)
            out << oe->Id();
        return out;
    }
    // A settings key as stored: the xmlcfg the select (:c customer, :i id) reads.
    QString StoredKey(const QString& select, int xmlType, int customerId, int id, const char* key)
    {
        TqorXmlRecord x(0, xmlType);
        x.XmlCfg = ServerValue(select, {{QStringLiteral("c"), customerId}, {QStringLiteral("i"), id}}).toString();
        x.LoadData();
        const TqorXMLField* f = x.GetFieldByName(QLatin1String(key));
        return f ? f->AsString() : QStringLiteral("<none>");
    }
    QString StoredOeKey(int oeId, const char* key)
    {
        return StoredKey(QStringLiteral("SELECT xmlcfg FROM ObjectElement WHERE customer_id = :c AND objectelement_id = :i"),
                         2, Ci().customer_id, oeId, key);
    }
    QString StoredObjectKey(TqorObject* o, const char* key)
    {
        return StoredKey(QStringLiteral("SELECT xmlcfg FROM Object WHERE customer_id = :c AND object_id = :i"), 3,
                         o->ci.customer_id, o->Id(), key);
    }
    // Sets the key in memory and on the server in one go, so a test starts with both in agreement.
    // The field is used without a null check, so the key must be one the object's settings define.
    void SetObjectKey(TqorObject* o, const char* key, const QString& v)
    {
        o->XmlFields()->GetFieldByName(QLatin1String(key))->SetAsString(v);
        o->SaveToServer();
    }
    // Closes the editor (answering the close question when it is asked).
    void CloseEditor(int answer = mrNo)
    {
        // The close question is expected only in edit mode. Queuing an answer while browsing would
        // leave it in the queue, where the next message would pick it up.
        if (FEditor->EditMode())
            Answers.push_back(answer);
        // Closing does not release the editor: FEditor owns it until it is reset, so a test can
        // still look at the models afterwards.
        FEditor->close();
    }
    // The next modal window of that name is closed with reject.
    static void RejectNextModal(const char* name)
    {
        const QString n = QLatin1String(name);
        // A dialog's exec blocks the caller but runs its own event loop, and this zero timer fires
        // inside that loop. It must be set up directly before the action that opens the dialog; if
        // events were processed in between, it would fire too early and the dialog would stay
        // open. The name is captured by value because the lambda runs after this function has
        // returned.
        QTimer::singleShot(0, [n] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == n && w->isVisible())
                    if (auto* d = qobject_cast<QDialog*>(w))
                        d->reject();
        });
    }

    std::function<void(TqorDemoOptions&)> Tweak;
    std::unique_ptr<TMainDataModule> FDm;
    std::unique_ptr<TqorMainCustomer> FCustomer;
    std::unique_ptr<TdmPrint> FPrint;
    std::unique_ptr<TfrmObjectEdit> FEditor;
    QStringList Messages;
    // Runs parallel to Messages: the entry at the same index is the button that message had
    // preselected.
    QList<int> Defaults;
    // Replies are handed out front first. Tests assign a whole new queue rather than append, which
    // also drops an answer an earlier step did not use.
    std::deque<int> Answers;
    // PreviewsMade counts calls of the preview maker, not visits to the page, which is how a test
    // can tell that the page keeps its preview.
    int PreviewsMade = 0, Printed = 0;
    double PrintedZoom = 0;
};

// The parameter is the engine: true runs the test on PostgreSQL, false on SQLite. The names become
// part of the test names, where GoogleTest accepts no punctuation such as a dash or a space.
INSTANTIATE_TEST_SUITE_P(Engines, ObjectTabs, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// ---------------------------------------------------------------------------
// "Servis"

TEST_P(ObjectTabs, ServiceGridShowsTheObjectElementsAndTheNewItemRow)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    // An object element without an element, and one with empty settings.
    o->ObjectElements.GetItem(1)->SetElement(nullptr);
    // These changes stay in memory and are made before the editor opens, so the grid is built over
    // them.
    TqorXmlRecord* x = o->ObjectElements.GetItem(0)->XmlFields();
    for (const char* k : {"show_type", "unit_show", "unit_type"})
        x->GetFieldByName(QLatin1String(k))->SetAsString(QString());
    Open(o, false);
    Show("tsService");
    EXPECT_EQ(FEditor->size(), QSize(1200, 750));
    auto* grid = Child<QTableView>("cxGridService");
    QAbstractItemModel* m = grid->model();
    // Row 0 is the new-item row and the two object elements follow, so the object element at list
    // index i sits on grid row i + 1. The other tests of this page count the same way.
    ASSERT_EQ(m->rowCount(), 3);
    ASSERT_EQ(m->columnCount(), 16);
    const QStringList captions = {"ID",   "ID OE",    "Zobrazení", "Jednotka", "Typ",        "Přesnost",
                                  "Typ2", "ID Ele",   "SN modulu", "Modul",    "Vstup",      "Čidlo",
                                  "Jednotka", "Uživ. kal.", "R kabelu", "Ext. param"};
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]) << c;
    // The new-item row carries the hint across the grid.
    EXPECT_EQ(m->index(0, 0).data().toString(),
              QString::fromUtf8("Pro přidání klikněte zde, vložte požadované údaje a stiskněte šipku dolů"));
    // The hint is the text of column 0 alone; the span over the 16 columns is what gives it the
    // width of the grid.
    EXPECT_EQ(grid->columnSpan(0, 0), 16);
    struct Cell {
        int row, column;
        QString text;
    };
    const TqorElement* e = o->ObjectElements.GetItem(0)->Element();
    const Cell cells[] = {
        {1, TObjectServiceModel::scOrder, QStringLiteral("1")},
        {1, TObjectServiceModel::scObjectElementId, QString::number(o->ObjectElements.GetItem(0)->Id())},
        {1, TObjectServiceModel::scShowType, QStringLiteral("0")},  // empty reads 0
        {1, TObjectServiceModel::scUnitShow, QStringLiteral("0")},
        {1, TObjectServiceModel::scUnitType, QStringLiteral("0")},
        {1, TObjectServiceModel::scElementId, QString::number(e->Id())},
        {1, TObjectServiceModel::scModuleSN, QStringLiteral("M000001")},
        {1, TObjectServiceModel::scInput, e->FieldStr(QStringLiteral("element_address"))},
        {2, TObjectServiceModel::scElementId, QStringLiteral("??")},  // no element
        {2, TObjectServiceModel::scInput, QStringLiteral("??")},
        {2, TObjectServiceModel::scUnitMeasure, QStringLiteral("??")},
        {2, TObjectServiceModel::scModuleSN, QStringLiteral("[ -- ]")},
        {2, TObjectServiceModel::scModule, QStringLiteral("[ -- ]")},
    };
    // Row 1 is the object element with emptied settings, row 2 the one whose element was taken
    // away. A missing element has to show placeholders in the columns read from it instead of
    // failing.
    for (const Cell& c : cells)
        EXPECT_EQ(m->index(c.row, c.column).data().toString(), c.text) << c.row << "/" << c.column;
    EXPECT_EQ(m->index(1, 0).data(OrderNumberRole).toInt(), 1);
    // Browsing: nothing takes an edit.
    EXPECT_FALSE(m->flags(m->index(0, TObjectServiceModel::scModuleSN)) & Qt::ItemIsEditable);
    EXPECT_FALSE(Child<QPushButton>("btnUp")->isEnabled());
}

TEST_P(ObjectTabs, ModuleSerialTakesHexadecimalDigitsOnly)
{
    if (!InstallationReady())
        return;
    Open();
    Show("tsService");
    auto* grid = Child<QTableView>("cxGridService");
    grid->show();
    const QModelIndex sn = grid->model()->index(0, TObjectServiceModel::scModuleSN);
    struct Case {
        const char* typed;
        const char* kept;
    };
    // In the first case "g" and "-" are dropped, and of the remaining 12Ab34cd5ef the first eight
    // digits fit, which leaves 12Ab34cd. The second case has no hexadecimal digit at all and
    // leaves the field empty.
    for (const Case& c : {Case{"12g-Ab34cd5ef", "12Ab34cd"}, Case{"xyz", ""}, Case{"0fF", "0fF"}}) {
        SCOPED_TRACE(c.typed);
        grid->setCurrentIndex(sn);
        grid->edit(sn);
        auto* e = grid->findChild<QLineEdit*>(QStringLiteral("edServiceSN"));
        ASSERT_NE(e, nullptr);
        // The new-item row keeps the value of the previous case, so the cell editor opens with it
        // and has to be emptied before typing.
        e->clear();
        QTest::keyClicks(e, QLatin1String(c.typed));
        EXPECT_EQ(e->text(), QLatin1String(c.kept));
        QTest::keyClick(e, Qt::Key_Backspace);
        // Backspace on an empty field removes nothing, hence the minimum: "12Ab34cd" loses one
        // character, "" loses none.
        EXPECT_EQ(e->text(), QString::fromLatin1(c.kept).chopped(std::min<int>(1, int(strlen(c.kept)))));
        // One more digit fits again after the backspace, so 12Ab34c becomes 12Ab34ca, and the
        // second case has at least "a" to commit. Return then closes the cell editor, so each
        // round opens a fresh one.
        QTest::keyClicks(e, QStringLiteral("a"));
        QTest::keyClick(e, Qt::Key_Return);
        // Shown upper case.
        const QString stored = grid->model()->index(0, TObjectServiceModel::scModuleSN).data(Qt::EditRole).toString();
        EXPECT_EQ(grid->model()->index(0, TObjectServiceModel::scModuleSN).data().toString(), stored.toUpper());
    }
    // A value that is not hexadecimal never reaches the row.
    EXPECT_FALSE(grid->model()->setData(sn, QStringLiteral("12G4")));
    EXPECT_FALSE(grid->model()->setData(sn, QStringLiteral("123456789")));
}

TEST_P(ObjectTabs, MovesStayInsideTheList)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    TframeObjectService* s = OpenService(o);
    auto* grid = s->cxGridService;
    // A third object element: order numbers 1, 2, 3.
    Answers = {mrYes};
    // The argument is a grid row. Row 0, the new-item row, asks and then creates an object
    // element.
    s->ObjectElementButton(0);
    ASSERT_EQ(o->ObjectElements.Count(), 3);
    const QList<int> ids = ListIds(o);
    ASSERT_EQ(StoredOrders(o), (QList<int>{1, 2, 3}));
    struct Case {
        int row;  // grid row (1 = first object element)
        bool up;
        QList<int> order;  // object element ids in list order after the move
        int focus;         // the grid row focused after it
    };
    // The cases build on each other, each starting from the order the previous one left. With ids
    // a, b, c the order goes to b a c, back to a b c, then to a c b and back to a b c; the focus
    // follows the moved row, for example from row 2 to row 1 on a move up.
    const Case cases[] = {
        {1, true, {ids[0], ids[1], ids[2]}, 1},   // the first one up: nothing
        {3, false, {ids[0], ids[1], ids[2]}, 3},  // the last one down: nothing
        {2, true, {ids[1], ids[0], ids[2]}, 1},
        {1, false, {ids[0], ids[1], ids[2]}, 2},
        {2, false, {ids[0], ids[2], ids[1]}, 3},
        {3, true, {ids[0], ids[1], ids[2]}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << (c.up ? " up" : " down"));
        // The focus is put on a column other than the first, so the check below can tell a kept
        // column from a focus that was reset.
        grid->setCurrentIndex(grid->model()->index(c.row, TObjectServiceModel::scShowType));
        QTest::mouseClick(Child<QPushButton>(c.up ? "btnUp" : "btnDown"), Qt::LeftButton);
        EXPECT_EQ(ListIds(o), c.order);
        // Numbers stay 1, 2, 3 in list order, also in the database.
        EXPECT_EQ(StoredOrders(o), (QList<int>{1, 2, 3}));
        EXPECT_EQ(grid->currentIndex().row(), c.focus);
        EXPECT_EQ(grid->currentIndex().column(), TObjectServiceModel::scShowType);
        // "Meze" shows the same order.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(FEditor->LimitsModel()->ObjectElement(r)->Id(), c.order[r]);
    }
}

TEST_P(ObjectTabs, NewObjectElementIsStoredWholeAndTakesTheFreeNumber)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    TframeObjectService* s = OpenService(o);
    // Order numbers 1, 2, 4.
    Answers = {mrYes};
    s->ObjectElementButton(0);
    ASSERT_EQ(o->ObjectElements.Count(), 3);
    TqorObjectElement* third = o->ObjectElements.GetItem(2);
    // Moving the third number from 3 to 4 opens a gap. The next object element has to take the
    // free 3 rather than 5, one past the highest.
    third->qorRecord->FieldByName(QStringLiteral("element_order_number"))->SetAsInteger(4);
    third->SaveToServer();

    // "No" leaves everything as it is; on a stored row the button does nothing.
    Answers = {mrNo};
    s->ObjectElementButton(0);
    EXPECT_EQ(Messages.last(), QString::fromUtf8("Přejete si založit prvek do objektu ?"));
    EXPECT_EQ(Defaults.last(), int(mbtYes));
    // The count of messages is kept because a stored row must not even ask; comparing only the
    // last text would not show a repeated question.
    const int asked = Messages.size();
    s->ObjectElementButton(1);
    EXPECT_EQ(Messages.size(), asked);
    EXPECT_EQ(o->ObjectElements.Count(), 3);

    Answers = {mrYes};
    s->ObjectElementButton(0);
    ASSERT_EQ(o->ObjectElements.Count(), 4);
    TqorObjectElement* made = o->ObjectElements.GetItem(3);
    // The number 3 fills the gap, yet the object element stands at the end of the list, index 3.
    // With the new-item row above, that makes five grid rows and the focus on row 4.
    EXPECT_EQ(made->ElementOrderNumber(), 3);
    EXPECT_EQ(s->Model()->rowCount(), 5);
    EXPECT_EQ(s->cxGridService->currentIndex().row(), 4);
    // "Meze" has the new row.
    EXPECT_EQ(FEditor->LimitsModel()->rowCount(), 4);

    // Closed with "Ne": the row is whole in the database.
    CloseEditor(mrNo);
    const int id = made->Id();
    EXPECT_EQ(Count(QStringLiteral("SELECT element_order_number FROM ObjectElement WHERE customer_id = :c AND "
                                   "objectelement_id = :i"),
                    {{QStringLiteral("c"), Ci().customer_id}, {QStringLiteral("i"), id}}),
              3);
    for (const char* key : {"unit_type", "unit_show", "show_type", "sensor_type2"})
        EXPECT_EQ(StoredOeKey(id, key), QStringLiteral("1")) << key;
}

TEST_P(ObjectTabs, NewItemRowPostsThroughThePicker)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    TframeObjectService* s = OpenService(o);
    auto* grid = s->cxGridService;
    QAbstractItemModel* m = grid->model();
    // The demo's module serial numbers are not hexadecimal: its address finds it.
    const QString address =
        Customer()->Dataloggers.GetModuleBySN(QStringLiteral("M000001"))->FieldStr(QStringLiteral("address"));
    // Fills the three cells of the new-item row that the picker works from and leaves the focus
    // there, so that the Down key pressed next posts the row.
    auto type = [&](const QString& sn, const QString& module, const char* input) {
        ASSERT_TRUE(m->setData(m->index(0, TObjectServiceModel::scModuleSN), sn));
        ASSERT_TRUE(m->setData(m->index(0, TObjectServiceModel::scModule), module));
        ASSERT_TRUE(m->setData(m->index(0, TObjectServiceModel::scInput), QLatin1String(input)));
        grid->setCurrentIndex(m->index(0, TObjectServiceModel::scInput));
    };
    const int before = o->ObjectElements.Count();

    // 0: a module that does not exist opens the picker, which is cancelled:
    // the new row is dropped.
    type(QStringLiteral("ABCDEF12"), QString(), "A1");
    RejectNextModal("fmModulElementSelection");
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_TRUE(s->Model()->NewRowEmpty());
    EXPECT_EQ(o->ObjectElements.Count(), before);

    // Negative: the store fails; the row stays with what was typed.
    if (GetParam()) {
        // The trigger refuses updates of element E001 only, so posting input A1 fails in the
        // database while A2, which is E002, is not affected. PostgreSQL needs a separate function
        // for the trigger to call; SQLite takes the body inline.
        Ddl(QStringLiteral("CREATE FUNCTION refuse_e001() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END "
                           "$$ LANGUAGE plpgsql"));
        Ddl(QStringLiteral("CREATE TRIGGER refuse_e001 BEFORE UPDATE ON Element FOR EACH ROW WHEN "
                           "(NEW.element_address = 'E001') EXECUTE FUNCTION refuse_e001()"));
    } else {
        Ddl(QStringLiteral("CREATE TRIGGER refuse_e001 BEFORE UPDATE ON Element WHEN NEW.element_address = 'E001' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    type(QString(), address, "A1");
    QTest::keyClick(grid, Qt::Key_Down);
    // After a failed store the typed values must still be in the row, with the focus on it, so the
    // user can try again without typing them a second time.
    EXPECT_EQ(s->Model()->NewValue(TObjectServiceModel::scModule), address);
    EXPECT_EQ(s->Model()->NewValue(TObjectServiceModel::scInput), QStringLiteral("A1"));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_TRUE(Messages.last().startsWith(QString::fromUtf8("Při ukládání dat nastala chyba!")));
    // PostgreSQL wants the table named when a trigger is dropped; SQLite has no such clause.
    Ddl(QStringLiteral("DROP TRIGGER refuse_e001") + (GetParam() ? QStringLiteral(" ON Element") : QString()));

    // Positive: the picker made an object element (A2 is E002); the row is
    // kept, the new-item row is empty again and "Meze" shows the new row.
    const int made = o->ObjectElements.Count();
    type(QString(), address, "A2");
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_TRUE(s->Model()->NewRowEmpty());
    ASSERT_EQ(o->ObjectElements.Count(), made + 1);
    // One row for the new object element and one for the new-item row above the list, hence two
    // more than the count before; the limits list grows by one only.
    EXPECT_EQ(s->Model()->rowCount(), made + 2);
    EXPECT_EQ(FEditor->LimitsModel()->rowCount(), made + 1);
    EXPECT_EQ(o->ObjectElements.GetItem(made)->Element()->FieldStr(QStringLiteral("element_address")),
              QStringLiteral("E002"));

    // Down on an empty new-item row only moves.
    grid->setCurrentIndex(m->index(0, TObjectServiceModel::scInput));
    // No rejection is scheduled this time: an empty row must not open the picker, and a dialog
    // opened here would block the test.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(o->ObjectElements.Count(), made + 1);
}

TEST_P(ObjectTabs, EditsOfTheGridWaitForTheSaveAndRefreshTheLimits)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    TframeObjectService* s = OpenService(o);
    QAbstractItemModel* m = s->cxGridService->model();
    // Grid row 1 and row 0 of the limits list are the same object element, because only the grid
    // has the new-item row.
    const QModelIndex unit = m->index(1, TObjectServiceModel::scUnitShow);
    ASSERT_TRUE(m->flags(unit) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(1, TObjectServiceModel::scObjectElementId)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(1, TObjectServiceModel::scElementId)) & Qt::ItemIsEditable);
    // A limit typed on "Meze" survives the refresh a service change makes.
    TObjectElementLimitsModel* limits = FEditor->LimitsModel();
    // Typed with a decimal comma and found further down as 7.5, so the limit is converted on its
    // way into the settings.
    ASSERT_TRUE(limits->setData(limits->index(0, TObjectElementLimitsModel::lcAlarmMax), QStringLiteral("7,5"),
                                Qt::EditRole));
    // The grid holds the edit itself: its own cell answers 3 at once, while the object element
    // keeps its old unit until aPostExecute carries the edit over.
    ASSERT_TRUE(m->setData(unit, QStringLiteral("3")));
    EXPECT_EQ(m->data(unit).toString(), QStringLiteral("3"));
    EXPECT_NE(o->ObjectElements.GetItem(0)->UnitShow(), 3);  // not in the model yet
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_EQ(StoredOeKey(o->ObjectElements.GetItem(0)->Id(), "unit_show"), QStringLiteral("3"));
    // "Meze" took the new unit and kept the typed limit, which was saved.
    EXPECT_EQ(limits->index(0, TObjectElementLimitsModel::lcUnit).data(Qt::EditRole).toInt(), 3);
    // The alarm limit belongs to the element's settings, the shown unit to those of the object
    // element, so this one save has to write two different records.
    const TqorXMLField* alarm = o->ObjectElements.GetItem(0)->Element()->XmlFields()->GetFieldByName(QStringLiteral("alarm_max"));
    EXPECT_EQ(alarm->AsString(), QStringLiteral("7.5"));

    // Closed without saving: an edit leaves nothing behind.
    FEditor->aEditExecute();
    ASSERT_TRUE(m->setData(unit, QStringLiteral("5")));
    CloseEditor(mrNo);
    // Read from memory on purpose: the discarded 5 must not remain in the loaded object either,
    // where the next save would write it.
    EXPECT_EQ(o->ObjectElements.GetItem(0)->XmlFields()->GetFieldByName(QStringLiteral("unit_show"))->AsString(),
              QStringLiteral("3"));
}

// ---------------------------------------------------------------------------
// "Grafika"

TEST_P(ObjectTabs, FontsTravelAsTextWithTheirColours)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    // The text form carries the name, the style in square brackets, the size in braces and then F$
    // for the font colour and B$ for the background. Colours may be missing, as the second font
    // shows, which has no F$ part.
    SetObjectKey(o, "gui_fh", QStringLiteral("Verdana [B] ,{8} F$000000  B$C0C0C0 "));
    SetObjectKey(o, "gui_fe", QStringLiteral("Arial [] ,{9} B$00FF00 "));
    Open(o);
    Show("tsGraphics");
    TframeObjectGraphics* g = Graphics();
    struct Case {
        const char* field;
        const char* key;
        quint32 background;  // the field's background stays
    };
    for (const Case& c : {Case{"edFontObject", "gui_fh", 0xC0C0C0}, Case{"edFontElement", "gui_fe", 0x00FF00}}) {
        SCOPED_TRACE(c.field);
        TFontDef chosen;
        chosen.FontName = QStringLiteral("DejaVu Sans");
        chosen.FontSize = 12;
        chosen.Italic = true;
        chosen.Underline = true;
        chosen.FontColor = 0x0000FF;
        TFontDef offered;
        // Replaces the modal font dialog: it notes the font it was offered, writes the choice back
        // through the reference and reports acceptance by returning true.
        g->FontDialog = [&](TFontDef& d) {
            offered = d;
            d = chosen;
            return true;
        };
        auto* field = Child<QLineEdit>(c.field);
        QTest::mouseClick(field, Qt::LeftButton);
        TFontDef expected = chosen;
        // The chosen font sets no background, and the field's own has to survive: the C0C0C0 of
        // the header or the 00FF00 of the element font is put into the expected value.
        expected.BackGround = c.background;
        EXPECT_EQ(field->text(), TqorObject::FontToString(expected));
        EXPECT_EQ(o->XmlFields()->GetFieldByName(QLatin1String(c.key))->AsString(), field->text());
        // The text is parsed back and compared as a font, so writing and reading must agree. The
        // key is compared as a std::string because comparing two char pointers would compare
        // addresses.
        EXPECT_EQ(c.key == std::string("gui_fh") ? o->Gui_Header() : o->Gui_Element(), expected);
        // The next click offers what the field holds; a cancel keeps it.
        g->FontDialog = [&](TFontDef& d) {
            offered = d;
            return false;
        };
        QTest::mouseClick(field, Qt::LeftButton);
        // The font offered is the complete one from the field, background included, so a second
        // visit starts from the result of the first.
        EXPECT_EQ(offered, expected);
        EXPECT_EQ(field->text(), TqorObject::FontToString(expected));
    }
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_EQ(StoredObjectKey(o, "gui_fh"), Child<QLineEdit>("edFontObject")->text());
    EXPECT_EQ(StoredObjectKey(o, "gui_fe"), Child<QLineEdit>("edFontElement")->text());
}

TEST_P(ObjectTabs, StylePresetsAreSavedOverwrittenAndRefused)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    SetObjectKey(o, "gui_fh", QStringLiteral("Verdana [B] ,{8} F$000000 "));
    SetObjectKey(o, "gui_fe", QStringLiteral("Verdana [] ,{8} F$0000FF "));
    // A template of another customer holds a name.
    Server(QStringLiteral("INSERT INTO XmlTemplate (\"key\", customer_id, typ, type_name, xml) VALUES ('Cizí', 999, "
                          "'T', '', '<xml/>')"));
    Open(o);
    Show("tsGraphics");
    TframeObjectGraphics* g = Graphics();
    auto* preset = Child<QComboBox>("cbPreset");
    auto* save = Child<QPushButton>("btnSavePreset");
    // What the templates of that key hold (the column or expression).
    auto stored = [this](const char* what, const char* key) {
        // A column name or an expression cannot be bound as a parameter, so it is put into the
        // text; the key is bound as usual.
        return ServerValue(QStringLiteral("SELECT %1 FROM XmlTemplate WHERE \"key\" = :k").arg(QLatin1String(what)),
                           {{QStringLiteral("k"), QString::fromUtf8(key)}});
    };
    auto storedXml = [&](const char* key) { return stored("xml", key).toString(); };
    auto rows = [&](const char* key) { return stored("COUNT(*)", key).toInt(); };
    // The other customer's template exists by now but must not be offered in this customer's list.
    EXPECT_EQ(preset->count(), 0);

    // New: a row of its own, and the list has it at once.
    preset->setEditText(QString::fromUtf8("Modrá"));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(rows("Modrá"), 1);
    EXPECT_EQ(stored("typ", "Modrá").toString(), QStringLiteral("T"));
    EXPECT_EQ(stored("customer_id", "Modrá").toInt(), Ci().customer_id);
    // The preset holds the object's fonts as they are at the moment of saving; F$0000FF is the
    // colour of the element font set above.
    EXPECT_TRUE(storedXml("Modrá").contains(QStringLiteral("F$0000FF")));
    ASSERT_EQ(preset->count(), 1);
    EXPECT_EQ(preset->itemText(0), QString::fromUtf8("Modrá"));

    // The object's fonts change; the typed name of the preset asks before
    // it overwrites (No preselected). No keeps it, Yes overwrites.
    SetObjectKey(o, "gui_fe", QStringLiteral("Verdana [] ,{10} F$00FF00 "));
    struct Case {
        int answer;
        bool overwritten;
    };
    for (const Case& c : {Case{mrNo, false}, Case{mrYes, true}}) {
        // The name is entered anew for each round, as a user typing an existing name would do;
        // after "No" the old colour must still be stored, after "Yes" the new one.
        preset->setEditText(QString::fromUtf8("Modrá"));
        Answers = {c.answer};
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_EQ(Messages.last(), QString::fromUtf8(" Přejete si přepsat tuto předvolbu ?"));
        EXPECT_EQ(Defaults.last(), int(mbtNo));
        EXPECT_EQ(rows("Modrá"), 1);
        EXPECT_EQ(storedXml("Modrá").contains(QStringLiteral("F$00FF00")), c.overwritten);
    }

    // A name another customer's template holds cannot be saved.
    preset->setEditText(QString::fromUtf8("Cizí"));
    QTest::mouseClick(save, Qt::LeftButton);
    // Here the last message is the refusal and not the overwrite question: the name is taken, but
    // the template is not this customer's to replace.
    EXPECT_EQ(Messages.last(), QString::fromUtf8("Šablonu nelze uložit"));
    EXPECT_EQ(storedXml("Cizí"), QStringLiteral("<xml/>"));
    EXPECT_EQ(preset->count(), 1);

    // Chosen from the list: both fonts go to the fields and the object.
    SetObjectKey(o, "gui_fh", QStringLiteral("Arial [] ,{7} "));
    preset->setCurrentIndex(0);
    // Setting the index from code does not send activated, which Qt keeps for a choice made by the
    // user, so the signal is sent by hand.
    emit preset->activated(0);
    EXPECT_EQ(Child<QLineEdit>("edFontElement")->text(), QStringLiteral("Verdana [] ,{10} F$00FF00 "));
    EXPECT_EQ(o->XmlFields()->GetFieldByName(QStringLiteral("gui_fh"))->AsString(),
              QStringLiteral("Verdana [B] ,{8} F$000000 "));
    (void)g;
}

TEST_P(ObjectTabs, BasePositionsFromTheTemplate)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    Open(o);
    Show("tsGraphics");
    auto* button = Child<QPushButton>("btnBasePositions");
    // Found: the panels take the template's places (A1D1), stored at once.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Messages.last(), QString::fromUtf8(" Pozice prvků byla nastavena dle předlohy "));
    // Nothing was posted between the click and this read, so the button itself wrote the positions
    // to the server.
    EXPECT_EQ(StoredOeKey(o->ObjectElements.GetItem(1)->Id(), "pos_y"), QStringLiteral("64"));

    // A template without this mix names it.
    TqorXmlTemplate* t = Customer()->XmlTemplates.GetTemplate(QStringLiteral("key"), QStringLiteral("A"),
                                                              QStringLiteral("TAVRIN_ELEMENT_POSITION"));
    ASSERT_NE(t, nullptr);
    // The template is changed in memory only and never saved. The button works from the loaded
    // templates, so that is enough: now the template offers A2D1, while the object's mix is A1D1
    // and is named in the message.
    t->qorRecord->FieldByName(QStringLiteral("xml"))->SetAsString(QStringLiteral("<xml><ELEMENTS value=\"A2D1\"/></xml>"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Messages.last(), QString::fromUtf8(" Nebyla nalezena předloha: A1D1 "));
    // No template at all.
    t->qorRecord->FieldByName(QStringLiteral("typ"))->SetAsString(QStringLiteral("X"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(Messages.last(), QString::fromUtf8(" Předloha pozic prvků nenalezena ! "));
}

TEST_P(ObjectTabs, ChartHoursAndCameraAreSaved)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    // Both keys are set before the editor opens, since the page's fields are filled from the
    // object.
    SetObjectKey(o, "camera_name", QStringLiteral("Kamera u vchodu"));
    SetObjectKey(o, "gui_chart_interval", QStringLiteral("24"));
    Open(o);
    Show("tsGraphics");
    auto* hours = Child<QSpinBox>("seChartInterval");
    auto* camera = Child<QComboBox>("cbCamera");
    EXPECT_EQ(hours->value(), 24);
    // Not on this workstation, still shown.
    EXPECT_EQ(camera->currentText(), QStringLiteral("Kamera u vchodu"));
    struct Case {
        const char* typed;
        int value;
    };
    // Typing 73 ends at 7, because the 3 would take the value past 72 and is refused; 72 itself is
    // the highest value accepted. The case "0" is held to the range 1 to 72 only. The last case
    // leaves 5 in the field, which is the value the save below must store.
    for (const Case& c : {Case{"0", 1}, Case{"73", 7}, Case{"72", 72}, Case{"5", 5}}) {
        SCOPED_TRACE(c.typed);
        // Starting from 1 with the text selected, the typed digits replace the old value instead
        // of being added to it.
        hours->setValue(1);
        hours->selectAll();
        QTest::keyClicks(hours, QLatin1String(c.typed));
        QTest::keyClick(hours, Qt::Key_Tab);
        EXPECT_GE(hours->value(), 1);
        EXPECT_LE(hours->value(), 72);
        if (c.value > 1)
            EXPECT_EQ(hours->value(), c.value);
    }
    Child<QCheckBox>("cbGuiChart")->setChecked(true);
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_EQ(StoredObjectKey(o, "gui_chart_interval"), QStringLiteral("5"));
    EXPECT_EQ(StoredObjectKey(o, "gui_chart"), QStringLiteral("True"));
    // Saving must not lose a camera this workstation does not have, so the shown name goes back
    // unchanged.
    EXPECT_EQ(StoredObjectKey(o, "camera_name"), QStringLiteral("Kamera u vchodu"));
}

TEST_P(ObjectTabs, TestDisplayLeavesDatabaseAndLiveTileAsTheyWere)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    TqorElement* e = o->ObjectElements.GetItem(0)->Element();
    ASSERT_NE(e, nullptr);
    // Reads the server anew at each call, so it can be compared with the state in memory, which
    // the test display does change.
    const auto storedState = [&] {
        return Count(QStringLiteral("SELECT state FROM DataOnline WHERE customer_id = :c AND element_id = :e"),
                     {{QStringLiteral("c"), o->ci.customer_id}, {QStringLiteral("e"), e->Id()}});
    };
    const int dbState = storedState();
    const int real = e->OnLineState();
    // The operator's tile in the customer view.
    TqorGrObject live(nullptr, Location(), o);
    live.resize(145, 145);
    live.ObjectRefresh();
    const QString liveText = live.Scene().panels.at(0).text;
    const QRgb liveBack = live.Scene().panels.at(0).back;

    Open(o, false);
    Show("tsGraphics");
    // Finds the radio button through the label in TestEntries, whose index is the number in the
    // button's name, so the cases below do not depend on the order of the entries.
    auto entry = [&](const char* name) {
        for (int i = 0; i < int(TframeObjectGraphics::TestEntries().size()); ++i)
            if (QString::fromUtf8(TframeObjectGraphics::TestEntries()[size_t(i)].first) == QString::fromUtf8(name))
                Child<QRadioButton>(QStringLiteral("rbTest%1").arg(i).toLatin1().constData())->click();
    };
    struct Case {
        const char* entry;
        int state;
    };
    // Each choice sets the state of the loaded element, for example 9 for "Alarm max", while the
    // row on the server has to keep the state it had.
    for (const Case& c : {Case{"Alarm max", 9}, Case{"Havárie min", 11}, Case{"Err COMM", 5}}) {
        entry(c.entry);
        EXPECT_EQ(e->OnLineState(), c.state) << c.entry;
        EXPECT_EQ(storedState(), dbState);
    }
    // The customer view's refresh meanwhile shows the test state.
    live.ObjectRefresh();
    EXPECT_NE(live.Scene().panels.at(0).text, liveText);
    CloseEditor();
    // The editor is destroyed as well as closed, so the checks below see the state after it has
    // gone entirely. The tile is not refreshed by the test from here on; its return to the old
    // text and colour must come from the editor giving up the test state.
    FEditor.reset();
    EXPECT_EQ(e->OnLineState(), real);
    EXPECT_EQ(storedState(), dbState);
    EXPECT_EQ(live.Scene().panels.at(0).text, liveText);
    EXPECT_EQ(live.Scene().panels.at(0).back, liveBack);
}

// ---------------------------------------------------------------------------
// "Štítek"

TEST(ObjectSticker, LettersToggle)
{
    struct Case {
        const char* before;
        char letter;
        bool checked;
        const char* after;
    };
    const Case cases[] = {
        {"", 'A', false, "A"},     {"A", 'A', false, "A"},    {"aIA", 'A', true, "I"},
        {"AI", 'I', true, "A"},    {"BCDE", 'C', true, "BDE"}, {"xaAa", 'A', false, "xA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TframeObjectSticker::ToggleLetter(QLatin1String(c.before), QLatin1Char(c.letter), c.checked),
                  QLatin1String(c.after))
            << c.before << " " << c.letter;
}

TEST_P(ObjectTabs, LabelBoxesFollowTheLettersAndThePreviewIsBuiltOnce)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    SetObjectKey(o, "stickerA", QStringLiteral("AI"));
    Open(o, false);
    struct Box {
        const char* name;
        bool checked;
    };
    for (const Box& b : {Box{"cbNameLong", false}, Box{"cbValidation", true}, Box{"cbValidationTo", true},
                         Box{"cbResponsible", true}, Box{"cbRecovery", true}, Box{"cbInvNumber", false}}) {
        EXPECT_EQ(Child<QCheckBox>(b.name)->isChecked(), b.checked) << b.name;
        EXPECT_FALSE(Child<QCheckBox>(b.name)->isEnabled()) << b.name;
    }
    // Leaving the page and coming back must find the preview already made; three visits still
    // count one call of the maker and one preview widget.
    for (int visit = 0; visit < 3; ++visit) {
        Show("tsSticker");
        Show("tsInfo");
    }
    EXPECT_EQ(PreviewsMade, 1);
    EXPECT_EQ(FEditor->findChildren<TqorReportPreview*>().size(), 1);
    auto* preview = FEditor->findChild<TqorReportPreview*>();
    EXPECT_DOUBLE_EQ(preview->Zoom(), 0.79);
    EXPECT_GE(preview->PageCount(), 1);

    FEditor->aEditExecute();
    auto* nameLong = Child<QCheckBox>("cbNameLong");
    ASSERT_TRUE(nameLong->isEnabled());
    auto sticker = [&] { return o->XmlFields()->GetFieldByName(QStringLiteral("stickerA"))->AsString(); };
    // Checking the box takes A out of "AI" and leaves "I". Unchecking puts it back at the end, so
    // the text settles at "IA", and further toggling neither doubles the letter nor moves it
    // again.
    nameLong->setChecked(true);
    EXPECT_EQ(sticker(), QStringLiteral("I"));
    nameLong->setChecked(false);
    nameLong->setChecked(true);
    nameLong->setChecked(false);
    EXPECT_EQ(sticker(), QStringLiteral("IA"));
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_EQ(StoredObjectKey(o, "stickerA"), QStringLiteral("IA"));
    EXPECT_FALSE(nameLong->isEnabled());
    // Unsaved changes go when the editor closes without saving.
    FEditor->aEditExecute();
    Child<QCheckBox>("cbInvNumber")->setChecked(true);
    CloseEditor(mrNo);
    EXPECT_EQ(sticker(), QStringLiteral("IA"));
}

TEST_P(ObjectTabs, PrintedLabelLacksTheLongNameWhenLeftOff)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    const QString longName = o->FieldStr(QStringLiteral("name_long"));
    // An empty name would be contained in every text, and the case without the name could then not
    // be told from the one with it.
    ASSERT_FALSE(longName.isEmpty());
    Open(o);
    Show("tsSticker");
    auto* preview = FEditor->findChild<TqorReportPreview*>();
    ASSERT_NE(preview, nullptr);
    struct Case {
        bool nameLong;
        bool shown;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.nameLong);
        Child<QCheckBox>("cbNameLong")->setChecked(c.nameLong);
        QTest::mouseClick(Child<QPushButton>("btnPrintSticker"), Qt::LeftButton);
        // The label is printed at full size and the preview goes back to its screen zoom: the
        // first value was noted during the print, the second is read after it.
        EXPECT_DOUBLE_EQ(PrintedZoom, 1.0);
        EXPECT_DOUBLE_EQ(preview->Zoom(), 0.79);
        const QString text = PdfText(FDir.filePath(QStringLiteral("label.pdf")));
        ASSERT_FALSE(text.trimmed().isEmpty());
        // The name may be broken over several lines on the label, so runs of white space are
        // reduced to single spaces on both sides before the search.
        EXPECT_EQ(text.simplified().contains(longName.simplified()), c.shown) << text.toStdString();
    }
    EXPECT_EQ(Printed, 2);
}

// ---------------------------------------------------------------------------
// "Dokumenty"

TEST_P(ObjectTabs, DocumentsBoundForTheRuleCustomersOnly)
{
    if (!InstallationReady())
        return;
    TqorObject* o = Object();
    const int own = o->ci.customer_id;
    struct Case {
        int customer;
        bool bound;
    };
    // The administration's rules decide by the object's customer.
    for (const Case& c : {Case{own, false}, Case{144, true}, Case{161, true}, Case{176, false}}) {
        SCOPED_TRACE(c.customer);
        // The customer number is changed only while the editor is being opened and put back
        // straight after, before the page is shown. The expected binding therefore rests on the
        // customer seen at opening, and the rest of the test works with the object's own number
        // again.
        o->ci.customer_id = c.customer;
        Open(o, false);
        o->ci.customer_id = own;
        Show("tsDocuments");
        auto* frame = Child<TframeObjectDocument>("frameObjectDocument");
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->tbDocument->HasDatabase(), c.bound);
        EXPECT_EQ(frame->QorObject(), c.bound ? o : nullptr);
        // An unbound frame is a normal state: for the customers without documents there must be no
        // database and no object, but no error text either.
        EXPECT_TRUE(frame->FError.isEmpty()) << frame->FError.toStdString();
    }
}


}  // namespace
