#pragma once
// The grids of the object editor's "Meze" page: the limits of the elements
// bound to an object's object elements, and the object's extended
// parameters. Both keep the edits to themselves until the save applies them
// to the model, so a closed editor leaves nothing unsaved in the shared
// model (and the tiles never show limits nobody saved).

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <array>
#include <vector>

class TqorElement;
class TqorObject;
class TqorObjectElement;
class TqorXMLField;

// Role of the element order number (the order-colour triangle).
inline constexpr int OrderNumberRole = Qt::UserRole + 1;

class TObjectElementLimitsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        lcName,
        lcCrashMin,
        lcCrashMinDelay,
        lcAlarmMin,
        lcAlarmMinDelay,
        lcAlarmMax,
        lcAlarmMaxDelay,
        lcCrashMax,
        lcCrashMaxDelay,
        lcUnit,
        lcState,
        lcCustCalibration,
        lcOrder,  // hidden
        lcCount
    };

    explicit TObjectElementLimitsModel(TqorObject* object, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetEditable(bool v);
    // Reads every row again from the model (edits are dropped).
    void Reload();
    // Reads the rows again in the object's current order, keeping the
    // edits of the rows that are still there (another page changed the
    // object elements).
    void Refresh();
    // Writes the edited cells of the row into its element and object
    // element settings (nothing is saved).
    void Apply(int row);
    bool Changed() const;
    TqorObjectElement* ObjectElement(int row) const { return FRows.at(size_t(row)).oe; }
    int RowOf(const TqorObjectElement* oe) const;
    // Delay indexes of the row's element as the grid holds them.
    int AlarmDelay(int row) const { return FRows.at(size_t(row)).delay[1]; }
    int CrashDelay(int row) const { return FRows.at(size_t(row)).delay[0]; }

    static QString BandOf(int column);
    static QString DelayText(int index);
    static const QStringList& StateTexts();
    static const QStringList& LevelTexts();
    // A typed limit ("-12,5") as stored ("-12.5"); nullopt-like empty
    // return with ok false for text the pattern refuses.
    static QString TypedToStored(const QString& typed, bool& ok);
    static QString StoredToTyped(const QString& stored);
    // The cell text of a stored limit for a unit: empty beyond 1000.
    static QString ValueText(const QString& stored, int unitShow);
    static bool IsValueColumn(int c) { return c == lcCrashMin || c == lcAlarmMin || c == lcAlarmMax || c == lcCrashMax; }
    static bool IsDelayColumn(int c)
    {
        return c == lcCrashMinDelay || c == lcAlarmMinDelay || c == lcAlarmMaxDelay || c == lcCrashMaxDelay;
    }
    static bool IsCrashColumn(int c)
    {
        return c == lcCrashMin || c == lcCrashMinDelay || c == lcCrashMax || c == lcCrashMaxDelay;
    }
    // Whether the row's value, delay and calibration cells take edits.
    bool LimitsEditable(int row) const;
    int ShowType(int row) const;

private:
    struct Row {
        TqorObjectElement* oe = nullptr;
        TqorElement* el = nullptr;
        QString name;
        std::array<QString, 4> value;  // crash_min, alarm_min, alarm_max, crash_max
        std::array<int, 4> delay{};    // crash_min, alarm_min, alarm_max, crash_max
        int unitShow = 0;
        int active = 0;
        QString custCalibration;
        QSet<QString> changed;  // keys written by Apply
    };
    Row Read(TqorObjectElement* oe) const;

    TqorObject* FObject = nullptr;
    std::vector<Row> FRows;
    bool FEditable = false;
};

// The extended parameters: one row per child of the object's `ext_values`.
class TExtValuesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { evName, evValue, evUnits, evDescription, evCount };
    explicit TExtValuesModel(TqorObject* object, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void SetEditable(bool v);
    void Reload();
    // The child of the row and the value the grid holds for it.
    TqorXMLField* Child(int row) const { return FRows.at(size_t(row)).child; }
    QString GridValue(int row) const { return FRows.at(size_t(row)).value; }

private:
    struct Row {
        TqorXMLField* child = nullptr;
        QString value;
    };
    TqorObject* FObject = nullptr;
    std::vector<Row> FRows;
    bool FEditable = false;
};

// Paints a cell's background (the alternate one on odd rows), a small
// triangle in the colour of the row's element order number and the text
// 10 pixels right of it; nothing for a row without an order number. Shared
// by the limits, service and plan grids.
class TOrderColorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Editors of the limits grid: value cells with the limit pattern (the level
// list for show type 17), delay, unit and state lists.
class TLimitsDelegate : public TOrderColorDelegate {
    Q_OBJECT
public:
    using TOrderColorDelegate::TOrderColorDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// A header with a band caption ("Minima", "Maxima", "Prvek") over its
// sections.
class TBandedHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TBandedHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
