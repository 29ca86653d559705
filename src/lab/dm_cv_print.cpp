// Reports of the laboratory data module: the calibration protocol print and
// the datasets and hooks the report templates use.
#include "lab/dm_cv.h"

#include "core/base/u_logging.h"
#include "core/db/u_db_types.h"
#include "lab/u_lab_rules.h"
#include "lab/u_lab_stamp.h"
#include "printing/u_output_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>

namespace {

// The protocol row as the report reads it, with report-only values laid over
// the stored ones.
class TqorProtocolDataset : public TqorCurrentRowDataset {
public:
    using TqorCurrentRowDataset::TqorCurrentRowDataset;
    QHash<QString, QVariant> Overrides;  // lower-case field -> value
    // Lookup ignores case because the requested name is lowered first, so a key inserted with a
    // capital letter would never match. Past the single record, or with no current row, the base
    // class answers instead.
    QVariant Value(const QString& field) const override
    {
        const auto it = Overrides.constFind(field.toLower());
        if (it != Overrides.cend() && !Eof())
            return *it;
        return TqorCurrentRowDataset::Value(field);
    }
};

}  // namespace

// FReportDatasets owns the wrappers while the reports get bare pointers to them. The three lists
// at the end decide which datasets each report can see.
void TdmCV::RegisterReportDatasets()
{
    // The returned pointer stays valid as the vector grows, since only the unique_ptr moves. These
    // wrappers step the module's own dataset, so a report run changes its current row.
    const auto cursor = [this](const char* name, TqorDataSet* ds) {
        FReportDatasets.push_back(std::make_unique<TqorCvCursor>(QLatin1String(name), ds));
        return FReportDatasets.back().get();
    };
    // Yields one record and leaves the dataset where it stands. PrintProtocol casts frxDBDProtocol
    // to TqorProtocolDataset, so that one must be built here.
    const auto current = [this](const char* name, TqorDataSet* ds) {
        FReportDatasets.push_back(std::make_unique<TqorProtocolDataset>(QLatin1String(name), ds));
        return FReportDatasets.back().get();
    };
    TqorReportDataset* object = cursor("frxDBDObject", tbCvObject);
    TqorReportDataset* set = cursor("frxDBDSet", tbCvSet);
    TqorReportDataset* element = cursor("frxDBDElement", tbCvElement);
    TqorReportDataset* point = cursor("frxDBDElementPoint", tbCvElementPoint);
    TqorReportDataset* link = cursor("frxDBDProtocolLink", tbCvProtocolLink);
    TqorReportDataset* protocol = current("frxDBDProtocol", tbCvProtocol);
    TqorReportDataset* etalons = cursor("frxDBEtalons", qProtocolEtalons);
    TqorReportDataset* methods = cursor("frxDBMethods", qProtocolMethods);
    TqorReportDataset* objectLU = cursor("frxDBObjectLU", tbCvObjectLU);
    TqorReportDataset* order = cursor("frxDBOrder", tbCvOrder);
    TqorReportDataset* val = current("frxVal", tbCvValidation);
    TqorReportDataset* valEtalons = cursor("frxValEtalons", qValEtalons);
    TqorReportDataset* valMethods = cursor("frxValMethods", qValMethods);
    // Kept in a member because the picture hook below reads its record number.
    frxValChart = cursor("frxValChart", tbCvValidationChart);
    TqorReportDataset* valChartData = cursor("frxValChartData", tbCvValidationChartData);
    // tbCvOrder is wrapped twice: frxDBOrder walks all its rows, fdsOrderM shows only the current
    // one.
    TqorReportDataset* orderM = current("fdsOrderM", tbCvOrder);
    TqorReportDataset* orderD = cursor("fdsOrderD", tbCvOrderItems);
    TqorReportDataset* orderF = cursor("fdxOrderF", tbCvOrderFiles);
    for (TqorReportDataset* d : {object, set, element, point, link, protocol, etalons, methods, objectLU, order, val,
                                 valEtalons, valMethods, frxValChart, valChartData, orderM, orderD, orderF})
        frxMain.RegisterDataset(d);
    for (TqorReportDataset* d : {orderM, orderD, orderF})
        frxReport1.RegisterDataset(d);
    for (TqorReportDataset* d : {order, set, objectLU, element, point})
        frxReport2.RegisterDataset(d);

    frxMain.OnGetValue = [this](const QString& name, QVariant& value) {
        // The one-line description of a set's object.
        if (!name.compare(QLatin1String("cv_popis"), Qt::CaseInsensitive)) {
            // No current row and a blank or all-space text both print as "neuveden".
            const QString t = tbCvObjectLU->RecNo() >= 0
                                  ? tbCvObjectLU->FieldByName(QStringLiteral("object_podminky")).AsString().trimmed()
                                  : QString();
            value = t.isEmpty() ? QStringLiteral("neuveden") : t;
            return true;
        }
        return false;
    };
    frxMain.OnBeforePrint = [this](TqorReportComponent& c) {
        if (c.ComponentKind() != TqorReportComponent::ckPicture)
            return;
        auto& p = static_cast<TqorReportPicture&>(c);
        if (!c.Name().compare(QLatin1String("pdb_chart"), Qt::CaseInsensitive) && !FValCharts.empty()) {
            // The chart's record number is a zero-based index into FValCharts, so the frames must
            // keep the row order of the chart dataset. With three frames, record 2 takes the last
            // one and record 3 leaves the picture as it is.
            const int i = frxValChart->RecNo();
            if (i >= 0 && i < static_cast<int>(FValCharts.size())) {
                IqorValChartFrame* frame = FValCharts[static_cast<size_t>(i)];
                // The callback holds a bare frame pointer, so the frame must still exist whenever
                // the report paints the picture.
                p.OnPaint = [frame](QPaintDevice& device, const QSizeF& size) {
                    QPainter painter(&device);
                    frame->PaintChart(painter, QRectF(QPointF(0, 0), size));
                };
            }
        } else if (!c.Name().compare(QLatin1String("pdb_image1"), Qt::CaseInsensitive)) {
            p.Image = ValImage1;
        }
    };
}

// Empty without a current protocol. OutputFolder must end in a separator, because "PDF/" is
// appended directly. If SafePathComponent leaves the values unchanged, customer 12, protocol K5,
// type 2 and object 123456 give PDF/12/Kalibrace/K5_123456.PDF under that folder.
QString TdmCV::ProtocolPdfFileName() const
{
    if (tbCvProtocol->RecNo() < 0)
        return QString();
    const int type = tbCvProtocol->FieldByName(QStringLiteral("Protocol_type")).AsInteger();
    QString suffix;
    // The suffix comes from whichever set is current, so the caller must position tbCvSet first.
    if (type == 2 && tbCvSet->RecNo() >= 0)
        suffix = u'_' + SafePathComponent(tbCvSet->FieldByName(QStringLiteral("object_number")).AsString());
    return OutputFolder() + QStringLiteral("PDF/")
           + SafePathComponent(tbCvProtocol->FieldByName(QStringLiteral("customer_id")).AsString())
           + QStringLiteral("/Kalibrace/")
           + SafePathComponent(tbCvProtocol->FieldByName(QStringLiteral("protocol_number")).AsString()) + suffix
           + QStringLiteral(".PDF");
}

bool TdmCV::PrintProtocol(bool aEnglish, bool aPreview)
{
    if (tbCvProtocol->RecNo() < 0)
        return false;
    // Read as a variant to recognise null, which counts as type 0 and prints. Only a stored number
    // outside 0 to 2, such as 3, is refused.
    const QVariant typeValue = tbCvProtocol->FieldByName(QStringLiteral("Protocol_type")).Value();
    const int type = typeValue.isNull() ? 0 : typeValue.toInt();
    if (type < 0 || type > 2) {
        Message(QString::fromUtf8("Vyplňte, prosím, nejprve typ protokolu"));
        return false;
    }
    if (aEnglish) {
        frxMain.Clear();
        frxMain.LoadTemplate(QStringLiteral("repQORCalibration_10_ENG"), false);
    } else {
        frxMain.LoadTemplate(QStringLiteral("repQORCalibration_11"), true);
    }
    // Component changes come after loading, as they look up parts of the loaded template; one
    // without this picture prints with no stamp.
    if (TqorReportPicture* stamp = frxMain.FindPicture(QStringLiteral("imgRazitko")))
        stamp->Image = LabStampImage(Random ? Random(9) : 0);

    const QVariant number = tbCvProtocol->FieldByName(QStringLiteral("protocol_number")).Value();
    for (TqorDataSet* q : {qProtocolEtalons, qProtocolMethods}) {
        q->Params().Set(QStringLiteral("protocol_number"), number);
        q->Open();
    }

    // The report walks protocol -> link -> object and set -> elements -> points.
    Link(tbCvSet, tbCvProtocolLink, QStringLiteral("object_number;cv_set_id"),
         QStringLiteral("SELECT * FROM cv_set WHERE object_number = :object_number AND cv_set_id = :cv_set_id"));
    // Link reopens only a detail that was already open, so a closed one is opened here.
    if (!tbCvSet->Active())
        tbCvSet->Open();
    // Puts the set chain back when the function is left, also when preparing or exporting throws.
    const auto relinkBack = qScopeGuard([this] { LinkSetToObject(); });
    // Moves to the first link, so the set that names a type 2 file is that link's set.
    tbCvProtocolLink->First();
    // Taken before PrepareReport, which walks the links and may leave another set current.
    const QString fileName = ProtocolPdfFileName();

    const int ruleCustomer = RuleCustomerId ? RuleCustomerId() : CustomerId();
    if (TqorLabRules::HideMeasuredBy(ruleCustomer))
        for (const char* name : {"Memo26", "Memo27"})
            if (TqorReportComponent* c = frxMain.FindObject(QLatin1String(name)))
                c->Visible = false;

    // The cast holds only while RegisterReportDatasets builds this name with its single-row
    // helper.
    auto* protocol = static_cast<TqorProtocolDataset*>(frxMain.FindDataset(QStringLiteral("frxDBDProtocol")));
    protocol->Overrides.clear();
    // Without this, the "---" of a type 0 print would remain in the dataset after the call.
    const auto clearOverrides = qScopeGuard([protocol] { protocol->Overrides.clear(); });
    if (type == 0)
        protocol->Overrides.insert(QStringLiteral("object_name_long"), QStringLiteral("---"));
    // Type 0 shows this band and hides Memo19; types 1 and 2 do the opposite.
    if (TqorReportComponent* band = frxMain.FindBand(QStringLiteral("DetailData1")))
        band->Visible = type == 0;
    if (TqorReportComponent* memo = frxMain.FindObject(QStringLiteral("Memo19")))
        memo->Visible = type != 0;

    frxMain.PdfExport.FileName = fileName;
    frxMain.PdfExport.Title = number.toString();
    // Must run while the set chain and the overrides are in place, since both are undone on
    // return.
    frxMain.PrepareReport();
    if (aPreview) {
        if (ShowReport)
            ShowReport(frxMain);
        else
            frxMain.ShowPreparedReport();
    } else {
        // mkpath also succeeds when the folder already exists, so false is a real failure; it
        // throws, as a false return is kept for a refused print.
        if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
            throw EqorError(QStringLiteral("Složku pro PDF nelze vytvořit: ") + QFileInfo(fileName).absolutePath());
        frxMain.ExportPdf(fileName);
        AppLog(QStringLiteral("Kalibrační protokol uložen: ") + fileName, ltState);
    }
    return true;
}
