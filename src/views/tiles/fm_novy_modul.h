#pragma once
// "Nový objekt": a module of the maker's range put into service from its
// serial number with the model suffix. Opened from a location tab's menu
// (new object on that tab) or from the object editor (new module for the
// edited object); the work itself is CreateObjectFromModule of the core.

#include <QDialog>
#include <QStringList>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TGrLocation;
class TMainDataModule;
class TqorDatalogger;
class TqorObject;

class TfrmNovyModul : public QDialog {
    Q_OBJECT
public:
    TfrmNovyModul(TMainDataModule* dm, QWidget* parent = nullptr);
    ~TfrmNovyModul() override;

    // Where a new object goes (location menu), or the object that gets the
    // module (object editor); one of them is set before the dialog shows.
    TGrLocation* oGrLoc = nullptr;
    TqorObject* oObject = nullptr;
    // The limit texts of the criteria, by the criterion boxes' indexes.
    QStringList slMeze;

    QComboBox* cbDLR = nullptr;
    QLineEdit* edObjectSN = nullptr;
    QLineEdit* edModulSN = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edTyp = nullptr;
    QLineEdit* edVyrCislo = nullptr;
    QComboBox* cbCriterion1 = nullptr;
    QComboBox* cbCriterion2 = nullptr;
    QLabel* lblCriterion1 = nullptr;
    QLabel* lblCriterion2 = nullptr;
    QLabel* lblSN = nullptr;
    QLabel* lblModel = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* btnZalozit = nullptr;
    QPushButton* btnZpet = nullptr;

    // "Založit": checks the input and creates everything; true when done.
    bool Zalozit();
    // The module field's parsing; leaving adds the checks made when the
    // field loses the focus.
    void ParseModule(bool leaving);
    void CriterionChanged(int which);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Activate();
    TqorDatalogger* ChosenLogger() const;

    TMainDataModule* FDm = nullptr;          // not owned
    std::vector<TqorDatalogger*> FLoggers;   // cbDLR's entries; not owned
    bool FActivated = false;
};
