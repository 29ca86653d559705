#pragma once
// A grid column that shows a push button in every row (its text is the
// cell's text) and reports the row of a click.

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <functional>

class TButtonColumnDelegate : public QStyledItemDelegate {
public:
    TButtonColumnDelegate(QObject* parent, std::function<void(int row)> clicked)
        : QStyledItemDelegate(parent), FClicked(std::move(clicked))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionButton b;
        b.rect = option.rect.adjusted(2, 1, -2, -1);
        b.text = index.data().toString();
        b.state = QStyle::State_Raised;
        if (option.state & QStyle::State_Enabled)
            b.state |= QStyle::State_Enabled;
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &b, painter, w);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (FClicked)
                FClicked(index.row());
            return true;
        }
        // The press is taken too, so the click does not start an edit.
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }

private:
    std::function<void(int row)> FClicked;
};
