#pragma once
// The customer-specific behaviour of the monitoring views, in one table: a
// row per customer (or range of customers) that differs from the default,
// each rule a named field. Views ask ViewRules(customer_id) and never compare
// customer numbers themselves.
//
// Adding a rule: a field with its default at the end of its view's group
// (or a new group at the end), then the value in the rows that differ.
// Rows are written with designated initialisers, so their fields follow the
// order below.

#include <climits>
#include <span>

struct TqorViewRules {
    // --- Main window
    // The customer's corrected values are shown from the start (panel 5 "C").
    bool CustomValuesAtStart = false;
    // A double click on status panel 5 switches corrected and raw values.
    bool CustomValuesSwitch = false;
    // Anyone may close the program, without logging in and without the right.
    bool CloseWithoutRight = false;

    // --- Main menu
    // "Výběr dat dle PKJ" and "Box status".
    bool MenuPkjAndBoxStatus = false;
    // "Protokol o přepravě".
    bool MenuTransportProtocol = false;
    // "Report alarmu boxů" and "Kontrola objektů".
    bool MenuBoxReports = false;
    // The menu reduced to what the logged-in user's rights allow.
    bool MenuReduced = false;
    // The two Karsolit tools and the logo of the right panel.
    bool MenuKarsolitTools = false;

    // --- Tiles
    // Title band under the header.
    bool TileTitleBand = false;
    // GPS age mark and the passive/active letter in the footer corner.
    bool TileGpsMark = false;
    // How far the element panels move down, pixels.
    int TilePanelShift = 0;
    // Hardware error states read as a disconnected sensor.
    bool TileErrorsAsDisconnected = false;

    // --- Customer view
    // The location shown as a grid of its objects instead of tiles (0: none).
    int GridLocationId = 0;

    // --- Object data window
    // The chart's captions in English.
    bool ChartInEnglish = false;
    // Bar-code readings offered among the chart events (by the object's customer).
    bool BarCodeEvents = false;
    // "Nastavení grafu" offered when the customer uses corrected values.
    bool ChartDisplaySetup = false;

    // --- Tile and location menus
    // The object menu has no "Servisní požadavek".
    bool MenuNoServiceRequest = false;
    // "GPS žurnál" for every object, not only for boxes.
    bool MenuGpsJournalAlways = false;

    // --- Browse view
    // The "Plán KVK" page is not offered.
    bool BrowseWithoutKvkPage = false;

    // --- Object diagnostics
    // The bar-code, trip-order and reader pages, and the readers' firmware
    // versions taken from their replies during the object check.
    bool DiagBarCodePages = false;
    // The location whose boxes the trip-order list leaves out (0: none).
    int TripOrderSkipLocationId = 0;

    // --- GPS journal
    // The route leaves out the fixes that box messages name as their source.
    bool GpsJournalSkipSourceFixes = false;
    // Bar-code events with their trip orders along the route.
    bool GpsJournalEvents = false;

    // --- Documents
    // The hand-over protocol prints the contacts footer.
    bool DocumentProtocolFooter = false;
};

// How the object check reads firmware versions from the device replies in
// QorTask (the same for every customer).
struct TqorBoxVersionRules {
    // Loggers of this connection type are boxes; their version comes from
    // the newest reply of this device type within these days.
    int BoxConnectionType = 7;
    int BoxReplyDeviceType = 106;
    int BoxReplyDays = 30;
    // The reply carries this mark at this position (from 1) ...
    const char* BoxReplyMark = "X101F";
    int BoxReplyMarkPosition = 29;
    // ... and the version's two characters here.
    int BoxVersionPosition = 43;
    int BoxVersionLength = 2;
    // The version text starts with this prefix and the logger's address.
    const char* VersionPrefix = "Zelk";
    // Bar-code readers: device type, and the words (from 1, ";"-separated)
    // of the reader's serial number and its firmware with their prefixes.
    int ReaderDeviceType = 208;
    int ReaderSerialWord = 7;
    const char* ReaderSerialPrefix = "35";
    int ReaderVersionWord = 8;
    const char* ReaderVersionPrefix = "0";
};
inline constexpr TqorBoxVersionRules kBoxVersionRules{};

// A row of the table: the rules of the customers FirstCustomer..LastCustomer.
struct TqorViewRulesRow {
    int FirstCustomer;
    int LastCustomer;
    TqorViewRules Rules;
};

// The rules of a customer; the defaults for a customer without a row.
const TqorViewRules& ViewRules(int customer_id);

// Every row, for checks over the whole table.
std::span<const TqorViewRulesRow> ViewRulesTable();
