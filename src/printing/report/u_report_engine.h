#pragma once
// Lays a report's template out into prepared pages (internal to the report
// engine; callers use TqorReport::PrepareReport).

#include "printing/report/u_report.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>

#include <memory>
#include <optional>
#include <vector>

class TqorReportEngine {
public:
    static constexpr int kMaxPages = 100000;

    explicit TqorReportEngine(TqorReport& report);
    ~TqorReportEngine();
    std::shared_ptr<TqorPreparedReport> Run();

    // Bracket expressions of a text, for tests and callers that need the
    // same evaluation outside a print: values from the report's variables,
    // datasets, functions and get-value callback.
    QString ExpandText(const QString& text, const TqorDisplayFormat& format, QVariant* singleValue);

private:
    struct FontInfo {
        QFont Font;
        QFontMetricsF Metrics;
        double Ascent;
        double LineSpacing;
        mutable QHash<char16_t, double> Advances;  // kerning is off: a width is the sum of these
        double Width(const QString& text) const;
    };
    // What a text field printed with last time, so the style of the next
    // print is found without building its key.
    struct TextStyleCache {
        QString FontName;
        double FontSize;
        bool Bold, Italic, Underline;
        QColor Color, FillColor, FrameColor;
        unsigned Frame;
        double FrameWidth;
        QString NumberFormat;
        int Style;
        const FontInfo* Font;
    };
    // A text split into literal parts and bracket expressions, parsed once.
    struct Segment {
        enum Kind { skLiteral, skField, skName, skExpression } SegmentKind;
        QString A;       // literal text, dataset name (lower case), name, or expression
        QString B;       // field name
        QString Lower;   // the name in lower case
    };
    struct Compiled {
        std::vector<Segment> Segments;
        bool SingleExpression = false;  // one expression and nothing but blanks around it
    };
    struct BandOutput {
        std::vector<TqorPreparedItem> Items;  // relative to the band's origin
        double Height = 0;
        bool StartNewPage = false;
        TqorBandType Type = TqorBandType::btMasterData;
    };

    void RunPass();
    void RunPage(TqorReportPage& page);
    void StartPage(bool firstOfTemplatePage);
    void EndPage();
    // Hands the page being laid out to the prepared report.
    void CommitPage();
    void NewPage();
    void RunDataBand(TqorReportBand& band);
    void PrintFooters(TqorReportBand& band, int downTo, std::vector<bool>& keepOpen);
    // Renders and places a band at the cursor, moving to a new page when it
    // does not fit (fit = true). Returns false when the band is hidden.
    bool PrintBand(TqorReportBand* band, bool fit = true);
    std::optional<BandOutput> RenderBand(TqorReportBand& band);
    void Place(BandOutput& out, double x, double y);
    void BeginKeep();
    void EndKeep();
    void FlushColumnLine();

    void RenderText(TqorReportText& t, BandOutput& out);
    void RenderPicture(TqorReportPicture& p, BandOutput& out);
    void RenderCrossTab(TqorReportCrossTab& c, BandOutput& out);
    void AddTextItem(BandOutput& out, const QString& name, const QRectF& rect, const QString& text,
                     const QVariant& value, int style, const FontInfo& fi, TqorHAlign ha, TqorVAlign va,
                     bool wordWrap, bool stretch, double gapX, double gapY);

    int StyleIndex(const QString& fontName, double size, bool bold, bool italic, bool underline,
                   const QColor& color, const QColor& fill, unsigned frame, double frameWidth,
                   const QColor& frameColor, const QString& numberFormat);
    const FontInfo& Font(const QString& name, double size, bool bold, bool italic, bool underline);
    QVector<QString> BreakLines(const QString& text, const FontInfo& fi, double width, bool wrap);

    const Compiled& Compile(const QString& text);
    QVariant Evaluate(const QString& content);
    QVariant ResolveName(const QString& name, const QString& lower);
    QVariant ResolveName(const QString& name) { return ResolveName(name, name.toLower()); }
    bool CallBeforePrint(TqorReportComponent& c);

    [[noreturn]] void Fail(const QString& object, const QString& message) const;
    template <class F>
    auto Guard(const QString& object, F&& f) -> decltype(f());

    friend class TqorExprParser;

    TqorReport& m_rep;
    std::shared_ptr<TqorPreparedReport> m_out;
    QHash<QString, int> m_styleIndex;
    QHash<const TqorReportText*, TextStyleCache> m_textStyles;
    QHash<QString, std::shared_ptr<Compiled>> m_compiled;
    QHash<QString, FontInfo*> m_fonts;
    std::vector<std::unique_ptr<FontInfo>> m_fontStore;
    QImage m_refDevice;
    QDateTime m_now;
    int m_totalPages = 0;
    bool m_finalPass = true;

    TqorReportPage* m_page = nullptr;
    TqorPreparedPage m_curPage;  // the page being laid out, not yet handed over
    TqorPreparedPage* m_cur = &m_curPage;
    bool m_hasCur = false;
    int m_pageCount = 0;  // pages started in this pass
    int m_pageInTemplate = 0;
    double m_y = 0;
    double m_contentTop = 0;
    double m_limit = 0;
    double m_bodyLeft = 0;
    double m_bodyWidth = 0;
    int m_bandInstance = 0;
    int m_line = 0;
    bool m_inPageBand = false;

    struct Keep {
        int depth = 0;
        int page = 0;
        size_t item = 0;
        double y = 0;
        bool moved = false;
    } m_keep;

    struct ColumnLine {
        int col = 0;
        double top = 0;
        double height = 0;
    } m_colLine;
};
