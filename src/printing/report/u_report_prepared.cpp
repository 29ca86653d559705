/*
 * Turns the pages of a report into compact byte blocks, turns them back into items, and paints or
 * searches the result. push_back writes each item as a fixed head plus the field groups its flags
 * name, and operator[] reads them back in the same order; apart from the values' type tags the
 * block does not describe itself, so writer and reader must change together. Names, images and
 * pictures sit in tables shared by all pages, and the blocks hold only positions in them.
 * PaintPage, Find and AllText unpack one page at a time and work on that copy.
 */
#include "printing/report/u_report_prepared.h"

#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cstring>

QString TqorPreparedItem::Text() const
{
    QString out;
    for (int i = 0; i < Lines.size(); ++i) {
        // The separator goes before each line but the first, so lines "a" and "b" give "a\nb" with
        // no newline at the end, and an item without lines gives an empty string.
        if (i) out += QLatin1Char('\n');
        out += Lines[i].Text;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Packed pages

struct TqorPreparedPages::Shared {
    // Position of each name in Names. Both grow together and nothing is removed, so a position
    // written into a block stays valid.
    QHash<QString, int> NameIndex;
    std::vector<QString> Names;
    // Keyed by the object's address. The pointers held in Images and Pictures keep those objects
    // alive, so an address here cannot come to mean a different object. Equal images at two
    // addresses get two entries.
    QHash<const void*, int> ImageIndex, PictureIndex;
    std::vector<std::shared_ptr<const QImage>> Images;
    std::vector<std::shared_ptr<const QPicture>> Pictures;
};

namespace {

// Bytes appended and read back in the machine's own order: packed pages
// never leave the process.
class TPackWriter {
public:
    explicit TPackWriter(QByteArray& out) : m_out(out) {}
    template <class T>
    void Put(T v)
    {
        // Writes exactly sizeof(T) bytes with no padding, so the type is part of the format: a
        // float put here must be read with Get<float>, not Get<double>.
        m_out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void PutString(const QString& s)
    {
        // The length counts UTF-16 units, not bytes: "abc" stores 3 and then 6 bytes, 10 in all.
        Put<qint32>(static_cast<qint32>(s.size()));
        m_out.append(reinterpret_cast<const char*>(s.utf16()), s.size() * qsizetype(sizeof(char16_t)));
    }
    void PutColor(const QColor& c)
    {
        // An invalid colour carries meaning, such as no fill, so validity gets its own byte: 1
        // byte for an invalid colour, 9 for a valid one.
        Put<quint8>(c.isValid() ? 1 : 0);
        if (c.isValid()) Put<quint64>(static_cast<quint64>(c.rgba64()));
    }
    void PutRect(const QRectF& r)
    {
        Put(r.x());
        Put(r.y());
        Put(r.width());
        Put(r.height());
    }

private:
    QByteArray& m_out;
};

class TPackReader {
public:
    // Keeps a bare position in the caller's bytes, which must outlive the reader. There is no end
    // mark; the caller stops by its item count.
    explicit TPackReader(const char* data) : m_p(data) {}
    template <class T>
    T Get()
    {
        T v;
        // Values follow each other without alignment, so they are copied out rather than read
        // through a cast pointer.
        std::memcpy(&v, m_p, sizeof v);
        m_p += sizeof v;
        return v;
    }
    QString GetString()
    {
        const qint32 n = Get<qint32>();
        QString s(reinterpret_cast<const QChar*>(m_p), n);
        m_p += n * qsizetype(sizeof(char16_t));
        return s;
    }
    QColor GetColor()
    {
        if (!Get<quint8>()) return QColor();
        return QColor::fromRgba64(QRgba64::fromRgba64(Get<quint64>()));
    }
    QRectF GetRect()
    {
        // Separate declarations fix the reading order as x, y, width, height. As arguments of one
        // constructor call, the four reads could run in any order.
        const double x = Get<double>(), y = Get<double>(), w = Get<double>(), h = Get<double>();
        return QRectF(x, y, w, h);
    }
    const char* Pos() const { return m_p; }
    void Skip(qsizetype n) { m_p += n; }

private:
    const char* m_p;
};

// Bits, so groups can be combined: an item with text and line fields has flags 1 + 4 = 5.
enum : quint8 { kHasText = 1, kHasPicture = 2, kHasLine = 4 };
enum : quint8 { kvNone, kvDouble, kvInt, kvLongLong, kvString, kvDate, kvTime, kvBool, kvOther };

// Writes a type tag and then the payload, which GetValue reads by the same tag. A new tag needs a
// case in both functions.
void PutValue(TPackWriter& w, const QVariant& v)
{
    if (!v.isValid()) {
        w.Put<quint8>(kvNone);
        return;
    }
    switch (v.userType()) {
    case QMetaType::Double: w.Put<quint8>(kvDouble); w.Put(v.toDouble()); return;
    case QMetaType::Int: w.Put<quint8>(kvInt); w.Put<qint32>(v.toInt()); return;
    case QMetaType::LongLong: w.Put<quint8>(kvLongLong); w.Put<qint64>(v.toLongLong()); return;
    case QMetaType::QString: w.Put<quint8>(kvString); w.PutString(v.toString()); return;
    case QMetaType::QDate: w.Put<quint8>(kvDate); w.Put<qint64>(v.toDate().toJulianDay()); return;
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        w.Put<quint8>(kvTime);
        // A valid time counts from 0 at midnight, so -1 is free to mark an invalid one.
        w.Put<qint32>(t.isValid() ? t.msecsSinceStartOfDay() : -1);
        return;
    }
    case QMetaType::Bool: w.Put<quint8>(kvBool); w.Put<quint8>(v.toBool() ? 1 : 0); return;
    default: {
        // Anything else (date-times above all) in Qt's own stream form.
        QByteArray bytes;
        // Streamed into a buffer of its own first, because the length has to be written ahead of
        // the bytes.
        QDataStream ds(&bytes, QIODevice::WriteOnly);
        ds << v;
        w.Put<quint8>(kvOther);
        w.Put<qint32>(static_cast<qint32>(bytes.size()));
        for (char c : bytes) w.Put(c);
        return;
    }
    }
}

QVariant GetValue(TPackReader& r)
{
    switch (r.Get<quint8>()) {
    case kvDouble: return r.Get<double>();
    case kvInt: return r.Get<qint32>();
    case kvLongLong: return QVariant::fromValue(r.Get<qint64>());
    case kvString: return r.GetString();
    case kvDate: return QDate::fromJulianDay(r.Get<qint64>());
    case kvTime: {
        const qint32 ms = r.Get<qint32>();
        // An invalid time comes back as an invalid QTime inside a valid variant, so the value
        // keeps its type.
        return ms < 0 ? QTime() : QTime::fromMSecsSinceStartOfDay(ms);
    }
    case kvBool: return r.Get<quint8>() != 0;
    case kvOther: {
        const qint32 n = r.Get<qint32>();
        QByteArray bytes(r.Pos(), n);
        // The stream below reads from the copy in bytes and does not move r, so the reader must
        // step over the run itself.
        r.Skip(n);
        QDataStream ds(bytes);
        QVariant v;
        ds >> v;
        return v;
    }
    // kvNone ends up here and gives back an invalid variant.
    default: return QVariant();
    }
}

bool Zero(double v) { return v == 0; }  // exactly: a default, not a small value

}  // namespace

TqorPreparedPages::TqorPreparedPages() : m_shared(std::make_unique<Shared>()) {}
// Defined here, where Shared is a complete type, because the unique_ptr needs that to delete it.
TqorPreparedPages::~TqorPreparedPages() = default;
// Moving takes the tables along with the blocks that point into them. The source is left without
// tables and must be assigned to before push_back is called on it again.
TqorPreparedPages::TqorPreparedPages(TqorPreparedPages&&) noexcept = default;
TqorPreparedPages& TqorPreparedPages::operator=(TqorPreparedPages&&) noexcept = default;

// Counts the packed blocks only; the shared tables and the page infos are not included.
qint64 TqorPreparedPages::PackedBytes() const
{
    qint64 n = 0;
    for (const Stored& p : m_pages) n += p.Data.size();
    return n;
}

void TqorPreparedPages::push_back(const TqorPreparedPage& page)
{
    Stored st;
    // Copies only the TqorPreparedPageInfo part of the page; the items go into the block.
    st.Info = page;
    st.ItemCount = static_cast<int>(page.Items.size());
    QByteArray& out = st.Data;
    // A starting estimate of 96 bytes per item, so 10 items reserve 960. The block grows past it
    // if needed, and squeeze gives back what is left over.
    out.reserve(qsizetype(page.Items.size()) * 96);
    TPackWriter w(out);
    Shared& sh = *m_shared;
    // Returns the position of a name, adding it on first use: A, B, A give 0, 1, 0.
    auto nameIndex = [&sh](const QString& name) {
        auto it = sh.NameIndex.constFind(name);
        if (it != sh.NameIndex.constEnd()) return it.value();
        const int i = static_cast<int>(sh.Names.size());
        sh.Names.push_back(name);
        sh.NameIndex.insert(name, i);
        return i;
    };
    // The same scheme for images and pictures, compared by address. A null pointer becomes -1 and
    // takes no entry.
    auto sharedIndex = [](auto& index, auto& store, const auto& ptr) {
        if (!ptr) return -1;
        auto it = index.constFind(ptr.get());
        if (it != index.constEnd()) return it.value();
        const int i = static_cast<int>(store.size());
        store.push_back(ptr);
        index.insert(ptr.get(), i);
        return i;
    };
    for (const TqorPreparedItem& it : page.Items) {
        quint8 flags = 0;
        // A group that is left out comes back with the defaults of a fresh item. The test must
        // therefore cover each field of the group, and its constants must follow the defaults in
        // the struct.
        if (it.ItemKind == TqorPreparedItem::ikText || it.Style != -1 || !it.Lines.isEmpty() || it.Value.isValid())
            flags |= kHasText;
        if (it.ItemKind == TqorPreparedItem::ikImage || it.ItemKind == TqorPreparedItem::ikPicture || it.Image ||
            it.Picture || !it.PictureSize.isNull() || !it.KeepAspect || !it.Center || !it.Stretch)
            flags |= kHasPicture;
        if (it.ItemKind == TqorPreparedItem::ikLine || it.ItemKind == TqorPreparedItem::ikShape ||
            !Zero(it.Line.x1()) || !Zero(it.Line.y1()) || !Zero(it.Line.x2()) || !Zero(it.Line.y2()) ||
            it.LineWidth != 1 || it.Color.isValid() || it.FillColor.isValid() || it.Shape != TqorShapeKind::skRectangle)
            flags |= kHasLine;
        // The head is in each item, whatever its flags: 3 single bytes, 4 for the band instance,
        // 32 for the rectangle and 4 for the name, 43 in all.
        w.Put<quint8>(static_cast<quint8>(it.ItemKind));
        w.Put<quint8>(flags);
        w.Put<quint8>(static_cast<quint8>(it.BandType));
        w.Put<qint32>(it.BandInstance);
        w.PutRect(it.Rect);
        w.Put<qint32>(nameIndex(it.Name));
        if (flags & kHasText) {
            w.Put<qint32>(it.Style);
            w.Put<qint32>(static_cast<qint32>(it.Lines.size()));
            for (const TqorPreparedTextLine& l : it.Lines) {
                w.Put(l.X);
                w.Put(l.Baseline);
                w.PutString(l.Text);
            }
            // Written even when the value is invalid, as a lone kvNone tag, since the reader
            // expects a tag after the lines.
            PutValue(w, it.Value);
        }
        if (flags & kHasPicture) {
            w.Put<qint32>(sharedIndex(sh.ImageIndex, sh.Images, it.Image));
            w.Put<qint32>(sharedIndex(sh.PictureIndex, sh.Pictures, it.Picture));
            w.Put(it.PictureSize.width());
            w.Put(it.PictureSize.height());
            // Three switches in one byte: keep aspect and stretch without centring gives 1 + 4 =
            // 5.
            w.Put<quint8>((it.KeepAspect ? 1 : 0) | (it.Center ? 2 : 0) | (it.Stretch ? 4 : 0));
        }
        if (flags & kHasLine) {
            w.Put(it.Line.x1());
            w.Put(it.Line.y1());
            w.Put(it.Line.x2());
            w.Put(it.Line.y2());
            w.Put(it.LineWidth);
            w.PutColor(it.Color);
            w.PutColor(it.FillColor);
            w.Put<quint8>(static_cast<quint8>(it.Shape));
        }
    }
    out.squeeze();
    m_pages.push_back(std::move(st));
}

// Each call unpacks the whole page, so callers keep the result instead of indexing again for each
// item. The index must be below size().
TqorPreparedPage TqorPreparedPages::operator[](size_t index) const
{
    const Stored& st = m_pages[index];
    TqorPreparedPage page;
    static_cast<TqorPreparedPageInfo&>(page) = st.Info;
    // Fresh items carry the default values, which is what groups missing from the block rely on.
    page.Items.resize(size_t(st.ItemCount));
    TPackReader r(st.Data.constData());
    const Shared& sh = *m_shared;
    for (TqorPreparedItem& it : page.Items) {
        it.ItemKind = static_cast<TqorPreparedItem::Kind>(r.Get<quint8>());
        const quint8 flags = r.Get<quint8>();
        it.BandType = static_cast<TqorBandType>(r.Get<quint8>());
        it.BandInstance = r.Get<qint32>();
        it.Rect = r.GetRect();
        // QString shares its buffer between copies, so items with the same name do not each hold
        // the text.
        it.Name = sh.Names[size_t(r.Get<qint32>())];
        if (flags & kHasText) {
            it.Style = r.Get<qint32>();
            const qint32 n = r.Get<qint32>();
            it.Lines.resize(n);
            for (TqorPreparedTextLine& l : it.Lines) {
                l.X = r.Get<float>();
                l.Baseline = r.Get<float>();
                l.Text = r.GetString();
            }
            it.Value = GetValue(r);
        }
        if (flags & kHasPicture) {
            const qint32 image = r.Get<qint32>();
            const qint32 picture = r.Get<qint32>();
            // The item shares ownership, so an unpacked page may outlive the container it came
            // from.
            if (image >= 0) it.Image = sh.Images[size_t(image)];
            if (picture >= 0) it.Picture = sh.Pictures[size_t(picture)];
            const double pw = r.Get<double>(), ph = r.Get<double>();
            it.PictureSize = QSizeF(pw, ph);
            const quint8 bits = r.Get<quint8>();
            it.KeepAspect = bits & 1;
            it.Center = bits & 2;
            it.Stretch = bits & 4;
        }
        if (flags & kHasLine) {
            const double x1 = r.Get<double>(), y1 = r.Get<double>(), x2 = r.Get<double>(), y2 = r.Get<double>();
            it.Line = QLineF(x1, y1, x2, y2);
            it.LineWidth = r.Get<double>();
            it.Color = r.GetColor();
            it.FillColor = r.GetColor();
            it.Shape = static_cast<TqorShapeKind>(r.Get<quint8>());
        }
    }
    return page;
}

// ---------------------------------------------------------------------------

namespace {

// Where a picture of `source` size lands inside `box`.
QRectF PictureTarget(const QRectF& box, const QSizeF& source, bool stretch, bool keepAspect, bool center)
{
    // An empty size has no proportions to scale by, so the whole box is used.
    if (source.isEmpty()) return box;
    QSizeF size = source;
    // A 200 x 100 source in a 100 x 100 box becomes 100 x 50 when the aspect is kept, and 100 x
    // 100 when it is not.
    if (stretch) size = keepAspect ? source.scaled(box.size(), Qt::KeepAspectRatio) : box.size();
    QPointF topLeft = box.topLeft();
    // Goes negative when an unstretched source is larger than the box: 200 wide in 100 shifts left
    // by 50, sticking out equally on both sides.
    if (center) topLeft += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
    return QRectF(topLeft, size);
}

QPen MakePen(const QColor& color, double width)
{
    QPen pen(color.isValid() ? color : QColor(Qt::black));
    // Qt draws a width of 0 as a line one pixel wide at any scale.
    pen.setWidthF(width);
    // Flat ends stop exactly at the end points, and mitred joins keep rectangle corners sharp.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

}  // namespace

void TqorPreparedReport::PaintPage(QPainter& painter, int index, double scale) const
{
    if (index < 0 || index >= PageCount()) return;
    // Unpacked once and held for the whole painting, as the loop refers to its items.
    const TqorPreparedPage page = Pages[size_t(index)];
    // Paired with the restore at the end, so the caller gets its transform, hints, font, pen and
    // brush back.
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    // Fonts are designed in points at 96 units per inch; the device turns
    // points into pixels by its own resolution, and the painter's scale
    // applies on top, so the point size is taken back by that resolution.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // At 600 dpi the factor is 0.16: a 12 point font is set to 1.92 points, which is 16 pixels,
    // and a painter scale of 6.25 brings it to 100 pixels, 12 points on that device.
    const double fontFactor = 96.0 / (dpi > 0 ? dpi : 96);
    // Resized fonts are made once per style, on first use, and kept for this call only, because
    // the factor depends on the device.
    std::vector<QFont> fonts(Styles.size());
    std::vector<bool> fontReady(Styles.size(), false);

    for (const TqorPreparedItem& it : page.Items) {
        switch (it.ItemKind) {
        case TqorPreparedItem::ikText: {
            // Covers -1, the default for no style. Such an item draws nothing, and the loop goes
            // on with the next.
            if (it.Style < 0 || it.Style >= static_cast<int>(Styles.size())) break;
            const TqorPreparedTextStyle& st = Styles[it.Style];
            // Fill, text and frame are drawn in this order, so the fill covers neither of the
            // others.
            if (st.FillColor.isValid()) painter.fillRect(it.Rect, st.FillColor);
            if (!it.Lines.isEmpty()) {
                if (!fontReady[it.Style]) {
                    fonts[it.Style] = st.Font;
                    // Styles need fonts sized in points: pointSizeF gives -1 for a font sized in
                    // pixels.
                    fonts[it.Style].setPointSizeF(st.Font.pointSizeF() * fontFactor);
                    fontReady[it.Style] = true;
                }
                painter.setFont(fonts[it.Style]);
                painter.setPen(st.Color.isValid() ? st.Color : QColor(Qt::black));
                // The point given to drawText is the start of the baseline, and nothing is wrapped
                // here: a top of 100 and a baseline of 12 put the line at y = 112.
                for (const TqorPreparedTextLine& line : it.Lines)
                    painter.drawText(QPointF(it.Rect.left() + line.X, it.Rect.top() + line.Baseline), line.Text);
            }
            if (st.Frame != fsNone) {
                painter.setPen(MakePen(st.FrameColor, st.FrameWidth));
                const QRectF r = it.Rect;
                // Sides are drawn one by one so that any subset works. The pen is centred on the
                // edge, so half its width falls outside the rectangle.
                if (st.Frame & fsLeft) painter.drawLine(r.topLeft(), r.bottomLeft());
                if (st.Frame & fsTop) painter.drawLine(r.topLeft(), r.topRight());
                if (st.Frame & fsRight) painter.drawLine(r.topRight(), r.bottomRight());
                if (st.Frame & fsBottom) painter.drawLine(r.bottomLeft(), r.bottomRight());
            }
            break;
        }
        case TqorPreparedItem::ikImage:
            if (it.Image && !it.Image->isNull()) {
                // Its own size at its resolution; 96 dpi when it has none.
                const double dpiX = it.Image->dotsPerMeterX() > 0 ? it.Image->dotsPerMeterX() * 0.0254 : 96.0;
                const double dpiY = it.Image->dotsPerMeterY() > 0 ? it.Image->dotsPerMeterY() * 0.0254 : 96.0;
                // Pixels to units through inches: 300 pixels at 300 dpi are one inch, 96 units.
                const QSizeF natural(it.Image->width() * 96.0 / dpiX, it.Image->height() * 96.0 / dpiY);
                painter.drawImage(PictureTarget(it.Rect, natural, it.Stretch, it.KeepAspect, it.Center), *it.Image);
            }
            break;
        case TqorPreparedItem::ikPicture:
            // The size check also protects the divisions by PictureSize below.
            if (it.Picture && !it.PictureSize.isEmpty()) {
                const QRectF target = PictureTarget(it.Rect, it.PictureSize, it.Stretch, it.KeepAspect, it.Center);
                painter.save();
                // Set before the translation, while coordinates are still those of the page. It
                // replaces the current clip until the inner restore.
                painter.setClipRect(it.Rect);
                painter.translate(target.topLeft());
                // Maps the size the picture was painted at onto the target: 200 units shown in 100
                // give a factor of 0.5.
                painter.scale(target.width() / it.PictureSize.width(), target.height() / it.PictureSize.height());
                // A picture scales itself by the device's resolution over
                // its own; the painter's scale already does that.
                if (painter.device() && painter.device()->logicalDpiX() > 0 && painter.device()->logicalDpiY() > 0)
                    painter.scale(double(it.Picture->logicalDpiX()) / painter.device()->logicalDpiX(),
                                  double(it.Picture->logicalDpiY()) / painter.device()->logicalDpiY());
                painter.drawPicture(QPointF(0, 0), *it.Picture);
                painter.restore();
            }
            break;
        case TqorPreparedItem::ikLine:
            painter.setPen(MakePen(it.Color, it.LineWidth));
            painter.drawLine(it.Line);
            break;
        case TqorPreparedItem::ikShape:
            // Here a width of 0 means no outline, whereas a line item of width 0 is still drawn.
            painter.setPen(it.LineWidth > 0 ? MakePen(it.Color, it.LineWidth) : QPen(Qt::NoPen));
            painter.setBrush(it.FillColor.isValid() ? QBrush(it.FillColor) : QBrush(Qt::NoBrush));
            switch (it.Shape) {
            case TqorShapeKind::skRectangle: painter.drawRect(it.Rect); break;
            case TqorShapeKind::skRoundRect: {
                // A quarter of the shorter side: 80 x 40 gets a radius of 10.
                const double r = qMin(it.Rect.width(), it.Rect.height()) / 4;
                painter.drawRoundedRect(it.Rect, r, r);
                break;
            }
            case TqorShapeKind::skEllipse: painter.drawEllipse(it.Rect); break;
            }
            painter.setBrush(Qt::NoBrush);
            break;
        }
    }
    painter.restore();
}

// Passing a result back as from continues the search: {2, 5} resumes on page 2 at item 6, and a
// negative page starts at the beginning. It does not wrap round at the end.
TqorFoundText TqorPreparedReport::Find(const QString& text, TqorFoundText from) const
{
    // An empty string is contained in any text and would match the first line met.
    if (text.isEmpty()) return {};
    int page = from.Page < 0 ? 0 : from.Page;
    int item = from.Page < 0 ? 0 : from.Item + 1;
    // Only the first page searched starts part way through; later ones start at item 0.
    for (; page < PageCount(); ++page, item = 0) {
        const TqorPreparedPage unpacked = Pages[size_t(page)];
        const auto& items = unpacked.Items;
        for (; item < static_cast<int>(items.size()); ++item) {
            const TqorPreparedItem& it = items[item];
            if (it.ItemKind != TqorPreparedItem::ikText) continue;
            // Lines are compared one at a time, so a phrase split over two lines does not match.
            // The item returned is its position among all items of the page, not just the text
            // ones.
            for (const auto& line : it.Lines)
                if (line.Text.contains(text, Qt::CaseInsensitive)) return {page, item};
        }
    }
    return {};
}

QString TqorPreparedReport::AllText() const
{
    QString out;
    // The iterator returns each page by value, so only one unpacked page is held at a time.
    for (const TqorPreparedPage page : Pages)
        for (const auto& it : page.Items)
            for (const auto& line : it.Lines) {
                out += line.Text;
                // Each line is ended, the last one too, unlike in TqorPreparedItem::Text.
                out += QLatin1Char('\n');
            }
    return out;
}
