#pragma once
// The about box "O aplikaci ...": program version, customer and workstation,
// configuration file and the log folder, which a click opens in the file
// manager.

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;

// What the box shows; the opener fills it from the configuration and the
// current customer.
struct TfmAboutInfo {
    QString VersionText;   // GetFileVersionText()
    int CustomerId = 0;
    int ClientId = 0;
    QString ConfigFile;    // the configuration file's name
    QString EnvTavrinix;   // the connection string from the environment
    QString LogFolder;     // the storage folder
};

class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(const TfmAboutInfo& info, QWidget* parent = nullptr);

    QTableWidget* sgInfo = nullptr;
    QLabel* lblConfigFIle = nullptr;
    QLabel* lblLogs = nullptr;
    QPushButton* bOK = nullptr;
    QAction* aOK = nullptr;

    // Opens the log folder in the file manager (a click on lblLogs).
    void OpenLogFolder();
    // How a folder is opened; tests replace it.
    std::function<void(const QString&)> OpenFolder;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TfmAboutInfo FInfo;
};
