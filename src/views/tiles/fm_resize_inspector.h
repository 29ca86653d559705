#pragma once
// "Seznam a pozice objektů": the tile list of a tab in layout mode, with the
// position of the tile being moved, one width or height for the checked
// tiles, sorting and the automatic layout in rows. Shown without waiting.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QListWidget;
class QPushButton;
class QTableWidget;
class TGrLocation;
class TMainDataModule;
class TqorGrObject;

class TfmResizeInspector : public QDialog {
    Q_OBJECT
public:
    TfmResizeInspector(TMainDataModule* dm, QWidget* parent = nullptr);

    void FillObjects(TGrLocation* agrLocation);
    void SetObject(TqorGrObject* aGrObject);
    void UpdatePos(int aX, int aY, int aWidth, int aHeight);

    // The button effects (the buttons call them after their question).
    void SetCheckedWidth();
    void SetCheckedHeight();
    void Sort();
    // Lays every listed tile out in rows across a tab width.
    void AutoLayout(int tabWidth);

    QTableWidget* vlePos = nullptr;
    QPushButton* btnSetWidth = nullptr;
    QPushButton* btnSetHeight = nullptr;
    QListWidget* clbObjects = nullptr;
    QComboBox* cbSort = nullptr;
    QPushButton* Button3 = nullptr;

private:
    bool Confirm(const QString& text);
    int Value(int row) const;
    TqorGrObject* TileOf(int item) const;

    TMainDataModule* FDm = nullptr;  // not owned
    QPointer<TGrLocation> FGrLocation;
};
