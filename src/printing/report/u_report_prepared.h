#pragma once
// A prepared report: its pages as lists of placed items in units (96 per
// inch), independent of the template that produced them. Painting goes
// through one routine for the preview, the printer, PDF and images, so
// every output shows the same lines of text at the same places.

#include "printing/report/u_report_types.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPicture>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QByteArray>
#include <QVector>

#include <cstddef>
#include <memory>
#include <vector>

class QPainter;

struct TqorPreparedTextStyle {
    QFont Font;          // point size as designed
    QColor Color;
    QColor FillColor;    // invalid = none
    unsigned Frame = fsNone;
    double FrameWidth = 1;
    QColor FrameColor;
    bool Bold = false;
    QString NumberFormat;  // the display format as a spreadsheet number format, or empty
};

struct TqorPreparedTextLine {
    QString Text;
    float X = 0;         // start, relative to the item
    float Baseline = 0;  // relative to the item
};

struct TqorPreparedItem {
    enum Kind : quint8 { ikText, ikImage, ikPicture, ikLine, ikShape };
    Kind ItemKind = ikText;
    TqorBandType BandType = TqorBandType::btMasterData;
    int BandInstance = 0;  // the same for all items of one print of a band
    QRectF Rect;           // on the page
    QString Name;          // the template object's name

    // text
    int Style = -1;
    QVector<TqorPreparedTextLine> Lines;
    QVariant Value;        // the value when the text is a single expression

    // pictures
    std::shared_ptr<const QImage> Image;
    std::shared_ptr<const QPicture> Picture;
    QSizeF PictureSize;    // size the vector drawing was painted at
    bool KeepAspect = true;
    bool Center = true;
    bool Stretch = true;

    // lines and shapes
    QLineF Line;
    double LineWidth = 1;
    QColor Color;
    QColor FillColor;
    TqorShapeKind Shape = TqorShapeKind::skRectangle;

    QString Text() const;  // the lines joined by "\n"
};

// What a page is without its items: enough to lay pages out side by side
// or to set a printer's page, without unpacking the page.
struct TqorPreparedPageInfo {
    QSizeF Size;  // units
    TqorPageOrientation Orientation = TqorPageOrientation::poPortrait;
    double PaperWidthMm = 210, PaperHeightMm = 297;  // as printed
};

struct TqorPreparedPage : TqorPreparedPageInfo {
    std::vector<TqorPreparedItem> Items;
};

// The pages of a prepared report, each packed into one block of bytes as it
// is added and unpacked when it is read. A year of readings makes tens of
// thousands of pages of millions of items; unpacked they would take several
// times the memory of the data they show. Pictures and images are shared,
// not copied, and the names of template objects are kept once.
class TqorPreparedPages {
public:
    TqorPreparedPages();
    ~TqorPreparedPages();
    TqorPreparedPages(TqorPreparedPages&&) noexcept;
    TqorPreparedPages& operator=(TqorPreparedPages&&) noexcept;

    size_t size() const { return m_pages.size(); }
    bool empty() const { return m_pages.empty(); }
    void push_back(const TqorPreparedPage& page);
    // The page unpacked (a copy: changing it changes nothing stored).
    TqorPreparedPage operator[](size_t index) const;
    const TqorPreparedPageInfo& Info(size_t index) const { return m_pages[index].Info; }
    // The packed size of every page together, in bytes.
    qint64 PackedBytes() const;

    class const_iterator {
    public:
        using value_type = TqorPreparedPage;
        using difference_type = std::ptrdiff_t;
        const_iterator(const TqorPreparedPages* pages, size_t index) : m_p(pages), m_i(index) {}
        TqorPreparedPage operator*() const { return (*m_p)[m_i]; }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const TqorPreparedPages* m_p;
        size_t m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_pages.size()}; }

private:
    struct Stored {
        TqorPreparedPageInfo Info;
        QByteArray Data;
        int ItemCount = 0;
    };
    struct Shared;
    std::vector<Stored> m_pages;
    std::unique_ptr<Shared> m_shared;
};

// One found text: page and item.
struct TqorFoundText {
    int Page = -1;
    int Item = -1;
};

class TqorPreparedReport {
public:
    TqorPreparedPages Pages;
    std::vector<TqorPreparedTextStyle> Styles;
    QString ReportName;

    int PageCount() const { return static_cast<int>(Pages.size()); }

    // Paints page `index` with its top-left corner at the painter's origin,
    // one unit being `scale` device pixels.
    void PaintPage(QPainter& painter, int index, double scale) const;

    // The next item after `from` (page and item) whose text contains
    // `text` without regard to case; Page = -1 when there is none.
    TqorFoundText Find(const QString& text, TqorFoundText from = {}) const;

    // Every text of the pages in order, one line per text line.
    QString AllText() const;
};
