/*
 * Maps an element's order number to a fixed colour with one switch and no state.
 */
#include "views/chart/u_element_colors.h"

QColor ElementOrderColor(int orderNumber) {
    switch (orderNumber) {
    case 0: return QColor(255, 255, 255);
    // From 1 to 16, numbers eight apart share a colour, except 4 (magenta) and 12 (yellow).
    case 1: case 9: return QColor(255, 0, 0);
    case 2: case 10: return QColor(0, 0, 255);
    case 4: return QColor(255, 0, 255);
    case 5: case 13: return QColor(0, 128, 0);
    case 6: case 14: return QColor(128, 0, 128);
    case 7: case 15: return QColor(0, 255, 255);
    case 8: case 16: return QColor(0, 255, 0);
    case 12: return QColor(255, 255, 0);
    default: return QColor(0, 0, 0);  // 3, 11 and every other number
    }
}
