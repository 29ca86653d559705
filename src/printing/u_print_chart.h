#pragma once
// Drawing an object chart into a report picture: as vector drawing, at the
// picture's size.

#include <QSizeF>

class QPaintDevice;
class TqorChart;

// Paints the chart as it stands onto the device (a QPicture of the report),
// laid out for the size rounded to whole units.
void PaintChartPicture(TqorChart& chart, QPaintDevice& device, const QSizeF& size);
