#pragma once
// Customer- and installation-specific behaviour of the communication
// subsystem, in one place: every rule is named for what it means.

#include <QString>

struct TqorCommRules {
    // Customers whose element state is the one computed from the limits
    // alone; others keep the worse of it and the state the logger reported.
    static bool ComputedStateOnly(int customer_id)
    {
        switch (customer_id) {
        case 14: case 25: case 144: case 161: case 241: case 344: case 523:
            return true;
        default:
            return false;
        }
    }
    // Customers without customer-calibrated recorded data (ObjectDataUserC).
    static bool NoCalibratedData(int customer_id) { return customer_id == 161; }
    // The object whose alarm asks its own logger for a siren test.
    static bool IsSirenObject(const QString& object_sn) { return object_sn == QLatin1String("066012"); }
};
