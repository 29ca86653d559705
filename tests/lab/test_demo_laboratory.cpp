// The demo installation with the laboratory connected, on both engines: the
// validation source (object 1 of customer 900) is there for the running
// program, beside the demo customer and over the same database, and the
// samples it writes for a validation import and place without a fault; a
// PostgreSQL demo gives the measured-data picker its measurements.
#include "../fixtures/demo_installation.h"

#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_object.h"
#include "lab/fm_cvlab_getdata.h"
#include "lab/u_lab_rules.h"
#include "lab/u_sensor_places.h"
#include "lab/u_validation_data.h"
#include "views/chart/u_chart.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>

#include <pugixml.hpp>

#include <cmath>

namespace {

// SetUp builds a demo installation with the laboratory option on, for SQLite or PostgreSQL by the
// test parameter. The tests then follow the validation data from three sides: the customer tree,
// the sample files put through the import parser, and the measurements read through the picker.
class DemoLaboratory : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_demo_lab"), [](TqorDemoOptions& o) { o.Laboratory = true; });
    }
    void TearDown() override { TearDownInstallation(); }

    // A file that can't be opened gives an empty array, so the missing sample shows up as a failed
    // row count or a null picture.
    QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_P(DemoLaboratory, TheValidationSourceIsConnectedBesideTheDemoCustomer)
{
    if (!InstallationReady())
        return;
    // The demo customer stays the first one, with its own objects only.
    ASSERT_EQ(Customer()->ci.customer_id, 1);
    // The exact count of 40 would rise if objects of the laboratory customer were mixed into the
    // demo customer.
    EXPECT_EQ(Customer()->Objects.Count(), 40);
    TqorCustomer* lab = Customers().GetCustomerById(TqorLabRules::ValidationSourceCustomer);
    ASSERT_NE(lab, nullptr);
    // Both customers name the same database, so they have to be kept apart by their rows.
    EXPECT_EQ(lab->ci.database_name, Customer()->ci.database_name);
    EXPECT_EQ(lab->Objects.Count(), 5);
    // The object is searched by its number as trimmed text, since the field is a string and the
    // constant a number. The pointer stays null if nothing matches, which the ASSERT after the
    // loop catches before it is used.
    TqorObject* source = nullptr;
    for (TqorObject* o : lab->Objects.Items())
        if (o->FieldStr(QStringLiteral("number")).trimmed() == QString::number(TqorLabRules::ValidationSourceObject))
            source = o;
    ASSERT_NE(source, nullptr);
    const QVector<TqorChartElement> sensors = ChartElementsOf(*source);
    ASSERT_EQ(sensors.size(), 16);
    // Order numbers count from 1, while names use the hexadecimal index from 0: the first sensor
    // is A0, the eleventh AA and the last AF.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(sensors[i].OrderNumber, i + 1);
        EXPECT_EQ(sensors[i].ShowType, 1) << "sensor " << i << " is a temperature";
        EXPECT_EQ(sensors[i].Name, QStringLiteral("A%1").arg(QString::number(i, 16).toUpper()));
    }
    // The laboratory's location holds nothing of the demo customer.
    for (const auto& l : lab->Locations)
        for (const auto& o : l->Objects())
            EXPECT_TRUE(o->FieldStr(QStringLiteral("object_sn")).startsWith(QStringLiteral("900")));
}

TEST_P(DemoLaboratory, TheSamplesImportAsSixteenSensorsAndFitThePicture)
{
    if (!InstallationReady())
        return;
    const QString folder = FDir.filePath(QStringLiteral("validace"));
    // The builder runs with default options here, because writing the samples needs just the
    // target folder.
    TqorDemoBuilder builder{TqorDemoOptions{}};
    ASSERT_NO_THROW(builder.WriteValidationSamples(folder));

    const QString file = QDir(folder).filePath(QLatin1String(kDemoValidationFile));
    ASSERT_TRUE(ValIsDmFileName(file));
    const RValImport data = ValParseDm(ValSplitLines(Read(file)));
    EXPECT_TRUE(data.Errors.isEmpty()) << data.Errors.join(u'\n').toStdString();
    // 4 × 60 intervals of a minute have 241 end points. The ASSERT also protects front() and
    // back() below from an empty list.
    ASSERT_EQ(data.Rows.size(), 241u);  // four hours a minute apart, both ends
    // Record numbers must run from 1 without gaps and each time must be 60 seconds after the one
    // before, so a dropped or doubled line is found by its index.
    for (size_t k = 0; k < data.Rows.size(); ++k) {
        const RValRow& r = data.Rows[k];
        EXPECT_EQ(r.RecNo, qint64(k + 1));
        if (k > 0)
            EXPECT_EQ(data.Rows[k - 1].Time.secsTo(r.Time), 60) << "line " << k;
        for (int i = 0; i < kValSensors; ++i)
            ASSERT_TRUE(std::isfinite(r.P[i]) && r.P[i] != -99) << "line " << k << " sensor " << i;
    }
    // From room temperature down into a fridge's band, every sensor.
    for (int i = 0; i < kValSensors; ++i) {
        EXPECT_GT(data.Rows.front().P[i], 18.0) << i;
        EXPECT_GT(data.Rows.back().P[i], 2.0) << i;
        EXPECT_LT(data.Rows.back().P[i], 8.0) << i;
    }

    const QImage picture = QImage::fromData(Read(QDir(folder).filePath(QLatin1String(kDemoValidationPictureFile))), "BMP");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(TSensorPlaces::kPictureWidth, TSensorPlaces::kPictureHeight));
    EXPECT_NE(picture.pixel(200, 150), picture.pixel(62, 150)) << "a drawn plan, not a blank";
}

TEST_P(DemoLaboratory, ThePickerOfAPostgreSqlDemoListsTheObjectsMeasurements)
{
    // The parameter is true for PostgreSQL. The SQLite run ends here and passes without checking
    // anything.
    if (!InstallationReady() || !GetParam())
        return;
    // The picker's settings as the configuration gives them.
    pugi::xml_document doc;
    // pugixml takes a narrow path here, so the file name is converted to the encoding of the file
    // system.
    ASSERT_TRUE(doc.load_file(QFile::encodeName(FConfig->FileName()).constData()));
    // In pugixml a missing node or attribute reads as an empty value, so an absent setting becomes
    // an empty string, and 0 after toInt().
    const auto setting = [&](const char* key) {
        return QString::fromUtf8(doc.child("xml").child("application").child(key).attribute("value").value());
    };
    RLabDbSettings s;
    s.Host = setting("CvLabHost");
    s.Database = setting("CvLabDatabase");
    s.User = setting("CvLabUser");
    s.Password = setting("CvLabPassword");
    s.LocalPort = setting("CvLabLocalPort").toInt();
    s.RemotePort = setting("CvLabRemotePort").toInt();
    // The picker is pointed at the demo's own database, which holds the measurements next to
    // everything else.
    EXPECT_EQ(s.Database, Ci().database_name);
    TfmCVLAB_GetData picker(nullptr, s);
    QStringList messages;
    picker.ShowMessage = [&](const QString& t) { messages << t; };
    picker.Resolve = [](const QString&) { return QStringLiteral("10.0.0.1"); };
    picker.Init(QStringLiteral("100001"));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ASSERT_EQ(picker.qData->RecordCount(), 2);
    // The current row after Init is the first one listed, and it is the measurement not yet
    // processed.
    EXPECT_TRUE(picker.qData->FieldByName(QStringLiteral("processed_at")).IsNull()) << "the newest first";
    // Line ends in toPlainText() are single newlines, so splitting there gives the parser its
    // lines. The same 241 rows as in the sample file are expected.
    const RValImport data = ValParseDm(picker.memData->toPlainText().split(u'\n'));
    EXPECT_TRUE(data.Errors.isEmpty());
    EXPECT_EQ(data.Rows.size(), 241u);
}

// The name generator turns the bool into a readable suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, DemoLaboratory, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
