#pragma once
// Czech state text of a digital or level element's value, for reports.

#include <QString>

// The value is truncated to an integer; "???" for a value the element type
// does not know, an empty text for a type that is not digital or level.
QString DigitalStateText(int elementType, double value);
