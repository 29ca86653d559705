/*
 * Builds a small dialog in its constructor from a filled-in TfmAboutInfo, which it also copies
 * into FInfo for later use. The picture is painted in code and the three fixed rows of values go
 * into a disabled table, with two labels and the OK button below. A mouse release on the log label
 * reaches eventFilter, which calls OpenLogFolder, and that hands the stored folder to the
 * replaceable OpenFolder function.
 */
#include "views/main/fm_about.h"

#include "core/data/u_resource_strings.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The product picture: a small gauge drawn in code (no picture files).
QPixmap ProductPicture()
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1e, 0x5a, 0x9c));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 44, 44);
    p.setPen(QPen(Qt::white, 3));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 200 degrees and runs 220 degrees clockwise, ending at -20, which leaves the
    // gap of the dial at the bottom.
    p.drawArc(10, 10, 28, 28, 200 * 16, -220 * 16);
    p.drawLine(24, 24, 34, 14);
    return pm;
}

}  // namespace

TfmAbout::TfmAbout(const TfmAboutInfo& info, QWidget* parent) : QDialog(parent), FInfo(info)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(GetResourceString("frsAboutFormCaption"));
    // Set before any widget exists, so a click always finds a default; a test can assign its own
    // function after construction.
    OpenFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgProduct"));
    picture->setPixmap(ProductPicture());
    auto* product = new QLabel(QStringLiteral("Tavrin"), this);
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont f = product->font();
    f.setBold(true);
    f.setPixelSize(15);
    product->setFont(f);

    sgInfo = new QTableWidget(3, 2, this);
    sgInfo->setObjectName(QStringLiteral("sgInfo"));
    sgInfo->horizontalHeader()->hide();
    sgInfo->verticalHeader()->hide();
    sgInfo->setShowGrid(false);
    sgInfo->setStyleSheet(QStringLiteral("QTableWidget::item { border-bottom: 1px solid #d0d0d0; }"));
    sgInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgInfo->setEnabled(false);
    // Disabled only so that it cannot be edited or selected: the texts stay
    // as readable as the rest of the box.
    QPalette pal = sgInfo->palette();
    // The colours are copied from the active group into the disabled one, and Base takes the
    // window colour so that the table blends into the dialog.
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::WindowText));
    pal.setColor(QPalette::Disabled, QPalette::Base, pal.color(QPalette::Active, QPalette::Window));
    sgInfo->setPalette(pal);
    sgInfo->setFrameShape(QFrame::NoFrame);
    sgInfo->setColumnWidth(0, 140);
    sgInfo->setColumnWidth(1, 140);
    for (int r = 0; r < 3; ++r)
        sgInfo->setRowHeight(r, 18);
    // The version with the development note is longer than its column.
    sgInfo->horizontalHeader()->setStretchLastSection(true);
    const QString cells[3][2] = {
        {QStringLiteral("Verze programu: "), info.VersionText},
        {QString::fromUtf8("Číslo zákazníka:"), QString::number(info.CustomerId)},
        {QString::fromUtf8("Číslo klienta:"), QString::number(info.ClientId)},
    };
    // The table takes ownership of the items, so nothing here deletes them.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            sgInfo->setItem(r, c, new QTableWidgetItem(cells[r][c]));
    // Three rows of 18 pixels plus 2 spare give 56. The scroll bars are off, so a further row
    // needs this height, the loops and the table size changed together.
    sgInfo->setFixedHeight(3 * 18 + 2);

    lblConfigFIle = new QLabel(QStringLiteral("Konf: ") + info.ConfigFile + QStringLiteral(" [") + info.EnvTavrinix +
                                   QStringLiteral("]"),
                               this);
    lblConfigFIle->setObjectName(QStringLiteral("lblConfigFIle"));
    lblConfigFIle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLogs = new QLabel(QStringLiteral("Log: ") + info.LogFolder, this);
    lblLogs->setObjectName(QStringLiteral("lblLogs"));
    lblLogs->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal; the click is picked up in eventFilter instead.
    lblLogs->installEventFilter(this);

    aOK = new QAction(GetResourceString("BASIC_OK"), this);
    aOK->setObjectName(QStringLiteral("aOK"));
    // Escape runs the same action as the button, so both ways end in accept().
    aOK->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(aOK);
    connect(aOK, &QAction::triggered, this, &QDialog::accept);
    bOK = new QPushButton(aOK->text(), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bOK->setDefault(true);
    connect(bOK, &QPushButton::clicked, aOK, &QAction::trigger);

    auto* head = new QHBoxLayout;
    head->addWidget(picture);
    head->addWidget(product, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bOK);
    auto* main = new QVBoxLayout(this);
    main->addLayout(head);
    main->addWidget(sgInfo);
    main->addWidget(lblConfigFIle);
    main->addWidget(lblLogs);
    main->addLayout(buttons);
    // Wide enough for the version with the development note.
    setMinimumWidth(std::max(480, 140 + sgInfo->fontMetrics().horizontalAdvance(info.VersionText) + 60));
}

// The check matters because calling an empty std::function throws.
void TfmAbout::OpenLogFolder()
{
    if (OpenFolder)
        OpenFolder(FInfo.LogFolder);
}

bool TfmAbout::eventFilter(QObject* o, QEvent* e)
{
    if (o == lblLogs && e->type() == QEvent::MouseButtonRelease) {
        OpenLogFolder();
        return true;
    }
    // Anything else must go on to QDialog, or its own filtering would be lost.
    return QDialog::eventFilter(o, e);
}
