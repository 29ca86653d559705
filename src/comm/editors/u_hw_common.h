#pragma once
// What the hardware windows share: the editors' modes and states, the
// hooks through which they reach the program (reader threads, messages,
// rights, the current customer), and the one way a window asks its reader
// thread something and waits for the answer with the window alive.

#include "comm/editors/u_hw_binding.h"
#include "comm/qor_dlr_request.h"
#include "core/base/u_global_constant.h"
#include "core/data/u_message_types.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

class QFrame;
class QPushButton;
class QTableView;
class QWidget;
class Tqor_dlr_base;
class TqorBaseObject;
class TqorCustomer;
class TqorDatalogger;


// The bottom panel's colour of a mode (Windows BGR values: blue, yellow,
// pale green); none for fmAddClose, which leaves the panel as it is.
std::optional<QColor> FormModeColor(TFormMode mode);
// The record editors' bottom panel with the function button and "Zpět".
QFrame* HwBottomPanel(QWidget* parent, QPushButton*& action, QPushButton*& back);
// The panel painted in the colour of the mode (fmAddClose leaves it).
void HwPaintBottomPanel(QFrame* panel, TFormMode mode);
// A read-only grid choosing whole rows one at a time; rowHeight 0 keeps the style's.
QTableView* HwGrid(QWidget* parent, const char* name, int rowHeight = 0);
// Sets a row column of a model object, when the row has it.
void HwSetField(TqorBaseObject* o, const char* name, const QVariant& v);

struct TqorHwHooks {
    // A reader thread for a logger, started; null when none can be made
    // (no database, no application). The default builds the maker's reader
    // on the logger's customer database.
    std::function<std::unique_ptr<Tqor_dlr_base>(TqorDatalogger*)> CreateReader;
    // The message dialog; default: the main data module's.
    std::function<int(const QString&, TMessageDialogType, TMessageButtons, int)> ShowMessage;
    // The rights check of the main data module; default: it, or refused
    // without one.
    std::function<bool(bool onlySuperUser, TRight right)> CheckRights;
    // The current customer; default: the main data module's.
    std::function<TqorCustomer*()> CurrentCustomer;
    // The largest value of a column (GetMaxID); default: the main data module's.
    std::function<int(const QString& table, const QString& column)> GetMaxID;
    // How long a window waits for its reader's answer.
    int RequestTimeoutMs = 6000;
};
TqorHwHooks& HwHooks();

int HwShowMessage(const QString& text, TMessageDialogType type, TMessageButtons buttons = {mbtOK}, int help = 0);
bool HwCheckRights(bool onlySuperUser, TRight right);
TqorCustomer* HwCurrentCustomer();
// The largest value of a column, through the hooks.
int HwMaxId(const QString& table, const QString& column);

// A logger's bus address (the row's `address`: trimmed, padded with "0" on
// the left, four hexadecimal digits); empty when it is none of that or 0.
std::optional<std::uint16_t> HwBusAddress(const QString& address);

// A request to the logger itself: command, IDVAR (0 none), data, from the
// PC to aAddress; the frame is built.
std::unique_ptr<TDLRCommInterface> HwLoggerRequest(RRequestType kind, std::uint8_t cmd, std::uint16_t idvar,
                                                   const QByteArray& data, std::uint16_t aAddress);

// The outcome of one request a window waited for.
struct RHwAnswer {
    std::unique_ptr<TDLRCommInterface> Response;  // null: no final state in time
    bool Withdrawn = false;  // given up before the reader took it: never sent
    bool Abandoned = false;  // the window closed while waiting
    int WaitedMs = 0;
    bool Ok() const { return Response && Response->FCommStatus == msOK; }
};

// Queues the request on the reader and waits for its final state, polling
// every millisecond with the window's events processed, at most
// HwHooks().RequestTimeoutMs, or until *abandon turns true (the window is
// closing). A request not answered by then is withdrawn when the reader has
// not taken it. A reader whose queue stays busy counts as no answer.
RHwAnswer HwAsk(Tqor_dlr_base* reader, std::unique_ptr<TDLRCommInterface> request, const bool* abandon = nullptr);

// Waits ms milliseconds with the events processed (ends early on *abandon).
void HwPause(int ms, const bool* abandon = nullptr);

// An IDVAR answer decoded by its type code; empty when there are no value bytes.
QString HwDecodeIdVar(const TDLRCommInterface& answer);

// A record editor's save: the bound controls written into the row; a row
// being edited (not added) is stored with a journal entry of the change.
// False, the failure logged and shown, when the store failed.
template <class TRow>
bool HwSaveRow(TRow* row, TqorHwBinding& binding, TFormMode mode, const char* form)
{
    if (mode == fmView || !row)
        return true;
    try {
        binding.Save(row);
        if (mode == fmEdit) {
            const QString changes = row->GetDataForJournal();
            row->SaveToServer();
            row->CreateJournal(6, 10, QStringLiteral("Změna parametrů"), changes);
        }
        return true;
    } catch (const std::exception& e) {
        const QString msg = QString::fromUtf8(e.what());
        row->Log(QStringLiteral("%1: %2.SaveData: %3").arg(QString::fromLatin1(typeid(e).name()), QLatin1String(form), msg),
                 ltError);
        HwShowMessage(QStringLiteral("Při ukládání dat nastala chyba!\n\n") + msg, mdtError);
        return false;
    }
}
