/*
 * Lays a report out into prepared pages, in one pass or in two, the first of which only counts
 * pages. Run() starts the datasets and pages; RunDataBand() walks the rows, RenderBand() turns a
 * band's objects into items measured from the band's corner, and Place() moves them to their spot
 * on the page. These steps share the current page, the position m_y and the lower limit m_limit. A
 * band is rendered before its fit is tested, because stretched contents can make it taller.
 * Bracket expressions are split by Compile(), evaluated through ExpandText() and cached by text.
 */
#include "printing/report/u_report_engine.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>

namespace {

// A failure already carrying the template and object names.
class EqorReportFailure : public EqorReport {
public:
    using EqorReport::EqorReport;
};

// Turns a display format into a spreadsheet number format, or an empty string when the format does
// not suit the value. "%2.1f" becomes "0.0": the width 2 is skipped, the precision is 1. "%.0n"
// becomes "#,##0", as no decimals are asked for.
QString NumberFormatFor(const TqorDisplayFormat& f, const QVariant& value)
{
    if (f.kind == TqorDisplayFormat::fkNone) return QString();
    if (f.kind == TqorDisplayFormat::fkDateTime) {
        if (!IsReportDateTime(value)) return QString();
        // Excel reads "m" after an hour as minutes, like the Delphi patterns.
        QString p = f.pattern;
        p.replace(QLatin1Char('n'), QLatin1Char('m'));
        p.replace(QLatin1Char('N'), QLatin1Char('M'));
        return p;
    }
    if (!IsReportNumber(value)) return QString();
    const QString& p = f.pattern;
    const int pct = p.indexOf(QLatin1Char('%'));
    // A pattern without a percent sign is passed on unchanged, as it is not in the printf style
    // parsed below.
    if (pct < 0) return p;
    int j = pct + 1;
    while (j < p.size() && (p[j].isDigit() || p[j] == QLatin1Char('-'))) ++j;
    // -1 means that no precision was given, which differs from an explicit 0: "%n" falls back to
    // two decimals, "%.0n" has none.
    int prec = -1;
    if (j < p.size() && p[j] == QLatin1Char('.')) {
        ++j;
        prec = 0;
        while (j < p.size() && p[j].isDigit()) prec = prec * 10 + p[j++].digitValue();
    }
    const QChar conv = j < p.size() ? p[j].toLower() : QChar();
    QString fmt;
    if (conv == QLatin1Char('d')) fmt = QStringLiteral("0");
    else if (conv == QLatin1Char('f') || conv == QLatin1Char('n')) {
        const int d = prec < 0 ? 2 : prec;
        fmt = conv == QLatin1Char('n') ? QStringLiteral("#,##0") : QStringLiteral("0");
        if (d > 0) fmt += QLatin1Char('.') + QString(d, QLatin1Char('0'));
    } else {
        // Other conversions, such as "%s", have no numeric counterpart, so the value gets no
        // number format.
        return QString();
    }
    return fmt;
}

}  // namespace

// Parses what stands inside one pair of brackets: a number, a quoted text,
// dataset."field", Function(args) or a name.
class TqorExprParser {
public:
    TqorExprParser(TqorReportEngine& engine, const QString& s) : m_e(engine), m_s(s) {}

    // True when the whole text is one expression; `value` receives it.
    bool ParseAll(QVariant& value)
    {
        m_pos = 0;
        if (!Primary(value, true)) return false;
        SkipSpace();
        // Text left over means that this was no expression. "12 ks" yields 12 but stops before
        // "ks", so the result is false and Evaluate() looks the whole text up as a name.
        return m_pos == m_s.size();
    }

private:
    void SkipSpace()
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace()) ++m_pos;
    }
    // The "#" is allowed so that names like Page# can stand as function arguments.
    static bool IdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#'); }

    // Reads a quoted text starting at its opening quote; a doubled quote stands for one, so 'a''b'
    // gives a'b. m_pos moves behind the closing quote only on success and stays put when the quote
    // is never closed.
    bool Quoted(QString& out)
    {
        const QChar q = m_s[m_pos];
        int i = m_pos + 1;
        out.clear();
        while (i < m_s.size()) {
            if (m_s[i] == q) {
                if (i + 1 < m_s.size() && m_s[i + 1] == q) {
                    out += q;
                    i += 2;
                    continue;
                }
                m_pos = i + 1;
                return true;
            }
            out += m_s[i++];
        }
        return false;
    }

    // `top`: at the top level a bare name is left to the caller (it may
    // hold characters no identifier has, like "EV|0|1").
    bool Primary(QVariant& value, bool top)
    {
        SkipSpace();
        if (m_pos >= m_s.size()) return false;
        const QChar c = m_s[m_pos];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            if (!Quoted(text)) return false;
            value = text;
            return true;
        }
        // A sign starts a number only when a digit or a point follows it directly, so a lone "-"
        // is not taken for one.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && m_pos + 1 < m_s.size() &&
                            (m_s[m_pos + 1].isDigit() || m_s[m_pos + 1] == QLatin1Char('.')))) {
            int i = m_pos + 1;
            while (i < m_s.size() && (m_s[i].isDigit() || m_s[i] == QLatin1Char('.'))) ++i;
            bool ok = false;
            const QString num = m_s.mid(m_pos, i - m_pos);
            // Whole numbers are kept as integers and only those with a point become doubles. A
            // text such as "1.2.3" or an integer beyond 64 bits fails the conversion and is
            // reported as no expression.
            if (num.contains(QLatin1Char('.'))) value = num.toDouble(&ok);
            else value = num.toLongLong(&ok);
            if (!ok) return false;
            m_pos = i;
            return true;
        }
        if (!IdentChar(c)) return false;
        int i = m_pos;
        while (i < m_s.size() && IdentChar(m_s[i])) ++i;
        const QString ident = m_s.mid(m_pos, i - m_pos);
        int j = i;
        while (j < m_s.size() && m_s[j].isSpace()) ++j;
        // Spaces are allowed before the point but not after it. Without a quote behind the point
        // this is no field reference, and the identifier goes on to the tests below.
        if (j < m_s.size() && m_s[j] == QLatin1Char('.') && j + 1 < m_s.size() &&
            (m_s[j + 1] == QLatin1Char('"') || m_s[j + 1] == QLatin1Char('\''))) {
            m_pos = j + 1;
            QString field;
            if (!Quoted(field)) return false;
            TqorReportDataset* ds = m_e.m_rep.FindDataset(ident);
            // From here on the text is known to be a field reference, so a missing dataset is an
            // error and not a reason to try the text as a name.
            if (!ds) throw EqorReport(QStringLiteral("datová sada \"%1\" neexistuje").arg(ident));
            value = ds->Value(field);
            return true;
        }
        if (j < m_s.size() && m_s[j] == QLatin1Char('(')) {
            m_pos = j + 1;
            QVariantList args;
            SkipSpace();
            if (m_pos < m_s.size() && m_s[m_pos] == QLatin1Char(')')) {
                ++m_pos;
            } else {
                for (;;) {
                    QVariant a;
                    // Arguments are parsed with `top` false, so a bare name among them is resolved
                    // at once, and calls can be nested.
                    if (!Primary(a, false)) return false;
                    args << a;
                    SkipSpace();
                    if (m_pos >= m_s.size()) return false;
                    if (m_s[m_pos] == QLatin1Char(',')) {
                        ++m_pos;
                        continue;
                    }
                    if (m_s[m_pos] == QLatin1Char(')')) {
                        ++m_pos;
                        break;
                    }
                    return false;
                }
            }
            // The function is looked up after its arguments were evaluated, so an error in an
            // argument is reported before an unknown function name.
            const TqorReportFunction* f = m_e.m_rep.FindFunction(ident);
            if (!f) throw EqorReport(QStringLiteral("neznámá funkce \"%1\"").arg(ident));
            value = f->Call(args);
            return true;
        }
        if (top) return false;
        m_pos = i;
        value = m_e.ResolveName(ident);
        return true;
    }

    TqorReportEngine& m_e;
    // Only a reference is kept, so the string has to outlive the parser; Evaluate() holds it in a
    // local variable.
    const QString& m_s;
    int m_pos = 0;
};

TqorReportEngine::TqorReportEngine(TqorReport& report) : m_rep(report), m_refDevice(1, 1, QImage::Format_ARGB32)
{
    // Text is measured at 96 dots per inch: one unit, one dot.
    m_refDevice.setDotsPerMeterX(qRound(kReportUnitsPerInch / 0.0254));
    // 96 dots per inch divided by 0.0254 metres per inch is about 3779.5, which rounds to 3780
    // dots per metre.
    m_refDevice.setDotsPerMeterY(qRound(kReportUnitsPerInch / 0.0254));
    // The time is taken once, so Date and Time print the same on every page and in both passes.
    m_now = QDateTime::currentDateTime();
}

TqorReportEngine::~TqorReportEngine() = default;

// Always throws, and with the derived type by which Guard() recognises a failure that already
// names its object.
void TqorReportEngine::Fail(const QString& object, const QString& message) const
{
    throw EqorReportFailure(
        QStringLiteral("Šablona \"%1\", objekt \"%2\": %3").arg(m_rep.TemplateName(), object, message));
}

// Runs `f` and turns whatever it throws into an error naming `object`. A failure raised by an
// inner Guard() or by Fail() passes unchanged, so the name closest to the cause is the one
// reported. No value is needed after the handlers, since each of them throws.
template <class F>
auto TqorReportEngine::Guard(const QString& object, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const EqorReportFailure&) {
        throw;
    } catch (const EqorError& e) {
        Fail(object, e.Message());
    } catch (const std::exception& e) {
        Fail(object, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Fail(object, QStringLiteral("neznámá chyba"));
    }
}

std::shared_ptr<TqorPreparedReport> TqorReportEngine::Run()
{
    const int passes = (m_rep.DoublePass || m_rep.m_usesTotalPages) ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        m_finalPass = pass == passes - 1;
        m_out = std::make_shared<TqorPreparedReport>();
        m_out->ReportName = m_rep.TemplateName();
        // Both caches hold indexes into the style list of m_out, so they have to be emptied
        // together with the new output. Fonts and compiled texts do not depend on it and are kept
        // for the next pass.
        m_styleIndex.clear();
        m_textStyles.clear();
        m_bandInstance = 0;
        m_pageCount = 0;
        m_hasCur = false;
        // Every dataset starts each pass at its first row, so that bands
        // printed before their data (title, page header) read that row.
        for (TqorReportDataset* ds : m_rep.m_datasets)
            Guard(ds->UserName(), [&] { ds->First(); });
        RunPass();
        // StartPage() commits the page before it, so the last page of the pass is still open here
        // and would otherwise be lost.
        CommitPage();
        // The count of this pass is what TotalPages prints in the next one.
        m_totalPages = m_pageCount;
    }
    return m_out;
}

void TqorReportEngine::RunPass()
{
    for (const auto& page : m_rep.Pages())
        if (page->Visible) RunPage(*page);
}

void TqorReportEngine::RunPage(TqorReportPage& page)
{
    m_page = &page;
    m_pageInTemplate = 0;
    // The kept block and the column line hold positions on a particular page, so nothing of them
    // may carry over to another template page.
    m_keep = Keep{};
    m_colLine = ColumnLine{};
    StartPage(true);
    for (TqorReportBand* db : page.DataBands()) RunDataBand(*db);
    PrintBand(page.BandOfType(TqorBandType::btSummary));
    EndPage();
}

// Commits the current page, opens the next and prints the bands at its top. Afterwards m_y and
// m_contentTop stand just below these bands and m_limit at the lowest point the body may reach.
// The report title is printed only for the first sheet of a template page.
void TqorReportEngine::StartPage(bool firstOfTemplatePage)
{
    // A dataset whose end never comes would fill the memory with pages.
    if (m_pageCount >= kMaxPages)
        Fail(m_page->Name(), QStringLiteral("sestava přesáhla %1 stránek").arg(kMaxPages));
    TqorPreparedPage pp;
    pp.Size = m_page->PageSize();
    pp.Orientation = m_page->Orientation;
    const bool portrait = m_page->Orientation == TqorPageOrientation::poPortrait;
    // The paper size is stored for portrait and swapped for landscape: 210 by 297 mm becomes 297
    // by 210.
    pp.PaperWidthMm = portrait ? m_page->PaperWidth : m_page->PaperHeight;
    pp.PaperHeightMm = portrait ? m_page->PaperHeight : m_page->PaperWidth;
    // The old page has to be committed before m_curPage is overwritten; on the first page of a
    // pass this does nothing.
    CommitPage();
    m_curPage = std::move(pp);
    m_cur = &m_curPage;
    m_hasCur = true;
    ++m_pageCount;
    ++m_pageInTemplate;

    m_bodyLeft = MmToUnits(m_page->LeftMargin);
    m_bodyWidth = m_page->BodyWidth();
    m_y = MmToUnits(m_page->TopMargin);
    // The body ends at the bottom margin, or higher by the footer's template height when a visible
    // footer exists. With a page height of 1100, a margin of 40 and a footer of 30 the limit is
    // 1030.
    m_limit = m_cur->Size.height() - MmToUnits(m_page->BottomMargin);
    if (TqorReportBand* footer = m_page->BandOfType(TqorBandType::btPageFooter); footer && footer->Visible)
        m_limit -= footer->Height;

    // While this is set PrintBand() never breaks the page, since a break would call StartPage()
    // again from inside itself.
    m_inPageBand = true;
    if (firstOfTemplatePage) PrintBand(m_page->BandOfType(TqorBandType::btReportTitle), false);
    TqorReportBand* header = m_page->BandOfType(TqorBandType::btPageHeader);
    if (header && (header->PrintOnFirstPage || !firstOfTemplatePage)) PrintBand(header, false);
    PrintBand(m_page->BandOfType(TqorBandType::btColumnHeader), false);
    m_inPageBand = false;
    // The page counts as empty while m_y is here. The break tests compare with this value, so a
    // band taller than a page is printed at the top instead of asking for new pages without end.
    m_contentTop = m_y;
}

// Hands the open page over to the output. Calling it with no open page is harmless, which
// StartPage() and Run() rely on.
void TqorReportEngine::CommitPage()
{
    if (!m_hasCur) return;
    // The first of two passes only counts pages: nothing of it is kept.
    if (m_finalPass) m_out->Pages.push_back(m_curPage);
    m_curPage = TqorPreparedPage();
    m_cur = &m_curPage;
    m_hasCur = false;
}

// Prints the page footer, which is placed upwards from the bottom margin by its rendered height
// and does not move m_y. m_pageInTemplate restarts with each template page, so "first page" means
// the first sheet of that template page.
void TqorReportEngine::EndPage()
{
    TqorReportBand* footer = m_page->BandOfType(TqorBandType::btPageFooter);
    if (!footer || (!footer->PrintOnFirstPage && m_pageInTemplate == 1)) return;
    m_inPageBand = true;
    if (auto out = RenderBand(*footer))
        Place(*out, m_bodyLeft, m_cur->Size.height() - MmToUnits(m_page->BottomMargin) - out->Height);
    m_inPageBand = false;
}

// Ends the page and starts the next, carrying a kept block along where it can. If the block began
// at 900, m_y is 1000 and the new content starts at 100, the items shift by -800 and m_y becomes
// 200. Callers read m_y again afterwards, because it need not be at the content top.
void TqorReportEngine::NewPage()
{
    const int pageIndex = m_pageCount - 1;
    // A block kept together that started below the top of this page moves
    // whole to the next page (once; a block taller than a page breaks).
    if (m_keep.depth > 0 && !m_keep.moved && m_keep.page == pageIndex && m_keep.y > m_contentTop + 0.01) {
        // The block is taken off before EndPage() adds the footer, as everything from m_keep.item
        // to the end of the list is moved and the footer has to stay behind.
        std::vector<TqorPreparedItem> moved(std::make_move_iterator(m_cur->Items.begin() + m_keep.item),
                                            std::make_move_iterator(m_cur->Items.end()));
        m_cur->Items.erase(m_cur->Items.begin() + m_keep.item, m_cur->Items.end());
        // Measured now because StartPage() resets m_y.
        const double blockHeight = m_y - m_keep.y;
        EndPage();
        StartPage(false);
        const double dy = m_y - m_keep.y;
        // The start is recorded anew for the new page, behind the items its header bands have just
        // added. With `moved` set, the next overflow is an ordinary break.
        m_keep.page = m_pageCount - 1;
        m_keep.item = m_cur->Items.size();
        m_keep.y = m_y;
        m_keep.moved = true;
        for (TqorPreparedItem& it : moved) {
            it.Rect.translate(0, dy);
            it.Line.translate(0, dy);
            m_cur->Items.push_back(std::move(it));
        }
        m_y += blockHeight;
        m_colLine.top += dy;
        return;
    }
    EndPage();
    StartPage(false);
}

// Opens a block that should stay on one page. Blocks nest, but only the outermost records where it
// starts, so an inner block moves together with the outer one. Each call needs a matching
// EndKeep().
void TqorReportEngine::BeginKeep()
{
    if (m_keep.depth++ > 0) return;
    // An unfinished line of columns is closed first, so that m_y lies below it when the start of
    // the block is recorded.
    FlushColumnLine();
    m_keep.page = m_pageCount - 1;
    m_keep.item = m_cur->Items.size();
    m_keep.y = m_y;
    m_keep.moved = false;
}

void TqorReportEngine::EndKeep()
{
    if (m_keep.depth > 0) --m_keep.depth;
}

// Ends a line of columns. m_y stands still while the cells are being filled and moves here by the
// tallest one: top 300 and height 20 give 320.
void TqorReportEngine::FlushColumnLine()
{
    if (m_colLine.col == 0) return;
    m_y = m_colLine.top + m_colLine.height;
    m_colLine = ColumnLine{};
}

// Renders a band and prints it at m_y, breaking the page first when `fit` allows it. Returns false
// for a missing or hidden band, by which RunDataBand() decides whether to print the details.
bool TqorReportEngine::PrintBand(TqorReportBand* band, bool fit)
{
    if (!band) return false;
    auto out = RenderBand(*band);
    if (!out) return false;
    if (fit && !m_inPageBand) {
        // A page with nothing below its header bands is already new, so no empty page is made. The
        // 0.01 absorbs rounding in the sums of positions.
        if (out->StartNewPage && m_y > m_contentTop + 0.01) NewPage();
        // With a limit of 1000, a band of height 20 at 990 goes to the next page, while one ending
        // exactly at 1000 stays.
        if (m_y + out->Height > m_limit + 0.01 && m_y > m_contentTop + 0.01) NewPage();
    }
    Place(*out, m_bodyLeft, m_y);
    m_y += out->Height;
    return true;
}

// Moves the items from band to page coordinates and hands them to the current page, leaving `out`
// without items. All items of one printed band share an instance number.
void TqorReportEngine::Place(BandOutput& out, double x, double y)
{
    const int instance = ++m_bandInstance;
    for (TqorPreparedItem& it : out.Items) {
        it.Rect.translate(x, y);
        it.Line.translate(x, y);
        it.BandInstance = instance;
        it.BandType = out.Type;
        m_cur->Items.push_back(std::move(it));
    }
    out.Items.clear();
}

// Visibility is read after the callback, which can therefore hide a visible component or show a
// hidden one.
bool TqorReportEngine::CallBeforePrint(TqorReportComponent& c)
{
    if (m_rep.OnBeforePrint) Guard(c.Name(), [&] { m_rep.OnBeforePrint(c); });
    return c.Visible;
}

// Turns a band into items relative to its own corner, without touching the page. The result is
// empty when the band is hidden; otherwise its height includes what the contents have grown by.
std::optional<TqorReportEngine::BandOutput> TqorReportEngine::RenderBand(TqorReportBand& band)
{
    // The callback's changes last for this print of the band only.
    const TqorReportBand::TqorBandState bandState = band.SaveState();
    std::vector<std::unique_ptr<TqorReportObject>> saved;
    saved.reserve(band.Objects().size());
    // All objects are copied before the first callback, because the callback of one component may
    // change others in the band.
    for (const auto& o : band.Objects()) saved.push_back(o->Clone());
    // Puts the band and its objects back on leaving the function, also when it is left early or by
    // an exception. The objects are assigned in place, so pointers to them, such as the keys of
    // m_textStyles, stay valid.
    struct Restore {
        TqorReportBand& band;
        const TqorReportBand::TqorBandState& state;
        std::vector<std::unique_ptr<TqorReportObject>>& saved;
        ~Restore()
        {
            band.RestoreState(state);
            for (size_t i = 0; i < saved.size() && i < band.Objects().size(); ++i)
                band.Objects()[i]->Assign(*saved[i]);
        }
    } restore{band, bandState, saved};

    // The band's callback runs before those of its objects and can still influence each of them.
    // An object's callback runs just before that object is rendered, so a change to one already
    // rendered has no effect on this print.
    if (!CallBeforePrint(band)) return std::nullopt;
    BandOutput out;
    out.Height = band.Height;
    out.StartNewPage = band.StartNewPage;
    out.Type = band.BandType;
    for (size_t i = 0; i < band.Objects().size(); ++i) {
        TqorReportObject& o = *band.Objects()[i];
        if (!CallBeforePrint(o)) continue;
        const size_t first = out.Items.size();
        Guard(o.Name(), [&] {
            switch (o.ComponentKind()) {
            case TqorReportComponent::ckText: RenderText(static_cast<TqorReportText&>(o), out); break;
            case TqorReportComponent::ckPicture: RenderPicture(static_cast<TqorReportPicture&>(o), out); break;
            case TqorReportComponent::ckCrossTab: RenderCrossTab(static_cast<TqorReportCrossTab&>(o), out); break;
            case TqorReportComponent::ckLine: {
                auto& l = static_cast<TqorReportLine&>(o);
                TqorPreparedItem it;
                it.ItemKind = TqorPreparedItem::ikLine;
                it.Name = l.Name();
                it.Rect = l.Rect();
                // The line is the diagonal of the object's box, so a width of 0 gives a vertical
                // line and a height of 0 a horizontal one.
                it.Line = QLineF(l.Left, l.Top, l.Left + l.Width, l.Top + l.Height);
                it.LineWidth = l.LineWidth;
                it.Color = l.Color;
                out.Items.push_back(std::move(it));
                break;
            }
            case TqorReportComponent::ckShape: {
                auto& s = static_cast<TqorReportShape&>(o);
                TqorPreparedItem it;
                it.ItemKind = TqorPreparedItem::ikShape;
                it.Name = s.Name();
                it.Rect = s.Rect();
                it.Shape = s.Shape;
                it.LineWidth = s.LineWidth;
                it.Color = s.Color;
                it.FillColor = s.FillColor;
                out.Items.push_back(std::move(it));
                break;
            }
            default: break;
            }
        });
        // Stretched texts and cross tables make the band taller; other
        // objects keep the band's height even where they reach below it.
        const bool grows = o.ComponentKind() == TqorReportComponent::ckCrossTab ||
                           (o.ComponentKind() == TqorReportComponent::ckText && static_cast<TqorReportText&>(o).Stretch);
        // The height only ever grows: in a band of height 20, a text at 5 stretched to 40 ends at
        // 45, and so does the band.
        if (grows)
            for (size_t k = first; k < out.Items.size(); ++k) out.Height = std::max(out.Height, out.Items[k].Rect.bottom());
    }
    return out;
}

// Prints a band once per row, with its groups and details. Details are printed by calling this
// method again, so everything about the current row is local, and the shared line number is
// restored at the end.
void TqorReportEngine::RunDataBand(TqorReportBand& band)
{
    TqorReportDataset* ds = nullptr;
    if (!band.DatasetName.isEmpty()) {
        ds = m_rep.FindDataset(band.DatasetName);
        if (!ds) Fail(band.Name(), QStringLiteral("datová sada \"%1\" neexistuje").arg(band.DatasetName));
        // A detail is restarted for every row of its master, which is when a linked dataset
        // selects its rows again.
        Guard(band.Name(), [&] { ds->First(); });
    }
    const auto& headers = band.GroupHeaders();
    std::vector<QString> groupValues(headers.size());
    std::vector<bool> keepOpen(headers.size(), false);
    bool groupStarted = false;
    bool keepWithData = false;
    const int savedLine = m_line;
    int row = 0;
    // Without a dataset the band is simply repeated RowCount times.
    auto eof = [&] { return ds ? Guard(band.Name(), [&] { return ds->Eof(); }) : row >= band.RowCount; };

    while (!eof()) {
        m_line = row + 1;
        if (!headers.empty()) {
            // The conditions are expanded for every row and compared as texts, so a group changes
            // when its printed value does.
            std::vector<QString> values(headers.size());
            for (size_t i = 0; i < headers.size(); ++i)
                values[i] = Guard(headers[i]->Name(), [&] { return ExpandText(headers[i]->Condition, {}, nullptr); });
            int changed = -1;
            if (!groupStarted) {
                // The first row opens every group, from the outermost inwards.
                changed = 0;
            } else {
                for (size_t i = 0; i < headers.size(); ++i)
                    if (values[i] != groupValues[i]) {
                        // The outermost changed group decides, as a change there also ends all
                        // groups inside it. With groups region and town, a new town in the same
                        // region gives 1, so only the town's footer and header are printed.
                        changed = static_cast<int>(i);
                        break;
                    }
            }
            if (changed >= 0) {
                FlushColumnLine();
                if (groupStarted) PrintFooters(band, changed, keepOpen);
                // A group header never stays alone at the foot of a page: it
                // is kept with the group's first row.
                BeginKeep();
                keepWithData = true;
                for (size_t i = changed; i < headers.size(); ++i) {
                    // This second block stays open until PrintFooters() closes it, so it spans the
                    // whole group, while the one opened above ends with the first row.
                    if (headers[i]->KeepTogether) {
                        BeginKeep();
                        keepOpen[i] = true;
                    }
                    PrintBand(headers[i]);
                }
                groupValues = values;
                groupStarted = true;
            }
        }

        // Several columns bypass PrintBand(), because m_y may not advance until the line is
        // complete. Details are not run in this branch. Hidden rows take up no cell.
        if (band.Columns > 1) {
            const double colWidth = band.EffectiveColumnWidth(m_bodyWidth);
            if (auto out = RenderBand(band)) {
                // Page breaks are considered only before the first cell, so a line of columns is
                // not split between pages.
                if (m_colLine.col == 0) {
                    if (out->StartNewPage && m_y > m_contentTop + 0.01) NewPage();
                    if (m_y + out->Height > m_limit + 0.01 && m_y > m_contentTop + 0.01) NewPage();
                    m_colLine.top = m_y;
                    m_colLine.height = 0;
                }
                m_colLine.height = std::max(m_colLine.height, out->Height);
                // With three columns of width 200 the cells start at 0, 200 and 400 from the
                // body's left edge, and the fourth row begins a new line.
                Place(*out, m_bodyLeft + m_colLine.col * colWidth, m_colLine.top);
                if (++m_colLine.col >= band.Columns) FlushColumnLine();
            }
        } else {
            // The block covers the row and all its details, and is not opened for a band without
            // details.
            const bool keep = band.KeepTogether && !band.Details().empty();
            if (keep) BeginKeep();
            const bool printed = PrintBand(&band);
            // A hidden master row takes its details with it.
            if (printed || band.Details().empty()) {
                for (TqorReportBand* detail : band.Details()) {
                    RunDataBand(*detail);
                    m_line = row + 1;
                }
            }
            if (keep) EndKeep();
        }
        // The first row has been printed, so the group header now has company and its block can
        // end.
        if (keepWithData) {
            EndKeep();
            keepWithData = false;
        }
        ++row;
        if (ds) Guard(band.Name(), [&] { ds->Next(); });
    }
    // Closes a last line that has fewer cells than columns, so the footers start below it.
    FlushColumnLine();
    if (groupStarted) PrintFooters(band, 0, keepOpen);
    m_line = savedLine;
}

// Prints the footers from the innermost group out to `downTo` and closes the blocks their headers
// opened. It relies on footers and headers sharing indexes; a group without a footer band is
// passed over by PrintBand() but its block is still closed.
void TqorReportEngine::PrintFooters(TqorReportBand& band, int downTo, std::vector<bool>& keepOpen)
{
    const auto& footers = band.GroupFooters();
    for (int i = static_cast<int>(footers.size()) - 1; i >= downTo; --i) {
        PrintBand(footers[i]);
        if (keepOpen[i]) {
            EndKeep();
            keepOpen[i] = false;
        }
    }
}

// Returns a font with its metrics on the reference device, created once for each combination of
// attributes. The reference stays valid while the cache grows, because each entry is allocated on
// its own and owned by m_fontStore; m_fonts only points to it.
const TqorReportEngine::FontInfo& TqorReportEngine::Font(const QString& name, double size, bool bold, bool italic,
                                                          bool underline)
{
    const QString key = name + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QLatin1Char(bold ? '1' : '0') + QLatin1Char(italic ? '1' : '0') +
                        QLatin1Char(underline ? '1' : '0');
    if (FontInfo* fi = m_fonts.value(key)) return *fi;
    QFont f(name);
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    // Without hinting the widths scale with the device, so lines broken here
    // fit the same on screen, paper and PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferOutline);
    // Without kerning a line's width is the sum of its characters' widths,
    // measured once per character.
    f.setKerning(false);
    QFontMetricsF fm(f, &m_refDevice);
    auto fi = std::make_unique<FontInfo>(FontInfo{f, fm, fm.ascent(), fm.lineSpacing(), {}});
    FontInfo* raw = fi.get();
    m_fontStore.push_back(std::move(fi));
    m_fonts.insert(key, raw);
    return *raw;
}

// Finds or adds a text style and returns its index in the output's style list, so items with equal
// looks share one entry.
int TqorReportEngine::StyleIndex(const QString& fontName, double size, bool bold, bool italic, bool underline,
                                 const QColor& color, const QColor& fill, unsigned frame, double frameWidth,
                                 const QColor& frameColor, const QString& numberFormat)
{
    // The flags are packed into one number, bold and underline giving 1 + 4 = 5. A missing fill
    // adds an empty part, which keeps it apart from a black one.
    const QString key = fontName + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') +
                        QString::number(int(bold) | int(italic) << 1 | int(underline) << 2) + QLatin1Char('|') +
                        QString::number(color.rgba()) + QLatin1Char('|') +
                        (fill.isValid() ? QString::number(fill.rgba()) : QString()) + QLatin1Char('|') +
                        QString::number(frame) + QLatin1Char('|') + QString::number(frameWidth) + QLatin1Char('|') +
                        QString::number(frameColor.rgba()) + QLatin1Char('|') + numberFormat;
    const auto it = m_styleIndex.constFind(key);
    if (it != m_styleIndex.constEnd()) return it.value();
    TqorPreparedTextStyle st;
    st.Font = Font(fontName, size, bold, italic, underline).Font;
    st.Color = color;
    st.FillColor = fill;
    st.Frame = frame;
    st.FrameWidth = frameWidth;
    st.FrameColor = frameColor;
    st.Bold = bold;
    st.NumberFormat = numberFormat;
    m_out->Styles.push_back(st);
    const int idx = static_cast<int>(m_out->Styles.size()) - 1;
    m_styleIndex.insert(key, idx);
    return idx;
}

// Adds up the widths of single characters and remembers each. This is exact only because Font()
// turns kerning off.
double TqorReportEngine::FontInfo::Width(const QString& text) const
{
    double w = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Half of a surrogate pair has no width of its own, so such a text is measured as a whole.
        if (c.isSurrogate()) return Metrics.horizontalAdvance(text);
        auto it = Advances.constFind(c.unicode());
        if (it == Advances.constEnd()) it = Advances.insert(c.unicode(), Metrics.horizontalAdvance(c));
        w += it.value();
    }
    return w;
}

// Splits a text into printed lines, first at its line breaks and then, when wrapping is on, by
// width. An empty text gives no lines, but an empty paragraph within a text gives an empty line.
QVector<QString> TqorReportEngine::BreakLines(const QString& text, const FontInfo& fi, double width, bool wrap)
{
    QVector<QString> lines;
    if (text.isEmpty()) return lines;
    QString t = text;
    if (t.contains(QLatin1Char('\r'))) {
        // The pair has to be replaced before the single "\r", otherwise each Windows line break
        // would count twice.
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    const QStringList paragraphs = t.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        // Most of the layout work is spared for paragraphs that fit; the text layout is built only
        // for those that are too wide.
        if (!wrap || width <= 0 || fi.Width(para) <= width) {
            lines << para;
            continue;
        }
        QTextLayout layout(para, fi.Font, &m_refDevice);
        QTextOption opt;
        // Lines break between words where possible, and inside a word that is wider than the
        // field.
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            // Spaces at the break are dropped, so they do not shift lines that are centred or set
            // to the right.
            QString part = para.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && part.back().isSpace()) part.chop(1);
            lines << part;
        }
        layout.endLayout();
    }
    return lines;
}

// Breaks a text, places its lines and adds it as one item. The lines are measured from the field's
// own corner, so Place() has to move only the rectangle.
void TqorReportEngine::AddTextItem(BandOutput& out, const QString& name, const QRectF& rect, const QString& text,
                                   const QVariant& value, int style, const FontInfo& fi, TqorHAlign ha,
                                   TqorVAlign va, bool wordWrap, bool stretch, double gapX, double gapY)
{
    TqorPreparedItem it;
    it.ItemKind = TqorPreparedItem::ikText;
    it.Name = name;
    it.Style = style;
    it.Value = value;
    const double innerWidth = rect.width() - 2 * gapX;
    QVector<QString> lines = BreakLines(text, fi, innerWidth, wordWrap);
    const double ls = fi.LineSpacing;
    double height = rect.height();
    // Stretching never makes the field lower than it is in the template.
    if (stretch) height = std::max(height, lines.size() * ls + 2 * gapY);
    // Lines that do not fit the field are left out (the first one always
    // prints), so every output shows the same text.
    int visible = lines.size();
    if (!stretch) {
        // A height of 30 with gaps of 2 and lines of 12 gives 26.5 / 12, so two lines fit. The
        // extra 0.5 keeps a line that is too tall by a fraction.
        const int fit = static_cast<int>((height - 2 * gapY + 0.5) / ls);
        visible = std::clamp(fit, std::min<int>(1, lines.size()), static_cast<int>(lines.size()));
    }
    const double block = visible * ls;
    double top = gapY;
    // Centring uses the full height without the gaps; `top` turns negative when the one line kept
    // is taller than the field.
    if (va == TqorVAlign::vaCenter) top = (height - block) / 2;
    else if (va == TqorVAlign::vaBottom) top = height - gapY - block;
    it.Lines.reserve(visible);
    for (int i = 0; i < visible; ++i) {
        TqorPreparedTextLine line;
        line.Text = lines[i];
        double x = gapX;
        if (ha != TqorHAlign::haLeft) {
            const double w = fi.Width(lines[i]);
            x = ha == TqorHAlign::haRight ? rect.width() - gapX - w : (rect.width() - w) / 2;
        }
        line.X = static_cast<float>(x);
        // Lines are drawn from their baseline, which lies one ascent below the top of the line.
        line.Baseline = static_cast<float>(top + i * ls + fi.Ascent);
        it.Lines.push_back(std::move(line));
    }
    // Carries the stretched height, from which RenderBand() learns how far the band has to grow.
    it.Rect = QRectF(rect.left(), rect.top(), rect.width(), height);
    out.Items.push_back(std::move(it));
}

void TqorReportEngine::RenderText(TqorReportText& t, BandOutput& out)
{
    // The first of two passes only counts pages: a text that cannot
    // change its band's height is not needed there.
    if (!m_finalPass && !t.Stretch) return;
    QString text;
    QVariant value;
    // A value set directly wins over the text, and the text is expanded only when expressions are
    // allowed.
    if (t.Value.isValid()) {
        value = t.Value;
        text = FormatReportValue(t.Value, t.DisplayFormat);
    } else if (t.AllowExpressions) {
        text = ExpandText(t.Text, t.DisplayFormat, &value);
    } else {
        text = t.Text;
    }
    // Only a single value can carry a number format; text mixed with expressions leaves `value`
    // invalid.
    const QString numberFormat = value.isValid() ? NumberFormatFor(t.DisplayFormat, value) : QString();
    // The style is remembered per text object, which saves building the long key for every row. A
    // callback may change the looks for one print, so all attributes are compared before the entry
    // is used again.
    auto it = m_textStyles.find(&t);
    const bool same = it != m_textStyles.end() && it->FontName == t.FontName && it->FontSize == t.FontSize &&
                      it->Bold == t.Bold && it->Italic == t.Italic && it->Underline == t.Underline &&
                      it->Color == t.Color && it->FillColor == t.FillColor && it->FrameColor == t.FrameColor &&
                      it->Frame == t.Frame && it->FrameWidth == t.FrameWidth && it->NumberFormat == numberFormat;
    if (!same) {
        const int style = StyleIndex(t.FontName, t.FontSize, t.Bold, t.Italic, t.Underline, t.Color, t.FillColor,
                                     t.Frame, t.FrameWidth, t.FrameColor, numberFormat);
        const FontInfo* fi = &Font(t.FontName, t.FontSize, t.Bold, t.Italic, t.Underline);
        it = m_textStyles.insert(&t, TextStyleCache{t.FontName, t.FontSize, t.Bold, t.Italic, t.Underline, t.Color,
                                                    t.FillColor, t.FrameColor, t.Frame, t.FrameWidth, numberFormat,
                                                    style, fi});
    }
    AddTextItem(out, t.Name(), t.Rect(), text, value, it->Style, *it->Font, t.HAlign, t.VAlign, t.WordWrap,
                t.Stretch, t.GapX, t.GapY);
}

void TqorReportEngine::RenderPicture(TqorReportPicture& p, BandOutput& out)
{
    // A picture does not change the band's height, so the counting pass can leave it out, and its
    // paint callback runs only in the final pass.
    if (!m_finalPass) return;
    TqorPreparedItem it;
    it.Name = p.Name();
    it.Rect = p.Rect();
    it.KeepAspect = p.KeepAspect;
    it.Center = p.Center;
    it.Stretch = p.Stretch;
    // A paint callback comes first, then a vector picture, then an image; a picture with none of
    // these adds no item.
    if (p.OnPaint || !p.Vector.isNull()) {
        it.ItemKind = TqorPreparedItem::ikPicture;
        it.PictureSize = QSizeF(p.Width, p.Height);
        if (it.PictureSize.isEmpty()) return;
        if (p.OnPaint) {
            auto pic = std::make_shared<QPicture>();
            p.OnPaint(*pic, it.PictureSize);
            it.Picture = std::move(pic);
        } else {
            it.Picture = std::make_shared<QPicture>(p.Vector);
        }
    } else {
        if (p.Image.isNull()) return;
        it.ItemKind = TqorPreparedItem::ikImage;
        // The item gets an image object of its own, so restoring or changing the template object
        // later does not alter the page.
        it.Image = std::make_shared<QImage>(p.Image);
    }
    out.Items.push_back(std::move(it));
}

// Draws the table as one text item per cell: a heading line, a line for each row key and, if asked
// for, totals. With cells 18 high and three rows the totals stand at 72 and the table ends at 90,
// to which RenderBand() extends the band.
void TqorReportEngine::RenderCrossTab(TqorReportCrossTab& c, BandOutput& out)
{
    QStringList rows = c.RowKeys();
    QStringList cols = c.ColumnKeys();
    if (c.SortKeys) {
        auto less = [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; };
        std::sort(rows.begin(), rows.end(), less);
        std::sort(cols.begin(), cols.end(), less);
    }
    const FontInfo& plain = Font(c.FontName, c.FontSize, false, false, false);
    const FontInfo& bold = Font(c.FontName, c.FontSize, true, false, false);
    const int headStyle =
        StyleIndex(c.FontName, c.FontSize, true, false, false, Qt::black, QColor(235, 235, 235), fsAll, 1, Qt::black, {});
    const int textStyle = StyleIndex(c.FontName, c.FontSize, false, false, false, Qt::black, QColor(), fsAll, 1,
                                     Qt::black, {});
    auto cellText = [&](const QVariant& v) { return FormatReportValue(v, c.DisplayFormat); };
    // Adds one cell, with its position measured from the table's corner. Cells neither wrap nor
    // stretch, so the lines of the table keep equal heights.
    auto add = [&](double x, double y, double w, const QString& text, const QVariant& value, bool head,
                   TqorHAlign ha) {
        int style = head ? headStyle : textStyle;
        // The number format belongs to the style and depends on the type of the value, so numeric
        // cells may need a style other than the plain one.
        if (!head && value.isValid()) {
            const QString nf = NumberFormatFor(c.DisplayFormat, value);
            if (!nf.isEmpty())
                style = StyleIndex(c.FontName, c.FontSize, false, false, false, Qt::black, QColor(), fsAll, 1,
                                   Qt::black, nf);
        }
        AddTextItem(out, c.Name(), QRectF(c.Left + x, c.Top + y, w, c.CellHeight), text, value, style,
                    head ? bold : plain, ha, TqorVAlign::vaCenter, false, false, 2, 0);
    };
    const double h = c.CellHeight;
    double x = c.RowHeaderWidth;
    add(0, 0, c.RowHeaderWidth, c.Corner, QVariant(), true, TqorHAlign::haLeft);
    for (const QString& col : cols) {
        add(x, 0, c.CellWidth, col, QVariant(), true, TqorHAlign::haCenter);
        x += c.CellWidth;
    }
    if (c.RowTotals) add(x, 0, c.CellWidth, c.TotalCaption, QVariant(), true, TqorHAlign::haCenter);

    // Adds a cell to a total and passes over anything that is not a number. The total remains an
    // integer until a double takes part: 2 and 3 give 5, and a further 0.5 gives 5.5. Without any
    // number it stays invalid.
    auto sum = [](QVariant& acc, const QVariant& v) {
        if (!IsReportNumber(v)) return;
        if (!acc.isValid()) acc = v;
        else if (acc.typeId() != QMetaType::Double && v.typeId() != QMetaType::Double)
            acc = acc.toLongLong() + v.toLongLong();
        else acc = acc.toDouble() + v.toDouble();
    };
    std::vector<QVariant> colTotals(cols.size());
    QVariant grand;
    double y = h;
    for (const QString& row : rows) {
        add(0, y, c.RowHeaderWidth, row, QVariant(), true, TqorHAlign::haLeft);
        double cx = c.RowHeaderWidth;
        QVariant rowTotal;
        for (int i = 0; i < cols.size(); ++i) {
            const QVariant v = c.Cell(row, cols[i]);
            add(cx, y, c.CellWidth, cellText(v), v, false, IsReportNumber(v) ? TqorHAlign::haRight : TqorHAlign::haLeft);
            sum(rowTotal, v);
            sum(colTotals[i], v);
            // The grand total is summed from the cells and not from the other totals, so it does
            // not depend on which of them are shown.
            sum(grand, v);
            cx += c.CellWidth;
        }
        if (c.RowTotals) add(cx, y, c.CellWidth, cellText(rowTotal), rowTotal, false, TqorHAlign::haRight);
        y += h;
    }
    if (c.ColumnTotals) {
        add(0, y, c.RowHeaderWidth, c.TotalCaption, QVariant(), true, TqorHAlign::haLeft);
        double cx = c.RowHeaderWidth;
        for (int i = 0; i < cols.size(); ++i) {
            add(cx, y, c.CellWidth, cellText(colTotals[i]), colTotals[i], false, TqorHAlign::haRight);
            cx += c.CellWidth;
        }
        if (c.RowTotals) add(cx, y, c.CellWidth, cellText(grand), grand, false, TqorHAlign::haRight);
    }
}

// Splits a text into literals and bracket expressions, once per distinct text. The reference stays
// valid when nested expressions add entries during its use, because the hash holds shared pointers
// and not the compiled texts themselves.
const TqorReportEngine::Compiled& TqorReportEngine::Compile(const QString& text)
{
    auto found = m_compiled.constFind(text);
    if (found != m_compiled.constEnd()) return *found.value();
    auto c = std::make_shared<Compiled>();
    int pos = 0;
    int expressions = 0;
    bool onlyExpression = true;
    auto literal = [&](QStringView part) {
        if (part.isEmpty()) return;
        // Spaces around an expression do not count as text, so " [Line#] " can still yield a typed
        // value.
        if (!part.trimmed().isEmpty()) onlyExpression = false;
        if (!c->Segments.empty() && c->Segments.back().SegmentKind == Segment::skLiteral)
            c->Segments.back().A += part;
        else
            c->Segments.push_back({Segment::skLiteral, part.toString(), {}, {}});
    };
    while (pos < text.size()) {
        const int start = text.indexOf(QLatin1Char('['), pos);
        if (start < 0) {
            literal(QStringView(text).mid(pos));
            break;
        }
        literal(QStringView(text).mid(pos, start - pos));
        // The matching bracket, past nested brackets and quoted texts.
        int depth = 0, end = -1;
        QChar quote;
        for (int i = start; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (!quote.isNull()) {
                // Brackets inside quotes are passed over, so in [F('a]b')] the expression ends at
                // the last bracket.
                if (ch == quote) quote = QChar();
                continue;
            }
            if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
                if (i > start + 1) quote = ch;  // a quote right after "[" belongs to a name
                continue;
            }
            // In [[x]] the depth reaches 2 and the outer bracket ends the expression, leaving [x]
            // as its content for Evaluate().
            if (ch == QLatin1Char('[')) ++depth;
            else if (ch == QLatin1Char(']') && --depth == 0) {
                end = i;
                break;
            }
        }
        if (end < 0) {
            // An unclosed bracket is plain text.
            onlyExpression = false;
            literal(QStringView(text).mid(start));
            break;
        }
        const QString content = text.mid(start + 1, end - start - 1).trimmed();
        ++expressions;
        pos = end + 1;
        // The two common forms are resolved without the parser.
        static const QRegularExpression field(QStringLiteral(R"re(^([A-Za-z_][A-Za-z0-9_]*)\s*\.\s*"([^"]*)"$)re"));
        static const QRegularExpression plainName(QStringLiteral(R"re(^[^\[\]()'",]+$)re"));
        const auto fm = field.match(content);
        if (fm.hasMatch()) {
            // The lower-case dataset name is the key for the lookup; the last part keeps the
            // original spelling for the error message.
            c->Segments.push_back({Segment::skField, fm.captured(1).toLower(), fm.captured(2), fm.captured(1)});
        } else if (plainName.match(content).hasMatch() && !content.at(0).isDigit() &&
                   !content.startsWith(QLatin1Char('-')) && !content.startsWith(QLatin1Char('+'))) {
            c->Segments.push_back({Segment::skName, content, {}, content.toLower()});
        } else {
            // Empty brackets end up here too, as plainName needs at least one character, and
            // Evaluate() turns them into null. Contents starting with a digit or a sign are left
            // to the parser, which may find a number.
            c->Segments.push_back({Segment::skExpression, content, {}, {}});
        }
    }
    // "[a]" qualifies, while "[a] ks" and "[a][b]" do not.
    c->SingleExpression = expressions == 1 && onlyExpression;
    return *m_compiled.insert(text, std::move(c)).value();
}

// Replaces every expression in a text by its formatted value. `singleValue` receives the typed
// value when the text is nothing but one expression, and is otherwise invalid, so callers need not
// clear it themselves.
QString TqorReportEngine::ExpandText(const QString& text, const TqorDisplayFormat& format, QVariant* singleValue)
{
    if (singleValue) *singleValue = QVariant();
    if (!text.contains(QLatin1Char('['))) return text;
    const Compiled& c = Compile(text);
    QString result;
    QVariant last;
    for (const Segment& seg : c.Segments) {
        switch (seg.SegmentKind) {
        case Segment::skLiteral:
            result += seg.A;
            // Skips the formatting below the switch, which is meant for values only.
            continue;
        case Segment::skField: {
            TqorReportDataset* ds = m_rep.m_datasets.value(seg.A, nullptr);
            if (!ds) throw EqorReport(QStringLiteral("datová sada \"%1\" neexistuje").arg(seg.Lower));
            last = ds->Value(seg.B);
            break;
        }
        case Segment::skName:
            last = ResolveName(seg.A, seg.Lower);
            break;
        case Segment::skExpression:
            last = Evaluate(seg.A);
            break;
        }
        result += FormatReportValue(last, format);
    }
    if (singleValue && c.SingleExpression) *singleValue = last;
    return result;
}

QVariant TqorReportEngine::Evaluate(const QString& content)
{
    const QString s = content.trimmed();
    if (s.isEmpty()) return QVariant();
    // A nested bracket inside (e.g. "[[x]]") is expanded first.
    if (s.contains(QLatin1Char('['))) return ResolveName(ExpandText(s, {}, nullptr).trimmed());
    QVariant v;
    TqorExprParser parser(*this, s);
    if (parser.ParseAll(v)) return v;
    // Whatever the parser does not accept as a whole is tried as a name, including characters no
    // identifier may have.
    return ResolveName(s);
}

// Looks a name up among the report variables, then the system values, and last through the
// callback. A variable named "page" therefore hides the page number. `lower` has to be the
// lower-case form of `name`.
QVariant TqorReportEngine::ResolveName(const QString& name, const QString& lower)
{
    const auto var = m_rep.m_variables.constFind(lower);
    if (var != m_rep.m_variables.constEnd()) return var.value();
    if (lower == QLatin1String("page#") || lower == QLatin1String("page"))
        return m_pageCount;
    // This is the page count of the previous pass, since the current one is not finished yet.
    if (lower == QLatin1String("totalpages#") || lower == QLatin1String("totalpages")) return m_totalPages;
    if (lower == QLatin1String("date")) return m_now.date();
    if (lower == QLatin1String("time")) return m_now.time();
    if (lower == QLatin1String("line#") || lower == QLatin1String("line")) return m_line;
    if (m_rep.OnGetValue) {
        QVariant v;
        // The callback receives the name in its original spelling, and its value counts only when
        // it returns true.
        if (m_rep.OnGetValue(name, v)) return v;
    }
    // The message names no object; the Guard() around the text or group header being expanded adds
    // it.
    throw EqorReport(QStringLiteral("neznámá proměnná \"%1\"").arg(name));
}
