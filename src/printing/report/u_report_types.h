#pragma once
// Units, sizes and enumerations of the report engine.
//
// Layout units are screen units of 96 per inch; paper and margins are given
// in millimetres. A page body is what is left inside the margins.

#include "core/base/u_exception.h"

#include <QString>

constexpr double kReportUnitsPerInch = 96.0;
constexpr double kReportUnitsPerMm = 3.77953;

// Body sizes the print kinds lay their bands out on (A4, the standard margins).
constexpr double kReportBodyWidthPortrait = 718.0;
constexpr double kReportBodyHeightPortrait = 888.0;
constexpr double kReportBodyWidthLandscape = 1028.0;
constexpr double kReportBodyHeightLandscape = 578.0;

inline double MmToUnits(double mm) { return mm * kReportUnitsPerMm; }
inline double UnitsToMm(double units) { return units / kReportUnitsPerMm; }

enum class TqorPageOrientation { poPortrait, poLandscape };

enum class TqorBandType {
    btReportTitle,
    btPageHeader,
    btColumnHeader,
    btMasterData,
    btDetailData,
    btGroupHeader,
    btGroupFooter,
    btSummary,
    btPageFooter,
};

enum class TqorHAlign { haLeft, haCenter, haRight };
enum class TqorVAlign { vaTop, vaCenter, vaBottom };

// Sides of a text frame.
enum TqorFrameSide : unsigned {
    fsNone = 0,
    fsLeft = 1,
    fsTop = 2,
    fsRight = 4,
    fsBottom = 8,
    fsAll = 15,
};

enum class TqorShapeKind { skRectangle, skRoundRect, skEllipse };

// Every failure of the report engine: a template that cannot be read, an
// unknown object or dataset, a failing callback. The message names the
// template and the object.
class EqorReport : public EqorError {
public:
    using EqorError::EqorError;
};
