// The laboratory data module over the demo installation on both engines:
// numbered records, the chains of each binding mode, validation charts and
// the computation written back into a point.
#include "lab_fixture.h"

#include "lab/u_cv_numbers.h"

#include <cfenv>

// Drives the data module directly, without its windows. A test binds either an object with
// SetObject or a customer with SetCustomer, creates records through the module, and then checks
// both the bound data sets and, through Value(), the stored tables. The fixture collects the
// module's messages, so a refusal can be checked by its wording.
class DmCv : public LabFixture {
protected:
    void SetUp() override { SetUpLab(); }
};

TEST_P(DmCv, SetObjectRefusesSerialsThatAreNotSixCharacters)
{
    if (!InstallationReady()) return;
    // Five and seven characters are the nearest lengths on either side of the valid six.
    for (const char* sn : {"12345", "1234567"}) {
        // Cleared in each round so that the count of 1 refers to this serial alone.
        Messages.clear();
        EXPECT_FALSE(Cv->SetObject(ObjectWithSn(0, QLatin1String(sn))));
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_EQ(Messages.first(), QStringLiteral("Object sn: \"%1\"  není platné šestimístné číslo, nelze pokračovat")
                                        .arg(QLatin1String(sn)));
        // A refused serial leaves no object bound, and so creating a set must be refused as well.
        EXPECT_EQ(Cv->FqorObject, nullptr);
        EXPECT_FALSE(Cv->CreateCalibrationSet(0));
    }
}

TEST_P(DmCv, EveryDemoObjectBindsAsItIs)
{
    if (!InstallationReady()) return;
    // The demo installation's own serials, unchanged: each one opens its
    // calibration records.
    ASSERT_GT(Customer()->Objects.Count(), 0);
    for (int i = 0; i < Customer()->Objects.Count(); ++i) {
        // The same module is bound to one object after another without being reset, so the loop
        // also covers switching from object to object.
        TqorObject* o = Customer()->Objects.GetItem(i);
        EXPECT_TRUE(Cv->SetObject(o)) << o->FieldStr(QStringLiteral("object_sn")).toStdString();
        EXPECT_EQ(Cv->FqorObject, o);
    }
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'|').toStdString();
}

TEST_P(DmCv, ProtocolOfTheBoundCustomer)
{
    if (!InstallationReady()) return;
    // No customer has been bound yet; the protocol number and its prefilled texts depend on one.
    EXPECT_FALSE(Cv->AddProcotol());
    EXPECT_EQ(Messages.value(0), QStringLiteral("Není přiřazen zákazník, nelze založit protokol"));
    Cv->SetCustomer(Customer());
    ASSERT_TRUE(Cv->AddProcotol());
    // Two protocols are added so that the number is seen to count up. The middle part is the
    // customer id in three digits: customer 1 gives KL-001-0001 and then KL-001-0002.
    ASSERT_TRUE(Cv->AddProcotol());
    EXPECT_EQ(Str(Cv->tbCvProtocol, "protocol_number"), QStringLiteral("KL-001-0002"));
    // These fields were filled by AddProcotol itself; the test enters nothing.
    EXPECT_EQ(Str(Cv->tbCvProtocol, "main_table_header"), QStringLiteral("Měřidlo"));
    EXPECT_EQ(Str(Cv->tbCvProtocol, "measured_by"), QStringLiteral("Ing. Jana Zkušební"));
    EXPECT_EQ(Str(Cv->tbCvProtocol, "validator_function"), QStringLiteral("vedoucí laboratoře"));
    EXPECT_EQ(Str(Cv->tbCvProtocol, "object_number"), QStringLiteral("001"));
    EXPECT_EQ(Str(Cv->tbCvProtocol, "customer_name"), Customer()->FieldStr(QStringLiteral("name")));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_protocol WHERE customer_id = 1")).toInt(), 2);
}

TEST_P(DmCv, SetsElementsPointsAndReadings)
{
    if (!InstallationReady()) return;
    TqorObject* o = ObjectWithSn(0, QStringLiteral("654321"));
    // A blank criterion takes away the text that a new point would get its name from, which
    // prepares the check of the fallback name further down.
    o->qorRecord->FieldByName(QStringLiteral("criterion1"))->SetAsString(QStringLiteral("  "));
    ASSERT_TRUE(Cv->SetObject(o));
    // The object gets its cv_object row once.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_object WHERE object_number = '654321'")).toInt(), 1);
    ASSERT_TRUE(Cv->CreateCalibrationSet(0));
    // The argument is stored as kvk_id. The new set becomes the current one and has number 2
    // within the object.
    ASSERT_TRUE(Cv->CreateCalibrationSet(17));
    EXPECT_EQ(Cv->tbCvSet->FieldByName(QStringLiteral("cv_set_id")).AsInteger(), 2);
    EXPECT_EQ(Cv->tbCvSet->FieldByName(QStringLiteral("kvk_id")).AsInteger(), 17);
    TqorObjectElement* oe = o->ObjectElements.GetItem(0);
    // The element goes into the current set, which is the second one.
    Cv->AddElement(oe);
    const int elementId = oe->FieldInt(QStringLiteral("objectelement_id"));
    EXPECT_EQ(Cv->tbCvElement->FieldByName(QStringLiteral("element_id")).AsInteger(), elementId);
    EXPECT_EQ(Str(Cv->tbCvElement, "sensor_resolution"), QStringLiteral("0,1"));
    // An empty name asks the module to choose one: it turns to criterion1, and as that holds just
    // spaces, the point is called "BOD". The second point keeps the name it is given.
    ASSERT_TRUE(Cv->AddElementPoint(QString()));
    ASSERT_TRUE(Cv->AddElementPoint(QStringLiteral("-20 °C")));
    EXPECT_EQ(Cv->tbCvElementPoint->RecordCount(), 2);
    // Adding leaves the cursor on the new point, so the test moves back to the first one before
    // reading its fields and giving it a reading.
    Cv->tbCvElementPoint->First();
    EXPECT_EQ(Str(Cv->tbCvElementPoint, "point_name"), QStringLiteral("BOD"));  // blank criterion1
    // The reference element's id is derived from the element's own by adding 10000, so element 7
    // would get 10007.
    EXPECT_EQ(Cv->tbCvElementPoint->FieldByName(QStringLiteral("etalon_element_id")).AsInteger(), elementId + 10000);
    EXPECT_EQ(Str(Cv->tbCvElementPoint, "metod_type"), QStringLiteral("KP T01"));
    EXPECT_EQ(Str(Cv->tbCvElementPoint, "unc_5"), QStringLiteral("0,01"));
    EXPECT_TRUE(Cv->tbCvElementPoint->FieldByName(QStringLiteral("unc_resolution")).AsBoolean());
    // One call writes two rows: the second argument goes to the sensor's readings and the third to
    // the reference's, under the same point.
    Cv->addPoint(QDateTime(QDate(2026, 1, 5), QTime(10, 0)), 20.1, 20.0);
    EXPECT_EQ(Cv->tbCvDataSensor->RecordCount(), 1);
    EXPECT_EQ(Cv->tbCvDataEtalon->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(Cv->tbCvDataEtalon->FieldByName(QStringLiteral("value")).AsFloat(), 20.0);
    // The move to the second point must refilter both reading tables. It has no readings, so 0 is
    // expected although the first point has one.
    Cv->tbCvElementPoint->Next();
    EXPECT_EQ(Cv->tbCvDataSensor->RecordCount(), 0);  // readings follow their point
    // The current set held a single element, so none is left after the delete.
    Cv->DeleteElement();
    EXPECT_EQ(Cv->tbCvElement->RecordCount(), 0);
}

TEST_P(DmCv, CalcWritesThePointOrNothing)
{
    if (!InstallationReady()) return;
    CalibratedPoint(ObjectWithSn(0, QStringLiteral("654321")), QStringLiteral("20 °C"));
    // A known rounding mode is set first, so that the check after Calc shows the caller's mode is
    // left as it was.
    std::fesetround(FE_TONEAREST);
    RCvCalcDetail detail;
    ASSERT_TRUE(Cv->Calc(&detail));
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // The detail holds the unrounded value, while the table stores text with one decimal and a
    // comma: 0.1641 is kept as "0,2".
    EXPECT_NEAR(detail.u, 0.1641, 5e-5);
    // The placeholder is the column name, so one query serves all the result fields. It reads the
    // stored row and not the data set.
    const QString sql = QStringLiteral("SELECT %1 FROM cv_element_point WHERE object_number = '654321'");
    EXPECT_EQ(Value(sql.arg(QStringLiteral("result_unc"))).toString(), QStringLiteral("0,2"));
    EXPECT_EQ(Value(sql.arg(QStringLiteral("result_error"))).toString(), QStringLiteral("0,2"));
    EXPECT_EQ(Value(sql.arg(QStringLiteral("unc_4"))).toString(), QStringLiteral("0,04"));

    // A typo in an input refuses by name; the stored results stay as they were.
    Cv->tbCvElementPoint->Edit();
    // The letter o stands where a zero belongs. The field is text, so the typo can be posted, and
    // it is up to Calc to refuse it.
    Cv->tbCvElementPoint->FieldByName(QStringLiteral("unc_2")).SetAsString(QStringLiteral("0,o2"));
    // Another input changes along with the typo, so a calculation that went ahead in spite of it
    // would work from different values than before.
    Cv->tbCvElementPoint->FieldByName(QStringLiteral("unc_resolution")).SetAsBoolean(false);
    Cv->tbCvElementPoint->Post();
    EXPECT_FALSE(Cv->Calc());
    EXPECT_TRUE(Messages.last().contains(QStringLiteral("unc_2")));
    EXPECT_EQ(Value(sql.arg(QStringLiteral("result_unc"))).toString(), QStringLiteral("0,2"));
}

TEST_P(DmCv, ValidationNumbersAcrossObjects)
{
    if (!InstallationReady()) return;
    ASSERT_TRUE(Cv->SetObject(ObjectWithSn(0, QStringLiteral("123456"))));
    ASSERT_TRUE(Cv->CreateValidationSet());
    // The middle part comes from the first three characters of the serial: 123456 gives KP-123.
    EXPECT_EQ(Str(Cv->tbCvValidation, "protocol_number"), QStringLiteral("KP-123-0001"));
    // A different object whose serial also begins with 123. The protocol number is shared by that
    // prefix and goes on to 0002, while set_id counts within the object and starts again at 1.
    ASSERT_TRUE(Cv->SetObject(ObjectWithSn(1, QStringLiteral("123999"))));
    ASSERT_TRUE(Cv->CreateValidationSet());
    EXPECT_EQ(Str(Cv->tbCvValidation, "protocol_number"), QStringLiteral("KP-123-0002"));
    EXPECT_EQ(Cv->tbCvValidation->FieldByName(QStringLiteral("set_id")).AsInteger(), 1);
    // Object mode shows the bound object's rows only.
    EXPECT_EQ(Cv->tbCvValidation->RecordCount(), 1);
    EXPECT_EQ(Cv->tbCvObject->RecordCount(), 1);
    EXPECT_EQ(Str(Cv->tbCvObject, "object_number"), QStringLiteral("123999"));
}

TEST_P(DmCv, CustomerModeWalksProtocolLinkSetPointReadings)
{
    if (!InstallationReady()) return;
    // The set is made while the object is bound; the switch to the customer follows, and the same
    // data sets are then reached through the protocol.
    CalibratedPoint(ObjectWithSn(0, QStringLiteral("654321")), QStringLiteral("20 °C"));
    Cv->SetCustomer(Customer());
    ASSERT_TRUE(Cv->AddProcotol());
    // The set belongs to no protocol yet, so it is on the list of those that can be assigned.
    EXPECT_EQ(Cv->qSetNotAssigned->RecordCount(), 1);
    Cv->CalibrationToProtocol();
    EXPECT_EQ(Cv->qSetNotAssigned->RecordCount(), 0);
    ASSERT_EQ(Cv->tbCvProtocolLink->RecordCount(), 1);
    // The object is now found from the link row, so this data set follows the protocol instead of
    // a bound object.
    EXPECT_EQ(Str(Cv->tbCvObject, "object_number"), QStringLiteral("654321"));
    ASSERT_EQ(Cv->tbCvElement->RecordCount(), 1);
    ASSERT_EQ(Cv->tbCvElementPoint->RecordCount(), 1);
    // CalibratedPoint gave the point four pairs of readings, one of each pair in either table.
    EXPECT_EQ(Cv->tbCvDataSensor->RecordCount(), 4);
    EXPECT_EQ(Cv->tbCvDataEtalon->RecordCount(), 4);
    // This removes the link and not the calibration: the set goes back to the unassigned list,
    // from where AllCalibrationToProtocol can take it again.
    Cv->CalibrationDeleteFromProtocol();
    EXPECT_EQ(Cv->tbCvProtocolLink->RecordCount(), 0);
    EXPECT_EQ(Cv->qSetNotAssigned->RecordCount(), 1);
    Cv->AllCalibrationToProtocol();
    EXPECT_EQ(Cv->tbCvProtocolLink->RecordCount(), 1);
}

TEST_P(DmCv, ValidationChartsFromImportedRows)
{
    if (!InstallationReady()) return;
    ASSERT_TRUE(Cv->SetObject(ObjectWithSn(0, QStringLiteral("123456"))));
    ASSERT_TRUE(Cv->CreateValidationSet());
    // An in-memory data set takes the place of the imported table. Its fields have to be defined
    // before CreateDataSet opens it for rows.
    TqorDataSet src;
    src.AddFieldDef(QStringLiteral("time"), ftDateTime);
    for (int i = 0; i < 16; ++i)
        src.AddFieldDef(QStringLiteral("p%1").arg(i), ftFloat);
    src.CreateDataSet();
    const QDateTime t0(QDate(2026, 2, 1), QTime(8, 0));
    for (int r = 0; r < 5; ++r) {
        src.Append();
        src.FieldByName(QStringLiteral("time")).SetAsDateTime(t0.addSecs(60 * r));
        // The value tells where it came from: the whole part is the sensor and the tenths are the
        // row, so 3.1 is sensor 3 in row 1.
        for (int i = 0; i < 16; ++i)
            src.FieldByName(QStringLiteral("p%1").arg(i)).SetAsFloat(i + r / 10.0);
        src.Post();
    }
    // The position in the list is the target column and the number is the source sensor, so p0
    // takes sensor 3 and p3 takes sensor 0, while sensors from 4 on stay in place.
    const QString swap = QStringLiteral("3;2;1;0;4;5;6;7;8;9;10;11;12;13;14;15;");
    // Rows 1..3 of the window, sensor 5 ("5") and 10 ("A") hidden.
    EXPECT_EQ(Cv->CreateValidationChart(&src, t0.addSecs(60), t0.addSecs(180), QStringLiteral("5A"), swap), 3);
    // Ordered by time, the first row is row 1 of the source, which is why the expected values
    // below end in .1.
    const QString data = QStringLiteral("SELECT %1 FROM cv_validation_chart_data WHERE object_number = '123456' "
                                        "AND chart_id = 1 ORDER BY time_datalogger");
    EXPECT_DOUBLE_EQ(Value(data.arg(QStringLiteral("p0"))).toDouble(), 3.1);
    EXPECT_DOUBLE_EQ(Value(data.arg(QStringLiteral("p3"))).toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(Value(data.arg(QStringLiteral("p1"))).toDouble(), 2.1);
    // A hidden sensor is stored as NULL, so it can't be mistaken for a measured zero.
    EXPECT_TRUE(Value(data.arg(QStringLiteral("p5"))).isNull());
    EXPECT_TRUE(Value(data.arg(QStringLiteral("p10"))).isNull());
    EXPECT_DOUBLE_EQ(Value(data.arg(QStringLiteral("p15"))).toDouble(), 15.1);
    const QString chart = QStringLiteral("SELECT %1 FROM cv_validation_chart WHERE object_number = '123456' AND chart_id = %2");
    EXPECT_EQ(Value(chart.arg(QStringLiteral("chart_name")).arg(1)).toString(), QStringLiteral("Graf 1"));
    EXPECT_EQ(Value(chart.arg(QStringLiteral("value_min_time")).arg(1)).toDateTime(), t0.addSecs(60));

    // Nothing inside the window: no rows, the window kept.
    const QDateTime later = t0.addDays(1);
    // An empty window is not an error: the result is 0, and chart 2 is still created with the
    // requested start time.
    EXPECT_EQ(Cv->CreateValidationChart(&src, later, later.addSecs(600), QString(), swap), 0);
    EXPECT_EQ(Value(chart.arg(QStringLiteral("value_min_time")).arg(2)).toDateTime(), later);

    // A failure on the way leaves neither the chart nor any of its rows.
    if (GetParam())
        Sql(QStringLiteral("ALTER TABLE cv_validation_chart ADD CONSTRAINT no_more_charts CHECK (chart_id < 3)"));
    else
        Sql(QStringLiteral("CREATE TRIGGER no_more_charts BEFORE INSERT ON cv_validation_chart WHEN NEW.chart_id >= 3 "
                           "BEGIN SELECT RAISE(ABORT, 'no more charts'); END"));
    // The database now accepts charts 1 and 2 and refuses 3. The window covers all five source
    // rows, so data rows could have been left behind if the chart and its rows were not undone
    // together. The result -2 can't be confused with a row count.
    EXPECT_EQ(Cv->CreateValidationChart(&src, t0, t0.addSecs(600), QString(), swap), -2);
    EXPECT_TRUE(Messages.last().startsWith(QStringLiteral("Graf nelze vytvořit")));
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_validation_chart_data WHERE chart_id = 3")).toInt(), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM cv_validation_chart WHERE chart_id = 3")).toInt(), 0);
}

TEST_P(DmCv, PredefinedTextsByBoundType)
{
    if (!InstallationReady()) return;
    // Two texts of different types are stored, so that choosing one type has something to leave
    // out.
    ASSERT_TRUE(Cv->SetPredefinedText(QStringLiteral("ZAVER"), QStringLiteral("Vyhovuje"), QStringLiteral("Prostor vyhovuje.")));
    ASSERT_TRUE(Cv->SetPredefinedText(QStringLiteral("PLAN"), QStringLiteral("Plán"), QStringLiteral("Měření 24 h.")));
    // A type with a quote is a value, never SQL text.
    Cv->SetTextType(QStringLiteral("ZAVER' OR '1'='1"));
    EXPECT_EQ(Cv->tbValidationText->RecordCount(), 0);
    // Stands in for the window where the user picks a text and takes the current row. It is called
    // after the list has been narrowed to the requested type, so that row is the one stored for
    // ZAVER.
    Cv->PickPredefinedText = [](TdmCV& dm) -> std::optional<QString> {
        return dm.tbValidationText->FieldByName(QStringLiteral("validation_text")).AsString();
    };
    EXPECT_EQ(Cv->GetPredefinedText(QStringLiteral("ZAVER")), QStringLiteral("Prostor vyhovuje."));
    EXPECT_EQ(Cv->tbValidationText->RecordCount(), 1);
    // The new row is given no type here. It takes the one the list is currently bound to, which is
    // why the count for ZAVER rises to 2.
    Cv->tbValidationText->Append();
    Cv->tbValidationText->FieldByName(QStringLiteral("validation_text")).SetAsString(QStringLiteral("x"));
    Cv->tbValidationText->Post();
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM ValidationText WHERE text_type = 'ZAVER'")).toInt(), 2);
    // A cancelled choice comes back as an empty string, even though a text of this type exists.
    Cv->PickPredefinedText = [](TdmCV&) -> std::optional<QString> { return std::nullopt; };
    EXPECT_EQ(Cv->GetPredefinedText(QStringLiteral("PLAN")), QString());
}

LAB_ENGINES(DmCv);
