#include "printing/report/u_report_prepared.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

QString TqorPreparedItem::Text() const
{
    QString out;
    for (int i = 0; i < Lines.size(); ++i) {
        if (i) out += QLatin1Char('\n');
        out += Lines[i].Text;
    }
    return out;
}

namespace {

// Where a picture of `source` size lands inside `box`.
QRectF PictureTarget(const QRectF& box, const QSizeF& source, bool stretch, bool keepAspect, bool center)
{
    if (source.isEmpty()) return box;
    QSizeF size = source;
    if (stretch) size = keepAspect ? source.scaled(box.size(), Qt::KeepAspectRatio) : box.size();
    QPointF topLeft = box.topLeft();
    if (center) topLeft += QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2);
    return QRectF(topLeft, size);
}

QPen MakePen(const QColor& color, double width)
{
    QPen pen(color.isValid() ? color : QColor(Qt::black));
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

}  // namespace

void TqorPreparedReport::PaintPage(QPainter& painter, int index, double scale) const
{
    if (index < 0 || index >= PageCount()) return;
    const TqorPreparedPage& page = Pages[index];
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

    // Fonts are designed in points at 96 units per inch; the device turns
    // points into pixels by its own resolution, and the painter's scale
    // applies on top, so the point size is taken back by that resolution.
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    const double fontFactor = 96.0 / (dpi > 0 ? dpi : 96);
    std::vector<QFont> fonts(Styles.size());
    std::vector<bool> fontReady(Styles.size(), false);

    for (const TqorPreparedItem& it : page.Items) {
        switch (it.ItemKind) {
        case TqorPreparedItem::ikText: {
            if (it.Style < 0 || it.Style >= static_cast<int>(Styles.size())) break;
            const TqorPreparedTextStyle& st = Styles[it.Style];
            if (st.FillColor.isValid()) painter.fillRect(it.Rect, st.FillColor);
            if (!it.Lines.isEmpty()) {
                if (!fontReady[it.Style]) {
                    fonts[it.Style] = st.Font;
                    fonts[it.Style].setPointSizeF(st.Font.pointSizeF() * fontFactor);
                    fontReady[it.Style] = true;
                }
                painter.setFont(fonts[it.Style]);
                painter.setPen(st.Color.isValid() ? st.Color : QColor(Qt::black));
                for (const TqorPreparedTextLine& line : it.Lines)
                    painter.drawText(QPointF(it.Rect.left() + line.X, it.Rect.top() + line.Baseline), line.Text);
            }
            if (st.Frame != fsNone) {
                painter.setPen(MakePen(st.FrameColor, st.FrameWidth));
                const QRectF r = it.Rect;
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
                const QSizeF natural(it.Image->width() * 96.0 / dpiX, it.Image->height() * 96.0 / dpiY);
                painter.drawImage(PictureTarget(it.Rect, natural, it.Stretch, it.KeepAspect, it.Center), *it.Image);
            }
            break;
        case TqorPreparedItem::ikPicture:
            if (it.Picture && !it.PictureSize.isEmpty()) {
                const QRectF target = PictureTarget(it.Rect, it.PictureSize, it.Stretch, it.KeepAspect, it.Center);
                painter.save();
                painter.setClipRect(it.Rect);
                painter.translate(target.topLeft());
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
            painter.setPen(it.LineWidth > 0 ? MakePen(it.Color, it.LineWidth) : QPen(Qt::NoPen));
            painter.setBrush(it.FillColor.isValid() ? QBrush(it.FillColor) : QBrush(Qt::NoBrush));
            switch (it.Shape) {
            case TqorShapeKind::skRectangle: painter.drawRect(it.Rect); break;
            case TqorShapeKind::skRoundRect: {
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

TqorFoundText TqorPreparedReport::Find(const QString& text, TqorFoundText from) const
{
    if (text.isEmpty()) return {};
    int page = from.Page < 0 ? 0 : from.Page;
    int item = from.Page < 0 ? 0 : from.Item + 1;
    for (; page < PageCount(); ++page, item = 0) {
        const auto& items = Pages[page].Items;
        for (; item < static_cast<int>(items.size()); ++item) {
            const TqorPreparedItem& it = items[item];
            if (it.ItemKind != TqorPreparedItem::ikText) continue;
            for (const auto& line : it.Lines)
                if (line.Text.contains(text, Qt::CaseInsensitive)) return {page, item};
        }
    }
    return {};
}

QString TqorPreparedReport::AllText() const
{
    QString out;
    for (const auto& page : Pages)
        for (const auto& it : page.Items)
            for (const auto& line : it.Lines) {
                out += line.Text;
                out += QLatin1Char('\n');
            }
    return out;
}
