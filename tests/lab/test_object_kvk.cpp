// The object editor's plan page "Plán KVK" on both engines: the grids built
// from a plan, the document the save writes, point columns added and
// removed, the device checks, and a page never shown that leaves the stored
// plan alone.
#include "object_edit_fixture.h"

#include "lab/fr_object_kvk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The two-argument arg() fills both places in one pass, so a "%1" inside the calibration text
// would not be filled here; callers put their order numbers in before calling. The second text
// lands after the calibration block, as a sibling of it.
QString Doc(const QString& calibration, const QString& rest = QString())
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml><validation/><calibration>%1"
                          "</calibration>%2</xml>")
        .arg(calibration, rest);
}

}  // namespace

// Each test checks InstallationReady() again, because a plain return from SetUp does not keep the
// test body from running. The usual path is SetPlan, Open, ShowPage, aEditExecute, Save, and then
// Stored or StoredPlan to look at the result.
class ObjectKvk : public LabObjectEditFixture {
protected:
    void SetUp() override
    {
        SetUpEditor();
        if (!InstallationReady())
            return;
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsKVK"), MakeObjectKvkPage);
    }
    void TearDown() override
    {
        // The page registration is static and outlives the test, so the empty maker takes this
        // page's maker out again before the next fixture runs.
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsKVK"), {});
        LabObjectEditFixture::TearDown();
    }
    // An object with at least two elements.
    TqorObject* TwoElementObject()
    {
        // Returns the first match from the location's own list, or null when there is none, so
        // callers assert on it before using the two elements.
        for (int i = 0; i < Location()->Objects().Count(); ++i)
            if (Object(i)->ObjectElements.Count() >= 2)
                return Object(i);
        return nullptr;
    }
    QTableWidget* Grid() { return Child<QTableWidget>("grKvkCalibration"); }
    QString Cell(int row, int column)
    {
        // item() is null for a cell that was never filled; such a cell and a blank one both read
        // as an empty text.
        const QTableWidgetItem* it = Grid()->item(row, column);
        return it ? it->text() : QString();
    }
    // Point columns follow the fixed ones, so the count is whatever lies from kcFirstPoint on; a
    // plan without points gives 0.
    int Points() { return Grid()->columnCount() - TfrObjectKvk::kcFirstPoint; }
    // Parses what is stored for the object, not what the grid shows, so a value that never left
    // the page is noticed.
    RKVK Stored(TqorObject* o)
    {
        RKVK plan;
        LoadKvkSettings(plan, StoredPlan(o));
        return plan;
    }
    bool Save()
    {
        return FEditor->aPostExecute();
    }
};

TEST_P(ObjectKvk, GridsFollowThePlan)
{
    if (!InstallationReady()) return;
    TqorObject* o = TwoElementObject();
    ASSERT_NE(o, nullptr);
    const int first = o->ObjectElements.GetItem(0)->ElementOrderNumber();
    const int second = o->ObjectElements.GetItem(1)->ElementOrderNumber();
    struct Case {
        const char* What;
        QString Plan;
        int Columns;
        // Both row lists hold three fixed texts and then one text per point column, so their
        // length must be 3 + Columns: six in the first case, three in the last.
        QStringList FirstRow;   // active, service, interval text, points
        QStringList SecondRow;
    };
    // The widest entry sets the number of point columns: one point and three points give 3, and
    // the shorter row is filled up with blanks. "true" counts as checked as well as "True".
    // Interval "3" reads "1 rok ", with its trailing space, and "x" reads as nothing. The entry
    // with order "abc" belongs to no element, so its point adds no column either.
    const Case cases[] = {
        {"one and three points",
         Doc(QStringLiteral("<calibration oeorder=\"%1\" active=\"true\" interval=\"3\" service=\"8h / 48h\" point0=\"2\"/>"
                            "<calibration oeorder=\"%2\" active=\"False\" interval=\"7\" service=\"\" point0=\"a\" "
                            "point1=\"b\" point2=\"c\"/>")
                 .arg(first)
                 .arg(second)),
         3,
         {"1", "8h / 48h", "1 rok ", "2", "", ""},
         {"0", "", "5 let ", "a", "b", "c"}},
        {"an element the plan does not mention",
         Doc(QStringLiteral("<calibration oeorder=\"%1\" active=\"True\" interval=\"x\" service=\"---\" point0=\"5\" "
                            "point1=\"6\"/>")
                 .arg(first)),
         2,
         {"1", "---", "", "5", "6"},
         {"0", "", "", "", ""}},
        {"an order number that matches nothing",
         Doc(QStringLiteral("<calibration oeorder=\"abc\" active=\"True\" point0=\"5\"/>")),
         0,
         {"0", "", ""},
         {"0", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetPlan(o, c.Plan);
        Open(o);
        ShowPage(FEditor->tsKVK);
        ASSERT_EQ(Points(), c.Columns);
        ASSERT_EQ(Grid()->rowCount(), o->ObjectElements.Count());
        for (const auto& [row, want] : {std::pair{0, c.FirstRow}, std::pair{1, c.SecondRow}}) {
            // The check state becomes "1" or "0" so that it can be compared in one list with the
            // texts.
            QStringList got{QString::number(Grid()->item(row, TfrObjectKvk::kcActive)->checkState() == Qt::Checked),
                            Cell(row, TfrObjectKvk::kcService), Cell(row, TfrObjectKvk::kcInterval)};
            for (int p = 0; p < Points(); ++p)
                got << Cell(row, TfrObjectKvk::kcFirstPoint + p);
            EXPECT_EQ(got, want) << "row " << row;
        }
        EXPECT_EQ(Cell(0, TfrObjectKvk::kcOrder), QString::number(first));
        if (c.Columns)
            EXPECT_EQ(Grid()->columnWidth(Grid()->columnCount() - 1), 100);
    }
}

TEST_P(ObjectKvk, SaveWritesEveryElementAndKeepsColumnNumbers)
{
    if (!InstallationReady()) return;
    TqorObject* o = TwoElementObject();
    ASSERT_NE(o, nullptr);
    const int first = o->ObjectElements.GetItem(0)->ElementOrderNumber();
    // Only the first element gets an entry; the second is left out so that the save has to create
    // one for it.
    SetPlan(o, Doc(QStringLiteral("<calibration oeorder=\"%1\" active=\"True\" interval=\"4\" service=\"2h / npd\" "
                                  "point0=\"1\" point1=\"2\" point2=\"3\"/>")
                       .arg(first)));
    Open(o);
    ShowPage(FEditor->tsKVK);
    FEditor->aEditExecute();
    // The middle point blank: the third keeps its column number.
    Grid()->item(0, TfrObjectKvk::kcFirstPoint + 1)->setText(QStringLiteral("  "));
    ASSERT_TRUE(Save());

    const RKVK plan = Stored(o);
    // One entry per element, although the plan held only one before the save.
    ASSERT_EQ(int(plan.calibration.size()), o->ObjectElements.Count());
    const RKVKCalibration& a = plan.calibration.at(0);
    EXPECT_EQ(a.oeorder, first);
    EXPECT_EQ(a.active, QStringLiteral("True"));
    EXPECT_EQ(a.interval, QStringLiteral("4"));
    EXPECT_EQ(a.service, QStringLiteral("2h / npd"));
    // The raw text is searched because the attribute's name carries the column number: "3" must
    // stay point2 and not move up to point1.
    EXPECT_TRUE(StoredPlan(o).contains(QStringLiteral("point2=\"3\"")));
    EXPECT_FALSE(StoredPlan(o).contains(QStringLiteral("point1=")));
    // The element without an entry: empty texts until the user fills them.
    const RKVKCalibration& b = plan.calibration.at(1);
    EXPECT_EQ(b.oeorder, o->ObjectElements.GetItem(1)->ElementOrderNumber());
    EXPECT_EQ(b.active, QString());
    EXPECT_EQ(b.interval, QString());
    EXPECT_EQ(b.service, QString());
    EXPECT_TRUE(b.Point.isEmpty());
}

TEST_P(ObjectKvk, PointColumnsAddedAndRemoved)
{
    if (!InstallationReady()) return;
    TqorObject* o = TwoElementObject();
    ASSERT_NE(o, nullptr);
    SetPlan(o, Doc(QStringLiteral("<calibration oeorder=\"%1\" active=\"True\" service=\"8h / 24h\" point0=\"1\" "
                                  "point1=\"2\"/><calibration oeorder=\"%2\" active=\"True\" point0=\"x\" point1=\"y\"/>")
                       .arg(o->ObjectElements.GetItem(0)->ElementOrderNumber())
                       .arg(o->ObjectElements.GetItem(1)->ElementOrderNumber())));
    Open(o);
    ShowPage(FEditor->tsKVK);
    auto* add = Child<QPushButton>("btnKvkAddPoint");
    auto* remove = Child<QPushButton>("btnKvkRemovePoint");
    // Browsing: the buttons do nothing.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("btnKvkAddThp")->isEnabled());

    FEditor->aEditExecute();
    // The criterion chosen here is the text a new point gets, but only in rows whose units contain
    // °C; the other rows get a blank cell.
    FEditor->cbCriterion1->setCurrentText(QStringLiteral("4 °C"));
    // Two point columns become three, so the new one stands at kcFirstPoint + 2.
    add->click();
    ASSERT_EQ(Points(), 3);
    for (int row = 0; row < Grid()->rowCount(); ++row) {
        const bool celsius = Cell(row, TfrObjectKvk::kcUnits).contains(QString::fromUtf8("°C"));
        EXPECT_EQ(Cell(row, TfrObjectKvk::kcFirstPoint + 2), celsius ? QStringLiteral("4 °C") : QString()) << row;
        // A service already chosen stays; an empty one gets the default.
        EXPECT_EQ(Cell(row, TfrObjectKvk::kcService),
                  row == 0 ? QStringLiteral("8h / 24h") : QString::fromUtf8("3 dny / 30 dnů"))
            << row;
    }
    // Removal works from the right: 3 columns become 1, and what remains is point0 of each
    // element, "1" and "x".
    remove->click();
    remove->click();
    ASSERT_EQ(Points(), 1);
    ASSERT_TRUE(Save());
    const RKVK plan = Stored(o);
    EXPECT_EQ(plan.calibration.at(0).Point, QStringList{"1"});
    EXPECT_EQ(plan.calibration.at(1).Point, QStringList{"x"});

    FEditor->aEditExecute();
    remove->click();
    // The first click takes the last column away; clearing the messages in between makes sure that
    // the text checked comes from the second click, which finds none left.
    Messages.clear();
    remove->click();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8(" Žádné kalibrační body k smazání ")});
    EXPECT_EQ(Points(), 0);
}

TEST_P(ObjectKvk, DeviceChecksAndValidationsRoundTrip)
{
    if (!InstallationReady()) return;
    TqorObject* o = Object(0);
    SetPlan(o, QString());
    Open(o);
    ShowPage(FEditor->tsKVK);
    FEditor->aEditExecute();
    // The quote, ampersand and angle brackets would break the XML attribute if they were written
    // unescaped, so they must come back unchanged.
    const QString note = QStringLiteral("R\"404 & <ok>");
    Child<QCheckBox>("cbKvkCooling")->setChecked(true);
    Child<QLineEdit>("eKvkCoolingNote")->setText(note + QStringLiteral("-longer than twenty"));
    Child<QCheckBox>("cbKvkBtk")->setChecked(true);
    Child<QLineEdit>("eKvkBtkNote")->setText(QStringLiteral("a&b"));
    Child<QPushButton>("btnKvkAddThp")->click();
    Child<QPushButton>("btnKvkAddThp")->click();
    auto* validation = Child<QTableWidget>("grKvkValidation");
    validation->item(0, TfrObjectKvk::vcPlacement)->setText(QStringLiteral("9 \"rohů\""));
    validation->item(0, TfrObjectKvk::vcActive)->setCheckState(Qt::Unchecked);
    // Removal acts on the current row. Row 1 goes and a fresh one is added, so two rows are left:
    // the edited one with "False" and a new one with its default "True".
    validation->setCurrentCell(1, 0);
    Child<QPushButton>("btnKvkRemoveThp")->click();
    Child<QPushButton>("btnKvkAddThp")->click();
    ASSERT_TRUE(Save());

    const RKVK plan = Stored(o);
    EXPECT_EQ(plan.btk.rch_active, 1);
    // The note has 12 characters and the ending 19, 31 together; the stored one keeps the first
    // 20, which end with the blank after "-longer".
    EXPECT_EQ(plan.btk.rch_note, QString(note + QStringLiteral("-longer than twenty")).left(20));
    EXPECT_EQ(plan.btk.qor_active, 1);
    EXPECT_EQ(plan.btk.qor_note, QStringLiteral("a&b"));
    EXPECT_EQ(plan.btk.tk_active, 0);
    EXPECT_EQ(plan.btk.ca_active, 0);
    // The block and the entry inside it have the same name, and the note is written as the first
    // attribute.
    EXPECT_TRUE(StoredPlan(o).contains(QStringLiteral("<cooling><cooling note=")));
    ASSERT_EQ(plan.validation.size(), 2u);
    EXPECT_EQ(plan.validation.at(0).name, QStringLiteral("THP"));
    EXPECT_EQ(plan.validation.at(0).active, QStringLiteral("False"));
    EXPECT_EQ(plan.validation.at(0).placement, QStringLiteral("9 \"rohů\""));
    EXPECT_EQ(plan.validation.at(1).active, QStringLiteral("True"));

    // Read back by a new editor.
    Open(o);
    ShowPage(FEditor->tsKVK);
    EXPECT_TRUE(Child<QCheckBox>("cbKvkCooling")->isChecked());
    EXPECT_EQ(Child<QLineEdit>("eKvkCoolingNote")->text(), plan.btk.rch_note);
    EXPECT_EQ(Child<QLineEdit>("eKvkBtkNote")->text(), QStringLiteral("a&b"));
    EXPECT_EQ(Child<QTableWidget>("grKvkValidation")->rowCount(), 2);
}

TEST_P(ObjectKvk, PageNeverShownLeavesThePlanAlone)
{
    if (!InstallationReady()) return;
    TqorObject* o = Object(0);
    // The page's own document has no "extra" attribute, so its presence tells whether the plan was
    // rewritten.
    const QString odd = Doc(QStringLiteral("<calibration oeorder=\"1\" active=\"True\" extra=\"kept\"/>"));
    SetPlan(o, odd);
    Open(o);
    FEditor->aEditExecute();
    // The changed name gives the save something to write outside the plan.
    FEditor->eName->setText(QStringLiteral("Jiný název"));
    ASSERT_TRUE(Save());
    EXPECT_EQ(StoredPlan(o), odd);

    // Shown once: the save writes the page's document.
    Open(o);
    ShowPage(FEditor->tsKVK);
    // The page is no longer the current one when the save runs: having been shown once is enough
    // for its document to replace the stored one.
    ShowPage(FEditor->tsInfo);
    FEditor->aEditExecute();
    ASSERT_TRUE(Save());
    EXPECT_NE(StoredPlan(o), odd);
    EXPECT_FALSE(StoredPlan(o).contains(QStringLiteral("extra")));
}

INSTANTIATE_TEST_SUITE_P(Engines, ObjectKvk, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// A picture of the page for a person to look at (run by hand:
// --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Picture*').
TEST_P(ObjectKvk, DISABLED_Picture)
{
    // A true parameter means PostgreSQL, so the picture is made on SQLite only.
    if (!InstallationReady() || GetParam()) return;
    TqorObject* o = TwoElementObject();
    ASSERT_NE(o, nullptr);
    SetPlan(o, Doc(QStringLiteral("<calibration oeorder=\"%1\" active=\"True\" interval=\"3\" service=\"8h / 48h\" "
                                  "point0=\"2 °C\" point1=\"5 °C\" point2=\"8 °C\"/>")
                       .arg(o->ObjectElements.GetItem(0)->ElementOrderNumber()),
                   QStringLiteral("<btk><btk note=\"leden\" active=\"-1\"/></btk><cooling><cooling note=\"R404A\" "
                                  "active=\"-1\"/></cooling>")));
    Open(o);
    FEditor->resize(900, 650);
    FEditor->show();
    ShowPage(FEditor->tsKVK);
    FEditor->aEditExecute();
    Child<QPushButton>("btnKvkAddThp")->click();
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    FEditor->grab().save(QStringLiteral("/tmp/calib_kvk.png"));
}
