#pragma once
// The box service chart: for one transport box and a period, its first four
// measured values and its service events (cooling, heating, GSM, GPS,
// supply, battery, main switch, buzzer, start-up and error flags) as stacked
// step lines, with the data and the events in grids.

#include <qcustomplot.h>

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class TqorCustomer;
class TqorDataSet;

// One of the 15 service variables of a box: number, name in the event grid,
// line title.
struct RServiceVariable {
    int IdVar;
    const char* Name;
    const char* Title;
};
extern const RServiceVariable kServiceVariables[15];
// The grid name of a variable; empty for a number not in the table.
QString ServiceVariableName(int idvar);

// A measured value of the box (value0 .. value3) as a line.
class TqorDataLineSerie : public QCPGraph {
    Q_OBJECT
public:
    TqorDataLineSerie(QCPAxis* keyAxis, QCPAxis* valueAxis, int aOEPos);
    int FOEPos;
};

// A service variable as a step line lifted by its offset.
class TqorServiceLineSerie : public QCPGraph {
    Q_OBJECT
public:
    TqorServiceLineSerie(QCPAxis* keyAxis, QCPAxis* valueAxis, int aIdVar, double aOffset);
    int FIdVar;
    double FOffset;
};

class TqorServiceLineSeries : public std::vector<TqorServiceLineSerie*> {
public:
    // The first line of the variable; null when none.
    TqorServiceLineSerie* SeriesByIdVar(int aIdVar) const;
};

class TfrmObjectServiceTool : public QDialog {
    Q_OBJECT
public:
    TfrmObjectServiceTool(QWidget* parent, TqorCustomer* customer);
    TfrmObjectServiceTool(QWidget* parent, const QString& connection);
    ~TfrmObjectServiceTool() override;

    QLineEdit* edObject_sn = nullptr;
    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QPushButton* btnShow = nullptr;
    QListWidget* chlbSeriesAll = nullptr;
    QTabWidget* pcMain = nullptr;
    QCustomPlot* Chart = nullptr;
    QTableView* grData = nullptr;
    QTableView* grEvents = nullptr;
    QPushButton* btnClose = nullptr;

    // "Zobrazit".
    void Show();
    const std::vector<TqorDataLineSerie*>& DataSeries() const { return FDataSeries; }
    const TqorServiceLineSeries& ServiceSeries() const { return FServiceSeries; }
    TqorDataSet* DataQuery() const { return FData.get(); }
    TqorDataSet* EventQuery() const { return FEvents.get(); }
    // The cross-hair drawn now (tests): its position in pixels, -1 when none.
    QPoint CrossHair() const { return FCross; }

    std::function<void(const QString&)> ShowPlain;

private:
    void Build();
    void ClearSeries();
    void MoveCrossHair(const QPoint& pos);
    QString FConnection;
    std::vector<TqorDataLineSerie*> FDataSeries;
    TqorServiceLineSeries FServiceSeries;
    std::unique_ptr<TqorDataSet> FData;
    std::unique_ptr<TqorDataSet> FEvents;
    QCPLayer* FOverlay = nullptr;
    QCPItemStraightLine* FCrossV = nullptr;
    QCPItemStraightLine* FCrossH = nullptr;
    QPoint FCross{-1, -1};
};
