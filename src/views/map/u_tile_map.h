#pragma once
// A small slippy map: z/x/y tiles from a tile server (URL template in the
// configuration), kept in a disk cache, with a line layer and points of
// interest in named groups. Tiles are read and fetched off the UI thread;
// a tile that is missing or does not decode stays blank. Drag to move,
// wheel to zoom.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

// Where tiles come from and where they are kept.
struct TqorTileSource {
    // "{z}", "{x}" and "{y}" are replaced by the tile's numbers.
    QString UrlTemplate = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    QString Attribution = QString::fromUtf8("© OpenStreetMap contributors");
    // The disk cache: a folder per zoom and column, a file per row.
    QString CacheDir;  // empty: the user's cache folder + "wexa/"
    int MaxAgeDays = 7;
    // The GET of a tile (runs on worker threads); installed by the program
    // (the HTTP client with a User-Agent naming Tavrin), tests put their own.
    std::function<bool(const QString& url, QByteArray& body)> Fetch;
};
void SetTileSource(const TqorTileSource& source);
TqorTileSource TileSource();
// The cache folder in effect (with its trailing "/").
QString TileCacheDir();

// One point of interest.
struct RMapPoint {
    double Lat = 0, Lon = 0;
    QColor Color = Qt::blue;
    double Scale = 1.0;
    QString Hint;
};

class TqorTileMap : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileSize = 256;
    explicit TqorTileMap(QWidget* parent = nullptr);
    ~TqorTileMap() override;

    void SetMaxZoom(int z) { FMaxZoom = z; }
    int MaxZoom() const { return FMaxZoom; }
    void SetCenter(double lat, double lon, int zoom);
    double CenterLat() const;
    double CenterLon() const;
    int Zoom() const { return FZoom; }

    // The line layer: vertices in order, drawn at its z-order.
    void ClearLine() { FLine.clear(); update(); }
    void AddLinePoint(double lat, double lon);
    const QList<QPointF>& Line() const { return FLine; }  // x = lon, y = lat
    void SetLineZOrder(int z) { FLineZ = z; update(); }
    int LineZOrder() const { return FLineZ; }

    // Named groups of points with their z-order.
    void AddPoint(const QString& group, const RMapPoint& p);
    bool HasGroup(const QString& group) const { return FGroups.contains(group); }
    void ClearGroup(const QString& group);
    void SetGroupZOrder(const QString& group, int z);
    QList<RMapPoint> Points(const QString& group) const { return FGroups.value(group).Points; }
    int GroupZOrder(const QString& group) const { return FGroups.value(group).Z; }

    // Tiles asked for and loaded so far (tests wait on these).
    int TilesRequested() const { return FRequested; }
    int TilesLoaded() const { return FLoaded; }
    int TilesPending() const { return int(FPending.size()); }
    // The image of a tile drawn so far (null: not loaded or blank).
    QImage Tile(int z, int x, int y) const { return FTiles.value(Key(z, x, y)); }
    static QString TilePath(int z, int x, int y);

    // Web Mercator: world pixel coordinates at a zoom.
    static QPointF LatLonToWorld(double lat, double lon, int zoom);
    static void WorldToLatLon(const QPointF& w, int zoom, double& lat, double& lon);

Q_SIGNALS:
    void TileArrived();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool event(QEvent*) override;

private:
    struct RGroup {
        int Z = 0;
        QList<RMapPoint> Points;
    };
    // The owner a worker hands its tile to; cleared when the map goes.
    struct RLink {
        std::mutex Lock;
        TqorTileMap* Owner = nullptr;
    };
    static quint64 Key(int z, int x, int y) { return (quint64(z) << 48) | (quint64(x) << 24) | quint64(y); }
    QPointF TopLeftWorld() const;
    void RequestVisible();
    void Request(int z, int x, int y);
    void TileDone(quint64 key, const QImage& image);
    QPointF ToScreen(double lat, double lon) const;
    void PaintLine(QPainter& p);
    void PaintGroup(QPainter& p, const RGroup& g);

    QPointF FCenterWorld;  // at FZoom
    int FZoom = 8;
    int FMaxZoom = 19;
    QList<QPointF> FLine;
    int FLineZ = 0;
    QHash<QString, RGroup> FGroups;
    QHash<quint64, QImage> FTiles;
    QSet<quint64> FPending;
    QSet<quint64> FDone;  // loaded or failed: not asked again this session
    int FRequested = 0;
    int FLoaded = 0;
    QPoint FDragFrom;
    bool FDragging = false;
    std::shared_ptr<RLink> FLink;
};
