#pragma once
// Customer- and installation-specific behaviour of the communication
// subsystem, in one place: every rule is named for what it means.

#include <QString>

#include <cstdint>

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

    // ---- loggers of the maker's family: kinds by the row's texts ----------
    // The logger connects to the program instead of the other way round.
    static bool IsListeningVersion(const QString& version) { return version == QLatin1String("XXXXXXXX"); }
    // Freezer logger: one 32-byte page at a time, times shifted by time_ofset.
    static bool IsFreezerVersion(const QString& version) { return version == QLatin1String("FREZ"); }
    // Logger with its own freezer events.
    static bool IsLoggerFreezerVersion(const QString& version) { return version == QLatin1String("DLR_FREZ"); }
    static bool IsValidationVersion(const QString& version) { return version == QLatin1String("VAL"); }
    // A module that keeps freezer events of its own.
    static bool IsFreezerModule(const QString& modul_type) { return modul_type == QLatin1String("MFREZ"); }
    // Digital elements whose states map 0/1/2 to OK, 9 and 12 through.
    static bool IsMappedDigital(const QString& element_address) { return element_address.startsWith(QLatin1String("840")); }
    // Elements whose 1020 and 1030 mean "no new reading".
    static bool KeepsPreviousOnCode(const QString& element_address) { return element_address.startsWith(QLatin1String("E20")); }
    // Digital elements that send their value times 100.
    static bool IsScaledDigital(const QString& element_address) { return element_address.startsWith(QLatin1String("E10")); }
    // The byte written to IDVAR 0x1111 after a logger's device-variable list:
    // the logger takes the list over only with this confirmation. One value
    // for every installation (not yet checked against real firmware).
    static constexpr std::uint8_t kDeviceVariablesConfirmation = 0xA5;

    // ---- customers ---------------------------------------------------------
    // An element wired the other way round: its 1 means 0 and anything else 1.
    static bool InvertedDigital(int customer_id, int element_id) { return customer_id == 41 && element_id == 110; }
    // Digital values sent in hundreds.
    static bool DigitalInHundreds(int customer_id) { return customer_id == 417; }
    // A value 0 is a measuring peak, never an alarm.
    static bool ZeroIsPeak(int customer_id) { return customer_id == 114; }
    // Pages mostly of zero bytes are line noise, not readings.
    static bool IgnoresMostlyZeroPages(int customer_id) { return customer_id == -67; }
    // Freezer modules of newer loggers checked in working hours, every 20 minutes.
    static bool ChecksFreezerModulesByClock(int customer_id) { return customer_id == 14; }
};
