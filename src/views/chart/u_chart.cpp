/*
 * Draws the measured values of several elements over one shared time axis, together with alarm
 * limit lines, a strip of object states, service marks and a cross-hair. Initialize stores the
 * elements and settings and calls Prepare without data. Prepare drops the old series, limits, bars
 * and marks, places the axes, creates one series per element and, given data, fills them.
 * ShowState and PrepareService then add rectangles on a hidden information axis, so they have to
 * run again after each Prepare. The value axes sit in band rectangles laid over the main plot and
 * stay from one Prepare to the next. Zooming and scrolling switch an axis from automatic to manual
 * range.
 */
#include "views/chart/u_chart.h"

#include "core/base/u_exception.h"
#include "core/util/constants.h"
#include "core/util/qor_utils.h"
#include "core/util/u_general_utils.h"
#include "views/chart/u_element_colors.h"

#include <QLocale>
#include <QMouseEvent>

#include <algorithm>
#include <limits>

namespace {

// Service-data variables the chart draws as marks.
constexpr int kIdCooling = 28673;
constexpr int kIdHeating = 28674;
constexpr int kIdMainSwitch = 28679;  // operating mode
constexpr int kIdStartup = 28681;

// Show types of the hidden element and of the information axis.
constexpr int kShowTypeHidden = 65;
// Lies below 16, so the tests that pick out digital axes (show type 16 and up) pass over the
// information axis.
constexpr int kShowTypeInfo = -1;

// An empty text, a fraction such as "2.5" or any other text that is not a whole number gives def;
// spaces around the number do no harm.
int TextToIntDef(const QString& text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

// Settings numbers are written in the workstation's number format; a text
// with a dot reads as well.
double TextToFloatDef(const QString& text, double def)
{
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale().toDouble(t, &ok);
    if (!ok)
        v = QLocale::c().toDouble(t, &ok);
    // QLocale also reads texts such as "inf" and "nan" as numbers; neither can serve as the end of
    // an axis range, so they give def too.
    return ok && std::isfinite(v) ? v : def;
}

// A mode outside 0 to 2 gets an empty label. TqorRectPlot::draw then fills the rectangle but
// leaves out both its frame and its text.
QString ModeLabel(int mode)
{
    switch (mode) {
    case 0: return QStringLiteral("Vyp.");
    case 1: return QStringLiteral("Akt.");
    case 2: return QStringLiteral("Pas.");
    default: return QString();
    }
}

// Tick labels of a right-hand analog axis. The digital bands lie over the
// lower part of that axis (their states are labelled inside the plot); a
// number of the analog axis level with a band would stand right beside the
// band's "0" and "1", so it is left out there. Worked out in percent of the
// plot height, so the answer does not depend on a layout pass done later.
class TqorRightAnalogTicker : public QCPAxisTicker {
public:
    TqorRightAnalogTicker(const TqorChart* chart, const TQorAxis* axis) : FChart(chart), FAxis(axis) {}

protected:
    // Only the number is left out; the tick mark itself stays on the axis.
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override
    {
        if (FChart && FAxis && InDigitalBand(tick))
            return QString();
        return QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision);
    }

private:
    // Positions count in percent from the top of the plot, as in ApplyAxisLayout, so a value is
    // measured down from the upper end of the range. Example: range 0 to 100 on an axis from 0 to
    // 90, tick 10: the share is 0.9 and the place 81, which falls in a digital band from 80 to 90,
    // so the number is hidden.
    bool InDigitalBand(double tick) const
    {
        const QCPRange r = FAxis->range();
        if (r.size() <= 0)
            return false;
        double share = (r.upper - tick) / r.size();
        if (FAxis->rangeReversed())
            share = 1 - share;
        const double at = FAxis->StartPosition + (FAxis->EndPosition - FAxis->StartPosition) * share;
        // Half a label's height of room above and below a band.
        const int h = FChart->PlotRect() ? FChart->PlotRect()->height() : 0;
        // Seven pixels expressed in percent of the plot height: 2 percent at a height of 350.
        // Until the plot has a height, 1 percent is used, which also avoids a division by zero.
        const double pad = h > 0 ? 700.0 / h : 1.0;
        for (const TQorAxis* d : FChart->Axes())
            if (d->ShowType() >= 16 && d->OtherSide() && d->visible() && at >= d->StartPosition - pad
                && at <= d->EndPosition + pad)
                return true;
        return false;
    }

    // Guarded pointers, which become null when the chart or the axis is destroyed; getTickLabel
    // then returns the plain label.
    QPointer<const TqorChart> FChart;
    QPointer<const TQorAxis> FAxis;
};

}  // namespace

// ---------------------------------------------------------------- TQorAxis

TQorAxis::TQorAxis(QCPAxisRect* rect, AxisType type, int showType, int oeid)
    : QCPAxis(rect, type), FShowType(showType), FOEID(oeid)
{
}

// Analog elements (show type below 16) share one axis per show type, whatever their OEID. From 16
// up, a positive aOEID must match as well, so two digital elements of the same show type get an
// axis each. The first match wins; null tells Prepare to create the axis.
TQorAxis* TqorAxes::getByShowTypeOEid(int aShowType, int aOEID) const
{
    for (TQorAxis* a : *this) {
        if (a->ShowType() != aShowType)
            continue;
        if (aOEID > 0 && aShowType >= 16 && a->OEID() != aOEID)
            continue;
        return a;
    }
    return nullptr;
}

// ---------------------------------------------------------------- TqorSerie

TqorSerie::TqorSerie(QCPAxis* keyAxis, QCPAxis* valueAxis, int showType)
    : QCPGraph(keyAxis, valueAxis), FShowType(showType)
{
    setAdaptiveSampling(true);
}

// Works out the value range once, while the points are set, so that scaling the axis need not scan
// them again. NaN values stay in the data, where they break the line, but do not count in the
// range. Points changed directly through data() would leave this stored range out of date.
void TqorSerie::SetPoints(const QVector<QCPGraphData>& points, bool sorted)
{
    FHasValueRange = false;
    FValueRange = QCPRange();
    for (const QCPGraphData& p : points) {
        if (std::isnan(p.value))
            continue;
        if (!FHasValueRange) {
            FValueRange = QCPRange(p.value, p.value);
            FHasValueRange = true;
        } else {
            FValueRange.expand(p.value);
        }
    }
    // With sorted true the container takes the order as given without checking it, so the keys
    // must really ascend; with false it sorts them by key itself.
    data()->set(points, sorted);
}

QCPRange TqorSerie::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain, const QCPRange& inKeyRange) const
{
    // The stored range answers only the unrestricted question, which is the one
    // ApplyAutomaticRanges asks. A sign or key restriction needs the points themselves and goes to
    // QCPGraph.
    if (inSignDomain == QCP::sdBoth && inKeyRange == QCPRange()) {
        foundRange = FHasValueRange;
        return FValueRange;
    }
    return QCPGraph::getValueRange(foundRange, inSignDomain, inKeyRange);
}

// Dense series are drawn as an envelope; when DrawEnvelope declines, it has painted nothing yet,
// so QCPGraph can draw the whole line.
void TqorSerie::draw(QCPPainter* painter)
{
    if (!DrawEnvelope(painter))
        QCPGraph::draw(painter);
}

// Reduces the visible points to one summary per pixel column: a translucent stroke from minimum to
// maximum, with a line through the mean values on top. Short peaks stay visible this way, however
// many points share a pixel. Returns false before touching the painter if the series does not suit
// this.
bool TqorSerie::DrawEnvelope(QCPPainter* painter)
{
    QCPAxis* k = mKeyAxis.data();
    QCPAxis* v = mValueAxis.data();
    // Show types above 15 are drawn as steps, where a mean between two states would have no
    // meaning. The columns are counted along x, so the time axis must be horizontal.
    if (!k || !v || FShowType > 15 || lineStyle() != lsLine || k->orientation() != Qt::Horizontal || mDataContainer->isEmpty())
        return false;
    QCPGraphDataContainer::const_iterator begin, end;
    getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
    // Takes the smaller of the two pixel ends, so the left edge is right for a reversed time axis
    // as well.
    const int left = int(std::floor(std::min(k->coordToPixel(k->range().lower), k->coordToPixel(k->range().upper))));
    const int width = k->axisRect()->width() + 2;
    if (width <= 0)  // a chart not laid out yet has no columns
        return false;
    // With fewer than EnvelopeDensity points per column on average, the ordinary line is drawn
    // instead.
    if (end - begin < qsizetype(width) * EnvelopeDensity)
        return false;

    // Per pixel column: minimum, maximum, sum and count of the values; a
    // NULL value (NaN) breaks the band and the line.
    struct Column {
        double Min = 0, Max = 0, Sum = 0;
        int Count = 0;
        bool Gap = false;
    };
    // The spare columns take points just outside the plot. getVisibleDataBounds also returns the
    // neighbours beyond each edge, and these may lie far away; the index check in the loop drops
    // those.
    std::vector<Column> cols(size_t(width) + 2);
    for (auto it = begin; it != end; ++it) {
        // Shifted by one column, so a point slightly left of the edge still has a place; the
        // drawing loop below takes the shift back.
        const int x = int(k->coordToPixel(it->key)) - left + 1;
        if (x < 0 || x >= int(cols.size()))
            continue;
        Column& c = cols[size_t(x)];
        // The column is only marked: it may also hold real values before or after the NULL, and
        // these still count.
        if (std::isnan(it->value)) {
            c.Gap = true;
            continue;
        }
        if (c.Count == 0)
            c.Min = c.Max = it->value;
        c.Min = std::min(c.Min, it->value);
        c.Max = std::max(c.Max, it->value);
        c.Sum += it->value;
        ++c.Count;
    }
    applyDefaultAntialiasingHint(painter);
    QColor fill = mPen.color();
    fill.setAlpha(60);
    // Runs of columns with values, each drawn as one band and one line.
    size_t i = 0;
    while (i < cols.size()) {
        while (i < cols.size() && cols[i].Count == 0)
            ++i;
        const size_t from = i;
        // A run ends at a column without values or before a column with a gap. With values in
        // columns 5 to 9 and a gap in 7, the runs are 5 to 6 and 7 to 9. A gap in the first column
        // of a run must not end it: i would then stay at from and the outer loop would never
        // finish.
        while (i < cols.size() && cols[i].Count > 0 && !(cols[i].Gap && i > from))
            ++i;
        // Reached only when the remaining columns up to the right end are empty.
        if (i == from)
            continue;
        // The band is one pixel column wide per column, so it is drawn as
        // vertical strokes: filling it as one translucent polygon costs the
        // raster engine some hundred times more for the same pixels.
        QVector<QLineF> band;
        band.reserve(qsizetype(i - from));
        QPolygonF line;
        for (size_t x = from; x < i; ++x) {
            const double px = left + double(x) - 1;
            const double top = v->coordToPixel(cols[x].Max);
            const double bottom = v->coordToPixel(cols[x].Min);
            band << QLineF(px, top, px, bottom);
            line << QPointF(px, v->coordToPixel(cols[x].Sum / cols[x].Count));
        }
        // Smoothing is switched off for the strokes, because a smoothed one-pixel stroke could
        // spread over two columns and the translucent neighbours would add up to stripes. The
        // earlier setting returns before the mean line is drawn.
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, false);
        QPen bandPen(fill, 1);
        // The pen's default square cap would lengthen each stroke beyond the minimum and maximum.
        bandPen.setCapStyle(Qt::FlatCap);
        painter->setPen(bandPen);
        painter->drawLines(band);
        painter->setRenderHint(QPainter::Antialiasing, aa);
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(line);
    }
    return true;
}

TqorSerie* TqorSeries::getSeriesByObjectElement(const TqorObjectElement* aOE) const
{
    for (TqorSerie* s : *this)
        if (s->ObjectElement() == aOE)
            return s;
    return nullptr;
}

// A series holds no OEID itself, only the index of its element, so the number is looked up in the
// element list of the chart it belongs to. Series whose index lies outside that list are passed
// over; null if nothing matches.
TqorSerie* TqorSeries::getSeriesByOEID(int aOEID) const
{
    for (TqorSerie* s : *this) {
        auto* chart = qobject_cast<TqorChart*>(s->parentPlot());
        if (chart && s->ElementIndex >= 0 && s->ElementIndex < chart->Elements().size()
            && chart->Elements()[s->ElementIndex].OEID == aOEID)
            return s;
    }
    return nullptr;
}

// ---------------------------------------------------------------- TqorRectPlot

TqorRectPlot::TqorRectPlot(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis)
{
    setAntialiased(false);
}

// A negative distance means "not hit" to QCustomPlot, so the rectangles never react to clicks or
// selection.
double TqorRectPlot::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange TqorRectPlot::getKeyRange(bool& foundRange, QCP::SignDomain) const
{
    foundRange = !Rects.empty();
    QCPRange r(std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest());
    for (const TqorChartRect& x : Rects) {
        r.lower = std::min(r.lower, std::min(x.Start, x.End));
        r.upper = std::max(r.upper, std::max(x.Start, x.End));
    }
    return foundRange ? r : QCPRange();
}

QCPRange TqorRectPlot::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const
{
    foundRange = !Rects.empty();
    QCPRange r(std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest());
    for (const TqorChartRect& x : Rects) {
        r.lower = std::min(r.lower, x.YFrom);
        r.upper = std::max(r.upper, x.YTo);
    }
    return foundRange ? r : QCPRange();
}

void TqorRectPlot::draw(QCPPainter* painter)
{
    QCPAxis* k = mKeyAxis.data();
    QCPAxis* v = mValueAxis.data();
    if (!k || !v)
        return;
    const QCPRange kr = k->range();
    const QFontMetrics fm(painter->font());
    for (const TqorChartRect& r : Rects) {
        // Compares the smaller and the larger end, so a rectangle given with its ends swapped is
        // still judged correctly. Those wholly outside the shown period are skipped.
        if (std::max(r.Start, r.End) < kr.lower || std::min(r.Start, r.End) > kr.upper)
            continue;
        // Corners may come out in either order, for instance on a reversed axis; normalized()
        // gives the positive width and height that the steps below rely on.
        QRectF px = QRectF(QPointF(k->coordToPixel(r.Start), v->coordToPixel(r.YTo)),
                           QPointF(k->coordToPixel(r.End), v->coordToPixel(r.YFrom)))
                        .normalized();
        // Keeps short periods visible: ten minutes in a year shown on 1000 pixels would be only
        // about 0.02 pixels wide.
        if (px.width() < 1)
            px.setWidth(1);
        painter->fillRect(px, r.Color);
        if (!r.Label.isEmpty()) {
            painter->setPen(QPen(QColor(90, 90, 90), 0));
            painter->drawRect(px);
            // The text is drawn only if it fits with 4 pixels to spare; a narrower mark shows just
            // its colour and frame.
            if (px.width() > fm.horizontalAdvance(r.Label) + 4) {
                // The brightness of the fill, from 0 to 255, decides the text colour. Blue (0, 0,
                // 255) gives 29 and white text; yellow (255, 255, 0) gives 225 and black text.
                const int luma = (299 * r.Color.red() + 587 * r.Color.green() + 114 * r.Color.blue()) / 1000;
                painter->setPen(luma < 128 ? Qt::white : Qt::black);
                painter->drawText(px, Qt::AlignCenter, r.Label);
            }
        }
    }
}

void TqorRectPlot::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->fillRect(rect, Rects.empty() ? QColor(Qt::white) : Rects.front().Color);
}

// ---------------------------------------------------------------- limits

TqorLImit::TqorLImit(TqorChart* chart, TQorAxis* axis, int showType, double minValue, double maxValue)
    : LimitValueMin(minValue), LimitValueMax(maxValue), FChart(chart), FAxis(axis), FShowType(showType)
{
}

// A limit takes its two lines off the chart when it goes. Lines that the chart has already
// deleted, or that AddToChart never made, are null and are skipped.
TqorLImit::~TqorLImit()
{
    if (!FChart)
        return;
    if (FLineSeriesMin)
        FChart->removePlottable(FLineSeriesMin.data());
    if (FLineSeriesMax)
        FChart->removePlottable(FLineSeriesMax.data());
}

// Makes two horizontal lines of two points each, one at the lower and one at the upper limit. Call
// it once per limit: a second call would replace the pointers to the first pair, and the
// destructor could no longer remove them. Without an axis nothing is drawn.
void TqorLImit::AddToChart(double from, double to)
{
    if (!FChart || !FAxis)
        return;
    auto make = [&](double value) {
        auto* g = new QCPGraph(FChart->BottomAxis(), FAxis.data());
        // A new graph enters the legend by itself; the limit lines are not to be listed there.
        g->removeFromLegend();
        g->setPen(QPen(Qt::black, 2));
        g->setName(QStringLiteral("limit"));
        g->setData({from, to}, {value, value}, true);
        return g;
    };
    FLineSeriesMin = make(LimitValueMin);
    FLineSeriesMax = make(LimitValueMax);
}

// Keeps at most one pair of limits per analog show type, and the first element with two finite
// alarm values supplies it. If two elements of the same type have limits 18 to 24 and 20 to 26,
// only 18 and 24 are kept.
void TqorLimits::AddElementLimits(const TqorChartElement& aOE)
{
    const int st = aOE.ShowType;
    if (st > 15 || ByShowType(st) || !aOE.HasElement || !std::isfinite(aOE.AlarmMin)
        || !std::isfinite(aOE.AlarmMax))
        return;
    TQorAxis* axis = FParentChart->Axes().getByShowTypeOEid(st, -1);
    FItems.push_back(std::make_unique<TqorLImit>(FParentChart, axis, st, aOE.AlarmMin, aOE.AlarmMax));
}

TqorLImit* TqorLimits::ByShowType(int showType) const
{
    for (const auto& l : FItems)
        if (l->ShowType() == showType)
            return l.get();
    return nullptr;
}

// ---------------------------------------------------------------- TqorChart

TqorChart::TqorChart(QWidget* parent) : QCustomPlot(parent), FLimits(this)
{
    setObjectName(QStringLiteral("qorChart"));
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phCacheLabels, true);

    // The main rectangle carries only the date-time axis and its grid; the
    // quantities' axes sit in band rectangles laid over it.
    yAxis->setVisible(false);
    xAxis2->setVisible(false);
    yAxis2->setVisible(false);
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("dd.MM.yyyy\nhh:mm"));
    xAxis->setTicker(ticker);
    xAxis->grid()->setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
    // Only the top and bottom margins follow the labels. Prepare sets the left and right ones,
    // since the value axes belong to other rectangles and the main one does not know their width.
    axisRect()->setAutoMargins(QCP::msTop | QCP::msBottom);
    axisRect()->setMinimumMargins(QMargins(0, 10, 0, 0));
    // Without margins here, a band rectangle of full size covers the main plot exactly, so its
    // pixels agree with those of the time axis.
    axisRect()->insetLayout()->setAutoMargins(QCP::msNone);
    axisRect()->insetLayout()->setMargins(QMargins(0, 0, 0, 0));

    // The legend gets a row of its own above the plot.
    legend->setVisible(true);
    axisRect()->insetLayout()->take(legend);
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, legend);
    // The tiny stretch factor holds the legend row at its smallest height and leaves the rest to
    // the plot.
    plotLayout()->setRowStretchFactor(0, 0.001);
    legend->setIconSize(20, 10);
    legend->setBrush(palette().button());
    QFont f(QStringLiteral("Verdana"), 8);
    legend->setFont(f);
    xAxis->setTickLabelFont(f);

    // State band and marks lie under the lines.
    addLayer(QStringLiteral("bands"), layer(QStringLiteral("grid")), limAbove);

    // The cross-hair lives on a buffered layer of its own: moving it
    // repaints that layer only, never the year of data below.
    addLayer(QStringLiteral("crosshair"), layer(QStringLiteral("legend")), limAbove);
    FCrossLayer = layer(QStringLiteral("crosshair"));
    FCrossLayer->setMode(QCPLayer::lmBuffered);
    // Drawn where the XOR pen of the cross-hair colour shows on the white
    // plot: the inverse colour.
    const QColor shown(255 - FCrossHairColor.red(), 255 - FCrossHairColor.green(), 255 - FCrossHairColor.blue());
    for (QCPItemLine** line : {&FCrossV, &FCrossH}) {
        *line = new QCPItemLine(this);
        (*line)->setLayer(FCrossLayer);
        (*line)->setClipToAxisRect(false);
        (*line)->setPen(QPen(shown, 1, FCrossHairStyle));
        (*line)->start->setType(QCPItemPosition::ptAbsolute);
        (*line)->end->setType(QCPItemPosition::ptAbsolute);
        (*line)->setVisible(false);
        (*line)->setSelectable(false);
    }

    // The note of a period without rows, in the middle of the plot.
    FNoData = new QCPItemText(this);
    FNoData->setLayer(FCrossLayer);
    FNoData->position->setType(QCPItemPosition::ptAxisRectRatio);
    FNoData->position->setCoords(0.5, 0.5);
    FNoData->setText(QStringLiteral("<Nejsou žádná data>"));
    FNoData->setFont(QFont(QStringLiteral("Verdana"), 10));
    FNoData->setColor(QColor(90, 90, 90));
    FNoData->setSelectable(false);
    FNoData->setVisible(false);

    setMouseTracking(true);
    connect(this, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { MouseMoveAt(e->position().toPoint()); });
    // In this mode QCustomPlot only reports the dragged rectangle and neither zooms nor selects by
    // itself; the handler below decides what the drag means.
    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this, [this](const QRect& r, QMouseEvent* e) {
        // The right button scrolls; with the left one, dragging leftwards
        // undoes the zoom and a tiny rectangle is a click.
        if (e && e->button() == Qt::RightButton)
            ScrollBy(r.right() - r.left(), r.bottom() - r.top());
        else if (r.right() < r.left())
            UndoZoom();
        else if (r.width() > 3 && r.height() > 3)
            ZoomToRect(r);
    });
}

TqorChart::~TqorChart()
{
    // Each limit removes its lines from the chart in its destructor, so the limits go first, while
    // all other members of the chart still exist.
    FLimits.Clear();
}

// The index is an object state divided by 16, as BuildStateBars computes it: state 130 gives index
// 8, which is yellow. Index 6 also stands for a gap in the rows.
QColor TqorChart::StateColor(int index)
{
    switch (index) {
    case 0: return QColor(255, 255, 255);
    case 1: return QColor(192, 220, 192);  // money green
    case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 10: return QColor(192, 192, 192);
    case 8: return QColor(255, 255, 0);
    case 11: return QColor(0, 0, 255);
    default: return QColor(255, 255, 255);  // 12..15 and states beyond the table
    }
}

// Joins neighbouring rows with the same state index into one bar and puts a bar of index 6 where
// the rows pause too long. Times must ascend and are in seconds. Example: states 16, 16, 32 at
// minutes 0, 1, 2 give one bar of index 1 from 0 to 2; the last state has no length yet and gets
// none.
std::vector<TqorStateBar> TqorChart::BuildStateBars(const QVector<double>& time, const QVector<int>& objectState)
{
    std::vector<TqorStateBar> bars;
    // The shorter list sets the number of rows, so lists of unequal length are never read past
    // their end.
    const int n = std::min(time.size(), objectState.size());
    if (n == 0)
        return bars;
    // Drops bars without length, so the code below may close a segment at any row without checking
    // whether it has just begun.
    auto bar = [&](double from, double to, int index) {
        if (to > from)
            bars.push_back({from, to, index});
    };
    // The division ignores the lower four bits: states 16 to 31 all have index 1, and a change
    // among them does not start a new bar.
    int state = objectState[0] / 16;
    double segStart = time[0];
    double prev = time[0];
    for (int r = 0; r < n; ++r) {
        const int cur = objectState[r] / 16;
        const double t = time[r];
        // Whole minutes, counted on milliseconds so that keys built from
        // minute times compare exactly.
        const qint64 minutes = std::llround((t - prev) * 1000.0) / 60000;
        // The pause is measured from the previous row. With rows at 10:00 and 10:40 and a smaller
        // StateGapMinutes, the running bar ends at 10:00 and the gap bar covers the 40 minutes.
        if (minutes > StateGapMinutes) {
            bar(segStart, prev, state);
            bar(prev, t, 6);
            segStart = t;
        }
        // If the state also changes right after a gap, the segment starts at this very row; its
        // bar has no length and is dropped, and only the state is taken over.
        if (cur != state) {
            bar(segStart, t, state);
            segStart = t;
            state = cur;
        }
        prev = t;
    }
    bar(segStart, time[n - 1], state);
    return bars;
}

// Gives the axis a rectangle of its own, laid over the whole main plot; ApplyAxisLayout later
// narrows it to the axis's band. The label is set here because Prepare reads it back as the title
// of a digital band. The axis joins FAxes, where later calls of Prepare find and reuse it.
TQorAxis* TqorChart::CreateAxis(int showType, int oeid, bool otherSide)
{
    auto* rect = new QCPAxisRect(this, false);
    rect->setAutoMargins(QCP::msNone);
    rect->setMargins(QMargins(0, 0, 0, 0));
    rect->setMinimumMargins(QMargins(0, 0, 0, 0));
    rect->setMinimumSize(0, 0);
    auto* ax = new TQorAxis(rect, otherSide ? QCPAxis::atRight : QCPAxis::atLeft, showType, oeid);
    rect->addAxis(ax->axisType(), ax);
    axisRect()->insetLayout()->addElement(rect, QRectF(0, 0, 1, 1));
    ax->SetLanguage(FLanguage);
    ax->setLabel(QuantityCaption(showType, FLanguage));
    ax->setRange(0, 100);
    ax->setBasePen(QPen(Qt::black, 1));
    ax->grid()->setVisible(false);
    ax->setTickLabelFont(QFont(QStringLiteral("Verdana"), 8));
    ax->setLabelFont(QFont(QStringLiteral("Verdana"), 8));
    ax->setPadding(2);
    ax->setLabelPadding(2);
    ax->setTickLabelPadding(2);
    FAxes.append(ax);
    return ax;
}

// Created at the first need and found again by its show type. Its fixed range of 0 to 15 covers
// the top 15 percent of the plot, so one unit is one percent of the height. The axis is hidden and
// serves only to place the rectangles.
TQorAxis* TqorChart::InfoAxis()
{
    TQorAxis* ax = FAxes.getByShowTypeOEid(kShowTypeInfo, -1);
    if (!ax) {
        ax = CreateAxis(kShowTypeInfo, -1, true);
        ax->setLabel(QStringLiteral("Info"));
        ax->setRange(0, 15);
        ax->Automatic = false;
        ax->StartPosition = 0;
        ax->EndPosition = 15;
        ax->setVisible(false);
    }
    return ax;
}

// Turns each axis's start and end, in percent from the top, into the rectangle of its band: 15 and
// 90 give a top of 0.15 and a height of 0.75. Positions changed elsewhere take effect only when
// this runs.
void TqorChart::ApplyAxisLayout()
{
    QCPLayoutInset* inset = axisRect()->insetLayout();
    for (TQorAxis* ax : FAxes) {
        const double s = std::clamp(ax->StartPosition, 0.0, 100.0) / 100.0;
        // The end is never taken below the start, so a band cannot get a negative height.
        const double e = std::clamp(ax->EndPosition, s * 100.0, 100.0) / 100.0;
        for (int i = 0; i < inset->elementCount(); ++i)
            if (inset->elementAt(i) == ax->Band())
                inset->setInsetRect(i, QRectF(0, s, 1, e - s));
        // Only the size of the offset counts; Prepare stores negative values for the left axes,
        // and they move outwards all the same.
        ax->setOffset(std::abs(ax->PositionOffset));
    }
    // The grid of the first left axis is the plot's horizontal grid.
    bool grid = false;
    for (TQorAxis* ax : FAxes) {
        const bool on = !grid && !ax->OtherSide() && ax->visible();
        ax->grid()->setVisible(on);
        if (on)
            ax->grid()->setPen(QPen(QColor(210, 210, 210), 0, Qt::DotLine));
        grid = grid || on;
    }
}

// Sets the ranges of those axes that are still automatic: the time axis while FXAutomatic is set
// and each value axis whose Automatic flag is set. Hidden plottables do not count. The value part
// needs the band heights, so a layout pass has to come first.
void TqorChart::ApplyAutomaticRanges()
{
    if (FXAutomatic) {
        bool found = false;
        QCPRange all;
        for (int i = 0; i < plottableCount(); ++i) {
            QCPAbstractPlottable* p = plottable(i);
            if (p->keyAxis() != xAxis || !p->visible())
                continue;
            bool f = false;
            const QCPRange r = p->getKeyRange(f);
            if (!f)
                continue;
            // The first range is taken as it is. Expanding the empty default range, which is 0 to
            // 0, would pull time zero into the result.
            if (!found)
                all = r;
            else
                all.expand(r);
            found = true;
        }
        // A single moment has no width, so half an hour (1800 seconds) is added on either side.
        // With no points at all the period from SetPeriod is used, and failing that the range
        // stays as it was.
        if (found && all.size() > 0)
            xAxis->setRange(all);
        else if (found)
            xAxis->setRange(all.lower - 1800, all.upper + 1800);
        else if (FPeriodTo > FPeriodFrom)
            xAxis->setRange(FPeriodFrom, FPeriodTo);
    }
    for (TQorAxis* ax : FAxes) {
        if (!ax->Automatic)
            continue;
        bool found = false;
        QCPRange all;
        for (QCPAbstractPlottable* p : ax->plottables()) {
            if (!p->visible() || p->valueAxis() != ax)
                continue;
            bool f = false;
            const QCPRange r = p->getValueRange(f, QCP::sdBoth);
            if (!f)
                continue;
            if (!found)
                all = r;
            else
                all.expand(r);
            found = true;
        }
        // An axis without values keeps its last range.
        if (!found)
            continue;
        // A constant value would give a range without height: 5 becomes 4 to 6 before the free
        // space is added.
        if (all.size() <= 0)
            all = QCPRange(all.lower - 1, all.upper + 1);
        // The free pixels at the ends, as a share of the band's height.
        const double h = ax->axisRect()->height();
        const int pads = ax->MinimumOffset + ax->MaximumOffset;
        double lowShare = 0.05, highShare = 0.05;
        // The free pixels are set against the height left for the values. With 15 pixels at each
        // end and a band of 330, the share is 15 / 300 = 0.05, so values from 0 to 100 get the
        // range -5 to 105. A band too low for this, or not laid out yet, gets 5 percent at each
        // end.
        if (h > pads + 20) {
            lowShare = ax->MinimumOffset / (h - pads);
            highShare = ax->MaximumOffset / (h - pads);
        }
        const double span = all.size();
        ax->setRange(all.lower - span * lowShare, all.upper + span * highShare);
    }
}

void TqorChart::ApplyLayout()
{
    plotLayout()->take(legend);
    // Removes the row or column that the legend has just left; otherwise every call would leave
    // another empty one in the layout.
    plotLayout()->simplify();
    QSharedPointer<QCPAxisTickerDateTime> ticker = qSharedPointerDynamicCast<QCPAxisTickerDateTime>(xAxis->ticker());
    if (FValidation) {
        plotLayout()->addElement(0, 1, legend);
        plotLayout()->setColumnStretchFactor(1, 0.001);
        legend->setFillOrder(QCPLegend::foRowsFirst);
        legend->setWrap(0);
        if (ticker)
            ticker->setDateTimeFormat(QStringLiteral("h:mm"));
    } else {
        plotLayout()->insertRow(0);
        plotLayout()->addElement(0, 0, legend);
        plotLayout()->setRowStretchFactor(0, 0.001);
        legend->setFillOrder(QCPLegend::foColumnsFirst);
        legend->setWrap(6);
        if (ticker)
            ticker->setDateTimeFormat(QStringLiteral("dd.MM.yyyy\nhh:mm"));
        // The last 24 hours are only a starting range; it gives way as soon as
        // ApplyAutomaticRanges finds points or a period from SetPeriod.
        const QDateTime now = QDateTime::currentDateTime();
        xAxis->setRange(TimeToKey(now.addDays(-1)), TimeToKey(now));
    }
}

// Prepare works from the stored elements and settings, so this has to come before any call with
// data. Preparing without data already shows the axes and the legend.
void TqorChart::Initialize(const QVector<TqorChartElement>& elements, const TqorChartSettings& settings)
{
    FElements = elements;
    FSettings = settings;
    ApplyLayout();
    Prepare(nullptr);
}

// Removes everything that depends on the data but keeps the axes. removePlottable deletes the
// object, so pointers to series obtained earlier, including the result of AvgSeries, must not be
// used afterwards.
void TqorChart::ClearChartSeries()
{
    FLimits.Clear();
    for (TqorSerie* s : std::as_const(FSeries))
        removePlottable(s);
    FSeries.clear();
    for (const QPointer<TqorSerie>& s : std::as_const(FExtraSeries))
        if (s)
            removePlottable(s.data());
    FExtraSeries.clear();
    if (FGantInfo1)
        removePlottable(FGantInfo1.data());
    FStateBars.clear();
    if (FMarksPlot)
        removePlottable(FMarksPlot.data());
    FMarks.clear();
}

// Rebuilds the chart for the elements given to Initialize. Null data leaves the series empty. An
// invalid start or stop date leaves that end of the period open, and rows exactly on a boundary
// are included. The data object is kept by pointer, not copied.
void TqorChart::Prepare(const TqorChartData* aData, const QDateTime& aDateStart, const QDateTime& aDateStop)
{
    FData = aData;
    ClearCrossHair();
    ClearChartSeries();
    FNoData->setVisible(false);

    int leftPlaced = 0;
    int rightStack = 0;
    bool secondAnalogPlaced = false;
    // The setting counts from zero: an empty or unreadable text gives a width of 1, and "2" gives
    // 3.
    const int penWidth = TextToIntDef(FSettings.ChPenWidth, 0) + 1;
    for (int i = 0; i < FElements.size(); ++i) {
        const TqorChartElement& e = FElements[i];
        int showType = e.ShowType;
        if (IsIntInCommaList(e.OrderNumber, FSettings.OeHide))
            showType = kShowTypeHidden;

        TQorAxis* ax = FAxes.getByShowTypeOEid(showType, e.OEID);
        if (!ax) {
            if (showType < 16) {
                // Only the second analog axis goes to the right; the others line up on the left.
                // For four different analog show types the order is left, right, left, left, and
                // the left ones are offset by 0, one and two times AxisWidth.
                const bool right = leftPlaced > 0 && !secondAnalogPlaced;
                ax = CreateAxis(showType, e.OEID, right);
                ax->StartPosition = 0;
                ax->EndPosition = 90;
                ax->MinimumOffset = ax->MaximumOffset = 15;
                if (right) {
                    ax->setTicker(QSharedPointer<QCPAxisTicker>(new TqorRightAnalogTicker(this, ax)));
                    ax->PositionOffset = 0;
                    secondAnalogPlaced = true;
                    rightStack = 1;
                } else {
                    ax->PositionOffset = -AxisWidth * leftPlaced;
                    ++leftPlaced;
                }
            } else {
                ax = CreateAxis(showType, e.OEID, true);
                ax->PositionOffset = 0;
                // Digital bands stack from the bottom upwards, each 10 percent high: the first
                // takes 90 to 100, the next 80 to 90. After a right-hand analog axis the count
                // stands at 1, so the first band then lies at 80 to 90.
                ax->StartPosition = 90 - 10 * rightStack;
                ax->EndPosition = 100 - 10 * rightStack;
                // Leaves room around the states: 0 lies a quarter of the way up the band, 1 at
                // half, and the title at 2 at three quarters.
                ax->setRange(-1, 3);
                ax->Automatic = false;
                // A 10 % band has room for the two states only.
                QSharedPointer<QCPAxisTickerText> ticks(new QCPAxisTickerText);
                ticks->addTick(0, QStringLiteral("0"));
                ticks->addTick(1, QStringLiteral("1"));
                // The title stands level beside the states, inside the band:
                // a turned title outside would run into the labels of a
                // right-hand analog axis ending at the same height.
                ticks->addTick(2, ax->label());
                ax->setLabel(QString());
                ax->setTicker(ticks);
                ax->setSubTicks(false);
                // Inside the plot, so that they never meet the labels of a
                // right-hand analog axis ending at the same height.
                ax->setTickLabelSide(QCPAxis::lsInside);
                // The axis of a hidden element carries only an inactive series.
                ax->setVisible(showType != kShowTypeHidden);
                ++rightStack;
            }
        }

        if (showType < 16) {
            // Starts from automatic for every element, so a fixed scale from an earlier Prepare
            // does not linger. Where several elements share the axis, the last one decides: scale
            // type 2 takes the alarm limits if both are finite, 3 the numbers from the settings.
            ax->Automatic = true;
            const int scaleType = TextToIntDef(e.ScaleType, -1);
            if (scaleType == 2 && e.HasElement && std::isfinite(e.AlarmMin) && std::isfinite(e.AlarmMax)) {
                ax->setRange(e.AlarmMin, e.AlarmMax);
                ax->Automatic = false;
            } else if (scaleType == 3) {
                ax->setRange(TextToFloatDef(e.ScaleStart, -999), TextToFloatDef(e.ScaleEnd, -999));
                ax->Automatic = false;
            }
        }

        auto* s = new TqorSerie(xAxis, ax, showType);
        s->SetObjectElement(e.ObjectElement);
        s->ElementIndex = i;
        // In version 5 the column follows the order number, otherwise the position among the
        // series. A third element with order number 7 reads column 6 in the first case and column
        // 2 in the second.
        s->Column = FSettings.Version == 5 ? e.OrderNumber - 1 : int(FSeries.size());
        s->setName(e.Name);
        const QColor color = SeriesColor(e.OrderNumber);
        QPen pen(color, penWidth, Qt::SolidLine);
        if (e.OrderNumber > 8)
            pen.setDashPattern({1, 1});
        s->setPen(pen);
        // A digital state holds until the next point, so the line runs level and then jumps
        // instead of sloping.
        if (showType > 15)
            s->setLineStyle(QCPGraph::lsStepLeft);
        s->setVisible(showType != kShowTypeHidden);
        if (showType == kShowTypeHidden)
            s->removeFromLegend();
        else if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->itemWithPlottable(s)))
            item->setTextColor(color);
        FSeries.append(s);
        // Comes after the axis has been found or created, because AddElementLimits looks it up by
        // show type.
        FLimits.AddElementLimits(e);
    }

    bool anyOther = false;
    for (TQorAxis* ax : std::as_const(FAxes))
        anyOther = anyOther || ax->OtherSide();
    // With nothing on the right-hand side, the analog axes need not leave the lowest 10 percent
    // free for digital bands.
    if (!anyOther)
        for (TQorAxis* ax : std::as_const(FAxes))
            ax->EndPosition = 100;
    int leftCount = 0;
    for (TQorAxis* ax : std::as_const(FAxes))
        leftCount += ax->OtherSide() ? 0 : 1;
    // Makes room on the left for each axis placed there, and on the right for one axis width if
    // any axis is on that side. The top and bottom values are worked out by the automatic margins.
    axisRect()->setMargins(QMargins(std::max(10, AxisWidth * leftCount), 0, anyOther ? AxisWidth : 10, 0));

    if (aData) {
        const double lo = aDateStart.isValid() ? TimeToKey(aDateStart) : -std::numeric_limits<double>::infinity();
        const double hi = aDateStop.isValid() ? TimeToKey(aDateStop) : std::numeric_limits<double>::infinity();
        const QVector<double>& time = aData->Time;
        const int n = time.size();
        // All series share the same times, so their order is checked once here; SetPoints has
        // unsorted rows put in order.
        const bool sorted = std::is_sorted(time.cbegin(), time.cend());
        double tMin = std::numeric_limits<double>::infinity();
        double tMax = -std::numeric_limits<double>::infinity();
        for (int r = 0; r < n; ++r) {
            if (time[r] < lo || time[r] > hi)
                continue;
            tMin = std::min(tMin, time[r]);
            tMax = std::max(tMax, time[r]);
        }
        for (TqorSerie* s : std::as_const(FSeries)) {
            const int col = s->Column;
            // A missing column ends Prepare with an exception. By then the old series are gone and
            // the new ones only partly filled, and neither the layout nor the ranges have been
            // brought up to date.
            if (!aData->HasValues(col))
                throw EqorError(QStringLiteral("Pole p%1 nebylo nalezeno").arg(col));
            const double* v = aData->Values[col].constData();
            // Without a state column, every row within the period is taken.
            const int* st = aData->HasStates(col) ? aData->States[col].constData() : nullptr;
            QVector<QCPGraphData> points;
            points.reserve(n);
            for (int r = 0; r < n; ++r) {
                const double t = time[r];
                if (t < lo || t > hi)
                    continue;
                // Such a row is left out entirely, so the line joins its neighbours; a NaN value,
                // by contrast, stays in and breaks the line.
                if (st && !IsPlottedState(st[r]))
                    continue;
                points.append(QCPGraphData(t, v[r]));
            }
            s->SetPoints(points, sorted);
        }
        // Limit lines span the rows taken; without rows there is nothing to span.
        if (tMin <= tMax)
            for (int i = 0; i < FLimits.Count(); ++i)
                FLimits.Item(i)->AddToChart(tMin, tMax);
        FNoData->setVisible(tMin > tMax);
    }

    // A new Prepare ends any zooming or scrolling of the time axis.
    FXAutomatic = true;
    if (!FValidation)
        legend->setWrap(6);
    ApplyAxisLayout();
    // The band heights are known only after a layout pass.
    plotLayout()->update(QCPLayoutElement::upPreparation);
    plotLayout()->update(QCPLayoutElement::upMargins);
    plotLayout()->update(QCPLayoutElement::upLayout);
    ApplyAutomaticRanges();
    // A queued replot runs once in the event loop, so Prepare, ShowState and PrepareService called
    // in a row cost a single repaint.
    replot(rpQueuedReplot);
}

// Replaces the state strip with one built from these rows; the series and the ranges stay as they
// are. The bars are computed at once, so nothing refers to aData afterwards.
void TqorChart::ShowState(const TqorChartData& aData)
{
    TQorAxis* info = InfoAxis();
    if (FGantInfo1)
        removePlottable(FGantInfo1.data());
    FGantInfo1 = new TqorRectPlot(xAxis, info);
    FGantInfo1->setLayer(QStringLiteral("bands"));
    FGantInfo1->removeFromLegend();
    FStateBars = BuildStateBars(aData.Time, aData.ObjectState);
    FGantInfo1->Rects.reserve(FStateBars.size());
    // Heights 2 to 4 on the information axis make a strip that lies 11 to 13 percent below the top
    // of the plot. The empty label means no frame and no text.
    for (const TqorStateBar& b : FStateBars)
        FGantInfo1->Rects.push_back({b.Start, b.End, 2, 4, StateColor(b.ColorIndex), QString()});
    ApplyAxisLayout();
    replot(rpQueuedReplot);
}

// Turns service rows into labelled periods. The rows must be grouped by IDVar and ascend in time
// within each group, because only one variable is followed at a time. Null only removes the marks.
// Run it after Prepare, since Prepare deletes the marks and sets the time range used here.
void TqorChart::PrepareService(const QVector<TqorServiceRow>* aData)
{
    FMarks.clear();
    if (FMarksPlot)
        removePlottable(FMarksPlot.data());
    FDataService = aData;
    if (!aData) {
        replot(rpQueuedReplot);
        return;
    }
    // Moves the first axis down, clear of the top 15 percent where the information axis lies.
    if (!FAxes.isEmpty())
        FAxes.first()->StartPosition = 15;
    TQorAxis* info = InfoAxis();

    auto addMark = [this](int idvar, int mode, double start, double end) {
        // A start of 0 means that no period is open; together with the length check this lets the
        // loop below call addMark freely.
        if (!(end > start) || start == 0)
            return;
        TqorMark m;
        m.IDVar = idvar;
        m.Mode = mode;
        m.Start = start;
        m.End = end;
        // The marks lie in three rows on the information axis: startup at 0 to 4, cooling and
        // heating together at 4 to 8, the operating mode at 8 to 15. Other variables get no mark.
        switch (idvar) {
        case kIdCooling: m.Label = QStringLiteral("Chlazení"); m.YFrom = 4; m.YTo = 8; m.Color = QColor(0, 0, 255); break;
        case kIdHeating: m.Label = QStringLiteral("Topení"); m.YFrom = 4; m.YTo = 8; m.Color = QColor(255, 0, 0); break;
        case kIdMainSwitch: m.Label = ModeLabel(mode); m.YFrom = 8; m.YTo = 15; m.Color = QColor(224, 224, 224); break;
        case kIdStartup: m.Label = QStringLiteral("Náběh"); m.YFrom = 0; m.YTo = 4; m.Color = QColor(255, 255, 0); break;
        default: return;
        }
        FMarks.push_back(m);
    };

    int curId = -1;
    int mode = -1;
    double start = 0;
    for (const TqorServiceRow& row : *aData) {
        if (row.IDVar != curId) {
            // The last mode has no closing row, so its mark runs to the right end of the time axis
            // as it stands now. This happens when the next variable begins, and once more after
            // the loop in case the rows end with the modes.
            if (curId == kIdMainSwitch)
                addMark(kIdMainSwitch, mode, start, xAxis->range().upper);
            curId = row.IDVar;
            start = row.Dt;
        }
        const int value = row.Value;
        switch (curId) {
        case kIdCooling:
        case kIdHeating:
        case kIdStartup:
            if (value == 1) {
                start = row.Dt;
            } else if (value == 0) {
                addMark(curId, -1, start, row.Dt);
                // Closes the period, so further zeros add nothing: 1 at 8:00, 0 at 8:30 and 0 at
                // 9:00 give one mark from 8:00 to 8:30.
                start = 0;
            }
            break;
        case kIdMainSwitch:
            // The -1 from before the first row and mode 0 leave no mark when another mode follows.
            if (mode > 0 && value != mode)
                addMark(kIdMainSwitch, mode, start, row.Dt);
            start = row.Dt;
            mode = value;
            break;
        default: break;
        }
    }
    if (curId == kIdMainSwitch)
        addMark(kIdMainSwitch, mode, start, xAxis->range().upper);

    FMarksPlot = new TqorRectPlot(xAxis, info);
    FMarksPlot->setLayer(QStringLiteral("bands"));
    FMarksPlot->removeFromLegend();
    FMarksPlot->Rects.assign(FMarks.begin(), FMarks.end());
    ApplyAxisLayout();
    replot(rpQueuedReplot);
}

// Adds a red line with the moving average of aSrc, on the same axes. The chart owns the new series
// and deletes it at the next Prepare.
TqorSerie* TqorChart::AvgSeries(TqorSerie* aSrc, int aCnt)
{
    auto* s = new TqorSerie(aSrc->keyAxis(), aSrc->valueAxis(), 1);
    s->setPen(QPen(Qt::red, 2));
    s->setName(QStringLiteral("XX"));
    if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->itemWithPlottable(s)))
        item->setTextColor(Qt::red);
    FExtraSeries.append(s);

    const QCPGraphDataContainer& src = *aSrc->data();
    const int n = src.size();
    // A count of zero or less is taken as 1; the window is then the point itself.
    const int cnt = std::max(1, aCnt);
    QVector<QCPGraphData> out;
    out.reserve(n);
    auto x = [&](int i) { return (src.constBegin() + i)->key; };
    auto y = [&](int i) { return (src.constBegin() + i)->value; };
    const int head = std::min(cnt, n);
    for (int i = 0; i < head; ++i)
        out.append(QCPGraphData(x(i), y(i)));
    // Needs cnt points at each end and at least one in between. With cnt 3 and 7 points, the first
    // three are copied, the fourth becomes the mean of the third to fifth, and the last three
    // repeat that mean. A NaN inside the window makes the mean NaN and breaks the line there.
    if (n >= 2 * cnt + 1) {
        // The window is centred on the point: cnt div 2 points before it.
        double last = 0;
        for (int i = cnt; i <= n - cnt - 1; ++i) {
            double sum = 0;
            for (int j = 0; j < cnt; ++j)
                sum += y(i - cnt / 2 + j);
            // Means are rounded to two decimal places.
            last = std::round(sum / cnt * 100.0) / 100.0;
            out.append(QCPGraphData(x(i), last));
        }
        for (int i = n - cnt; i < n; ++i)
            out.append(QCPGraphData(x(i), last));
    } else {
        // Too few points for one whole window: the rest unchanged.
        for (int i = head; i < n; ++i)
            out.append(QCPGraphData(x(i), y(i)));
    }
    // The keys come from the source's container, which holds them in order, so no sorting is
    // needed.
    s->SetPoints(out, true);
    replot(rpQueuedReplot);
    return s;
}

void TqorChart::ZoomToRect(const QRect& pixels)
{
    ClearCrossHair();
    const QRect r = pixels.normalized();
    // Both edges are converted before setRange runs, so they refer to the same old range. Two
    // separate changes would convert the second edge with a range already altered.
    xAxis->setRange(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
    FXAutomatic = false;
    for (TQorAxis* ax : std::as_const(FAxes)) {
        if (ax->OtherSide())
            continue;
        // Each left axis converts the same pixels with its own scale, so quantities in different
        // units zoom to the same area. Pixels count downwards, hence the bottom edge gives the
        // lower value. Axes on the right keep their range.
        ax->setRange(ax->pixelToCoord(r.bottom()), ax->pixelToCoord(r.top()));
        ax->Automatic = false;
    }
    Q_EMIT Zoomed();
    replot(rpQueuedReplot);
}

void TqorChart::ScrollBy(int dx, int dy)
{
    ClearCrossHair();
    auto shift = [](QCPAxis* ax, int pixels) {
        // The distance is converted by the axis itself and the picture follows the mouse. On a
        // range of 0 to 100 over 500 pixels, dragging 50 to the right gives -10 and a new range of
        // -10 to 90.
        const double d = ax->pixelToCoord(0) - ax->pixelToCoord(pixels);
        ax->setRange(ax->range().lower + d, ax->range().upper + d);
    };
    shift(xAxis, dx);
    FXAutomatic = false;
    for (TQorAxis* ax : std::as_const(FAxes)) {
        if (ax->OtherSide())
            continue;
        shift(ax, dy);
        ax->Automatic = false;
    }
    replot(rpQueuedReplot);
}

void TqorChart::UndoZoom()
{
    ClearCrossHair();
    FXAutomatic = true;
    // The right-hand axes are left alone, as neither ZoomToRect nor ScrollBy changes them.
    for (TQorAxis* ax : std::as_const(FAxes))
        if (!ax->OtherSide())
            ax->Automatic = true;
    ApplyAutomaticRanges();
    Q_EMIT UndoZoomed();
    replot(rpQueuedReplot);
}

// Stores in each series the time and value under the mouse on that series' own axes, and places
// the cross-hair once for all of them. Outside the plot, or without any series, the cross-hair is
// hidden instead.
void TqorChart::MouseMoveAt(const QPoint& pos)
{
    const QRect plot = axisRect()->rect();
    const bool inside = plot.contains(pos);
    double lastX = 0;
    bool first = true;
    if (inside) {
        for (TqorSerie* s : std::as_const(FSeries)) {
            if (!s || !s->valueAxis())
                continue;
            s->FXValue = s->keyAxis()->pixelToCoord(pos.x());
            s->FYValue = s->valueAxis()->pixelToCoord(pos.y());
            lastX = s->FXValue;
            if (first) {
                FOldX = pos.x();
                FOldY = pos.y();
                FCrossV->start->setCoords(pos.x(), plot.top());
                FCrossV->end->setCoords(pos.x(), plot.bottom());
                FCrossH->start->setCoords(plot.left(), pos.y());
                FCrossH->end->setCoords(plot.right(), pos.y());
                first = false;
            }
        }
    }
    // Still true when no series was handled; -1 then records that there is no cross-hair position,
    // which ClearCrossHair checks.
    if (first)
        FOldX = FOldY = -1;
    FCrossV->setVisible(!first);
    FCrossH->setVisible(!first);
    FCrossLayer->replot();
    // Sent after the values are stored, so a receiver can read FXValue and FYValue of the series
    // at once. An invalid time means that the mouse is not over the data.
    Q_EMIT RefreshChartMouseValue(lastX != 0 ? KeyToTime(lastX) : QDateTime());
}

bool TqorChart::CrossHairVisible() const { return FCrossV->visible(); }

// Hides the lines without repainting; the calls that zoom, scroll or rebuild the chart queue a
// repaint themselves. The signal goes out only if there was something to clear, so repeated calls
// stay silent.
void TqorChart::ClearCrossHair()
{
    const bool was = FOldX != -1 || FCrossV->visible();
    FOldX = FOldY = -1;
    FCrossV->setVisible(false);
    FCrossH->setVisible(false);
    if (was)
        Q_EMIT RefreshChartMouseValue(QDateTime());
}

void TqorChart::resizeEvent(QResizeEvent* event)
{
    // The lines were drawn for the old plot rectangle.
    ClearCrossHair();
    QCustomPlot::resizeEvent(event);
}

// Only stores the period: it takes effect when ApplyAutomaticRanges finds no points to fit the
// time axis to. Two invalid dates give 0 and 0, which counts as no period.
void TqorChart::SetPeriod(const QDateTime& from, const QDateTime& to)
{
    FPeriodFrom = from.isValid() ? TimeToKey(from) : 0;
    FPeriodTo = to.isValid() ? TimeToKey(to) : 0;
}

bool TqorChart::NoDataShown() const { return FNoData->visible(); }

QColor TqorChart::BackgroundColor() const
{
    const QBrush b = mBackgroundBrush;
    // A background without a brush counts as white, so SeriesColor has a colour to compare with in
    // either case.
    return b.style() == Qt::NoBrush ? QColor(Qt::white) : b.color();
}

QColor TqorChart::SeriesColor(int orderNumber) const
{
    const QColor c = ElementOrderColor(orderNumber);
    // A line in the background's colour cannot be seen, nor its legend text
    // (order number 0 is white): such a series is drawn in dark orange, a
    // colour no order number has.
    if (c.rgb() == BackgroundColor().rgb())
        return QColor(230, 120, 0);
    return c;
}
