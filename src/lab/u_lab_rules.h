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
    // Its object that describes the validation sensors.
    static constexpr int ValidationSourceObject = 1;
    // The description of blast freezers (trimmed, upper case): their charts
    // have no legend and their validation protocol its own template.
    static bool IsBlastFreezerDescription(const QString& trimmedUpper)
    {
        return trimmedUpper == QString::fromUtf8("ŠOKOVÝ ZMRAZOVAČ");
    }
    // Customer 902 keeps its validation loggers' data on its own central
    // server: the validation import reads it there ("Import").
    static constexpr int RemoteValidationCustomer = 902;
    static QString RemoteValidationAlias() { return QStringLiteral("902_Wexa"); }
    static QString RemoteValidationObjectDefault() { return QStringLiteral("902103"); }
    // The validation protocol leaves out who measured ("Memo38", "Memo26", "Memo27").
    static bool HideValidationMeasuredBy(int customer_id) { return customer_id == 144; }
};
