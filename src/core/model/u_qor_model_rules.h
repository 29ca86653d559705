#pragma once

#include <QString>

// Customer-specific behaviour of this part of the model, in one place.
struct TqorModelRules {
    // Customers whose elements never turn stale by themselves.
    static bool NeverStale(int customer_id) { return customer_id == 144 || customer_id == 161 || customer_id == 523; }
    // Customers whose module lists its elements by index_id.
    static bool ElementsByIndexId(int customer_id) { return customer_id == 144 || customer_id == 161; }
    // Customer whose object names carry the place number.
    static bool NameWithPlaceNumber(int customer_id) { return customer_id == 48; }
    // Customer whose blast freezer run ends when the lid opens (value2 = 1)
    // after the run's end, and whose run-up text is the short one.
    static bool FreezerEndsWithLid(int customer_id) { return customer_id == 49; }
    static bool FreezerShortRunUpText(int customer_id) { return customer_id == 49; }
};

// The maker's device kits: what the new-object wizards and the new-object
// dialog write for each, in one place.
struct TqorKitRules {
    // Logger versions the kits write (the IoT kits and the JSON fridge write
    // the module serial itself).
    static QString BoxLoggerVersion() { return QStringLiteral("Zelk32BOX"); }
    static QString NetworkFridgeLoggerVersion() { return QStringLiteral("Zelk32M"); }
    // A self-contained module (interface E or W) is its own logger.
    static QString SelfContainedLoggerVersion() { return QStringLiteral("JSON"); }
    // The preset group of the JSON fridge kit with an 8-character serial.
    static int JsonFridgeGroup(const QString& moduleSn)
    {
        if (moduleSn.startsWith(QLatin1String("0069")))
            return 69;
        if (moduleSn.startsWith(QLatin1String("0070")))
            return 70;
        return 6;
    }
    // The first character of a module's address by its model: the Zelk40
    // family sits on line 3, every other model on line 1.
    static QString ModuleAddressLine(const QString& model)
    {
        return model.startsWith(QLatin1String("Zelk40")) ? QStringLiteral("3") : QStringLiteral("1");
    }
};
