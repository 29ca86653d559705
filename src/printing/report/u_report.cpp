/*
 * Holds the report model: pages, bands and objects, the datasets and variables given to it, and
 * the run that turns them into prepared pages. Containers own the components, while an index of
 * plain pointers, keyed by lower-case name, serves the Find methods across the whole report. A
 * template has to be loaded first; PrepareReport then runs the engine and keeps the result, which
 * showing, printing and exporting all require.
 */
#include "printing/report/u_report.h"

#include "printing/report/fm_report_preview.h"
#include "printing/report/u_report_engine.h"
#include "printing/report/u_report_export.h"
#include "printing/report/u_report_template.h"

#include <QBuffer>
#include <QFile>
#include <QPrinter>

// ---- objects ---------------------------------------------------------------

bool TqorReportPicture::LoadImage(const QByteArray& bytes)
{
    QImage img;
    if (!img.loadFromData(bytes)) return false;
    Image = img;
    return true;
}

void TqorReportCrossTab::Clear()
{
    m_rows.clear();
    m_columns.clear();
    m_cells.clear();
}

// Keys keep the order in which they first appear. Numbers for the same pair add up, otherwise the
// newer value replaces the older: 2 and 3 give 5, and a Double 0.5 then makes it 5.5. The control
// character in the key keeps pairs apart: without it, "1" with "23" and "12" with "3" would share
// a cell.
void TqorReportCrossTab::AddValue(const QString& rowKey, const QString& columnKey, const QVariant& value)
{
    if (!m_rows.contains(rowKey)) m_rows << rowKey;
    if (!m_columns.contains(columnKey)) m_columns << columnKey;
    const QString key = rowKey + QChar(0x1f) + columnKey;
    auto it = m_cells.find(key);
    if (it != m_cells.end() && IsReportNumber(*it) && IsReportNumber(value)) {
        const bool integral = it->typeId() != QMetaType::Double && value.typeId() != QMetaType::Double;
        *it = integral ? QVariant(it->toLongLong() + value.toLongLong()) : QVariant(it->toDouble() + value.toDouble());
    } else {
        m_cells.insert(key, value);
    }
}

QVariant TqorReportCrossTab::Cell(const QString& rowKey, const QString& columnKey) const
{
    return m_cells.value(rowKey + QChar(0x1f) + columnKey);
}

// An explicit ColumnWidth wins; otherwise the band's width, or the body's when that is not set, is
// divided: 600 with 3 columns gives 200. Columns of 0 or 1 take the whole width.
double TqorReportBand::EffectiveColumnWidth(double bodyWidth) const
{
    const double w = Width > 0 ? Width : bodyWidth;
    if (ColumnWidth > 0) return ColumnWidth;
    return Columns > 1 ? w / Columns : w;
}

TqorReportText* TqorReportBand::AddText(const QString& name)
{
    auto t = std::make_unique<TqorReportText>(name.isEmpty() && Report() ? Report()->UniqueName(QStringLiteral("Memo"))
                                                                          : name);
    return static_cast<TqorReportText*>(AddObject(std::move(t)));
}

// Both checks come before any change, so a throw leaves the band as it was and the unique_ptr
// frees the object. Names are compared across the whole report without regard to case. A band
// without a report neither checks for duplicates nor indexes the object.
TqorReportObject* TqorReportBand::AddObject(std::unique_ptr<TqorReportObject> object)
{
    TqorReport* rep = Report();
    if (object->Name().trimmed().isEmpty())
        throw EqorReport(QStringLiteral("Pás \"%1\": objekt bez názvu").arg(Name()));
    if (rep && rep->FindObject(object->Name()))
        throw EqorReport(QStringLiteral("Šablona \"%1\": objekt \"%2\" už existuje").arg(rep->TemplateName(), object->Name()));
    object->m_band = this;
    object->m_report = rep;
    m_objects.push_back(std::move(object));
    TqorReportObject* o = m_objects.back().get();
    if (rep) rep->IndexComponent(o);
    return o;
}

TqorReportBand::TqorBandState TqorReportBand::SaveState() const
{
    // Filled by position, so the order must follow the members of TqorBandState; a new property
    // needs a place both here and in RestoreState.
    return {Height, Width, Visible, KeepTogether, StartNewPage, Columns, ColumnWidth};
}

void TqorReportBand::RestoreState(const TqorBandState& s)
{
    Height = s.Height;
    Width = s.Width;
    Visible = s.Visible;
    KeepTogether = s.KeepTogether;
    StartNewPage = s.StartNewPage;
    Columns = s.Columns;
    ColumnWidth = s.ColumnWidth;
}

// Sizes are portrait millimetres, and Orientation is left alone. "a4" matches and is stored as A4;
// an unknown name returns false and changes nothing.
bool TqorReportPage::SetPaper(const QString& name)
{
    struct Paper {
        const char* name;
        double w, h;
    };
    static const Paper papers[] = {{"A3", 297, 420},      {"A4", 210, 297},      {"A5", 148, 210},
                                   {"A6", 105, 148},      {"B5", 176, 250},      {"Letter", 215.9, 279.4},
                                   {"Legal", 215.9, 355.6}};
    for (const Paper& p : papers) {
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) {
            PaperName = QLatin1String(p.name);
            PaperWidth = p.w;
            PaperHeight = p.h;
            return true;
        }
    }
    return false;
}

QSizeF TqorReportPage::PageSize() const
{
    const double w = MmToUnits(PaperWidth), h = MmToUnits(PaperHeight);
    return Orientation == TqorPageOrientation::poPortrait ? QSizeF(w, h) : QSizeF(h, w);
}

double TqorReportPage::BodyWidth() const
{
    return PageSize().width() - MmToUnits(LeftMargin + RightMargin);
}

double TqorReportPage::BodyHeight() const
{
    return PageSize().height() - MmToUnits(TopMargin + BottomMargin);
}

TqorReportBand* TqorReportPage::BandOfType(TqorBandType type) const
{
    for (const auto& b : m_bands)
        if (b->BandType == type) return b.get();
    return nullptr;
}

// ---- report ----------------------------------------------------------------

TqorReport::TqorReport(QObject* parent) : QObject(parent) {}

TqorReport::~TqorReport() = default;

void TqorReport::LoadTemplate(const QString& name, bool allowFileOverride)
{
    const TqorTemplateSource src = LoadReportTemplate(name, allowFileOverride);
    // Reading errors name the file; later errors name the template.
    LoadFromXml(src.Xml, src.FromFile ? src.Origin : name);
    m_templateName = name;
}

void TqorReport::LoadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EqorReport(QStringLiteral("Soubor šablony \"%1\" nelze číst: %2").arg(path, f.errorString()));
    LoadFromXml(f.readAll(), path);
}

// Refused while the engine is running, as it works on this report, whose pages would be destroyed.
// The index must be emptied together with them, since it points into them. Datasets, variables and
// the last prepared result stay.
void TqorReport::Clear()
{
    if (m_preparing)
        throw EqorReport(QStringLiteral("Šablona \"%1\": šablonu nelze měnit během přípravy sestavy").arg(m_templateName));
    m_pages.clear();
    m_byName.clear();
    m_templateName.clear();
    m_usesTotalPages = false;
    DoublePass = false;
}

// The key is fixed at this moment, so a component renamed later is still found only under its old
// name.
void TqorReport::IndexComponent(TqorReportComponent* c)
{
    c->m_report = this;
    m_byName.insert(c->Name().toLower(), c);
}

TqorReportComponent* TqorReport::FindObject(const QString& name) const
{
    return m_byName.value(name.toLower(), nullptr);
}

// The kind is checked before the cast, so a component of another kind gives null just like an
// unknown name. The other typed finders work the same way.
TqorReportText* TqorReport::FindText(const QString& name) const
{
    TqorReportComponent* c = FindObject(name);
    return c && c->ComponentKind() == TqorReportComponent::ckText ? static_cast<TqorReportText*>(c) : nullptr;
}

TqorReportBand* TqorReport::FindBand(const QString& name) const
{
    TqorReportComponent* c = FindObject(name);
    return c && c->ComponentKind() == TqorReportComponent::ckBand ? static_cast<TqorReportBand*>(c) : nullptr;
}

TqorReportPage* TqorReport::FindPage(const QString& name) const
{
    TqorReportComponent* c = FindObject(name);
    return c && c->ComponentKind() == TqorReportComponent::ckPage ? static_cast<TqorReportPage*>(c) : nullptr;
}

TqorReportPicture* TqorReport::FindPicture(const QString& name) const
{
    TqorReportComponent* c = FindObject(name);
    return c && c->ComponentKind() == TqorReportComponent::ckPicture ? static_cast<TqorReportPicture*>(c) : nullptr;
}

TqorReportCrossTab* TqorReport::FindCrossTab(const QString& name) const
{
    TqorReportComponent* c = FindObject(name);
    return c && c->ComponentKind() == TqorReportComponent::ckCrossTab ? static_cast<TqorReportCrossTab*>(c)
                                                                       : nullptr;
}

// Returns the lowest free number: with Memo1 and Memo3 taken, that is Memo2. The name is not
// reserved until a component is indexed under it.
QString TqorReport::UniqueName(const QString& prefix) const
{
    for (int i = 1;; ++i) {
        const QString n = prefix + QString::number(i);
        if (!FindObject(n)) return n;
    }
}

void TqorReport::RegisterDataset(TqorReportDataset* dataset)
{
    if (dataset) m_datasets.insert(dataset->UserName().toLower(), dataset);
}

// Compares pointers rather than names, so it works after a rename, finds an entry under any key
// and never reads the dataset itself.
void TqorReport::UnregisterDataset(TqorReportDataset* dataset)
{
    for (auto it = m_datasets.begin(); it != m_datasets.end();) {
        if (it.value() == dataset) it = m_datasets.erase(it);
        else ++it;
    }
}

TqorReportDataset* TqorReport::FindDataset(const QString& userName) const
{
    return m_datasets.value(userName.toLower(), nullptr);
}

void TqorReport::SetVariable(const QString& name, const QVariant& value) { m_variables.insert(name.toLower(), value); }

QVariant TqorReport::Variable(const QString& name) const { return m_variables.value(name.toLower()); }

bool TqorReport::HasVariable(const QString& name) const { return m_variables.contains(name.toLower()); }

const TqorReportFunction* TqorReport::FindFunction(const QString& name) const
{
    if (const TqorReportFunction* f = m_functions.Find(name)) return f;
    return TqorReportFunctions::Global().Find(name);
}

void TqorReport::PrepareReport()
{
    if (m_pages.empty())
        throw EqorReport(QStringLiteral("Sestava nemá načtenou šablonu"));
    if (m_preparing)
        throw EqorReport(QStringLiteral("Šablona \"%1\": sestava se už připravuje").arg(m_templateName));
    m_preparing = true;
    // Clears the flag on every way out; without it, one exception from the engine would block each
    // later PrepareReport and Clear. m_prepared is assigned only after Run returns, so a failed
    // run keeps the earlier result.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_preparing};
    TqorReportEngine engine(*this);
    m_prepared = engine.Run();
}

const TqorPreparedReport& TqorReport::RequirePrepared() const
{
    if (!m_prepared) throw EqorReport(QStringLiteral("Šablona \"%1\": sestava není připravena").arg(m_templateName));
    return *m_prepared;
}

void TqorReport::SetPreview(TqorReportPreview* preview) { m_preview = preview; }

TqorReportPreview* TqorReport::Preview() const { return qobject_cast<TqorReportPreview*>(m_preview.data()); }

// With a preview attached this hands over the report and returns at once; otherwise a modal dialog
// holds the caller until it is closed.
void TqorReport::ShowPreparedReport(QWidget* parent)
{
    RequirePrepared();
    if (TqorReportPreview* p = Preview()) {
        p->SetReport(this);
        return;
    }
    TqorReportPreviewDialog dlg(this, parent);
    dlg.exec();
}

void TqorReport::ShowReport(QWidget* parent)
{
    PrepareReport();
    ShowPreparedReport(parent);
}

void TqorReport::ExportPdf(const QString& fileName)
{
    ExportReportPdf(RequirePrepared(), fileName, PdfExport);
}

void TqorReport::ExportPdf(QIODevice& device)
{
    ExportReportPdf(RequirePrepared(), device, PdfExport);
}

void TqorReport::Export(TqorExportFormat format, const QString& fileName)
{
    ExportReport(RequirePrepared(), format, fileName, PdfExport);
}

// Uses an engine of its own and does not ask for a prepared report; m_prepared stays as it is.
QString TqorReport::ExpandText(const QString& text, const TqorDisplayFormat& format)
{
    TqorReportEngine engine(*this);
    return engine.ExpandText(text, format, nullptr);
}

void TqorReport::Print(QPrinter& printer, int fromPage, int toPage)
{
    PrintReport(RequirePrepared(), printer, fromPage, toPage);
}
