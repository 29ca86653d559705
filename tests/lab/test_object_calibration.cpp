// The object editor's page "Kalibrace" on both engines, driven by component
// names: reading formats from the resolutions, the reference standard,
// fixture and method of a point, readings typed and stored with Enter, the
// arrow steps, the manual countdown tick by tick, the computation shown and
// the refusals of bad input.
#include "object_edit_fixture.h"

#include "lab/fr_object_calibration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

// Checks the calibration page, from the plain function that derives a number format to the whole
// page inside the object editor. OpenWithPoint() brings the editor to a current calibration point
// by making a set, an element and a point in that order; the cases then type, click or press keys.
// Input goes from a component to the point record in dmCV, and results are read from that record,
// from the component or from the database. All cases share the global dmCV, so the editor has to
// be gone before the module is freed.
TEST(CalibrationReadingFormat, FromTheResolution)
{
    // Shows the rules by example: comma and point both work as decimal sign, blanks around the
    // number are ignored, and a whole number such as 1 or 10 gives no places. The format holds a
    // part for positive and one for negative numbers, written with a point.
    const struct {
        const char* Resolution;
        const char* Format;
        int Decimals;
    } cases[] = {
        {"1", "0;-0", 0},           {"0,5", "0.0;-0.0", 1},    {"0,01", "0.00;-0.00", 2},
        {" 0,1 ", "0.0;-0.0", 1},   {"0.01", "0.00;-0.00", 2}, {"10", "0;-0", 0},
        {"0,001", "0.000;-0.000", 3},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so a result of 0 proves that the function wrote
        // it.
        int d = -1;
        EXPECT_EQ(TfrObjectCalibration::ReadingFormat(QLatin1String(c.Resolution), d), QLatin1String(c.Format))
            << c.Resolution;
        EXPECT_EQ(d, c.Decimals) << c.Resolution;
    }
}

// Fixture that adds the calibration page to the lab's object editor and hands the calibration
// module to the global dmCV for the length of a test.
class ObjectCalibration : public LabObjectEditFixture {
protected:
    void SetUp() override
    {
        SetUpEditor();
        if (!InstallationReady())
            return;
        // The page works on the program's one module.
        dmCV = Cv.release();
        // Has to come before a test opens the editor. The registration is static and would outlast
        // the test, so TearDown replaces it with an empty one.
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsCalibration"), MakeObjectCalibrationPage);
    }
    void TearDown() override
    {
        TfrmObjectEdit::RegisterPage(QStringLiteral("tsCalibration"), {});
        // The page inside the editor works on dmCV, so the editor is destroyed before the module
        // is freed.
        FEditor.reset();
        FreeDmCV();
        LabObjectEditFixture::TearDown();
    }
    TfrObjectCalibration* Frame() { return ObjectCalibrationFrame(*FEditor); }
    // The demo's first object with a six-digit serial (in the model only).
    TqorObject* LabObject()
    {
        TqorObject* o = Object(0);
        o->qorRecord->FieldByName(QStringLiteral("object_sn"))->SetAsString(QStringLiteral("100011"));
        return o;
    }
    // Opens the editor on an object with one set, element and point.
    void OpenWithPoint()
    {
        TqorObject* o = LabObject();
        Open(o);
        // Showing the page is what ties dmCV to the edited object, as the checks below confirm.
        // Without it the new set would have no object to belong to.
        ShowPage(FEditor->tsCalibration);
        ASSERT_NE(dmCV, nullptr);
        ASSERT_EQ(dmCV->FqorObject, o);
        Child<QPushButton>("btnCalNewSet")->click();
        // Each step needs the current record of the one before: the element goes into the new set
        // and the point into the new element.
        dmCV->AddElement(o->ObjectElements.GetItem(0));
        Child<QPushButton>("btnCalAddPoint")->click();
        ASSERT_GE(dmCV->tbCvElementPoint->RecNo(), 0);
    }
    // Reads a field of the current point as text; a null field comes back as an empty string.
    QString Point(const char* field) { return dmCV->tbCvElementPoint->FieldByName(QLatin1String(field)).AsString(); }
    // Gives the raw value, for dates and for checks that have to tell null from an empty text.
    QVariant PointValue(const char* field) { return dmCV->tbCvElementPoint->FieldByName(QLatin1String(field)).Value(); }
    int DataRows() { return Value(QStringLiteral("SELECT COUNT(*) FROM cv_data")).toInt(); }
    // Setting the text from code does not count as finished editing in Qt, so the signal is sent
    // by hand, as leaving the field or pressing Enter would do.
    void Type(const char* name, const QString& text)
    {
        auto* e = Child<QLineEdit>(name);
        e->setText(text);
        Q_EMIT e->editingFinished();
    }
};

TEST_P(ObjectCalibration, ReadingFormatsFollowTheResolutions)
{
    if (!InstallationReady()) return;
    // Opens the editor without showing the page, so the formats are read before any point can
    // supply a resolution.
    Open(LabObject());
    auto* etalon = Child<TqorCvReadingEdit>("edCalEtalon");
    auto* sensor = Child<TqorCvReadingEdit>("edCalSensor");
    // Before any resolution: two and one places.
    EXPECT_EQ(etalon->DisplayFormat(), QStringLiteral("0.00;-0.00"));
    EXPECT_EQ(sensor->DisplayFormat(), QStringLiteral("0.0;-0.0"));
    ShowPage(FEditor->tsCalibration);
    Child<QPushButton>("btnCalNewSet")->click();
    dmCV->AddElement(Object(0)->ObjectElements.GetItem(0));
    Child<QPushButton>("btnCalAddPoint")->click();
    // A new point's defaults: 0,01 and 0,1.
    EXPECT_EQ(etalon->Decimals(), 2);
    EXPECT_EQ(sensor->Decimals(), 1);
    // Field 5 is the resolution of the standard and field 6 that of the sensor: 1 takes the
    // standard from two places to none, 0,5 leaves the sensor at one.
    Type("edUnc5", QStringLiteral("1"));
    Type("edUnc6", QStringLiteral("0,5"));
    EXPECT_EQ(etalon->DisplayFormat(), QStringLiteral("0;-0"));
    EXPECT_EQ(etalon->Decimals(), 0);
    EXPECT_EQ(sensor->DisplayFormat(), QStringLiteral("0.0;-0.0"));
    EXPECT_EQ(Point("unc_5"), QStringLiteral("1"));
    EXPECT_EQ(Point("unc_6"), QStringLiteral("0,5"));
    etalon->setText(QStringLiteral("20,4"));
    // With no decimal places one step is a whole 1, and the result is shown without places, so
    // 20,4 becomes 21.
    etalon->Step(1);
    EXPECT_EQ(etalon->text(), QStringLiteral("21"));

    // Not a number: refused, the stored value and the format stay.
    Messages.clear();
    // The refused text must leave no trace: one message, the field set back to 0,5, and the same
    // value still in the record and the database.
    Type("edUnc6", QStringLiteral("0,x"));
    EXPECT_EQ(Messages.size(), 1);
    EXPECT_EQ(Point("unc_6"), QStringLiteral("0,5"));
    EXPECT_EQ(Child<QLineEdit>("edUnc6")->text(), QStringLiteral("0,5"));
    EXPECT_EQ(sensor->Decimals(), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT unc_6 FROM cv_element_point")).toString(), QStringLiteral("0,5"));
}

TEST_P(ObjectCalibration, StandardFixtureAndMethodOfThePoint)
{
    if (!InstallationReady()) return;
    // The reference standard is an ordinary row of Object whose columns serve other ends here:
    // criterion1 becomes the range, socket_number the calibration list, monitored_to its validity,
    // regulator unc_1 and difference unc_2.
    Sql(QStringLiteral("UPDATE Object SET criterion1 = '-40..150 °C', socket_number = 'KL-900-0007', "
                       "monitored_to = ?, regulator = '0,04', difference = '0,02' WHERE customer_id = 900 AND "
                       "object_id = 90002"),
        {QDateTime(QDate(2027, 3, 31), QTime(0, 0))});
    // For the fixture, criterion1 is the range again, but regulator goes to unc_3.
    Sql(QStringLiteral("UPDATE Object SET criterion1 = '-20..120 °C', regulator = '0,03' WHERE customer_id = 900 AND "
                       "object_id = 90004"));
    // The lists were loaded before the two updates, so they are filled again, and that before the
    // editor opens, so that the page offers the new values.
    Main->FillUpSystemLists(Conn());
    OpenWithPoint();
    auto* etalon = Child<QComboBox>("cbCalEtalon");
    ASSERT_GE(etalon->count(), 2);
    // Searches by the data behind the entry and not by the visible text; "2" is also what gets
    // stored as etalon_name.
    const int known = etalon->findData(QStringLiteral("2"));
    ASSERT_GE(known, 0);
    // Qt sends this signal for a choice made by the user, not for one made from code, so the test
    // sends it itself.
    Q_EMIT etalon->activated(known);
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
    EXPECT_EQ(Point("etalon_name"), QStringLiteral("2"));
    EXPECT_EQ(Point("etalon_range"), QString::fromUtf8("-40..150 °C"));
    EXPECT_EQ(Point("etalon_ref_number"), QString::fromUtf8("Referenční teploměr Pt100"));
    EXPECT_EQ(Point("etalon_calibration_list_id"), QStringLiteral("KL-900-0007"));
    EXPECT_EQ(PointValue("etalon_list_valid_to").toDate(), QDate(2027, 3, 31));
    EXPECT_EQ(Point("unc_1"), QStringLiteral("0,04"));
    EXPECT_EQ(Point("unc_2"), QStringLiteral("0,02"));
    // The uncertainty also has to appear in its edit field, not only in the record.
    EXPECT_EQ(Child<QLineEdit>("edUnc1")->text(), QStringLiteral("0,04"));

    // A number the list does not have: the standard's fields go.
    etalon->setCurrentText(QStringLiteral("999"));
    Q_EMIT etalon->lineEdit()->editingFinished();
    for (const char* field : {"etalon_name", "etalon_range", "etalon_ref_number", "etalon_calibration_list_id"})
        EXPECT_EQ(Point(field), QString()) << field;
    // The date and the uncertainties have to be null. An old uncertainty left behind would still
    // count in the computation with a standard that is no longer chosen.
    for (const char* field : {"etalon_list_valid_to", "unc_1", "unc_2"})
        EXPECT_TRUE(PointValue(field).isNull()) << field;
    EXPECT_TRUE(Value(QStringLiteral("SELECT unc_1 FROM cv_element_point")).isNull());

    auto* fixture = Child<QComboBox>("cbCalPripravek");
    const int bath = fixture->findData(QString::fromUtf8("Kalibrační lázeň"));
    ASSERT_GE(bath, 0);
    // Choosing the fixture copies three things from its row: name, range and unc_3. The unknown
    // name typed afterwards clears the name and unc_3 again.
    Q_EMIT fixture->activated(bath);
    EXPECT_EQ(Point("preparation_name"), QString::fromUtf8("Kalibrační lázeň"));
    EXPECT_EQ(Point("preparation_range"), QString::fromUtf8("-20..120 °C"));
    EXPECT_EQ(Point("unc_3"), QStringLiteral("0,03"));
    fixture->setCurrentText(QStringLiteral("Neznámý"));
    Q_EMIT fixture->lineEdit()->editingFinished();
    EXPECT_TRUE(PointValue("preparation_name").isNull());
    EXPECT_TRUE(PointValue("unc_3").isNull());

    auto* method = Child<QComboBox>("cbCalMetod");
    // A method works as a pair: the chosen type brings its name along, and a type that is not in
    // the list clears both.
    Q_EMIT method->activated(method->findData(QStringLiteral("KP V01")));
    EXPECT_EQ(Point("metod_type"), QStringLiteral("KP V01"));
    EXPECT_EQ(Point("metod_name"), QString::fromUtf8("Metodika kalibrace vlhkostních snímačů"));
    method->setCurrentText(QStringLiteral("XX"));
    Q_EMIT method->lineEdit()->editingFinished();
    EXPECT_TRUE(PointValue("metod_type").isNull());
    EXPECT_TRUE(PointValue("metod_name").isNull());
}

TEST_P(ObjectCalibration, EnterStoresThePairAndArrowsStep)
{
    if (!InstallationReady()) return;
    OpenWithPoint();
    FEditor->show();
    FEditor->activateWindow();
    // A widget has the focus only in an active window, so without this wait the focus checks below
    // could fail for reasons outside the page.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FEditor.get()));
    auto* etalon = Child<TqorCvReadingEdit>("edCalEtalon");
    auto* sensor = Child<TqorCvReadingEdit>("edCalSensor");
    const int sensorElement = PointValue("sensor_element_id").toInt();

    // Arrows: one unit of the last place either way.
    etalon->setText(QStringLiteral("20,00"));
    // The step comes from the format: two places make it 0,01, so one up gives 20,01 and two down
    // give 19,99. The sensor has one place, and its step from 0 gives -0,1 across zero.
    QTest::keyClick(etalon, Qt::Key_Up);
    EXPECT_EQ(etalon->text(), QStringLiteral("20,01"));
    QTest::keyClick(etalon, Qt::Key_Down);
    QTest::keyClick(etalon, Qt::Key_Down);
    EXPECT_EQ(etalon->text(), QStringLiteral("19,99"));
    sensor->setText(QStringLiteral("0"));
    QTest::keyClick(sensor, Qt::Key_Down);
    EXPECT_EQ(sensor->text(), QStringLiteral("-0,1"));

    // Not numbers: refused, nothing stored.
    etalon->setText(QStringLiteral("abc"));
    // The sensor field holds a valid -0,1 and only the standard's is wrong. Nothing is stored for
    // either, because the readings are kept as a pair.
    QTest::keyClick(sensor, Qt::Key_Return);
    EXPECT_EQ(DataRows(), 0);
    EXPECT_EQ(Messages.size(), 1);

    etalon->setText(QStringLiteral("20,02"));
    etalon->setFocus();
    // Enter in the standard's field only moves on to the sensor. The pair is stored by Enter in
    // the sensor's field, which then hands the focus back for the next pair.
    QTest::keyClick(etalon, Qt::Key_Return);
    EXPECT_TRUE(sensor->hasFocus());
    EXPECT_EQ(DataRows(), 0);
    sensor->setText(QStringLiteral("20,2"));
    QTest::keyClick(sensor, Qt::Key_Return);
    EXPECT_TRUE(etalon->hasFocus());
    QSqlQuery q(Db());
    // Sorting by element puts the sensor's reading first, because the standard's is stored under a
    // higher number.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT element_id, value, calibration_point_id, object_number FROM cv_data "
                                      "ORDER BY element_id")));
    QList<QPair<int, double>> rows;
    while (q.next()) {
        rows.append({q.value(0).toInt(), q.value(1).toDouble()});
        EXPECT_EQ(q.value(2).toInt(), PointValue("calibration_point_id").toInt());
        EXPECT_EQ(q.value(3).toString(), Point("object_number"));
    }
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).first, sensorElement);
    EXPECT_DOUBLE_EQ(rows.at(0).second, 20.2);
    // The standard has no element of its own: its reading goes under the sensor's element number
    // plus 10000, which keeps the two apart within the same point.
    EXPECT_EQ(rows.at(1).first, sensorElement + 10000);
    EXPECT_DOUBLE_EQ(rows.at(1).second, 20.02);
    // One row in each table shows that the module splits the pair again by those numbers.
    EXPECT_EQ(dmCV->tbCvDataEtalon->RecordCount(), 1);
    EXPECT_EQ(dmCV->tbCvDataSensor->RecordCount(), 1);
}

TEST_P(ObjectCalibration, ManualCountdownTickByTick)
{
    if (!InstallationReady()) return;
    OpenWithPoint();
    // Holds the callbacks to be run at the end of each tone, so the test decides when a tone is
    // over.
    QList<std::function<void()>> beeps;
    TfrObjectCalibration* frame = Frame();
    ASSERT_NE(frame, nullptr);
    // Replaces the real sound. The callback is only stored, which leaves the page in the state
    // "tone sounding" until the test calls it.
    frame->Beep = [&](int hz, int ms, std::function<void()> done) {
        EXPECT_EQ(hz, 1000);
        EXPECT_EQ(ms, 1000);
        beeps.append(std::move(done));
    };
    auto* label = Child<QLabel>("lManualCountdown");
    auto* check = Child<QCheckBox>("cbManualReading");
    EXPECT_EQ(label->text(), QStringLiteral("_"));
    check->setChecked(true);
    EXPECT_EQ(label->text(), QStringLiteral("Odečet za: 15"));
    EXPECT_TRUE(frame->tmManual->isActive());
    EXPECT_EQ(frame->tmManual->interval(), 1000);
    // The test calls the ticks itself; no events are processed in between, so the timer adds none.
    // From 15, fourteen ticks lead to 1, and the fifteenth reaches 0 and starts the tone.
    for (int i = 0; i < 14; ++i)
        frame->ManualTick();
    EXPECT_EQ(label->text(), QStringLiteral("Odečet za: 1"));
    EXPECT_TRUE(beeps.isEmpty());
    frame->ManualTick();
    ASSERT_EQ(beeps.size(), 1);
    EXPECT_FALSE(frame->tmManual->isActive());
    // While the tone sounds nothing counts.
    frame->ManualTick();
    EXPECT_EQ(frame->ManualCount(), 0);
    // Takes the stored callback out and runs it: the tone is over, the timer starts again and the
    // next round counts from 29.
    beeps.takeFirst()();
    EXPECT_EQ(label->text(), QStringLiteral("Odečet za: 29"));
    EXPECT_TRUE(frame->tmManual->isActive());
    // Again one tick fewer than the count: 28 ticks lead from 29 to 1 without a tone, the 29th
    // sounds it.
    for (int i = 0; i < 28; ++i)
        frame->ManualTick();
    EXPECT_TRUE(beeps.isEmpty());
    frame->ManualTick();
    EXPECT_EQ(beeps.size(), 1);
    // Unchecked during the tone: it stays stopped.
    check->setChecked(false);
    EXPECT_EQ(label->text(), QStringLiteral("_"));
    // The end of the tone arrives after the box was cleared. The callback has to look at the box,
    // or it would start the countdown again.
    beeps.takeFirst()();
    EXPECT_FALSE(frame->tmManual->isActive());
    EXPECT_EQ(label->text(), QStringLiteral("_"));
}

TEST_P(ObjectCalibration, RecalculateShowsTheWorkedExample)
{
    if (!InstallationReady()) return;
    OpenWithPoint();
    // The fourth field stays blank because the computation fills it in; the test expects 0,04
    // there, which equals the spread of the standard's readings, 20,04 - 20,00.
    const char* unc[] = {"0,04", "0,02", "0,03", "", "0,01", "0,1"};
    for (int i = 0; i < 6; ++i)
        Type(QStringLiteral("edUnc%1").arg(i + 1).toLatin1().constData(), QLatin1String(unc[i]));
    const double e[] = {20.00, 20.02, 20.04, 20.02}, s[] = {20.1, 20.2, 20.2, 20.2};
    // The sensor's reading comes before the standard's in the call. Swapped, the two means and the
    // sign of the error would change places.
    for (int i = 0; i < 4; ++i)
        dmCV->addPoint(QDateTime(QDate(2026, 1, 5), QTime(10, i)), s[i], e[i]);
    Child<QPushButton>("btnCalRecalc")->click();
    EXPECT_EQ(Point("result_etalon"), QStringLiteral("20,02"));
    // The results are rounded to the resolution of each side: the sensor's mean 20,175 becomes
    // 20,2 at one place, while the standard keeps two places with 20,02.
    EXPECT_EQ(Point("result_sensor"), QStringLiteral("20,2"));
    EXPECT_EQ(Point("result_unc"), QStringLiteral("0,2"));
    EXPECT_EQ(Point("result_error"), QStringLiteral("0,2"));
    EXPECT_EQ(Point("unc_4"), QStringLiteral("0,04"));
    EXPECT_EQ(Child<QLineEdit>("edUnc4")->text(), QStringLiteral("0,04"));
    auto* log = Child<QTableWidget>("vgLog");
    const auto number = [](QTableWidget* g, int row) {
        return g->item(row, 0)->text().replace(u',', u'.').toDouble();
    };
    // The numbers fit together: the standard's readings have a standard deviation of 0,01633,
    // divided by the root of 4 and times 1,7 gives uaE 0,01388. ua is the root of uaE² + uaM², uc
    // the root of ua² + ub², and u is twice uc: 2 x 0,08205 = 0,1641.
    const struct {
        const char* Caption;
        double Value;
    } rows[] = {{"Etalon", 20.02}, {"Sensor", 20.175}, {"kuA", 1.7},     {"uaE", 0.01388}, {"uaM", 0.0425},
                {"ua", 0.04471},   {"ub", 0.06880},    {"uc", 0.08205}, {"u", 0.1641}};
    for (int r = 0; r < 9; ++r) {
        EXPECT_EQ(log->verticalHeaderItem(r)->text(), QLatin1String(rows[r].Caption));
        EXPECT_NEAR(number(log, r), rows[r].Value, 5e-5) << rows[r].Caption;
    }
    EXPECT_EQ(log->verticalHeaderItem(9)->text(), QString::fromUtf8("Odchylka etal."));
    // The row for the deviation has its caption but stays blank in this example.
    EXPECT_TRUE(log->item(9, 0)->text().isEmpty());
    auto* squares = Child<QTableWidget>("vguLog");
    EXPECT_NEAR(number(squares, 0), 0.0004, 1e-9);  // (0,04 / 2)²
    EXPECT_EQ(squares->verticalHeaderItem(5)->text(), QStringLiteral("6"));

    // Too few readings: refused, results kept.
    Child<QPushButton>("btnCalNewSet")->click();
    dmCV->AddElement(Object(0)->ObjectElements.GetItem(0));
    Child<QPushButton>("btnCalAddPoint")->click();
    dmCV->addPoint(QDateTime::currentDateTime(), 1, 1);
    dmCV->addPoint(QDateTime::currentDateTime(), 1, 1);
    Messages.clear();
    Child<QPushButton>("btnCalRecalc")->click();
    EXPECT_EQ(Messages, QStringList{QString::fromUtf8(" Nelze spočítat málo měření.")});
    EXPECT_EQ(Point("result_unc"), QString());
}

TEST_P(ObjectCalibration, OverviewButtons)
{
    if (!InstallationReady()) return;
    OpenWithPoint();
    EXPECT_EQ(Point("point_name").isEmpty(), false);
    EXPECT_EQ(dmCV->tbCvElement->RecordCount(), 1);
    // The answer for the next question is laid out before the click; with No the element has to
    // stay, with Yes it goes from the table and the database.
    Answers = {mrNo};
    Child<QPushButton>("btnCalDeleteElement")->click();
    EXPECT_EQ(Messages.last(), QString::fromUtf8(" Opravdu si přejete odstranit tento prvek ?"));
    EXPECT_EQ(dmCV->tbCvElement->RecordCount(), 1);
    Answers = {mrYes};
    Child<QPushButton>("btnCalDeleteElement")->click();
    EXPECT_EQ(dmCV->tbCvElement->RecordCount(), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_element")).toInt(), 0);

    Child<QPushButton>("btnCalActualize")->click();
    EXPECT_EQ(Messages.last(), QStringLiteral("Aktualizace OK"));
    // The object record edited on the page is posted with the object.
    auto* name = Child<QLineEdit>("edCvObject_object_name_long");
    name->setText(QStringLiteral("Podrobný název"));
    // Setting the text from code does not send this signal, which Qt keeps for typing, so it is
    // sent by hand to make the page take the text over.
    Q_EMIT name->textEdited(name->text());
    // The typed name is not in the database yet; it gets there when the object is posted.
    EXPECT_NE(Value(QStringLiteral("SELECT object_name_long FROM cv_object")).toString(), QStringLiteral("Podrobný název"));
    FEditor->aEditExecute();
    // Posting the object also posts the calibration page's own record, so one save covers both.
    ASSERT_TRUE(FEditor->aPostExecute());
    EXPECT_EQ(Value(QStringLiteral("SELECT object_name_long FROM cv_object")).toString(), QStringLiteral("Podrobný název"));
}

// Pictures for a person to look at (run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Picture*').
TEST_P(ObjectCalibration, DISABLED_Picture)
{
    // Stops for the parameter true, which is PostgreSQL, so the pictures are taken once, with
    // SQLite.
    if (!InstallationReady() || GetParam()) return;
    OpenWithPoint();
    FEditor->show();
    const char* unc[] = {"0,04", "0,02", "0,03", "", "0,01", "0,1"};
    for (int i = 0; i < 6; ++i)
        Type(QStringLiteral("edUnc%1").arg(i + 1).toLatin1().constData(), QLatin1String(unc[i]));
    const double e[] = {20.00, 20.02, 20.04, 20.02}, s[] = {20.1, 20.2, 20.2, 20.2};
    for (int i = 0; i < 4; ++i)
        dmCV->addPoint(QDateTime(QDate(2026, 1, 5), QTime(10, i)), s[i], e[i]);
    Child<QPushButton>("btnCalRecalc")->click();
    Child<QTabWidget>("pcCalibration")->setCurrentIndex(1);
    Child<QTabWidget>("pcCalDetail")->setCurrentIndex(1);
    // Starts the countdown so that the picture shows its label at work.
    Child<QCheckBox>("cbManualReading")->setChecked(true);
    QCoreApplication::processEvents();
    FEditor->grab().save(QStringLiteral("/tmp/calib_calibration.png"));
    Child<QTabWidget>("pcCalibration")->setCurrentIndex(0);
    // The tab was switched after the first picture, so the page has to be painted again before the
    // second.
    QCoreApplication::processEvents();
    FEditor->grab().save(QStringLiteral("/tmp/calib_calibration_overview.png"));
}

// Runs each TEST_P of the fixture twice, with false for SQLite and true for PostgreSQL; the
// function puts the engine's name into the test name, so a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Engines, ObjectCalibration, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });
