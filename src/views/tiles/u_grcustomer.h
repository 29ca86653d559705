#pragma once
// The customer view: one tab per location of a customer, each tab a scroll
// area with the location's object tiles. The tabs sit in a multi-row strip
// of fixed-size buttons coloured by the worst state of their location, over
// a stack of pages.

#include "core/data/u_new_object_tab.h"
#include "views/tiles/fm_resize_inspector.h"
#include "views/tiles/u_grobject.h"

#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QTableWidget;
class TGrCustomer;
class TGrLocationPopupMenu;
class TGrObjectPopupMenu;
class TqorLocation;

// What the view needs of a customer. The customer class implements it (or
// an adapter over it does).
class IqorGrCustomer {
public:
    virtual ~IqorGrCustomer() = default;
    virtual int CustomerId() const = 0;
    // The customer's locations in list order.
    virtual int LocationCount() const = 0;
    virtual TqorLocation* GetLocation(int i) const = 0;
    // A setting of this workstation's Client row (loc_order, loc_non_visible, ...).
    virtual QString ClientSetting(const QString& name) const = 0;
    // A setting of the customer's own row (app_logo).
    virtual QString CustomerSetting(const QString& name) const = 0;
    // The object with that object_sn among all locations, or null.
    virtual TqorObject* GetObjectBySn(const QString& sn) const;
};

// The multi-row strip of tab buttons (fixed width and height, rows filled
// left to right, ragged right), drawn by its owner.
class TqorTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TqorTabStrip(QWidget* parent = nullptr);

    int TabWidth = 160;
    int TabHeight = 30;
    // Draws one tab: (tab index, rectangle, active).
    std::function<void(QPainter&, int, const QRect&, bool)> OnDrawTab;

    int Count() const { return int(FVisible.size()); }
    void SetCount(int n);
    void SetTabVisible(int i, bool v);
    bool TabVisible(int i) const { return i >= 0 && i < Count() && FVisible[size_t(i)]; }
    int CurrentIndex() const { return FCurrent; }
    void SetCurrentIndex(int i);
    // The rectangle of a visible tab; an empty rectangle for a hidden one.
    QRect TabRect(int i) const;
    int TabAt(const QPoint& p) const;
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

signals:
    void CurrentChanged(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int PerRow(int w) const { return std::max(1, w / std::max(TabWidth, 1)); }
    std::vector<bool> FVisible;
    int FCurrent = -1;
};

// The scroll area of a tab, with an optional background picture tiled over
// its visible area.
class TScrollBoxCanvas : public QScrollArea {
    Q_OBJECT
public:
    explicit TScrollBoxCanvas(QWidget* Owner);
    ~TScrollBoxCanvas() override;

    bool BackBitmapVisible() const { return FBackBitmapVisible; }
    void SetBackBitmapVisible(bool v);
    // The background picture; null while the background is off.
    QImage* FNHBitmap() { return FBackBitmapVisible ? &FBitmap : nullptr; }
    // The widget the tiles are children of.
    QWidget* Content() const { return widget(); }
    // Grows the content to hold every child tile.
    void FitContent();
    // Tiles the picture over a client rectangle scrolled by (hScroll, vScroll).
    static void PaintBackBitmap(QPainter& p, const QImage& bitmap, const QRect& client, int hScroll, int vScroll);

    std::function<void(QMouseEvent*)> OnBackgroundMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QImage FBitmap;
    bool FBackBitmapVisible = false;
};

class TGrLocation : public QWidget, public IqorLocationTab {
    Q_OBJECT
public:
    TGrLocation(TGrCustomer* AOwner, TqorLocation* ALocation);
    ~TGrLocation() override;

    int UpdateValue();
    bool IsGridLocation() const;
    void updategrid();
    void AddObject(TqorObject* aQorObject) override;
    TRect GetPositionForNewObject(int ObjectHeight, int ObjectWidth) const override;
    void CreateTiles();

    TqorGrObjects& GrObjects() { return FGrObjects; }
    TqorLocation* Location() const override { return FLocation; }
    TScrollBoxCanvas* ScrollBox() const { return FSB; }
    QTableWidget* Grid() const { return FGrid; }
    QString Caption() const { return FCaption; }
    int Tag() const { return FTag; }
    TGrCustomer* View() const { return FView; }
    // The tab's own menu of its free background.
    TGrLocationPopupMenu* LocationMenu() const { return FMenu; }

private:
    void GridDblClick(int ACol, int ARow);
    TqorGrObject* MakeTile(TqorObject* o);

    TqorGrObjects FGrObjects;
    TqorLocation* FLocation = nullptr;  // not owned
    TScrollBoxCanvas* FSB = nullptr;
    QTableWidget* FGrid = nullptr;
    TGrCustomer* FView = nullptr;
    TGrLocationPopupMenu* FMenu = nullptr;
    QString FCaption;
    int FTag = 0;
};

// Columns of the grid location: caption and field of the Object row.
struct RGridObjectBrowse {
    const char* caption;
    const char* field;
};
extern const RGridObjectBrowse GridObjectBrowse[6];

class TGrCustomer : public QWidget {
    Q_OBJECT
public:
    TGrCustomer(QWidget* AOwner, IqorGrCustomer* aCustomer, QWidget* aParent);
    ~TGrCustomer() override;

    void UpdateValue();
    void LocationRefresSetup();
    void ShowLocation(TqorLocation* oLoc);
    void CreateNewLocation(TqorLocation* oLoc);
    void updategrid();

    TqorObject* GetFlashObject() const;
    void SetFlashObject(TqorObject* aObject);
    int FlashCount() const { return FFlashCount; }
    void SetFlashCount(int v) { FFlashCount = v; }
    void FlashTimerTick();

    // Tabs in model order and the page order shown.
    const std::vector<TGrLocation*>& FgrLocation() const { return FLocations; }
    int PageCount() const { return int(FPages.size()); }
    TGrLocation* Page(int pageIndex) const;
    int PageIndexOf(const TGrLocation* l) const;
    void SetPageIndex(TGrLocation* l, int newIndex);
    TGrLocation* ActivePage() const;
    // The tab whose index is the view's current tab index (the new-object
    // wizards create there); null without tabs.
    TGrLocation* CurrentLocationTab() const { return ActivePage(); }
    void SetActivePage(TGrLocation* l);
    void SetTabVisible(TGrLocation* l, bool v);
    bool TabVisible(const TGrLocation* l) const;
    TqorTabStrip* TabStrip() const { return FStrip; }
    IqorGrCustomer* Customer() const { return FCustomer; }
    QLabel* Logo() const { return Flogo; }
    TGrObjectPopupMenu* ObjectMenu() const { return FObjectMenu; }
    QTimer* FlashTimer() const { return FTimer; }

    // Hooks for the menus and the remote set-up picker; the tiles and tabs
    // pass their mouse events here.
    std::function<void(TqorGrObject*, const QPoint&)> PopupObjectMenu;
    std::function<void(TGrLocation*, const QPoint&)> PopupLocationMenu;
    std::function<void(TqorGrObject*, const QString&)> ShowRemSetup;

    // ---- layout editing ------------------------------------------------
    // A tile's press: true when layout editing took it (the tile then does
    // nothing else with it).
    bool ControlMouseDown(TqorGrObject* Sender, QMouseEvent* e);
    void ControlMouseMove(TqorGrObject* Sender, QMouseEvent* e);
    // True when the release ended a drag.
    bool ControlMouseUp(TqorGrObject* Sender, QMouseEvent* e);
    // The eight resize handles "Node0" ... "Node7" around a control.
    void CreateNodes();
    void PositionNodes(QWidget* AroundControl);
    void SetNodesVisible(bool Visible);
    void NodeMouseDown(QWidget* Sender, QMouseEvent* e);
    void NodeMouseMove(QWidget* Sender, QMouseEvent* e);
    void NodeMouseUp(QWidget* Sender, QMouseEvent* e);
    static QPoint SnapToGrid(const QPoint& p) { return QPoint(p.x() / 10 * 10, p.y() / 10 * 10); }

    // Starts layout mode on a tab: the tile list, the dot grid, grabbing.
    void StartLayoutEdit(TGrLocation* l);
    // Ends layout mode writing every tile's place of the mode's tab; true
    // when all were written (else a message names the objects left).
    bool SaveLayout();
    // Ends layout mode without writing: the objects take back the places
    // they had at the start (the tiles stay where they are until rebuilt).
    void DiscardLayout();
    // The tab layout mode works on (null outside the mode).
    TGrLocation* LayoutTab() const { return FLayoutTab; }
    TfmResizeInspector* ResizeInspector() const { return FResizeInspector; }
    const std::vector<QWidget*>& Nodes() const { return FNodes; }

    bool RepositionMode = false;
    bool _InReposition = false;
    QPoint _OldPos;
    QPoint _CurOfs;
    bool FNodePositioning = false;
    QPointer<QWidget> FCurrentNodeControl;
    QPointer<TqorGrObject> FMovedObject;

    void DrawTab(QPainter& p, int TabIndex, const QRect& Rect, bool Active);
    void ApplyLocationOrder();
    void ApplyLocationVisibility();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    friend class TGrLocation;
    void EndLayoutMode();
    void ShowDotGrid(TGrLocation* l, bool visible);
    // The view's own left and top in its parent (0, 0 as a window).
    QPoint ViewOrigin() const { return isWindow() ? QPoint() : pos(); }
    // Sets the grabbed tile's object rectangle from the tile and redraws it.
    void TakeTileBounds(TqorGrObject* t);
    void WatchNodeControl(QWidget* c);

    void AddPage(TGrLocation* l);
    void PlaceLogo();
    void SyncStrip();

    IqorGrCustomer* FCustomer = nullptr;  // not owned
    std::vector<TGrLocation*> FLocations;
    std::vector<TGrLocation*> FPages;     // in page order
    std::vector<bool> FPageVisible;       // by page order
    TqorTabStrip* FStrip = nullptr;
    QStackedWidget* FStack = nullptr;
    QPointer<TqorGrObject> FFlashObject;
    int FFlashCount = 0;
    QTimer* FTimer = nullptr;
    QLabel* Flogo = nullptr;
    TGrObjectPopupMenu* FObjectMenu = nullptr;
    std::vector<QWidget*> FNodes;  // children of the view
    QPointer<TGrLocation> FLayoutTab;
    QPointer<TfmResizeInspector> FResizeInspector;  // child window of the view
    // The objects' places when layout mode started, given back on discard.
    std::vector<std::pair<QPointer<TqorGrObject>, TRect>> FLayoutStart;
    QPointer<QWidget> FWatched;  // the control whose moves the handles follow
};

// The current customer view, or null; the main window sets and clears it.
extern TGrCustomer* GrCustomer;
