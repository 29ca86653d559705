#pragma once
// "Nastavení času zamražování": the freezing time of a blast freezer, chosen
// from the customer's list, stored in the object and written into the
// freezer module over the direct device link, with a log of each step.

#include "core/base/u_device_link.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TqorObject;

class TfrmFreezerTime : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFreezerTime(TqorDeviceLinkFactory link, QWidget* parent = nullptr);

    // Binds the dialog to the object and fills the time list.
    void Setup(TqorObject* aObj);
    // "Uložit": checks, stores and sends the chosen time.
    void Save();
    // A line at the top of the log, then a pause (ms; negative: a short one)
    // during which the window keeps working.
    void AddLog(const QString& text, int pauseMs = -1);

    QGroupBox* gbInfo = nullptr;
    QLabel* lblTech = nullptr;
    QComboBox* cbTimer = nullptr;
    QPushButton* btnSave = nullptr;
    QPlainTextEdit* memLog = nullptr;
    QPushButton* btnBack = nullptr;

    TqorObject* FObject = nullptr;  // not owned
    QString FModul;                 // the object's sok_modul
    QString FIdVar;                 // the object's sok_idvar
    QString FIPAddress;             // the freezer module's logger

    // How the log pauses wait (tests wait less); processes window events.
    std::function<void(int ms)> Wait;

private:
    void SetTimerColor(const QColor& c);
    void Tell(const QString& text);

    TqorDeviceLinkFactory FLink;
};
