/*
 * Paints a chart onto a paint device as vector drawing.
 */
#include "printing/u_print_chart.h"

#include "views/chart/u_chart.h"

#include <QPaintDevice>

void PaintChartPicture(TqorChart& chart, QPaintDevice& device, const QSizeF& size)
{
    const int w = qRound(size.width());
    const int h = qRound(size.height());
    // A side such as 0.4 rounds to 0 and nothing is painted.
    if (w <= 0 || h <= 0)
        return;
    QCPPainter painter(&device);
    // These modes are flags, so the second call adds to the first.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    chart.toPainter(&painter, w, h);
}
