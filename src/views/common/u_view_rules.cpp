/*
 * Finds the view rules of a customer in a constant table and falls back to default-constructed
 * rules when no row covers the number. Both functions give out references into static storage, so
 * callers may keep them while the program runs.
 */
#include "views/common/u_view_rules.h"

namespace {

// clang-format off
const TqorViewRulesRow kRows[] = {
    {144, 144, {.CloseWithoutRight = true,
                .MenuBoxReports = true, .MenuReduced = true,
                .TileTitleBand = true, .TileGpsMark = true, .TilePanelShift = 8,
                .MenuNoServiceRequest = true, .MenuGpsJournalAlways = true,
                .BrowseWithoutKvkPage = true,
                .GpsJournalSkipSourceFixes = true}},
    {147, 147, {.ChartInEnglish = true}},
    {161, 161, {.CustomValuesSwitch = true, .CloseWithoutRight = true,
                .MenuPkjAndBoxStatus = true, .MenuTransportProtocol = true, .MenuBoxReports = true,
                .TileTitleBand = true, .TileGpsMark = true, .TilePanelShift = 15, .TileErrorsAsDisconnected = true,
                .GridLocationId = 15,
                .BarCodeEvents = true,
                .MenuGpsJournalAlways = true,
                .DiagBarCodePages = true, .TripOrderSkipLocationId = 15,
                .GpsJournalSkipSourceFixes = true, .GpsJournalEvents = true,
                .DocumentProtocolFooter = true}},
    {176, 176, {.CustomValuesAtStart = true, .CustomValuesSwitch = true,
                .ChartDisplaySetup = true}},
    {241, 241, {.MenuBoxReports = true,
                .TileTitleBand = true, .TilePanelShift = 15,
                .MenuGpsJournalAlways = true}},
    {523, 523, {.MenuGpsJournalAlways = true}},
    {700, INT_MAX, {.MenuKarsolitTools = true}},
};
// clang-format on

const TqorViewRules kDefault{};

}  // namespace

// The first row whose range holds the number wins, both ends included, so rows that overlap would
// depend on their order. Customer 161 matches the row 161..161, 650 matches none and gets
// kDefault, and 700 and above share the last row.
const TqorViewRules& ViewRules(int customer_id)
{
    for (const TqorViewRulesRow& r : kRows)
        if (r.FirstCustomer <= customer_id && customer_id <= r.LastCustomer)
            return r.Rules;
    return kDefault;
}

std::span<const TqorViewRulesRow> ViewRulesTable()
{
    return kRows;
}
