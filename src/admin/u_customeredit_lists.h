#pragma once
// The customer editor's lists and texts that need no window: the location
// grid's order and its drag rules, the comma lists the workstation settings
// keep, the way settings texts are read and written, and the descriptions
// of the contact pickers and the company cards.

#include <QList>
#include <QString>
#include <QVariantMap>

// One row of the location grid.
struct RLocationRow {
    int Order = 0;
    int Id = 0;
    QString Name;
    bool Show = true;       // loc_non_visible
    bool Voice = true;      // loc_non_voice
    bool Velin = true;      // loc_non_velin
    bool Alarm = true;      // loc_non_alarm
    bool AlarmTest = true;  // loc_non_sir_test
    QString Company;
};

namespace CustomerEditLists {

// The order value of the location at index k (0-based) of the customer's
// list: p × 100 when its identifier is the p-th item of loc_order, else
// (k + 1) × 100.
int LocationOrder(int id, int index, const QString& locOrder);

// Sorts ascending by order; rows of equal order keep their places.
void SortByOrder(QList<RLocationRow>& rows);

// The drop of a drag whose first row had order S onto the row of order T
// (rows in grid order). Only the first row of order S moves; the others
// make room. False when no row has order S.
bool DropOrder(QList<RLocationRow>& rows, int S, int T);

// loc_order: the identifiers ascending by order (equal orders keep their
// places), joined by "," without a trailing comma.
QString OrderText(QList<RLocationRow> rows);

// Identifiers whose box is unchecked, in the given order, joined by ",".
QString UncheckedText(const QList<int>& ids, const QList<bool>& checked);

// hint_field: numbers joined by "," (no trailing comma); oe_hide: each
// 1-based number followed by ",".
QString HintFieldText(const QList<int>& checkedNumbers);
QString OeHideText(const QList<int>& checkedIndexes);
// Whether a quick-view number occurs in hint_field (items read as numbers,
// -1 when not one).
bool HintFieldHas(const QString& hintField, int number);

// Settings texts: an integer or the default when the text is not one; a
// Boolean ("True"/"False" in any case, or a number: 0 false) or the default.
int ReadInt(const QString& text, int def);
bool ReadBool(const QString& text, bool def);
// Booleans as the workstation and the customer settings write them.
inline QString ClientBool(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
inline QString CustomerBool(bool b) { return b ? QStringLiteral("-1") : QStringLiteral("0"); }

// The contact picker's description of a user row (column names ignoring case).
QString ContactDescription(const QVariantMap& user);
// The two category rows of a company card.
QString CompanyBasicCaption(const QString& name);
QString CompanyDepartmentCaption(const QString& department, const QString& building, const QString& floor,
                                 const QString& area);

} // namespace CustomerEditLists
