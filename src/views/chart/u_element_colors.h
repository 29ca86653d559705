#pragma once
// The colour that marks a sensor by its element order number, the same in
// tiles, charts and grids.

#include <QColor>

// 0 white, 1 red, 2 blue, ... 16 lime; any other number black.
QColor ElementOrderColor(int orderNumber);
