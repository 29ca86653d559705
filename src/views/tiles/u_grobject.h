#pragma once
// The tile of one monitored object: a framed card drawn into an image of its
// own (header with name and number, one panel per object element, state
// pictures, the order marks, the cross of a switched-off object, the footer
// with the last save, optional lines of object data, an optional chart and
// an optional camera picture).
//
// A redraw first describes what the tile shows (TqorTileScene) and compares
// it with what the image already shows: when only element panels changed,
// only those panels are repainted and only their rectangles are updated on
// screen.

#include "core/data/u_show_user_values.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/model/u_qor_object_data.h"

#include <QColor>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;
class QLabel;
class TqorChart;
class TqorLocation;

// The picture lists the tiles draw state pictures from.
enum class TqorTileImageList { img_dvere, img_hladina, img_defrost, img_onoff, img_shaker, img_napajeni };

// What the tiles need of the main data module. The main data module fills
// it once it exists; without it the tiles draw no user values and the
// disconnected text of a global device variable falls back to ext_param.
struct TqorTileEnvironment {
    bool MainDataExists = false;
    RShowUserValues ShowUserValues;
    // The value of a global device variable (table tbqorgc_idvar); invalid
    // when there is no row.
    std::function<QVariant(const QString& idvar)> GlobalIdVar;
    // Shows a text to the operator (GPS information of a tile).
    std::function<void(const QString& text)> ShowMessage;
    // The recorded rows of the chart tiles; by default the object's own
    // GetObjectData on "ObjectDataUser" with query version 4.
    std::function<std::unique_ptr<TqorObjectData>(TqorObject*, const QDateTime&, const QDateTime&)> ChartData;
    // Where the tiles log; the application log when not set.
    std::function<void(const QString&, TqorLoggingType)> Log;
};
void TileLog(const QString& text, TqorLoggingType type);
TqorTileEnvironment& TileEnvironment();

// Picture number `index` of a list; a null image when there is none.
const QImage& TileImage(TqorTileImageList list, int index);
int TileImageCount(TqorTileImageList list);

// The fonts of the tiles: Verdana where installed, else DejaVu Sans (whose
// Latin widths are close to Verdana's). Sizes are points at 96 dpi, so the
// tile looks the same on every screen.
QFont TileFont(int points, bool bold);

// Colour in the model's $00BBGGRR order.
inline QColor BgrColor(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// What one element panel shows.
struct TqorTilePanel {
    enum Kind { None, Analog, Picture } kind = None;
    QRect rect;          // left, top, width, height
    QString text;        // analog: the text in the panel
    QRgb fore = 0, back = 0;
    QRgb orderColor = 0;
    TqorTileImageList list = TqorTileImageList::img_dvere;
    int image = -1;      // picture: index in the list, -1 none
    bool operator==(const TqorTilePanel&) const = default;
};

// Everything a tile shows, taken from the model in one pass.
struct TqorTileScene {
    int W = 0, H = 0;
    QString name, number;
    bool iot = false;
    bool footer = false;
    QString footerText;
    QRgb footerColor = 0;
    bool titleBand = false;
    QString title1, title2;
    bool gpsMark = false;
    QRgb gpsColor = 0;
    QString gpsLetter;
    bool flashed = false;
    int cross = 0;            // 0 none, else the colour of the state cross (qRgb | 0xFF000000)
    QStringList userValues;   // "y|text" lines
    std::vector<TqorTilePanel> panels;
    bool chart = false;
    bool FrameEquals(const TqorTileScene& o) const
    {
        return W == o.W && H == o.H && name == o.name && number == o.number && iot == o.iot && footer == o.footer &&
               footerText == o.footerText && footerColor == o.footerColor && titleBand == o.titleBand &&
               title1 == o.title1 && title2 == o.title2 && gpsMark == o.gpsMark && gpsColor == o.gpsColor &&
               gpsLetter == o.gpsLetter && flashed == o.flashed && cross == o.cross && userValues == o.userValues &&
               chart == o.chart && panels.size() == o.panels.size();
    }
};

class TqorGrObject : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString ObjectName READ ObjectName WRITE SetObjectName)
    Q_PROPERTY(QString ObjectNumberStr READ ObjectNumberStr WRITE SetObjectNumberStr)
    Q_PROPERTY(bool InSetupWindows READ InSetupWindows WRITE SetInSetupWindows)
    Q_PROPERTY(bool Flashed READ Flashed WRITE SetFlashed)
public:
    TqorGrObject(QWidget* AOwner, TqorLocation* ALocation, TqorObject* AObject);
    ~TqorGrObject() override;

    // Full redraw from the model (only what changed reaches the screen).
    void ObjectRefresh();
    // The next redraw repaints the whole tile (after a move, a resize or a
    // change the scene does not describe).
    void Invalidate() { FSceneValid = false; }
    // Starts the camera picture when the object has a camera.
    void InitVideo();
    // Stores the element panel rectangles given in FElementPanels.
    void SaveObjectElementPosition();

    // Texts of a panel, public for the tests.
    QString GetElementText(const TqorObjectElement* oe) const;
    QString FormatElementValue(const TqorObjectElement* oe) const;
    // The object element whose panel holds the point (the last one wins).
    TqorObjectElement* ElementAt(int X, int Y) const;

    const QImage& BackGround() const { return FImage; }
    TqorLocation* qorLocation() const { return FqorLocation; }
    TqorObject* qorObject() const { return FqorObject; }
    QString ObjectName() const { return FObjectName; }
    void SetObjectName(const QString& v);
    QString ObjectNumberStr() const { return FObjectNumberStr; }
    void SetObjectNumberStr(const QString& v);
    bool InSetupWindows() const { return FInSetupWindows; }
    void SetInSetupWindows(bool v) { FInSetupWindows = v; }
    bool Flashed() const { return FFlashed; }
    void SetFlashed(bool v) { FFlashed = v; }
    // Optional controls, one per object element, for SaveObjectElementPosition.
    std::vector<QWidget*>* FElementPanels = nullptr;

    // Counters of the last redraw: whole-tile draws and panel-only draws
    // since creation (benchmarks and tests read them).
    int FullDraws() const { return FFullDraws; }
    int PanelDraws() const { return FPanelDraws; }
    bool DrawFailed() const { return FDrawFailed; }
    const TqorTileScene& Scene() const { return FScene; }

    // Mouse hooks of the view (layout editing, menus, remote set-up).
    std::function<bool(TqorGrObject*, QMouseEvent*)> OnControlMouseDown;
    std::function<void(TqorGrObject*, QMouseEvent*)> OnControlMouseMove;
    // Returns true when a layout move took the release.
    std::function<bool(TqorGrObject*, QMouseEvent*)> OnControlMouseUp;
    std::function<void(TqorGrObject*, const QPoint& globalPos)> OnObjectMenu;
    std::function<void(TqorGrObject*, const QString& remsetup)> OnRemSetup;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TqorTileScene BuildScene() const;
    TqorTilePanel BuildPanel(const TqorObjectElement* oe, int s, const QList<int>& hidden, int shift) const;
    void DrawFrame(QPainter& p, const TqorTileScene& sc);
    void DrawPanel(QPainter& p, const TqorTilePanel& panel);
    void DrawStateCross(QPainter& p, const TqorTileScene& sc);
    void DrawUserValues(QPainter& p, const TqorTileScene& sc);
    void DrawChartPanel();
    void DrawErrorMark();
    void StopVideo();

    // What a tile keeps between redraws so that describing it again does
    // not search rows by name or format an unchanged value: the fields it
    // reads, found again only when their record changed,
    // and the last value text of each element.
    struct TElementCache {
        const TqorObjectElement* oe = nullptr;
        const TqorRecord* orderRecord = nullptr;
        quint64 orderStamp = 0;
        TqorField* order = nullptr;
        const TqorRecord* activeRecord = nullptr;
        quint64 activeStamp = 0;
        TqorField* active = nullptr;
        bool hasText = false;
        quint64 valueBits = 0;
        int decimals = 0, showType = 0;
        bool custom = false;
        QLocale locale;
        QString text;
    };
    TElementCache& ElementCache(const TqorObjectElement* oe) const;
    QString ObjectXml(int which) const;  // 0 gsm_iot, 1 gui_chart
    mutable std::vector<TElementCache> FElementCache;
    mutable const TqorXmlRecord* FXmlRecord = nullptr;
    mutable const TqorXMLField* FXmlField[2] = {nullptr, nullptr};

    QImage FImage;
    TqorTileScene FScene;
    bool FSceneValid = false;
    TqorLocation* FqorLocation = nullptr;  // not owned
    TqorObject* FqorObject = nullptr;      // not owned
    QString FObjectName, FObjectNumberStr;
    bool FInSetupWindows = false;
    bool FFlashed = false;
    bool FDateTimeInObject = false;
    bool FDrawFailed = false;
    bool FFailureLogged = false;
    int FFullDraws = 0, FPanelDraws = 0;
    QWidget* FChartPanel = nullptr;        // child, owned by Qt
    TqorChart* FqorChart = nullptr;        // child of the chart panel
    QLabel* FVideoCanvas = nullptr;        // child, owned by Qt
    std::unique_ptr<QCamera> FCamera;
    std::unique_ptr<QMediaCaptureSession> FCapture;
    std::unique_ptr<QVideoSink> FSink;
};

// The tiles of one tab in the order of the location's objects; the widgets
// themselves are owned by their parent (the tab's scroll area).
using TqorGrObjects = std::vector<TqorGrObject*>;
