#pragma once
// The object editor's page "Plán KVK": the object's calibration and
// validation plan (its setting plankvk) as three groups: one calibration row
// per object element with its calibration points, the planned validations,
// and the four device checks with their notes.
//
// The plan is read on the first visit of the page and written during the
// object's save only when the page was visited, so an editor that never
// showed the page leaves the stored plan as it is.

#include "core/model/u_kvk.h"

#include <QObject>
#include <QString>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TfrmObjectEdit;
class IqorObjectEditPage;

class TfrObjectKvk : public QObject {
    Q_OBJECT
public:
    // Fixed columns of the calibration grid; point columns follow.
    enum { kcOrder, kcId, kcName, kcActive, kcService, kcInterval, kcUnits, kcFirstPoint };
    // Columns of the validation grid.
    enum { vcName, vcActive, vcPlacement, vcSensors, vcMeasureTime, vcCapacity, vcInterval, vcCount };

    TfrObjectKvk(TfrmObjectEdit& editor, QGroupBox* box);

    // The plan into the grids (first visit).
    void LoadKvkPlan();
    // The grids as the plan document; replaces the object's plankvk.
    void SaveKvkPlan();
    // The document the grids describe now.
    QString PlanDocument() const;
    void SetEditable(bool editable);
    bool Visited() const { return FVisited; }
    void SetVisited() { FVisited = true; }

    void AddPoint();
    void RemovePoint();
    void AddThp();
    void RemoveThp();
    int PointColumns() const;

    // Services shown in "Servis" and the plan intervals (code, text).
    static const QStringList& ServiceTexts();
    static const QList<QPair<int, QString>>& PlanIntervals();

    // Components by name.
    QGroupBox* gbKvkCalibration = nullptr;   // " Tavrin - kalibrace "
    QTableWidget* grKvkCalibration = nullptr;
    QGroupBox* gbKvkValidation = nullptr;    // " Validace zařízení "
    QTableWidget* grKvkValidation = nullptr;
    QGroupBox* gbKvkDevice = nullptr;        // "Zařízení"
    QCheckBox* cbKvkBtk = nullptr;           // "Kontrola Tavrin"
    QLineEdit* eKvkBtkNote = nullptr;
    QCheckBox* cbKvkFunction = nullptr;      // "Technická kontrola"
    QLineEdit* eKvkFunctionNote = nullptr;
    QCheckBox* cbKvkCooling = nullptr;       // "Revize chladiva"
    QLineEdit* eKvkCoolingNote = nullptr;
    QCheckBox* cbKvkClean = nullptr;         // "Čištění agregátu"
    QLineEdit* eKvkCleanNote = nullptr;
    QPushButton* btnKvkAddPoint = nullptr;   // "Přidat kalibrační bod"
    QPushButton* btnKvkRemovePoint = nullptr; // "Odebrat kal. bod"
    QPushButton* btnKvkAddThp = nullptr;     // "Přidat THP"
    QPushButton* btnKvkRemoveThp = nullptr;  // "Odebrat THP"

private:
    void AddPointColumn();
    void Message(const QString& text);

    TfrmObjectEdit& FEditor;
    RKVK FPlan;
    bool FVisited = false;
    bool FEditable = false;
    bool FLoading = false;
};

// Makes the page's behaviour on the editor's page tsKVK (its group box gbKVK).
std::unique_ptr<IqorObjectEditPage> MakeObjectKvkPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
// Registers the maker with the object editor.
void RegisterObjectKvkPage();
