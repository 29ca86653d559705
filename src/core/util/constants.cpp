/*
 * Turns the numeric codes of quantities, units, doors and on-line states into display texts, and
 * maps show types to element type codes. Each function is a lookup that depends on its arguments
 * alone and answers unlisted codes with a fallback, so no call order matters. The three quantity
 * functions read the same code numbering and are extended together, while UnitShowSymbol has its
 * own. OnLineStateName alone reads a table of the header.
 */
#include "core/util/constants.h"

// A case sets both languages and the choice falls at the end, so a new code needs both texts. Code
// 9 gives "Pressure [Pa]" for "EN" and "Tlak [Pa]" for "en".
QString QuantityCaption(int quantityType, const QString& language) {
    const bool en = language == QLatin1String("EN");
    const char* cz = "";
    const char* an = "";
    switch (quantityType) {
    case 0: case 14: case 15: cz = "Analogová hodnota [-]"; an = "Analog value [-]"; break;
    case 1: cz = "Teplota [°C]"; an = "Temperature [°C]"; break;
    case 2: cz = "Koncentrace O2 [%]"; an = "Concentration O2 [%]"; break;
    case 3: cz = "Vlhkost [% rh]"; an = "Humidity [% rh]"; break;
    case 4: cz = "Tlak [mBar]"; an = "Pressure [mBar]"; break;
    case 5: cz = "Hmotnost [kg]"; an = "Weight [kg]"; break;
    case 6: cz = "Čas [hh:mm]"; an = "Time [hh:mm]"; break;
    case 7: cz = "Koncentrace CO2 [%]"; an = "Concentration CO2 [%]"; break;
    case 8: cz = "Otáčky [rpm]"; an = "Speed [rpm]"; break;
    case 9: cz = "Tlak [Pa]"; an = "Pressure [Pa]"; break;
    case 10: cz = "Ozon [pphm]"; an = "Ozon [pphm]"; break;
    case 11: cz = "Kmity [-]"; an = "Kmity [-]"; break;
    case 16: case 40: cz = "Dig. signál"; an = "Dig. signál"; break;
    case 17: case 18: cz = "Hladina"; an = "Level"; break;
    case 33: cz = "Dveře"; an = "Door"; break;
    case 34: cz = "Alarm"; an = "Alarm"; break;
    case 35: cz = "Odmražování"; an = "Defrost"; break;
    case 36: cz = "zap / vyp"; an = "on / off"; break;
    case 37: cz = "Třepačka"; an = "Shaker"; break;
    case 38: cz = "Ventil"; an = "Valve"; break;
    case 39: cz = "Napájení"; an = "Power"; break;
    case 41: cz = "Kompresor"; an = "Compressor"; break;
    case 42: case 50: cz = "Porucha"; an = "Failure"; break;
    case 43: case 48: cz = "Vzdálené zap/vyp"; an = "Remote on/off"; break;
    case 49: cz = "Chod"; an = "Run"; break;
    default: break;
    }
    return QString::fromUtf8(en ? an : cz);
}

// The default takes in every unlisted code: 0 and 14 read as an analogue value, and so does 33,
// which QuantityCaption names as a door.
QString QuantityShortName(int quantityType) {
    switch (quantityType) {
    case 1: return QStringLiteral("Teplota");
    case 2: return QString::fromUtf8("Kyslík");
    case 3: return QStringLiteral("Vlhkost");
    case 4: case 9: return QStringLiteral("Tlak");
    case 5: return QStringLiteral("Hmotnost");
    case 6: return QString::fromUtf8("Čas");
    case 7: return QStringLiteral("Koncentrace CO2");
    case 8: return QString::fromUtf8("Otáčky");
    case 10: return QStringLiteral("Ozon");
    case 11: return QStringLiteral("Kmity");
    default: return QString::fromUtf8("Analogová hodnota");
    }
}

// Code 14 gives a null string but other unlisted codes give one space, so isEmpty() holds for 14
// alone.
QString QuantityUnitSymbol(int quantityType) {
    switch (quantityType) {
    case 1: return QString::fromUtf8("°C");
    case 2: return QStringLiteral("O2");
    case 3: return QStringLiteral("%RH");
    case 4: return QStringLiteral("mBar");
    case 5: return QStringLiteral("Kg");
    case 6: return QString::fromUtf8("Čas");
    case 7: return QStringLiteral("%CO2");
    case 8: return QStringLiteral("rpm");
    case 9: return QStringLiteral("Pa");
    case 10: return QStringLiteral("pphm");
    case 14: return QString();
    default: return QStringLiteral(" ");
    }
}

// Not the quantity numbering: 3 is bar here but humidity there. Code 9 has no entry and shows
// "[?]".
QString UnitShowSymbol(int unitShow) {
    switch (unitShow) {
    case 0: return QStringLiteral(" ");
    case 1: return QString::fromUtf8("°C");
    case 2: return QStringLiteral("%");
    case 3: return QStringLiteral("bar");
    case 4: return QString::fromUtf8("čas");
    case 5: return QStringLiteral("% O2");
    case 6: return QStringLiteral("% CO2");
    case 7: return QStringLiteral("% RH");
    case 8: return QStringLiteral("ot/min");
    case 10: return QStringLiteral("pphm");
    case 11: return QStringLiteral("[-]");
    default: return QStringLiteral("[?]");
    }
}

// Compared exactly, without tolerance: 0.999 and 2 both read as closed.
QString DoorStateText(int /*elementType*/, double value) {
    return QString::fromUtf8(value == 1.0 ? "otevřeno" : "zavřeno");
}

// Several codes fold into one, so the result cannot be mapped back: 4 (mBar) gives 8, as do 2, 3,
// 5 and 8, while 9 (Pa) gives 9.
int ShowTypeToElementType(int showType) {
    switch (showType) {
    case 1: return 1;
    case 2: case 3: case 4: case 5: case 8: return 8;
    case 7: case 9: return 9;
    case 10: return 11;
    case 11: return 12;
    case 16: case 33: case 34: case 35: case 36: case 38: case 39: case 40: case 41: case 42: case 43:
    case 48: case 49: case 50: case 64: case 127: case 128: return 20;
    case 17: return 24;
    case 18: return 25;
    case 37: return 26;
    default: return 0;
    }
}

QString OnLineStateName(int state) {
    // The range test has to come before the cast, which would turn a negative state into a huge
    // index.
    if (state >= 0 && state <= 15)
        return QString::fromUtf8(ElementOnLineStates[static_cast<std::size_t>(state)].text);
    return QStringLiteral("nezn.");
}
