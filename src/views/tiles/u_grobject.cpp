// Object tiles: the scene of a tile, its drawing into the tile's image, the
// chart panel, the camera picture and the mouse.
#include "views/tiles/u_grobject.h"

#include "core/base/u_logging.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location.h"
#include "core/util/constants.h"
#include "core/util/u_general_utils.h"
#include "views/chart/u_element_colors.h"
#include "views/chart/u_chart.h"
#include "views/common/u_view_rules.h"

#include <QApplication>
#include <QCamera>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <optional>

namespace {

// The top byte of these colours is 0xFF because they are written straight into the pixels of an
// RGB32 image, where Qt expects that byte to be set. BuildScene also relies on it: even black is
// then a nonzero number.
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kMoneyGreen = 0xFFC0DCC0;
constexpr QRgb kHeaderBlue = 0xFFA6CAF0;
constexpr QRgb kFooterBlue = 0xFFDCE6F4;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kYellow = 0xFFFFFF00;

// The palette is read on the first call and kept, so a later palette change does not reach tiles
// already running. The first call needs a living QApplication.
QRgb ButtonFace()
{
    static const QRgb face = QApplication::palette().color(QPalette::Button).rgb() | 0xFF000000;
    return face;
}

// A text laid out once in a tile font: its advance width and its glyphs.
struct TileTextShape {
    // Advance width in pixels. TextRect uses it to align to the right, and DrawFrame to size the
    // number box and the footer rectangle.
    int width = 0;
    QStaticText text;
};

// A font with its metrics, made once, and the texts already laid out in it
// (tile texts repeat from one redraw to the next, and shaping them is the
// dearest part of drawing a tile).
struct TileFontDef {
    QFont font;
    QFontMetrics fm;
    // Mutable because the fonts are handed out as const references while Shape still adds to the
    // store. There is no lock, so drawing has to stay on one thread.
    mutable QHash<QString, TileTextShape> shapes;
    // The font must stay declared before fm: members are built in the order of declaration, and
    // the metrics are taken from the finished font.
    TileFontDef(int points, bool bold) : font(TileFont(points, bold)), fm(font) {}
    // Returns the stored layout of a text, making it on the first request. The reference points
    // into the hash, so it holds until a later call adds or clears entries; callers use it at once
    // or copy the width.
    const TileTextShape& Shape(const QString& s) const
    {
        auto it = shapes.constFind(s);
        if (it != shapes.cend())
            return *it;
        // The limit is tested when a text is missing: with 8192 texts stored, the next new one
        // empties the store and becomes its first entry.
        if (shapes.size() >= 8192)
            shapes.clear();  // values keep changing: start again rather than grow
        TileTextShape shape;
        shape.width = fm.horizontalAdvance(s);
        shape.text = QStaticText(s);
        // Without this Qt would guess the format, and a name containing something like markup
        // could be laid out as rich text, no longer matching the width measured above.
        shape.text.setTextFormat(Qt::PlainText);
        // Prepared with the font that TextRect later sets on the painter. Another font at drawing
        // time would make Qt lay the text out again.
        shape.text.prepare(QTransform(), font);
        return *shapes.insert(s, std::move(shape));
    }
};
// The fonts are built on first use and not at program start, because QFont and the font database
// need the application object to exist.
const TileFontDef& FontHeader() { static const TileFontDef f(10, true); return f; }
const TileFontDef& FontSmall() { static const TileFontDef f(8, false); return f; }
const TileFontDef& FontMark() { static const TileFontDef f(8, true); return f; }
const TileFontDef& FontFooter() { static const TileFontDef f(7, false); return f; }
const TileFontDef& FontValue() { static const TileFontDef f(14, false); return f; }

// n pixels of one colour from p on: sixteen bytes a store where the
// processor has them (a tile redraw fills some 50,000 pixels).
inline void FillSpan(QRgb* p, int n, QRgb c)
{
#if defined(__SSE2__)
    // Four copies of the colour in one register. For n = 10 the loop stores twice, which covers 8
    // pixels, and the plain loop below writes the last 2. The unaligned store is needed because a
    // span may begin at any x.
    const __m128i v = _mm_set1_epi32(int(c));
    for (; n >= 4; n -= 4, p += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
#endif
    // Writes the remaining 0 to 3 pixels, or the whole span where SSE2 is not available.
    for (; n > 0; --n)
        *p++ = c;
}

// Pixel lines with both end points, clipped to the image.
void HLine(QImage& img, int x1, int x2, int y, QRgb c)
{
    // A line outside the image is dropped and one that sticks out is shortened. DrawFrame depends
    // on this, for example when it passes x2 = W for the bottom line and the last pixel drawn is W
    // - 1.
    if (y < 0 || y >= img.height())
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, img.width() - 1);
    if (x1 > x2)
        return;
    // The cast holds for images with four bytes a pixel, which FImage is. The + 1 counts the end
    // point, so x1 = 3 and x2 = 5 fill three pixels.
    FillSpan(reinterpret_cast<QRgb*>(img.scanLine(y)) + x1, x2 - x1 + 1, c);
}
// Same clipping as HLine, along y. Both end points are drawn.
void VLine(QImage& img, int x, int y1, int y2, QRgb c)
{
    if (x < 0 || x >= img.width())
        return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, img.height() - 1);
    if (y1 > y2)
        return;
    // One access to the pixels (each scanLine() checks for sharing).
    uchar* bits = img.bits();
    // Rows are stepped by bytesPerLine and not by width * 4, since an image line may carry
    // padding.
    const qsizetype stride = img.bytesPerLine();
    for (int y = y1; y <= y2; ++y)
        reinterpret_cast<QRgb*>(bits + y * stride)[x] = c;
}
// Filled rectangle without its right and bottom edge.
void Fill(QImage& img, int l, int t, int r, int b, QRgb c)
{
    // Right and bottom are exclusive, so they are clipped to width and height themselves, not to
    // one less as in HLine. An empty or inverted rectangle draws nothing.
    l = std::max(l, 0);
    r = std::min(r, img.width());
    t = std::max(t, 0);
    b = std::min(b, img.height());
    if (l >= r || t >= b)
        return;
    uchar* bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    for (int y = t; y < b; ++y)
        FillSpan(reinterpret_cast<QRgb*>(bits + y * stride) + l, r - l, c);
}

// Reads an XML field as text. A null object, a missing XML record and a missing field all give an
// empty string, so callers can test for emptiness alone.
QString XmlStr(const TqorBaseObject* o, const char* name)
{
    const TqorXmlRecord* x = o ? o->XmlFields() : nullptr;
    const TqorXMLField* f = x ? x->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// A row field found once and kept while the record stays as it was (its
// value stamp is never handed out twice, so a record made anew at the same
// address, or a field added, is searched again).
TqorField* KeptField(const TqorRecord* rec, const TqorRecord*& keptRec, quint64& keptStamp, TqorField*& kept,
                     const QString& name)
{
    // Without a record the kept values are left untouched, so they still serve when the same
    // record comes back with the same stamp.
    if (!rec)
        return nullptr;
    if (rec != keptRec || rec->ValueStamp() != keptStamp) {
        keptRec = rec;
        keptStamp = rec->ValueStamp();
        // A null result is kept as well, so a field the record does not have is not searched again
        // on each refresh.
        kept = rec->GetFieldByName(name);
    }
    return kept;
}

// The integer of a row field as TqorBaseObject::FieldInt reads it.
int FieldIntOf(const TqorField* f)
{
    if (!f || f->IsNull())
        return 0;
    // A value that cannot be converted counts as 0 and does not stop the redraw. For the field
    // "active" this means bit 2 is clear and the tile shows "vypnuto".
    try {
        return f->AsInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

// Gives null when the object has no on-line record or the record lacks the field; callers test the
// pointer before reading.
TqorField* OnLineField(const TqorObject* o, const char* name)
{
    return o->OnLine ? o->OnLine->GetFieldByName(QString::fromLatin1(name)) : nullptr;
}

// A missing record, a missing field and a null value all give an invalid QDateTime, which
// BuildScene treats as an unknown time.
QDateTime RowTime(const TqorBaseObject* o, const char* name)
{
    TqorField* f = o->qorRecord ? o->qorRecord->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    return f && !f->IsNull() ? f->AsDateTime() : QDateTime();
}

// Writes a text into a rectangle: left or right aligned at the top, the
// brush colour only behind the characters, clipped to the rectangle.
void TextRect(QPainter& p, const QRect& r, const QString& text, const TileFontDef& f, QRgb color, QRgb brush,
              bool rightAlign, bool withBrush = true)
{
    // An empty rectangle is a normal case here: an empty footer text makes one of width 0.
    if (text.isEmpty() || r.width() <= 0 || r.height() <= 0)
        return;
    const TileTextShape& shape = f.Shape(text);
    p.setFont(f.font);
    const int w = shape.width;
    // QRect::right() is the last pixel inside, hence the + 1. For a rectangle of x 100 to 149 and
    // a text 20 wide, x is 130 and the text ends at 149. A right aligned text that is too wide
    // loses its beginning to the clip, not its end.
    const int x = rightAlign ? r.right() + 1 - w : r.left();
    p.setClipRect(r);
    if (withBrush)
        p.fillRect(QRect(x, r.top(), w, f.fm.height()), QColor::fromRgb(brush));
    p.setPen(QColor::fromRgb(color));
    p.drawStaticText(x, r.top(), shape.text);
    // The clip must go, or the next picture or cross drawn with the same painter would be cut to
    // this rectangle.
    p.setClipping(false);
}

// Parses a comma separated list and skips what is not a number: "3, x,7" gives 3 and 7. Blanks
// around an item are removed first.
QList<int> IntList(const QString& text)
{
    QList<int> out;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = item.trimmed().toInt(&ok);
        if (ok)
            out << v;
    }
    return out;
}

// The pictures of the state lists, drawn once: doors (closed, open, alarm),
// levels, defrost, on/off, shaker and power.
std::vector<QImage> MakePictures(TqorTileImageList list)
{
    // The position in this list is the picture's index, so the order of the make calls below is
    // part of the meaning: BuildPanel uses the element's value directly as that index.
    std::vector<QImage> out;
    auto make = [&](const std::function<void(QPainter&)>& paint) {
        // Transparent outside the strokes, so the face colour that DrawPanel fills first shows
        // through.
        QImage img(32, 30, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        paint(p);
        out.push_back(img);
    };
    auto door = [&](QColor frame, QColor leaf, bool open) {
        make([=](QPainter& p) {
            p.setPen(QPen(frame, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(6, 3, 18, 24));
            p.setBrush(leaf);
            // An open door is drawn as a slanted leaf hinged on the left edge of the frame, a
            // closed one as a flat leaf inside it; the handle moves with it.
            if (open)
                p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(16, 7), QPointF(16, 29), QPointF(6, 27)}));
            else
                p.drawRect(QRectF(8, 5, 14, 20));
            p.setBrush(frame);
            p.drawEllipse(QPointF(open ? 13 : 19, 16), 1.5, 1.5);
        });
    };
    switch (list) {
    case TqorTileImageList::img_dvere:
        door(QColor(40, 90, 40), QColor(120, 200, 120), false);  // 0 closed
        door(QColor(160, 110, 0), QColor(250, 210, 80), true);   // 1 open
        door(QColor(180, 0, 0), QColor(250, 90, 90), true);      // 2 open too long (alarm)
        break;
    case TqorTileImageList::img_hladina:
        for (int level = 0; level < 3; ++level)
            make([=](QPainter& p) {
                p.setPen(QPen(Qt::darkGray, 2));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(7, 3, 18, 24));
                p.setPen(Qt::NoPen);
                p.setBrush(level == 0 ? QColor(220, 60, 60) : QColor(60, 120, 220));
                // The bar grows upwards from y = 25: level 0 is 4 high, level 1 is 12 high and
                // starts at y = 13, level 2 is 20 high and starts at y = 5.
                const double h = level == 0 ? 4 : level == 1 ? 12 : 20;
                p.drawRect(QRectF(9, 25 - h, 14, h));
            });
        break;
    case TqorTileImageList::img_defrost:
        for (int on = 0; on < 2; ++on)
            make([=](QPainter& p) {
                p.setPen(QPen(on ? QColor(220, 80, 0) : QColor(60, 120, 220), 2));
                for (int k = 0; k < 3; ++k) {
                    // Angles of 0, 60 and 120 degrees. Each line runs through the centre (16, 15)
                    // to both sides, so three lines make a star of six arms.
                    const double a = k * M_PI / 3;
                    p.drawLine(QPointF(16 - 11 * std::cos(a), 15 - 11 * std::sin(a)),
                               QPointF(16 + 11 * std::cos(a), 15 + 11 * std::sin(a)));
                }
            });
        break;
    case TqorTileImageList::img_onoff:
        for (int on = 0; on < 2; ++on)
            make([=](QPainter& p) {
                p.setPen(QPen(Qt::black, 1));
                p.setBrush(on ? QColor(40, 180, 40) : QColor(150, 150, 150));
                p.drawEllipse(QPointF(16, 15), 11, 11);
                p.setPen(QPen(Qt::white, 2));
                p.drawLine(QPointF(16, 8), QPointF(16, 15));
            });
        break;
    case TqorTileImageList::img_shaker:
        for (int on = 0; on < 2; ++on)
            make([=](QPainter& p) {
                p.setPen(QPen(on ? QColor(40, 140, 40) : QColor(120, 120, 120), 2));
                p.drawRect(QRectF(8, 18, 16, 8));
                if (on)
                    for (int k = 0; k < 3; ++k)
                        p.drawArc(QRectF(6 + 7 * k, 5, 6, 10), 0, 180 * 16);
            });
        break;
    case TqorTileImageList::img_napajeni:
        for (int on = 0; on < 2; ++on)
            make([=](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(on ? QColor(240, 190, 0) : QColor(200, 40, 40));
                p.drawPolygon(QPolygonF({QPointF(18, 2), QPointF(8, 17), QPointF(15, 17), QPointF(12, 28),
                                         QPointF(24, 12), QPointF(17, 12)}));
            });
        break;
    }
    return out;
}

const std::vector<QImage>& Pictures(TqorTileImageList list)
{
    // One slot for each of the six lists that MakePictures knows, indexed by the enum's number. A
    // new list needs a case there and a larger array here. A list is drawn on first request, since
    // painting needs a running application.
    static std::vector<QImage> lists[6];
    auto& l = lists[int(list)];
    if (l.empty())
        l = MakePictures(list);
    return l;
}

}  // namespace

// ---------------------------------------------------------------------------
TqorTileEnvironment& TileEnvironment()
{
    // The one shared set of hooks and display switches for the tiles. Its callbacks may be unset,
    // so code here tests a hook before calling it.
    static TqorTileEnvironment env;
    return env;
}

void TileLog(const QString& text, TqorLoggingType type)
{
    // The environment's logger takes precedence; without one the message goes to the application
    // log.
    if (TileEnvironment().Log)
        TileEnvironment().Log(text, type);
    else
        AppLog(text, type);
}

// An index outside the list gives a null image instead of failing, so an element value without a
// picture, such as 5 for on/off, leaves the panel's face empty. Filled lists are not changed
// afterwards, so the reference stays good.
const QImage& TileImage(TqorTileImageList list, int index)
{
    static const QImage none;
    const auto& l = Pictures(list);
    return index >= 0 && index < int(l.size()) ? l[size_t(index)] : none;
}

int TileImageCount(TqorTileImageList list) { return int(Pictures(list).size()); }

QFont TileFont(int points, bool bold)
{
    // Verdana comes first where it is installed and DejaVu Sans follows as the fallback. The
    // lookup runs once, on the first font made.
    static const QStringList families = [] {
        QStringList f;
        const QStringList installed = QFontDatabase::families();
        if (installed.contains(QStringLiteral("Verdana"), Qt::CaseInsensitive))
            f << QStringLiteral("Verdana");
        f << QStringLiteral("DejaVu Sans");
        return f;
    }();
    QFont font;
    font.setFamilies(families);
    // Points are turned into pixels at a fixed 96 dpi, so a text keeps its size against the fixed
    // pixel layout on any screen: 10 points give 13 pixels, 8 give 11 and 14 give 19.
    font.setPixelSize(int(std::lround(points * 96.0 / 72.0)));
    font.setBold(bold);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// ---------------------------------------------------------------------------
TqorGrObject::TqorGrObject(QWidget* AOwner, TqorLocation* ALocation, TqorObject* AObject)
    : QWidget(AOwner), FqorLocation(ALocation), FqorObject(AObject)
{
    // Tells Qt not to clear the background before painting. In return paintEvent has to cover the
    // whole exposed area, which it does from FImage.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (FqorObject) {
        // The model object points back to its tile without owning it; the destructor takes the
        // link away again.
        FqorObject->GrObject = this;
        const TRect& r = FqorObject->Position();
        setGeometry(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0));
        setToolTip(FqorObject->UserObjectName());
        FObjectName = FqorObject->FieldStr(QStringLiteral("name"));
        FObjectNumberStr = FqorObject->FieldStr(QStringLiteral("number"));
    }
    // At least one pixel each way, because an image of size zero is null and no painter can be
    // opened on it. The face colour is what shows until the first ObjectRefresh.
    FImage = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    FImage.fill(ButtonFace());
}

TqorGrObject::~TqorGrObject()
{
    StopVideo();
    // Cleared only while it still points here: if another tile was made for the same object since,
    // the link is that tile's.
    if (FqorObject && FqorObject->GrObject == this)
        FqorObject->GrObject = nullptr;
}

void TqorGrObject::SetObjectName(const QString& v)
{
    // An unchanged name costs no redraw. A new one reaches the picture through BuildScene, which
    // copies FObjectName into the scene.
    if (v == FObjectName)
        return;
    FObjectName = v;
    ObjectRefresh();
}

void TqorGrObject::SetObjectNumberStr(const QString& v)
{
    if (v == FObjectNumberStr)
        return;
    FObjectNumberStr = v;
    ObjectRefresh();
}

// Finds or adds the cache entry of an element by its address. The reference is meant for use until
// another element is looked up, as adding or clearing entries may invalidate it. Nested calls for
// the same element are fine, because they find the existing entry.
TqorGrObject::TElementCache& TqorGrObject::ElementCache(const TqorObjectElement* oe) const
{
    for (TElementCache& c : FElementCache)
        if (c.oe == oe)
            return c;
    // Some slack over the element count avoids clearing too often. With 10 elements the list is
    // cleared when a new element arrives and 19 entries are stored.
    if (FElementCache.size() > size_t(std::max(FqorObject ? FqorObject->ObjectElements.Count() : 0, 0)) + 8)
        FElementCache.clear();  // elements were replaced: forget the old ones
    FElementCache.push_back({});
    FElementCache.back().oe = oe;
    return FElementCache.back();
}

// The argument selects one of two kept fields: 0 is gsm_iot, 1 is gui_chart. Any other value would
// read outside FXmlField. A missing object, record or field gives an empty text.
QString TqorGrObject::ObjectXml(int which) const
{
    const TqorXmlRecord* x = FqorObject ? FqorObject->XmlFields() : nullptr;
    if (!x)
        return QString();
    if (x != FXmlRecord) {
        FXmlRecord = x;
        FXmlField[0] = x->GetFieldByName(QStringLiteral("gsm_iot"));
        FXmlField[1] = x->GetFieldByName(QStringLiteral("gui_chart"));
    }
    return FXmlField[which] ? FXmlField[which]->AsString() : QString();
}

QString TqorGrObject::FormatElementValue(const TqorObjectElement* oe) const
{
    // Needs an element that is not null; GetElementText returns before calling this when there is
    // none.
    const TqorElement* e = oe->Element();
    // Only the low byte of the show type selects the format and the unit; higher bits are masked
    // off, as in BuildPanel.
    const int t = oe->ShowType() & 0xFF;
    const int d = oe->DecimalPlace();
    const IqorModelCustomer* c = ModelCustomer(FqorObject->ci);
    const bool custom = c && c->CustomValues();
    const double value = custom ? e->OnLineValueC() : e->OnLineValue();
    TElementCache& kept = ElementCache(oe);
    const QLocale locale;
    // The same value in the same format gives the same text: most values
    // stay from one refresh to the next.
    // Compared bit for bit: -0 and 0 print differently.
    const quint64 bits = std::bit_cast<quint64>(value);
    // Everything the text depends on has to be part of this test. A new input to the formatting
    // below must be added here and to the stored values, or a stale text would be returned.
    if (kept.hasText && kept.valueBits == bits && kept.decimals == d && kept.showType == t && kept.custom == custom &&
        kept.locale == locale)
        return kept.text;
    const QString u = QuantityUnitSymbol(t);
    QString text;
    // Tested before the show type, so a customer value of type 6 is printed as a decimal number
    // and not as hours and minutes.
    if (custom) {
        text = QStringLiteral("%1 %2").arg(locale.toString(value, 'f', d), u);
    } else if (t == 6) {
        // Type 6 holds seconds. 3725.9 is cut to 3725, gives 62 whole minutes and prints as 1:02
        // followed by the unit; seconds are dropped, not rounded.
        const qint64 m = qint64(std::trunc(value)) / 60;
        text = QStringLiteral("%1:%2 %3").arg(m / 60).arg(m % 60, 2, 10, QLatin1Char('0')).arg(u);
    } else {
        text = QStringLiteral("%1 %2").arg(locale.toString(value, 'f', d), u);
    }
    kept.hasText = true;
    kept.valueBits = bits;
    kept.decimals = d;
    kept.showType = t;
    kept.custom = custom;
    kept.locale = locale;
    kept.text = text;
    return text;
}

// Turns an element's state into the text of its panel. The tests run from the strongest to the
// weakest: no element, state bit 0x80, switched off, state out of range, and then the single
// states. An earlier test hides whatever the later ones would say.
QString TqorGrObject::GetElementText(const TqorObjectElement* oe) const
{
    QString text;
    const TqorElement* e = oe->Element();
    if (!e) {
        // Without an element, type "3" shows a value supplied from outside: the environment's
        // variable if the hook is set and returns a valid value, otherwise the ext_param field.
        if (XmlStr(oe, "sensor_type2").trimmed() == QLatin1String("3")) {
            const auto& env = TileEnvironment();
            const QVariant v = env.GlobalIdVar ? env.GlobalIdVar(QStringLiteral("1235")) : QVariant();
            return v.isValid() ? v.toString() : XmlStr(oe, "ext_param");
        }
        return QStringLiteral("odpojeno");
    }
    // Only a provisional text: it is returned when bit 0x80 is set below. With the bit clear, the
    // state decides and this text is dropped.
    if (!e->OnLine || !e->OnLine->RecordExist())
        text = QStringLiteral("ERR F");
    const IqorModelCustomer* c = ModelCustomer(FqorObject->ci);
    const int st = c && c->CustomValues() ? e->OnLineStateC() : e->OnLineState();
    if (st & 0x80)
        return text;
    TElementCache& kept = ElementCache(oe);
    static const QString kActive = QStringLiteral("active");
    // Bit 2 of "active" means switched on. This comes before the error states, so an element that
    // is switched off shows "vypnuto" and no error code.
    if ((FieldIntOf(KeptField(e->qorRecord.get(), kept.activeRecord, kept.activeStamp, kept.active, kActive)) & 2) == 0)
        return QStringLiteral("vypnuto");
    if (st > 16 || st < 0)
        return QStringLiteral("ERR X");
    // For customers with this rule, states 2 to 6 and 15 read "odpojeno" instead of an error code.
    // States 7, 10, 13 and 14 keep their codes.
    const bool disconnected = ViewRules(FqorObject->ci.customer_id).TileErrorsAsDisconnected;
    switch (st) {
    case 0: return QStringLiteral(" -*- ");
    // These states show the measured value as text. State 16 passes the range test above and ends
    // in the default branch as dashes.
    case 1: case 8: case 9: case 11: case 12: return FormatElementValue(oe);
    case 2: return disconnected ? QStringLiteral("odpojeno") : QStringLiteral("ERR min");
    case 3: return disconnected ? QStringLiteral("odpojeno") : QStringLiteral("ERR_max");
    case 4: return disconnected ? QStringLiteral("odpojeno") : QStringLiteral("ERR ADC");
    case 5: return disconnected ? QStringLiteral("odpojeno") : QStringLiteral("ERR C");
    case 6: return disconnected ? QStringLiteral("odpojeno") : QStringLiteral("ERR HW");
    case 7: case 10: case 14: return QStringLiteral("ERR X");
    case 13: return QStringLiteral("ERR READ");
    case 15: return disconnected ? QStringLiteral("odpojeno") : QStringLiteral("ERR F");
    default: return QStringLiteral(" --- ");
    }
}

// Describes one element's panel without drawing it; s is the state of the whole object. Whatever
// the drawing depends on has to end up in the result, because ObjectRefresh compares it with the
// previous panel to decide whether to repaint.
TqorTilePanel TqorGrObject::BuildPanel(const TqorObjectElement* oe, int s, const QList<int>& hidden, int shift) const
{
    TqorTilePanel panel;
    const TRect& r = oe->Position();
    const int t = oe->ShowType() & 0xFF;
    TElementCache& kept = ElementCache(oe);
    static const QString kOrder = QStringLiteral("element_order_number");
    const int order = FieldIntOf(KeptField(oe->qorRecord.get(), kept.orderRecord, kept.orderStamp, kept.order, kOrder));
    // A hidden element still returns a panel, in its default form, so panels and elements keep the
    // same index. The hidden list holds element order numbers, not positions in the list.
    if (s == 0 || s == 7 || hidden.contains(order) || t == ShowTypeNoShow)
        return panel;
    if (FqorObject->gui_object_mode() == 2)
        return panel;
    panel.rect = QRect(r.Left, r.Top + shift, r.Width(), r.Height());
    panel.orderColor = ElementOrderColor(order).rgb() | 0xFF000000;
    // Show types below 16 become text panels and 16 to 50 picture panels. Above 50 the kind is
    // left at its default.
    if (t < 16) {
        panel.kind = TqorTilePanel::Analog;
        const TColorScheme cs = FqorObject->GetColorScheme(oe, -1);
        panel.fore = BgrColor(cs.forecolor).rgb();
        panel.back = BgrColor(cs.backgroundcolor).rgb();
        panel.text = GetElementText(oe);
    } else if (t <= 50) {
        panel.kind = TqorTilePanel::Picture;
        const TqorElement* e = oe->Element();
        // The value cut to a whole number is the picture index: 1.9 selects picture 1. An index
        // the list lacks draws no picture.
        const int v = e ? int(std::trunc(e->OnLineValue())) : 0;
        const int st = e ? e->OnLineState() : 0;
        // In the other states, such as 0, 13 and 14, no list or image is chosen and the panel
        // keeps its defaults.
        if ((st >= 1 && st <= 12) || st == 15 || st == 16) {
            switch (t) {
            case 16: case 33:
                panel.list = TqorTileImageList::img_dvere;
                // States 8, 9, 11 and 12 override the value with picture 2, the alarm door. The
                // door types further down always follow the value.
                panel.image = (st == 8 || st == 9 || st == 11 || st == 12) ? 2 : v;
                break;
            case 17: case 18: panel.list = TqorTileImageList::img_hladina; panel.image = v; break;
            case 34: case 38: case 40: case 41: case 42: case 43: case 48: case 49: case 50:
                panel.list = TqorTileImageList::img_dvere; panel.image = v; break;
            case 35: panel.list = TqorTileImageList::img_defrost; panel.image = v; break;
            case 36: panel.list = TqorTileImageList::img_onoff; panel.image = v; break;
            case 37: panel.list = TqorTileImageList::img_shaker; panel.image = v; break;
            case 39: panel.list = TqorTileImageList::img_napajeni; panel.image = v; break;
            default: break;
            }
        }
    }
    return panel;
}

// Collects all that the tile will show into one value and draws nothing, so ObjectRefresh can
// compare it with the last scene. It uses FqorObject without a test; ObjectRefresh checks it
// beforehand.
TqorTileScene TqorGrObject::BuildScene() const
{
    TqorTileScene sc;
    sc.W = width();
    sc.H = height();
    const TqorObject* o = FqorObject;
    const int cid = o->ci.customer_id;
    const IqorModelCustomer* c = ModelCustomer(o->ci);
    const QString dt = c ? c->ClientSetting(QStringLiteral("DateTimeInObject")).trimmed() : QString();
    // The setting counts as on for "true" in any case, "1" and "-1"; anything else, including an
    // empty text or no customer model, leaves the footer off.
    sc.footer = dt.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || dt == QLatin1String("1") ||
                dt == QLatin1String("-1");
    sc.name = FObjectName;
    sc.number = FObjectNumberStr;
    sc.iot = ObjectXml(0).compare(QLatin1String("IOT"), Qt::CaseInsensitive) == 0;
    const int s = o->GetQORState();
    // The stored time is needed by the footer and by the GPS mark, which measures against it, so
    // the row is read if either is on.
    const bool needTimes = sc.footer || ViewRules(cid).TileGpsMark;
    const QDateTime saved = needTimes ? RowTime(o, "save_datalogger") : QDateTime();
    const QDateTime now = sc.footer ? ModelNow() : QDateTime();
    if (sc.footer) {
        sc.footerText = saved.isValid() ? saved.toString(QStringLiteral("dd.MM.yy HH:mm")) : QString();
        TqorField* st = OnLineField(o, "state");
        // State 3 fixes the colour and skips the age test, however old the data is.
        if (st && !st->IsNull() && st->AsInteger() == 3)
            sc.footerColor = kMoneyGreen;
        else {
            // The distance is absolute, so a time in the future counts like one in the past. An
            // unknown time gets the largest number and so turns red.
            const qint64 age = saved.isValid() ? std::llabs(saved.secsTo(now)) : std::numeric_limits<qint64>::max();
            // Limits are exclusive: 29 minutes is black, exactly 30 minutes is already blue, and 2
            // hours is red.
            sc.footerColor = age < 30 * 60 ? kBlack : age < 2 * 3600 ? kBlue : kRed;
        }
    }
    if (ViewRules(cid).TileTitleBand) {
        sc.titleBand = true;
        TqorField* f = OnLineField(o, "title2");
        const QString t = f ? f->AsString() : QString();
        // Split at the first bar: "A|B|C" gives "A" and "B|C". Without a bar the whole text is the
        // left title.
        const qsizetype bar = t.indexOf(u'|');
        sc.title1 = bar < 0 ? t : t.left(bar);
        sc.title2 = bar < 0 ? QString() : t.mid(bar + 1);
    }
    if (ViewRules(cid).TileGpsMark) {
        sc.gpsMark = true;
        TqorField* g = OnLineField(o, "dt_gps");
        const QDateTime gps = g && !g->IsNull() ? g->AsDateTime() : QDateTime();
        // Compares the GPS time with the stored time, not with the clock. If either is unknown,
        // the largest number makes the mark red.
        const qint64 d = gps.isValid() && saved.isValid() ? std::llabs(gps.secsTo(saved))
                                                          : std::numeric_limits<qint64>::max();
        // A difference of 13 minutes is red, 10 minutes yellow and exactly 7 minutes still green.
        sc.gpsColor = d > 12 * 60 ? kRed : d > 7 * 60 ? kYellow : kMoneyGreen;
        sc.gpsLetter = s == 11 ? QStringLiteral("P") : QStringLiteral("A");
    }
    sc.flashed = FFlashed;
    switch (s) {
    // The colour doubles as the switch: 0 means no cross. Black works too, since its alpha byte
    // makes it nonzero.
    case 0: case 4: case 6: case 7: case 10: sc.cross = int(kRed); break;
    case 5: sc.cross = int(kBlack); break;
    case 8: case 9: sc.cross = int(kYellow); break;
    case 16: sc.cross = int(0xFFFF00FF); break;
    case 17: sc.cross = int(0xFF008000); break;
    default: sc.cross = 0;
    }
    const auto& env = TileEnvironment();
    // The object_sn switch governs the whole block: while it is off, the other six lines are not
    // added either.
    if (env.MainDataExists && env.ShowUserValues.object_sn) {
        const RShowUserValues& f = env.ShowUserValues;
        auto add = [&](bool on, int y, const QString& text) {
            if (on)
                sc.userValues << QStringLiteral("%1|%2").arg(y).arg(text);
        };
        add(f.object_sn, 20, QStringLiteral("OBJECT SN: ") + o->FieldStr(QStringLiteral("object_sn")));
        add(f.object_id, 35, QStringLiteral("OBJECT ID: ") + o->FieldStr(QStringLiteral("object_id")));
        add(f.room_name, 50, QStringLiteral("Místo: ") + o->FieldStr(QStringLiteral("place_name")) +
                                 QStringLiteral(" / ") + o->FieldStr(QStringLiteral("place_number")));
        add(f.manufacturer, 65, QStringLiteral("Výrobce: ") + o->FieldStr(QStringLiteral("manufacturer")));
        add(f.model, 80, QStringLiteral("Model: ") + o->FieldStr(QStringLiteral("object_type")));
        add(f.serial_number, 95, QStringLiteral("SN: ") + o->FieldStr(QStringLiteral("serial_number")));
        add(f.inventory_number, 110, QStringLiteral("INV Č.: ") + o->FieldStr(QStringLiteral("inventory_number")));
    }
    const QString chart = ObjectXml(1).trimmed();
    sc.chart = chart.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || chart == QLatin1String("1") ||
               chart == QLatin1String("-1");
    const QList<int> hidden = c ? IntList(c->ClientSetting(QStringLiteral("oe_hide"))) : QList<int>();
    const int shift = ViewRules(cid).TilePanelShift;
    sc.panels.reserve(size_t(o->ObjectElements.Count()));
    for (const auto& oe : o->ObjectElements) {
        // A tile with a chart shows no element panels, but a default one is added for each element
        // so the list keeps its length for the comparison by index.
        if (sc.chart) {
            sc.panels.push_back({});
            continue;
        }
        sc.panels.push_back(BuildPanel(oe.get(), s, hidden, shift));
    }
    return sc;
}

// Brings the tile up to date: builds a new scene, compares it with the one last drawn, and
// repaints only the changed panels or the whole image. The result goes into FImage; update() then
// has paintEvent copy it to the screen. Exceptions end here as an error mark on the tile.
void TqorGrObject::ObjectRefresh()
{
    if (!FqorObject)
        return;
    try {
        if (FImage.size() != size() && width() > 0 && height() > 0) {
            // The new image has undefined pixels, so the old scene must be marked invalid to force
            // a full drawing.
            FImage = QImage(size(), QImage::Format_RGB32);
            FSceneValid = false;
        }
        TqorTileScene sc = BuildScene();
        FDateTimeInObject = sc.footer;
        // The cross and the user lines lie over the panels. Repainting a single panel would wipe
        // out the part above it, so with either present the tile is drawn in full.
        const bool overlays = sc.cross != 0 || !sc.userValues.isEmpty();
        if (FSceneValid && !FDrawFailed && sc.FrameEquals(FScene) && !overlays) {
            // Only panels changed (or nothing): repaint just those. The
            // painter is opened only when a panel needs it.
            std::optional<QPainter> painter;
            // Both panel lists are read with the same index, so equal frames have to mean equally
            // long lists.
            for (size_t i = 0; i < sc.panels.size(); ++i) {
                if (sc.panels[i] == FScene.panels[i])
                    continue;
                const QRect old = FScene.panels[i].rect;
                // DrawPanel paints the new place only; the old place would keep its stale pixels
                // unless the face is filled again.
                if (old.isValid() && old != sc.panels[i].rect) {
                    // A panel that moved or vanished: the whole tile again.
                    FSceneValid = false;
                    break;
                }
                if (!painter)
                    painter.emplace(&FImage);
                DrawPanel(*painter, sc.panels[i]);
                ++FPanelDraws;
                // One pixel more to the right and below, because DrawPanel puts its grey edge just
                // outside the rectangle.
                update(sc.panels[i].rect.adjusted(0, 0, 1, 1));
            }
            // Still valid means the loop was not broken off and the image is complete. Otherwise
            // control falls through to the full drawing; leaving this block closes the small
            // painter first, as an image takes one painter at a time.
            if (FSceneValid) {
                FScene = std::move(sc);
                // The chart is renewed even if the scene is unchanged, because its time window
                // ends at the present moment.
                if (FScene.chart)
                    DrawChartPanel();
                return;
            }
        }
        {
            // The order is the layering: frame, panels, cross, user lines on top. The inner block
            // closes the painter before the scene is stored and the chart is drawn.
            QPainter p(&FImage);
            DrawFrame(p, sc);
            for (const TqorTilePanel& panel : sc.panels)
                DrawPanel(p, panel);
            DrawStateCross(p, sc);
            DrawUserValues(p, sc);
        }
        ++FFullDraws;
        FScene = std::move(sc);
        // Set only after the drawing succeeded, so an exception midway cannot leave a half drawn
        // image marked as good.
        FSceneValid = true;
        FDrawFailed = false;
        update();
        if (FScene.chart)
            DrawChartPanel();
    } catch (const std::exception& e) {
        // Unwinding has already closed any painter on FImage, so the mark can open its own.
        DrawErrorMark();
        // One message per tile is enough, as a lasting fault would otherwise log at each refresh.
        // DrawChartPanel shares this flag, so whichever fails first is the one logged.
        if (!FFailureLogged) {
            FFailureLogged = true;
            TileLog(QStringLiteral("Chyba vykreslení: %1 (%2)")
                        .arg(FqorObject->FieldStr(QStringLiteral("object_sn")), QString::fromUtf8(e.what())),
                    ltError);
        }
    }
}

void TqorGrObject::DrawErrorMark()
{
    FDrawFailed = true;
    // Forces the next refresh to draw everything, which also removes the mark once drawing works
    // again.
    FSceneValid = false;
    QPainter p(&FImage);
    p.setPen(QPen(Qt::red, 3));
    const int W = FImage.width(), H = FImage.height();
    // A small red X in the top right corner: at W = 200 it spans x 182 to 194 and y 4 to 16.
    p.drawLine(W - 18, 4, W - 6, 16);
    p.drawLine(W - 6, 4, W - 18, 16);
    update();
}

// Mixes direct pixel writes to FImage with texts drawn by p, which is open on the same image. The
// order of calls therefore decides what lies on top: a band must be filled before its text is
// written.
void TqorGrObject::DrawFrame(QPainter& p, const TqorTileScene& sc)
{
    QImage& img = FImage;
    const int W = sc.W, H = sc.H;
    const QRgb face = ButtonFace();
    img.fill(face);
    // Outer bevel.
    VLine(img, 0, 0, H - 2, kWhite);
    HLine(img, 0, W - 1, 0, kWhite);
    VLine(img, 1, 1, H - 2, face);
    HLine(img, 1, W - 1, 1, face);
    VLine(img, W - 2, 1, H - 2, face);
    HLine(img, 1, W - 2, H - 2, face);
    VLine(img, 2, 2, H - 4, kGrey);
    HLine(img, 2, W - 3, 2, kGrey);
    VLine(img, W - 1, 0, H - 1, kGrey);
    HLine(img, 0, W, H - 1, kGrey);
    VLine(img, W - 4, 3, H - 4, kGrey);
    HLine(img, 3, W - 5, H - 4, kGrey);
    VLine(img, W - 3, 2, H - 3, kWhite);
    HLine(img, 2, W - 4, H - 3, kWhite);
    // Header.
    const TileFontDef& header = FontHeader();
    HLine(img, 3, W - 3, 3, kWhite);
    VLine(img, 3, 3, 21, kWhite);
    Fill(img, 4, 4, W - 4, 22, kHeaderBlue);
    // The number box is as wide as its text plus 2. For W = 200 and a text 30 wide, n is 32: the
    // dividers stand at x 163 and 164, the number fills 166 to 195, and the name is clipped at
    // 161.
    const int n = header.Shape(sc.number).width + 2;
    VLine(img, W - n - 4, 3, 21, kWhite);
    VLine(img, W - n - 5, 3, 21, kGrey);
    HLine(img, 2, W - 4, 22, kGrey);
    HLine(img, 3, W - 2, 23, kWhite);
    VLine(img, 3, 24, H - 24, kWhite);
    if (sc.footer) {
        HLine(img, 2, W - 4, H - 23, kGrey);
        HLine(img, 3, W - 5, H - 22, kWhite);
        VLine(img, 3, H - 22, H - 5, kWhite);
        Fill(img, 4, H - 21, W - 4, H - 4, kFooterBlue);
    }
    // The - 1 terms turn exclusive edges into the inclusive corners that QRect takes. No brush is
    // needed, because the band has just been filled.
    TextRect(p, QRect(QPoint(5, 6), QPoint(W - n - 6 - 1, 20 - 1)), sc.name, header, kBlack, kHeaderBlue, false);
    // Here the brush is used: it puts red behind the number of an IOT object and the plain header
    // colour behind the others.
    TextRect(p, QRect(QPoint(W - n - 2, 6), QPoint(W - 4 - 1, 20 - 1)), sc.number, header, kBlack,
             sc.iot ? kRed : kHeaderBlue, true);
    if (sc.titleBand) {
        const TileFontDef& small = FontSmall();
        Fill(img, 4, 24, W - 4, 35, kFooterBlue);
        TextRect(p, QRect(QPoint(5, 24), QPoint(W - 60 - 1, 35 - 1)), sc.title1, small, kBlack, kFooterBlue, false);
        TextRect(p, QRect(QPoint(W - 63, 24), QPoint(W - 6 - 1, 35 - 1)), sc.title2, small, kBlack, kFooterBlue, false);
        VLine(img, W - 64, 23, 36, kWhite);
        VLine(img, W - 65, 23, 36, kGrey);
        HLine(img, 2, W - 4, 36, kGrey);
        HLine(img, W - 3, W - 3, 36, kWhite);
        HLine(img, 3, W - 3, 37, kWhite);
    }
    if (sc.footer) {
        const TileFontDef& foot = FontFooter();
        // The rectangle is exactly as wide as the text, so an empty text gives width 0 and
        // TextRect skips it.
        const int tw = foot.Shape(sc.footerText).width;
        TextRect(p, QRect(QPoint(5, H - 18), QPoint(tw + 5 - 1, H - 1 - 1)), sc.footerText, foot, sc.footerColor,
                 kFooterBlue, false);
    }
    if (sc.gpsMark) {
        const TileFontDef& mark = FontMark();
        // mousePressEvent tests the same box for a click; a change to these numbers has to be made
        // there as well.
        Fill(img, W - 14, H - 19, W - 2, H - 4, sc.gpsColor);
        TextRect(p, QRect(W - 12, H - 18, 12, 14), QStringLiteral("G"), mark, kWhite, 0, false, false);
        TextRect(p, QRect(QPoint(W - 28, H - 18), QPoint(W - 5 - 1, H - 5 - 1)), sc.gpsLetter, mark, kWhite,
                 kMoneyGreen, false);
    }
    if (sc.flashed) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(Qt::blue), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygon({QPoint(3, 3), QPoint(W, 3), QPoint(W, H), QPoint(3, H), QPoint(3, 3)}));
        p.setPen(Qt::black);
    }
}

// Paints one panel completely, background included, so it can be called alone over the previous
// version of the same panel.
void TqorGrObject::DrawPanel(QPainter& p, const TqorTilePanel& panel)
{
    if (panel.kind == TqorTilePanel::None)
        return;
    QImage& img = FImage;
    const int L = panel.rect.left(), T = panel.rect.top();
    // R and B are the first column and row outside the rectangle. The grey lines below are drawn
    // on them, which is why a repaint needs one extra pixel.
    const int R = L + panel.rect.width(), B = T + panel.rect.height();
    if (panel.kind == TqorTilePanel::Analog) {
        VLine(img, L, T, B, kWhite);
        VLine(img, R - 1, T, B - 1, kWhite);
        HLine(img, L, R - 1, T, kWhite);
        HLine(img, L, R - 2, B - 1, kWhite);
        VLine(img, R, T, B, kGrey);
        VLine(img, L + 1, T + 1, B - 2, kGrey);
        HLine(img, L + 1, R - 2, T + 1, kGrey);
        HLine(img, L, R, B, kGrey);
        Fill(img, L + 2, T + 2, R - 1, B - 1, kMoneyGreen);
        // The right edge stops ten pixels short of the panel's, and the background colour goes
        // only behind the characters.
        TextRect(p, QRect(QPoint(L, T + 2), QPoint(R - 10 - 1, B - 1)), panel.text, FontValue(), panel.fore, panel.back,
                 true);
        Fill(img, R - 7, T + 3, R - 2, B - 2, kMoneyGreen);
    } else {
        // A picture panel keeps the tile's face where no picture is drawn.
        Fill(img, L, T, R, B, ButtonFace());
        const QImage& pic = TileImage(panel.list, panel.image);
        if (!pic.isNull())
            p.drawImage(L, T, pic);
    }
    // The order mark is a triangle in the top left corner, shrinking by a pixel per row: 11 pixels
    // in the first row, 2 in the last. Drawn last, it lies over the text or picture.
    for (int i = 0; i <= 9; ++i)
        HLine(img, L + 3, L + 13 - i, T + 3 + i, panel.orderColor);
}

void TqorGrObject::DrawStateCross(QPainter& p, const TqorTileScene& sc)
{
    if (!sc.cross)
        return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor::fromRgb(QRgb(sc.cross)), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const QPoint a(5, 25), b(sc.W - 7, sc.H - 25);
    // The "cross" is a frame plus one diagonal between its corners a and b, kept clear of the
    // header and the footer.
    p.drawRect(QRect(a, b - QPoint(1, 1)).adjusted(0, 0, 1, 1));
    p.drawLine(a, b);
    p.setPen(QPen(Qt::black, 1));
}

void TqorGrObject::DrawUserValues(QPainter& p, const TqorTileScene& sc)
{
    const TileFontDef& font = FontSmall();
    for (const QString& line : sc.userValues) {
        const qsizetype bar = line.indexOf(u'|');
        const int y = line.left(bar).toInt();
        p.fillRect(QRect(5, y, 140, 13), Qt::white);
        TextRect(p, QRect(5, y, 140, 13), line.mid(bar + 1), font, kBlack, kWhite, false, false);
    }
}

void TqorGrObject::DrawChartPanel()
{
    // Has its own handler, so a failing chart is logged while the tile's frame stays as drawn,
    // without the error mark.
    try {
        if (!FChartPanel) {
            // Panel and chart are made on the first call and kept. The tile is the panel's Qt
            // parent, so the panel is destroyed with it. The geometry is taken from the tile's
            // size at this moment.
            FChartPanel = new QWidget(this);
            FChartPanel->setGeometry(5, 25, width() - 10, height() - 45);
            FChartPanel->setAutoFillBackground(true);
            QPalette pal = FChartPanel->palette();
            pal.setColor(QPalette::Window, QColor::fromRgb(kMoneyGreen));
            FChartPanel->setPalette(pal);
            FqorChart = new TqorChart(FChartPanel);
            FqorChart->SetLanguage(QStringLiteral("CZ"));
            FqorChart->Initialize(FqorObject);
            FqorChart->setGeometry(FChartPanel->rect());
        }
        // An empty or unreadable interval converts to 0 and is raised to 1 hour; 100 is cut to 72.
        const int hours = std::clamp(XmlStr(FqorObject, "gui_chart_interval").trimmed().toInt(), 1, 72);
        const QDateTime to = QDateTime::currentDateTime();
        const QDateTime from = to.addSecs(-3600LL * hours);
        const auto& env = TileEnvironment();
        // The environment may supply the rows itself; otherwise the object loads them for the same
        // time span.
        std::unique_ptr<TqorObjectData> rows =
            env.ChartData ? env.ChartData(FqorObject, from, to)
                          : FqorObject->GetObjectData(from, to, QStringLiteral("ObjectDataUser"), 4);
        TqorChartData data;
        // Without rows the data stays empty and the chart is still prepared and shown.
        if (rows) {
            const int n = rows->Count();
            data.Time.resize(n);
            for (int r = 0; r < n; ++r)
                data.Time[r] = TqorChart::TimeToKey(rows->Time(r));
            for (int k = 0; k < rows->ElementCount(); ++k) {
                data.Values.append(QVector<double>(rows->Values[size_t(k)].begin(), rows->Values[size_t(k)].end()));
                data.States.append(QVector<int>(rows->States[size_t(k)].begin(), rows->States[size_t(k)].end()));
            }
            data.ObjectState = QVector<int>(rows->ObjectState.begin(), rows->ObjectState.end());
        }
        // The chart receives a pointer to a local variable, so SetData(nullptr) must follow before
        // this function returns.
        FqorChart->Prepare(&data);
        FqorChart->SetData(nullptr);  // the rows are freed here; the chart keeps its own plot data
        FChartPanel->show();
        FqorChart->show();
        FqorChart->replot();
    } catch (const std::exception& e) {
        if (!FFailureLogged) {
            FFailureLogged = true;
            TileLog(QStringLiteral("Graf objektu %1: %2")
                        .arg(FqorObject->FieldStr(QStringLiteral("object_sn")), QString::fromUtf8(e.what())),
                    ltError);
        }
    }
}

void TqorGrObject::InitVideo()
{
    // An empty camera_name means the tile has no camera. The FCamera test makes a second call
    // harmless.
    if (!FqorObject || XmlStr(FqorObject, "camera_name").trimmed().isEmpty() || FCamera)
        return;
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    if (devices.isEmpty()) {
        // No capture device: the tile stays as it is, as for a missing picture.
        TileLog(QStringLiteral("Kamera objektu %1: žádné zařízení").arg(FqorObject->FieldStr(QStringLiteral("object_sn"))),
                ltState);
        return;
    }
    FVideoCanvas = new QLabel(this);
    FVideoCanvas->setGeometry(5, 25, width() - 10, height() - 40);
    FVideoCanvas->setScaledContents(true);
    FVideoCanvas->show();
    // The first capture device is used; camera_name only decides whether there is a picture at
    // all.
    FCamera = std::make_unique<QCamera>(devices.first());
    FCapture = std::make_unique<QMediaCaptureSession>();
    FSink = std::make_unique<QVideoSink>();
    FCapture->setCamera(FCamera.get());
    FCapture->setVideoSink(FSink.get());
    // A guarded pointer, because a frame may still arrive after the label is gone; it then reads
    // as null and the frame is dropped.
    QPointer<QLabel> canvas(FVideoCanvas);
    connect(FSink.get(), &QVideoSink::videoFrameChanged, this, [canvas](const QVideoFrame& frame) {
        if (canvas)
            canvas->setPixmap(QPixmap::fromImage(frame.toImage()));
    });
    // Started last, once the sink and its handler are connected, so the first frames have
    // somewhere to go.
    FCamera->start();
}

void TqorGrObject::StopVideo()
{
    if (FCamera)
        FCamera->stop();
    // The session goes first because it was given plain pointers to the camera and the sink.
    // Without a camera the resets do nothing, so the destructor can call this in any case.
    FCapture.reset();
    FCamera.reset();
    FSink.reset();
}

void TqorGrObject::SaveObjectElementPosition()
{
    if (!FElementPanels || !FqorObject)
        return;
    for (int i = 0; i < FqorObject->ObjectElements.Count(); ++i) {
        // Panels are matched to elements by index; an element without a widget keeps its stored
        // position.
        if (size_t(i) >= FElementPanels->size() || !(*FElementPanels)[size_t(i)])
            continue;
        TqorObjectElement* oe = FqorObject->ObjectElements.GetItem(i);
        const QRect g = (*FElementPanels)[size_t(i)]->geometry();
        // TRect has exclusive right and bottom edges, while QRect::right() is the last pixel
        // inside. Left 10 and width 60 must therefore give Right 70, not 69.
        oe->SetPosition(TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()});
        oe->SaveToServer();
    }
}

TqorObjectElement* TqorGrObject::ElementAt(int X, int Y) const
{
    TqorObjectElement* found = nullptr;
    if (!FqorObject)
        return nullptr;
    for (const auto& oe : FqorObject->ObjectElements) {
        const TRect& r = oe->Position();
        // The search goes on after a hit, so where elements overlap the last one wins, which is
        // also the one drawn on top. Right and bottom edges do not belong to the element.
        if (r.Left <= X && X < r.Right && r.Top <= Y && Y < r.Bottom)
            found = oe.get();
    }
    return found;
}

void TqorGrObject::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    // Copies just the exposed part of the finished image; no drawing from the model happens here.
    p.drawImage(e->rect(), FImage, e->rect());
}

void TqorGrObject::mousePressEvent(QMouseEvent* e)
{
    // A handler that returns true has taken the press, and the tile's own reaction is skipped. The
    // release handler works the same way.
    if (OnControlMouseDown && OnControlMouseDown(this, e))
        return;
    const int W = width(), H = height();
    const int X = int(e->position().x()), Y = int(e->position().y());
    if (FqorObject && ViewRules(FqorObject->ci.customer_id).TileGpsMark && W - 14 <= X && X < W - 2 &&
        H - 19 <= Y && Y < H - 4) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QString info;
        // The exception is turned into the message text so that control reaches
        // restoreOverrideCursor; each override must be undone, or the wait cursor would stay for
        // the whole application.
        try {
            info = FqorObject->GetGpsInfo();
        } catch (const std::exception& ex) {
            info = QString::fromUtf8(ex.what());
        }
        QApplication::restoreOverrideCursor();
        if (TileEnvironment().ShowMessage)
            TileEnvironment().ShowMessage(info);
    }
}

void TqorGrObject::mouseMoveEvent(QMouseEvent* e)
{
    if (OnControlMouseMove)
        OnControlMouseMove(this, e);
}

void TqorGrObject::mouseReleaseEvent(QMouseEvent* e)
{
    if (OnControlMouseUp && OnControlMouseUp(this, e))
        return;
    if (e->button() != Qt::RightButton)
        return;
    const TqorObjectElement* oe = ElementAt(int(e->position().x()), int(e->position().y()));
    const QString rem = oe ? XmlStr(oe, "remsetup") : QString();
    // An element with a remsetup text takes the right click for itself: the object menu stays
    // closed even if no OnRemSetup handler is set.
    if (!rem.isEmpty()) {
        if (OnRemSetup)
            OnRemSetup(this, rem);
        return;
    }
    // Reached for a click beside the elements or on one without remsetup. The position is global
    // because a menu opens in screen coordinates.
    if (OnObjectMenu)
        OnObjectMenu(this, e->globalPosition().toPoint());
}
