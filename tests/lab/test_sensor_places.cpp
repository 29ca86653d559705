// Sensor markers on the validation picture over a validation row on both
// engines: keys by label, the parking places of each operation, a drop
// writing its key and a right click emptying it, presets keeping parked
// markers parked, and the markers burnt into the printed picture.
#include "val_fixture.h"

#include "core/rows/u_qor_xml.h"
#include "lab/u_sensor_places.h"

#include <QBuffer>
#include <QLabel>
#include <QTest>

class SensorPlaces : public ValFixture {
protected:
    void SetUp() override
    {
        SetUpVal();
        if (!InstallationReady())
            return;
        Box = std::make_unique<QWidget>();
        Box->resize(520, 520);
        Picture = new QLabel(Box.get());
        Places = new TSensorPlaces(Box.get(), Picture, Cv.get());
    }
    void TearDown() override
    {
        Box.reset();
        ValFixture::TearDown();
    }
    QString Key(const QString& key) { return Cv->FValXmlCfg->FieldByName(key)->AsString(); }
    QString StoredXml() { return Value(QStringLiteral("SELECT xmlcfg FROM cv_validation WHERE set_id = ?"), {SetId}).toString(); }
    void PostRow() { Cv->tbCvValidation->Post(); }
    std::unique_ptr<QWidget> Box;
    QLabel* Picture = nullptr;
    TSensorPlaces* Places = nullptr;
};

TEST_P(SensorPlaces, KeysLoadByLabelAndParkOtherwise)
{
    if (!InstallationReady()) return;
    // Created markers: the second eight park higher than after a load.
    EXPECT_EQ(Places->FShapes[17]->pos(), QPoint(450, 40));
    EXPECT_EQ(Places->FShapes[3]->FText, QStringLiteral("A3"));
    EXPECT_EQ(Places->FShapes[10]->FText, QStringLiteral("AA"));
    EXPECT_EQ(Places->FShapes[23]->FText, QStringLiteral("A17"));
    // An empty xmlcfg parks every marker without error.
    Places->Load();
    for (int i = 0; i < 24; ++i) {
        EXPECT_FALSE(Places->FShapes[size_t(i)]->FUsed) << i;
        EXPECT_EQ(Places->FShapes[size_t(i)]->pos(), TSensorPlaces::SensorParking(i, false)) << i;
    }
    EXPECT_EQ(Places->FShapes[17]->pos(), QPoint(450, 60));
    const struct {
        int i;
        const char* value;
        bool used;
        QPoint pos;
    } cases[] = {
        {3, "A3=155,240", true, {155, 240}},
        {4, "A3=155,240", false, {420, 100}},  // the label does not match
        {5, "A5=x,12", true, {-1, 12}},
        {20, "A14=30,40", true, {30, 40}},
        {6, "", false, {420, 140}},
    };
    for (const auto& c : cases) {
        Places->SetSensorPos(c.i, QLatin1String(c.value));
        EXPECT_EQ(Places->FShapes[size_t(c.i)]->FUsed, c.used) << c.value;
        EXPECT_EQ(Places->FShapes[size_t(c.i)]->pos(), c.pos) << c.value;
    }
    // Logger markers: 0 or less parks.
    Places->SetQORPos(0, QStringLiteral("=0,50"));
    EXPECT_FALSE(Places->FSensorShape[0]->FUsed);
    EXPECT_EQ(Places->FSensorShape[0]->pos(), QPoint(420, 5));
    Places->SetQORPos(1, QStringLiteral("whatever=40,300"));
    EXPECT_TRUE(Places->FSensorShape[1]->FUsed);
    EXPECT_EQ(Places->FSensorShape[1]->pos(), QPoint(40, 300));
}

TEST_P(SensorPlaces, DropWritesTheKeyAndRightClickEmptiesIt)
{
    if (!InstallationReady()) return;
    Places->Load();
    Places->DestinationDragDrop(Places->FShapes[2], QPoint(100, 50));
    EXPECT_EQ(Places->FShapes[2]->pos(), QPoint(100, 78));  // the picture stands 28 below the box's top
    EXPECT_EQ(Key(QStringLiteral("img1sensor2")), QStringLiteral("A2=100,78"));
    Places->DestinationDragDrop(Places->FSensorShape[1], QPoint(10, 10));
    EXPECT_EQ(Key(QStringLiteral("qor1")), QStringLiteral("=10,38"));
    EXPECT_EQ(Cv->tbCvValidation->State(), dsEdit);
    PostRow();
    EXPECT_TRUE(StoredXml().contains(QStringLiteral("A2=100,78")));
    // Read back on the next load.
    Places->FShapes[2]->move(1, 1);
    Places->Load();
    EXPECT_EQ(Places->FShapes[2]->pos(), QPoint(100, 78));
    EXPECT_TRUE(Places->FSensorShape[1]->FUsed);

    // A right click parks the marker where a right click parks it, key emptied.
    Places->DestinationDragDrop(Places->FShapes[18], QPoint(5, 5));
    QTest::mouseClick(Places->FShapes[18], Qt::RightButton);
    EXPECT_EQ(Places->FShapes[18]->pos(), QPoint(450, 380));
    EXPECT_FALSE(Places->FShapes[18]->FUsed);
    EXPECT_EQ(Key(QStringLiteral("img1sensor18")), QString());
    QTest::mouseClick(Places->FSensorShape[1], Qt::RightButton);
    EXPECT_EQ(Places->FSensorShape[1]->pos(), QPoint(445, 5));
    EXPECT_EQ(Key(QStringLiteral("qor1")), QString());
    // A left click only puts the row into edit mode.
    PostRow();
    QTest::mouseClick(Places->FShapes[2], Qt::LeftButton);
    EXPECT_EQ(Cv->tbCvValidation->State(), dsEdit);
    EXPECT_EQ(Places->FShapes[2]->pos(), QPoint(100, 78));
}

TEST_P(SensorPlaces, PresetKeepsUnplacedMarkersParkedAndOutOfThePrint)
{
    if (!InstallationReady()) return;
    Places->Load();
    Places->DestinationDragDrop(Places->FShapes[7], QPoint(300, 200));
    QString preset = QStringLiteral("A0=10,40\r\n\r\nA2=20,60\r\nA9=1,1\r\n");
    Places->ApplyPreset(preset);
    PostRow();
    Places->Load();
    EXPECT_TRUE(Places->FShapes[0]->FUsed);
    EXPECT_EQ(Places->FShapes[2]->pos(), QPoint(20, 60));
    // Marker 3 got a line of another label, marker 7 none: both parked, keys empty.
    for (int i : {1, 3, 7, 20}) {
        EXPECT_FALSE(Places->FShapes[size_t(i)]->FUsed) << i;
        EXPECT_EQ(Key(QStringLiteral("img1sensor%1").arg(i)), QString()) << i;
    }
    // What is saved as a preset reads back the same.
    const QString saved = Places->GetSensorPos();
    EXPECT_EQ(saved.count(QStringLiteral("\r\n")), 24);
    EXPECT_TRUE(saved.startsWith(QStringLiteral("A0=10,40\r\n\r\nA2=20,60\r\n\r\n")));
    // All parked.
    Places->AllNotUsed();
    EXPECT_EQ(Key(QStringLiteral("img1sensor0")), QString());
    EXPECT_EQ(Places->FShapes[20]->pos(), QPoint(450, 120));
}

TEST_P(SensorPlaces, PrintBurnsPlacedMarkersAtTheirPicturePlace)
{
    if (!InstallationReady()) return;
    QImage white(410, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        white.save(&b, "BMP");
    }
    Cv->tbCvValidation->Edit();
    Cv->tbCvValidation->FieldByName(QStringLiteral("image1")).SetValue(bmp);
    PostRow();
    Places->Load();
    ASSERT_FALSE(Places->FPicture.isNull());
    Places->DestinationDragDrop(Places->FShapes[1], QPoint(100, 50));  // box (100, 78)
    Places->DestinationDragDrop(Places->FSensorShape[0], QPoint(200, 100));  // box (200, 128)
    const QImage out = Places->PrintImage();
    EXPECT_EQ(out.size(), QSize(410, 300));
    // Marker 1 is blue: its face covers (left + 22, top - 28 + 17), below and
    // beside its label.
    EXPECT_EQ(out.pixelColor(122, 67), QColor(0, 0, 255));
    EXPECT_EQ(out.pixelColor(100 - 3, 50), QColor(Qt::white));
    // The logger marker at (left - 10, top - 18): its maroon body at (+7, +12).
    EXPECT_EQ(out.pixelColor(190 + 7, 110 + 12), QColor(128, 0, 0));
    // A parked marker is not burnt in.
    EXPECT_EQ(out.pixelColor(5, 5), QColor(Qt::white));
}

LAB_ENGINES(SensorPlaces);
