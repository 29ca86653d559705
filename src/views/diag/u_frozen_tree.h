#pragma once
// A tree grid whose first columns stay in place while the others scroll
// sideways. A second view over the same model and selection lies over the
// grid's left edge and shows only those columns; its rows follow the grid's
// vertical scrolling, expansion and column widths, and a double click on it
// counts as one on the grid.

#include <QTreeWidget>

class QFrame;

class TFrozenColumnsTree : public QTreeWidget {
public:
    explicit TFrozenColumnsTree(QWidget* parent = nullptr);

    // Columns kept in place (0: none, the grid scrolls whole).
    void SetFrozenColumns(int count);
    int FrozenColumns() const { return FCount; }
    // Every row expanded or collapsed in both views (Qt's expandAll and
    // collapseAll tell no one).
    void SetAllExpanded(bool expanded);
    // The view over the frozen columns.
    QTreeView* FrozenView() const { return FFrozen; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    int FrozenWidth() const;
    void UpdateFrozen();

    QTreeView* FFrozen = nullptr;
    QFrame* FEdge = nullptr;  // the line where the scrolled columns pass under
    int FCount = 0;
    bool FSyncing = false;
};
