/*
 * Shows the validation dataset as a table without copying it: each cell is read from the dataset
 * when a view asks, and the dataset's signals reset the model. Column 0 is the time, and column c
 * above it is sensor c - 1, read from the field "p" plus that number. Which sensors are hidden is
 * asked through FInvisible while the header is drawn, so whoever changes that text must call
 * HeaderChanged. ValHeaderGlyphSensor turns a header position back into a sensor number.
 */
#pragma once
// The grid of validation rows: "Datum" and one column per sensor, headed by
// the sensor's digit with its visibility glyph, bold in the sensor's colour.

#include "core/db/u_dataset.h"
#include "lab/u_validation_data.h"
#include "views/chart/u_element_colors.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

#include <functional>


class TValDataModel : public QAbstractTableModel {
public:
    TValDataModel(TqorDataSet* ds, QString timeField, std::function<QString()> invisible, QObject* parent)
        : QAbstractTableModel(parent), FDs(ds), FTimeField(std::move(timeField)), FInvisible(std::move(invisible))
    {
        // The dataset's two signals bracket its reset, so views let go of their indexes before the
        // rows change.
        connect(ds, &TqorDataSet::DataAboutToReset, this, [this] { beginResetModel(); });
        connect(ds, &TqorDataSet::DataReset, this, [this] { endResetModel(); });
        connect(ds, &TqorDataSet::RowChanged, this, [this] {
            beginResetModel();
            endResetModel();
        });
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A dataset reading its rows on demand is not made to read them here.
        return parent.isValid() || !FDs->Active() || !FDs->Fetched() ? 0 : FDs->RecordCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1 + kValSensors; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const int row = FDs->VisibleRowIndex(index.row());
        const int col = FDs->FieldIndex(index.column() == 0 ? FTimeField
                                                            : QStringLiteral("p%1").arg(index.column() - 1));
        // A row or field that the dataset does not have leaves the cell empty.
        if (row < 0 || col < 0)
            return {};
        const QVariant v = FDs->RowValue(row, col);
        if (v.isNull())
            return {};
        if (index.column() == 0)
            return ValDateTimeText(v.toDateTime());
        return ValFloatText(v.toDouble(), u',');
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal)
            return QAbstractTableModel::headerData(section, o, role);
        if (section == 0)
            return role == Qt::DisplayRole ? QVariant(QStringLiteral("Datum")) : QVariant();
        const int i = section - 1;
        switch (role) {
        case Qt::DisplayRole:
            return ValSensorDigit(i);
        case Qt::DecorationRole:
            // A ticked box means visible, hence the negation.
            return Glyph(!ValSensorHidden(FInvisible(), i));
        case Qt::FontRole: {
            QFont f;
            f.setBold(true);
            return f;
        }
        case Qt::ForegroundRole:
            return ElementOrderColor(i + 1);
        default:
            return {};
        }
    }
    // Covers sections 1 to kValSensors; the date column has no glyph to refresh.
    void HeaderChanged() { Q_EMIT headerDataChanged(Qt::Horizontal, 1, kValSensors); }
    static QPixmap Glyph(bool checked)
    {
        QPixmap pm(14, 14);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        QStyleOptionButton opt;
        opt.rect = QRect(0, 0, 14, 14);
        opt.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
        return pm;
    }

private:
    // Not owned, and read on nearly every call, so the dataset must outlive the use of the model.
    TqorDataSet* FDs;
    QString FTimeField;
    std::function<QString()> FInvisible;
};


#include <QHeaderView>

// The sensor whose visibility glyph lies under pos in the grid's header
// (the glyph stands at the section's left end); -1 elsewhere.
inline int ValHeaderGlyphSensor(QHeaderView* header, const QPoint& pos)
{
    // Past the last column this is -1, which the test below rejects together with the date column.
    const int section = header->logicalIndexAt(pos);
    if (section < 1 || section > kValSensors)
        return -1;
    // The glyph is 14 wide and a margin counts with it: in a section starting at 100, x = 119
    // still hits and 120 does not.
    return pos.x() - header->sectionViewportPosition(section) < 20 ? section - 1 : -1;
}
