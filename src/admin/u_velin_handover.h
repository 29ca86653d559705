#pragma once
// Handing an installation's alarm reporting to the control room and taking
// it back. Each object's on-line row keeps a 65-character flag text
// (`clients_watch`): position p (1 to 60) belongs to the workstation whose
// client_id is p, position 61 to every other workstation; "1" = taken over
// by that workstation, "0" = handed to the control room.
//
// The flags are changed inside one UPDATE per customer, never read into the
// program and written back: two workstations acting at once each change
// only their own position, so neither erases the other's.

#include <QList>
#include <QSqlDatabase>
#include <QString>

class TqorCustomer;

enum TVelinAction {
    vaHandOver,     // "Předat na velín": this workstation's position becomes "0"
    vaTakeBack,     // "Převzít z velína": it becomes "1"
    vaHandOverAll,  // "Předat vše na velín": positions 1 to 61 become "0"
};

struct TqorVelinHandover {
    static constexpr int FlagLength = 65;
    static constexpr int SharedPosition = 61;

    // The workstation's position: its client_id when 1 to 60, else 61.
    static int Position(int client_id);
    // The location ids of a comma-separated list; an item that is not a
    // whole number matches nothing.
    static QList<int> LocationIds(const QString& list);
    // The journal text of an action.
    static QString Text(TVelinAction action);

    // One bound UPDATE over the on-line rows of the customer's located
    // objects: each flag text is trimmed and filled up with "0" to 65
    // characters (a longer one is cut), then changed as the action says;
    // objects of the excluded locations are only filled up. Returns the rows
    // written; throws EqorDatabaseError when the statement fails.
    static int Apply(QSqlDatabase db, int customer_id, int position, const QList<int>& excludedLocations,
                     TVelinAction action);

    // The whole button for one customer of the model: the UPDATE with the
    // workstation's position and its `loc_non_velin` list, the on-line rows
    // of the customer's objects read again into the model, and one journal
    // entry of the workstation (type 11, message 5). Throws EqorError when
    // the UPDATE fails (then nothing is journalled).
    static void Run(TqorCustomer* customer, TVelinAction action);
    // Reads the customer's on-line rows into its objects' on-line records.
    static void ReloadOnline(TqorCustomer* customer);
};
