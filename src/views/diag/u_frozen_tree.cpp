/*
 * Keeps the first columns of a tree in place by laying a second tree view over the grid's left
 * edge. Both views share one model and one selection, while scrolling, expansion and column widths
 * are passed between them by signals in both directions. UpdateFrozen recomputes which columns the
 * overlay shows and where it lies, and runs after whatever may change that: a resize, a new
 * column, a model reset or a new frozen count. FSyncing marks width changes made by the class
 * itself, so that they are not answered again.
 */
#include "views/diag/u_frozen_tree.h"

#include <QFrame>
#include <QHeaderView>
#include <QScrollBar>

TFrozenColumnsTree::TFrozenColumnsTree(QWidget* parent) : QTreeWidget(parent)
{
    FFrozen = new QTreeView(this);
    FFrozen->setModel(model());
    // Must follow setModel, which gives the view a selection model of its own.
    FFrozen->setSelectionModel(selectionModel());
    FFrozen->setFocusPolicy(Qt::NoFocus);
    FFrozen->setFrameShape(QFrame::NoFrame);
    FFrozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFrozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FFrozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FFrozen->setSelectionBehavior(QAbstractItemView::SelectRows);
    FFrozen->setUniformRowHeights(true);
    FFrozen->header()->setStretchLastSection(false);
    FFrozen->header()->setSectionsMovable(false);
    // The frozen rows show the selection as the grid does, though they never
    // take the focus.
    QPalette p = FFrozen->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    FFrozen->setPalette(p);
    // The overlay and the viewport are both children of the grid, so the stacking order decides
    // that the frozen cells cover the scrolled ones.
    viewport()->stackUnder(FFrozen);
    FFrozen->hide();
    FEdge = new QFrame(this);
    FEdge->setFrameShape(QFrame::VLine);
    FEdge->setFrameShadow(QFrame::Sunken);
    FEdge->hide();

    // The two bars drive each other without looping, because setValue with an unchanged value
    // emits nothing.
    connect(FFrozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, FFrozen->verticalScrollBar(), &QScrollBar::setValue);
    // A value set while the overlay's range was still too short was clamped, so the grid's
    // position is applied again once the range changes.
    connect(FFrozen->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { FFrozen->verticalScrollBar()->setValue(verticalScrollBar()->value()); });
    // Expanding a row that is already expanded emits nothing, which ends the exchange between the
    // views.
    connect(this, &QTreeView::expanded, FFrozen, &QTreeView::expand);
    connect(this, &QTreeView::collapsed, FFrozen, &QTreeView::collapse);
    connect(FFrozen, &QTreeView::expanded, this, &QTreeView::expand);
    connect(FFrozen, &QTreeView::collapsed, this, &QTreeView::collapse);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (FSyncing || column >= FCount)
            return;
        // The flag stops the other view's sectionResized from coming back here. It must be cleared
        // before UpdateFrozen, which returns at once while it is set.
        FSyncing = true;
        FFrozen->setColumnWidth(column, size);
        FSyncing = false;
        UpdateFrozen();
    });
    connect(FFrozen->header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (FSyncing || column >= FCount)
            return;
        FSyncing = true;
        setColumnWidth(column, size);
        FSyncing = false;
        UpdateFrozen();
    });
    // The overlay shares the model, so it would show a new column until UpdateFrozen hides it
    // there.
    connect(model(), &QAbstractItemModel::columnsInserted, this, [this] { UpdateFrozen(); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { UpdateFrozen(); });
    connect(FFrozen, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (QTreeWidgetItem* it = itemFromIndex(i))
            emit itemDoubleClicked(it, i.column());
    });
}

void TFrozenColumnsTree::SetFrozenColumns(int count)
{
    FCount = std::max(0, count);
    UpdateFrozen();
}

void TFrozenColumnsTree::SetAllExpanded(bool expanded)
{
    for (QTreeView* v : {static_cast<QTreeView*>(this), FFrozen})
        expanded ? v->expandAll() : v->collapseAll();
}

int TFrozenColumnsTree::FrozenWidth() const
{
    int w = 0;
    for (int c = 0; c < FCount && c < columnCount(); ++c)
        if (!isColumnHidden(c))
            w += columnWidth(c);
    return w;
}

void TFrozenColumnsTree::UpdateFrozen()
{
    // The base class may ask for new geometry before the constructor has made the overlay, hence
    // the null test.
    if (!FFrozen || FSyncing)
        return;
    if (FCount == 0) {
        FFrozen->hide();
        FEdge->hide();
        return;
    }
    FSyncing = true;
    for (int c = 0; c < columnCount(); ++c) {
        const bool shown = c < FCount && !isColumnHidden(c);
        FFrozen->setColumnHidden(c, !shown);
        if (shown)
            FFrozen->setColumnWidth(c, columnWidth(c));
    }
    FSyncing = false;
    const int headerHeight = header()->isHidden() ? 0 : header()->height();
    FFrozen->header()->setFixedHeight(headerHeight);
    FFrozen->header()->setHidden(header()->isHidden());
    // The overlay also covers the header, so its height includes it and the rows of both views
    // line up. Its width stops at the viewport's edge: frozen columns of 80 and 120 pixels in a
    // 150-pixel viewport give 150, leaving the vertical scroll bar free.
    FFrozen->setGeometry(frameWidth(), frameWidth(), std::min(FrozenWidth(), viewport()->width()),
                         viewport()->height() + headerHeight);
    FFrozen->show();
    // Over the frozen view's last pixels, so no scrolled cell shows beside it.
    FEdge->setGeometry(FFrozen->geometry().right() - 1, FFrozen->y(), 3, FFrozen->height());
    FEdge->show();
    FEdge->raise();
    FFrozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TFrozenColumnsTree::resizeEvent(QResizeEvent* e)
{
    QTreeWidget::resizeEvent(e);
    UpdateFrozen();
}

void TFrozenColumnsTree::updateGeometries()
{
    QTreeWidget::updateGeometries();
    UpdateFrozen();
}

QModelIndex TFrozenColumnsTree::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTreeWidget::moveCursor(action, modifiers);
    // A cell reached to the left must not end up under the frozen columns.
    const int covered = FCount > 0 ? FrozenWidth() : 0;
    // A cell whose left edge is at 150 under 200 pixels of frozen columns moves the bar back by
    // 50, which puts the cell right beside them.
    if (action == MoveLeft && current.column() >= FCount && visualRect(current).left() < covered)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + visualRect(current).left() - covered);
    return current;
}

void TFrozenColumnsTree::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (FCount == 0 || !index.isValid()) {
        QTreeWidget::scrollTo(index, hint);
        return;
    }
    // A frozen cell is always in view sideways: only the rows scroll.
    const int x = horizontalScrollBar()->value();
    // The base class knows nothing of the overlay: it may scroll sideways for a frozen cell, which
    // is undone below, or count a covered cell as visible, which the last step corrects.
    QTreeWidget::scrollTo(index, hint);
    if (index.column() < FCount) {
        horizontalScrollBar()->setValue(x);
        return;
    }
    const int covered = FrozenWidth();
    if (visualRect(index).left() < covered)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + visualRect(index).left() - covered);
}
