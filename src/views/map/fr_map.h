#pragma once
// The hardware map ("Mapa"): a picture of the premises with one box per
// logger, placed where the logger is. An authorised user arranges and
// resizes the boxes on a 5-pixel grid and saves or discards the layout; the
// positions live in each logger's settings (pos_x, pos_y, pos_width,
// pos_height, visible).

#include "core/data/u_hardware_map.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QGroupBox;
class QMenu;
class QMouseEvent;
class QTreeWidget;
class TfrMap;
class TqorCustomer;
class TqorDatalogger;

// The background picture: drawn from a scaled copy made once per size.
class TMapBackground : public QWidget {
    Q_OBJECT
public:
    explicit TMapBackground(QWidget* parent);
    void SetPicture(const QImage& image, bool stretch);
    const QImage& Picture() const { return FImage; }
    bool Stretch() const { return FStretch; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage FImage;
    bool FStretch = true;
    QPixmap FScaled;  // the picture at the widget's size (stretched) or its own
};

// One logger's box.
class TfrMapObject : public QWidget {
    Q_OBJECT
public:
    TfrMapObject(TfrMap* AOwner, TqorCustomer* ACustomer, TqorDatalogger* ADatalogger);
    ~TfrMapObject() override;

    TqorCustomer* FCustomer = nullptr;      // not owned
    TqorDatalogger* FDataLogger = nullptr;  // not owned
    QString FObjectText;
    QString FHintText;

    int Status() const { return FStatus; }
    // Repaints only when the status changes.
    void SetStatus(quint8 v);
    void SetObjectText(const QString& text);
    // The box colour of a status (0x00BBGGRR): 1 green, 2 yellow, 3 red,
    // anything else orange.
    static quint32 StatusColor(int status);

    QGroupBox* gbMapObject = nullptr;
    QMenu* pmMapObject = nullptr;
    QAction* aDeactiveMapObject = nullptr;

    // "Vypnout zobrazení HW jednotky": the logger's visible := False, saved.
    void aDeactiveMapObjectExecute();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TfrMap* FMap;
    quint8 FStatus = 0;
};

class TfrMap : public QWidget, public IqorHardwareMap {
    Q_OBJECT
public:
    TfrMap(QWidget* AOwner, TqorCustomer* ACustomer);
    ~TfrMap() override;

    // Loads the background picture of the customer's workstation settings.
    void SetBackGroundImage();

    // Stored coordinates are pixels of the map panel.
    int GetValueWithXRatio(int v) const { return v; }
    int GetValueWithYRatio(int v) const { return v; }
    int GetValueWithoutXRatio(int v) const { return v; }
    int GetValueWithoutYRatio(int v) const { return v; }

    // Dragging a box (edit mode only).
    void ControlMouseDown(TfrMapObject* box, QMouseEvent* e);
    void ControlMouseMove(TfrMapObject* box, QMouseEvent* e);
    void ControlMouseUp(TfrMapObject* box, QMouseEvent* e);
    // Dragging a resize node (edit mode only).
    void NodeMouseDown(QWidget* node, QMouseEvent* e);
    void NodeMouseMove(QWidget* node, QMouseEvent* e);
    void NodeMouseUp(QWidget* node, QMouseEvent* e);
    // Places the eight nodes around the box.
    void PlaceNodes(QWidget* box);
    void HideNodes();

    void aObjectsLayoutExecute();
    // Writes every box's place into its logger and saves it; loggers that
    // cannot be saved are named and edit mode stays on.
    void ALayoutSaveExecute();
    void aLayoutAbortExecute();
    // Puts every box at its logger's stored place (defaults 0, 0, 100 x 100).
    void PlaceFromSettings(bool skipErrors);
    // Whether the user may arrange the map (its popup items are shown).
    bool LayoutRight() const;
    void UpdateActions();

    // ---- the boxes -----------------------------------------------------------
    // A new box of a logger, named "MapObject<i>_<j>", at its stored place.
    TfrMapObject* AddMapObject(TqorCustomer* customer, TqorDatalogger* logger, int i, int j);
    void ClearMapObjects();
    QList<TfrMapObject*> MapObjects() const;
    // Every box's status and text from the worst on-line state of its
    // logger's elements.
    void UpdateMapObjectsStatus();
    static int StatusOfState(int state);

    // ---- IqorHardwareMap ---------------------------------------------------
    void ChangeBackGround(TqorCustomer* customer) override;
    bool SetObjectStatus(TqorCustomer* customer, TqorDatalogger* logger, int status, const QString& text) override;
    void ApplyObjectsVisible() override;
    bool SetObjectVisible(int customerId, int loggerId, int x, int y, bool visible) override;

    TqorCustomer* FCustomer = nullptr;  // not owned
    bool FEditMode = false;
    bool inReposition = false;
    bool FNodePositioning = false;
    QPoint oldPos;
    QPointer<QWidget> FCurrentNodeControl;
    QList<QWidget*> FNodes;  // not owning (children of the frame)
    bool FStretch = true;

    QWidget* pMap = nullptr;
    TMapBackground* iBackGround = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QMenu* pmMap = nullptr;
    QAction* aObjectsLayout = nullptr;
    QAction* ALayoutSave = nullptr;
    QAction* aLayoutAbort = nullptr;

    // A plain message (a message box by default; tests record it).
    std::function<void(const QString&)> ShowPlain;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    static bool ReadVisible(TqorDatalogger* logger);
};

// The stored place of a logger's box (defaults 0, 0, 100, 100).
QRect MapObjectStoredRect(const TqorDatalogger* logger);
