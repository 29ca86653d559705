/*
 * Translates an element's numeric value into the words a report prints, chosen first by element
 * type and then by the truncated value.
 */
#include "core/util/u_state_text.h"

#include <cmath>

namespace {

QString Pick(long long v, const char* zero, const char* one) {
    if (v == 0)
        return QString::fromUtf8(zero);
    if (v == 1)
        return QString::fromUtf8(one);
    return QStringLiteral("???");
}

}  // namespace

// The fraction is cut off, not rounded: 1.9 counts as 1 and -0.5 as 0. The same number can mean
// opposite things by type: 0 is "zapnuto" for 36 but "vypnuto" for 43.
QString DigitalStateText(int elementType, double value) {
    // NaN or a value beyond any integer is no known state.
    const long long v = std::isfinite(value) && std::fabs(value) < 1e15 ? static_cast<long long>(std::trunc(value)) : -1;
    switch (elementType) {
    case 16: case 33: case 38: return Pick(v, "zavřeno", "otevřeno");
    case 34: return Pick(v, "alarm", "OK");
    case 35: return Pick(v, "odmrazování", "chod");
    case 36: case 40: case 41: case 48: return Pick(v, "zapnuto", "vypnuto");
    case 37: return Pick(v, "třepe", "netřepe");
    case 42: return Pick(v, "OK", "Err");
    case 43: return Pick(v, "vypnuto", "zapnuto");
    case 49: return Pick(v, "spuštěno", "vypnuto");
    case 50: return Pick(v, "porucha", "OK");
    case 39: return QStringLiteral("???");
    case 17: case 18:
        switch (v) {
        case 0: return QStringLiteral("Ex. low");
        case 1: return QStringLiteral("Low");
        case 2: return QStringLiteral("Normal");
        case 3: return QStringLiteral("High");
        case 4: return QStringLiteral("Ex. high");
        default: return QStringLiteral("???");
        }
    default: return QString();
    }
}
