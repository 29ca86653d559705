/*
 * Shows map tiles under a line and groups of points; FCenterWorld and FZoom are the view state
 * that dragging, zooming and painting share. Painting drives the loading: paintEvent asks for the
 * visible tiles, Request starts a pool job for each new one, and the job reads the cache or the
 * server. The image returns through a queued call to TileDone, which stores it and causes another
 * paint. The tile sets and counters are therefore touched on the UI thread alone, while the tile
 * source and the link from a job to its map each have a lock.
 */
#include "views/map/u_tile_map.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

std::mutex& SourceLock()
{
    static std::mutex m;
    return m;
}
TqorTileSource& Source()
{
    static TqorTileSource s;
    return s;
}

constexpr double kPi = 3.14159265358979323846;
// The latitude at which the Mercator world becomes a square; its edge falls on y = 0 or y = n.
constexpr double kMaxLat = 85.05112878;

// One tile's image: from the cache when fresh enough, else from the server
// (kept in the cache when it decodes). A null image: blank.
QImage LoadTile(const TqorTileSource& src, const QString& dir, int z, int x, int y)
{
    const QString file = dir + TqorTileMap::TilePath(z, x, y);
    const QFileInfo fi(file);
    // daysTo counts midnights passed, not 24-hour spans: with MaxAgeDays 7 a file written on the
    // 1st serves until the 7th and is fetched again on the 8th.
    if (fi.exists() && fi.lastModified().daysTo(QDateTime::currentDateTime()) < src.MaxAgeDays) {
        QImage img(file);
        if (!img.isNull())
            return img;
    }
    // Without a Fetch function the map works from fresh cache files alone.
    if (!src.Fetch)
        return {};
    QString url = src.UrlTemplate;
    url.replace(QLatin1String("{z}"), QString::number(z))
        .replace(QLatin1String("{x}"), QString::number(x))
        .replace(QLatin1String("{y}"), QString::number(y));
    QByteArray body;
    bool ok = false;
    // An exception must not leave a pool thread, which would end the program; it counts as a
    // failed fetch.
    try {
        ok = src.Fetch(url, body);
    } catch (...) {
        ok = false;
    }
    QImage img;
    // Decoding comes before saving, so an error page sent in place of a picture never enters the
    // cache.
    if (!ok || !img.loadFromData(body))
        return {};
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so another reader never finds
    // half a tile. The bytes are kept as received, not encoded again.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(body);
        out.commit();
    }
    return img;
}

}  // namespace

void SetTileSource(const TqorTileSource& source)
{
    std::lock_guard l(SourceLock());
    Source() = source;
}

// Returns a copy, so a job can go on using it without the lock while SetTileSource installs
// another.
TqorTileSource TileSource()
{
    std::lock_guard l(SourceLock());
    return Source();
}

QString TileCacheDir()
{
    QString dir = TileSource().CacheDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/wexa/");
    // LoadTile appends the tile path directly to this folder, so the slash is needed.
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// ---------------------------------------------------------------------------
TqorTileMap::TqorTileMap(QWidget* parent) : QWidget(parent), FLink(std::make_shared<RLink>())
{
    FLink->Owner = this;
    setMouseTracking(true);
    setMinimumSize(200, 150);
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetCenter(49.7561086, 15.6625278, 8);
}

// Waits for a job that is just posting its tile, then clears the owner so later jobs drop theirs.
// Calls already queued to this object are discarded by Qt when it is destroyed.
TqorTileMap::~TqorTileMap()
{
    std::lock_guard l(FLink->Lock);
    FLink->Owner = nullptr;
}

QString TqorTileMap::TilePath(int z, int x, int y)
{
    // Numbers only: nothing of a server's answer goes into a path.
    return QStringLiteral("%1/%2/%3.png").arg(z).arg(x).arg(y);
}

QPointF TqorTileMap::LatLonToWorld(double lat, double lon, int zoom)
{
    // At a pole the sine is 1 or -1 and the logarithm below has no finite value; clamping keeps y
    // inside the world.
    lat = std::clamp(lat, -kMaxLat, kMaxLat);
    // The world's width in pixels doubles per zoom: 256 at zoom 0, 65536 at zoom 8. Latitude 0,
    // longitude 0 at zoom 0 gives x = 128, y = 128.
    const double n = double(kTileSize) * std::pow(2.0, zoom);
    const double x = (lon + 180.0) / 360.0 * n;
    const double s = std::sin(lat * kPi / 180.0);
    const double y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * kPi)) * n;
    return {x, y};
}

void TqorTileMap::WorldToLatLon(const QPointF& w, int zoom, double& lat, double& lon)
{
    const double n = double(kTileSize) * std::pow(2.0, zoom);
    lon = w.x() / n * 360.0 - 180.0;
    // The Mercator angle, from pi at the top edge to -pi at the bottom; the next line applies
    // atan(sinh(m)). With y = 128 and n = 256, m is 0 and so is the latitude.
    const double m = kPi - 2.0 * kPi * w.y() / n;
    lat = 180.0 / kPi * std::atan(0.5 * (std::exp(m) - std::exp(-m)));
}

void TqorTileMap::SetCenter(double lat, double lon, int zoom)
{
    // The zoom is clamped first because FCenterWorld is in pixels of FZoom and means nothing at
    // another zoom.
    FZoom = std::clamp(zoom, 0, FMaxZoom);
    FCenterWorld = LatLonToWorld(lat, lon, FZoom);
    update();
}

double TqorTileMap::CenterLat() const
{
    double lat, lon;
    WorldToLatLon(FCenterWorld, FZoom, lat, lon);
    return lat;
}

double TqorTileMap::CenterLon() const
{
    double lat, lon;
    WorldToLatLon(FCenterWorld, FZoom, lat, lon);
    return lon;
}

void TqorTileMap::AddLinePoint(double lat, double lon)
{
    FLine.append(QPointF(lon, lat));
    update();
}

void TqorTileMap::AddPoint(const QString& group, const RMapPoint& p)
{
    FGroups[group].Points.append(p);
    update();
}

void TqorTileMap::ClearGroup(const QString& group)
{
    // The group and its z-order stay, so HasGroup remains true; the test keeps an unknown name
    // from creating a group.
    if (FGroups.contains(group))
        FGroups[group].Points.clear();
    update();
}

void TqorTileMap::SetGroupZOrder(const QString& group, int z)
{
    // Creates the group if needed, so the order can be set before the first point is added.
    FGroups[group].Z = z;
    update();
}

QPointF TqorTileMap::TopLeftWorld() const { return FCenterWorld - QPointF(width() / 2.0, height() / 2.0); }

QPointF TqorTileMap::ToScreen(double lat, double lon) const { return LatLonToWorld(lat, lon, FZoom) - TopLeftWorld(); }

void TqorTileMap::RequestVisible()
{
    const QPointF tl = TopLeftWorld();
    const int n = 1 << FZoom;
    // floor, not a plain cast: a view starting at -10 is in column -1, where a cast would give 0.
    // A view from x = 300, 200 wide, needs column 1 only (300 / 256 = 1.17, 500 / 256 = 1.95).
    const int x0 = int(std::floor(tl.x() / kTileSize)), y0 = int(std::floor(tl.y() / kTileSize));
    const int x1 = int(std::floor((tl.x() + width()) / kTileSize)), y1 = int(std::floor((tl.y() + height()) / kTileSize));
    // Clamped to the 2^zoom tiles per side that exist; the world is not repeated beyond its edges.
    for (int y = std::max(0, y0); y <= std::min(n - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(n - 1, x1); ++x)
            Request(FZoom, x, y);
}

void TqorTileMap::Request(int z, int x, int y)
{
    const quint64 key = Key(z, x, y);
    // Every paint comes through here, so this test is what keeps a tile from being requested again
    // with each repaint.
    if (FDone.contains(key) || FPending.contains(key))
        return;
    FPending.insert(key);
    ++FRequested;
    const TqorTileSource src = TileSource();
    const QString dir = TileCacheDir();
    std::shared_ptr<RLink> link = FLink;
    // The job holds the link and copies of its inputs, never the map itself, which may be gone
    // before the job runs.
    QThreadPool::globalInstance()->start([src, dir, z, x, y, key, link] {
        const QImage img = LoadTile(src, dir, z, x, y);
        // The lock is held until the call is posted, so the destructor cannot run past it while
        // owner is in use.
        std::lock_guard l(link->Lock);
        if (TqorTileMap* owner = link->Owner)
            QMetaObject::invokeMethod(owner, [owner, key, img] { owner->TileDone(key, img); }, Qt::QueuedConnection);
    });
}

void TqorTileMap::TileDone(quint64 key, const QImage& image)
{
    FPending.remove(key);
    FDone.insert(key);
    if (!image.isNull()) {
        FTiles.insert(key, image);
        ++FLoaded;
    }
    // The signal goes out for blank tiles too, so a listener learns of each finished request.
    update();
    emit TileArrived();
}

void TqorTileMap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The widget is marked opaque, so Qt clears nothing beforehand; the fill must cover the whole
    // area and shows where tiles are blank.
    p.fillRect(rect(), QColor(0xE8, 0xE8, 0xE8));
    RequestVisible();
    const QPointF tl = TopLeftWorld();
    const int n = 1 << FZoom;
    const int x0 = int(std::floor(tl.x() / kTileSize)), y0 = int(std::floor(tl.y() / kTileSize));
    const int x1 = int(std::floor((tl.x() + width()) / kTileSize)), y1 = int(std::floor((tl.y() + height()) / kTileSize));
    for (int y = std::max(0, y0); y <= std::min(n - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(n - 1, x1); ++x) {
            const QPointF at = QPointF(x * kTileSize, y * kTileSize) - tl;
            const QImage img = FTiles.value(Key(FZoom, x, y));
            if (!img.isNull())
                p.drawImage(QRectF(at, QSizeF(kTileSize, kTileSize)), img);
        }
    p.setRenderHint(QPainter::Antialiasing);
    // Layers in z-order; the line counts as one.
    QList<QPair<int, QString>> layers;
    // The null name stands for the line. It goes in first and the sort is stable, so at equal z
    // the points are drawn over the line.
    layers.append({FLineZ, QString()});
    for (auto it = FGroups.cbegin(); it != FGroups.cend(); ++it)
        layers.append({it.value().Z, it.key()});
    std::stable_sort(layers.begin(), layers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [z, name] : layers)
        name.isNull() ? PaintLine(p) : PaintGroup(p, FGroups.value(name));
    // Attribution in the lower right corner.
    const QString text = TileSource().Attribution;
    if (!text.isEmpty()) {
        QFont f = font();
        f.setPointSize(8);
        p.setFont(f);
        const QRect r = p.fontMetrics().boundingRect(text).adjusted(-4, -2, 4, 2);
        const QRect box(width() - r.width() - 2, height() - r.height() - 2, r.width(), r.height());
        p.fillRect(box, QColor(255, 255, 255, 200));
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter, text);
    }
}

void TqorTileMap::PaintLine(QPainter& p)
{
    if (FLine.isEmpty())
        return;
    QPainterPath path;
    for (int i = 0; i < FLine.size(); ++i) {
        // Vertices are stored as x = longitude, y = latitude, hence the swapped arguments.
        const QPointF s = ToScreen(FLine[i].y(), FLine[i].x());
        i == 0 ? path.moveTo(s) : path.lineTo(s);
    }
    p.setPen(QPen(QColor(200, 0, 0), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    for (const QPointF& v : FLine) {
        p.setBrush(QColor(200, 0, 0));
        p.drawEllipse(ToScreen(v.y(), v.x()), 2.5, 2.5);
    }
}

void TqorTileMap::PaintGroup(QPainter& p, const RGroup& g)
{
    for (const RMapPoint& pt : g.Points) {
        const QPointF s = ToScreen(pt.Lat, pt.Lon);
        const double r = 6 * pt.Scale;
        p.setPen(QPen(Qt::white, 1.5));
        p.setBrush(pt.Color);
        p.drawEllipse(s, r, r);
    }
}

bool TqorTileMap::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        for (auto it = FGroups.cbegin(); it != FGroups.cend(); ++it)
            for (const RMapPoint& pt : it.value().Points)
                if (QLineF(ToScreen(pt.Lat, pt.Lon), he->pos()).length() <= 6 * pt.Scale + 2) {
                    QToolTip::showText(he->globalPos(), pt.Hint, this);
                    return true;
                }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

void TqorTileMap::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        FDragging = true;
        FDragFrom = e->pos();
        setCursor(Qt::ClosedHandCursor);
    }
}

void TqorTileMap::mouseMoveEvent(QMouseEvent* e)
{
    // Mouse tracking delivers moves with no button held; those must not shift the map.
    if (!FDragging)
        return;
    // The centre moves against the mouse: dragging 10 pixels right takes 10 off its x, so the
    // picture follows the hand.
    FCenterWorld -= QPointF(e->pos() - FDragFrom);
    FDragFrom = e->pos();
    update();
}

void TqorTileMap::mouseReleaseEvent(QMouseEvent*)
{
    FDragging = false;
    unsetCursor();
}

void TqorTileMap::wheelEvent(QWheelEvent* e)
{
    // One zoom level per wheel event, whatever the size of its delta.
    const int step = e->angleDelta().y() > 0 ? 1 : e->angleDelta().y() < 0 ? -1 : 0;
    const int z = std::clamp(FZoom + step, 0, FMaxZoom);
    if (z == FZoom)
        return;
    // Keep the place under the cursor where it is.
    const QPointF cursor = e->position();
    double lat, lon;
    // Must be read before FZoom changes, since the pixel position belongs to the old zoom.
    WorldToLatLon(TopLeftWorld() + cursor, FZoom, lat, lon);
    FZoom = z;
    // Example in x, width 400, cursor 300, centre 1000: the cursor is over 800 + 300 = 1100. One
    // zoom in, that place is at 2200, the centre becomes 2200 - 300 + 200 = 2100, and 2200 is
    // again 300 from the left edge.
    FCenterWorld = LatLonToWorld(lat, lon, FZoom) - cursor + QPointF(width() / 2.0, height() / 2.0);
    update();
}
