/*
 * Checks the message dialog through its visible widgets, which are looked up by object name, and
 * through the result codes it returns. Layout and countdown tests call Build on a local dialog and
 * read geometry, captions and timer state without running an event loop. Tests of modal answers
 * first queue an action with OnModalDialog and then call ShowMessageDialogModal. That order
 * matters: the modal call blocks, and its own event loop is what lets the queued action run.
 * Non-modal tests share one window through fmMessageDialog, which the fixture deletes after each
 * test.
 */
#include "core/ui/fm_messagedialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Object names of the button widgets. ShownButtons and the check for a missing default walk the
// whole array, so a button left out here would go unchecked. The order does not matter for
// placement, because ShownButtons sorts by position.
const char* const kButtonNames[MessageButtonTypeCount] = {
    "BB_OK", "BB_Cancel", "BB_Yes", "BB_No", "BB_All",
    "BB_YesToAll", "BB_NoToAll", "BB_Abort", "BB_Retry", "BB_Ignore"};

// Looks a button up by object name. A missing one is recorded as a failure and null goes back to
// the caller; a fatal ASSERT cannot be used here because it returns without a value.
QPushButton* Btn(QWidget* dialog, const char* name)
{
    auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// Names of the shown buttons from left to right.
std::vector<std::string> ShownButtons(QWidget* dialog)
{
    // The x position comes first in the pair, so sorting the pairs gives screen order and the name
    // only breaks ties.
    std::vector<std::pair<int, std::string>> shown;
    for (const char* name : kButtonNames) {
        QPushButton* b = Btn(dialog, name);
        // isVisibleTo asks whether the button would show if the dialog did. Many tests never show
        // the dialog, and isVisible would then be false for all buttons.
        if (b->isVisibleTo(dialog))
            shown.emplace_back(b->x(), name);
    }
    std::sort(shown.begin(), shown.end());
    std::vector<std::string> names;
    for (auto& s : shown)
        names.push_back(s.second);
    return names;
}

// QImage equality also compares the pixel format, and a trip through QPixmap may change it.
// Converting both sides to one format leaves only size and pixels to differ.
QImage Normalised(const QImage& img)
{
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Runs `action` on the modal message dialog once it is shown. The poll has a
// generous deadline; it never measures how long showing took.
void OnModalDialog(std::function<void(TfmMessageDialog*)> action)
{
    // Both objects live on the heap because this function returns before the first tick. The
    // lambda frees them on whichever of its two ending branches runs.
    auto* poll = new QTimer;
    auto* deadline = new QElapsedTimer;
    deadline->start();
    // The action is captured by value, but whatever it captured by reference belongs to the
    // calling test. That holds because the test stays blocked in the modal call while the action
    // runs.
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, action] {
        // The cast gives null both when no modal widget is active and when it is some other class,
        // so polling simply goes on.
        auto* w = qobject_cast<TfmMessageDialog*>(QApplication::activeModalWidget());
        if (w && w->isVisible()) {
            // The timer stops before the deadline object is deleted, since another tick would read
            // freed memory. It is removed with deleteLater because it is still emitting the signal
            // that runs this lambda.
            poll->stop();
            poll->deleteLater();
            delete deadline;
            // Runs last and inside the modal dialog's event loop, so a click here is what lets the
            // blocked call return.
            action(w);
        } else if (deadline->elapsed() > 30000) {
            poll->stop();
            poll->deleteLater();
            delete deadline;
            ADD_FAILURE() << "no modal message dialog appeared";
        }
    });
    // Starting the timer does not run anything yet; ticks arrive once the modal call spins its
    // event loop.
    poll->start(5);
}

// A dialog left open (a test failed) must not leak into the next test.
class MessageDialogTest : public ::testing::Test {
protected:
    // Runs after a fatal assertion too. In tests that never open the shared dialog the pointer is
    // null and delete does nothing.
    void TearDown() override { delete fmMessageDialog.data(); }
};

} // namespace

// --- message types ----------------------------------------------------------

TEST_F(MessageDialogTest, EveryTypeHasItsCaptionAndIcon)
{
    // The icon is an index into the image list IL_48x48. Two types share picture 0, which is why
    // nineteen rows need only eighteen pictures.
    struct Case {
        TMessageDialogType type;
        int icon;
        const char* caption;
    };
    const Case cases[] = {
        {mdtInformation, 2, "Informace"},
        {mdtConfirmation, 3, "Ověření"},
        {mdtError, 1, "Chyba"},
        {mdtWarning, 0, "Varování"},
        {mdtHelp, 4, "Nápověda"},
        {mdtDelete, 5, "Vymazat"},
        {mdtIndexInfo, 6, "Duplicita"},
        {mdtIndexLock, 9, "Zámek"},
        {mdtInsert, 7, "Vložit"},
        {mdtCommit, 8, "Uložit"},
        {mdtEmptyTable, 10, "Vymazat tabulku"},
        {mdtRequired, 11, "Chybějící údaj"},
        {mdtFalseValue, 12, "Nekorektní údaj"},
        {mdtDeleteConfirm, 13, "Potvrzení odstranění"},
        {mdtWarningWrite, 14, "Údaj nelze měnit"},
        {mdtConnectError, 15, "Chyba spojení s DB serverem"},
        {mdtGenerateError, 16, "Chyba generování"},
        {mdtRightAbsent, 17, "Není oprávnění"},
        {mbtWarningBackgroundYellow, 0, "Varování"},
    };
    // A type added to the enumeration without a row here fails at once instead of going untested.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(MessageDialogTypeCount));

    // One dialog is rebuilt for all types, so the loop also shows that a caption or icon from the
    // previous Build does not linger.
    TfmMessageDialog dialog;
    auto* images = dialog.findChild<TImageList*>("IL_48x48");
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->Count(), 18);
    auto* icon = dialog.findChild<QLabel*>("imgIcon");
    ASSERT_NE(icon, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        dialog.Build(QStringLiteral("Text"), c.type, {mbtOK}, mbtOK, -1);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(Normalised(icon->pixmap().toImage()), Normalised(images->Image(c.icon)));
        // The yellow background is expected for each type in the table, not just for the one with
        // yellow in its name.
        EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(Qt::yellow));
    }
}

TEST_F(MessageDialogTest, IconPicturesAreAllDifferent)
{
    TImageList images;
    for (int i = 0; i < images.Count(); ++i) {
        EXPECT_EQ(images.Image(i).size(), QSize(48, 48));
        // Starting at i + 1 compares each pair once and never a picture with itself.
        for (int j = i + 1; j < images.Count(); ++j)
            EXPECT_NE(images.Image(i), images.Image(j)) << i << " and " << j;
    }
}

// --- buttons, placement and default -----------------------------------------

TEST_F(MessageDialogTest, ButtonsPlacementAndDefault)
{
    // The order in which buttons are listed has no effect on the screen; shown holds the expected
    // order from left to right.
    struct Case {
        const char* label;
        TMessageButtons buttons;
        int active;
        std::vector<std::string> shown; // left to right
        const char* focused;             // nullptr: no default chosen
    };
    // 0x03FF sets bits 0 to 9, one for each of the ten buttons. 0xFC01 sets bit 0 and bits 10 to
    // 15, and only OK may appear. The defaults -1 and 10 lie just outside the valid range 0 to 9
    // and must leave the dialog without a default.
    const Case cases[] = {
        {"ok", {mbtOK}, mbtOK, {"BB_OK"}, "BB_OK"},
        {"yes/no, no default", {mbtYes, mbtNo}, mbtNo, {"BB_Yes", "BB_No"}, "BB_No"},
        {"order is fixed", {mbtCancel, mbtNo, mbtYes}, mbtYes, {"BB_Yes", "BB_No", "BB_Cancel"}, "BB_Yes"},
        {"ok/cancel", {mbtOK, mbtCancel}, mbtCancel, {"BB_OK", "BB_Cancel"}, "BB_Cancel"},
        {"abort/retry/ignore", {mbtIgnore, mbtRetry, mbtAbort}, mbtRetry,
         {"BB_Abort", "BB_Retry", "BB_Ignore"}, "BB_Retry"},
        {"to-all buttons", {mbtYes, mbtNo, mbtYesToAll, mbtNoToAll, mbtAll}, mbtAll,
         {"BB_Yes", "BB_No", "BB_YesToAll", "BB_NoToAll", "BB_All"}, "BB_All"},
        {"all ten", TMessageButtons::FromBits(0x03FF), mbtOK,
         {"BB_OK", "BB_Yes", "BB_No", "BB_Cancel", "BB_YesToAll", "BB_NoToAll", "BB_All", "BB_Abort",
          "BB_Retry", "BB_Ignore"},
         "BB_OK"},
        {"bits above 9 choose nothing", TMessageButtons::FromBits(0xFC01), mbtOK, {"BB_OK"}, "BB_OK"},
        {"default not among buttons", {mbtYes, mbtNo}, mbtCancel, {"BB_Yes", "BB_No"}, nullptr},
        {"default out of range (-1)", {mbtYes, mbtNo}, -1, {"BB_Yes", "BB_No"}, nullptr},
        {"default out of range (10)", {mbtYes, mbtNo}, 10, {"BB_Yes", "BB_No"}, nullptr},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TfmMessageDialog dialog;
        dialog.Build(QStringLiteral("Krátký text"), mdtConfirmation, c.buttons, c.active, -1);
        EXPECT_EQ(ShownButtons(&dialog), c.shown);

        // Each button takes a slot 90 wide and sits 7 from the slot's left edge, with the row of
        // slots centred. Two buttons in a window 390 wide give (390 - 180) / 2 + 7 = 112 and then
        // 202. Ten slots need 900, so the bounds checks below hold only if the window widens to
        // fit the row.
        const int n = static_cast<int>(c.shown.size());
        const int width = dialog.width();
        for (int i = 0; i < n; ++i) {
            QPushButton* b = Btn(&dialog, c.shown[i].c_str());
            EXPECT_EQ(b->size(), QSize(75, 25));
            EXPECT_EQ(b->y(), dialog.height() - 34);
            EXPECT_EQ(b->x(), (width - 90 * n) / 2 + 7 + 90 * i);
            EXPECT_GE(b->x(), 0);
            EXPECT_LE(b->x() + b->width(), width);
        }
        if (c.focused) {
            // focusWidget reports the child chosen for focus even while the window is hidden;
            // hasFocus would need an active window.
            EXPECT_EQ(dialog.focusWidget(), Btn(&dialog, c.focused));
            EXPECT_TRUE(Btn(&dialog, c.focused)->isDefault());
        } else {
            // With an unusable default no button at all may be marked, hidden ones included, or
            // Enter could give an answer nobody chose.
            for (const char* name : kButtonNames)
                EXPECT_FALSE(Btn(&dialog, name)->isDefault()) << name;
        }
    }
}

TEST_F(MessageDialogTest, EveryButtonGivesItsModalResult)
{
    // Results are written as plain numbers rather than mr constants, so a changed constant is
    // caught. They do not follow the order of the buttons: NoToAll gives 9 and YesToAll gives 10.
    struct Case {
        TMessageButtonType type;
        const char* button;
        const char* caption;
        int result;
    };
    const Case cases[] = {
        {mbtOK, "BB_OK", "&OK", 1},
        {mbtCancel, "BB_Cancel", "&Zpět", 2},
        {mbtYes, "BB_Yes", "&Ano", 6},
        {mbtNo, "BB_No", "&Ne", 7},
        {mbtAll, "BB_All", "&Vše", 8},
        {mbtYesToAll, "BB_YesToAll", "Ano pro v&še", 10},
        {mbtNoToAll, "BB_NoToAll", "N&e pro vše", 9},
        {mbtAbort, "BB_Abort", "Z&rušit", 3},
        {mbtRetry, "BB_Retry", "O&pakovat", 4},
        {mbtIgnore, "BB_Ignore", "&Ignorovat", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Declared outside the action because the dialog no longer exists when the modal call
        // returns, so its text must be copied out while it is open.
        QString caption;
        // Two buttons, so the click (not the only choice) decides the answer.
        const TMessageButtonType other = c.type == mbtOK ? mbtCancel : mbtOK;
        OnModalDialog([&](TfmMessageDialog* d) {
            caption = Btn(d, c.button)->text();
            Btn(d, c.button)->click();
        });
        // The other button is the default, so a result that came from the default instead of the
        // click would not match.
        const int result = ShowMessageDialogModal(QStringLiteral("Otázka?"), mdtConfirmation,
                                                  {c.type, other}, other, -1, nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    }
}

TEST_F(MessageDialogTest, EnterPressesTheDefaultButton)
{
    // The key goes to the dialog and not to a button, so the dialog itself has to find its
    // default.
    OnModalDialog([](TfmMessageDialog* d) { QTest::keyClick(d, Qt::Key_Return); });
    EXPECT_EQ(ShowMessageDialogModal(QStringLiteral("Smazat?"), mdtDeleteConfirm, {mbtYes, mbtNo},
                                     mbtNo),
              mrNo);
}

TEST_F(MessageDialogTest, EscapeAnswersNoElseOk)
{
    struct Case {
        const char* label;
        TMessageButtons buttons;
        int active;
        int result;
    };
    // Escape ignores the default: it gives No although Yes, OK or Cancel is the default in the
    // rows that contain No. OK is the answer only where there is no No button.
    const Case cases[] = {
        {"yes/no", {mbtYes, mbtNo}, mbtYes, mrNo},
        {"ok only", {mbtOK}, mbtOK, mrOk},
        {"no before ok", {mbtOK, mbtNo}, mbtOK, mrNo},
        {"yes/no/cancel", {mbtYes, mbtNo, mbtCancel}, mbtCancel, mrNo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OnModalDialog([](TfmMessageDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
        EXPECT_EQ(ShowMessageDialogModal(QStringLiteral("?"), mdtConfirmation, c.buttons, c.active),
                  c.result);
    }
}

TEST_F(MessageDialogTest, EscapeWithoutNoOrOkLeavesTheDialogOpen)
{
    // The state is stored here and asserted after the call, once the dialog has been answered.
    bool stillOpen = false;
    OnModalDialog([&](TfmMessageDialog* d) {
        QTest::keyClick(d, Qt::Key_Escape);
        d->close(); // the window manager's close asks the same way
        stillOpen = d->isVisible();
        // Neither Escape nor close may end this dialog, so a real click is needed; without it the
        // modal call would never return. The mrCancel result shows that the click gave the answer.
        Btn(d, "BB_Cancel")->click();
    });
    EXPECT_EQ(ShowMessageDialogModal(QStringLiteral("?"), mdtConfirmation, {mbtYes, mbtCancel}, mbtYes),
              mrCancel);
    EXPECT_TRUE(stillOpen);
}

// --- size -------------------------------------------------------------------

TEST_F(MessageDialogTest, ShortTextGivesTheSmallWindowWithOkCentred)
{
    TfmMessageDialog dialog;
    dialog.Build(QStringLiteral("Hotovo."), mdtInformation, {mbtOK}, mbtOK, -1);
    // The sums keep the parts visible: the text starts at x 70 and y 20, and the smallest window
    // is 390 by 128.
    EXPECT_EQ(dialog.size(), QSize(70 + 320, 20 + 108));
    QPushButton* ok = Btn(&dialog, "BB_OK");
    EXPECT_EQ(ok->x(), (390 - 90) / 2 + 7);
    // The button starts at 157 and is 75 wide, so its centre is 194 while half the window is 195.
    // One pixel of rounding is allowed for that.
    EXPECT_LE(std::abs(ok->geometry().center().x() - dialog.width() / 2), 1);

    auto* label = dialog.findChild<QLabel*>("lMessage");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->geometry().topLeft(), QPoint(70, 20));
    // The text spans 70 to 370, which leaves a margin of 20 on the right.
    EXPECT_EQ(label->width(), 300);
    EXPECT_EQ(label->textFormat(), Qt::RichText);
    EXPECT_TRUE(label->wordWrap());

    auto* separator = dialog.findChild<QFrame*>("gbSeparator");
    ASSERT_NE(separator, nullptr);
    // In the window 128 high the separator is at 83 and the buttons start at 94, so the line stays
    // 11 above them.
    EXPECT_EQ(separator->y(), dialog.height() - 45);
    EXPECT_EQ(separator->width(), dialog.width() - 40);
}

TEST_F(MessageDialogTest, LongTextMakesTheWindowTaller)
{
    TfmMessageDialog dialog;
    // Twelve marked-up rows, far more than the small window holds, so the label has to grow.
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("Řádek <b>%1</b> dlouhé zprávy, která se zalomí do více řádků.<br>").arg(i);
    dialog.Build(text, mdtWarning, {mbtYes, mbtNo}, mbtNo, -1);
    auto* label = dialog.findChild<QLabel*>("lMessage");
    EXPECT_GT(label->height(), 57);
    EXPECT_EQ(label->width(), 300);
    // There are 20 above the label and 50 below it for the separator and buttons. The separator,
    // 45 from the bottom, therefore begins 5 below the text.
    EXPECT_EQ(dialog.height(), label->height() + 20 + 50);
    EXPECT_EQ(dialog.width(), 390);
    // The whole wrapped text fits the label.
    EXPECT_GE(label->height(), label->heightForWidth(300));
}

TEST_F(MessageDialogTest, LineBreaksOfTheMessageAreLinesOnScreen)
{
    // Height of the label for a text, and the height of one line.
    auto labelHeight = [](const QString& text) {
        TfmMessageDialog dialog;
        dialog.Build(text, mdtWarning, {mbtOK}, mbtOK, -1);
        return dialog.findChild<QLabel*>("lMessage")->height();
    };
    // Serves as the unit for the cases below, so the test does not depend on the font installed.
    // The assertion on it matters because a height of zero would let all of them pass.
    const int one = labelHeight(QStringLiteral("Nesprávné heslo."));
    ASSERT_GT(one, 0);
    struct Case {
        const char* name;
        QString text;
        int lines;
    };
    const Case cases[] = {
        {"LF", QStringLiteral("Nesprávné heslo.\nZkuste to znovu."), 2},
        {"CR LF", QStringLiteral("Zadejte, prosím, platné telefonní číslo \r\n v mezinárodním formátu"), 2},
        {"three lines", QStringLiteral("Dopnit vybraná data ?\r\nod 1.12.2026 8:00\r\ndo 1.12.2026 9:00"), 3},
        {"empty line", QStringLiteral("Při ukládání dat nastala chyba!\n\nchyba"), 3},
        {"markup", QStringLiteral("<b>Pozor</b>\nzměna"), 2},
    };
    // A tenth is allowed for differences in line spacing. The product is taken before the integer
    // division: two lines of 17 give 306 / 10 = 30. This is only a lower bound, so extra wrapping
    // does no harm.
    for (const Case& c : cases)
        EXPECT_GE(labelHeight(c.text), c.lines * one * 9 / 10) << c.name;
    // Plain text is shown as written, never read as markup.
    TfmMessageDialog dialog;
    dialog.Build(QStringLiteral("teplota < 5 & > 2\nkonec"), mdtWarning, {mbtOK}, mbtOK, -1);
    auto* label = dialog.findChild<QLabel*>("lMessage");
    // The label holds rich text, so its raw string contains markup. Parsing it as HTML recovers
    // what the user reads; an unescaped < or & could be lost or altered there.
    QTextDocument doc;
    doc.setHtml(label->text());
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("teplota < 5 & > 2\nkonec"));
    // CR LF must become one break, not two, or Windows line ends would show blank lines.
    EXPECT_EQ(MessageLabelText(QStringLiteral("a\r\nb\nc")), QStringLiteral("a<br>b<br>c"));
}

TEST_F(MessageDialogTest, ContentThatCannotWrapWidensTheWindow)
{
    TfmMessageDialog dialog;
    // A table with a fixed width of 520 cannot be wrapped into the usual 300.
    dialog.Build(QStringLiteral("<table width=\"520\"><tr><td>široká tabulka</td></tr></table>"),
                 mdtInformation, {mbtOK}, mbtOK, -1);
    auto* label = dialog.findChild<QLabel*>("lMessage");
    EXPECT_GT(label->width(), 300);
    // The margins stay at 70 and 20 while the label grows, so a label 520 wide would give a window
    // of 610.
    EXPECT_EQ(dialog.width(), label->width() + 70 + 20);
}

// --- countdown ----------------------------------------------------------------

TEST_F(MessageDialogTest, CountdownShowsSecondsOnTheDefaultButtonAndPressesIt)
{
    // ticksToClose counts the tick that presses the button. A timeout of 3000 shows 2 and 1 and
    // closes on the third tick. With 1500 the first tick leaves 500 ms, shown as 0 sec., and the
    // second closes the dialog.
    struct Case {
        const char* label;
        TMessageButtons buttons;
        int active;
        int timeout;
        const char* button;
        int ticksToClose;
        int result;
    };
    const Case cases[] = {
        {"ok, 60 s", {mbtOK}, mbtOK, 60000, "BB_OK", 60, mrOk},
        {"yes/no, no after 3 s", {mbtYes, mbtNo}, mbtNo, 3000, "BB_No", 3, mrNo},
        {"retry after 1.5 s", {mbtAbort, mbtRetry}, mbtRetry, 1500, "BB_Retry", 2, mrRetry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TfmMessageDialog dialog;
        dialog.Build(QStringLiteral("Odpočet"), mdtWarning, c.buttons, c.active, c.timeout);
        auto* timer = dialog.findChild<QTimer*>("Timer");
        ASSERT_NE(timer, nullptr);
        // The countdown already runs after Build, before the window is shown.
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 1000);
        dialog.show();

        QPushButton* b = Btn(&dialog, c.button);
        // Read before the first tick, while the caption has no seconds appended. ActiveCaption
        // must hold the same text, as the base for each later caption.
        const QString caption = b->text();
        EXPECT_EQ(dialog.ActiveCaption, caption);
        for (int tick = 1; tick < c.ticksToClose; ++tick) {
            // The handler is called directly, so sixty seconds pass without waiting. No event loop
            // runs here, so the real timer cannot add ticks of its own.
            dialog.TimerTimer();
            ASSERT_TRUE(dialog.isVisible()) << "tick " << tick;
            const int left = (c.timeout - 1000 * tick) / 1000;
            EXPECT_EQ(b->text(), caption + QStringLiteral(" [%1 sec.]").arg(left)) << "tick " << tick;
            // The seconds are never cut off, and the row of buttons does not overlap.
            EXPECT_GE(b->width(), b->sizeHint().width()) << "tick " << tick;
        }
        // Measured while the seconds are still on the button, which is when it needs the most
        // room.
        std::vector<QRect> row;
        for (const std::string& name : ShownButtons(&dialog))
            row.push_back(Btn(&dialog, name.c_str())->geometry());
        // right() is the last pixel inside a QRect, so buttons that touch still pass and only a
        // real overlap fails.
        for (std::size_t i = 1; i < row.size(); ++i)
            EXPECT_GT(row[i].left(), row[i - 1].right());
        EXPECT_LE(row.back().right(), dialog.width());

        // The deciding tick closes the window, stores the default button's result and stops the
        // timer, so no later tick can answer again.
        dialog.TimerTimer();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_FALSE(timer->isActive());
    }
}

TEST_F(MessageDialogTest, NoCountdownWithoutTimeoutOrDefault)
{
    struct Case {
        const char* label;
        int active;
        int timeout;
    };
    // A timeout of -1 or 0 means no countdown. A positive timeout without a default has no button
    // to press, so it must not start one either.
    const Case cases[] = {{"timeout -1", mbtOK, -1}, {"timeout 0", mbtOK, 0}, {"no default", -1, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TfmMessageDialog dialog;
        dialog.Build(QStringLiteral("x"), mdtInformation, {mbtOK}, c.active, c.timeout);
        EXPECT_FALSE(dialog.findChild<QTimer*>("Timer")->isActive());
        // A stray tick without a countdown must leave the caption as it was.
        dialog.TimerTimer();
        EXPECT_EQ(Btn(&dialog, "BB_OK")->text(), QStringLiteral("&OK"));
    }
}

// Covers the real timer from start to finish. No action is queued, so only the countdown can
// answer; with 2000 ms it takes two one-second ticks to press No.
TEST_F(MessageDialogTest, ModalCountdownRunsOutByItself)
{
    // The dialog's own timer presses the default button; nothing is timed here.
    EXPECT_EQ(ShowMessageDialogModal(QStringLiteral("Zavře se samo."), mdtInformation, {mbtYes, mbtNo},
                                     mbtNo, 2000),
              mrNo);
}

// --- callback and the shared non-modal dialog -------------------------------

TEST_F(MessageDialogTest, CallbackRunsWhenTheDialogCloses)
{
    int modalCalls = 0;
    OnModalDialog([](TfmMessageDialog* d) { Btn(d, "BB_Yes")->click(); });
    EXPECT_EQ(ShowMessageDialogModal(QStringLiteral("?"), mdtConfirmation, {mbtYes, mbtNo}, mbtNo, -1,
                                     [&] { ++modalCalls; }),
              mrYes);
    EXPECT_EQ(modalCalls, 1);

    int calls = 0;
    // The non-modal call returns 0 at once, since no answer exists yet. The callback must wait for
    // the click below.
    EXPECT_EQ(ShowMessageDialog(QStringLiteral("Nová událost"), mdtWarning, {mbtOK}, mbtOK, -1,
                                [&] { ++calls; }),
              0);
    // Fatal on purpose, because the next lines dereference the pointer.
    ASSERT_TRUE(fmMessageDialog);
    EXPECT_TRUE(fmMessageDialog->isVisible());
    EXPECT_FALSE(fmMessageDialog->isModal());
    EXPECT_EQ(calls, 0);
    Btn(fmMessageDialog, "BB_OK")->click();
    EXPECT_FALSE(fmMessageDialog->isVisible());
    EXPECT_EQ(calls, 1);
}

TEST_F(MessageDialogTest, NonModalDialogIsReusedAndRebuiltCleanly)
{
    // Ten seconds less two ticks driven by hand leaves the 8 expected below.
    ShowMessageDialog(QStringLiteral("První"), mdtWarning, {mbtOK}, mbtOK, 10000);
    TfmMessageDialog* first = fmMessageDialog;
    ASSERT_NE(first, nullptr);
    first->TimerTimer();
    first->TimerTimer();
    EXPECT_EQ(Btn(first, "BB_OK")->text(), QStringLiteral("&OK [8 sec.]"));

    // The next message rebuilds the same window: countdown stopped, caption back.
    ShowMessageDialog(QStringLiteral("Druhá"), mdtInformation, {mbtYes, mbtNo}, mbtYes);
    // The window must be the same object, which is also what keeps first valid for the remaining
    // checks.
    EXPECT_EQ(fmMessageDialog.data(), first);
    EXPECT_EQ(first->findChild<QLabel*>("lMessage")->text(), QStringLiteral("Druhá"));
    EXPECT_FALSE(first->findChild<QTimer*>("Timer")->isActive());
    // OK is hidden now, yet its caption must be restored, or the next message that shows it would
    // display old seconds.
    EXPECT_EQ(Btn(first, "BB_OK")->text(), QStringLiteral("&OK"));
    // The extra parentheses keep the commas of the initializer list from splitting the macro's
    // arguments.
    EXPECT_EQ(ShownButtons(first), (std::vector<std::string>{"BB_Yes", "BB_No"}));

    // Any answer closes the non-modal window, not only OK.
    Btn(first, "BB_No")->click();
    EXPECT_FALSE(first->isVisible());
}

TEST_F(MessageDialogTest, ModalQuestionLeavesAnOpenNonModalMessageAlone)
{
    ShowMessageDialog(QStringLiteral("Událost velínu"), mdtWarning, {mbtOK}, mbtOK);
    // Kept so the test can tell afterwards whether the modal call replaced or reused the shared
    // window.
    TfmMessageDialog* shared = fmMessageDialog;

    TfmMessageDialog* modal = nullptr;
    OnModalDialog([&](TfmMessageDialog* d) {
        modal = d;
        Btn(d, "BB_Yes")->click();
    });
    EXPECT_EQ(ShowMessageDialogModal(QStringLiteral("Ukončit?"), mdtConfirmation, {mbtYes, mbtNo}, mbtNo),
              mrYes);
    // Only the addresses are compared, because the modal dialog has already been freed.
    EXPECT_NE(modal, shared);
    EXPECT_EQ(fmMessageDialog.data(), shared);
    EXPECT_TRUE(shared->isVisible());
    EXPECT_EQ(shared->findChild<QLabel*>("lMessage")->text(), QStringLiteral("Událost velínu"));
}

TEST_F(MessageDialogTest, ModalDialogIsFreedWhenItReturns)
{
    // QPointer turns null when its object is destroyed, which a raw pointer could not show.
    QPointer<TfmMessageDialog> seen;
    OnModalDialog([&](TfmMessageDialog* d) {
        seen = d;
        Btn(d, "BB_OK")->click();
    });
    ShowMessageDialogModal(QStringLiteral("x"), mdtInformation, {mbtOK}, mbtOK);
    EXPECT_TRUE(seen.isNull());
}
