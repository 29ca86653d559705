/*
 * Shows a customer's data loggers as coloured boxes on a background picture and lets a user with
 * the layout right drag and resize them. The boxes are direct children of pMap and are looked up
 * there when needed instead of being kept in a list. Positions come from each logger's XML
 * settings through the ratio helpers and go back through the inverse ones on saving. Mouse input
 * arrives through event filters: boxes hand theirs to the ControlMouse methods, resize nodes to
 * the NodeMouse methods. Edit mode is held in two flags, FEditMode here and FMapObjectLayoutEdit
 * in MainDataModule, which have to change together.
 */
#include "views/map/fr_map.h"

#include "core/base/u_exception.h"
#include "core/data/dm_main.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_customer.h"
#include "core/rows/u_qor_xml.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr int kNodeSize = 8;

// The lowest byte is red and the third is blue, the reverse of QRgb. For example, 0x35FFFF gives
// red 255, green 255, blue 53, a yellow.
QColor Bgr(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Returns null when the logger, its XML record or the field is missing, so callers need just one
// check.
TqorXMLField* LoggerSetting(const TqorDatalogger* logger, const char* name)
{
    TqorXmlRecord* x = logger ? logger->XmlFields() : nullptr;
    return x ? x->GetFieldByName(QLatin1String(name)) : nullptr;
}

// The default covers a missing field as well as text that is not a whole number, such as an empty
// string, because toInt then leaves ok false.
int SettingIntDef(const TqorDatalogger* logger, const char* name, int def)
{
    const TqorXMLField* f = LoggerSetting(logger, name);
    if (!f)
        return def;
    bool ok = false;
    const int v = f->AsString().trimmed().toInt(&ok);
    return ok ? v : def;
}

// The box's group box: the status colour under the frame, the text over it.
class TMapGroupBox : public QGroupBox {
public:
    TMapGroupBox(TfrMapObject* box) : QGroupBox(box), FBox(box) {}

protected:
    void paintEvent(QPaintEvent* e) override
    {
        try {
            {
                // This painter has its own scope because it must end before the base class opens
                // another one on the same widget; Qt allows one active painter per paint device.
                QPainter p(this);
                p.fillRect(rect(), Bgr(TfrMapObject::StatusColor(FBox->Status())));
            }
            QGroupBox::paintEvent(e);
            QPainter p(this);
            QFont f = font();
            f.setPointSize(10);
            p.setFont(f);
            p.setPen(Qt::black);
            p.drawText(rect().adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextWordWrap, FBox->FObjectText);
        } catch (...) {
            // An exception must not leave a Qt event handler, so the box falls back to the plain
            // frame.
            QGroupBox::paintEvent(e);
        }
    }

private:
    // The box is also this widget's parent, so it outlives the pointer's use.
    TfrMapObject* FBox;
};

// A resize node: a small black square.
QWidget* NewNode(QWidget* parent, int i)
{
    auto* n = new QWidget(parent);
    n->setObjectName(QStringLiteral("Node%1").arg(i));
    n->setFixedSize(kNodeSize, kNodeSize);
    n->setAutoFillBackground(true);
    QPalette pal = n->palette();
    pal.setColor(QPalette::Window, Qt::black);
    n->setPalette(pal);
    // The index runs clockwise from the top left corner: 0 top left, 1 top, 2 top right, 3 right,
    // 4 bottom right, 5 bottom, 6 bottom left, 7 left. PlaceNodes and NodeMouseMove rely on the
    // same order.
    static const Qt::CursorShape kCursors[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    n->setCursor(kCursors[i]);
    n->hide();
    return n;
}

}  // namespace

// The result is in stored units, not in pixels; callers pass each part through the ratio helpers.
// A logger without settings gets a 100 by 100 box at the origin.
QRect MapObjectStoredRect(const TqorDatalogger* logger)
{
    return QRect(SettingIntDef(logger, "pos_x", 0), SettingIntDef(logger, "pos_y", 0),
                 SettingIntDef(logger, "pos_width", 100), SettingIntDef(logger, "pos_height", 100));
}

// ---------------------------------------------------------------------------
TMapBackground::TMapBackground(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("iBackGround"));
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TMapBackground::SetPicture(const QImage& image, bool stretch)
{
    FImage = image;
    FStretch = stretch;
    // Dropping the cached pixmap forces a rebuild; a new picture of the same size would otherwise
    // go unnoticed by the size test in paintEvent.
    FScaled = QPixmap();
    update();
}

void TMapBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (FImage.isNull())
        return;
    const QSize want = FStretch ? size() : FImage.size();
    // The pixmap is rebuilt only when the wanted size changes, so ordinary repaints reuse it.
    // Without stretching the wanted size is the picture's own, and resizing the map costs nothing
    // here.
    if (FScaled.size() != want)
        // Nearest neighbour, as the picture is a plan with sharp lines.
        FScaled = QPixmap::fromImage(FStretch ? FImage.scaled(want, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                              : FImage);
    p.drawPixmap(0, 0, FScaled);
}

// ---------------------------------------------------------------------------
TfrMapObject::TfrMapObject(TfrMap* AOwner, TqorCustomer* ACustomer, TqorDatalogger* ADatalogger)
    : QWidget(AOwner ? AOwner->pMap : nullptr), FCustomer(ACustomer), FDataLogger(ADatalogger), FMap(AOwner)
{
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    gbMapObject = new TMapGroupBox(this);
    gbMapObject->setObjectName(QStringLiteral("gbMapObject"));
    l->addWidget(gbMapObject);
    // The group box fills the whole box and receives its mouse events, so they are caught here
    // rather than in handlers of the box itself.
    gbMapObject->installEventFilter(this);
    // Without tracking, move events arrive only while a button is held, which is what dragging
    // needs.
    gbMapObject->setMouseTracking(false);
    pmMapObject = new QMenu(this);
    pmMapObject->setObjectName(QStringLiteral("pmMapObject"));
    aDeactiveMapObject = pmMapObject->addAction(QStringLiteral("Vypnout zobrazení HW jednotky"));
    aDeactiveMapObject->setObjectName(QStringLiteral("aDeactiveMapObject"));
    connect(aDeactiveMapObject, &QAction::triggered, this, &TfrMapObject::aDeactiveMapObjectExecute);
    // A box starts hidden unless its setting clearly says visible; a missing, unreadable or
    // failing value counts as no. ReadVisible applies the same rule later.
    bool visible = false;
    try {
        const TqorXMLField* f = LoggerSetting(ADatalogger, "visible");
        visible = f && QorTextToBool(f->AsString()).value_or(false);
    } catch (...) {
        visible = false;
    }
    setVisible(visible);
}

TfrMapObject::~TfrMapObject() = default;

// The values are in the byte order that Bgr expects: 1 is green, 2 yellow, 3 red and anything else
// orange. StatusOfState produces these numbers.
quint32 TfrMapObject::StatusColor(int status)
{
    switch (status) {
    case 1:
        return 0x00B900;
    case 2:
        return 0x35FFFF;
    case 3:
        return 0x3C3CFF;
    default:
        return 0x4080FF;
    }
}

void TfrMapObject::SetStatus(quint8 v)
{
    // Periodic updates mostly bring the same value, and leaving early avoids a needless repaint.
    if (v == FStatus)
        return;
    FStatus = v;
    gbMapObject->update();
}

void TfrMapObject::SetObjectText(const QString& text)
{
    if (text == FObjectText)
        return;
    FObjectText = text;
    gbMapObject->update();
}

void TfrMapObject::aDeactiveMapObjectExecute()
{
    TqorXMLField* f = LoggerSetting(FDataLogger, "visible");
    if (!f)
        return;
    try {
        f->SetAsString(QStringLiteral("False"));
        // XmlFields cannot be null here, since LoggerSetting found the field through it.
        FDataLogger->XmlFields()->SaveData();
        FDataLogger->SaveToServer();
    } catch (const EqorError& e) {
        if (FMap && FMap->ShowPlain)
            FMap->ShowPlain(QStringLiteral("Nastavení HW jednotky %1 nelze uložit: %2")
                                .arg(FDataLogger->FieldStr(QStringLiteral("serial_number")), e.Message()));
    }
    // This runs after a failed save too. The field already holds False by then, so
    // ApplyObjectsVisible hides the box in either case.
    if (MainDataModule)
        MainDataModule->SetMapObjectsVisible();
    else if (FMap)
        FMap->ApplyObjectsVisible();
}

bool TfrMapObject::eventFilter(QObject* o, QEvent* e)
{
    if (o != gbMapObject || !FMap)
        return QWidget::eventFilter(o, e);
    // The flag is read from the data module for each event, so switching edit mode affects all
    // boxes at once without telling them.
    const bool layoutEdit = MainDataModule && MainDataModule->FMapObjectLayoutEdit;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton)
            break;
        if (layoutEdit) {
            FMap->ControlMouseDown(this, me);
            return true;
        }
        // Outside edit mode a left click shows the hint immediately at the cursor instead of after
        // the usual hover delay.
        gbMapObject->setToolTip(FHintText);
        QToolTip::showText(me->globalPosition().toPoint(), FHintText, gbMapObject);
        return true;
    }
    case QEvent::MouseMove:
        if (layoutEdit) {
            FMap->ControlMouseMove(this, static_cast<QMouseEvent*>(e));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (layoutEdit) {
            FMap->ControlMouseUp(this, static_cast<QMouseEvent*>(e));
            return true;
        }
        break;
    case QEvent::ContextMenu:
        if (FMap->LayoutRight()) {
            aDeactiveMapObject->setVisible(true);
            pmMapObject->exec(static_cast<QContextMenuEvent*>(e)->globalPos());
        }
        // The event is consumed even without the right; otherwise it would travel up to pMap and
        // open the map's own menu.
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------------------------
TfrMap::TfrMap(QWidget* AOwner, TqorCustomer* ACustomer) : QWidget(AOwner), FCustomer(ACustomer)
{
    setObjectName(QStringLiteral("frMap"));
    // Messages go through this replaceable function, and callers test it before use because it may
    // be empty.
    ShowPlain = [this](const QString& text) { QMessageBox::information(this, QStringLiteral("Tavrin"), text); };
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The list beside the map has no content yet; it stays folded away.
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setFixedWidth(160);
    TreeView1->hide();
    l->addWidget(TreeView1);
    pMap = new QWidget(this);
    pMap->setObjectName(QStringLiteral("pMap"));
    pMap->setContextMenuPolicy(Qt::DefaultContextMenu);
    pMap->installEventFilter(this);
    l->addWidget(pMap, 1);
    // The background is a child of pMap but in no layout, so eventFilter has to size it whenever
    // pMap is resized.
    iBackGround = new TMapBackground(pMap);
    iBackGround->installEventFilter(this);

    pmMap = new QMenu(this);
    pmMap->setObjectName(QStringLiteral("pmMap"));
    aObjectsLayout = pmMap->addAction(QStringLiteral("Rozmístit objekty"));
    aObjectsLayout->setObjectName(QStringLiteral("aObjectsLayout"));
    ALayoutSave = pmMap->addAction(QStringLiteral("Uložit změny v rozmístění"));
    ALayoutSave->setObjectName(QStringLiteral("ALayoutSave"));
    aLayoutAbort = pmMap->addAction(QStringLiteral("Zrušit změny v rozmístění"));
    aLayoutAbort->setObjectName(QStringLiteral("aLayoutAbort"));
    connect(aObjectsLayout, &QAction::triggered, this, &TfrMap::aObjectsLayoutExecute);
    connect(ALayoutSave, &QAction::triggered, this, &TfrMap::ALayoutSaveExecute);
    connect(aLayoutAbort, &QAction::triggered, this, &TfrMap::aLayoutAbortExecute);

    // The nodes belong to the map and not to pMap. They can therefore overlap its edge without
    // being clipped, but PlaceNodes must translate the coordinates.
    for (int i = 0; i < 8; ++i) {
        QWidget* n = NewNode(this, i);
        n->installEventFilter(this);
        FNodes << n;
    }
    if (MainDataModule)
        MainDataModule->HardwareMap = this;
}

TfrMap::~TfrMap()
{
    // A newer map may have registered itself in the meantime, and its registration and edit flag
    // must survive the end of this one.
    if (MainDataModule && MainDataModule->HardwareMap == this) {
        MainDataModule->HardwareMap = nullptr;
        MainDataModule->FMapObjectLayoutEdit = false;
    }
}

void TfrMap::SetBackGroundImage()
{
    // Without a readable index the search runs with -1, and without a readable stretch setting the
    // picture is stretched.
    int id = -1;
    FStretch = true;
    if (FCustomer && FCustomer->Client && FCustomer->Client->XmlFields()) {
        const TqorXmlRecord* x = FCustomer->Client->XmlFields();
        if (const TqorXMLField* f = x->GetFieldByName(QStringLiteral("image_index"))) {
            bool ok = false;
            const int v = f->AsString().trimmed().toInt(&ok);
            id = ok ? v : -1;
        }
        if (const TqorXMLField* f = x->GetFieldByName(QStringLiteral("stretch")))
            FStretch = QorTextToBool(f->AsString()).value_or(true);
    }
    TMainDataModule* dm = MainDataModule;
    if (!dm || !dm->ActualCustomer || !dm->mdImages || !dm->mdImages->Active())
        return;
    TqorDataSet* t = dm->mdImages;
    for (t->First(); !t->Eof(); t->Next()) {
        // Rows with the right id but not active are passed over. The first active match ends the
        // search, whether or not its data decodes as JPEG.
        if (t->FieldByName(QStringLiteral("image_id")).AsInteger() != id)
            continue;
        if (!t->FieldByName(QStringLiteral("active")).AsBoolean())
            continue;
        const QImage image = QImage::fromData(t->FieldByName(QStringLiteral("image_data")).AsBytes(), "JPEG");
        if (!image.isNull())
            iBackGround->SetPicture(image, FStretch);
        return;
    }
}

// ---------------------------------------------------------------------------
bool TfrMap::LayoutRight() const
{
    TMainDataModule* dm = MainDataModule;
    return dm && dm->IsRight(TMainDataModule::RightBit(rObjectLayout));
}

// The right decides which actions are visible, while edit mode decides which are enabled: starting
// is possible outside it, saving and aborting inside it.
void TfrMap::UpdateActions()
{
    const bool right = LayoutRight();
    for (QAction* a : {aObjectsLayout, ALayoutSave, aLayoutAbort})
        a->setVisible(right);
    aObjectsLayout->setEnabled(!FEditMode);
    ALayoutSave->setEnabled(FEditMode);
    aLayoutAbort->setEnabled(FEditMode);
}

void TfrMap::aObjectsLayoutExecute()
{
    TMainDataModule* dm = MainDataModule;
    if (!dm || FEditMode)
        return;
    if (dm->CheckRights(false, rObjectLayout, nullptr)) {
        // Both flags are needed for a drag. The box's event filter checks the data module's flag
        // before it forwards a press, and ControlMouseDown then checks FEditMode.
        FEditMode = true;
        dm->FMapObjectLayoutEdit = true;
    }
    // A user who is not permanent is checked out after this one check, whether the right was
    // granted or not.
    if (!dm->ActualUser.Permanent && !dm->ActualUser.UserID.isNull())
        dm->CheckOutUser();
    UpdateActions();
}

void TfrMap::ALayoutSaveExecute()
{
    // Each box is saved on its own and failures are only collected, so one bad logger does not
    // keep the others from being saved.
    QStringList failed;
    for (TfrMapObject* box : MapObjects()) {
        TqorDatalogger* logger = box->FDataLogger;
        if (!logger)
            continue;
        try {
            // Pixel geometry is converted back to stored units, the inverse of what
            // PlaceFromSettings does. A setting the logger does not have is skipped, not created.
            const std::pair<const char*, int> values[] = {{"pos_x", GetValueWithoutXRatio(box->x())},
                                                          {"pos_y", GetValueWithoutYRatio(box->y())},
                                                          {"pos_width", GetValueWithoutXRatio(box->width())},
                                                          {"pos_height", GetValueWithoutYRatio(box->height())}};
            for (const auto& [name, v] : values)
                if (TqorXMLField* f = LoggerSetting(logger, name))
                    f->SetAsString(QString::number(v));
            if (!logger->XmlFields() || !logger->XmlFields()->SaveData())
                throw EqorError(QStringLiteral("nastavení nelze zapsat"));
            logger->SaveToServer();
        } catch (const std::exception&) {
            failed << logger->FieldStr(QStringLiteral("serial_number"));
        }
    }
    if (!failed.isEmpty()) {
        // Edit mode stays, so the user can try again or discard.
        if (ShowPlain)
            ShowPlain(QStringLiteral("Rozmístění těchto HW jednotek se nepodařilo uložit: %1")
                          .arg(failed.join(QStringLiteral(", "))));
        return;
    }
    HideNodes();
    FEditMode = false;
    if (MainDataModule)
        MainDataModule->FMapObjectLayoutEdit = false;
    UpdateActions();
}

void TfrMap::aLayoutAbortExecute()
{
    // Dragging by itself changes only widget geometry, so the boxes are placed again from the
    // logger fields. With false, an error leaves this method before edit mode is ended.
    PlaceFromSettings(false);
    HideNodes();
    FEditMode = false;
    if (MainDataModule)
        MainDataModule->FMapObjectLayoutEdit = false;
    UpdateActions();
}

// Used on every resize of pMap and when a layout is aborted. With skipErrors a box that fails
// keeps its place and the rest are still handled, since the resize call comes from an event filter
// that must not throw.
void TfrMap::PlaceFromSettings(bool skipErrors)
{
    for (TfrMapObject* box : MapObjects()) {
        if (!box->FDataLogger)
            continue;
        try {
            const QRect r = MapObjectStoredRect(box->FDataLogger);
            box->setGeometry(GetValueWithXRatio(r.x()), GetValueWithYRatio(r.y()), GetValueWithXRatio(r.width()),
                             GetValueWithYRatio(r.height()));
        } catch (...) {
            if (!skipErrors)
                throw;
        }
    }
    // HideNodes leaves FCurrentNodeControl set, so the visibility of a node tells whether a
    // selection is showing. One node is enough to ask, as all eight are shown and hidden together.
    if (FCurrentNodeControl && FNodes.first()->isVisible())
        PlaceNodes(FCurrentNodeControl);
}

// ---------------------------------------------------------------------------
void TfrMap::ControlMouseDown(TfrMapObject* box, QMouseEvent* e)
{
    if (!FEditMode || !box)
        return;
    // A press both starts the drag and selects the box, which is then the one the resize nodes act
    // on.
    inReposition = true;
    oldPos = e->globalPosition().toPoint();
    FCurrentNodeControl = box;
    PlaceNodes(box);
}

// Moves a dragged box by the distance from oldPos, kept in global coordinates so that the box's
// own movement does not disturb the measurement. Left and top stop at 0; there is no limit to the
// right or below.
void TfrMap::ControlMouseMove(TfrMapObject* box, QMouseEvent* e)
{
    if (!inReposition || !box)
        return;
    box->setCursor(Qt::SizeAllCursor);
    const QPoint cursor = e->globalPosition().toPoint();
    // Boxes move on a 5-pixel grid; what is left over stays in oldPos, so
    // small movements add up. Division and remainder truncate toward zero.
    const int dx = cursor.x() - oldPos.x();
    int left = 5 * ((box->x() + dx) / 5);
    if (left < 0)
        left = 0;
    // Example: with the box at 20, oldPos 100 and the cursor at 107, dx is 7 and left becomes 25.
    // The remainder of 32 by 5 is 2, so oldPos becomes 105. When the cursor reaches 110, dx is 5
    // and the box moves on to 30.
    oldPos.setX(cursor.x() - ((left + dx) % 5));
    const int dy = cursor.y() - oldPos.y();
    int top = 5 * ((box->y() + dy) / 5);
    if (top < 0)
        top = 0;
    oldPos.setY(cursor.y() - ((top + dy) % 5));
    box->move(left, top);
    PlaceNodes(box);
}

void TfrMap::ControlMouseUp(TfrMapObject* box, QMouseEvent*)
{
    if (box)
        box->unsetCursor();
    // The nodes stay visible after the release, so the box can be resized next.
    inReposition = false;
}

void TfrMap::PlaceNodes(QWidget* box)
{
    if (!box || FNodes.size() != 8)
        return;
    FCurrentNodeControl = box;
    const QWidget* parent = box->parentWidget();
    // Box coordinates are relative to pMap and node coordinates to the map, hence the shift by the
    // parent's origin.
    const QPoint origin = parent ? parent->mapTo(this, QPoint(0, 0)) : QPoint();
    const int L = box->x(), T = box->y(), W = box->width(), H = box->height();
    // Each node straddles its edge or corner. For a box at 20, 30 of 100 by 60, node 0 lies at 15,
    // 25, node 1 at 68, 25 and node 4 at 118, 88, before the origin is added.
    const QPoint at[8] = {{L - 5, T - 5},         {L + W / 2 - 2, T - 5}, {L + W - 2, T - 5},
                          {L + W - 2, T + H / 2 - 2}, {L + W - 2, T + H - 2}, {L + W / 2 - 2, T + H - 2},
                          {L - 5, T + H - 2},         {L - 5, T + H / 2 - 2}};
    for (int i = 0; i < 8; ++i) {
        FNodes[i]->move(origin + at[i]);
        FNodes[i]->show();
        // Boxes are raised when they are added, and the nodes must stay above whatever they
        // overlap.
        FNodes[i]->raise();
    }
}

void TfrMap::HideNodes()
{
    for (QWidget* n : FNodes)
        n->hide();
}

void TfrMap::NodeMouseDown(QWidget*, QMouseEvent* e)
{
    if (!FEditMode || !FCurrentNodeControl)
        return;
    FNodePositioning = true;
    oldPos = e->globalPosition().toPoint();
}

// Resizes the selected box by setting the edges that belong to the dragged node to the cursor
// position. Unlike moving a box, this follows the cursor exactly, without the 5-pixel grid.
void TfrMap::NodeMouseMove(QWidget* node, QMouseEvent* e)
{
    QWidget* box = FCurrentNodeControl;
    if (!FNodePositioning || !box || !box->parentWidget())
        return;
    const QPoint cursor = e->globalPosition().toPoint();
    const QPoint p = box->parentWidget()->mapFromGlobal(cursor);
    // Here r and b lie one pixel past the box. QRect built from two points includes both, hence
    // the minus one below: a box at 20 with width 100 has r 120 and ends at 119. Without it the
    // box would grow with every move.
    int l = box->x(), t = box->y(), r = box->x() + box->width(), b = box->y() + box->height();
    switch (FNodes.indexOf(node)) {
    case 0:
        l = p.x();
        t = p.y();
        break;
    case 1:
        t = p.y();
        break;
    case 2:
        t = p.y();
        r = p.x();
        break;
    case 3:
        r = p.x();
        break;
    case 4:
        r = p.x();
        b = p.y();
        break;
    case 5:
        b = p.y();
        break;
    case 6:
        b = p.y();
        l = p.x();
        break;
    case 7:
        l = p.x();
        break;
    default:
        return;
    }
    // An edge dragged over the opposite one leaves the box one pixel wide.
    box->setGeometry(QRect(QPoint(l, t), QPoint(std::max(l, r - 1), std::max(t, b - 1))));
    node->move(node->pos() + (cursor - oldPos));
    oldPos = cursor;
    // All eight nodes are set again, because moving one edge also shifts the corners and midpoints
    // next to it.
    PlaceNodes(box);
}

void TfrMap::NodeMouseUp(QWidget*, QMouseEvent*) { FNodePositioning = false; }

// ---------------------------------------------------------------------------
TfrMapObject* TfrMap::AddMapObject(TqorCustomer* customer, TqorDatalogger* logger, int i, int j)
{
    auto* box = new TfrMapObject(this, customer, logger);
    box->setObjectName(QStringLiteral("MapObject%1_%2").arg(i).arg(j));
    const QRect r = MapObjectStoredRect(logger);
    box->setGeometry(GetValueWithXRatio(r.x()), GetValueWithYRatio(r.y()), GetValueWithXRatio(r.width()),
                     GetValueWithYRatio(r.height()));
    // The logger must not be null: the settings lookup above would tolerate it, but the serial
    // number is read directly.
    box->FHintText = QStringLiteral("HW jednotka: ") + logger->FieldStr(QStringLiteral("serial_number"))
                     + QStringLiteral(" (") + logger->FieldStr(QStringLiteral("ip_address")) + QStringLiteral(")");
    box->gbMapObject->setToolTip(box->FHintText);
    // New boxes come to the top, above the background and boxes added earlier.
    box->raise();
    return box;
}

void TfrMap::ClearMapObjects()
{
    // The selection is dropped before the boxes are deleted, or FCurrentNodeControl would point to
    // a freed box in the node handlers and PlaceFromSettings.
    HideNodes();
    FCurrentNodeControl = nullptr;
    qDeleteAll(MapObjects());
}

QList<TfrMapObject*> TfrMap::MapObjects() const
{
    // Asking pMap each time means a deleted box disappears from the result by itself. The list is
    // a copy, so callers may delete boxes while using it.
    return pMap->findChildren<TfrMapObject*>(QString(), Qt::FindDirectChildrenOnly);
}

// Reduces an element state to a box status: 1 stays 1, 7 to 9 give 2, 10 to 13 give 3, and all
// others, including 0 and 2 to 6, give 4.
int TfrMap::StatusOfState(int state)
{
    if (state == 1)
        return 1;
    if (state >= 7 && state <= 9)
        return 2;
    if (state >= 10 && state <= 13)
        return 3;
    return 4;
}

void TfrMap::UpdateMapObjectsStatus()
{
    for (TfrMapObject* box : MapObjects()) {
        TqorDatalogger* logger = box->FDataLogger;
        if (!logger)
            continue;
        // The highest state number among the elements decides. States 1, 8 and 3 give 8, so status
        // 2 and a yellow box; a logger without elements stays at 0 and gets status 4, orange.
        int worst = 0;
        for (TqorElement* e : logger->Elements)
            worst = std::max(worst, e->OnLineState());
        box->SetStatus(quint8(StatusOfState(worst)));
        box->SetObjectText(logger->GetUserName());
    }
}

// ---------------------------------------------------------------------------
void TfrMap::ChangeBackGround(TqorCustomer* customer)
{
    // A null customer keeps the current one and just reloads its picture.
    if (customer)
        FCustomer = customer;
    SetBackGroundImage();
}

// Sets one box from outside and returns false if this customer and logger have no box.
// UpdateMapObjectsStatus overwrites both values on its next run.
bool TfrMap::SetObjectStatus(TqorCustomer* customer, TqorDatalogger* logger, int status, const QString& text)
{
    for (TfrMapObject* box : MapObjects())
        if (box->FCustomer == customer && box->FDataLogger == logger) {
            box->SetStatus(quint8(status));
            box->SetObjectText(text);
            return true;
        }
    return false;
}

bool TfrMap::ReadVisible(TqorDatalogger* logger)
{
    try {
        const TqorXMLField* f = LoggerSetting(logger, "visible");
        return f && QorTextToBool(f->AsString()).value_or(false);
    } catch (...) {
        return false;
    }
}

void TfrMap::ApplyObjectsVisible()
{
    // Boxes without a logger have no setting to read and keep their current visibility.
    for (TfrMapObject* box : MapObjects())
        if (box->FDataLogger)
            box->setVisible(ReadVisible(box->FDataLogger));
}

// Finds the box by the two ids, stores its visibility and position, then updates the widget. False
// means that no box matched or that an exception interrupted the work.
bool TfrMap::SetObjectVisible(int customerId, int loggerId, int x, int y, bool visible)
{
    try {
        for (TfrMapObject* box : MapObjects()) {
            if (!box->FCustomer || !box->FDataLogger || box->FCustomer->ci.customer_id != customerId
                || box->FDataLogger->FieldInt(QStringLiteral("datalogger_id")) != loggerId)
                continue;
            TqorDatalogger* logger = box->FDataLogger;
            // The incoming x and y are global screen coordinates and are made relative to pMap
            // first.
            const QPoint stored = pMap->mapFromGlobal(QPoint(x, y));
            const std::pair<const char*, QString> values[] = {
                {"visible", visible ? QStringLiteral("True") : QStringLiteral("False")},
                {"pos_x", QString::number(GetValueWithoutXRatio(stored.x()))},
                {"pos_y", QString::number(GetValueWithoutYRatio(stored.y()))}};
            for (const auto& [name, v] : values)
                if (TqorXMLField* f = LoggerSetting(logger, name))
                    f->SetAsString(v);
            logger->XmlFields()->SaveData();
            logger->SaveToServer();
            box->move(GetValueWithXRatio(stored.x()), GetValueWithYRatio(stored.y()));
            box->setVisible(visible);
            return true;
        }
    } catch (...) {
    }
    return false;
}

// ---------------------------------------------------------------------------
bool TfrMap::eventFilter(QObject* o, QEvent* e)
{
    if (o == pMap) {
        if (e->type() == QEvent::Resize) {
            iBackGround->setGeometry(pMap->rect());
            // The background is pushed to the bottom so that it cannot cover the boxes.
            iBackGround->lower();
            PlaceFromSettings(true);
        } else if (e->type() == QEvent::ContextMenu) {
            // The actions are refreshed just before the menu opens, as the user's rights may have
            // changed. Without the layout right no menu appears, but the event is still consumed.
            UpdateActions();
            if (aObjectsLayout->isVisible())
                pmMap->exec(static_cast<QContextMenuEvent*>(e)->globalPos());
            return true;
        }
        return QWidget::eventFilter(o, e);
    }
    // The background covers pMap and gets its clicks, so its context menu request is handled as if
    // pMap had received it.
    if (o == iBackGround && e->type() == QEvent::ContextMenu)
        return eventFilter(pMap, e);
    auto* node = qobject_cast<QWidget*>(o);
    // Qt keeps sending moves to the pressed node until the button is released, so a resize
    // continues even when the cursor leaves the small square.
    if (node && FNodes.contains(node)) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            NodeMouseDown(node, static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseMove:
            NodeMouseMove(node, static_cast<QMouseEvent*>(e));
            return true;
        case QEvent::MouseButtonRelease:
            NodeMouseUp(node, static_cast<QMouseEvent*>(e));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(o, e);
}
