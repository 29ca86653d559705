#include "core/ui/fm_messagedialog.h"

#include "core/data/u_resource_strings.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <memory>

QPointer<TfmMessageDialog> fmMessageDialog;

namespace {

constexpr int kIconSize = 48;
constexpr int kIconCount = 18;
constexpr int kLabelLeft = 70;
constexpr int kLabelTop = 20;
constexpr int kLabelWidth = 300;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonStep = 90;

struct RDialogTypeInfo {
    int icon;
    TResourceStringName caption;
};

constexpr std::array<RDialogTypeInfo, MessageDialogTypeCount> kDialogTypes{{
    {2, "frsInformation"},
    {3, "frsConfirmation"},
    {1, "frsError"},
    {0, "frsWarning"},
    {4, "frsHelp"},
    {5, "frsDelete"},
    {6, "frsIndexInfo"},
    {9, "frsIndexLock"},
    {7, "frsInsert"},
    {8, "frsCommit"},
    {10, "frsEmptyTable"},
    {11, "frsRequired"},
    {12, "frsFalseValue"},
    {13, "frsDeleteConfirm"},
    {14, "frsWarningWrite"},
    {15, "frsConnectError"},
    {16, "frsGenerateError"},
    {17, "MSGDLG_RightAbsent"},
    {0, "frsWarning"},
}};

struct RButtonInfo {
    const char* objectName;
    TResourceStringName caption;
    int modalResult;
};

// Indexed by TMessageButtonType.
constexpr std::array<RButtonInfo, MessageButtonTypeCount> kButtons{{
    {"BB_OK", "BASIC_OK", mrOk},
    {"BB_Cancel", "BASIC_CANCEL", mrCancel},
    {"BB_Yes", "frsYes", mrYes},
    {"BB_No", "frsNo", mrNo},
    {"BB_All", "frsAll", mrAll},
    {"BB_YesToAll", "frsYesToAll", mrYesToAll},
    {"BB_NoToAll", "frsNoToAll", mrNoToAll},
    {"BB_Abort", "frsAbort", mrAbort},
    {"BB_Retry", "frsRetry", mrRetry},
    {"BB_Ignore", "frsIgnore", mrIgnore},
}};

// The order in which chosen buttons are placed from left to right.
constexpr std::array<TMessageButtonType, MessageButtonTypeCount> kPlacementOrder{
    mbtOK, mbtYes, mbtNo, mbtCancel, mbtYesToAll, mbtNoToAll, mbtAll, mbtAbort, mbtRetry, mbtIgnore};

QString CountdownCaption(const QString& caption, int remainingMs)
{
    return caption + QStringLiteral(" [") + QString::number(remainingMs / 1000) + QStringLiteral(" sec.]");
}

// --- the 48 x 48 pictures -------------------------------------------------

const QColor kBlue(0x1e, 0x6f, 0xd9);
const QColor kRed(0xd3, 0x2f, 0x2f);
const QColor kGreen(0x2e, 0x9d, 0x4a);
const QColor kOrange(0xf0, 0x8c, 0x00);
const QColor kGrey(0x60, 0x6a, 0x74);
const QColor kPurple(0x7b, 0x3f, 0xb0);

void Circle(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c.darker(130), 2));
    p.setBrush(c);
    p.drawEllipse(QRectF(3, 3, 42, 42));
}

void Glyph(QPainter& p, const QString& text, const QColor& c = Qt::white, int pixelSize = 30,
           const QRectF& box = QRectF(0, 0, 48, 48))
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(c);
    p.drawText(box, Qt::AlignCenter, text);
}

void Stroke(QPainter& p, const QColor& c, qreal width, std::initializer_list<QLineF> lines)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QLineF& l : lines)
        p.drawLine(l);
}

QImage MakeIcon(int index)
{
    QImage img(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: { // warning: triangle with "!"
        QPainterPath tri;
        tri.moveTo(24, 3);
        tri.lineTo(46, 44);
        tri.lineTo(2, 44);
        tri.closeSubpath();
        p.setPen(QPen(kOrange.darker(140), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kOrange);
        p.drawPath(tri);
        Glyph(p, QStringLiteral("!"), Qt::black, 28, QRectF(0, 12, 48, 32));
        break;
    }
    case 1: // error: red circle with a cross
        Circle(p, kRed);
        Stroke(p, Qt::white, 5, {QLineF(16, 16, 32, 32), QLineF(32, 16, 16, 32)});
        break;
    case 2: // information
        Circle(p, kBlue);
        Glyph(p, QStringLiteral("i"));
        break;
    case 3: // confirmation
        Circle(p, kBlue);
        Glyph(p, QStringLiteral("?"));
        break;
    case 4: // help
        Circle(p, kGreen);
        Glyph(p, QStringLiteral("?"));
        break;
    case 5: { // delete: waste bin
        p.setPen(QPen(kGrey.darker(130), 2));
        p.setBrush(kGrey);
        p.drawRoundedRect(QRectF(12, 14, 24, 30), 3, 3);
        p.drawRect(QRectF(8, 8, 32, 5));
        p.drawRect(QRectF(19, 4, 10, 4));
        Stroke(p, Qt::white, 2.5, {QLineF(18, 19, 18, 39), QLineF(24, 19, 24, 39), QLineF(30, 19, 30, 39)});
        break;
    }
    case 6: // duplicate: two overlapping sheets
        p.setPen(QPen(kPurple.darker(130), 2));
        p.setBrush(kPurple.lighter(150));
        p.drawRoundedRect(QRectF(5, 5, 26, 30), 3, 3);
        p.setBrush(kPurple);
        p.drawRoundedRect(QRectF(17, 13, 26, 30), 3, 3);
        Glyph(p, QStringLiteral("="), Qt::white, 22, QRectF(17, 13, 26, 30));
        break;
    case 7: // insert
        Circle(p, kGreen);
        Stroke(p, Qt::white, 5, {QLineF(24, 13, 24, 35), QLineF(13, 24, 35, 24)});
        break;
    case 8: // commit: check mark
        Circle(p, kGreen);
        Stroke(p, Qt::white, 5, {QLineF(13, 25, 21, 33), QLineF(21, 33, 35, 16)});
        break;
    case 9: { // lock
        p.setPen(QPen(kGrey, 5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(13, 4, 22, 24), 0, 180 * 16);
        Stroke(p, kGrey, 5, {QLineF(13, 16, 13, 22), QLineF(35, 16, 35, 22)});
        p.setPen(QPen(kOrange.darker(140), 2));
        p.setBrush(kOrange);
        p.drawRoundedRect(QRectF(7, 21, 34, 24), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(21, 28, 6, 6));
        p.drawRect(QRectF(23, 32, 2, 7));
        break;
    }
    case 10: { // empty table: grid with a red cross
        p.setPen(QPen(kGrey, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 6, 40, 36));
        Stroke(p, kGrey, 2, {QLineF(4, 18, 44, 18), QLineF(4, 30, 44, 30), QLineF(17, 6, 17, 42),
                             QLineF(30, 6, 30, 42)});
        Stroke(p, kRed, 5, {QLineF(12, 14, 36, 38), QLineF(36, 14, 12, 38)});
        break;
    }
    case 11: // required data
        Circle(p, kOrange);
        Glyph(p, QStringLiteral("*"), Qt::white, 40, QRectF(0, 6, 48, 48));
        break;
    case 12: // false value: crossed-out equals sign
        Circle(p, kRed);
        Stroke(p, Qt::white, 4, {QLineF(13, 19, 35, 19), QLineF(13, 29, 35, 29), QLineF(30, 11, 18, 37)});
        break;
    case 13: // delete confirmation
        Circle(p, kRed);
        Glyph(p, QStringLiteral("?"));
        break;
    case 14: { // read-only value: pencil struck through
        p.setPen(QPen(kGrey.darker(130), 2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(4, 4, 40, 40), 5, 5);
        Stroke(p, kBlue, 6, {QLineF(13, 35, 33, 15)});
        Stroke(p, Qt::black, 2, {QLineF(10, 38, 13, 35)});
        Stroke(p, kRed, 4, {QLineF(8, 8, 40, 40)});
        break;
    }
    case 15: { // database connection error: cylinder with a cross
        p.setPen(QPen(kBlue.darker(140), 2));
        p.setBrush(kBlue);
        p.drawRect(QRectF(8, 10, 28, 28));
        p.drawEllipse(QRectF(8, 32, 28, 10));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(9, 11, 26, 26));
        p.setPen(QPen(kBlue.darker(140), 2));
        p.setBrush(kBlue.lighter(140));
        p.drawEllipse(QRectF(8, 5, 28, 10));
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(kRed);
        p.drawEllipse(QRectF(25, 25, 21, 21));
        Stroke(p, Qt::white, 3, {QLineF(31, 31, 40, 40), QLineF(40, 31, 31, 40)});
        break;
    }
    case 16: // generate error: gear-like square with "!"
        p.setPen(QPen(kRed.darker(140), 2));
        p.setBrush(kRed.darker(120));
        p.drawRoundedRect(QRectF(5, 5, 38, 38), 6, 6);
        Glyph(p, QStringLiteral("!"));
        break;
    case 17: // right absent: no-entry sign
        Circle(p, kRed);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(10, 20, 28, 8), 2, 2);
        break;
    default:
        break;
    }
    return img;
}

} // namespace

// Messages are mostly plain text with "\n" or "\r\n" line breaks, a few
// carry markup. Plain text is shown as it is (a "<" stays a "<"); in
// markup, line breaks of the text still break the line.
QString MessageLabelText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (!Qt::mightBeRichText(t))
        return t.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    return t.replace(u'\n', QStringLiteral("<br>"));
}

// --- TImageList -------------------------------------------------------------

TImageList::TImageList(QObject* parent) : QObject(parent)
{
    for (int i = 0; i < kIconCount; ++i)
        FImages.append(MakeIcon(i));
}

QImage TImageList::Image(int index) const
{
    return (index >= 0 && index < FImages.size()) ? FImages[index] : QImage();
}

// --- TfmMessageDialog -------------------------------------------------------

TfmMessageDialog::TfmMessageDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmMessageDialog"));

    IL_48x48 = new TImageList(this);
    IL_48x48->setObjectName(QStringLiteral("IL_48x48"));

    FImage = new QLabel(this);
    FImage->setObjectName(QStringLiteral("imgIcon"));
    FImage->setGeometry(10, 20, kIconSize, kIconSize);

    lMessage = new QLabel(this);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setTextFormat(Qt::RichText);  // the text is prepared by MessageLabelText
    lMessage->setWordWrap(true);
    lMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lMessage->setGeometry(kLabelLeft, kLabelTop, kLabelWidth, 17);

    gbSeparator = new QFrame(this);
    gbSeparator->setObjectName(QStringLiteral("gbSeparator"));
    gbSeparator->setFrameShape(QFrame::HLine);
    gbSeparator->setFrameShadow(QFrame::Sunken);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TfmMessageDialog::TimerTimer);

    for (int i = 0; i < MessageButtonTypeCount; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].objectName));
        b->setFixedSize(kButtonWidth, kButtonHeight);
        b->setAutoDefault(true);
        b->hide();
        const auto type = static_cast<TMessageButtonType>(i);
        connect(b, &QPushButton::clicked, this, [this, type] { ButtonClick(type); });
        FButtons[i] = b;
    }

    // The form's colour is yellow for every message type.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::yellow);
    setPalette(pal);
    setAutoFillBackground(true);

    FormCreate();
}

void TfmMessageDialog::FormCreate()
{
    // Captions are looked up now, so an installed translator takes effect.
    for (int i = 0; i < MessageButtonTypeCount; ++i)
        FButtons[i]->setText(GetResourceString(kButtons[i].caption));
}

int TfmMessageDialog::IconIndex(TMessageDialogType type)
{
    return (type >= 0 && type < MessageDialogTypeCount) ? kDialogTypes[type].icon : -1;
}

QString TfmMessageDialog::CaptionOf(TMessageDialogType type)
{
    return (type >= 0 && type < MessageDialogTypeCount) ? GetResourceString(kDialogTypes[type].caption)
                                                        : QString();
}

int TfmMessageDialog::ModalResultOf(TMessageButtonType type)
{
    return (type >= 0 && type < MessageButtonTypeCount) ? kButtons[type].modalResult : mrNone;
}

void TfmMessageDialog::StopCountdown()
{
    Timer->stop();
}

void TfmMessageDialog::Build(const QString& HTMLText, TMessageDialogType MessageType,
                             TMessageButtons Buttons, int ActiveButton, int WaitTimeout)
{
    // A shared dialog may be rebuilt while a countdown of the previous message
    // still runs or has changed a caption: start from a clean state.
    StopCountdown();
    FormCreate();
    for (QPushButton* b : FButtons)
        b->hide();
    ActiveCaption.clear();
    TimerCounter = 0;
    FWaitTimeout = 0;

    // Text: the label keeps its width of 300 and takes the height of the
    // wrapped text; content that cannot wrap (a wide table or picture) widens it.
    lMessage->setText(MessageLabelText(HTMLText));
    const int labelWidth = std::max(kLabelWidth, lMessage->minimumSizeHint().width());
    const int labelHeight = std::max(0, lMessage->heightForWidth(labelWidth));
    lMessage->setGeometry(kLabelLeft, kLabelTop, labelWidth, labelHeight);

    // Icon and caption.
    FImage->setPixmap(QPixmap::fromImage(IL_48x48->Image(IconIndex(MessageType))));
    setWindowTitle(CaptionOf(MessageType));

    // Default button.
    FActiveButton = nullptr;
    if (ActiveButton >= 0 && ActiveButton < MessageButtonTypeCount &&
        Buttons.Contains(static_cast<TMessageButtonType>(ActiveButton)))
        FActiveButton = FButtons[ActiveButton];
    const bool countdown = WaitTimeout > 0 && FActiveButton;

    // Button widths: 75 each, except that a counting-down button is made wide
    // enough for its longest caption, so the seconds are never cut off.
    std::array<int, MessageButtonTypeCount> widths;
    widths.fill(kButtonWidth);
    if (countdown) {
        const QString caption = FActiveButton->text();
        FActiveButton->setText(CountdownCaption(caption, WaitTimeout - 1000));
        widths[ActiveButton] = std::max(kButtonWidth, FActiveButton->sizeHint().width());
        FActiveButton->setText(caption);
    }
    int rowWidth = 0; // all chosen buttons with 15 pixels between them
    for (TMessageButtonType type : kPlacementOrder)
        if (Buttons.Contains(type))
            rowWidth += widths[type] + (kButtonStep - kButtonWidth);

    // Size.
    int clientWidth = labelWidth >= kLabelWidth ? labelWidth + kLabelLeft + 20 : kLabelLeft + 320;
    const int clientHeight = labelHeight > 57 ? labelHeight + kLabelTop + 50 : kLabelTop + 108;
    // Many buttons would run off the narrow window: widen it to hold them all.
    clientWidth = std::max(clientWidth, rowWidth + 20);
    setFixedSize(clientWidth, clientHeight);
    gbSeparator->setGeometry(20, clientHeight - 45, clientWidth - 40, 2);

    // Buttons, centred; with 75-pixel buttons the first one's left is
    // (client width - 90 n) div 2 + 7.
    int left = (clientWidth - rowWidth) / 2 + 7;
    for (TMessageButtonType type : kPlacementOrder) {
        if (!Buttons.Contains(type))
            continue;
        QPushButton* b = FButtons[type];
        b->setFixedSize(widths[type], kButtonHeight);
        b->move(left, clientHeight - 34);
        b->show();
        left += widths[type] + (kButtonStep - kButtonWidth);
    }

    for (QPushButton* b : FButtons)
        b->setDefault(false);
    if (FActiveButton) {
        FActiveButton->setDefault(true);
        FActiveButton->setFocus();
    }

    // Countdown: only with a default button to press when it runs out.
    if (countdown) {
        ActiveCaption = FActiveButton->text();
        FWaitTimeout = WaitTimeout;
        Timer->start();
    }
}

void TfmMessageDialog::TimerTimer()
{
    if (!FActiveButton || FWaitTimeout <= 0)
        return;
    TimerCounter += 1000;
    FActiveButton->setText(CountdownCaption(ActiveCaption, FWaitTimeout - TimerCounter));
    // ">=" so that a timeout that is not a whole number of seconds still ends.
    if (TimerCounter >= FWaitTimeout) {
        StopCountdown();
        FActiveButton->click();
    }
}

void TfmMessageDialog::ButtonClick(TMessageButtonType type)
{
    done(ModalResultOf(type));
}

void TfmMessageDialog::done(int r)
{
    StopCountdown();
    QDialog::done(r);
    // Copy first: the callback may show the next message in this same dialog.
    const TCallBackProc callBack = FCallBack;
    if (callBack)
        callBack();
}

void TfmMessageDialog::reject()
{
    // Escape (or the window manager's close) answers like "No", else like "OK";
    // with neither button on the dialog it does nothing.
    for (TMessageButtonType type : {mbtNo, mbtOK}) {
        QPushButton* b = FButtons[type];
        if (b->isVisibleTo(this)) {
            b->click();
            return;
        }
    }
}

// --- show routines ----------------------------------------------------------

int ShowMessageDialogModal(const QString& HTMLText, TMessageDialogType MessageType,
                           TMessageButtons Buttons, int ActiveButton, int WaitTimeout,
                           TCallBackProc CallBack)
{
    // Freed when it returns, also when building or showing throws.
    auto dialog = std::make_unique<TfmMessageDialog>();
    dialog->SetCallBack(std::move(CallBack));
    dialog->Build(HTMLText, MessageType, Buttons, ActiveButton, WaitTimeout);
    return dialog->exec();
}

int ShowMessageDialog(const QString& HTMLText, TMessageDialogType MessageType,
                      TMessageButtons Buttons, int ActiveButton, int WaitTimeout,
                      TCallBackProc CallBack)
{
    if (!fmMessageDialog)
        fmMessageDialog = new TfmMessageDialog();
    fmMessageDialog->SetCallBack(std::move(CallBack));
    fmMessageDialog->Build(HTMLText, MessageType, Buttons, ActiveButton, WaitTimeout);
    fmMessageDialog->show();
    fmMessageDialog->raise();
    return 0;
}
