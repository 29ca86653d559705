/*
 * Gives the hardware windows their common widgets, their access to program services and their
 * dialogue with a reader thread. Services go to a hook when one is set and otherwise fall back to
 * the main data module. In a typical exchange HwLoggerRequest builds the frame, HwAsk queues it
 * and waits, and HwDecodeIdVar turns the answer into text. HwAsk and HwPause process events while
 * waiting, so other slots of the calling window can run before they return.
 */
#include "comm/editors/u_hw_common.h"

#include "comm/qor_dlr_thread.h"
#include "comm/qor_dlr_zelk2123.h"
#include "core/app/u_main.h"
#include "core/base/u_config_file.h"
#include "core/data/dm_main.h"
#include "core/data/u_actual_customer.h"
#include "core/db/u_db_connection.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_datalogger.h"
#include "core/util/qor_utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMetaObject>
#include <QPushButton>
#include <QTableView>
#include <QThread>

std::optional<QColor> FormModeColor(TFormMode mode)
{
    // Windows colour values are 0x00BBGGRR.
    auto bgr = [](quint32 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); };
    switch (mode) {
    case fmAdd: return bgr(0xFF0000);
    case fmEdit: return bgr(0x00FFFF);
    case fmView: return bgr(0xC0DCC0);
    case fmAddClose: break;
    }
    return std::nullopt;
}

QFrame* HwBottomPanel(QWidget* parent, QPushButton*& action, QPushButton*& back)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QStringLiteral("pnlBottom"));
    p->setAutoFillBackground(true);
    auto* l = new QHBoxLayout(p);
    action = new QPushButton(QStringLiteral("Editovat"), p);
    action->setObjectName(QStringLiteral("btnAction"));
    back = new QPushButton(QStringLiteral("Zpět"), p);
    back->setObjectName(QStringLiteral("btnBack"));
    l->addStretch();
    l->addWidget(action);
    l->addWidget(back);
    return p;
}

void HwPaintBottomPanel(QFrame* panel, TFormMode mode)
{
    if (const std::optional<QColor> c = FormModeColor(mode)) {
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, *c);
        panel->setPalette(p);
    }
}

QTableView* HwGrid(QWidget* parent, const char* name, int rowHeight)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    if (rowHeight > 0)
        g->verticalHeader()->setDefaultSectionSize(rowHeight);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// The object and its row must exist; only the column may be missing.
void HwSetField(TqorBaseObject* o, const char* name, const QVariant& v)
{
    if (TqorField* f = o->qorRecord->GetFieldByName(QLatin1String(name)))
        f->SetValue(v);
}

namespace {

// The maker's reader on the logger's customer database, as the running
// program has it.
std::unique_ptr<Tqor_dlr_base> DefaultReader(TqorDatalogger* d)
{
    if (!d || !TavrinApp || !TavrinApp->DBMain() || !TavrinApp->ConfigFile())
        return nullptr;
    TDataBaseConnection* db = TavrinApp->DBMain()->GetDDB(d->ci);
    if (!db || !db->FServer)
        return nullptr;
    TqorReaderOptions opt;
    opt.StorageFolder = TavrinApp->ConfigFile()->TempStorage();
    opt.Account = RDatabaseAccount::FromConfigFile(TavrinApp->ConfigFile()->FileName());
    // The queued call makes fn run later in the application object's thread, even when the reader
    // posts it from its own.
    opt.PostToMain = [](std::function<void()> fn) {
        QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
    };
    // The caller owns the reader, which is already started when it is returned.
    auto r = std::make_unique<Tqor_dlr_zelk2123>(d, db->FServer, opt);
    r->Start();
    return r;
}

}  // namespace

TqorHwHooks& HwHooks()
{
    // Built once on the first call and handed out by reference, so assigning a hook changes what
    // later calls use.
    static TqorHwHooks h = [] {
        TqorHwHooks x;
        x.CreateReader = DefaultReader;
        return x;
    }();
    return h;
}

int HwShowMessage(const QString& text, TMessageDialogType type, TMessageButtons buttons, int help)
{
    if (HwHooks().ShowMessage)
        return HwHooks().ShowMessage(text, type, buttons, help);
    if (MainDataModule && MainDataModule->ShowMessage)
        return MainDataModule->ShowMessage(text, type, buttons, help);
    // With neither a hook nor a data module dialog nothing is shown, and mrNone tells the caller
    // that no button was chosen.
    return mrNone;
}

bool HwCheckRights(bool onlySuperUser, TRight right)
{
    if (HwHooks().CheckRights)
        return HwHooks().CheckRights(onlySuperUser, right);
    // Without a data module the right is refused, so a missing service never grants access.
    return MainDataModule && MainDataModule->CheckRights(onlySuperUser, right, nullptr);
}

TqorCustomer* HwCurrentCustomer()
{
    if (HwHooks().CurrentCustomer)
        return HwHooks().CurrentCustomer();
    return MainDataModule && MainDataModule->ActualCustomer ? MainDataModule->ActualCustomer->Customer() : nullptr;
}

int HwMaxId(const QString& table, const QString& column)
{
    if (HwHooks().GetMaxID)
        return HwHooks().GetMaxID(table, column);
    return MainDataModule ? MainDataModule->GetMaxID(table, column) : 0;
}

std::optional<std::uint16_t> HwBusAddress(const QString& address)
{
    const QString a = address.trimmed();
    if (a.isEmpty() || a.size() > 4)
        return std::nullopt;
    bool ok = false;
    // Read as hexadecimal: "001F" gives 31, while "0000" and "12G4" give no address.
    const uint v = a.toUInt(&ok, 16);
    if (!ok || v == 0 || v > 0xFFFF)
        return std::nullopt;
    return std::uint16_t(v);
}

std::unique_ptr<TDLRCommInterface> HwLoggerRequest(RRequestType kind, std::uint8_t cmd, std::uint16_t idvar,
                                                   const QByteArray& data, std::uint16_t aAddress)
{
    auto r = std::make_unique<TDLRCommInterface>(kind);
    r->RequestMessage.typ = cmd;
    r->RequestMessage.addr_src = qorframe::kPcAddress;
    r->RequestMessage.addr_dst = aAddress;
    r->RequestMessage.idvar = idvar;
    r->RequestMessage.data = data;
    // Comes last, since the frame has to be built from the fields set above.
    r->PrepareRequest();
    return r;
}

// Works in two stages under one time limit: first getting the request into the queue, then polling
// for its final state. Time lost on a busy queue therefore shortens the wait for the answer. The
// flag behind abandon must stay readable until the call returns, because it is checked again after
// every round of events.
RHwAnswer HwAsk(Tqor_dlr_base* reader, std::unique_ptr<TDLRCommInterface> request, const bool* abandon)
{
    RHwAnswer out;
    if (!reader || !request)
        return out;
    QElapsedTimer t;
    t.start();
    const int limit = HwHooks().RequestTimeoutMs;
    std::int32_t id = -1;
    // The queue's lock is only tried: a busy queue is asked again until the
    // time is up.
    while ((id = reader->AddRequest(request, false)) < 0) {
        // An emptied request pointer means there is nothing left to offer again, so the loop ends
        // as it does on timeout.
        if (!request || t.elapsed() > limit || (abandon && *abandon)) {
            out.WaitedMs = int(t.elapsed());
            return out;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::msleep(1);
    }
    for (;;) {
        // The answer is looked for before the time is checked, so one that is ready on the last
        // pass is still taken, even if the window is closing. A finished request without a
        // response object keeps the loop polling.
        if (reader->WaitForRequest(id)) {
            out.Response = reader->GetResponse(id);
            if (out.Response)
                break;
        }
        if (t.elapsed() > limit || (abandon && *abandon)) {
            out.Abandoned = abandon && *abandon;
            // Tried on timeout and on abandonment alike, so that a request nobody waits for any
            // more is not left in the queue. The result tells the caller whether it was still
            // possible.
            out.Withdrawn = reader->WithdrawRequest(id);
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::msleep(1);
    }
    out.WaitedMs = int(t.elapsed());
    return out;
}

void HwPause(int ms, const bool* abandon)
{
    QElapsedTimer t;
    t.start();
    // The time is checked only between rounds, so the pause can overrun by a few milliseconds, or
    // by more when an event handler is slow.
    while (t.elapsed() < ms && !(abandon && *abandon)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

QString HwDecodeIdVar(const TDLRCommInterface& answer)
{
    const QByteArray& d = answer.ResponseMessage.data;
    if (d.isEmpty())
        return QString();
    QVariant v;
    // A failed decoding and a null value both give the same empty string as an answer without
    // data, so callers can't tell these cases apart.
    if (!DecodeTypedValue(answer.ResponseMessage.idvart, d, v) || v.isNull())
        return QString();
    return v.toString();
}
