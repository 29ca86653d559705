#pragma once
// "GPS Žurnál": where a box or vehicle has been. The days with fixes, a
// day's route on the tile map with the distance between fixes and a vertex
// per kilometre of path, the last known position, and (for the customer
// with trip orders) the bar-code events along the route, exported as CSV.

#include <QDialog>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class TqorObject;
class TqorTileMap;

// Kilometres between two positions (degrees), spherical law of cosines.
double distance(double lat1, double lon1, double lat2, double lon2);

class TfrmGPSJournal : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGPSJournal(QWidget* parent = nullptr);

    // Takes the object, names it in the caption and fills the day list.
    void AddParam(TqorObject* aParam);
    void FillDays();               // "Vybrat období"
    void ShowRoute();              // "Zobrazit jízdu"
    void LastPosition();           // "Poslední pozice"
    bool ExportTo(const QString& fileName, QString& error);

    // Messages the window shows (tests replace them).
    std::function<void(const QString&)> ShowMessage;

    TqorObject* FParam = nullptr;  // not owned
    QTabWidget* PageControl = nullptr;
    QTableWidget* ngGPSDay = nullptr;
    QDateEdit* dtStart = nullptr;
    QPushButton* btnPeriod = nullptr;
    QPushButton* NxButton1 = nullptr;
    QPushButton* btnLastPosition = nullptr;
    QCheckBox* cbNoHandHeld = nullptr;
    TqorTileMap* map = nullptr;
    QLabel* lblAdresa = nullptr;
    QTableWidget* ngGPS = nullptr;
    QLabel* lblCache = nullptr;
    QTableWidget* ngEvent = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnBack = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QTimer* Timer1 = nullptr;

private:
    QSqlDatabase Db() const;
    int CustomerId() const;
};
