#pragma once
// TfmSelection "Výběr": a check list of the object elements of an object,
// the analog ones checked, from which a calibration set takes its sensors.

#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;
class TqorObject;
class TqorObjectElement;

class TfmSelection : public QDialog {
    Q_OBJECT
public:
    explicit TfmSelection(QWidget* parent = nullptr);

    // One item per object element in list order, "Pozice: " + its order
    // number, checked when its show type is below 16 (analog quantities).
    void SetData_OESelection(TqorObject* aQorObject);
    // The checked object elements in list order.
    QList<TqorObjectElement*> CheckedElements() const;

    // Shows the picker modally; the checked elements on "Vybrat", none on "Zpět".
    static QList<TqorObjectElement*> Pick(TqorObject* aQorObject, QWidget* parent = nullptr);

    QListWidget* clbItems;
    QPushButton* btnSelect;  // "Vybrat"
    QPushButton* btnBack;    // "Zpět"

private:
    QList<TqorObjectElement*> FElements;
};
