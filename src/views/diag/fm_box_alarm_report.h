#pragma once
// "Report alarmů": the alarm and crash episodes of the first two sensors of
// the boxes in chosen locations over a period, with CSV export and the chart
// of an episode on a double click.

#include <QDialog>
#include <QString>

class QDateEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TqorCustomer;
class TqorObject;

class TfrmBoxAlarmReport : public QDialog {
    Q_OBJECT
public:
    TfrmBoxAlarmReport(QWidget* parent, TqorCustomer* customer);

    // Column of ng1 by component name ("gr1txtObject_sn" ...); -1 when unknown.
    static int Column(const QString& name);

    void Button4Click();   // "Aktualizovat"
    bool ExportTo(const QString& fileName, QString& error);
    void ShowChart(int row);
    // Statements run by the last evaluation.
    int FStatements = 0;

    TqorCustomer* FCustomer = nullptr;  // not owned
    QListWidget* clbLocation = nullptr;
    QPushButton* Button1 = nullptr;  // "Označit vše"
    QPushButton* Button2 = nullptr;  // "Zrušit vše"
    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QPushButton* Button4 = nullptr;
    QProgressBar* pg = nullptr;
    QTabWidget* pages = nullptr;
    QTableWidget* ng1 = nullptr;
    QPushButton* Button6 = nullptr;  // "Export"
    QPushButton* Button5 = nullptr;  // "Zpět"

private:
    void EvaluateObject(TqorObject* o, const QString& locationName);
    void SetAll(bool checked);
};
