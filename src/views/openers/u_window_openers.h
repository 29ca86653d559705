#pragma once
// The window-opener registry: one std::function per window of the program.
//
// Menus, tile and location menus, the technology view and editor tabs never
// include the windows they open; they call the window's opener here. main()
// fills the registry, so a library below the window (views/main, views/tiles)
// opens it without linking it, and a test puts in a recorder.
//
// An entry that is empty means the window does not exist in this build: the
// menu item (or tile menu item) that would open it is hidden, never shown as a
// dummy. Rights checks stay with the caller (the menu knows which right an
// item asks for); the opener only builds the window, shows it modally and
// frees it.
//
// How a new window registers:
//   1. Add (or use) its member below: `TOpen` for a window that needs only
//      the current customer (it reads MainDataModule / GrCustomer itself), or
//      a member with the arguments the window's callers have.
//   2. In src/app/main.cpp, in RegisterWindowOpeners(), assign it, e.g.
//        o.Journal = [](QWidget* parent) { TfrmJournal w(parent); w.exec(); };
//   3. The caller tests `if (WindowOpeners().Journal)` for its visibility and
//      calls it; the main menu re-reads visibility after registration, so
//      nothing else is needed there.

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;
class TqorCustomer;
class TqorLocationBase;
class TqorObject;
class TqorParamList;

struct TqorWindowOpeners {
    // A modal window over the current customer.
    using TOpen = std::function<void(QWidget* parent)>;

    // ---- "Systém" ---------------------------------------------------------
    TOpen Journal;          // the journal of all objects of the current customer
    // The journal of one object (tile menu): mode 0 journal, 3 service request.
    std::function<void(QWidget* parent, TqorObject* object, TqorLocationBase* location, int mode)> ObjectJournal;
    TOpen Documents;        // document overview
    TOpen DataExport;       // the data tool with only its "Export dat" page
    TOpen ExternalLogger;   // loggers of another make
    // ---- "Objekt" ---------------------------------------------------------
    TOpen ObjectSearch;
    // The PKJ selection dialog: true on OK with the serial number typed in
    // edID and the period of edStart/edStop (an unreadable date-time throws).
    std::function<bool(QWidget* parent, QString& serial, QDateTime& from, QDateTime& to)> ObjectChartPKJ;
    TOpen BoxStatus;
    TOpen BoxAlarmReport;
    TOpen ObjectDiagnostic;
    TOpen Freezer;           // blast freezer
    TOpen KarsolitBrenlo;    // flexometer program tool
    TOpen KarsolitOzonator;  // ozone chamber tool
    // The object data window for an object and its location, its chart over
    // the period (invalid times: the window's own default period).
    std::function<void(QWidget* parent, TqorObject* object, TqorLocationBase* location, const QDateTime& from,
                       const QDateTime& to)>
        ObjectData;
    // The object editor for an object and its location, opened on a page
    // (1: "Plán KVK", 2: "Velín", the control-room page tsCentral).
    std::function<void(QWidget* parent, TqorObject* object, TqorLocationBase* location, int page)> ObjectEdit;
    // The customer calibration of an object's recorded values ("Nastavení grafu"
    // of the object data window).
    std::function<void(QWidget* parent, TqorObject* object)> ObjectCustCal;
    // ---- the tile menu --------------------------------------------------------
    std::function<void(QWidget* parent, TqorObject* object)> GpsJournal;
    // The freezing-time dialog of a blast freezer.
    std::function<void(QWidget* parent, TqorObject* object)> FreezerTime;
    // The service-request document started after switching an object off for service.
    std::function<void(QWidget* parent, TqorObject* object)> ServiceRequest;
    // ---- "Tisk" -------------------------------------------------------------
    TOpen PrintAll;      // mass-print definitions
    TOpen PrintCard;     // labels of objects
    TOpen UserReports;
    // Prepares and shows the report of a print parameter list (the list is
    // the caller's and is freed after the call).
    std::function<void(QWidget* parent, TqorParamList& params)> PrintParams;
    // The print and export dialog "Tisk / export dat" over a request of
    // loaded rows (the list is the caller's and is freed after the call).
    std::function<void(QWidget* parent, TqorParamList& params)> PrintExport;
    // Transport protocol; alternate: the older form (Ctrl held).
    std::function<void(QWidget* parent, bool alternate)> ProtocolStorage;
    // ---- "Nastavení" -------------------------------------------------------
    std::function<void(QWidget* parent, TqorCustomer* customer)> CustomerEdit;
    // The users editor over the main data module's loaded users; restricted:
    // no new user and no rights or location lists (a user without the users right).
    std::function<void(QWidget* parent, bool restricted)> UsersEdit;
    TOpen ObjectGroupChange;
    TOpen ShowTypeEdit;   // code lists
    TOpen ImagesEdit;     // background pictures
    TOpen BatchProcess;
    // ---- "Servis" -----------------------------------------------------------
    TOpen Orders;
    TOpen KVK;
    TOpen DataMaintenance;
    TOpen LegacyImport;
    TOpen AddressBook;
    TOpen BoxServiceTool;
    // ---- "Nápověda" and the bar -------------------------------------------
    TOpen About;
    TOpen ProgramUpdate;
    TOpen SystemTest;
    TOpen ControlRoomState;  // the "Velín" state window
    TOpen HardwareConfig;    // may throw; the menu answers with its message
};

// The one registry of the program (empty entries until main() fills them).
TqorWindowOpeners& WindowOpeners();
