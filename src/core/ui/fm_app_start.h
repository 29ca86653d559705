#pragma once
// The start-up window: logo, progress grid and the "Konec" button. While it
// exists the database layer reports its progress through it (IGuiInfo).

#include "core/base/u_interface.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

class TfmAppStart : public QWidget, public IGuiInfo {
    Q_OBJECT
public:
    explicit TfmAppStart(QWidget* parent = nullptr);
    ~TfmAppStart() override;

    int AddMessage(const QString& aText) override;
    void AddResult(const QString& aText, int aIdx = -1) override;
    void RefreshInfo() override;

    // Shows the second logo and gives the grid 150 pixels less at the top.
    void ShowSecondLogo();

    // Called by "Konec".
    std::function<void()> OnEndApplication;

    int FLastid = 0;  // index of the row last added

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* iLogo;
    QLabel* imgLogo3;
    QTableWidget* m_stringGridState;
    QPushButton* m_buttonCloseApplication;
};
