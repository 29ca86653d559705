/*
 * Holds the preset rows and code tables as compile-time arrays and declares the functions that
 * turn codes into texts. Each table is an inline constexpr array, so all units share one read-only
 * object and nothing has to be initialised first. A preset row is picked by its first field, a
 * group number or a model name, and its variable id is unique just within that group. The row
 * count is part of the array type: too many rows fail to compile, but too few leave zeroed rows
 * with null text pointers, so the count must change with the rows.
 */
#pragma once
// Fixed tables shared by many units: element on-line states, object hint
// fields, element presets of the new-object wizards and logger status bits,
// and the texts of quantity, unit and state codes. Texts are UTF-8.

#include "core/base/u_global_constant.h"

#include <QString>

#include <array>
#include <cstdint>

// The texts point to string literals, so a copied row stays valid for the whole run. The short
// form can merge states: 2 and 3 differ in the long text but both shorten to "Err HW".
struct TRElementOnLineState {
    std::uint8_t state;
    const char* text;
    const char* short_;  // "short" in the data; a reserved word in C++
};

// The title identifies an entry, not the column: "Místnost" and "Řidič" both read place_name. Test
// for an empty field before using it as a column name.
struct TRHintFieldDef {
    const char* title;
    const char* field;  // column of the object row; empty for the computed GPS entries
};

// This form has no order number, so the position in the table is the sole order its rows carry.
struct RObjectElementPredefine {
    // Group number the rows are selected by. One byte is enough for the groups in use, the highest
    // being 144; a group above 255 would need a wider type here and in RObjectElementPredefine2.
    std::uint8_t vzor;
    int e_type;
    int oe_unit_type;
    int oe_show_type;
    const char* idvar;
    const char* ele_xmlcfg;
    const char* name;
    bool addtoobject;
};

struct RObjectElementPredefine2 {
    std::uint8_t vzor;
    int e_type;
    int oe_unit_type;
    int oe_show_type;
    // Independent of the row position: in ObjectElementPredefineG3 the first row has number 2 and
    // the fifth has number 1. A reader that wants this order has to sort by it.
    int ele_order_number;
    const char* idvar;
    const char* ele_xmlcfg;
    const char* name;
    bool addtoobject;
};

// Here the group is a text, so rows must be matched by string comparison; == on two const char*
// would compare addresses. In the present rows e_type and oe_unit_type are equal, 6, 11 or 20,
// unlike the numbered groups, where the unit type is 1.
struct RObjectElementPredefine3 {
    const char* vzor;  // module model designation, compared exactly
    int e_type;
    int oe_unit_type;
    int oe_show_type;
    int ele_order_number;
    const char* idvar;
    const char* ele_xmlcfg;
    const char* name;
    bool addtoobject;
    const char* popis;
};

// To read a status, shift the status word right by position and then apply mask. For "gps" at
// position 6, a word of 0x80 gives (0x80 >> 6) & 3 = 2.
struct RDlrStatus {
    const char* name;
    // Runs in step with the rows: row n has id 0x7001 + n and position 2 * n, so "comp err", row
    // 14, has 0x700F and 28.
    std::uint16_t idvar;
    // A shift count, not a mask. The highest is 28 and takes bits 28 and 29, so the status word
    // must be at least 30 bits wide, and unsigned to keep the shift free of sign bits.
    std::uint16_t position;
    std::uint8_t mask;
};

// The 17 on-line states of an element; `state` equals the row index.
inline constexpr std::array<TRElementOnLineState, 17> ElementOnLineStates{{
    {0, "nenačteno", "nenačteno"},
    {1, "OK", "OK"},
    {2, "Err HW MIN", "Err HW"},
    {3, "Err HW MAX", "Err HW"},
    {4, "Err ADC", "Err ADC"},
    {5, "Err Com", "Err Com"},
    {6, "Err HW", "Err HW"},
    {7, "Alarm", "AL"},
    {8, "Alarm min", "AL min"},
    {9, "Alarm max", "AL max"},
    {10, "Havárie", "Hav"},
    {11, "Havárie min", "Hav min"},
    {12, "Havárie max", "Hav max"},
    {13, "ERR READ", "Err read"},
    {14, "ERR SQL", "ERR sql"},
    {15, "ERR FDL", "Err FDL"},
    {16, "nenačteno", "nenačteno"},
}};

// Object fields that object hints can show.
inline constexpr std::array<TRHintFieldDef, 11> HintFieldDefs{{
    {"ID", "object_sn"},
    {"Název", "name"},
    {"Dlouhý název", "name_long"},
    {"Kritérim", "criterion1"},
    {"Kritérium 2", "criterion2"},
    {"Místnost", "place_name"},
    {"Řidič", "place_name"},
    {"SPZ", "place_number"},
    {"Aktualizace", "save_datalogger"},
    {"GPS akt.", ""},
    {"GPS pozice", ""},
}};

// Each preset row below uses this one key as its ele_xmlcfg, so changing the text changes all the
// tables at once.
inline constexpr const char* kElementTemplateKey = "TAVRIN_ELEMENT";

// Covers two groups: seven rows for 1 and three for 2. A reader must filter by vzor, as the table
// is not split by group.
inline constexpr std::array<RObjectElementPredefine, 10> ObjectElementPredefine{{
    {1, 1, 1, 1, "A000", kElementTemplateKey, "Teplota A", true},
    {1, 1, 1, 1, "A001", kElementTemplateKey, "Teplota B", true},
    {1, 16, 1, 16, "D000", kElementTemplateKey, "Víko", true},
    {1, 1, 1, 1, "A002", kElementTemplateKey, "Teplota INT*", true},
    {1, 1, 1, 1, "A003", kElementTemplateKey, "Teplota E1", false},
    {1, 1, 1, 1, "A004", kElementTemplateKey, "Teplota KOND", false},
    {1, 1, 1, 1, "A005", kElementTemplateKey, "Teplota EXT", true},
    {2, 1, 1, 1, "E000", kElementTemplateKey, "Tep. horní", true},
    {2, 1, 1, 1, "E001", kElementTemplateKey, "Tep. dolní", true},
    {2, 16, 1, 16, "E100", kElementTemplateKey, "Dveře", true},
}};

// Uses the variable ids of group 1 with other captions: A001 is "Teplota B" there and "Ambientní"
// here. The order numbers 1 to 7 each occur once; sorted by them the list starts with A003, A000,
// D000.
inline constexpr std::array<RObjectElementPredefine2, 7> ObjectElementPredefineG3{{
    {3, 1, 1, 1, 2, "A000", kElementTemplateKey, "Produková", true},
    {3, 1, 1, 1, 4, "A001", kElementTemplateKey, "Ambientní", true},
    {3, 16, 1, 16, 3, "D000", kElementTemplateKey, "Víko", true},
    {3, 1, 1, 1, 5, "A002", kElementTemplateKey, "Tep. INT", false},
    {3, 1, 1, 1, 1, "A003", kElementTemplateKey, "Regulační", true},
    {3, 1, 1, 1, 6, "A004", kElementTemplateKey, "Tep. KOND", false},
    {3, 1, 1, 1, 7, "A005", kElementTemplateKey, "Tep. EXT", true},
}};

// Order numbers repeat here, but in each pair just one row has addtoobject set: 2 belongs to A000
// (true) and A001 (false). Among the rows set to true the numbers 1, 2, 4 and 5 are unique; keep
// that when switching a flag.
inline constexpr std::array<RObjectElementPredefine2, 9> ObjectElementPredefineG144{{
    {144, 1, 1, 1, 2, "A000", kElementTemplateKey, "Regulace 1", true},
    {144, 1, 1, 1, 2, "A001", kElementTemplateKey, "Regulace 2", false},
    {144, 1, 1, 1, 1, "A002", kElementTemplateKey, "Produkt 1", true},
    {144, 1, 1, 1, 4, "A003", kElementTemplateKey, "Produkt 2", false},
    {144, 1, 1, 1, 5, "A004", kElementTemplateKey, "Kondenz.", false},
    {144, 1, 1, 1, 3, "A005", kElementTemplateKey, "Vyparnik", false},
    {144, 1, 1, 1, 4, "A006", kElementTemplateKey, "Okolní tep.", true},
    {144, 16, 1, 16, 5, "D000", kElementTemplateKey, "Víko", true},
    {144, 1, 1, 1, 6, "A007", kElementTemplateKey, "Vcc", false},
}};

// Both rows share e_type 1 and differ by show type, 1 for temperature and 3 for humidity, so
// e_type alone does not tell them apart.
inline constexpr std::array<RObjectElementPredefine2, 2> ObjectElementPredefineG4{{
    {4, 1, 1, 1, 1, "E005", kElementTemplateKey, "Teplota", true},
    {4, 1, 1, 3, 2, "E006", kElementTemplateKey, "Vlhkost", true},
}};

// The same variables and captions as group 2, with order numbers added. The numbers go 1, 2, 4, so
// code must not expect them to be consecutive.
inline constexpr std::array<RObjectElementPredefine2, 3> ObjectElementPredefineG5{{
    {5, 1, 1, 1, 1, "E000", kElementTemplateKey, "Tep. horní", true},
    {5, 1, 1, 1, 2, "E001", kElementTemplateKey, "Tep. dolní", true},
    {5, 16, 1, 16, 4, "E100", kElementTemplateKey, "Dveře", true},
}};

// Groups 6, 69 and 70.
inline constexpr std::array<RObjectElementPredefine2, 9> ObjectElementPredefineG6{{
    {6, 1, 1, 1, 1, "A000", kElementTemplateKey, "Tep. horni", true},
    {6, 1, 1, 1, 2, "A001", kElementTemplateKey, "Tep. dolni", true},
    {6, 16, 1, 1, 3, "A002", kElementTemplateKey, "Dveře", true},
    {6, 1, 1, 1, 4, "A003", kElementTemplateKey, "Napájení", true},
    {69, 1, 1, 3, 1, "A000", kElementTemplateKey, "Teplota", true},
    {69, 1, 1, 3, 2, "A001", kElementTemplateKey, "Vlhkost", true},
    {70, 1, 1, 1, 1, "A000", kElementTemplateKey, "Tep. horni", true},
    {70, 1, 1, 1, 2, "A001", kElementTemplateKey, "Tep. dolni", true},
    {70, 16, 1, 16, 4, "D000", kElementTemplateKey, "Dvere", true},
}};

// The elements of each module model; the new-module dialog takes the rows
// whose model designation equals its own exactly.
inline constexpr std::array<RObjectElementPredefine3, 23> ObjectElementPredefineModels{{
    {"Zelk68-1R", 11, 11, 1, 1, "E005", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk68-2R", 11, 11, 1, 1, "E005", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk68-2R", 11, 11, 3, 2, "E006", kElementTemplateKey, "Vlhkost", true, ""},
    {"Zelk40-1R", 6, 6, 1, 1, "E000", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-1R", 20, 20, 33, 5, "E100", kElementTemplateKey, "Dveře", true, ""},
    {"Zelk40-2R", 6, 6, 1, 1, "E000", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-2R", 6, 6, 1, 2, "E001", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-2R", 20, 20, 33, 5, "E100", kElementTemplateKey, "Dveře", true, ""},
    {"Zelk65-1R", 6, 6, 1, 1, "E000", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk65-1R", 20, 20, 33, 5, "E010", kElementTemplateKey, "Dveře", true, ""},
    {"Zelk65-2R", 6, 6, 1, 1, "E000", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk65-2R", 6, 6, 1, 2, "E001", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk65-2R", 20, 20, 33, 5, "E010", kElementTemplateKey, "Dveře", true, ""},
    {"Zelk40-1E", 6, 6, 1, 1, "A000", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-1E", 20, 20, 33, 5, "A100", kElementTemplateKey, "Dveře", true, ""},
    {"Zelk40-2E", 6, 6, 1, 1, "A000", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-2E", 6, 6, 1, 2, "A001", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-2E", 20, 20, 33, 5, "A002", kElementTemplateKey, "Dveře", true, ""},
    {"Zelk40-1W", 6, 6, 1, 1, "A000", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-1W", 20, 20, 33, 5, "A100", kElementTemplateKey, "Dveře", true, ""},
    {"Zelk40-2W", 6, 6, 1, 1, "A000", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-2W", 6, 6, 1, 2, "A001", kElementTemplateKey, "Teplota", true, ""},
    {"Zelk40-2W", 20, 20, 33, 5, "A002", kElementTemplateKey, "Dveře", true, ""},
}};

// Status values of a logger; each is two bits (mask 3) at its position.
inline constexpr std::array<RDlrStatus, 15> DlrStatusBits{{
    {"chlazeni", 0x7001, 0, 3},
    {"topení", 0x7002, 2, 3},
    {"gsm", 0x7003, 4, 3},
    {"gps", 0x7004, 6, 3},
    {"vcc", 0x7005, 8, 3},
    {"batt", 0x7006, 10, 3},
    {"main_switch", 0x7007, 12, 3},
    {"piezo", 0x7008, 14, 3},
    {"startup", 0x7009, 16, 3},
    {"flash error", 0x700A, 18, 3},
    {"eeprom error", 0x700B, 20, 3},
    {"adc error", 0x700C, 22, 3},
    {"int sens err", 0x700D, 24, 3},
    {"ext sens err", 0x700E, 26, 3},
    {"comp err", 0x700F, 28, 3},
}};

// Caption of a quantity with its unit: English when the language text is
// exactly "EN", Czech otherwise.
QString QuantityCaption(int quantityType, const QString& language);
// Czech only, and without the unit: 4 and 9 both give "Tlak", so show QuantityUnitSymbol with it
// where the two must be told apart.
QString QuantityShortName(int quantityType);
// Takes a quantity code, as QuantityCaption does. The result may be blank, either a space or
// nothing, so trim it before testing whether there is a unit to show.
QString QuantityUnitSymbol(int quantityType);
// Takes a unit display code, not a quantity code; the two numberings overlap, so a mix-up gives a
// wrong symbol rather than an error.
QString UnitShowSymbol(int unitShow);
// "otevřeno" when the value is 1, "zavřeno" otherwise, whatever the type.
QString DoorStateText(int elementType, double value);
// Element type code for a show type or quantity code (0 for unknown codes).
int ShowTypeToElementType(int showType);
// The long text of states 0..15; "nezn." for any other (16 included).
QString OnLineStateName(int state);
