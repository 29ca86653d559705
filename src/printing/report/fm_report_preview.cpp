/*
 * Shows a prepared report as a column of scaled pages in a scroll area, with a toolbar for paging,
 * zoom, search, printing and export. Painting, canvas size and scrolling share PageRect, so they
 * agree on where a page lies. A zoom change resizes the canvas and scrolls back to the page, and
 * scrolling in turn sets the current page. The m_syncing flag breaks the loop that would otherwise
 * arise between the controls, the scroll bar and the page number. The dialog at the end wraps the
 * same widget in a window.
 */
#include "printing/report/fm_report_preview.h"

#include "printing/report/u_report.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kGap = 12;  // pixels between pages and around them
}

// Draws the pages for the preview, whose private state it reads as a friend; its only own state is
// the pointer back. The scroll area moves it about, and UpdateCanvas sets its size.
class TqorPreviewCanvas : public QWidget {
public:
    explicit TqorPreviewCanvas(TqorReportPreview* preview) : QWidget(nullptr), m_preview(preview)
    {
        // Qt does not clear the background under this attribute, so paintEvent must cover the
        // whole exposed rectangle itself, which its grey fill does.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.fillRect(e->rect(), QColor(160, 160, 160));
        const auto& rep = m_preview->m_prepared;
        if (!rep) return;
        const double scale = m_preview->PixelScale();
        for (int i = 0; i < rep->PageCount(); ++i) {
            const QRectF r = m_preview->PageRect(i);
            if (!r.intersects(e->rect())) continue;
            p.fillRect(r.translated(3, 3), QColor(90, 90, 90));
            p.fillRect(r, Qt::white);
            p.save();
            p.translate(r.topLeft());
            // The painter's origin is now the page corner, and the clip keeps items that reach
            // past the page out of the gap and the next page. restore() undoes both before the
            // next page.
            p.setClipRect(QRectF(QPointF(0, 0), r.size()));
            rep->PaintPage(p, i, scale);
            const TqorFoundText f = m_preview->m_found;
            // The page is copied only when it holds the match; otherwise an empty one takes its
            // place. The tint is drawn after the page and is translucent, so the text shows
            // through.
            const TqorPreparedPage found = f.Page == i ? rep->Pages[size_t(i)] : TqorPreparedPage();
            if (f.Page == i && f.Item >= 0 && f.Item < static_cast<int>(found.Items.size())) {
                const QRectF hr = found.Items[size_t(f.Item)].Rect;
                p.fillRect(QRectF(hr.topLeft() * scale, hr.size() * scale), QColor(255, 220, 0, 110));
            }
            p.restore();
        }
    }

private:
    TqorReportPreview* m_preview;
};

TqorReportPreview::TqorReportPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReportPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    layout->addLayout(bar);

    auto button = [&](const QString& name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    m_btnPrint = button(QStringLiteral("btnPrint"), QStringLiteral("Tisk"), QStringLiteral("Tisk sestavy"));
    m_btnExport = button(QStringLiteral("btnExport"), QStringLiteral("Export"), QStringLiteral("Export sestavy do souboru"));
    m_btnExport->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_btnExport);
    for (const TqorExportFormatInfo& f : ReportExportFormats()) {
        const TqorExportFormat fmt = f.Format;
        menu->addAction(f.Caption, this, [this, fmt] { Export(fmt); });
    }
    m_btnExport->setMenu(menu);
    bar->addSpacing(12);
    m_btnFirst = button(QStringLiteral("btnFirst"), QStringLiteral("|<"), QStringLiteral("První stránka"));
    m_btnPrior = button(QStringLiteral("btnPrior"), QStringLiteral("<"), QStringLiteral("Předchozí stránka"));
    m_edPageNo = new QSpinBox(this);
    m_edPageNo->setObjectName(QStringLiteral("edPageNo"));
    m_edPageNo->setKeyboardTracking(false);
    bar->addWidget(m_edPageNo);
    m_lblPageCount = new QLabel(this);
    m_lblPageCount->setObjectName(QStringLiteral("lblPageCount"));
    bar->addWidget(m_lblPageCount);
    m_btnNext = button(QStringLiteral("btnNext"), QStringLiteral(">"), QStringLiteral("Další stránka"));
    m_btnLast = button(QStringLiteral("btnLast"), QStringLiteral(">|"), QStringLiteral("Poslední stránka"));
    bar->addSpacing(12);
    auto* zoomOut = button(QStringLiteral("btnZoomOut"), QStringLiteral("−"), QStringLiteral("Zmenšit"));
    m_cbZoom = new QComboBox(this);
    m_cbZoom->setObjectName(QStringLiteral("cbZoom"));
    m_cbZoom->setEditable(true);
    m_cbZoom->addItems({QStringLiteral("Celá stránka"), QStringLiteral("Šířka stránky"), QStringLiteral("50 %"),
                        QStringLiteral("75 %"), QStringLiteral("100 %"), QStringLiteral("150 %"),
                        QStringLiteral("200 %")});
    bar->addWidget(m_cbZoom);
    auto* zoomIn = button(QStringLiteral("btnZoomIn"), QStringLiteral("+"), QStringLiteral("Zvětšit"));
    bar->addSpacing(12);
    m_edFind = new QLineEdit(this);
    m_edFind->setObjectName(QStringLiteral("edFind"));
    m_edFind->setPlaceholderText(QStringLiteral("Hledat text"));
    m_edFind->setMaximumWidth(200);
    bar->addWidget(m_edFind);
    m_btnFind = button(QStringLiteral("btnFind"), QStringLiteral("Hledat"), QStringLiteral("Najít další výskyt"));
    bar->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sbPages"));
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_canvas = new TqorPreviewCanvas(this);
    m_scroll->setWidget(m_canvas);
    layout->addWidget(m_scroll, 1);

    connect(m_btnPrint, &QToolButton::clicked, this, &TqorReportPreview::Print);
    connect(m_btnFirst, &QToolButton::clicked, this, &TqorReportPreview::First);
    connect(m_btnPrior, &QToolButton::clicked, this, &TqorReportPreview::Prior);
    connect(m_btnNext, &QToolButton::clicked, this, &TqorReportPreview::Next);
    connect(m_btnLast, &QToolButton::clicked, this, &TqorReportPreview::Last);
    connect(m_edPageNo, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing) SetPageNo(v);
    });
    connect(zoomIn, &QToolButton::clicked, this, [this] { SetZoom(m_zoom * 1.25); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { SetZoom(m_zoom / 1.25); });
    // The two captions, spelled as in the list above, select a fit. Other text is read as a
    // percentage with comma or point: "79,5 %" becomes 79.5 and then zoom 0.795. Text that is no
    // positive number leaves the zoom alone.
    connect(m_cbZoom, &QComboBox::textActivated, this, [this](const QString& t) {
        if (m_syncing) return;
        if (t == QStringLiteral("Celá stránka")) return ZoomWholePage();
        if (t == QStringLiteral("Šířka stránky")) return ZoomPageWidth();
        QString n = t;
        n.remove(QLatin1Char('%'));
        bool ok = false;
        const double v = n.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok && v > 0) SetZoom(v / 100.0);
    });
    // The comparison here is exact, so even a change of case starts again from the top, while the
    // same text goes on after the last match.
    auto find = [this] {
        const QString t = m_edFind->text();
        if (!Find(t, t != m_lastFind))
            QMessageBox::information(this, QStringLiteral("Hledat"), QStringLiteral("Text \"%1\" nebyl nalezen.").arg(t));
    };
    connect(m_btnFind, &QToolButton::clicked, this, find);
    connect(m_edFind, &QLineEdit::returnPressed, this, find);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TqorReportPreview::OnScrolled);
    UpdateCanvas();
}

TqorReportPreview::~TqorReportPreview() = default;

void TqorReportPreview::SetReport(TqorReport* report)
{
    m_report = report;
    SetPrepared(report ? report->Prepared() : nullptr);
}

// Drops the search state, since a match refers to pages of the earlier report. m_report is not
// touched: after a direct call, ExportTo goes on using the settings of the report set before, if
// it still exists.
void TqorReportPreview::SetPrepared(std::shared_ptr<const TqorPreparedReport> prepared)
{
    m_prepared = std::move(prepared);
    m_found = {};
    m_lastFind.clear();
    m_pageNo = PageCount() > 0 ? 1 : 0;
    UpdateCanvas();
    ScrollToPage(0);
}

int TqorReportPreview::PageCount() const { return m_prepared ? m_prepared->PageCount() : 0; }

// An item one inch wide is kReportUnitsPerInch units, so on a 96-dpi screen it takes 96 pixels at
// zoom 1.0 and 48 at 0.5.
double TqorReportPreview::PixelScale() const { return m_zoom * logicalDpiX() / kReportUnitsPerInch; }

// Adds up the heights and gaps of the preceding pages and centres the page on the widest one. With
// scaled pages of 200 x 300 and 100 x 300, the second starts at y = 12 + 300 + 12 = 324 and x = 12
// + (200 - 100) / 2 = 62. The index must be valid whenever a report is set; only a missing report
// is caught.
QRectF TqorReportPreview::PageRect(int index) const
{
    if (!m_prepared) return {};
    const double s = PixelScale();
    double maxWidth = 0;
    for (size_t i = 0; i < m_prepared->Pages.size(); ++i) maxWidth = qMax(maxWidth, m_prepared->Pages.Info(i).Size.width());
    double y = kGap;
    for (int i = 0; i < index; ++i) y += m_prepared->Pages.Info(size_t(i)).Size.height() * s + kGap;
    const QSizeF size = m_prepared->Pages.Info(size_t(index)).Size * s;
    return QRectF(kGap + (maxWidth * s - size.width()) / 2, y, size.width(), size.height());
}

void TqorReportPreview::UpdateCanvas()
{
    QSize size(200, 200);
    if (PageCount() > 0) {
        const QRectF last = PageRect(PageCount() - 1);
        double maxRight = 0;
        for (int i = 0; i < PageCount(); ++i) maxRight = qMax(maxRight, PageRect(i).right());
        size = QSize(qCeil(maxRight) + kGap, qCeil(last.bottom()) + kGap);
    }
    m_canvas->resize(size);
    m_canvas->update();
    UpdateControls();
}

// The range goes before the value, or the spin box would clamp the new page to the old range. The
// flag stops setValue from coming back through SetPageNo. It is cleared at the end whatever it was
// before, so a caller must not count on still holding it.
void TqorReportPreview::UpdateControls()
{
    m_syncing = true;
    const int n = PageCount();
    m_edPageNo->setRange(n > 0 ? 1 : 0, n);
    m_edPageNo->setValue(m_pageNo);
    m_lblPageCount->setText(QStringLiteral("/ %1").arg(n));
    m_btnFirst->setEnabled(m_pageNo > 1);
    m_btnPrior->setEnabled(m_pageNo > 1);
    m_btnNext->setEnabled(m_pageNo < n);
    m_btnLast->setEnabled(m_pageNo < n);
    m_btnPrint->setEnabled(n > 0);
    m_btnExport->setEnabled(n > 0);
    m_cbZoom->setEditText(QStringLiteral("%1 %").arg(qRound(m_zoom * 100)));
    m_syncing = false;
}

void TqorReportPreview::SetZoom(double zoom)
{
    // Kept aside because resizing the canvas can move the scroll bar, and OnScrolled would then
    // change m_pageNo before the return to the page.
    const int page = m_pageNo;
    m_zoom = qBound(0.05, zoom, 8.0);
    UpdateCanvas();
    if (page > 0) ScrollToPage(page - 1);
}

// The smaller of the two ratios makes both sides fit: a page of 800 x 1100 pixels at zoom 1 in a
// free area of 800 x 550 gives min(1, 0.5) = 0.5.
void TqorReportPreview::ZoomWholePage()
{
    if (PageCount() == 0) return;
    const QSizeF page = m_prepared->Pages.Info(size_t(qMax(0, m_pageNo - 1))).Size * (logicalDpiX() / kReportUnitsPerInch);
    const QSize view = m_scroll->viewport()->size() - QSize(2 * kGap, 2 * kGap);
    SetZoom(qMin(view.width() / page.width(), view.height() / page.height()));
}

void TqorReportPreview::ZoomPageWidth()
{
    if (PageCount() == 0) return;
    const QSizeF page = m_prepared->Pages.Info(size_t(qMax(0, m_pageNo - 1))).Size * (logicalDpiX() / kReportUnitsPerInch);
    SetZoom((m_scroll->viewport()->width() - 2 * kGap - m_scroll->verticalScrollBar()->sizeHint().width()) /
            page.width());
}

void TqorReportPreview::SetPageNo(int pageNo)
{
    if (PageCount() == 0) return;
    // The clamp lets Prior on page 1 ask for 0 and Next on the last page ask for one too many;
    // both end on the page they were on.
    ScrollToPage(qBound(1, pageNo, PageCount()) - 1);
}

void TqorReportPreview::ScrollToPage(int index, double yUnits)
{
    if (index < 0 || index >= PageCount()) {
        UpdateControls();
        return;
    }
    const int old = m_pageNo;
    m_pageNo = index + 1;
    // The bar stops at its maximum, so a short last page may not reach the top of the view. With
    // the flag set, OnScrolled does not replace the requested number by the page it would work
    // out.
    m_syncing = true;
    const QRectF r = PageRect(index);
    m_scroll->verticalScrollBar()->setValue(qRound(r.top() - kGap + yUnits * PixelScale()));
    m_syncing = false;
    UpdateControls();
    m_canvas->update();
    if (old != m_pageNo) Q_EMIT PageChanged(m_pageNo);
}

void TqorReportPreview::OnScrolled()
{
    if (m_syncing || PageCount() == 0) return;
    // The current page is the last one whose top is not below a line one third down the viewport.
    // With tops at 12 and 324 and a viewport 300 high, bar value 200 gives 300, page 1, and 230
    // gives 330, page 2.
    const double y = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() / 3.0;
    int page = 1;
    for (int i = 0; i < PageCount(); ++i)
        if (PageRect(i).top() <= y) page = i + 1;
    if (page != m_pageNo) {
        m_pageNo = page;
        UpdateControls();
        Q_EMIT PageChanged(m_pageNo);
    }
}

bool TqorReportPreview::Find(const QString& text, bool fromStart)
{
    if (!m_prepared || text.isEmpty()) return false;
    // A new text begins from an empty position even without fromStart, but here a change of case
    // alone does not make it new. A failed search overwrites m_found too, so the repaint removes
    // the old mark.
    const TqorFoundText from = (fromStart || text.compare(m_lastFind, Qt::CaseInsensitive) != 0) ? TqorFoundText{} : m_found;
    m_lastFind = text;
    m_found = m_prepared->Find(text, from);
    if (m_found.Page < 0) {
        m_canvas->update();
        return false;
    }
    const QRectF r = m_prepared->Pages[size_t(m_found.Page)].Items[size_t(m_found.Item)].Rect;
    // Scrolls to 40 units above the match so that some of what precedes it stays visible: top 100
    // gives 60, top 25 gives 0.
    ScrollToPage(m_found.Page, qMax(0.0, r.top() - 40));
    return true;
}

void TqorReportPreview::Print()
{
    if (PageCount() == 0) return;
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dlg(&printer, this);
    dlg.setMinMax(1, PageCount());
    dlg.setFromTo(1, PageCount());
    if (dlg.exec() != QDialog::Accepted) return;
    int from = 0, to = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        from = printer.fromPage();
        to = printer.toPage();
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_pageNo;
    }
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        PrintReport(*m_prepared, printer, from, to);
        QApplication::restoreOverrideCursor();
    } catch (const EqorError& e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::critical(this, QStringLiteral("Tisk"), e.Message());
    }
}

bool TqorReportPreview::ExportTo(TqorExportFormat format, const QString& fileName, QString* error)
{
    if (!m_prepared) {
        if (error) *error = QStringLiteral("Sestava nemá žádnou stránku");
        return false;
    }
    try {
        // A report destroyed meanwhile leaves m_report null, and the export then runs with default
        // settings; the pages live on through the shared pointer.
        ExportReport(*m_prepared, format, fileName, m_report ? m_report->PdfExport : TqorPdfExportSettings{});
        return true;
    } catch (const EqorError& e) {
        if (error) *error = e.Message();
        return false;
    }
}

void TqorReportPreview::Export(TqorExportFormat format)
{
    if (PageCount() == 0) return;
    const TqorExportFormatInfo* info = nullptr;
    for (const auto& f : ReportExportFormats())
        if (f.Format == format) info = &f;
    if (!info) return;
    QString proposal;
    if (m_report && format == TqorExportFormat::efPdf) proposal = m_report->PdfExport.FileName;
    if (proposal.isEmpty()) {
        QString base = m_prepared->ReportName.isEmpty() ? QStringLiteral("sestava") : m_prepared->ReportName;
        proposal = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/') + base +
                   QLatin1Char('.') + info->Extension;
    }
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export - %1").arg(info->Caption), proposal,
        QStringLiteral("%1 (*.%2)").arg(info->Caption, info->Extension), nullptr, QFileDialog::DontConfirmOverwrite);
    if (fileName.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = ExportTo(format, fileName, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) QMessageBox::critical(this, QStringLiteral("Export"), error);
}

TqorReportPreviewDialog::TqorReportPreviewDialog(TqorReport* report, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmReportPreview"));
    // The template's name is an internal key ("repQORJournal_10"): only a
    // title the caller gave is shown beside the caption.
    const QString title = report ? report->PdfExport.Title.trimmed() : QString();
    setWindowTitle(QStringLiteral("Náhled sestavy") + (title.isEmpty() ? QString() : QStringLiteral(" - ") + title));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new TqorReportPreview(this);
    layout->addWidget(m_preview);
    // Most of the screen: a landscape page at full size is wider than a small window.
    QSize size(1000, 900);
    // At least 1000 x 900 or 90 % of the screen, but never larger than it: 1920 x 1040 gives 1728
    // x 936, while 1024 x 768 gives 1000 x 768.
    if (const QScreen* s = screen())
        size = size.expandedTo(s->availableGeometry().size() * 0.9).boundedTo(s->availableGeometry().size());
    resize(size);
    m_preview->SetReport(report);
}

void TqorReportPreviewDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (m_fitted)
        return;
    // Set at the first show, so hiding and showing the window again keeps the zoom the user chose.
    m_fitted = true;
    // A page wider than the window is shown at the window's width at first
    // (once the window has its size).
    QTimer::singleShot(0, this, [this] {
        if (m_preview->PageCount() == 0 || !m_preview->Prepared())
            return;
        const double pagePixels = m_preview->Prepared()->Pages.Info(0).Size.width() * logicalDpiX() / kReportUnitsPerInch;
        // A page that already fits keeps its zoom: in a window 1000 wide that means up to 960
        // pixels.
        if (pagePixels * m_preview->Zoom() > width() - 40)
            m_preview->ZoomPageWidth();
    });
}
