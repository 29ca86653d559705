// The main window's control-room event queue (grid, jump to the object,
// acceptance) and the spoken announcements of objects in alarm.
#include "views/main/fm_main.h"

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_model_env.h"
#include "core/util/u_general_utils.h"
#include "views/main/u_main_customer.h"
#include "views/openers/u_window_openers.h"
#include "views/tiles/u_grcustomer.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

namespace {

// Item data of a row's first cell: the copy of its event's keys.
constexpr int kRoleCustomer = Qt::UserRole + 1;
constexpr int kRoleObject = Qt::UserRole + 2;
constexpr int kRoleState = Qt::UserRole + 3;

// Both values are in BGR order and must pass through ColorFromBGR before Qt sees them; read as
// RGB, 0x0000FF would be blue.
constexpr quint32 clRed = 0x0000FF;
constexpr quint32 clMoneyGreen = 0xC0DCC0;
// Flash ticks of the object's tile after a click on its row.
constexpr int kFlashCount = 15;
constexpr int kDefaultLoudness = 50000;
// The object editor's control-room page ("Velín", tsCentral).
constexpr int kObjectEditPageCentral = 2;

// Waiting minutes: numeric order, an empty cell before every number.
class TqorWaitItem : public QTableWidgetItem {
public:
    // Used by sortItems in RefillObjectEvents. Comparing integers puts 9 before 10, which a text
    // comparison would reverse. Two empty cells are equal, since neither is less than the other,
    // and that keeps the ordering consistent.
    bool operator<(const QTableWidgetItem& other) const override
    {
        const QVariant a = data(Qt::DisplayRole), b = other.data(Qt::DisplayRole);
        if (!a.isValid() || !b.isValid())
            return !a.isValid() && b.isValid();
        return a.toInt() < b.toInt();
    }
};

// The hourglass for the scope of a user action, restored on every way out.
class TqorHourglass {
public:
    // Qt stacks override cursors, so each set needs exactly one restore. FOn makes a second
    // Restore, such as the destructor's after an early call, do nothing.
    TqorHourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TqorHourglass() { Restore(); }
    void Restore()
    {
        if (FOn)
            QApplication::restoreOverrideCursor();
        FOn = false;
    }

private:
    bool FOn = true;
};

// Reads a date-time from the object's OnLine record. A null object, a missing record or field, and
// a null value all give an invalid QDateTime, so callers test only isValid().
QDateTime OnLineTime(TqorObject* o, const char* field)
{
    const TqorField* f = o && o->OnLine ? o->OnLine->GetFieldByName(QLatin1String(field)) : nullptr;
    if (!f || f->IsNull())
        return QDateTime();
    const QDateTime t = f->AsDateTime();
    // A zero date-time stands for none.
    return t.isValid() && t.date() > QDate(1899, 12, 30) ? t : QDateTime();
}

}  // namespace

// Builds the empty grid once, in the green of an empty queue; RefillObjectEvents later replaces
// the rows and the colour. Column 0 holds the minutes together with the hidden keys, column 1 the
// object's name.
void TfrmMain::BuildEventGrid()
{
    FEvents = new QTableWidget(0, 2, FLeft);
    FEvents->setObjectName(QStringLiteral("grObjectEvents"));
    FEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    FEvents->setSelectionMode(QAbstractItemView::SingleSelection);
    FEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FEvents->verticalHeader()->hide();
    // The left panel is narrower than both columns: the object's name takes
    // what the waiting minutes leave, elided, never a scroll bar.
    FEvents->horizontalHeader()->setStretchLastSection(true);
    FEvents->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FEvents->setWordWrap(false);
    const std::tuple<const char*, const char*, int> columns[] = {{"grOEve_time", "čeká (min.)", 60},
                                                                 {"NxTextColumn1", "objekt", 200}};
    int i = 0;
    for (auto [name, caption, width] : columns) {
        auto* h = new QTableWidgetItem(QString::fromUtf8(caption));
        h->setData(Qt::UserRole, QLatin1String(name));
        FEvents->setHorizontalHeaderItem(i, h);
        FEvents->setColumnWidth(i, width);
        ++i;
    }
    // The caption of the minutes stays readable.
    FEvents->setColumnWidth(0, std::max(60, FEvents->horizontalHeader()->sectionSizeHint(0)));
    FEvents->setAutoFillBackground(true);
    // The property carries the raw BGR number beside the style sheet's colour; RefillObjectEvents
    // changes both together.
    FEvents->setProperty("Color", clMoneyGreen);
    FEvents->setStyleSheet(QStringLiteral("QTableWidget#grObjectEvents { background-color: %1; }")
                               .arg(ColorFromBGR(clMoneyGreen).name()));
    // Qt reports the row first while the handlers take the column first, hence the swap here and
    // below.
    connect(FEvents, &QTableWidget::cellClicked, this, [this](int row, int col) { grObjectEventsCellClick(col, row); });
    connect(FEvents, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int col) { grObjectEventsCellDblClick(col, row); });
}

// Rebuilds all rows from the queue. A missing queue is treated like an empty one and leaves a
// green grid without rows.
void TfrmMain::RefillObjectEvents()
{
    FEvents->setUpdatesEnabled(false);
    // Sorting stays off during the fill: otherwise setting the first cell could move the row
    // before its name is set, and the name would land in another row.
    FEvents->setSortingEnabled(false);
    FEvents->setRowCount(0);
    TqorMultiClientEvents* q = FContext.Customers ? FContext.Customers->MultiClientEvents.get() : nullptr;
    QFont font = FEvents->font();
    font.setBold(true);
    font.setPixelSize(13);
    const QBrush red(ColorFromBGR(clRed));
    // One time for all rows, so their waiting minutes are measured against the same moment.
    const QDateTime now = ModelNow();
    if (q)
        for (const auto& ev : *q) {
            const int row = FEvents->rowCount();
            FEvents->insertRow(row);
            auto* wait = new TqorWaitItem;
            // Ids are stored instead of pointers, so a row can outlive its event or object;
            // EventObjectAt looks the object up again.
            wait->setData(kRoleCustomer, ev->customer_id);
            wait->setData(kRoleObject, ev->Object_id);
            wait->setData(kRoleState, ev->State_id);
            try {
                const QDateTime created = OnLineTime(ev->QorObject, "created");
                // Whole minutes, stored as a number for TqorWaitItem: 150 seconds show as 2.
                // Without a valid creation time the cell stays empty and the row sorts to the top.
                if (created.isValid())
                    wait->setData(Qt::DisplayRole, int(created.secsTo(now) / 60));
            } catch (const std::exception&) {
                // The cell stays empty; the rest of the grid is filled.
            }
            // An event without an object still gets its row, with an empty name.
            auto* name = new QTableWidgetItem(ev->QorObject ? ev->QorObject->GetUserObjectName() : QString());
            for (QTableWidgetItem* it : {static_cast<QTableWidgetItem*>(wait), name}) {
                it->setFont(font);
                it->setBackground(red);
                it->setForeground(Qt::white);
            }
            FEvents->setItem(row, 0, wait);
            FEvents->setItem(row, 1, name);
        }
    const quint32 colour = FEvents->rowCount() > 0 ? clRed : clMoneyGreen;
    FEvents->setProperty("Color", colour);
    FEvents->setStyleSheet(QStringLiteral("QTableWidget#grObjectEvents { background-color: %1; }")
                               .arg(ColorFromBGR(colour).name()));
    // Sorts once, after the rows are complete; after the empty cells the shortest wait comes
    // first.
    FEvents->sortItems(0, Qt::AscendingOrder);
    FEvents->setUpdatesEnabled(true);
}

TqorObject* TfrmMain::EventObjectAt(int ARow) const
{
    // The keys are in column 0 whichever column was clicked. The lookup goes from customer to
    // object, and a failure at either step gives null.
    const QTableWidgetItem* it = ARow >= 0 ? FEvents->item(ARow, 0) : nullptr;
    if (!it || !FContext.Customers)
        return nullptr;
    TqorCustomer* c = FContext.Customers->GetCustomerById(it->data(kRoleCustomer).toInt());
    return c ? c->GetObjectById(it->data(kRoleObject).toInt()) : nullptr;
}

void TfrmMain::grObjectEventsCellClick(int, int ARow)
{
    TqorHourglass hourglass;
    TqorObject* o = EventObjectAt(ARow);
    if (!o)
        return;
    TqorCustomer* owner = FContext.Customers->GetCustomerById(o->ci.customer_id);
    // The switch comes first, because the location and the flash below go to whatever GrCustomer
    // refers to after the change.
    if (owner && owner != CurrentCustomer())
        GUI_CustomerChange(owner);
    if (GrCustomer) {
        GrCustomer->ShowLocation(dynamic_cast<TqorLocation*>(o->Location()));
        GrCustomer->SetFlashObject(o);
        GrCustomer->SetFlashCount(kFlashCount);
    }
}

// Runs in a fixed order: stamp the acceptance, write the journal, switch to the owning customer,
// open the editor, then refresh the queue and end a login that is not permanent.
void TfrmMain::grObjectEventsCellDblClick(int, int ARow)
{
    TqorHourglass hourglass;
    // The row's keys, not the object: the queue may be rebuilt (and the
    // model reloaded) while the editor is open.
    const QTableWidgetItem* it = ARow >= 0 ? FEvents->item(ARow, 0) : nullptr;
    TqorObject* o = EventObjectAt(ARow);
    if (!it || !o)
        return;
    const int customerId = it->data(kRoleCustomer).toInt();
    const int objectId = it->data(kRoleObject).toInt();
    // Captures the two ids by value, so it can find the object again after the editor, when the
    // pointer o may no longer be valid.
    auto findObject = [this, customerId, objectId]() -> TqorObject* {
        TqorCustomer* c = FContext.Customers ? FContext.Customers->GetCustomerById(customerId) : nullptr;
        return c ? c->GetObjectById(objectId) : nullptr;
    };

    // Acceptance, once per event.
    TqorField* accepted = o->OnLine ? o->OnLine->GetFieldByName(QStringLiteral("accepted")) : nullptr;
    // Only a null field is stamped, so a later double click on an accepted event writes neither
    // the time nor a journal entry again and just opens the editor.
    if (accepted && accepted->IsNull()) {
        const QDateTime now = ModelNow();
        // Kept so that a failed save can put the field's state back along with its empty value.
        const TqorFieldState before = accepted->State;
        bool stored = false;
        try {
            accepted->SetAsDateTime(now);
            o->OnLine->SaveData(o->ci);
            stored = true;
        } catch (const std::exception& e) {
            // Not stored: the event stays unaccepted, so the next double
            // click tries again instead of passing it silently.
            accepted->Clear();
            // Set after Clear, so that the saved state is what remains whatever Clear does to it.
            accepted->State = before;
            const QString why = dynamic_cast<const EqorError*>(&e) ? static_cast<const EqorError&>(e).Message()
                                                                   : QString::fromUtf8(e.what());
            AppLog(QStringLiteral("Velín: přijetí hlášení objektu %1 nelze uložit: %2").arg(objectId).arg(why), ltError);
            // The normal cursor returns before the message waits for the user; the method then
            // goes on to open the editor even though nothing was stored.
            hourglass.Restore();
            ShowMessage(QStringLiteral("Přijetí hlášení se nepodařilo uložit, zkuste to prosím znovu.<br>%1")
                            .arg(why.toHtmlEscaped()),
                        mdtError);
        }
        // The journal is written only after a successful save, so it never reports an acceptance
        // that was not stored.
        if (stored) {
            const QDateTime created = OnLineTime(o, "created");
            // Rounded down to whole minutes: 125 seconds give 2. Below one minute, or without a
            // creation time, the result is 0 and the text leaves the duration out.
            const qint64 minutes = created.isValid() ? created.secsTo(now) / 60 : 0;
            QString text = QStringLiteral("Velín přijal hlášení");
            if (minutes != 0)
                text += QStringLiteral(" během ") + QString::number(minutes) + QStringLiteral(" minut");
            o->CreateJournal(4, 24, text, QStringLiteral("Velín přijal"));
        }
    }

    TqorCustomer* owner = FContext.Customers->GetCustomerById(o->ci.customer_id);
    if (owner && owner != CurrentCustomer())
        GUI_CustomerChange(owner);
    SetVisibleObjectsFrame();
    hourglass.Restore();

    // The object editor on its control-room page, when this build has it.
    const auto& open = WindowOpeners().ObjectEdit;
    // Without a registered opener the work ends here; the steps below belong to the time after the
    // editor.
    if (!open)
        return;
    // A failing editor is only logged, so the queue refresh and the logout below still run.
    try {
        open(this, o, o->Location(), kObjectEditPageCentral);
    } catch (const std::exception& e) {
        AppLog(QStringLiteral("Velín: editor objektu %1: %2").arg(objectId).arg(QString::fromUtf8(e.what())), ltError);
    }
    // Looked up anew by id, because the model may have been reloaded meanwhile; a vanished object
    // skips the queue refresh.
    if (TqorObject* again = findObject()) {
        const TqorField* v = again->OnLine ? again->OnLine->GetFieldByName(QStringLiteral("velin_state")) : nullptr;
        if (v && v->AsInteger() > 0 && FContext.Customers)
            FContext.Customers->ActualizeEvents();
    }
    if (TMainDataModule* dm = MainDataModule)
        if (!dm->ActualUser.Permanent && !dm->ActualUser.UserID.isNull()) {
            dm->CheckOutUser();
            UpdateLoginState();
        }
}

// ---------------------------------------------------------------------------
int TfrmMain::LoudnessVolume(const QString& setting)
{
    bool ok = false;
    // Parsed as 64 bits so that a number too large for int is still clamped: "3000000000" gives
    // 65535 and "-5" gives 0, while an empty or non-numeric text gives 50000.
    const qint64 v = setting.trimmed().toLongLong(&ok);
    if (!ok)
        return kDefaultLoudness;
    // Above the range is full loudness, not the remainder of a division.
    return int(std::clamp<qint64>(v, 0, 65535));
}

// The setting lists the silent locations, so an id missing from it may speak. No customer or a
// failed read also answers true.
bool TfrmMain::GetLocationVoiceEnabled(TqorCustomer* customer, int LocationId) const
{
    if (!customer)
        return true;
    try {
        return !IsIdInList(QString::number(LocationId), WorkstationSetting(customer, QStringLiteral("loc_non_voice")));
    } catch (...) {
        return true;
    }
}

// The same test against a second list; aMainAudioExecute needs both answers to be true before a
// location speaks.
bool TfrmMain::GetLocationVoiceActive(TqorCustomer* customer, int LocationId) const
{
    if (!customer)
        return true;
    try {
        return !IsIdInList(QString::number(LocationId),
                           WorkstationSetting(customer, QStringLiteral("loc_non_voice_active")));
    } catch (...) {
        return true;
    }
}

void TfrmMain::aMainAudioExecute()
{
    TqorCustomer* first = FirstCustomer();
    if (!first || !FContext.Customers)
        return;
    try {
        // The first customer's setting decides for all customers: with the event queue on, nothing
        // is spoken.
        if (SettingBool(WorkstationSetting(first, QStringLiteral("eventqueue_enabled"))))
            return;
    } catch (...) {
        // A failed read here means silence, unlike the location checks, which then allow speech.
        return;
    }
    for (const auto& c : *FContext.Customers)
        for (const auto& l : c->Locations) {
            const int id = l->LocationId();
            if (!GetLocationVoiceEnabled(c.get(), id) || !GetLocationVoiceActive(c.get(), id))
                continue;
            for (const auto& o : l->Objects()) {
                // GetAudio answers one due element per call and schedules it;
                // the bound only guards against a schedule that never moves.
                for (int n = o->ObjectElements.Count(); n >= 0; --n) {
                    // With 3 elements n runs from 3 to 0, so there are at most 4 calls: one for
                    // each element and one for the empty answer that ends the loop.
                    const QString audio = o->GetAudio();
                    if (audio.isEmpty())
                        break;
                    AppLog(QStringLiteral("Audio: ") + audio, ltError);
                    // Without a Talk hook the announcement is still fetched and logged, just not
                    // spoken.
                    if (Talk)
                        Talk(audio);
                }
            }
        }
}
