// Constant tables and the texts of quantity, unit and state codes.

#include "core/util/constants.h"
#include "core/util/u_state_text.h"
#include "qt_print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

struct StateCase {
    int state;
    const char* text;
    const char* shortText;
    const char* name;  // OnLineStateName
};

class OnLineStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(OnLineStates, TableRowAndName) {
    const StateCase& c = GetParam();
    const TRElementOnLineState& row = ElementOnLineStates.at(static_cast<std::size_t>(c.state));
    EXPECT_EQ(row.state, c.state);
    EXPECT_EQ(U(row.text), U(c.text));
    EXPECT_EQ(U(row.short_), U(c.shortText));
    EXPECT_EQ(OnLineStateName(c.state), U(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    All17, OnLineStates,
    ::testing::Values(StateCase{0, "nenačteno", "nenačteno", "nenačteno"}, StateCase{1, "OK", "OK", "OK"},
                      StateCase{2, "Err HW MIN", "Err HW", "Err HW MIN"},
                      StateCase{3, "Err HW MAX", "Err HW", "Err HW MAX"},
                      StateCase{4, "Err ADC", "Err ADC", "Err ADC"}, StateCase{5, "Err Com", "Err Com", "Err Com"},
                      StateCase{6, "Err HW", "Err HW", "Err HW"}, StateCase{7, "Alarm", "AL", "Alarm"},
                      StateCase{8, "Alarm min", "AL min", "Alarm min"},
                      StateCase{9, "Alarm max", "AL max", "Alarm max"}, StateCase{10, "Havárie", "Hav", "Havárie"},
                      StateCase{11, "Havárie min", "Hav min", "Havárie min"},
                      StateCase{12, "Havárie max", "Hav max", "Havárie max"},
                      StateCase{13, "ERR READ", "Err read", "ERR READ"},
                      StateCase{14, "ERR SQL", "ERR sql", "ERR SQL"},
                      StateCase{15, "ERR FDL", "Err FDL", "ERR FDL"},
                      StateCase{16, "nenačteno", "nenačteno", "nezn."}));

TEST(OnLineStates, OutsideTheTable) {
    EXPECT_EQ(OnLineStateName(-1), U("nezn."));
    EXPECT_EQ(OnLineStateName(17), U("nezn."));
}

TEST(Quantities, CaptionsSymbolsAndElementTypes) {
    EXPECT_EQ(QuantityCaption(1, QStringLiteral("EN")), U("Temperature [°C]"));
    EXPECT_EQ(QuantityCaption(1, QStringLiteral("en")), U("Teplota [°C]"));
    EXPECT_EQ(QuantityCaption(15, QStringLiteral("CZ")), U("Analogová hodnota [-]"));
    EXPECT_EQ(QuantityCaption(43, QStringLiteral("EN")), U("Remote on/off"));
    EXPECT_EQ(QuantityCaption(64, QStringLiteral("CZ")), QString());
    EXPECT_EQ(QuantityShortName(9), U("Tlak"));
    EXPECT_EQ(QuantityShortName(99), U("Analogová hodnota"));
    EXPECT_EQ(QuantityUnitSymbol(14), QString());
    EXPECT_EQ(QuantityUnitSymbol(0), U(" "));
    EXPECT_EQ(QuantityUnitSymbol(1), U("°C"));
    EXPECT_EQ(UnitShowSymbol(9), U("[?]"));
    EXPECT_EQ(UnitShowSymbol(0), U(" "));
    EXPECT_EQ(UnitShowSymbol(7), U("% RH"));
    EXPECT_EQ(DoorStateText(0, 1), U("otevřeno"));
    EXPECT_EQ(DoorStateText(33, 0.5), U("zavřeno"));

    const std::pair<int, int> types[] = {{1, 1},   {2, 8},    {5, 8},   {6, 0},   {7, 9},   {9, 9},
                                         {10, 11}, {11, 12},  {16, 20}, {33, 20}, {37, 26}, {39, 20},
                                         {44, 0},  {128, 20}, {17, 24}, {18, 25}, {129, 0}, {-1, 0}};
    for (auto [show, element] : types)
        EXPECT_EQ(ShowTypeToElementType(show), element) << show;
}

TEST(Presets, ModelDesignationsSelectExactly) {
    auto rowsOf = [](const char* model) {
        std::vector<int> rows;
        for (std::size_t i = 0; i < ObjectElementPredefineModels.size(); ++i)
            if (QByteArray(ObjectElementPredefineModels[i].vzor) == QByteArray(model))
                rows.push_back(static_cast<int>(i));
        return rows;
    };
    EXPECT_EQ(rowsOf("Zelk40-2R"), (std::vector<int>{5, 6, 7}));
    EXPECT_TRUE(rowsOf("Zelk40-2r").empty());
    for (const auto& row : ObjectElementPredefineModels) {
        EXPECT_STREQ(row.ele_xmlcfg, "TAVRIN_ELEMENT");
        EXPECT_STREQ(row.popis, "");
    }
    for (const auto& row : ObjectElementPredefineG6)
        EXPECT_TRUE(row.vzor == 6 || row.vzor == 69 || row.vzor == 70);
    for (std::size_t i = 0; i < DlrStatusBits.size(); ++i) {
        EXPECT_EQ(DlrStatusBits[i].idvar, 0x7001 + i);
        EXPECT_EQ(DlrStatusBits[i].position, 2 * i);
        EXPECT_EQ(DlrStatusBits[i].mask, 3);
    }
    EXPECT_STREQ(HintFieldDefs[6].field, "place_name");
    EXPECT_STREQ(HintFieldDefs[10].field, "");
}

struct DigitalCase {
    int type;
    double value;
    const char* text;
};

class DigitalStates : public ::testing::TestWithParam<DigitalCase> {};

TEST_P(DigitalStates, Text) {
    EXPECT_EQ(DigitalStateText(GetParam().type, GetParam().value), U(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DigitalStates,
    ::testing::Values(DigitalCase{16, 0, "zavřeno"}, DigitalCase{38, 1, "otevřeno"}, DigitalCase{33, 2, "???"},
                      DigitalCase{34, 0, "alarm"}, DigitalCase{35, 1, "chod"}, DigitalCase{36, 1.9, "vypnuto"},
                      DigitalCase{48, 0, "zapnuto"}, DigitalCase{37, 0, "třepe"}, DigitalCase{42, 1, "Err"},
                      DigitalCase{43, 1, "zapnuto"}, DigitalCase{49, 0, "spuštěno"}, DigitalCase{50, 0, "porucha"},
                      DigitalCase{39, 1, "???"}, DigitalCase{17, 0, "Ex. low"}, DigitalCase{18, 2, "Normal"},
                      DigitalCase{17, 4.7, "Ex. high"}, DigitalCase{18, 5, "???"}, DigitalCase{17, -0.5, "Ex. low"},
                      DigitalCase{34, std::numeric_limits<double>::quiet_NaN(), "???"},
                      DigitalCase{34, 1e300, "???"}, DigitalCase{19, 1, ""}, DigitalCase{1, 0, ""}));

}  // namespace
