#pragma once
// The object editor's page "Grafika": the object's tile as the operator
// sees it, with the fonts of its header and element panels, the customer's
// style presets, the base positions of the element panels, the chart
// switch and hours, the camera, and a test display that shows the tile in
// any element state without storing anything.

#include "admin/fm_object_edit.h"
#include "core/model/u_qor_object.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TqorElement;
class TqorXmlTemplate;

class TframeObjectGraphics : public QWidget, public IqorObjectEditPage {
    Q_OBJECT
public:
    TframeObjectGraphics(TfrmObjectEdit& editor, QWidget* parent = nullptr);
    ~TframeObjectGraphics() override;

    // IqorObjectEditPage
    void SaveStep(int step) override;
    void Close() override;
    void EditModeChanged(bool editing) override;

    // The font fields: 0 "Písmo objektu:", 1 "Písmo prvků:".
    void ChooseFont(int which);
    // A preset of the list applied to the fields and the object.
    void ApplyPreset(int index);
    // "Uložit".
    void SavePreset();
    // "Nastavit základní rozmístění".
    void SetBasePositions();
    // The test display: an entry (0..15 in the list's order), -1 none.
    void ShowTestState(int entry);
    // The state values of the test entries in their order.
    static const std::vector<std::pair<const char*, int>>& TestEntries();
    // The presets the list holds (this customer's style templates).
    const std::vector<TqorXmlTemplate*>& Presets() const { return FPresets; }

    // What the page asks of the program (tests replace them): the font
    // dialog (preset with the field's font; false when cancelled), the
    // workstation's camera names, and the tiles of the object shown
    // elsewhere (they are redrawn when the test display ends).
    std::function<bool(TFontDef& font)> FontDialog;
    std::function<QStringList()> CameraNames;
    std::function<std::vector<QWidget*>()> OtherTiles;

    QLineEdit* edFontObject = nullptr;
    QLineEdit* edFontElement = nullptr;
    QComboBox* cbPreset = nullptr;
    QPushButton* btnSavePreset = nullptr;
    QPushButton* btnBasePositions = nullptr;
    QCheckBox* cbGuiChart = nullptr;
    QSpinBox* seChartInterval = nullptr;
    QGroupBox* rgTestDisplay = nullptr;
    QButtonGroup* FTestButtons = nullptr;
    QComboBox* cbCamera = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int Ask(const QString& text, int type, int buttons, int active);
    void LoadControls();
    void LoadPresets();
    void RedrawTile();
    void EndTestDisplay();
    QString ObjectXml(const char* key) const;
    void SetObjectXml(const char* key, const QString& value);

    TfrmObjectEdit& FEditor;
    TqorObject* FObject = nullptr;
    std::vector<TqorXmlTemplate*> FPresets;  // not owned
    // The fonts as loaded, put back when the editor closes unsaved.
    QString FLoadedHeader, FLoadedElement;
    // The test display: the element on show and the states it had.
    TqorElement* FTestElement = nullptr;
    int FRealState = 0, FRealStateC = 0, FShownState = 0;
    QDateTime FRealStamp;
};

std::unique_ptr<IqorObjectEditPage> MakeObjectGraphicsPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
