#pragma once
// The program's own message dialog for questions, confirmations, rights
// errors and validation errors: a message type chooses icon and caption, a
// set chooses the buttons, one button is the default, an optional countdown
// presses the default button by itself and an optional callback runs when
// the dialog closes. The message is plain text or markup (HTML) shown by a
// QLabel; its line breaks ("\n", "\r\n") are line breaks on screen.

#include "core/data/u_message_types.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>

class QLabel;
class QFrame;
class QPushButton;
class QTimer;

// The label's rich text for a message: plain text escaped, and every line
// break of the message ("\n", "\r\n", "\r") a line break in the label.
QString MessageLabelText(const QString& text);

// The dialog's 48 x 48 pictures, one per icon index of the message types.
class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* parent = nullptr);
    int Count() const { return static_cast<int>(FImages.size()); }
    QImage Image(int index) const;

private:
    QList<QImage> FImages;
};

class TfmMessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmMessageDialog(QWidget* parent = nullptr);

    // Prepares text, icon, caption, size, buttons, default button and
    // countdown. A WaitTimeout of 0 or less means no countdown.
    void Build(const QString& HTMLText, TMessageDialogType MessageType, TMessageButtons Buttons,
               int ActiveButton, int WaitTimeout);

    void SetCallBack(TCallBackProc callBack) { FCallBack = std::move(callBack); }

    // One countdown tick, run by the dialog's timer every 1,000 ms.
    void TimerTimer();

    QPushButton* Button(TMessageButtonType type) const { return FButtons[type]; }
    static int IconIndex(TMessageDialogType type);
    static QString CaptionOf(TMessageDialogType type);
    static int ModalResultOf(TMessageButtonType type);

    QString ActiveCaption;
    int TimerCounter = 0;

public Q_SLOTS:
    void done(int r) override;
    void reject() override;

private:
    void FormCreate();
    void ButtonClick(TMessageButtonType type);
    void StopCountdown();

    TImageList* IL_48x48 = nullptr;
    QLabel* FImage = nullptr;
    QLabel* lMessage = nullptr;
    QFrame* gbSeparator = nullptr;
    QTimer* Timer = nullptr;
    std::array<QPushButton*, MessageButtonTypeCount> FButtons{};
    QPushButton* FActiveButton = nullptr;
    int FWaitTimeout = 0; // the countdown's length in ms, 0 = none
    TCallBackProc FCallBack;
};

// The shared instance of the non-modal dialog (null until the first show).
extern QPointer<TfmMessageDialog> fmMessageDialog;

// Shows the dialog modally and returns the pressed button's modal result
// (TModalResult). Every modal request gets a window of its own, freed when it
// closes, so it never rebuilds a non-modal message that is still open.
int ShowMessageDialogModal(const QString& HTMLText, TMessageDialogType MessageType,
                           TMessageButtons Buttons, int ActiveButton, int WaitTimeout = -1,
                           TCallBackProc CallBack = {});

// Shows the shared dialog without waiting and returns 0; the instance stays
// for reuse and the next call rebuilds it.
int ShowMessageDialog(const QString& HTMLText, TMessageDialogType MessageType,
                      TMessageButtons Buttons, int ActiveButton, int WaitTimeout = -1,
                      TCallBackProc CallBack = {});
