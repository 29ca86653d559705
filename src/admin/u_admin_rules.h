#pragma once
// The administration's rules: the one place the windows of administration
// ask what depends on what an object is (its description or criterion) or on
// its customer.

#include <QString>

// What the object editor does differently for a customer. One row per
// customer; a customer without a row gets the defaults.
struct TqorAdminRule {
    int CustomerId;
    // The tabs "Velín", "Grafika", "Štítek", "Dokumenty" and "Plán KVK" only
    // for a user with the journal-edit right.
    bool TabsByJournalRight = false;
    // Own captions of the room name, room number and socket number labels
    // (null: the built-in or configured caption stays).
    const char* PlaceNameCaption = nullptr;
    const char* PlaceNumberCaption = nullptr;
    const char* SocketNumberCaption = nullptr;
    // The limits column "Zák. kalibrace" only when the database keeps
    // customer calibrations and the user has the customer-edit right.
    bool CustCalibrationByRight = false;
    // The documents tab is bound to the object and the customer's database.
    bool Documents = false;
};

struct TqorAdminRules {
    // The journal of an "Ice Cube" offers the print of its freezing course.
    static bool PrintsFreezingCourse(const QString& objectDescription);
    // The journal of a "Parní sterilizátor" (steam steriliser) offers the
    // print of its sterilisation course.
    static bool PrintsSterilisationCourse(const QString& objectDescription);
    // A blast freezer ("zmrazovač"): its runs are evaluated into the
    // journal's texts before the journal is shown.
    static bool EvaluatesFreezerRuns(const QString& criterion2);
    // The object editor's row of a customer; the default row for any other.
    static const TqorAdminRule& Of(int customerId);
};
