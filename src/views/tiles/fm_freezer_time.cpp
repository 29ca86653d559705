/*
 * Lets the user pick a blast freezer's freezing time, stores it in the object and sends it to the
 * device. Setup must run first: it fills the list from the customer's settings and remembers the
 * object and its device addresses. Save then checks the input, saves to the server, finds the
 * datalogger and writes the value over a link from the factory. Refusals before the connection go
 * through Tell, the progress of the transfer into the log. The list's colour tells a time not yet
 * confirmed (yellow) from one the device accepted at the first write (green).
 */
#include "views/tiles/fm_freezer_time.h"

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_xml.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A null object, missing fields or an unknown name all give an empty string, so callers need no
// checks of their own.
QString XmlText(const TqorBaseObject* o, const char* name)
{
    const TqorXMLField* f = o && o->XmlFields() ? o->XmlFields()->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    return f ? f->AsString() : QString();
}

// The device value codec's 16-bit unsigned type.
constexpr std::uint8_t kTypeUInt16 = 8;

}  // namespace

TfrmFreezerTime::TfrmFreezerTime(TqorDeviceLinkFactory link, QWidget* parent) : QDialog(parent), FLink(std::move(link))
{
    setObjectName(QStringLiteral("frmFreezerTime"));
    setWindowTitle(QString::fromUtf8("Nastavení času zamražování"));
    // Waits in a nested event loop, so the window keeps painting and reacting during the pause.
    // User input is handled too, which is why Save guards against being started twice.
    Wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    gbInfo = new QGroupBox(this);
    gbInfo->setObjectName(QStringLiteral("gbInfo"));
    lblTech = new QLabel(gbInfo);
    lblTech->setObjectName(QStringLiteral("lblTech"));
    cbTimer = new QComboBox(gbInfo);
    cbTimer->setObjectName(QStringLiteral("cbTimer"));
    cbTimer->setEditable(false);
    cbTimer->setMinimumWidth(90);
    btnSave = new QPushButton(QString::fromUtf8("Uložit"), gbInfo);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    auto* g = new QGridLayout(gbInfo);
    g->addWidget(lblTech, 0, 0, 1, 4);
    g->addWidget(new QLabel(QString::fromUtf8("Čas zamražování:"), gbInfo), 1, 0);
    g->addWidget(cbTimer, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("minut"), gbInfo), 1, 2);
    g->addWidget(btnSave, 1, 3);
    g->setColumnStretch(2, 1);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    memLog->setMinimumSize(420, 160);
    btnBack = new QPushButton(QString::fromUtf8("Zpět"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnBack);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(gbInfo);
    lay->addWidget(memLog, 1);
    lay->addLayout(bottom);

    connect(cbTimer, &QComboBox::currentIndexChanged, this, [this] { SetTimerColor(Qt::yellow); });
    connect(btnSave, &QPushButton::clicked, this, &TfrmFreezerTime::Save);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
}

// Sets both roles because styles differ in which one they paint a combo box with.
void TfrmFreezerTime::SetTimerColor(const QColor& c)
{
    QPalette p = cbTimer->palette();
    p.setColor(QPalette::Button, c);
    p.setColor(QPalette::Base, c);
    cbTimer->setPalette(p);
}

// Falls back to the application log when there is no main data module or it has no message
// handler.
void TfrmFreezerTime::Tell(const QString& text)
{
    if (MainDataModule && MainDataModule->ShowMessage)
        MainDataModule->ShowMessage(text, mdtWarning, TMessageButtons{mbtOK}, mbtOK);
    else
        AppLog(text, ltError);
}

// The object is not copied and must outlive its use here. With null the widgets keep their content
// and Save does nothing.
void TfrmFreezerTime::Setup(TqorObject* aObj)
{
    FObject = aObj;
    if (!aObj)
        return;
    gbInfo->setTitle(QStringLiteral(" %1 ").arg(aObj->GetUserObjectName()));
    FModul = XmlText(aObj, "sok_modul");
    FIdVar = XmlText(aObj, "sok_idvar");
    const QString own = XmlText(aObj, "sok_cas_mrazeni");
    const QString list = XmlText(aObj->ci.customer, "sok_cas_mrazeni");
    // Filling the list changes the current index; unblocked, that would turn the list yellow
    // before the user chose anything.
    const QSignalBlocker quiet(cbTimer);
    cbTimer->clear();
    // A list "30;60;;90" gives three entries, and an own time of "60" selects the second.
    for (const QString& item : list.split(u';', Qt::SkipEmptyParts)) {
        if (item.trimmed().isEmpty())
            continue;
        cbTimer->addItem(item);
        if (item.compare(own, Qt::CaseInsensitive) == 0)
            cbTimer->setCurrentIndex(cbTimer->count() - 1);
    }
    // A combo box selects its first entry by itself when filled. If the object's own time is not
    // in the list, the selection is removed so that a wrong time is not shown as the current one;
    // Save then refuses until one is chosen.
    if (cbTimer->count() && cbTimer->findText(own, Qt::MatchFixedString) < 0)
        cbTimer->setCurrentIndex(-1);
    lblTech->setText(QStringLiteral("Tech: %1 / %2").arg(FModul, FIdVar));
}

// Puts the newest line on top, then pauses: pauseMs plus 0 to 49 ms, or 50 to 99 ms when pauseMs
// is negative. With 1000 the pause is 1000 to 1049 ms.
void TfrmFreezerTime::AddLog(const QString& text, int pauseMs)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("d.M.yyyy H:mm:ss")) + QStringLiteral(" : ")
                         + text;
    QTextCursor c(memLog->document());
    c.movePosition(QTextCursor::Start);
    c.insertText(memLog->document()->isEmpty() ? line : line + QLatin1Char('\n'));
    const int pause = pauseMs >= 0 ? pauseMs + int(QRandomGenerator::global()->bounded(50))
                                   : 50 + int(QRandomGenerator::global()->bounded(50));
    if (Wait)
        Wait(pause);
    // Lets the new line appear even when Wait is empty.
    QCoreApplication::processEvents();
}

// The order matters: input and addresses are checked first, then the time is stored, and only then
// is the device contacted. If the device cannot be reached, the time is already saved on the
// server.
void TfrmFreezerTime::Save()
{
    if (!FObject || !btnSave->isEnabled())
        return;
    // Checked before anything is stored: a refused time must not stay in
    // the object.
    const QString chosen = cbTimer->currentText();
    bool isNumber = false;
    const int m = chosen.trimmed().toInt(&isNumber);
    // Both limits are allowed: 0 and 200 pass, 201 and an empty selection do not.
    if (!isNumber || m < 0 || m > 200) {
        Tell(QString::fromUtf8("Čas zamražování je mimo povolené meze 0 - 200 minut"));
        return;
    }
    // The device addresses are read before a connection is opened.
    bool idOk = false, modOk = false;
    // Read as hexadecimal: "1A" is 26, while "10000" exceeds 16 bits and is refused.
    const ushort idvar = FIdVar.trimmed().toUShort(&idOk, 16);
    const ushort module = FModul.trimmed().toUShort(&modOk, 16);
    if (!idOk || !modOk) {
        Tell(QString::fromUtf8("Zmrazovač %1 nemá platné číslo proměnné (%2) nebo adresu modulu (%3): obojí musí být "
                               "šestnáctkové číslo do FFFF.")
                 .arg(FObject->GetUserObjectName(), FIdVar, FModul));
        return;
    }
    try {
        if (TqorXMLField* f = FObject->XmlFields() ? FObject->XmlFields()->GetFieldByName(QStringLiteral("sok_cas_mrazeni"))
                                                   : nullptr)
            f->SetAsString(chosen);
        FObject->SaveToServer();
    } catch (const std::exception& e) {
        // The program's own errors carry their text as a QString; other exceptions give bytes,
        // read here as UTF-8.
        const auto* q = dynamic_cast<const EqorError*>(&e);
        Tell(QString::fromUtf8("Čas zamražování objektu %1 nelze uložit: %2")
                 .arg(FObject->GetUserObjectName(), q ? q->Message() : QString::fromUtf8(e.what())));
        return;
    }
    // Set here as well, because saving an unchanged selection fires no index signal: the value is
    // stored but not yet confirmed by the device.
    SetTimerColor(Qt::yellow);
    TqorCustomer* customer = FObject->ci.customer;
    TqorModule* freezer = customer ? customer->Dataloggers.GetModuleByAddres(FModul) : nullptr;
    if (!freezer || !freezer->Datalogger) {
        Tell(QString::fromUtf8("Modul zamrazovače není definován."));
        return;
    }
    FIPAddress = freezer->Datalogger->FieldStr(QStringLiteral("ip_address"));
    const QString port = freezer->Datalogger->FieldStr(QStringLiteral("port"));
    // Both an empty factory and one that returns null end in the message below.
    std::unique_ptr<IqorDeviceLink> link = FLink ? FLink() : nullptr;
    if (!link) {
        Tell(QString::fromUtf8("Spojení se zařízením není k dispozici."));
        return;
    }
    // One write at a time: the log pauses keep the window working.
    btnSave->setEnabled(false);
    // Cleans up on every return from here on. It is declared after link and so destroyed before
    // it, which means Disconnect still has a live object. Disconnect is also called when Connect
    // has failed.
    struct TEnd {
        TfrmFreezerTime* f;
        IqorDeviceLink* l;
        ~TEnd()
        {
            l->Disconnect();
            f->btnSave->setEnabled(true);
        }
    } end{this, link.get()};
    AddLog(QString::fromUtf8("Požadavek na změnu doby zamražování"));
    AddLog(QString::fromUtf8("Připojování k dataloggeru: ") + FIPAddress, 1000);
    // Zero means connected; other results end the attempt.
    if (link->Connect(FIPAddress, port) != 0) {
        AddLog(QString::fromUtf8("Nelze se připojit, opakujte akci později"));
        return;
    }
    AddLog(QStringLiteral("Připojeno"));
    if (link->WriteIDVar(idvar, kTypeUInt16, m, module)) {
        AddLog(QStringLiteral("Odesláno."));
        SetTimerColor(QColor(192, 220, 192));
        return;
    }
    // One more try on the same connection, after the log pause and a further 200 ms; after that
    // the user has to press the button again.
    AddLog(QString::fromUtf8("Chyba nelze odeslat příkaz ... opakuji"));
    if (Wait)
        Wait(200);
    QCoreApplication::processEvents();
    AddLog(link->WriteIDVar(idvar, kTypeUInt16, m, module) ? QStringLiteral("Odesláno.")
                                                            : QString::fromUtf8("Chyba nelze odeslat příkaz"));
}
