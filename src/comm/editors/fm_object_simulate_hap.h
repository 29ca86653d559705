#pragma once
// "Simulace alarmu objektu": proves an object's alarm chain. Through a
// reader thread of the object's logger it checks the logger, then writes a
// one-time correction that the logger adds to the object's next measurement,
// so that the reading crosses the limits and the whole chain runs.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class Tqor_dlr_base;
class TqorDatalogger;
class TqorObject;

class TfmrObjectSimulateHap : public QDialog {
    Q_OBJECT
public:
    explicit TfmrObjectSimulateHap(QWidget* parent = nullptr);
    ~TfmrObjectSimulateHap() override;

    // Binds the object: its logger among the current customer's (a later
    // logger holding it wins) and its position there; a reader thread for
    // that logger lives until the window goes.
    void SetObject(TqorObject* oQorObject);
    // Runs the test (the button's action).
    void btnSimulateClick();

    // The correction as the logger takes it: tenths, a signed 16-bit number;
    // empty (and aError set) for a text that is no number or out of range.
    static std::optional<std::int16_t> CorrectionValue(const QString& text, QString* aError = nullptr);

    TqorObject* FQorObject = nullptr;     // not owned
    TqorDatalogger* FDatalogger = nullptr;  // not owned
    int FObjectIDX = -1;
    std::unique_ptr<Tqor_dlr_base> FHWDatalogger;

    QLabel* lblObjectName = nullptr;
    QLabel* lblDatalogger = nullptr;
    QLineEdit* edCorrection = nullptr;
    QTableWidget* ngLog = nullptr;
    QPlainTextEdit* mmInfo = nullptr;
    QPushButton* btnSimulate = nullptr;
    QPushButton* btnBack = nullptr;

protected:
    void done(int r) override;

private:
    void SetRow(int row, const QString& progress, const QString& state = QString());

    bool FClosing = false;
    bool FRunning = false;
};
