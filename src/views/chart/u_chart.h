#pragma once
// The chart of an object's recorded data: one line per object element,
// vertical axes per quantity placed in bands of the plot height, the
// alarm-limit lines of the analog quantities, the object-state band, the
// service-event rectangles and a cross-hair read-out.
//
// Data come in as column vectors (one time vector and one vector per value
// and state column); the chart creates no object per point and leaves
// thinning to QCustomPlot's adaptive sampling, so a year of minute data
// stays fast. A NULL value is NaN and shows as a gap in its line.
//
// Each vertical axis sits in an axis rectangle of its own, placed in the
// main plot area at its band (start and end in percent of the plot height,
// counted from the top); all lines share the main rectangle's date-time
// X axis. Axes on the left are moved outwards 50 pixels per axis.

#include <qcustomplot.h>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

#include <cmath>
#include <memory>
#include <vector>

class TqorChart;
class TqorObject;
class TqorObjectElement;

// What the chart needs of one object element, in the object's element order.
struct TqorChartElement {
    int OEID = -1;          // objectelement_id
    int OrderNumber = 0;    // element_order_number
    QString Name;           // the element's name; the series title
    int ShowType = 0;       // setting show_type
    QString ScaleType;      // settings scale_type, scale_start, scale_end as stored
    QString ScaleStart;
    QString ScaleEnd;
    bool HasElement = false;  // the object element has an element (limits need one)
    double AlarmMin = NAN;    // the element's alarm limits; NaN when not a number
    double AlarmMax = NAN;
    TqorObjectElement* ObjectElement = nullptr;  // not owned; may be null
};

// Settings of the customer and of the running workstation the chart reads.
struct TqorChartSettings {
    int Version = 0;      // customer setting version: 5 numbers columns by element order
    QString OeHide;       // workstation oe_hide: element order numbers hidden here
    QString ChPenWidth;   // workstation ch_penwidth: line width less one
};

// Recorded rows as columns. Column n holds the fields "p"+n and "s"+n.
struct TqorChartData {
    QVector<double> Time;               // keys: TqorChart::TimeToKey of each row's time
    QVector<QVector<double>> Values;    // "p"+n; NaN for NULL
    QVector<QVector<int>> States;       // "s"+n; an empty column means no state field
    QVector<int> ObjectState;           // "ObjectState"; empty when not delivered

    int RowCount() const { return Time.size(); }
    bool HasValues(int n) const { return n >= 0 && n < Values.size() && Values[n].size() == Time.size(); }
    bool HasStates(int n) const { return n >= 0 && n < States.size() && States[n].size() == Time.size(); }
};

// One service-data row (idvar, value, dt); rows ordered by idvar, then time.
struct TqorServiceRow {
    int IDVar = 0;
    int Value = 0;
    double Dt = 0;  // TqorChart::TimeToKey
};

// ---------------------------------------------------------------------------
class TQorAxis : public QCPAxis {
    Q_OBJECT
public:
    TQorAxis(QCPAxisRect* rect, AxisType type, int showType, int oeid);

    int ShowType() const { return FShowType; }
    int Offset() const { return FOffset; }
    void SetOffset(int v) { FOffset = v; }
    int OEID() const { return FOEID; }
    void SetOEID(int v) { FOEID = v; }
    const QString& Language() const { return FLanguage; }
    void SetLanguage(const QString& v) { FLanguage = v; }

    bool OtherSide() const { return axisType() == atRight; }
    // Band in percent of the plot height, counted from the top.
    double StartPosition = 0;
    double EndPosition = 100;
    // Distance from the plot edge in pixels; negative moves a left axis outwards.
    int PositionOffset = 0;
    // Range follows the data on every Prepare, zoom undo and data change.
    bool Automatic = true;
    // Free pixels between the data and the axis ends of an automatic range.
    int MinimumOffset = 0;
    int MaximumOffset = 0;
    QCPAxisRect* Band() const { return axisRect(); }

private:
    int FShowType;
    int FOffset = 0;
    QString FLanguage;
    int FOEID;
};

class TqorAxes : public QList<TQorAxis*> {
public:
    // The first axis of the show type; for digital show types (16 and up)
    // with aOEID > 0 also of that object element. Null when none.
    TQorAxis* getByShowTypeOEid(int aShowType, int aOEID) const;
};

class TqorSerie : public QCPGraph {
    Q_OBJECT
public:
    TqorSerie(QCPAxis* keyAxis, QCPAxis* valueAxis, int showType);

    bool IsService() const { return FService; }
    int IDVar() const { return FIDVar; }
    int ShowType() const { return FShowType; }
    // These settings are not kept: they always read false.
    bool ShowAlarmLimits() const { return FShowAlarmLimits; }
    void SetShowAlarmLimits(bool) {}
    bool ShowCrashLimits() const { return FShowCrashLimits; }
    void SetShowCrashLimits(bool) {}
    // X and Y under the cross-hair at the last mouse move, through this
    // series' axes.
    double qorXValue() const { return FXValue; }
    double qorYValue() const { return FYValue; }
    TqorObjectElement* ObjectElement() const { return FObjectElement; }
    void SetObjectElement(TqorObjectElement* oe) { FObjectElement = oe; }
    // Index of the chart element and data column this series shows; -1 for
    // a series made by AvgSeries.
    int ElementIndex = -1;
    int Column = -1;
    // The value range of the data, kept when the data are set so that an
    // automatic axis need not walk a year of points again.
    void SetPoints(const QVector<QCPGraphData>& points, bool sorted);
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;
    // Points per pixel above which an analog line is drawn as its per-pixel
    // minimum-to-maximum band (translucent, so overlapping series stay
    // apart) with the line of the per-pixel means on top.
    static constexpr int EnvelopeDensity = 3;

protected:
    void draw(QCPPainter* painter) override;

private:
    // The envelope drawing of dense data; false when the data are not dense.
    bool DrawEnvelope(QCPPainter* painter);
    friend class TqorChart;
    bool FService = false;
    quint16 FIDVar = 0;
    int FShowType;
    bool FShowAlarmLimits = false;
    bool FShowCrashLimits = false;
    double FXValue = 0;
    double FYValue = 0;
    TqorObjectElement* FObjectElement = nullptr;  // not owned
    QCPRange FValueRange;
    bool FHasValueRange = false;
};

class TqorSeries : public QList<TqorSerie*> {
public:
    TqorSerie* getSeriesByObjectElement(const TqorObjectElement* aOE) const;
    TqorSerie* getSeriesByOEID(int aOEID) const;
};

// One rectangle of the state band or of a service event, in key units
// across and in the information axis' units up.
struct TqorChartRect {
    double Start = 0;
    double End = 0;
    double YFrom = 0;
    double YTo = 0;
    QColor Color;
    QString Label;
};

// A service-event rectangle (cooling, heating, start-up, operating mode).
struct TqorMark : TqorChartRect {
    int IDVar = 0;
    int Mode = -1;  // the operating mode of a 28679 mark
};
using TqorMarks = std::vector<TqorMark>;

// A bar of the object-state band: ColorIndex is the object state div 16, or
// 6 for a gap in the data.
struct TqorStateBar {
    double Start = 0;
    double End = 0;
    int ColorIndex = 0;
    bool operator==(const TqorStateBar&) const = default;
};

// Draws a list of rectangles; one plottable carries the whole state band or
// all service marks, so a year of events is not a year of objects.
class TqorRectPlot : public QCPAbstractPlottable {
    Q_OBJECT
public:
    TqorRectPlot(QCPAxis* keyAxis, QCPAxis* valueAxis);
    std::vector<TqorChartRect> Rects;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;
};

// The alarm-limit line pair of one analog show type.
class TqorLImit {
public:
    TqorLImit(TqorChart* chart, TQorAxis* axis, int showType, double minValue, double maxValue);
    ~TqorLImit();  // takes its lines off the chart
    // Creates the two lines from time `from` to time `to` (keys).
    void AddToChart(double from, double to);
    TqorLImit(const TqorLImit&) = delete;
    TqorLImit& operator=(const TqorLImit&) = delete;

    QCPGraph* LineSeriesMin() const { return FLineSeriesMin.data(); }
    QCPGraph* LineSeriesMax() const { return FLineSeriesMax.data(); }
    int ShowType() const { return FShowType; }
    double LimitValueMin = NAN;
    double LimitValueMax = NAN;
    int LimitType = 0;

private:
    QPointer<TqorChart> FChart;
    QPointer<TQorAxis> FAxis;
    QPointer<QCPGraph> FLineSeriesMin;
    QPointer<QCPGraph> FLineSeriesMax;
    int FShowType;
};

class TqorLimits {
public:
    explicit TqorLimits(TqorChart* parent) : FParentChart(parent) {}
    // Adds the pair of the element's analog show type, once per show type,
    // when the element has both alarm limits. The lines get their points and
    // join the chart only in Prepare with data.
    void AddElementLimits(const TqorChartElement& aOE);
    int Count() const { return int(FItems.size()); }
    TqorLImit* Item(int i) const { return FItems[size_t(i)].get(); }
    TqorLImit* ByShowType(int showType) const;
    void Clear() { FItems.clear(); }

private:
    TqorChart* FParentChart;  // not owned
    std::vector<std::unique_ptr<TqorLImit>> FItems;
};

// ---------------------------------------------------------------------------
class TqorChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TqorChart(QWidget* parent = nullptr);
    ~TqorChart() override;

    // The chart's time keys: seconds since the epoch.
    static double TimeToKey(const QDateTime& t) { return QCPAxisTickerDateTime::dateTimeToKey(t); }
    static QDateTime KeyToTime(double key) { return QCPAxisTickerDateTime::keyToDateTime(key); }
    // States whose values are drawn: OK, the alarms and the crashes.
    static bool IsPlottedState(int state) { return state == 1 || (state >= 7 && state <= 12); }
    // Colour of the state band for an index (object state div 16).
    static QColor StateColor(int index);
    // The bars of the state band for rows of times and object states.
    static std::vector<TqorStateBar> BuildStateBars(const QVector<double>& time, const QVector<int>& objectState);
    // Minutes between two rows beyond which the state band shows a gap.
    static constexpr int StateGapMinutes = 35;
    // Pixels per axis on the left and the width of the right axis column.
    static constexpr int AxisWidth = 50;

    // Lays the chart out for the object's elements and builds the axes and
    // empty series (a Prepare without data).
    void Initialize(const QVector<TqorChartElement>& elements, const TqorChartSettings& settings = {});
    // The same for a model object: its elements in list order.
    void Initialize(TqorObject* aQorObject, const TqorChartSettings& settings = {});
    // Rebuilds series and limit lines and loads the rows between the two
    // times (invalid = no bound). Null data leaves the series empty.
    void Prepare(const TqorChartData* aData, const QDateTime& aDateStart = {}, const QDateTime& aDateStop = {});
    // Rebuilds the object-state band from the rows (Time and ObjectState).
    void ShowState(const TqorChartData& aData);
    // Rebuilds the service-event rectangles; null clears them.
    void PrepareService(const QVector<TqorServiceRow>* aData);
    // A new series with the centred moving average of aSrc over aCnt points.
    TqorSerie* AvgSeries(TqorSerie* aSrc, int aCnt);

    // Zoom to a rectangle in widget pixels: the X axis and every axis not on
    // the right take the values at its edges. UndoZoom makes them automatic.
    void ZoomToRect(const QRect& pixels);
    void UndoZoom();
    // Scrolls the X axis and the axes not on the right by a drag of dx, dy pixels.
    void ScrollBy(int dx, int dy);
    // The cross-hair for a mouse position in widget pixels.
    void MouseMoveAt(const QPoint& pos);
    bool CrossHairVisible() const;
    // The cross-hair's position now drawn; -1 when none.
    int OldX() const { return FOldX; }
    int OldY() const { return FOldY; }
    // Takes the cross-hair away (the plot under it changed) and reports
    // that no time is under it.
    void ClearCrossHair();
    // The period asked for: the time axis shows it when no row falls in it,
    // with the note of an empty period. Invalid times: no such period.
    void SetPeriod(const QDateTime& from, const QDateTime& to);
    // The note of a period without rows is shown.
    bool NoDataShown() const;
    // The colour a series of that element order number is drawn in: its
    // colour, or a visible one where it equals the chart's background.
    QColor SeriesColor(int orderNumber) const;
    // The chart's background colour.
    QColor BackgroundColor() const;

    bool DataCut() const { return FDataCut; }
    void SetDataCut(bool v) { FDataCut = v; }
    const TqorChartData* Data() const { return FData; }
    void SetData(const TqorChartData* d) { FData = d; }
    const TqorAxes& Axes() const { return FAxes; }
    const TqorSeries& Series() const { return FSeries; }
    TqorLimits& Limits() { return FLimits; }
    const TqorMarks& Marks() const { return FMarks; }
    const std::vector<TqorStateBar>& StateBars() const { return FStateBars; }
    const QString& Language() const { return FLanguage; }
    void SetLanguage(const QString& v) { FLanguage = v; }
    bool Validation() const { return FValidation; }
    void SetValidation(bool v) { FValidation = v; }
    TqorObject* qorObject() const { return FqorObject; }
    void SetqorObject(TqorObject* o) { FqorObject = o; }
    const QVector<TqorChartElement>& Elements() const { return FElements; }
    const TqorChartSettings& Settings() const { return FSettings; }
    void SetSettings(const TqorChartSettings& s) { FSettings = s; }
    QColor CrossHairColor() const { return FCrossHairColor; }
    Qt::PenStyle CrossHairStyle() const { return FCrossHairStyle; }
    // The main plot area (X axis, grid) and its date-time X axis.
    QCPAxisRect* PlotRect() const { return axisRect(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

public:
    QCPAxis* BottomAxis() const { return xAxis; }
    // The object-state band and the marks' plottable; null when none.
    TqorRectPlot* StateBand() const { return FGantInfo1.data(); }

Q_SIGNALS:
    // The time under the cross-hair; invalid when the mouse is outside the plot.
    void RefreshChartMouseValue(const QDateTime& aTime);
    void Zoomed();
    void UndoZoomed();

private:
    TQorAxis* CreateAxis(int showType, int oeid, bool otherSide);
    TQorAxis* InfoAxis();
    void ApplyAxisLayout();
    void ApplyAutomaticRanges();
    void ApplyLayout();
    void ClearChartSeries();

    bool FDataCut = false;
    TqorAxes FAxes;
    TqorSeries FSeries;
    TqorLimits FLimits;
    QPointer<TqorRectPlot> FGantInfo1;
    QString FLanguage;
    bool FValidation = false;
    TqorObject* FqorObject = nullptr;         // not owned
    const TqorChartData* FData = nullptr;      // not owned
    const QVector<TqorServiceRow>* FDataService = nullptr;  // not owned
    TqorMarks FMarks;
    QPointer<TqorRectPlot> FMarksPlot;
    std::vector<TqorStateBar> FStateBars;
    QColor FCrossHairColor{255, 255, 0};
    Qt::PenStyle FCrossHairStyle = Qt::SolidLine;

    QVector<TqorChartElement> FElements;
    TqorChartSettings FSettings;
    QCPLayer* FCrossLayer = nullptr;
    QCPItemLine* FCrossV = nullptr;
    QCPItemLine* FCrossH = nullptr;
    int FOldX = -1;
    int FOldY = -1;
    QCPItemText* FNoData = nullptr;
    double FPeriodFrom = 0, FPeriodTo = 0;  // keys; equal: no period
    QList<QPointer<TqorSerie>> FExtraSeries;  // moving averages
    bool FXAutomatic = true;
};

// The chart elements of a model object's object elements, in list order.
QVector<TqorChartElement> ChartElementsOf(const TqorObject& aObject);
