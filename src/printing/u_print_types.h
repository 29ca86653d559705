#pragma once
// Print kinds, parameter item types and the printable column tables of the
// overview prints.

#include <QString>

#include <array>

// The print kind of a request (its main print type); the subject item has
// the same type number.
enum TMainPrintType : int {
    mptObjectData = 1,        // one object as chart or table
    mptObjects = 2,           // several objects as charts, or their journal
    mptSystemCheck = 3,       // system check overview
    mptObjectLabels = 4,      // labels of the checked objects of a tree
    mptJournal = 5,           // journal rows
    mptObjectLabel = 6,       // one object label
    mptCustomerOverview = 7,  // customer overview
    mptSystemOverview = 8,    // system overview of a customer
    mptStorageProtocol = 9,   // storage-and-transport protocol
    mptObjectInfo = 10,       // object info cards
    mptKvkPlanOverview = 11,  // calibration and validation plan overview
};

// Option items of a request.
enum TPrintItemType : int {
    pitPeriod = 20,          // [from, to]
    pitLayout = 21,          // "style|orientation|per page|journal|detail|averages"
    pitDataSet = 22,         // measured data or journal rows
    pitJournalObject = 23,   // the object whose journal is printed
    pitChart = 24,           // TqorChart
    pitOrientation = 25,     // 0 portrait, 1 landscape
    pitChartsPerPage = 26,
    pitDataDetail = 33,
    pitTableColumns = 34,
    pitBoldOutOfLimits = 35,
    pitPdfFileName = 36,     // [file name]
    pitTree = 52,            // TMemTree of locations with object children
    pitJournalType = 60,
    pitLevel1Count = 90,
    pitColumns = 100,        // check list (QListWidget): caption, tag = table row, checked
    pitPdfStream = 101,      // QIODevice
    pitTitle = 102,
    pitStorageHeader = 103,  // ten header values of a storage protocol
};

// One printable column of an overview print.
struct TRSystemCheckFields {
    const char* FieldName;       // the data memo
    const char* FieldCaption;    // the column title memo
    int MinimalWidth;            // mm
    const char* DisplayName;     // caption in pickers
    const char* TableFieldName;  // the object field it shows; empty when none
};

// Kind 7.
inline constexpr std::array<TRSystemCheckFields, 15> CustomerOverviewFields{{
    {"O1", "OT1", 19, "ID Zařízení", "object_sn"},
    {"O2", "OT2", 15, "Číslo", "number"},
    {"O3", "OT3", 30, "Název", "name"},
    {"O4", "OT4", 50, "Název dlouhý", "name_long"},
    {"O5", "OT5", 30, "Umístění", "place_name"},
    {"O6", "OT6", 30, "Popis", "object_description"},
    {"O7", "OT7", 20, "Model", "object_type"},
    {"O8", "OT8", 30, "Výrobce", "manufacturer"},
    {"O9", "OT9", 30, "Výrobní číslo", "serial_number"},
    {"O10", "OT10", 30, "Inventární č.", "inventory_number"},
    {"O11", "OT11", 20, "Kalibrace od", "qor_calibration_from"},
    {"O12", "OT12", 20, "Kalibrace do", "qor_calibration_to"},
    {"O13", "OT13", 20, "Validace od", "qor_validation_from"},
    {"O14", "OT14", 20, "Validace do", "qor_validation_to"},
    {"O15", "OT15", 20, "Stav", "state"},
}};

// Kinds 3 and 8.
inline constexpr std::array<TRSystemCheckFields, 22> SystemOverviewFields{{
    {"E2", "ET2", 17, "Typ", ""},
    {"E7", "ET7", 17, "Havárie min", ""},
    {"E8", "ET8", 19, "Alarm min", ""},
    {"E9", "ET9", 19, "Alarm max", ""},
    {"E10", "ET10", 17, "Havárie max", ""},
    {"E11", "ET11", 17, "Jednotky", ""},
    {"E12", "ET12", 17, "Zobrazení", ""},
    {"E14", "ET14", 17, "SN Modul", ""},
    {"E15", "ET15", 10, "Modul", ""},
    {"E4", "ET4", 17, "Umístění", ""},
    {"E5", "ET5", 17, "Funkce", ""},
    {"E3", "ET3", 22, "Kalibrace", ""},
    {"E6", "ET6", 15, "Závěr", ""},
    {"E1", "ET1", 22, "Název", ""},
    {"E13", "ET13", 17, "Typ2 (hw)", ""},
    {"E16", "ET16", 17, "Vstup", ""},
    {"E17", "ET17", 17, "Čidlo", ""},
    {"E18", "ET18", 17, "Jednotky", ""},
    {"E19", "ET19", 17, "R. kab", ""},
    {"E20", "ET20", 17, "Linka", ""},
    {"E21", "ET21", 17, "Velín alarm", ""},
    {"E22", "ET22", 22, "Velín havárie", ""},
}};

// Kind 11; every row is always shown.
inline constexpr std::array<TRSystemCheckFields, 17> KvkPlanOverviewFields{{
    {"E0", "ET0", 23, "Název", ""},
    {"E2", "ET2", 16, "Havárie min", ""},
    {"E3", "ET3", 16, "Alarm min", ""},
    {"E4", "ET4", 16, "Alarm max", ""},
    {"E5", "ET5", 16, "Havárie max", ""},
    {"E6", "ET6", 9, "Jedn.", ""},
    {"E10", "ET10", 16, "Kal. int.", ""},
    {"E11", "ET11", 21, "Kalibrace 1", ""},
    {"E12", "ET12", 21, "Kalibrace 2", ""},
    {"E13", "ET13", 21, "Kalibrace 3", ""},
    {"E14", "ET14", 20, "Val. interval", ""},
    {"E15", "ET15", 40, "Validace", ""},
    {"E20", "ET20", 9, "BTK1", ""},
    {"E21", "ET21", 9, "BTK2", ""},
    {"E22", "ET22", 9, "BTK3", ""},
    {"E23", "ET23", 9, "BTK4", ""},
    {"E30", "ET30", 25, "Servis", ""},
}};
