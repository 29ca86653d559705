/*
 * Drives a one-time alarm test of one object from a small dialog. SetObject comes first: it finds
 * the logger that holds the object and has a reader made for it; without a logger a click does
 * nothing. A click turns the typed text into tenths, asks the logger for its version and, when
 * that succeeds, writes the correction, showing its progress through SetRow. FClosing ties the
 * parts together: closing the window sets it, the waits get its address, and a running click stops
 * at its next look at it.
 */
#include "comm/editors/fm_object_simulate_hap.h"

#include "comm/editors/u_hw_common.h"
#include "comm/qor_dlr_thread.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_object.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {
// The variable number of the write in btnSimulateClick; which object is meant and the value itself
// travel in the data bytes.
constexpr std::uint16_t kCorrectionIdVar = 0x0201;
}

TfmrObjectSimulateHap::TfmrObjectSimulateHap(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmrObjectSimulateHap"));
    setWindowTitle(QStringLiteral("Simulace alarmu objektu"));
    resize(640, 440);
    auto* main = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Objekt:"), this), 0, 0);
    lblObjectName = new QLabel(this);
    lblObjectName->setObjectName(QStringLiteral("lblObjectName"));
    QFont bold = lblObjectName->font();
    bold.setBold(true);
    lblObjectName->setFont(bold);
    g->addWidget(lblObjectName, 0, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Informace:"), this), 1, 0);
    lblDatalogger = new QLabel(this);
    lblDatalogger->setObjectName(QStringLiteral("lblDatalogger"));
    g->addWidget(lblDatalogger, 1, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Korekční hodnota:"), this), 2, 0);
    // The default has a dot because CorrectionValue reads numbers in the C locale; as it stands it
    // gives 70 tenths.
    edCorrection = new QLineEdit(QStringLiteral("7.0"), this);
    edCorrection->setObjectName(QStringLiteral("edCorrection"));
    edCorrection->setMaximumWidth(90);
    auto* unit = new QHBoxLayout;
    unit->addWidget(edCorrection);
    unit->addWidget(new QLabel(QStringLiteral("[-]"), this));
    unit->addStretch();
    g->addLayout(unit, 2, 1, 1, 2);
    g->setColumnStretch(2, 1);
    main->addLayout(g);

    // btnSimulateClick addresses these rows by number, so the order of the actions below must
    // match the steps there.
    ngLog = new QTableWidget(4, 3, this);
    ngLog->setObjectName(QStringLiteral("ngLog"));
    ngLog->setHorizontalHeaderLabels({QStringLiteral("Akce"), QStringLiteral("Průběh"), QStringLiteral("Stav")});
    ngLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ngLog->setSelectionMode(QAbstractItemView::NoSelection);
    ngLog->verticalHeader()->hide();
    ngLog->setColumnWidth(0, 260);
    ngLog->setColumnWidth(1, 250);
    ngLog->horizontalHeader()->setStretchLastSection(true);
    const char* const actions[] = {"Připojení a kontrola dataloggeru", "Uložení korekční hodnoty k objektu",
                                   "Čekání na oměření a použití korekce", "Dokončení testu"};
    // SetRow writes through item() with no null test, so the cells of columns 1 and 2 have to
    // exist from the start.
    for (int r = 0; r < 4; ++r) {
        ngLog->setItem(r, 0, new QTableWidgetItem(QString::fromUtf8(actions[r])));
        ngLog->setItem(r, 1, new QTableWidgetItem);
        ngLog->setItem(r, 2, new QTableWidgetItem);
    }
    ngLog->setMinimumHeight(ngLog->horizontalHeader()->height() + 4 * ngLog->rowHeight(0) + 6);
    main->addWidget(ngLog);

    mmInfo = new QPlainTextEdit(this);
    mmInfo->setObjectName(QStringLiteral("mmInfo"));
    mmInfo->setReadOnly(true);
    mmInfo->setPlainText(QStringLiteral(
        "  Simulace provede korekci naměřené teploty, kterou zadá uživatel. Tato hodnota se přičte k naměřené hodnotě "
        "sensoru.\nDůsledkem je překročení povolených mezi a vyvolání alarmu nebo havárie.\nPo jednom oměření je tato "
        "korekční hodnota vynulována a proces oměřování dále pokračuje bez ovlivnění."));
    main->addWidget(mmInfo);

    auto* buttons = new QHBoxLayout;
    btnSimulate = new QPushButton(QStringLiteral("Spustit simulaci"), this);
    btnSimulate->setObjectName(QStringLiteral("btnSimulate"));
    btnBack = new QPushButton(QStringLiteral("Zpět"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    buttons->addStretch();
    buttons->addWidget(btnSimulate);
    buttons->addWidget(btnBack);
    main->addLayout(buttons);
    connect(btnSimulate, &QPushButton::clicked, this, &TfmrObjectSimulateHap::btnSimulateClick);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
}

TfmrObjectSimulateHap::~TfmrObjectSimulateHap()
{
    FClosing = true;
    // Ends the thread and waits for it (the reader's own destructor).
    FHWDatalogger.reset();
}

// accept and reject both pass through done, so setting the flag here covers the back button and
// the Esc key alike. Nothing in the class clears it again: a click after that gives up at its
// first look at the flag.
void TfmrObjectSimulateHap::done(int r)
{
    // A test waiting for the logger gives up at once.
    FClosing = true;
    QDialog::done(r);
}

void TfmrObjectSimulateHap::SetObject(TqorObject* oQorObject)
{
    FQorObject = oQorObject;
    FDatalogger = nullptr;
    FObjectIDX = -1;
    FHWDatalogger.reset();
    lblObjectName->setText(oQorObject ? oQorObject->UserObjectName() : QString());
    if (TqorCustomer* c = HwCurrentCustomer())
        for (const auto& d : c->Dataloggers)
            for (size_t i = 0; i < d->Objects.size(); ++i)
                if (oQorObject && d->Objects[i] == oQorObject) {
                    FDatalogger = d.get();
                    FObjectIDX = int(i);
                }
    if (!FDatalogger) {
        btnSimulate->setEnabled(false);
        lblDatalogger->setStyleSheet(QStringLiteral("color: red"));
        lblDatalogger->setText(QStringLiteral("Nelze dohledat datalogger, simulaci nelze provést ! "));
        return;
    }
    lblDatalogger->setStyleSheet(QString());
    lblDatalogger->setText(QStringLiteral("Datalogger: SN: ") + FDatalogger->FieldStr(QStringLiteral("serial_number"))
                           + QStringLiteral("  IP: ") + FDatalogger->FieldStr(QStringLiteral("ip_address"))
                           + QStringLiteral(" idx:") + QString::number(FObjectIDX));
    // The hook may be unset; FHWDatalogger then stays null and the click leaves out the version
    // request.
    if (HwHooks().CreateReader)
        FHWDatalogger = HwHooks().CreateReader(FDatalogger);
    btnSimulate->setEnabled(true);
}

// Uses nothing of the dialog, so it can be called on its own. "7.0" gives 70, "-1.25" gives -12
// since the second decimal is cut, and "0.04" gives 0, which is accepted.
std::optional<std::int16_t> TfmrObjectSimulateHap::CorrectionValue(const QString& text, QString* aError)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // Texts such as "inf" and "nan" parse as doubles, so ok alone would let them through to the
    // cast.
    if (!ok || !std::isfinite(v)) {
        if (aError)
            *aError = QStringLiteral("Korekční hodnota \"%1\" není číslo. Zadejte číslo s desetinnou tečkou, "
                                     "například 7.0.")
                          .arg(text.trimmed());
        return std::nullopt;
    }
    // Tenths, cut toward zero; a hair added so that 0.3 stays 3 tenths.
    const double tenths = std::trunc(v * 10 + (v < 0 ? -1e-9 : 1e-9));
    // The limit is the same on both sides: 3276.8 gives 32768 and is refused, and so is -3276.8,
    // although -32768 would fit 16 bits.
    if (std::fabs(tenths) > 32767) {
        if (aError)
            *aError = QStringLiteral("Korekční hodnota %1 je mimo rozsah. Zadejte hodnotu od -3276.7 do 3276.7.")
                          .arg(text.trimmed());
        return std::nullopt;
    }
    return std::int16_t(tenths);
}

void TfmrObjectSimulateHap::SetRow(int row, const QString& progress, const QString& state)
{
    ngLog->item(row, 1)->setText(progress);
    ngLog->item(row, 2)->setText(state);
}

void TfmrObjectSimulateHap::btnSimulateClick()
{
    // FRunning keeps a second call out while the first is still waiting: processEvents below can
    // run other handlers, and the method is public, so the disabled button alone is not enough.
    if (FRunning || !FDatalogger)
        return;
    // A correction that cannot be written is refused before anything goes out.
    QString error;
    const std::optional<std::int16_t> v = CorrectionValue(edCorrection->text(), &error);
    if (!v) {
        HwShowMessage(error, mdtWarning);
        return;
    }
    FRunning = true;
    btnSimulate->setEnabled(false);
    for (int r = 0; r < 4; ++r)
        SetRow(r, QString());
    // Each return below this point has to go through finish, or FRunning would block later clicks.
    // While closing, the button stays off.
    auto finish = [this] {
        FRunning = false;
        if (!FClosing)
            btnSimulate->setEnabled(true);
    };

    SetRow(0, QStringLiteral("Probíhá připojování ..."));
    // Lets the new text be painted before the wait; it can also deliver a close, one reason for
    // the FClosing tests below.
    QCoreApplication::processEvents();
    const std::optional<std::uint16_t> address = HwBusAddress(FDatalogger->FieldStr(QStringLiteral("address")));
    RHwAnswer version;
    if (address && FHWDatalogger)
        version = HwAsk(FHWDatalogger.get(),
                        HwLoggerRequest(rtReadVersion, qorframe::cmdReadVersion, 0, QByteArray(), *address), &FClosing);
    // Tested before the answer, so that a wait cut short by closing is not shown as a failed
    // connection.
    if (FClosing) {
        finish();
        return;
    }
    // The write below uses *address and the reader without another test, so an answer left at its
    // default, as with an unreadable address or no reader, must not count as Ok.
    if (!version.Ok()) {
        SetRow(0, QStringLiteral("nelze se pořipojit"), QStringLiteral("chyba"));
        finish();
        return;
    }
    QByteArray text = version.Response->ResponseMessage.data;
    // Only zero bytes at the end go, so "A1" followed by two zeros becomes "A1".
    while (text.endsWith('\0'))
        text.chop(1);
    SetRow(0, QStringLiteral("Připojeno ") + QString::fromLatin1(text), QStringLiteral("OK"));

    SetRow(1, QStringLiteral("Zápis korekční hodnoty"));
    QCoreApplication::processEvents();
    HwPause(1000, &FClosing);
    if (FClosing) {
        finish();
        return;
    }
    // Object (1-based), mode 3, the value LSB first; the last four bytes
    // carry nothing and go as zeros.
    QByteArray data(9, '\0');
    data[0] = char(2);
    data[1] = char(FObjectIDX + 1);
    data[2] = char(3);
    // The cast to unsigned keeps the two's complement bits: 70 is 0x0046 and goes as 46 00, -70 is
    // 0xFFBA and goes as BA FF.
    data[3] = char(std::uint16_t(*v) & 0xFF);
    data[4] = char((std::uint16_t(*v) >> 8) & 0xFF);
    const RHwAnswer written = HwAsk(
        FHWDatalogger.get(), HwLoggerRequest(rtReadIdVar, qorframe::cmdObjectCommand, kCorrectionIdVar, data, *address),
        &FClosing);
    if (FClosing) {
        finish();
        return;
    }
    if (written.Ok()) {
        SetRow(1, QStringLiteral("Hodnota zapsána"), QStringLiteral("OK"));
        SetRow(2, QStringLiteral("Do 2 minut proběhne alarm/havárie"));
    } else {
        SetRow(1, QStringLiteral("nelze zapast hodnotu"), QStringLiteral("chyba"));
    }
    finish();
}
