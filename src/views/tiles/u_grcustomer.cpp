// The customer view: tabs, tab strip, scroll areas, new-tile places and the
// flashing of a tile.
#include "views/tiles/u_grcustomer.h"

#include "views/tiles/fm_rem_setup.h"
#include "views/tiles/fm_resize_inspector.h"
#include "views/tiles/u_tile_menus.h"

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_location.h"
#include "views/common/u_view_rules.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

// The destructor of TGrCustomer clears this pointer only if it still names that view, so a view
// created in the meantime stays registered.
TGrCustomer* GrCustomer = nullptr;

// The order gives the columns of the grid tab. GridDblClick looks objects up by the text of column
// 0, so the first entry has to remain the object serial.
const RGridObjectBrowse GridObjectBrowse[6] = {
    {"ID", "object_sn"},   {"Číslo", "object_sn"},    {"Název", "name"},
    {"Celý název", "name_long"}, {"SN", "serial_number"}, {"Aktualizace", "save_datalogger"},
};

namespace {

// The built-in logo shown on the first tab when the customer asks for it.
QPixmap LogoPicture()
{
    QImage img(150, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 90, 160));
    p.drawRoundedRect(QRectF(0, 0, 150, 40), 6, 6);
    p.setPen(Qt::white);
    QFont f = TileFont(14, true);
    f.setStyleStrategy(QFont::PreferAntialias);
    p.setFont(f);
    p.drawText(QRect(0, 0, 150, 40), Qt::AlignCenter, QStringLiteral("KARSOLIT"));
    return QPixmap::fromImage(img);
}

}  // namespace

// Searches the locations in their order and returns the first match; positions without a location
// are skipped.
TqorObject* IqorGrCustomer::GetObjectBySn(const QString& sn) const
{
    for (int i = 0; i < LocationCount(); ++i)
        if (TqorLocation* l = GetLocation(i))
            if (TqorObject* o = l->Objects().GetObjectBySn(sn))
                return o;
    return nullptr;
}

// ---------------------------------------------------------------------------
TqorTabStrip::TqorTabStrip(QWidget* parent) : QWidget(parent)
{
    // The height follows from the width, because a narrower strip needs more rows of tabs; the
    // layout asks heightForWidth for it.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Added tabs start visible and kept ones retain their flag. When the current tab falls off the
// end, the last one becomes current without CurrentChanged, so the caller has to bring the page
// into line.
void TqorTabStrip::SetCount(int n)
{
    FVisible.resize(size_t(std::max(n, 0)), true);
    if (FCurrent >= n)
        FCurrent = n - 1;
    updateGeometry();
    update();
}

// Hiding does not touch FCurrent: a hidden tab can stay the current one, it just has no rectangle
// to draw or click.
void TqorTabStrip::SetTabVisible(int i, bool v)
{
    if (i < 0 || i >= Count() || FVisible[size_t(i)] == v)
        return;
    FVisible[size_t(i)] = v;
    updateGeometry();
    update();
}

// An index of -1 is accepted and means no tab. The signal comes only with a real change, so
// choosing the current tab again tells nobody.
void TqorTabStrip::SetCurrentIndex(int i)
{
    if (i == FCurrent || i < -1 || i >= Count())
        return;
    FCurrent = i;
    update();
    emit CurrentChanged(i);
}

// The place depends on the visible tabs in front of this one. With four tabs per row and tab 1
// hidden, tab 5 has slot 4 and so starts the second row. A hidden tab gives an empty rectangle,
// which TabAt cannot hit.
QRect TqorTabStrip::TabRect(int i) const
{
    if (!TabVisible(i))
        return {};
    int slot = 0;
    for (int k = 0; k < i; ++k)
        slot += FVisible[size_t(k)] ? 1 : 0;
    const int per = PerRow(width());
    return QRect((slot % per) * TabWidth, (slot / per) * TabHeight, TabWidth, TabHeight);
}

int TqorTabStrip::TabAt(const QPoint& p) const
{
    for (int i = 0; i < Count(); ++i)
        if (TabRect(i).contains(p))
            return i;
    return -1;
}

int TqorTabStrip::heightForWidth(int w) const
{
    int n = 0;
    for (bool v : FVisible)
        n += v ? 1 : 0;
    // Rounded up to whole rows: five visible tabs at four per row give (5 + 3) / 4 = 2 rows, and
    // no visible tab gives height 0.
    const int per = PerRow(w);
    return ((n + per - 1) / per) * TabHeight;
}

QSize TqorTabStrip::sizeHint() const { return QSize(TabWidth * 4, heightForWidth(std::max(width(), TabWidth * 4))); }

void TqorTabStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < Count(); ++i) {
        const QRect r = TabRect(i);
        if (r.isEmpty() || !OnDrawTab)
            continue;
        // Saved and restored around each tab, so the pen, font or clipping set by the handler does
        // not carry over to the next one.
        p.save();
        OnDrawTab(p, i, r, i == FCurrent);
        p.restore();
    }
}

void TqorTabStrip::mousePressEvent(QMouseEvent* e)
{
    const int i = TabAt(e->position().toPoint());
    if (i >= 0)
        SetCurrentIndex(i);
}

void TqorTabStrip::resizeEvent(QResizeEvent*)
{
    // A new width can change the number of rows; the layout is asked again only when the present
    // height no longer fits.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

// ---------------------------------------------------------------------------
TScrollBoxCanvas::TScrollBoxCanvas(QWidget* Owner) : QScrollArea(Owner)
{
    setFrameShape(QFrame::NoFrame);
    // The content is not stretched by the scroll area; FitContent sets its size from the tiles.
    // The grid tab turns this round and lets its table fill the view.
    setWidgetResizable(false);
    auto* content = new QWidget;
    setWidget(content);
    // The tiles sit on a transparent layer so that the background shows through.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    viewport()->installEventFilter(this);
}

TScrollBoxCanvas::~TScrollBoxCanvas() { SetBackBitmapVisible(false); }

// The new image has no size and counts as null, so paintEvent draws nothing until ShowDotGrid puts
// a picture there. Switching off releases the picture.
void TScrollBoxCanvas::SetBackBitmapVisible(bool v)
{
    if (v == FBackBitmapVisible)
        return;
    FBackBitmapVisible = v;
    FBitmap = v ? QImage(0, 0, QImage::Format_RGB32) : QImage();
}

// Makes the content large enough for the outermost tiles and at least as large as the viewport, so
// that a right click on empty space still lands on it.
void TScrollBoxCanvas::FitContent()
{
    QWidget* c = widget();
    int w = 0, h = 0;
    for (QObject* o : c->children())
        if (auto* t = qobject_cast<QWidget*>(o)) {
            // QRect::right() is the last pixel inside: a tile at x 10 with width 100 ends at 109,
            // so 115 leaves 5 pixels of room behind it.
            w = std::max(w, t->geometry().right() + 6);
            h = std::max(h, t->geometry().bottom() + 6);
        }
    const QSize want(std::max(w, viewport()->width()), std::max(h, viewport()->height()));
    if (c->size() != want)
        c->resize(want);
}

// Repeats the bitmap over the client area and shifts it with the scroll position, so the pattern
// moves together with the tiles.
void TScrollBoxCanvas::PaintBackBitmap(QPainter& p, const QImage& bitmap, const QRect& client, int hScroll,
                                       int vScroll)
{
    // An empty bitmap has to be refused before the remainders and divisions below, which would
    // divide by zero.
    const int bw = bitmap.width(), bh = bitmap.height();
    if (bw <= 0 || bh <= 0)
        return;
    p.save();
    p.setClipRect(client);
    // With a bitmap 100 wide and a scroll of 250 the first copy starts 50 to the left of the area.
    // The two extra copies cover this shift and the remainder of the division; the clipping cuts
    // off what sticks out.
    const int x0 = client.left() - (hScroll % bw), y0 = client.top() - (vScroll % bh);
    const int rows = client.height() / bh + 2, cols = client.width() / bw + 2;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            p.drawImage(x0 + c * bw, y0 + r * bh, bitmap);
    p.restore();
}

void TScrollBoxCanvas::paintEvent(QPaintEvent*)
{
    if (!FBackBitmapVisible || FBitmap.isNull())
        return;
    QPainter p(viewport());
    PaintBackBitmap(p, FBitmap, viewport()->rect(), horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// The events are watched and passed on, not consumed. A resize of the viewport fits the content
// again, because the viewport is its smallest size.
bool TScrollBoxCanvas::eventFilter(QObject* o, QEvent* e)
{
    if ((o == widget() || o == viewport()) && e->type() == QEvent::MouseButtonRelease && OnBackgroundMouseUp)
        OnBackgroundMouseUp(static_cast<QMouseEvent*>(e));
    if (o == viewport() && e->type() == QEvent::Resize)
        FitContent();
    return QScrollArea::eventFilter(o, e);
}

// ---------------------------------------------------------------------------
TGrLocation::TGrLocation(TGrCustomer* AOwner, TqorLocation* ALocation)
    : QWidget(nullptr), FLocation(ALocation), FView(AOwner)
{
    FTag = ALocation ? ALocation->LocationId() : 0;
    FCaption = ALocation ? ALocation->LocationName() : QString();
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    FSB = new TScrollBoxCanvas(this);
    FSB->setObjectName(QStringLiteral("SB%1").arg(FTag));
    lay->addWidget(FSB);
    FSB->OnBackgroundMouseUp = [this](QMouseEvent* e) {
        if (e->button() == Qt::RightButton && FView && FView->PopupLocationMenu)
            FView->PopupLocationMenu(this, e->globalPosition().toPoint());
    };
    // A grid tab shows a table in place of tiles. It needs FGrid before CreateTiles runs at the
    // end, since that call fills the table.
    if (IsGridLocation()) {
        FGrid = new QTableWidget(FSB->Content());
        FGrid->setColumnCount(6);
        QStringList headers;
        for (const auto& c : GridObjectBrowse)
            headers << QString::fromUtf8(c.caption);
        FGrid->setHorizontalHeaderLabels(headers);
        FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        FSB->setWidgetResizable(true);
        auto* gl = new QVBoxLayout(FSB->Content());
        gl->setContentsMargins(0, 0, 0, 0);
        gl->addWidget(FGrid);
        // The signal gives row then column, while GridDblClick takes column then row, so the
        // arguments are exchanged here.
        connect(FGrid, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) { GridDblClick(c, r); });
    }
    // The page is built without a parent; AddPage puts it into the stack of the view, which takes
    // it over as a child.
    if (AOwner)
        AOwner->AddPage(this);
    FMenu = new TGrLocationPopupMenu(this);
    CreateTiles();
}

TGrLocation::~TGrLocation() = default;

// An id of 0 in the view rules means that the customer has no grid tab, so a location with id 0 is
// not mistaken for one.
bool TGrLocation::IsGridLocation() const
{
    if (!FLocation)
        return false;
    const int grid = ViewRules(FLocation->ci.customer_id).GridLocationId;
    return grid != 0 && FLocation->LocationId() == grid;
}

// The tile becomes a child of the scrolled content and reports its mouse events to the view, where
// the layout editing is kept for all tabs.
TqorGrObject* TGrLocation::MakeTile(TqorObject* o)
{
    auto* t = new TqorGrObject(FSB->Content(), FLocation, o);
    if (FView) {
        TGrCustomer* v = FView;
        t->OnControlMouseDown = [v](TqorGrObject* g, QMouseEvent* e) { return v->ControlMouseDown(g, e); };
        t->OnControlMouseMove = [v](TqorGrObject* g, QMouseEvent* e) { v->ControlMouseMove(g, e); };
        t->OnControlMouseUp = [v](TqorGrObject* g, QMouseEvent* e) { return v->ControlMouseUp(g, e); };
        t->OnObjectMenu = [v](TqorGrObject* g, const QPoint& pos) {
            // Tested at the time of the call, because the constructor of the view makes the tabs
            // and tiles before it sets this handler.
            if (v->PopupObjectMenu)
                v->PopupObjectMenu(g, pos);
        };
        t->OnRemSetup = [v](TqorGrObject* g, const QString& rem) {
            if (v->ShowRemSetup)
                v->ShowRemSetup(g, rem);
        };
    }
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    t->show();
    return t;
}

// Can be called again: the old tiles are deleted before the new ones are made, so pointers to
// tiles kept elsewhere do not survive it.
void TGrLocation::CreateTiles()
{
    for (TqorGrObject* t : FGrObjects)
        delete t;
    FGrObjects.clear();
    if (IsGridLocation()) {
        updategrid();
        return;
    }
    if (!FLocation)
        return;
    FGrObjects.reserve(size_t(FLocation->Objects().Count()));
    for (const auto& o : FLocation->Objects())
        FGrObjects.push_back(MakeTile(o.get()));
    FSB->FitContent();
}

// Refreshes the existing tiles and makes no new ones. The table of a grid tab is left to
// updategrid; the caption is read again in both cases, so a renamed location shows up.
int TGrLocation::UpdateValue()
{
    if (!IsGridLocation()) {
        for (TqorGrObject* t : FGrObjects)
            t->ObjectRefresh();
        FSB->FitContent();
    }
    if (FLocation)
        FCaption = FLocation->LocationName();
    return 0;
}

void TGrLocation::updategrid()
{
    if (!FGrid || !FLocation)
        return;
    // Going through zero rows drops the old cells, so no text of an earlier object remains.
    FGrid->setRowCount(0);
    FGrid->setRowCount(FLocation->Objects().Count());
    int r = 0;
    for (const auto& o : FLocation->Objects()) {
        for (int c = 0; c < 6; ++c)
            FGrid->setItem(r, c, new QTableWidgetItem(o->FieldStr(QString::fromLatin1(GridObjectBrowse[c].field))));
        ++r;
    }
}

void TGrLocation::GridDblClick(int ACol, int ARow)
{
    if (ACol < 0 || ARow < 0 || !FGrid || !FView || !FView->Customer())
        return;
    // Any column will do for the double click, because the serial is taken from column 0 of the
    // row. SetFlashObject passes over grid tabs and looks for a real tile of the object.
    const QTableWidgetItem* it = FGrid->item(ARow, 0);
    if (!it)
        return;
    if (TqorObject* o = FView->Customer()->GetObjectBySn(it->text()))
        FView->SetFlashObject(o);
}

// Adds just the tile; the object itself is not entered into the location here. A grid tab has no
// tiles, so the call does nothing there.
void TGrLocation::AddObject(TqorObject* aQorObject)
{
    if (IsGridLocation() || !aQorObject)
        return;
    TqorGrObject* t = MakeTile(aQorObject);
    FGrObjects.push_back(t);
    t->ObjectRefresh();
    FSB->FitContent();
}

// Tries places from the top left, row by row in steps of 5, within the visible size of the tab and
// not the scrolled area. When nothing is free the default at 10, 10 is returned, and it may cover
// another tile.
TRect TGrLocation::GetPositionForNewObject(int ObjectHeight, int ObjectWidth) const
{
    const int H = ObjectHeight, W = ObjectWidth;
    // Clamped only so that the default itself cannot overflow.
    const TRect deflt{10, 10, 10 + std::min(W, QWIDGETSIZE_MAX), 10 + std::min(H, QWIDGETSIZE_MAX)};
    try {
        // A size no widget can have would also overflow the sums below.
        if (H < 1 || W < 1 || H > QWIDGETSIZE_MAX || W > QWIDGETSIZE_MAX)
            throw EqorError(QStringLiteral("neplatná velikost dlaždice %1 × %2").arg(W).arg(H));
        std::vector<QRect> tiles;
        tiles.reserve(FGrObjects.size());
        for (const TqorGrObject* t : FGrObjects)
            tiles.push_back(t->geometry());
        const int ch = height(), cw = width();
        for (int y = 0; y + H < ch; y += 5) {
            for (int x = 0; x + W < cw; x += 5) {
                // Candidate and tile as left, top, right, bottom; touching edges overlap.
                const int l = x, t = y, r = x + W + 5, b = y + H + 5;
                bool free = true;
                for (const QRect& g : tiles) {
                    const int gl = g.left(), gt = g.top(), gr = g.left() + g.width(), gb = g.top() + g.height();
                    if (std::max(l, gl) <= std::min(r, gr) && std::max(t, gt) <= std::min(b, gb)) {
                        free = false;
                        break;
                    }
                }
                if (free)
                    return TRect{x + 5, y + 5, x + 5 + W, y + 5 + H};
            }
        }
    } catch (const std::exception& e) {
        // The caller still gets a place; the reason goes to the log.
        TileLog(QStringLiteral("Místo pro nový objekt nelze najít: %1").arg(QString::fromUtf8(e.what())), ltError);
    } catch (...) {
        TileLog(QStringLiteral("Místo pro nový objekt nelze najít: neznámá chyba"), ltError);
    }
    return deflt;
}

// ---------------------------------------------------------------------------
TGrCustomer::TGrCustomer(QWidget* AOwner, IqorGrCustomer* aCustomer, QWidget* aParent)
    : QWidget(aParent ? aParent : AOwner), FCustomer(aCustomer)
{
    setObjectName(QStringLiteral("GrCustomer"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    FStrip = new TqorTabStrip(this);
    FStrip->setObjectName(QStringLiteral("TabStrip"));
    FStrip->OnDrawTab = [this](QPainter& p, int i, const QRect& r, bool active) { DrawTab(p, i, r, active); };
    FStack = new QStackedWidget(this);
    lay->addWidget(FStrip);
    lay->addWidget(FStack, 1);
    // The strip and the stack have separate indexes, so the stack is switched by widget; its order
    // does not follow a rearrangement of the tabs.
    connect(FStrip, &TqorTabStrip::CurrentChanged, this, [this](int i) {
        if (TGrLocation* l = Page(i))
            FStack->setCurrentWidget(l);
        // The handles belong to a tile of the tab in layout mode: they are
        // not left floating over another tab.
        if (RepositionMode && FCurrentNodeControl)
            SetNodesVisible(Page(i) == FLayoutTab);
    });

    FTimer = new QTimer(this);
    // Ten ticks of 300 ms make a flash last about three seconds. The ticks do nothing while no
    // tile is flashing.
    FTimer->setInterval(300);
    connect(FTimer, &QTimer::timeout, this, &TGrCustomer::FlashTimerTick);
    FTimer->start();

    // The constructor of each tab calls AddPage on this view, so the strip and the stack have to
    // exist before this loop.
    const int n = FCustomer ? FCustomer->LocationCount() : 0;
    FLocations.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        auto* l = new TGrLocation(this, FCustomer->GetLocation(i));
        l->setObjectName(QStringLiteral("loc_%1").arg(i));
        FLocations.push_back(l);
        if (i == 0 && !FCustomer->CustomerSetting(QStringLiteral("app_logo")).trimmed().isEmpty()) {
            // The logo is a child of the viewport and not of the content, so it stays in place
            // while the tiles scroll.
            Flogo = new QLabel(l->ScrollBox()->viewport());
            Flogo->setObjectName(QStringLiteral("logo"));
            Flogo->setPixmap(LogoPicture());
            Flogo->adjustSize();
            Flogo->move(0, 3);
            Flogo->show();
        }
    }
    // The context menus: one object menu for the view, a location menu per tab.
    FObjectMenu = new TGrObjectPopupMenu(this);
    PopupObjectMenu = [this](TqorGrObject* g, const QPoint& pos) {
        // The menu is shared by all tiles, so it is told which one it belongs to before it opens.
        FObjectMenu->qorGrObject = g;
        FObjectMenu->Popup(pos);
    };
    PopupLocationMenu = [](TGrLocation* l, const QPoint& pos) { l->LocationMenu()->BackgroundMouseUp(Qt::RightButton, pos); };
    // The remote set-up picker of an element panel; a text it cannot read
    // shows no picker (the reason is logged).
    ShowRemSetup = [this](TqorGrObject*, const QString& rem) {
        TfmRemSetupSelection dlg(this);
        if (dlg.InitRemSetup(rem))
            dlg.exec();
    };
    // Order and visibility are applied once all tabs exist, because both look the tabs up by their
    // ids.
    LocationRefresSetup();
    PlaceLogo();
}

TGrCustomer::~TGrCustomer()
{
    // The tabs, tiles and handles are child widgets and are deleted later by the base class. They
    // are still alive here, so the layout can be put back and the event filters removed while the
    // members of the view are valid.
    FTimer->stop();
    // A view freed in layout mode (another customer chosen) ends the mode
    // as if it were left without saving.
    if (RepositionMode)
        DiscardLayout();
    WatchNodeControl(nullptr);
    for (QWidget* n : FNodes)
        n->removeEventFilter(this);
    if (GrCustomer == this)
        GrCustomer = nullptr;
}

// FPages and FPageVisible run in parallel in the order shown, and FStrip follows them through
// SyncStrip. The first page added becomes the active one.
void TGrCustomer::AddPage(TGrLocation* l)
{
    FPages.push_back(l);
    FPageVisible.push_back(true);
    FStack->addWidget(l);
    SyncStrip();
    if (FStrip->CurrentIndex() < 0)
        SetActivePage(l);
}

void TGrCustomer::SyncStrip()
{
    // The count comes first, because the strip ignores visibility for an index it does not have
    // yet.
    FStrip->SetCount(int(FPages.size()));
    for (int i = 0; i < int(FPages.size()); ++i)
        FStrip->SetTabVisible(i, FPageVisible[size_t(i)]);
    FStrip->update();
}

TGrLocation* TGrCustomer::Page(int pageIndex) const
{
    return pageIndex >= 0 && pageIndex < int(FPages.size()) ? FPages[size_t(pageIndex)] : nullptr;
}

int TGrCustomer::PageIndexOf(const TGrLocation* l) const
{
    for (int i = 0; i < int(FPages.size()); ++i)
        if (FPages[size_t(i)] == l)
            return i;
    return -1;
}

// Moves a page together with its visibility flag and keeps the same page active. With A, B, C and
// A active, moving C to 0 gives C, A, B, and the strip goes from index 0 to 1.
void TGrCustomer::SetPageIndex(TGrLocation* l, int newIndex)
{
    const int from = PageIndexOf(l);
    if (from < 0)
        return;
    newIndex = std::clamp(newIndex, 0, int(FPages.size()) - 1);
    if (from == newIndex)
        return;
    TGrLocation* active = ActivePage();
    const bool vis = FPageVisible[size_t(from)];
    FPages.erase(FPages.begin() + from);
    FPageVisible.erase(FPageVisible.begin() + from);
    // The index is used after the page was taken out, so moving A to 2 in A, B, C first gives B, C
    // and then B, C, A.
    FPages.insert(FPages.begin() + newIndex, l);
    FPageVisible.insert(FPageVisible.begin() + newIndex, vis);
    SyncStrip();
    FStrip->SetCurrentIndex(PageIndexOf(active));
}

TGrLocation* TGrCustomer::ActivePage() const { return Page(FStrip->CurrentIndex()); }

void TGrCustomer::SetActivePage(TGrLocation* l)
{
    const int i = PageIndexOf(l);
    if (i < 0)
        return;
    FStrip->SetCurrentIndex(i);
    // The stack is set directly too, since the strip sends no signal when its index was already
    // right.
    FStack->setCurrentWidget(l);
}

// Changes the strip alone. If the hidden page is the active one it stays on view until another is
// chosen.
void TGrCustomer::SetTabVisible(TGrLocation* l, bool v)
{
    const int i = PageIndexOf(l);
    if (i < 0)
        return;
    FPageVisible[size_t(i)] = v;
    FStrip->SetTabVisible(i, v);
}

bool TGrCustomer::TabVisible(const TGrLocation* l) const
{
    const int i = PageIndexOf(l);
    return i >= 0 && FPageVisible[size_t(i)];
}

void TGrCustomer::DrawTab(QPainter& p, int TabIndex, const QRect& Rect, bool Active)
{
    TGrLocation* l = Page(TabIndex);
    if (!l)
        return;
    const quint32 c = l->Location() ? l->Location()->GUIGetColorStatus() : 0x4080FF;
    p.fillRect(Rect, BgrColor(c));
    // The active tab is marked with dots in the button colour on every second pixel, so the status
    // colour remains visible underneath. The caption is drawn last to stay readable.
    if (Active) {
        const QColor face = QApplication::palette().color(QPalette::Button);
        p.setPen(face);
        for (int x = 1; x <= (FStrip->TabWidth - 3) / 2; ++x)
            for (int y = 1; y <= (FStrip->TabHeight - 3) / 2; ++y)
                p.drawPoint(Rect.left() + 2 * x, Rect.top() + 2 * y);
    }
    p.setFont(TileFont(9, true));
    p.setPen(Qt::black);
    p.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, l->Caption());
}

void TGrCustomer::UpdateValue()
{
    for (TGrLocation* l : FLocations)
        l->UpdateValue();
    FStrip->update();
}

void TGrCustomer::LocationRefresSetup()
{
    ApplyLocationOrder();
    ApplyLocationVisibility();
}

// Puts the tabs named in the setting to the front in that order, and the others keep their order
// behind them: tabs 5, 7, 9, 12 with "12,5" become 12, 5, 7, 9. An empty setting changes nothing.
void TGrCustomer::ApplyLocationOrder()
{
    const QString order = FCustomer ? FCustomer->ClientSetting(QStringLiteral("loc_order")) : QString();
    if (order.isEmpty())
        return;
    const QStringList items = order.split(u',');
    for (int k = 1; k <= items.size(); ++k) {
        bool ok = false;
        int id = items[k - 1].trimmed().toInt(&ok);
        if (!ok)
            id = -1;
        for (TGrLocation* l : FLocations)
            if (l->Tag() == id) {
                // The target is the position in the setting, not the count of tabs found, so an
                // unknown id uses up its place: in "12,x,9" tab 9 goes to index 2.
                SetPageIndex(l, k - 1);
                break;
            }
    }
}

// Sets the flag of every tab, so one taken off the list appears again. Whole items are compared
// and "1" does not hide tab 12; an empty setting gives one empty item, which matches no id.
void TGrCustomer::ApplyLocationVisibility()
{
    const QStringList hidden = FCustomer ? FCustomer->ClientSetting(QStringLiteral("loc_non_visible")).split(u',')
                                         : QStringList();
    for (TGrLocation* l : FLocations) {
        const QString id = QString::number(l->Tag());
        bool hide = false;
        for (const QString& item : hidden)
            if (item.compare(id, Qt::CaseInsensitive) == 0)
                hide = true;
        SetTabVisible(l, !hide);
    }
}

void TGrCustomer::ShowLocation(TqorLocation* oLoc)
{
    for (TGrLocation* l : FLocations)
        if (l->Location() == oLoc) {
            SetActivePage(l);
            return;
        }
}

// The new tab enters the strip through its own constructor. FLocations keeps the order of
// creation, while FPages holds the order on screen.
void TGrCustomer::CreateNewLocation(TqorLocation* oLoc)
{
    auto* l = new TGrLocation(this, oLoc);
    l->setObjectName(QStringLiteral("loc_%1").arg(FLocations.size()));
    FLocations.push_back(l);
}

void TGrCustomer::updategrid()
{
    for (TGrLocation* l : FLocations)
        l->updategrid();
}

TqorObject* TGrCustomer::GetFlashObject() const { return FFlashObject ? FFlashObject->qorObject() : nullptr; }

// Finds the tile of the object on a tab with tiles, brings that tab to the front and starts the
// flashing. If there is no such tile, a flash already running goes on untouched.
void TGrCustomer::SetFlashObject(TqorObject* aObject)
{
    if (!aObject)
        return;
    TqorGrObject* found = nullptr;
    TGrLocation* tab = nullptr;
    for (TGrLocation* l : FLocations) {
        if (l->IsGridLocation())
            continue;
        for (TqorGrObject* t : l->GrObjects())
            if (t->qorObject() == aObject) {
                found = t;
                tab = l;
                break;
            }
        if (found)
            break;
    }
    if (!found)
        return;
    // The restart gives the new tile a full interval before its first change, and the old one is
    // put back to its normal look so that it does not stay lit.
    FTimer->stop();
    if (FFlashObject && FFlashObject != found) {
        FFlashObject->SetFlashed(false);
        FFlashObject->ObjectRefresh();
    }
    FFlashCount = 10;
    FFlashObject = found;
    SetActivePage(tab);
    FTimer->start();
}

void TGrCustomer::FlashTimerTick()
{
    if (!FFlashObject)
        return;
    TqorGrObject* t = FFlashObject;
    t->SetFlashed(!t->Flashed());
    --FFlashCount;
    // The last tick forces the normal look, because a flash restarted on the same tile may have
    // begun from the lit state and would then end in it.
    if (FFlashCount <= 0)
        t->SetFlashed(false);
    t->ObjectRefresh();
    if (FFlashCount <= 0) {
        FFlashObject = nullptr;
        FTimer->stop();
    }
}

// Keeps the logo 5 pixels from the right edge of its tab; called again after a resize because the
// position is absolute.
void TGrCustomer::PlaceLogo()
{
    if (!Flogo || !Flogo->parentWidget())
        return;
    Flogo->move(Flogo->parentWidget()->width() - Flogo->width() - 5, 3);
}

void TGrCustomer::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    PlaceLogo();
}

// ---------------------------------------------------------------------------
// Layout editing: tiles dragged on a 10-pixel grid, resized with eight
// handles on a 5-pixel grid; the places go to the objects in memory and to
// the database only when the layout is saved.

namespace {

QString TileObjectText(const TqorObject* o)
{
    return QStringLiteral("%1 (%2)").arg(o->GetUserObjectName(), o->FieldStr(QStringLiteral("object_sn")));
}

// Right and bottom are x + width and y + height, one more than QRect::right() and bottom() give; a
// tile at 10 with width 100 ends at 110.
TRect BoundsOf(const QWidget* w) { return TRect{w->x(), w->y(), w->x() + w->width(), w->y() + w->height()}; }

// Handles cannot shrink a tile below this, so it can always be grabbed again.
constexpr int kMinTileSide = 10;

}  // namespace

// Starts a drag and returns true when the press was taken for the layout; false leaves it to the
// tile. A press on a tab that is not being edited gives false.
bool TGrCustomer::ControlMouseDown(TqorGrObject* Sender, QMouseEvent* e)
{
    if (!RepositionMode || _InReposition || !Sender || !FLayoutTab)
        return false;
    // Only the tiles of the tab in layout mode are arranged; the others keep
    // their menus.
    const TqorGrObjects& tiles = FLayoutTab->GrObjects();
    if (std::find(tiles.begin(), tiles.end(), Sender) == tiles.end())
        return false;
    FMovedObject = Sender;
    _InReposition = true;
    // Above its neighbours while it is moved over them.
    Sender->raise();
    // Integer division pulls the tile onto the grid before the drag, 37 to 30 for example, so the
    // steps that follow keep it there.
    Sender->move(Sender->x() / 10 * 10, Sender->y() / 10 * 10);
    if (FResizeInspector)
        FResizeInspector->SetObject(Sender);
    _OldPos = e->globalPosition().toPoint();
    // The offset ties the press point to the view origin, so later positions express only how far
    // the mouse has travelled. _OldPos is replaced by the snapped origin afterwards; before any
    // movement the two agree and the tile does not jump.
    _CurOfs = _OldPos - ViewOrigin();
    _OldPos = SnapToGrid(ViewOrigin());
    PositionNodes(Sender);
    SetNodesVisible(true);
    return true;
}

void TGrCustomer::ControlMouseMove(TqorGrObject* Sender, QMouseEvent* e)
{
    if (!_InReposition || !Sender || !(e->buttons() & Qt::LeftButton))
        return;
    Sender->setCursor(Qt::SizeAllCursor);
    const QPoint p = SnapToGrid(e->globalPosition().toPoint() - _CurOfs);
    // Within one grid step nothing has changed, so the tile and handles are not moved again.
    if (p == _OldPos)
        return;
    // Moved by the difference of two snapped points, and held at 0 so that the tile cannot leave
    // the tab to the left or top.
    Sender->move(std::max(0, Sender->x() + p.x() - _OldPos.x()), std::max(0, Sender->y() + p.y() - _OldPos.y()));
    _OldPos = p;
    if (FResizeInspector)
        FResizeInspector->UpdatePos(Sender->x(), Sender->y(), Sender->width(), Sender->height());
    PositionNodes(Sender);
}

// Ends the drag and writes the new place into the object in memory. The result tells the tile
// whether the release belonged to a drag.
bool TGrCustomer::ControlMouseUp(TqorGrObject* Sender, QMouseEvent*)
{
    if (!_InReposition)
        return false;
    if (Sender)
        Sender->unsetCursor();
    _InReposition = false;
    if (FMovedObject)
        TakeTileBounds(FMovedObject);
    return true;
}

// Brings the object into line with the widget and redraws the tile. Then it climbs the parents to
// the scroll area, whose content may have to grow for a tile moved outwards.
void TGrCustomer::TakeTileBounds(TqorGrObject* t)
{
    if (TqorObject* o = t->qorObject())
        o->SetPosition(BoundsOf(t));
    t->Invalidate();
    t->ObjectRefresh();
    for (QWidget* p = t->parentWidget(); p; p = p->parentWidget())
        if (auto* sb = qobject_cast<TScrollBoxCanvas*>(p)) {
            sb->FitContent();
            break;
        }
}

void TGrCustomer::CreateNodes()
{
    if (!FNodes.empty())
        return;
    // The handles are numbered clockwise from the top left corner: 0, 2, 4, 6 are corners, 1, 3,
    // 5, 7 are sides. The cursors, the places in PositionNodes and the edges in NodeMouseMove all
    // rely on this numbering.
    const Qt::CursorShape cursors[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                        Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    for (int i = 0; i < 8; ++i) {
        auto* n = new QFrame(this);
        n->setObjectName(QStringLiteral("Node%1").arg(i));
        n->setFixedSize(8, 8);
        n->setAutoFillBackground(true);
        QPalette pal = n->palette();
        pal.setColor(QPalette::Window, Qt::black);
        n->setPalette(pal);
        n->setCursor(cursors[i]);
        n->hide();
        n->installEventFilter(this);
        FNodes.push_back(n);
    }
}

// Places the handles around a control and begins to watch it, but does not show them. A tile at
// 100, 50 of size 120 × 80 has handle 3 at 218, 88 in the coordinates of its parent.
void TGrCustomer::PositionNodes(QWidget* AroundControl)
{
    if (!AroundControl || !AroundControl->parentWidget())
        return;
    CreateNodes();
    FCurrentNodeControl = AroundControl;
    WatchNodeControl(AroundControl);
    const int L = AroundControl->x(), T = AroundControl->y(), W = AroundControl->width(), H = AroundControl->height();
    const QPoint at[8] = {{L - 5, T - 5},         {L + W / 2 - 2, T - 5}, {L + W - 2, T - 5},
                          {L + W - 2, T + H / 2 - 2}, {L + W - 2, T + H - 2}, {L + W / 2 - 2, T + H - 2},
                          {L - 5, T + H - 2},         {L - 5, T + H / 2 - 2}};
    const QWidget* parent = AroundControl->parentWidget();
    for (int i = 0; i < 8; ++i) {
        // The handles are children of the view and the tile lies in the scrolled content, so the
        // point is converted through screen coordinates.
        FNodes[size_t(i)]->move(mapFromGlobal(parent->mapToGlobal(at[i])));
        FNodes[size_t(i)]->raise();
    }
}

void TGrCustomer::SetNodesVisible(bool Visible)
{
    for (QWidget* n : FNodes)
        n->setVisible(Visible);
}

// One control is watched at a time. PositionNodes calls this on every step of a drag, so the same
// control returns at once; null just ends the watching.
void TGrCustomer::WatchNodeControl(QWidget* c)
{
    if (FWatched == c)
        return;
    if (FWatched) {
        FWatched->removeEventFilter(this);
        if (FWatched->parentWidget())
            FWatched->parentWidget()->removeEventFilter(this);
    }
    FWatched = c;
    if (c) {
        // The handles follow the control when the tile list moves or sizes
        // it and when its tab scrolls.
        c->installEventFilter(this);
        if (c->parentWidget())
            c->parentWidget()->installEventFilter(this);
    }
}

void TGrCustomer::NodeMouseDown(QWidget*, QMouseEvent* e)
{
    FNodePositioning = true;
    _OldPos = e->globalPosition().toPoint();
}

void TGrCustomer::NodeMouseMove(QWidget* Sender, QMouseEvent* e)
{
    QWidget* c = FCurrentNodeControl;
    if (!FNodePositioning || !c || !c->parentWidget())
        return;
    const auto it = std::find(FNodes.begin(), FNodes.end(), Sender);
    if (it == FNodes.end())
        return;
    const int node = int(it - FNodes.begin());
    // The pointer position is used directly in the parent's coordinates and cut to steps of 5, 137
    // to 135 for example, so the edge lands under the mouse.
    const QPoint pt = c->parentWidget()->mapFromGlobal(e->globalPosition().toPoint());
    const int x = pt.x() / 5 * 5, y = pt.y() / 5 * 5;
    int L = c->x(), T = c->y(), R = c->x() + c->width(), B = c->y() + c->height();
    // A corner handle sets two of these flags and a side handle one; the edges that are not
    // flagged stay where they are.
    const bool left = node == 0 || node == 6 || node == 7, right = node == 2 || node == 3 || node == 4;
    const bool top = node == 0 || node == 1 || node == 2, bottom = node == 4 || node == 5 || node == 6;
    if (left)
        L = std::min(x, R - kMinTileSide);
    if (right)
        R = std::max(x, L + kMinTileSide);
    if (top)
        T = std::min(y, B - kMinTileSide);
    if (bottom)
        B = std::max(y, T + kMinTileSide);
    c->setGeometry(L, T, R - L, B - T);
    if (auto* t = qobject_cast<TqorGrObject*>(c))
        t->ObjectRefresh();
    if (FResizeInspector)
        FResizeInspector->UpdatePos(L, T, R - L, B - T);
    _OldPos = e->globalPosition().toPoint();
    PositionNodes(c);
}

// The object takes the new size only on release; during the drag just the widget changes.
void TGrCustomer::NodeMouseUp(QWidget*, QMouseEvent*)
{
    if (!FNodePositioning)
        return;
    FNodePositioning = false;
    if (FMovedObject)
        TakeTileBounds(FMovedObject);
}

// Mouse events of the handles are used up here. Moves and resizes of the watched tile or its
// parent are merely observed and reach their receiver as usual; they shift the handles only while
// these are on view.
bool TGrCustomer::eventFilter(QObject* o, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(o);
    if (w && std::find(FNodes.begin(), FNodes.end(), w) != FNodes.end()) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: NodeMouseDown(w, static_cast<QMouseEvent*>(e)); return true;
        case QEvent::MouseMove: NodeMouseMove(w, static_cast<QMouseEvent*>(e)); return true;
        case QEvent::MouseButtonRelease: NodeMouseUp(w, static_cast<QMouseEvent*>(e)); return true;
        default: break;
        }
    } else if (w && FWatched && (w == FWatched || w == FWatched->parentWidget())
               && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
        if (!FNodes.empty() && FNodes.front()->isVisible())
            PositionNodes(FWatched);
    }
    return QWidget::eventFilter(o, e);
}

// Draws a dot every 10 pixels into the background picture of the tab. The background is switched
// on first, and without a picture there is nothing to fill, just a repaint.
void TGrCustomer::ShowDotGrid(TGrLocation* l, bool visible)
{
    if (!l)
        return;
    TScrollBoxCanvas* sb = l->ScrollBox();
    sb->SetBackBitmapVisible(visible);
    if (QImage* b = sb->FNHBitmap()) {
        // Whole steps of 10, so the grid stays even where the copies meet.
        const int w = (sb->width() + 9) / 10 * 10, h = (sb->height() + 9) / 10 * 10;
        *b = QImage(std::max(w, 10), std::max(h, 10), QImage::Format_RGB32);
        b->fill(sb->viewport()->palette().color(QPalette::Window));
        for (int i = 0; i <= w / 10; ++i)
            for (int j = 0; j <= h / 10; ++j)
                if (b->valid(10 * i, 10 * j))
                    b->setPixel(10 * i, 10 * j, qRgb(0, 0, 0));
    }
    sb->viewport()->update();
}

// One tab can be edited at a time, and a grid tab is refused because it has no tiles.
void TGrCustomer::StartLayoutEdit(TGrLocation* l)
{
    if (!l || RepositionMode || l->IsGridLocation())
        return;
    RepositionMode = true;
    FLayoutTab = l;
    if (MainDataModule)
        MainDataModule->FObjectLayoutEdit = true;
    // The places at the start are kept in memory, tile by tile, so that DiscardLayout can give
    // them back to the objects.
    FLayoutStart.clear();
    for (TqorGrObject* t : l->GrObjects())
        if (t->qorObject())
            FLayoutStart.emplace_back(t, t->qorObject()->Position());
    FResizeInspector = new TfmResizeInspector(MainDataModule, this);
    FResizeInspector->FillObjects(l);
    // The width is needed for the move below, so the size is settled first.
    FResizeInspector->adjustSize();
    // Beside the tiles rather than over the middle of the window.
    const QRect win = window()->geometry();
    FResizeInspector->move(std::max(win.left(), win.right() - FResizeInspector->width() - 20), win.top() + 60);
    FResizeInspector->show();
    ShowDotGrid(l, true);
}

// Common end for saving and discarding. FLayoutTab is cleared only after its dots are gone, and
// the start places are dropped, so callers take what they need from both beforehand.
void TGrCustomer::EndLayoutMode()
{
    RepositionMode = false;
    _InReposition = false;
    FNodePositioning = false;
    if (MainDataModule)
        MainDataModule->FObjectLayoutEdit = false;
    delete FResizeInspector;
    ShowDotGrid(FLayoutTab, false);
    SetNodesVisible(false);
    FLayoutTab = nullptr;
    FLayoutStart.clear();
}

bool TGrCustomer::SaveLayout()
{
    // Kept in a local, because EndLayoutMode clears FLayoutTab before the tiles are gone through.
    TGrLocation* l = FLayoutTab;
    if (!RepositionMode || !l)
        return false;
    // The mode ends before the saving, so it is over whether or not the saving succeeds.
    EndLayoutMode();
    QStringList unsaved;
    QString error;
    for (TqorGrObject* t : l->GrObjects()) {
        TqorObject* o = t->qorObject();
        if (!o)
            continue;
        // After the first failure no further object is sent, just listed. If the second of three
        // tiles fails, the first is saved and the message names the second and third.
        if (!error.isEmpty()) {
            unsaved << TileObjectText(o);
            continue;
        }
        o->SetPosition(BoundsOf(t));
        try {
            o->SaveToServer();
        } catch (const std::exception& e) {
            const auto* q = dynamic_cast<const EqorError*>(&e);
            error = q ? q->Message() : QString::fromUtf8(e.what());
            // A text that is not empty is the mark of failure here; an exception without a message
            // would otherwise pass for success.
            if (error.isEmpty())
                error = QStringLiteral("neznámá chyba");
            unsaved << TileObjectText(o);
        }
    }
    TMainDataModule* dm = MainDataModule;
    if (error.isEmpty()) {
        if (dm && dm->ShowPlainMessage)
            dm->ShowPlainMessage(QString::fromUtf8(" Nová pozice objektů byla uložena "));
        return true;
    }
    const QString text = QStringLiteral("Novou pozici nelze uložit (%1). Neuloženy zůstaly objekty: %2")
                             .arg(error, unsaved.join(QStringLiteral(", ")));
    TileLog(text, ltError);
    if (dm && dm->ShowMessage)
        dm->ShowMessage(text, mdtError, TMessageButtons{mbtOK}, mbtOK);
    return false;
}

// Restores the places of the objects first, because EndLayoutMode empties the list they come from.
// Without a layout in progress it does nothing.
void TGrCustomer::DiscardLayout()
{
    if (!RepositionMode)
        return;
    // The database keeps the old places, and so must the objects: a later
    // save of an object for another reason would write the discarded ones.
    for (const auto& [tile, rect] : FLayoutStart)
        if (tile && tile->qorObject())
            tile->qorObject()->SetPosition(rect);
    EndLayoutMode();
}
