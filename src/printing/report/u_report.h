#pragma once
// TqorReport: one report of the report engine. It loads a template (our own
// XML format, see docs/report-templates.md), is bound to datasets, report
// variables, a get-value callback and a before-print callback, prepares its
// pages, shows them in a preview and exports them.
//
//   TqorReport rep;
//   rep.LoadTemplate("repQORJournal_10");        // repo/<name>.fr3 overrides the built-in one
//   rep.RegisterDataset(&journal);               // a TqorTableDataset named "frxDS_Level1"
//   rep.OnGetValue = [](const QString& name, QVariant& v) { ...; return true; };
//   rep.PrepareReport();
//   rep.ExportPdf("out.pdf");   or   rep.ShowPreparedReport();

#include "printing/report/u_report_dataset.h"
#include "printing/report/u_report_export.h"
#include "printing/report/u_report_functions.h"
#include "printing/report/u_report_objects.h"
#include "printing/report/u_report_prepared.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QPrinter;
class QWidget;
class TqorReportPreview;

class TqorReport : public QObject {
    Q_OBJECT
public:
    explicit TqorReport(QObject* parent = nullptr);
    ~TqorReport() override;

    // ---- template -------------------------------------------------------
    // Built-in template of that name, or the file "repo/<name>.fr3" of the
    // working folder when it exists (allowFileOverride). Throws EqorReport:
    // unknown name, damaged file (the message names the file).
    void LoadTemplate(const QString& name, bool allowFileOverride = true);
    // Parses template XML; `sourceName` names it in error messages.
    void LoadFromXml(const QByteArray& xml, const QString& sourceName);
    void LoadFromFile(const QString& path);
    void Clear();
    // The template's name (the <report name> attribute, else the name it was loaded by).
    const QString& TemplateName() const { return m_templateName; }

    const std::vector<std::unique_ptr<TqorReportPage>>& Pages() const { return m_pages; }
    // By name without regard to case; nullptr when the template has no such component.
    TqorReportComponent* FindObject(const QString& name) const;
    TqorReportText* FindText(const QString& name) const;
    TqorReportBand* FindBand(const QString& name) const;
    TqorReportPage* FindPage(const QString& name) const;
    TqorReportPicture* FindPicture(const QString& name) const;
    TqorReportCrossTab* FindCrossTab(const QString& name) const;
    // A name not yet used in the report: prefix + the lowest free number.
    QString UniqueName(const QString& prefix) const;

    // ---- data -----------------------------------------------------------
    // Not owned; a later dataset of the same user name replaces the earlier.
    void RegisterDataset(TqorReportDataset* dataset);
    void UnregisterDataset(TqorReportDataset* dataset);
    TqorReportDataset* FindDataset(const QString& userName) const;

    // Report variables, answered before anything else.
    void SetVariable(const QString& name, const QVariant& value);
    QVariant Variable(const QString& name) const;
    bool HasVariable(const QString& name) const;
    void ClearVariables() { m_variables.clear(); }

    // Functions of this report only, found before the global ones.
    TqorReportFunctions& Functions() { return m_functions; }
    const TqorReportFunction* FindFunction(const QString& name) const;

    // A bracketed name that is neither a report variable, a system value
    // (Page#, TotalPages#, Date, Time, Line#), a dataset field nor a call.
    // Return false when the name is unknown (the preparation then fails
    // with an error naming the object).
    std::function<bool(const QString& name, QVariant& value)> OnGetValue;
    // Called for every band and object just before it prints; may change
    // text, value, visibility, position, size and font, and may find other
    // objects by name. Changes to the printing band and its objects last
    // for that print only.
    std::function<void(TqorReportComponent& component)> OnBeforePrint;

    // Two passes always (true), or only when a text uses TotalPages (false).
    bool DoublePass = false;

    // Expands the bracket expressions of a text as a text field would
    // (variables, datasets at their current rows, functions, get-value
    // callback; page values are 0). Throws EqorReport.
    QString ExpandText(const QString& text, const TqorDisplayFormat& format = {});

    // ---- preparing and output -------------------------------------------
    // Lays the pages out. Throws EqorReport naming the template and the
    // object on every failure; the previous pages stay until it succeeds.
    void PrepareReport();
    // The prepared pages (empty before the first PrepareReport).
    std::shared_ptr<const TqorPreparedReport> Prepared() const { return m_prepared; }
    int PreparedPageCount() const { return m_prepared ? m_prepared->PageCount() : 0; }

    // Shows the prepared report in the bound preview, or in a modal preview
    // window when none is bound.
    void ShowPreparedReport(QWidget* parent = nullptr);
    // Prepares and shows.
    void ShowReport(QWidget* parent = nullptr);
    void SetPreview(TqorReportPreview* preview);
    TqorReportPreview* Preview() const;

    TqorPdfExportSettings PdfExport;

    // The prepared report to a file or a device (throws EqorReport when it
    // cannot be written or nothing is prepared).
    void ExportPdf(const QString& fileName);
    void ExportPdf(QIODevice& device);
    // Any of ReportExportFormats() to a file (images: one file per page).
    void Export(TqorExportFormat format, const QString& fileName);
    void Print(QPrinter& printer, int fromPage = 0, int toPage = 0);

private:
    friend class TqorReportEngine;
    friend class TqorTemplateReader;
    void IndexComponent(TqorReportComponent* c);
    void RegisterObjectName(TqorReportComponent* c);
    const TqorPreparedReport& RequirePrepared() const;

    QString m_templateName;
    std::vector<std::unique_ptr<TqorReportPage>> m_pages;
    QHash<QString, TqorReportComponent*> m_byName;  // lower-case name
    QHash<QString, TqorReportDataset*> m_datasets;  // lower-case user name
    QHash<QString, QVariant> m_variables;           // lower-case name
    TqorReportFunctions m_functions;
    bool m_usesTotalPages = false;
    bool m_preparing = false;  // a callback must not replace the template being printed
    std::shared_ptr<const TqorPreparedReport> m_prepared;
    QPointer<QObject> m_preview;

    friend class TqorReportBand;
};
