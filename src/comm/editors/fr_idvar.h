#pragma once
// "Čtení / zápis IDVAR": one device-variable number in hexadecimal or
// decimal form, and a timer that asks its owner to refresh the value. The
// frame itself never talks to a logger.

#include <QGroupBox>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TframIDVar : public QGroupBox {
    Q_OBJECT
public:
    explicit TframIDVar(QWidget* parent = nullptr);

    std::uint16_t FIDVar = 0;
    // Fired on each tick while automatic refresh is on.
    std::function<void()> OnInterval;

    // One tick of the timer (tests call it directly).
    void Timer1Timer();

    QLineEdit* edHIDVar = nullptr;
    QLineEdit* edDIDVar = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QCheckBox* cbAutoRefresh = nullptr;
    QLineEdit* cxTextEdit1 = nullptr;
    QPushButton* btnRead = nullptr;
    QPushButton* btnWrite = nullptr;
    QPushButton* btnType = nullptr;
    QLineEdit* cxTextEdit2 = nullptr;
    QLabel* lblInvalid = nullptr;
    QTimer Timer1;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void HexChanged(const QString& text);
    void DecChanged(const QString& text);
    // Which field drives the other: the one that has the focus.
    enum class TDriver { None, Hex, Dec } FDriver = TDriver::None;
};
