/*
 * Shows start-up progress in a fixed-size, frameless window as a two-column grid, with the step on
 * the left and its result on the right. AddMessage fills the empty last row, stores its index in
 * FLastid and appends a new empty row; AddResult then writes beside that row or one given by
 * index. RefreshInfo selects the current row and processes pending events, so the window can
 * repaint while the caller keeps the thread busy. Close requests are refused, and the button only
 * calls OnEndApplication, so the window's lifetime is left to its owner.
 */
#include "core/ui/fm_app_start.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 550;
constexpr int kLogoHeight = 130;
// Both the height of the second logo and the distance the grid moves down to make room for it.
constexpr int kSecondLogoShift = 150;

// An empty text leaves just the gradient and the line. QPixmap needs the application object, so
// this cannot run before that exists.
QPixmap PaintLogo(int w, int h, const QColor& from, const QColor& to, const QString& text, int pointSize)
{
    QPixmap pm(w, h);
    QPainter p(&pm);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    // A new QPixmap has undefined content, so the fill has to cover all of it.
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    // A stylised thermometer line under the name.
    p.setPen(QPen(QColor(255, 255, 255, 120), 3));
    p.drawLine(40, h - 28, w - 40, h - 28);
    QFont f = p.font();
    f.setPointSize(pointSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(40, 0, w - 80, h - 30), Qt::AlignLeft | Qt::AlignVCenter, text);
    return pm;
}

}  // namespace

TfmAppStart::TfmAppStart(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("fmAppStart"));
    setWindowTitle(QStringLiteral("Tavrin"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(245, 247, 250));
    setPalette(pal);

    iLogo = new QLabel(this);
    iLogo->setObjectName(QStringLiteral("iLogo"));
    iLogo->setGeometry(0, 0, kWidth, kLogoHeight);
    iLogo->setPixmap(PaintLogo(kWidth, kLogoHeight, QColor(16, 58, 110), QColor(28, 130, 190),
                               QStringLiteral("Tavrin"), 40));

    imgLogo3 = new QLabel(this);
    imgLogo3->setObjectName(QStringLiteral("imgLogo3"));
    imgLogo3->setGeometry(0, kLogoHeight, kWidth, kSecondLogoShift);
    imgLogo3->setPixmap(PaintLogo(kWidth, kSecondLogoShift, QColor(120, 128, 138), QColor(190, 196, 204),
                                  QString(), 20));
    imgLogo3->hide();

    // Starts with one empty row because AddMessage writes into the last row.
    m_stringGridState = new QTableWidget(1, 2, this);
    m_stringGridState->setObjectName(QStringLiteral("m_stringGridState"));
    // Spans y 140 to 490, which leaves 15 pixels above the button at 505.
    m_stringGridState->setGeometry(20, kLogoHeight + 10, kWidth - 40, kHeight - kLogoHeight - 70);
    m_stringGridState->horizontalHeader()->hide();
    m_stringGridState->verticalHeader()->hide();
    m_stringGridState->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_stringGridState->verticalHeader()->setDefaultSectionSize(20);
    m_stringGridState->verticalHeader()->setMinimumSectionSize(20);
    m_stringGridState->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stringGridState->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_stringGridState->setSelectionMode(QAbstractItemView::SingleSelection);
    m_stringGridState->setShowGrid(false);
    m_stringGridState->setFocusPolicy(Qt::NoFocus);
    m_stringGridState->setColumnWidth(1, 50);
    m_stringGridState->setColumnWidth(0, m_stringGridState->width() - 60);

    m_buttonCloseApplication = new QPushButton(QStringLiteral("Konec"), this);
    m_buttonCloseApplication->setObjectName(QStringLiteral("m_buttonCloseApplication"));
    m_buttonCloseApplication->setGeometry(kWidth - 120, kHeight - 45, 100, 30);
    connect(m_buttonCloseApplication, &QPushButton::clicked, this, [this] {
        if (OnEndApplication)
            OnEndApplication();
    });

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

TfmAppStart::~TfmAppStart() = default;

// On a fresh grid the first call fills row 0, adds row 1 and returns 0. FLastid must be set before
// RefreshInfo, which selects by it.
int TfmAppStart::AddMessage(const QString& aText)
{
    const int row = m_stringGridState->rowCount() - 1;
    m_stringGridState->setItem(row, 0, new QTableWidgetItem(aText));
    FLastid = row;
    m_stringGridState->insertRow(row + 1);  // the grid always ends with an empty row
    RefreshInfo();
    return row;
}

// A negative index means the last added row. The grid is not refreshed here, so the result appears
// when events are next processed.
void TfmAppStart::AddResult(const QString& aText, int aIdx)
{
    const int row = aIdx < 0 ? FLastid : aIdx;
    if (row >= m_stringGridState->rowCount())
        return;
    m_stringGridState->setItem(row, 1, new QTableWidgetItem(aText));
}

void TfmAppStart::RefreshInfo()
{
    const int row = FLastid < m_stringGridState->rowCount() ? FLastid : 0;
    m_stringGridState->setCurrentCell(row, 0);
    m_stringGridState->scrollToItem(m_stringGridState->item(row, 0));
    // Clicks are handled here too, so OnEndApplication can run inside a caller's AddMessage.
    QCoreApplication::processEvents();
}

void TfmAppStart::ShowSecondLogo()
{
    imgLogo3->show();
    QRect g = m_stringGridState->geometry();
    // The first call moves the top from 140 to 290 and cuts the height from 350 to 200; each
    // further call would take another 150.
    g.setTop(g.top() + kSecondLogoShift);  // keeps the bottom: 150 pixels less height
    m_stringGridState->setGeometry(g);
}

void TfmAppStart::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
        event->accept();  // the start cannot be closed by Alt+F4
        return;
    }
    QWidget::keyPressEvent(event);
}

// A close() from code is refused as well, so the owner has to hide or delete the window.
void TfmAppStart::closeEvent(QCloseEvent* event)
{
    // Only the start sequence frees this window; the window manager's close
    // (Alt+F4, the close button) is ignored.
    event->ignore();
}
