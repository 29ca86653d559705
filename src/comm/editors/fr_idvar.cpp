/*
 * Holds one 16-bit number, FIDVar, and shows it in two fields that follow each other, one
 * hexadecimal and one decimal. The field that last got the focus drives: eventFilter notes it in
 * FDriver, and a change in the other field is then ignored, so the two handlers cannot set each
 * other off in a loop. A separate timer calls OnInterval while automatic refresh is on; the read,
 * write and type buttons are connected to nothing here and are left to the owner.
 */
#include "comm/editors/fr_idvar.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

TframIDVar::TframIDVar(QWidget* parent) : QGroupBox(QStringLiteral("Čtení / zápis IDVAR"), parent)
{
    setObjectName(QStringLiteral("framIDVar"));
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QStringLiteral("Hex:"), this), 0, 0);
    edHIDVar = new QLineEdit(this);
    edHIDVar->setObjectName(QStringLiteral("edHIDVar"));
    edHIDVar->setMaxLength(4);
    edHIDVar->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,4}")), edHIDVar));
    edHIDVar->setToolTip(QStringLiteral("Zadejte 4 místné HEX číslo"));
    g->addWidget(edHIDVar, 0, 1);
    lblInvalid = new QLabel(this);
    lblInvalid->setObjectName(QStringLiteral("lblInvalid"));
    lblInvalid->setStyleSheet(QStringLiteral("color: red"));
    g->addWidget(lblInvalid, 0, 2, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Dec:"), this), 1, 0);
    edDIDVar = new QLineEdit(this);
    edDIDVar->setObjectName(QStringLiteral("edDIDVar"));
    edDIDVar->setMaxLength(5);
    edDIDVar->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edDIDVar));
    g->addWidget(edDIDVar, 1, 1);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(50, 3600000);
    SpinEdit1->setValue(500);
    g->addWidget(SpinEdit1, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("[ms]"), this), 2, 2);
    cbAutoRefresh = new QCheckBox(QStringLiteral("Automatická aktualizace"), this);
    cbAutoRefresh->setObjectName(QStringLiteral("cbAutoRefresh"));
    g->addWidget(cbAutoRefresh, 3, 0, 1, 3);
    cxTextEdit1 = new QLineEdit(this);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    cxTextEdit1->setReadOnly(true);
    g->addWidget(cxTextEdit1, 4, 0, 1, 3);
    btnRead = new QPushButton(QStringLiteral("Číst"), this);
    btnRead->setObjectName(QStringLiteral("btnRead"));
    g->addWidget(btnRead, 4, 3);
    btnType = new QPushButton(QStringLiteral("Typ hodnoty"), this);
    btnType->setObjectName(QStringLiteral("btnType"));
    g->addWidget(btnType, 5, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Uživ. hodnota:"), this), 6, 0);
    cxTextEdit2 = new QLineEdit(this);
    cxTextEdit2->setObjectName(QStringLiteral("cxTextEdit2"));
    g->addWidget(cxTextEdit2, 6, 1, 1, 2);
    btnWrite = new QPushButton(QStringLiteral("Zápis"), this);
    btnWrite->setObjectName(QStringLiteral("btnWrite"));
    g->addWidget(btnWrite, 6, 3);

    edHIDVar->installEventFilter(this);
    edDIDVar->installEventFilter(this);
    // FDriver is None until a field first gets the focus; text set by code before that leaves
    // FIDVar alone.
    connect(edHIDVar, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (FDriver == TDriver::Hex)
            HexChanged(t);
    });
    connect(edDIDVar, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (FDriver == TDriver::Dec)
            DecChanged(t);
    });
    connect(edHIDVar, &QLineEdit::editingFinished, this, [this] {
        const QString t = edHIDVar->text().trimmed();
        // The validator also lets short texts through, so the notice comes when the field is left:
        // "1F" shows it, although FIDVar already holds 0x001F.
        lblInvalid->setText(t.isEmpty() || t.size() == 4 ? QString() : QStringLiteral("Zadejte 4 místné HEX číslo"));
    });
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(SpinEdit1->value());
    // A running timer starts its wait again with the new interval.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int v) { Timer1.setInterval(v); });
    connect(cbAutoRefresh, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            Timer1.start();
        else
            Timer1.stop();
    });
    connect(&Timer1, &QTimer::timeout, this, &TframIDVar::Timer1Timer);
}

bool TframIDVar::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        if (o == edHIDVar)
            FDriver = TDriver::Hex;
        else if (o == edDIDVar)
            FDriver = TDriver::Dec;
    }
    // The event is only watched here and goes on to the field as usual.
    return QGroupBox::eventFilter(o, e);
}

void TframIDVar::HexChanged(const QString& text)
{
    const QString t = text.trimmed();
    // An emptied field leaves the last number and the decimal text in place.
    if (t.isEmpty())
        return;
    // Typed lower-case digits show in upper case.
    if (t != t.toUpper()) {
        const int pos = edHIDVar->cursorPosition();
        // setText runs this method again before it returns, now with capitals, and that inner call
        // stores the number. setText also moves the cursor to the end, so its place is put back
        // afterwards.
        edHIDVar->setText(t.toUpper());
        edHIDVar->setCursorPosition(pos);
        return;  // the change of the text comes back here
    }
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok)
        return;
    // At most four digits come in, so the largest is FFFF, 65535, and the cast cuts nothing.
    FIDVar = std::uint16_t(v);
    edDIDVar->setText(QString::number(v));
    lblInvalid->clear();
}

void TframIDVar::DecChanged(const QString& text)
{
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok);
    // Five digits reach 99999. From 65536 on, FIDVar and the hexadecimal field keep their last
    // value.
    if (ok && v > 0xFFFF) {
        // A number that no IDVAR is would be cut to 16 bits.
        lblInvalid->setText(QStringLiteral("IDVAR je nejvýše 65535"));
        return;
    }
    // Empty text counts as 0 here, unlike in HexChanged, and shows as 0000; 255 shows as 00FF.
    const uint value = ok ? v : 0;
    lblInvalid->clear();
    FIDVar = std::uint16_t(value);
    edHIDVar->setText(QString::asprintf("%.4X", value));
}

void TframIDVar::Timer1Timer()
{
    // Off for the tick: a handler slower than the interval never runs twice.
    Timer1.stop();
    // Restarting in a destructor covers the way out by an exception too. The box is read again, so
    // a handler that clears it during the tick ends the refresh. The handler must not delete the
    // frame, as f is used after it.
    struct TRestart {
        TframIDVar* f;
        ~TRestart()
        {
            QFont font = f->btnRead->font();
            font.setBold(false);
            f->btnRead->setFont(font);
            if (f->cbAutoRefresh->isChecked())
                f->Timer1.start();
        }
    } restart{this};
    if (OnInterval) {
        QFont font = btnRead->font();
        font.setBold(true);
        btnRead->setFont(font);
        OnInterval();
    }
}
