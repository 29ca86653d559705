#pragma once
// The preview of a prepared report: pages one under another, zoom, page
// navigation, find text, print (with the printer dialog) and export. It
// works as a whole window (TqorReportPreviewDialog) or inside another form
// (an object editor shows a label in one at zoom 0.79).

#include "printing/report/u_report_export.h"
#include "printing/report/u_report_prepared.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolButton;
class TqorReport;
class TqorPreviewCanvas;

class TqorReportPreview : public QWidget {
    Q_OBJECT
public:
    explicit TqorReportPreview(QWidget* parent = nullptr);
    ~TqorReportPreview() override;

    // Shows the report's prepared pages; the report also gives the export
    // settings (PDF file name, author, subject). Not owned.
    void SetReport(TqorReport* report);
    void SetPrepared(std::shared_ptr<const TqorPreparedReport> prepared);
    std::shared_ptr<const TqorPreparedReport> Prepared() const { return m_prepared; }

    // 1.0 = real size on a 96-dpi screen.
    void SetZoom(double zoom);
    double Zoom() const { return m_zoom; }
    void ZoomWholePage();
    void ZoomPageWidth();

    int PageCount() const;
    int PageNo() const { return m_pageNo; }  // 1-based; 0 without pages
    void SetPageNo(int pageNo);
    void First() { SetPageNo(1); }
    void Prior() { SetPageNo(m_pageNo - 1); }
    void Next() { SetPageNo(m_pageNo + 1); }
    void Last() { SetPageNo(PageCount()); }

    // Finds the text (case ignored) after the last match, or from the
    // start; marks it and shows its page. False when not found.
    bool Find(const QString& text, bool fromStart = false);
    TqorFoundText LastFound() const { return m_found; }

    // Printer dialog, then the chosen pages.
    void Print();
    // Exports without a dialog; false and a message on failure.
    bool ExportTo(TqorExportFormat format, const QString& fileName, QString* error = nullptr);
    // The file dialog for the format, then the export; errors in a message box.
    void Export(TqorExportFormat format);

Q_SIGNALS:
    void PageChanged(int pageNo);

private:
    friend class TqorPreviewCanvas;
    void UpdateCanvas();
    void UpdateControls();
    void ScrollToPage(int index, double yUnits = 0);
    void OnScrolled();
    QRectF PageRect(int index) const;  // in canvas pixels
    double PixelScale() const;         // canvas pixels per unit

    std::shared_ptr<const TqorPreparedReport> m_prepared;
    QPointer<TqorReport> m_report;
    double m_zoom = 1.0;
    int m_pageNo = 0;
    TqorFoundText m_found;
    QString m_lastFind;
    bool m_syncing = false;

    QScrollArea* m_scroll = nullptr;
    TqorPreviewCanvas* m_canvas = nullptr;
    QToolButton* m_btnPrint = nullptr;
    QToolButton* m_btnExport = nullptr;
    QToolButton* m_btnFirst = nullptr;
    QToolButton* m_btnPrior = nullptr;
    QToolButton* m_btnNext = nullptr;
    QToolButton* m_btnLast = nullptr;
    QSpinBox* m_edPageNo = nullptr;
    QLabel* m_lblPageCount = nullptr;
    QComboBox* m_cbZoom = nullptr;
    QLineEdit* m_edFind = nullptr;
    QToolButton* m_btnFind = nullptr;
};

// The preview as a window of its own.
class TqorReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit TqorReportPreviewDialog(TqorReport* report, QWidget* parent = nullptr);
    TqorReportPreview* Preview() const { return m_preview; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    TqorReportPreview* m_preview;
    bool m_fitted = false;
};
