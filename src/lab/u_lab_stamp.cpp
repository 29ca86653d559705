/*
 * Paints a round stamp on a transparent 300 × 300 image: two rings with text running between them
 * and three centred lines inside, the variant choosing the tilt and the strength of the ink.
 */
#include "lab/u_lab_stamp.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

QImage LabStampImage(int variant)
{
    // The second modulo lifts a negative remainder: -1 stays -1 after the first and becomes 8.
    variant = ((variant % 9) + 9) % 9;
    const int size = 300;
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(size / 2.0, size / 2.0);
    // Variants 0 to 8 tilt by -20 to +20 degrees; 4 stands upright.
    p.rotate((variant - 4) * 5.0);
    const QColor ink(30, 60, 160, 200 - variant * 6);
    p.setPen(QPen(ink, 6));
    p.drawEllipse(QPointF(0, 0), 140, 140);
    p.setPen(QPen(ink, 2));
    p.drawEllipse(QPointF(0, 0), 100, 100);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    // The ring text, letter by letter along the circle.
    const QString ring = QString::fromUtf8("KALIBRAČNÍ LABORATOŘ • TAVRIN • ");
    const double step = 360.0 / ring.size();
    for (int i = 0; i < ring.size(); ++i) {
        // Without save and restore the turns of the letters would add up.
        p.save();
        p.rotate(i * step);
        p.drawText(QRectF(-15, -137, 30, 30), Qt::AlignCenter, ring.at(i));
        p.restore();
    }
    f.setPixelSize(30);
    p.setFont(f);
    p.drawText(QRectF(-95, -40, 190, 40), Qt::AlignCenter, QStringLiteral("TAVRIN"));
    f.setPixelSize(18);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRectF(-95, 5, 190, 30), Qt::AlignCenter, QString::fromUtf8("kalibrace"));
    p.drawText(QRectF(-95, 35, 190, 30), Qt::AlignCenter, QStringLiteral("%1").arg(variant + 1));
    return img;
}
