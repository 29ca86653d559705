#pragma once
// The components of a loaded template: pages, bands and the objects on the
// bands (text fields, pictures, lines, shapes, cross tables). Every
// component has a name that is unique in its report; callers find them with
// TqorReport::FindObject and change them before or while the report is
// prepared.

#include "printing/report/u_report_format.h"
#include "printing/report/u_report_types.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPicture>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TqorReport;
class TqorReportBand;
class TqorReportPage;
class QPaintDevice;

class TqorReportComponent {
public:
    enum Kind { ckPage, ckBand, ckText, ckPicture, ckLine, ckShape, ckCrossTab };

    virtual ~TqorReportComponent() = default;
    Kind ComponentKind() const { return m_kind; }
    const QString& Name() const { return m_name; }
    TqorReport* Report() const { return m_report; }
    bool IsObject() const { return m_kind >= ckText; }

    bool Visible = true;

protected:
    TqorReportComponent(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}
    TqorReportComponent(const TqorReportComponent&) = default;
    TqorReportComponent& operator=(const TqorReportComponent&) = default;

private:
    friend class TqorReport;
    friend class TqorReportBand;
    friend class TqorReportPage;
    friend class TqorTemplateReader;
    Kind m_kind;
    QString m_name;
    TqorReport* m_report = nullptr;  // not owned
};

// An object placed on a band; position and size in units relative to the
// band (and to the column, in a band with several columns).
class TqorReportObject : public TqorReportComponent {
public:
    double Left = 0, Top = 0, Width = 0, Height = 0;

    QRectF Rect() const { return QRectF(Left, Top, Width, Height); }
    void SetBounds(double left, double top, double width, double height)
    {
        Left = left;
        Top = top;
        Width = width;
        Height = height;
    }
    TqorReportBand* Band() const { return m_band; }

    virtual std::unique_ptr<TqorReportObject> Clone() const = 0;
    // Copies every property of `other`, which is of the same kind.
    virtual void Assign(const TqorReportObject& other) = 0;

protected:
    using TqorReportComponent::TqorReportComponent;
    TqorReportObject(const TqorReportObject&) = default;
    TqorReportObject& operator=(const TqorReportObject&) = default;

private:
    friend class TqorReportBand;
    TqorReportBand* m_band = nullptr;  // not owned
};

// A text field. Text may hold bracket expressions ("[name]",
// "[dataset."field"]", "[Page#] / [TotalPages#]", "[Func(1, 'a')]").
class TqorReportText : public TqorReportObject {
public:
    explicit TqorReportText(QString name) : TqorReportObject(ckText, std::move(name)) {}

    QString Text;
    // When valid, printed (with the display format) instead of Text; set it
    // in the before-print callback to give a field a typed value.
    QVariant Value;
    QString FontName = QStringLiteral("Arial");
    double FontSize = 10;  // points
    bool Bold = false, Italic = false, Underline = false;
    QColor Color = Qt::black;
    QColor FillColor;  // invalid = transparent
    TqorHAlign HAlign = TqorHAlign::haLeft;
    TqorVAlign VAlign = TqorVAlign::vaTop;
    bool WordWrap = true;
    unsigned Frame = fsNone;
    double FrameWidth = 1;
    QColor FrameColor = Qt::black;
    bool Stretch = false;           // grows downwards to fit its text
    bool AllowExpressions = true;   // false prints brackets as they are
    TqorDisplayFormat DisplayFormat;
    double GapX = 2, GapY = 1;      // inner padding

    std::unique_ptr<TqorReportObject> Clone() const override { return std::make_unique<TqorReportText>(*this); }
    void Assign(const TqorReportObject& other) override { *this = static_cast<const TqorReportText&>(other); }
};

// Paints a vector drawing (a chart) of `size` units onto `device` (a
// QPicture); the callee opens and closes its own painter on it, so a
// charting library that needs its own painter class can draw directly.
using TqorPicturePaint = std::function<void(QPaintDevice& device, const QSizeF& size)>;

class TqorReportPicture : public TqorReportObject {
public:
    explicit TqorReportPicture(QString name) : TqorReportObject(ckPicture, std::move(name)) {}

    QImage Image;          // bitmap or JPEG
    QPicture Vector;       // a recorded vector drawing, used when not null
    TqorPicturePaint OnPaint;  // called when the picture prints; wins over both
    bool Stretch = true;   // scale to the object's size
    bool KeepAspect = true;
    bool Center = true;

    // Loads PNG, JPEG or BMP bytes; false when they are not a picture.
    bool LoadImage(const QByteArray& bytes);

    std::unique_ptr<TqorReportObject> Clone() const override { return std::make_unique<TqorReportPicture>(*this); }
    void Assign(const TqorReportObject& other) override { *this = static_cast<const TqorReportPicture&>(other); }
};

// A line from (Left, Top) to (Left + Width, Top + Height).
class TqorReportLine : public TqorReportObject {
public:
    explicit TqorReportLine(QString name) : TqorReportObject(ckLine, std::move(name)) {}
    double LineWidth = 1;
    QColor Color = Qt::black;

    std::unique_ptr<TqorReportObject> Clone() const override { return std::make_unique<TqorReportLine>(*this); }
    void Assign(const TqorReportObject& other) override { *this = static_cast<const TqorReportLine&>(other); }
};

class TqorReportShape : public TqorReportObject {
public:
    explicit TqorReportShape(QString name) : TqorReportObject(ckShape, std::move(name)) {}
    TqorShapeKind Shape = TqorShapeKind::skRectangle;
    double LineWidth = 1;
    QColor Color = Qt::black;
    QColor FillColor;  // invalid = no fill

    std::unique_ptr<TqorReportObject> Clone() const override { return std::make_unique<TqorReportShape>(*this); }
    void Assign(const TqorReportObject& other) override { *this = static_cast<const TqorReportShape&>(other); }
};

// A cross table: values added by row and column key, summed when numeric,
// printed as a grid with the row keys on the left and the column keys on
// top. Its size follows its content; the band grows to hold it.
class TqorReportCrossTab : public TqorReportObject {
public:
    explicit TqorReportCrossTab(QString name) : TqorReportObject(ckCrossTab, std::move(name)) {}

    double RowHeaderWidth = 120;
    double CellWidth = 60;
    double CellHeight = 18;
    QString FontName = QStringLiteral("Arial");
    double FontSize = 8;
    QString Corner;                      // text of the top-left cell
    bool RowTotals = false;              // a last column with each row's total
    bool ColumnTotals = false;           // a last row with each column's total
    QString TotalCaption = QStringLiteral("Celkem");
    bool SortKeys = false;               // keys sorted instead of in order of arrival
    TqorDisplayFormat DisplayFormat;

    void Clear();
    void AddValue(const QString& rowKey, const QString& columnKey, const QVariant& value);
    const QStringList& RowKeys() const { return m_rows; }
    const QStringList& ColumnKeys() const { return m_columns; }
    QVariant Cell(const QString& rowKey, const QString& columnKey) const;

    std::unique_ptr<TqorReportObject> Clone() const override { return std::make_unique<TqorReportCrossTab>(*this); }
    void Assign(const TqorReportObject& other) override { *this = static_cast<const TqorReportCrossTab&>(other); }

private:
    QStringList m_rows;
    QStringList m_columns;
    QHash<QString, QVariant> m_cells;  // row + '\x1f' + column
};

class TqorReportBand : public TqorReportComponent {
public:
    TqorReportBand(TqorBandType type, QString name) : TqorReportComponent(ckBand, std::move(name)), BandType(type) {}

    const TqorBandType BandType;
    double Height = 20;
    double Width = 0;       // 0 = the page body's width
    QString DatasetName;    // data bands: the dataset walked
    int RowCount = 1;       // data bands without a dataset print this many rows
    int Columns = 1;        // data bands: rows printed across, then down
    double ColumnWidth = 0; // 0 = band width / Columns
    bool KeepTogether = false;  // a data row with its details (or a group) is not split over pages
    bool StartNewPage = false;  // printed at the top of a page
    bool PrintOnFirstPage = true;  // page header and page footer
    QString Condition;      // group header: the expression whose change starts a group

    bool IsDataBand() const
    {
        return BandType == TqorBandType::btMasterData || BandType == TqorBandType::btDetailData;
    }
    double EffectiveColumnWidth(double bodyWidth) const;

    const std::vector<std::unique_ptr<TqorReportObject>>& Objects() const { return m_objects; }
    // Adds an object; the name must be unique in the report (throws
    // EqorReport otherwise); an empty name gets a unique one.
    TqorReportText* AddText(const QString& name = QString());
    TqorReportObject* AddObject(std::unique_ptr<TqorReportObject> object);

    // Data bands: detail bands walked for each row, group headers (outer
    // first) and their footers (same order as the headers).
    const std::vector<TqorReportBand*>& Details() const { return m_details; }
    const std::vector<TqorReportBand*>& GroupHeaders() const { return m_groupHeaders; }
    const std::vector<TqorReportBand*>& GroupFooters() const { return m_groupFooters; }
    TqorReportBand* ParentBand() const { return m_parent; }
    TqorReportPage* Page() const { return m_page; }

    // Saved and restored around each print of the band, so that changes the
    // before-print callback makes last for that print only.
    struct TqorBandState {
        double Height, Width;
        bool Visible, KeepTogether, StartNewPage;
        int Columns;
        double ColumnWidth;
    };
    TqorBandState SaveState() const;
    void RestoreState(const TqorBandState& state);

private:
    friend class TqorReport;
    friend class TqorReportPage;
    friend class TqorTemplateReader;
    std::vector<std::unique_ptr<TqorReportObject>> m_objects;
    std::vector<TqorReportBand*> m_details;       // owned by the page
    std::vector<TqorReportBand*> m_groupHeaders;  // owned by the page
    std::vector<TqorReportBand*> m_groupFooters;  // owned by the page; may hold nullptr
    TqorReportBand* m_parent = nullptr;
    TqorReportPage* m_page = nullptr;
};

class TqorReportPage : public TqorReportComponent {
public:
    explicit TqorReportPage(QString name) : TqorReportComponent(ckPage, std::move(name)) {}

    // Paper in millimetres, given upright; Orientation turns it.
    QString PaperName = QStringLiteral("A4");
    double PaperWidth = 210, PaperHeight = 297;
    TqorPageOrientation Orientation = TqorPageOrientation::poPortrait;
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;

    // Sets PaperWidth/PaperHeight from a name (A3, A4, A5, B5, Letter,
    // Legal); false for an unknown name.
    bool SetPaper(const QString& name);
    void SetOrientation(TqorPageOrientation orientation) { Orientation = orientation; }
    // Sizes as printed (orientation applied), in units.
    QSizeF PageSize() const;
    double BodyWidth() const;
    double BodyHeight() const;

    const std::vector<std::unique_ptr<TqorReportBand>>& Bands() const { return m_bands; }
    // The top-level data bands in template order.
    const std::vector<TqorReportBand*>& DataBands() const { return m_dataBands; }
    TqorReportBand* BandOfType(TqorBandType type) const;

private:
    friend class TqorReport;
    friend class TqorTemplateReader;
    std::vector<std::unique_ptr<TqorReportBand>> m_bands;  // every band of the page
    std::vector<TqorReportBand*> m_dataBands;
};
