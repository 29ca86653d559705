#pragma once
// Customer rules of the laboratory, in one table: every customer-specific
// choice of calibration, validation and their protocols is a row here.

#include <QString>

struct TqorLabRules {
    // Header of the measured table of a new calibration protocol.
    static QString ProtocolMainTableHeader(int customer_id)
    {
        return customer_id == 144 ? QStringLiteral("Snímače prostorové teploty instalované v zařízení")
                                  : QStringLiteral("Měřidlo");
    }
    // The calibration protocol leaves out who measured ("Memo26", "Memo27").
    static bool HideMeasuredBy(int customer_id) { return customer_id == 144; }
    // The laboratory's validation source: its object 1 describes the 16
    // validation sensors; its "Etalon" and "Přípravek" objects are the
    // reference standards and fixtures.
    static constexpr int ValidationSourceCustomer = 900;
};
