#pragma once
// Enumerations shared by every subsystem.

#include <QString>

#include <chrono>
#include <cstdint>

enum TqorLoggingType : std::uint8_t {
    ltState = 0,
    ltError = 1,
    ltDebug = 2,
    ltJournal = 3,
};

// TqorEndApplicationSource lives with the application object (core/app/u_main.h).

// Scope of a customer data export.
enum TExportScope : std::uint8_t { esAll, esOnLine, esDataUser, esConfig };

// User interface and report language.
enum TLanguage : std::uint8_t { lngCZ, lngSK, lngDE, lngAN };

// Views of the main window.
enum TViewType : std::uint8_t { vtCentral, vtClient, vtTechnological, vtMap, vtBrowse, vtObjectBrowse };

// Summary state.
enum TStatus : std::uint8_t { stUnknown, stOK, stAlarm, stCrash, stError };

// Mode of the customer editor.
enum TCustomerEditType : std::uint8_t { cetInstall, cetCustomer };

// Kind of an object document.
enum TDocumentType : std::uint8_t {
    dctNone, dctTechnicalSupport, dctService, dctValidation, dctCalibration, dctBTK, dctOther
};

// Kind of list that the main data module puts into a choice control.
enum TDataType : std::uint8_t {
    dtLocations, dtObjects, dtElementsForObject, dtElementsForModul, dtDataLoggers, dtModules, dtUsers,
    dtJournalTypes
};

// Background picture mode of a view.
enum TBackGroundMode : std::uint8_t { bgmNormal, bgmEdit };

// Kind of a limit line in a chart.
enum TLimitLineType : std::uint8_t { lltAlarm, lltCrash };

// Mode in which an editor form is opened.
enum TFormMode : std::uint8_t { fmAdd, fmEdit, fmView, fmAddClose };

// State of an editor form.
enum TFormState : std::uint8_t { fsEditing, fsNormal };

// User rights; how they map onto the bits of a user's level is the login
// code's business.
enum TRight : std::uint8_t {
    rUnknown = 0,
    rApplicationClose = 1,
    rObjectSwitch = 2,
    rAlarmSwitch = 3,
    rCustomerEdit = 4,
    rUserEdit = 5,
    rJournalEdit = 6,
    rLocationEdit = 7,
    rLocationNew = 8,
    rObjectNew = 9,
    rObjectLayout = 10,
    rObjectEdit = 11,
    rInstallClientSW = 12,
    rCustomerNew = 13,
    rServiceTabSheet = 14,
    rEditSystemTest = 15,
    rAdministrator = 16,
};

// Stopwatch on a 32-bit millisecond tick count (milliseconds since the
// system started). Differences are unsigned 32-bit, so they stay correct when
// the count wraps after 49.7 days.
inline std::uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
inline void TickStart(std::uint32_t& tick) { tick = TickCount(); }
inline std::uint32_t TickElapsedBetween(std::uint32_t start, std::uint32_t now) { return now - start; }
inline std::uint32_t TickElapsed(std::uint32_t tick) { return TickElapsedBetween(tick, TickCount()); }
inline QString TickElapsedText(std::uint32_t tick) { return QString::number(TickElapsed(tick)); }
