/*
 * Turns a print request, a list of typed items, into a report. AddNewTask clears what the previous
 * request left, then branches by kind to a method that reads the items, picks a template, adapts
 * its bands and sets the row counts of the datasets. Object data, object and storage protocol
 * requests are prepared at once; overview, label and journal requests are only set up, and
 * PrepareAndShow prepares and shows what is set up. Callbacks installed by the constructor load
 * the details that belong to the current row. Charts reach the report through an object's TagO,
 * which is cleared once the report is done.
 */
#include "printing/dm_print.h"

#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/util/constants.h"
#include "core/util/gf_mem_tree.h"
#include "core/util/u_general_utils.h"
#include "core/util/u_state_text.h"
#include "printing/u_jsfr_extension.h"
#include "printing/u_print_chart.h"
#include "printing/u_print_data.h"
#include "printing/u_print_rules.h"
#include "printing/report/u_report_template.h"
#include "views/chart/u_chart.h"
#include "views/datawin/u_object_list_loader.h"

#include <QIODevice>
#include <QListWidget>
#include <QLocale>
#include <QRandomGenerator>
#include <QSqlDatabase>

#include <cmath>

QPointer<TdmPrint> dmPrint;

namespace {

constexpr const char* kGetTextFromValueDescription = "Convert value to text";

QString Utf(const char* s) { return QString::fromUtf8(s); }

// A required item; the error names it.
TqorParamItem* RequireItem(TqorParamList* pl, int type)
{
    // A null list counts as one without the item, so callers get the same error for both.
    TqorParamItem* it = pl ? pl->GetItemByType(type) : nullptr;
    if (!it)
        throw EqorError(Utf("Tisk: v požadavku chybí položka %1.").arg(type));
    return it;
}

bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }

// A row field: a date-time for date fields, a text otherwise. Throws
// the record's error for a missing field.
QVariant RecordValue(const TqorBaseObject* o, const QString& field)
{
    if (!o || !o->qorRecord)
        throw EqorError(Utf("Tisk: objekt nemá záznam."));
    // Only the first 64 characters of the name are used for the lookup.
    TqorField* f = o->qorRecord->FieldByName(field.left(64));
    // Null is tested first, so AsDateTime is asked only for a stored value; a null date becomes an
    // invalid QVariant.
    if (IsDateType(f->DataType))
        return f->IsNull() ? QVariant() : QVariant(f->AsDateTime());
    return f->AsString();
}

QString RecordText(const TqorBaseObject* o, const QString& field)
{
    if (!o || !o->qorRecord)
        throw EqorError(Utf("Tisk: objekt nemá záznam."));
    return o->qorRecord->FieldByName(field.left(64))->AsString();
}

// A setting of the object's XML settings; empty when none.
QString XmlText(const TqorBaseObject* o, const QString& key)
{
    // An object without settings counts as a missing setting here, while RecordValue and
    // RecordText throw for an object without a record.
    if (!o || !o->XmlFields())
        return {};
    TqorXMLField* f = o->XmlFields()->GetFieldByName(key);
    return f ? f->AsString() : QString();
}

QString UnitText(int id)
{
    QString t;
    if (MainDataModule)
        MainDataModule->GetOEUnit_ShowTextById(id, t);
    return t;
}

QString ElementTypeText(int id)
{
    QString t;
    if (MainDataModule)
        MainDataModule->GetOEUnit_typeByID(id, t);
    return t;
}

QString ShowTypeDescription(int showType, const QString& def)
{
    return MainDataModule ? TMainDataModule::LookupDescription(MainDataModule->mdObjectElementShow_Type, showType, def)
                          : def;
}

QString IntervalText(const QString& code)
{
    // Codes not listed here, an empty one included, print as dashes.
    if (code == QLatin1String("0")) return Utf("neuvedeno");
    if (code == QLatin1String("3")) return Utf("1 rok");
    if (code == QLatin1String("4")) return Utf("2 roky");
    if (code == QLatin1String("7")) return Utf("5 let");
    return Utf("---");
}

// A calibration or validation date: five blanks when older than 3650 days.
QString PlanDate(const QDateTime& d, const QDateTime& now, const QString& fmt)
{
    // A future date gives a negative daysTo and is printed, and so is one exactly 3650 days old.
    // An invalid date prints as blanks too.
    if (!d.isValid() || d.daysTo(now) > 3650)
        return QStringLiteral("     ");
    return FormatDateTimeText(fmt.isEmpty() ? QStringLiteral("dd.mm.yyyy") : fmt, d);
}

}  // namespace

// Fields count from 1: in "1|0|2|1" field 3 is 2. A missing or non-numeric field reads as 0, so
// short layouts switch the later options off. The code below uses field 1 as style, 2 as
// landscape, 3 as charts per page, 4 as journal, 5 as detail data and 6 as averages.
int LayoutField(const QString& layout, int field)
{
    const QStringList parts = layout.split(QLatin1Char('|'));
    if (field < 1 || field > parts.size())
        return 0;
    bool ok = false;
    const int v = parts[field - 1].trimmed().toInt(&ok);
    return ok ? v : 0;
}

// ---------------------------------------------------------------------------
TdmPrint::TdmPrint(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmPrint"));
    frxMain.setObjectName(QStringLiteral("frxMain"));
    frxMain.PdfExport.Author = TqorPrintRules::PdfAuthor();
    frxMain.PdfExport.Subject = TqorPrintRules::PdfSubject();
    frxMain.OnGetValue = [this](const QString& name, QVariant& v) { return GetValue(name, v); };
    frxMain.OnBeforePrint = [this](TqorReportComponent& c) { BeforePrint(c); };
    frxDS_Level1.SetTable(nullptr);
    frxDS_SAVG.SetTable(&mem_SAVG);
    // Two fixed columns and five for each of eight elements, 42 in all. The order matters, because
    // the averages handler below addresses the name and unit columns by position.
    QStringList savg{QStringLiteral("object_sn"), QStringLiteral("datum")};
    for (int i = 0; i < 8; ++i)
        savg << QStringLiteral("nazev%1").arg(i) << QStringLiteral("jednotka%1").arg(i)
             << QStringLiteral("vmin%1").arg(i) << QStringLiteral("vmax%1").arg(i) << QStringLiteral("vavg%1").arg(i);
    mem_SAVG.SetColumns(savg);

    // The overview levels: each row sets the count of the level below.
    frxUDS_Level1.OnFirst = frxUDS_Level1.OnNext = [this] {
        TMemTreeNode* n = CurrentLocationNode();
        // A row without a node sets 0, so the count of the row before it does not carry over.
        frxUDS_Level2.RangeEndCount = n ? n->ChildCount() : 0;
    };
    frxUDS_Level2.OnFirst = frxUDS_Level2.OnNext = [this] {
        int count = 0;
        // A failure while finding the object costs this row its details, not the whole report.
        try {
            if (TqorObject* o = CurrentLevel2Object())
                count = o->ObjectElements.GetCountWithoutNoShow();
        } catch (const std::exception&) {
            count = 0;
        }
        frxUDS_Level3.RangeEndCount = count;
    };
    // Kind 2: each object's journal and daily statistics.
    frxUDS_Count.OnFirst = frxUDS_Count.OnNext = [this] {
        // ResetRequest calls First() on this dataset after it has cleared FparamList, so null has
        // to be expected here.
        if (!FparamList || FparamList->GetMainPrintType() != mptObjects || frxUDS_Count.Eof())
            return;
        const int row = frxUDS_Count.RecNo();
        // Row n of the report is FRecords[n], so FRecords must stay in print order. The row count
        // is set separately, hence the check against the real size.
        if (row < 0 || row >= int(FRecords.size()))
            return;
        TqorObject* o = FRecords[size_t(row)];
        if (LayoutField(FLayoutText, 4) == 1 && SelectJournal) {
            SelectJournal(PeriodBound(0), PeriodBound(1), o->Id(), QVariant(), QString());
            if (MainDataModule && MainDataModule->mdJournal) {
                // The assignment frees the previous journal table, which frxDS_Level1 may still
                // point to, so the new one is bound right after it.
                FJournalTable = std::make_unique<TqorDataSetTable>(MainDataModule->mdJournal);
                frxDS_Level1.SetTable(FJournalTable.get());
            }
        }
        if (LayoutField(FLayoutText, 6) == 1) {
            // Emptied for each object; otherwise the averages of the previous one would be printed
            // again.
            mem_SAVG.Clear();
            std::unique_ptr<TqorDataSet> avg =
                o->GetObjectDataAVG(PeriodBound(0), PeriodBound(1), QStringLiteral("ObjectDataUser"));
            if (avg) {
                for (avg->First(); !avg->Eof(); avg->Next()) {
                    QVariantList row(mem_SAVG.ColumnCount());
                    for (int c = 0; c < mem_SAVG.ColumnCount(); ++c) {
                        // Values are matched by column name, not by position; a column the result
                        // lacks stays an invalid QVariant.
                        const int f = avg->FieldIndex(mem_SAVG.ColumnName(c));
                        if (f >= 0)
                            row[c] = avg->CurrentValue(f);
                    }
                    // There are columns for eight elements only, further ones are left out.
                    // Element 2 puts its name into column 12 and its unit into column 13.
                    for (int i = 0; i < o->ObjectElements.Count() && i < 8; ++i) {
                        TqorObjectElement* oe = o->ObjectElements.GetItem(i);
                        row[2 + 5 * i] = oe->ElementName().trimmed();
                        row[3 + 5 * i] = QStringLiteral(" [") + QuantityUnitSymbol(oe->ShowType()) + QStringLiteral(" ]");
                    }
                    mem_SAVG.AppendRow(row);
                }
            }
            frxDS_SAVG.SetTable(&mem_SAVG);
        }
    };

    // bounded() needs a positive limit, so 0 or less gives 0; otherwise the result runs from 0 to
    // n - 1.
    Random = [](int n) { return n > 0 ? int(QRandomGenerator::global()->bounded(n)) : 0; };
    LoginName = [] {
        QString n = qEnvironmentVariable("USER");
        if (n.isEmpty())
            n = qEnvironmentVariable("LOGNAME");
        return n;
    };
    ComputerName = [] { return GetComputerNameText(); };
    // A default that can be replaced or cleared: SelectJournal and ShowReport are tested before
    // they are called.
    SelectJournal = [](const QDateTime& from, const QDateTime& to, const QVariant& objectId,
                       const QVariant& journalType, const QString& serials) {
        if (MainDataModule)
            MainDataModule->SelectJournal(from, to, QVariant(), objectId, QVariant(), QVariant(), QVariant(),
                                          QVariant(), journalType, serials);
    };
    ShowReport = [](TqorReport& r) { r.ShowPreparedReport(); };

    // Registered once; requests later change only the tables and row counts of these datasets.
    for (TqorReportDataset* ds : std::initializer_list<TqorReportDataset*>{
             &frxUDS_Count, &frxUDS_Level1, &frxUDS_Level2, &frxUDS_Level3, &frxDS_Level1, &frxDS_SAVG})
        frxMain.RegisterDataset(ds);

    // The report's own value function.
    frxMain.Functions().Register(QString::fromUtf8(kGetTextFromValueCategory),
                                 QString::fromUtf8(kGetTextFromValueDeclaration),
                                 QString::fromUtf8(kGetTextFromValueDescription), [](const QVariantList& a) {
                                     // The report passes value, show type and state, while
                                     // ReportValueText takes show type, state and value. A missing
                                     // argument reads as 0.
                                     return QVariant(ReportValueText(a.value(1).toInt(), a.value(2).toInt(),
                                                                     a.value(0).toDouble()));
                                 });
    RegisterReportFunctionModule();
}

TdmPrint::~TdmPrint()
{
    // Destroying another instance must leave the global pointer alone.
    if (dmPrint == this)
        dmPrint = nullptr;
}

QString TdmPrint::ReportValueText(int aShowType, int aState, double aValue)
{
    // The state is decided before the type, so these two states print dashes whatever the value
    // is.
    if (aState == 2 || aState == 4)
        return QStringLiteral(" --- ");
    // Show types below 16 are numbers with one decimal, the others are texts for a state. asprintf
    // writes a dot in any locale, so it is exchanged: 21.46 prints as "21,5" where the comma is
    // the decimal sign.
    if (aShowType < 16)
        return QString::asprintf("%.1f", aValue).replace(QLatin1Char('.'), QLocale().decimalPoint());
    return DigitalStateText(aShowType, aValue);
}

// Asks the callback first, then the first record, then the request's items in list order, where
// the first object or customer decides. The choice of template depends on the result. Null means
// that none of them had a customer.
TqorCustomer* TdmPrint::ActualCustomer() const
{
    if (CurrentCustomer)
        if (TqorCustomer* c = CurrentCustomer())
            return c;
    if (!FRecords.empty() && FRecords.front())
        return FRecords.front()->ci.customer;
    if (FparamList)
        for (int i = 0; i < FparamList->Count(); ++i) {
            TqorParamItem* it = FparamList->GetItem(i);
            if (it->ObjectIs<TqorObject>())
                return it->ObjectAs<TqorObject>()->ci.customer;
            if (it->ObjectIs<TqorCustomer>())
                return it->ObjectAs<TqorCustomer>();
        }
    return nullptr;
}

int TdmPrint::ActualCustomerId() const
{
    TqorCustomer* c = ActualCustomer();
    return c ? c->ci.customer_id : -1;
}

QDateTime TdmPrint::PeriodBound(int index) const
{
    // The item holds a list with the start at index 0 and the end at index 1. A missing item or
    // entry gives an invalid date-time.
    TqorParamItem* p = Item(FparamList, pitPeriod);
    if (!p)
        return {};
    return p->ValueV.toList().value(index).toDateTime();
}

void TdmPrint::ResetRequest()
{
    // The list, records and tree nodes are plain pointers into the previous request; dropping them
    // frees nothing.
    FparamList = nullptr;
    FRecords.clear();
    FTree = nullptr;
    FTreeNodes.clear();
    JournalObjectFilter = 0;
    FLayoutText.clear();
    frxMain.ClearVariables();
    frxUDS_Count.RangeEndCount = 0;
    frxUDS_Level1.RangeEndCount = 0;
    frxUDS_Level2.RangeEndCount = 0;
    frxUDS_Level3.RangeEndCount = 0;
    // Rows start at the first again, so that page headers printed before a
    // data band read its first row.
    for (TqorUserDataset* ds : {&frxUDS_Count, &frxUDS_Level1, &frxUDS_Level2, &frxUDS_Level3})
        ds->First();
    // frxDS_Level1 may still point to this table, so it is bound to the journal before anything
    // reads a row.
    FLevel1Table.reset();
    frxDS_Level1.SetTable(FJournalTable.get());
    if (MainDataModule && MainDataModule->mdJournal) {
        FJournalTable = std::make_unique<TqorDataSetTable>(MainDataModule->mdJournal);
        frxDS_Level1.SetTable(FJournalTable.get());
    }
    mem_SAVG.Clear();
    // Otherwise the next request without a file name of its own would keep the old one.
    frxMain.PdfExport.FileName.clear();
}

void TdmPrint::BindLevel1(TqorParamItem* item22)
{
    // FLevel1Table owns the table and the dataset gets only a plain pointer. The assignment frees
    // the previous table, so the two lines belong together.
    FLevel1Table = PrintTableOf(item22);
    frxDS_Level1.SetTable(FLevel1Table.get());
}

// ---------------------------------------------------------------------------
// Template and layout

QString TdmPrint::ReportTemplateName(TqorParamList* pl)
{
    // A null list gives -1, which no case matches, so it ends in the error at the bottom.
    const int kind = pl ? pl->GetMainPrintType() : -1;
    TqorCustomer* c = ActualCustomer();
    const int cid = c ? c->ci.customer_id : -1;
    const bool custom = c && c->CustomValues();
    switch (kind) {
    case mptObjectData:
        // The order decides: a table request wins over the storage log, and the storage log wins
        // over a customer with values of its own.
        if (Item(pl, pitTableColumns))
            return QStringLiteral("repQORObjectTable_10");
        if (TqorPrintRules::EnglishStorageLog(cid))
            return QStringLiteral("repQORObjectChart_ENG_10");
        if (custom)
            return QStringLiteral("repQORObjectChartC_10");
        return QStringLiteral("repQORObjectChart_10");
    case mptObjects: {
        // The subject of a request is stored under the number of its kind, so a kind such as
        // mptObjects also serves as an item type. Styles 0 and 1 print charts, from 2 on it is a
        // journal.
        const int style = LayoutField(RequireItem(pl, pitLayout)->ValueV.toString(), 1);
        if (style < 2)
            return custom ? QStringLiteral("repQORObjectChartC_11") : QStringLiteral("repQORObjectChart_11");
        return QStringLiteral("repQORJournal_10");
    }
    case mptObjectLabels:
    case mptObjectLabel: {
        if (TqorPrintRules::CompactLabels(cid))
            return QStringLiteral("REPQOROBJECTLABEL_12");
        // Only the kind with several labels looks at its item: the value 0 selects template 10.
        // Any other value, a missing item or a single label selects 11.
        TqorParamItem* i4 = kind == mptObjectLabels ? Item(pl, mptObjectLabels) : nullptr;
        if (i4 && i4->ValueV.toInt() == 0)
            return QStringLiteral("REPQOROBJECTLABEL_10");
        return QStringLiteral("REPQOROBJECTLABEL_11");
    }
    case mptSystemCheck: return QStringLiteral("repQORSystemOverview_10");
    case mptJournal: return QStringLiteral("repQORJournal_10");
    case mptCustomerOverview: return QStringLiteral("repQORCustomerOverview_10");
    case mptSystemOverview: return QStringLiteral("repQORSystemOverviewCust_10");
    case mptStorageProtocol: return QStringLiteral("repQORStorageProtocol");
    case mptObjectInfo: return QStringLiteral("repQORObjectInfo_10");
    case mptKvkPlanOverview: return QStringLiteral("repQORSystemOverviewKVKDC_10");
    default: break;
    }
    throw EqorError(Utf("Tisk: neznámý druh tisku %1.").arg(kind));
}

void TdmPrint::SelectReportTemplate(TqorParamList* pl)
{
    frxMain.LoadTemplate(ReportTemplateName(pl));
}

namespace {

// The templates' bands are drawn for the portrait body. On a wider body the
// objects spanning the portrait body grow with it and those flush with its
// right edge move with it, so headers and footers reach across the page.
void FitBandsToBody(TqorReportPage& page, double width)
{
    const double from = kReportBodyWidthPortrait;
    const double grow = width - from;
    if (std::abs(grow) < 0.5)
        return;
    for (const auto& band : page.Bands()) {
        if (std::abs(band->Width - from) < 1)
            band->Width = width;
        for (const auto& o : band->Objects()) {
            // With a portrait body of 700 and a new width of 1000, an object at 0 and 700 wide
            // becomes 1000 wide, and one at 600 and 100 wide moves to 900. Objects that end before
            // the right edge stay as they are.
            if (std::abs(o->Left + o->Width - from) >= 1)
                continue;
            if (o->Left < 1)
                o->Width += grow;
            else
                o->Left += grow;
        }
    }
}

}  // namespace

// Works on the loaded template, so SelectReportTemplate has to run first. Bands and pages the
// template lacks are skipped. Returns the layout style for mptObjects and 0 for other kinds.
int TdmPrint::SetupReportLayout(TqorParamList* pl)
{
    const int kind = pl ? pl->GetMainPrintType() : -1;
    auto chartBand = [this](bool landscape, double divisor, double less) {
        if (TqorReportPage* page = frxMain.FindPage(QStringLiteral("Page1"))) {
            page->SetOrientation(landscape ? TqorPageOrientation::poLandscape : TqorPageOrientation::poPortrait);
            // Only landscape needs the fitting, as the templates are already drawn for portrait.
            if (landscape)
                FitBandsToBody(*page, kReportBodyWidthLandscape);
        }
        TqorReportBand* band = frxMain.FindBand(QStringLiteral("MasterData1"));
        if (!band)
            return;
        band->Width = landscape ? kReportBodyWidthLandscape : kReportBodyWidthPortrait;
        // With a body height of 1000, two charts per page and 40 to spare, the band gets 1000 / 2
        // - 40 = 460 and the picture 420.
        band->Height = (landscape ? kReportBodyHeightLandscape : kReportBodyHeightPortrait) / divisor - less;
        if (TqorReportPicture* pic = frxMain.FindPicture(QStringLiteral("pdb_chart"))) {
            pic->Width = band->Width;
            pic->Height = band->Height - 40;
        }
    };
    if (kind == mptObjectData && !Item(pl, pitTableColumns)) {
        TqorParamItem* o = Item(pl, pitOrientation);
        TqorParamItem* n = Item(pl, pitChartsPerPage);
        // A missing count means one chart per page, and a count below 1 is raised to 1 so that the
        // height is never divided by zero.
        const double perPage = n ? std::max(1.0, n->ValueV.toDouble()) : 1.0;
        chartBand(o && o->ValueV.toInt() == 1, perPage, 0);
        return 0;
    }
    if (kind == mptObjects) {
        const QString layout = RequireItem(pl, pitLayout)->ValueV.toString();
        const bool journal = LayoutField(layout, 4) == 1;
        const bool averages = LayoutField(layout, 6) == 1;
        // Sections that were not asked for are hidden; the same two flags make the row callback
        // load their data.
        for (const char* b : {"ddJournalTitle", "ddJournalDetail"})
            if (TqorReportBand* band = frxMain.FindBand(QString::fromLatin1(b)))
                band->Visible = journal;
        for (const char* b : {"ddSensorMinMaxTitle", "ddSensorMinMax"})
            if (TqorReportBand* band = frxMain.FindBand(QString::fromLatin1(b)))
                band->Visible = averages;
        const int style = LayoutField(layout, 1);
        // Journal styles keep the template's own bands; for chart styles 40 units are given up
        // when a journal or averages section is printed too.
        if (style < 2)
            chartBand(LayoutField(layout, 2) == 1, std::max(1, LayoutField(layout, 3)), journal || averages ? 40 : 0);
        return style;
    }
    if (kind == mptObjectLabel)
        if (TqorReportPage* page = frxMain.FindPage(QStringLiteral("Page1")))
            page->PaperHeight = 115;  // the label preview's height of 11.5, read as centimetres
    return 0;
}

void TdmPrint::ApplyStorageLogPage()
{
    TqorCustomer* c = ActualCustomer();
    const int cid = c ? c->ci.customer_id : -1;
    auto text = [this](const char* name) { return frxMain.FindText(QString::fromLatin1(name)); };
    TqorReportBand* band = frxMain.FindBand(QStringLiteral("MasterData1"));
    // The width comes from the band that SetupReportLayout has sized, so this must run after it;
    // otherwise the texts are placed for the wrong orientation.
    const double width = band && band->Width > 0 ? band->Width : kReportBodyWidthPortrait;
    if (TqorReportText* t = text("Memo1"))
        t->Text = QStringLiteral("[mdb_name]") + TqorPrintRules::StorageLogProduct(cid) +
                  QStringLiteral(" ONSITE TEMPERATURE STORAGE LOG");
    if (TqorReportText* t = text("Memo11")) {
        t->Text = QStringLiteral("OBJECT NAME:");
        t->Underline = true;
        t->Visible = false;
    }
    for (const char* n : {"Memo9", "Memo2", "Memo12", "Memo6"})
        if (TqorReportText* t = text(n))
            t->Visible = false;
    if (TqorReportText* t = text("Memo10"))
        t->Text = QStringLiteral("DATE/TIME INTERVAL: [FDateTimeStart]h  ----------- [FDateTimeStop]h");
    if (TqorReportText* t = text("Memo7")) {
        t->Text = TqorPrintRules::StorageLogFirm(cid);
        // Centred on the body: a text 300 wide on a width of 1000 starts at 350.
        t->Left = (width - t->Width) / 2;
        t->HAlign = TqorHAlign::haCenter;
    }
    if (TqorReportText* t = text("Memo13")) {
        t->Text = QStringLiteral("printed out: [DATE]  [TIME]");
        t->Left = width - t->Width;
        t->HAlign = TqorHAlign::haRight;
    }
    if (TqorReportText* t = text("Memo3")) {
        t->Left = width - t->Width;
        t->Visible = true;
    }
    if (TqorReportComponent* l = frxMain.FindObject(QStringLiteral("Line1")))
        if (auto* line = dynamic_cast<TqorReportLine*>(l)) {
            line->Left = 0;
            line->Width = width;
        }
}

// ---------------------------------------------------------------------------
// Requests

void TdmPrint::AddNewTask(TqorParamList* aParamList, bool /*aGuiInfo*/)
{
    // Comes before the null test, so a refused request leaves nothing of the previous one behind.
    ResetRequest();
    // Not copied: the list must live as long as the report is prepared, because the callbacks read
    // it.
    FparamList = aParamList;
    if (!aParamList)
        throw EqorError(Utf("Tisk: chybí požadavek."));
    if (TqorParamItem* f = Item(aParamList, pitPdfFileName))
        frxMain.PdfExport.FileName = f->ValueV.toList().value(0).toString();
    const int kind = aParamList->GetMainPrintType();
    switch (kind) {
    case mptObjectData: PrintObjectData(); break;
    case mptObjects: PrintObjects(); break;
    case mptSystemCheck:
    case mptCustomerOverview:
    case mptSystemOverview:
    case mptKvkPlanOverview: PrintOverview(kind); break;
    case mptObjectLabels:
    case mptObjectInfo:
    case mptObjectLabel: PrintLabels(kind); break;
    case mptJournal: PrintJournal(); break;
    case mptStorageProtocol: PrintStorageProtocol(); break;
    default: break;  // kinds 12 to 18 are free: nothing to print
    }
}

void TdmPrint::PrepareAndShow()
{
    frxMain.PrepareReport();
    Show();
}

void TdmPrint::Show()
{
    if (ShowReport)
        ShowReport(frxMain);
}

void TdmPrint::HangChart(TqorObject* object, TqorChart* chart)
{
    if (chart) {
        chart->setBackground(Qt::white);
        chart->legend->setBrush(Qt::white);
    }
    // A borrowed pointer. Callers clear it after printing and on errors too, so that the object is
    // not left pointing to a chart that may be gone. A null chart is allowed.
    object->TagO = chart;
}

void TdmPrint::PrintObjectData()
{
    TqorObject* object = RequireItem(FparamList, mptObjectData)->ObjectAs<TqorObject>();
    if (!object)
        throw EqorError(Utf("Tisk: v požadavku chybí objekt."));
    // The result is not needed here; a request without a period fails before a template is loaded.
    RequireItem(FparamList, pitPeriod);
    // Set before the template is chosen, because ActualCustomer may take the customer from the
    // first record.
    FRecords = {object};
    SelectReportTemplate(FparamList);
    SetupReportLayout(FparamList);
    // Only after the layout, whose band width the page uses.
    if (TqorPrintRules::EnglishStorageLog(object->ci.customer_id))
        ApplyStorageLogPage();

    if (TqorParamItem* columns = Item(FparamList, pitTableColumns)) {
        BindLevel1(RequireItem(FparamList, pitDataSet));
        int count = columns->ValueV.toInt();
        if (count == 1)
            count = 0;  // one column is the plain table
        // The item's presence alone counts, its value is not read. ResetRequest clears the
        // variable before the next request.
        if (Item(FparamList, pitBoldOutOfLimits))
            frxMain.SetVariable(QStringLiteral("Bold_hap"), QStringLiteral("'test'"));
        frxUDS_Count.RangeEndCount = 1;
        TqorReportBand* header = frxMain.FindBand(QStringLiteral("ColumnHeader1"));
        TqorReportBand* data = frxMain.FindBand(QStringLiteral("MasterData1"));
        for (int i = 0; i < object->ObjectElements.Count(); ++i) {
            TqorObjectElement* oe = object->ObjectElements.GetItem(i);
            // The first 90 units stay free, then each element gets 100: the third one, with i = 2,
            // starts at 290.
            const double left = 100.0 * i + 90;
            if (header) {
                TqorReportText* t = header->AddText(frxMain.UniqueName(QStringLiteral("mvTitle")));
                t->SetBounds(left, 0, 100, 20);
                t->HAlign = TqorHAlign::haRight;
                t->Bold = true;
                t->FontSize = 8;
                // An element name may contain square brackets, which would otherwise be evaluated
                // as an expression.
                t->AllowExpressions = false;
                t->Text = oe->ElementName() + QuantityUnitSymbol(oe->UnitShow());
            }
            if (data) {
                TqorReportText* t = data->AddText(frxMain.UniqueName(QStringLiteral("mvValue")));
                t->SetBounds(left, 0, 100, 20);
                t->HAlign = TqorHAlign::haRight;
                t->FontSize = 8;
                // Resolved while the report is prepared. Element 2 with show type 5 gives
                // [EV|2|5], so the index has to follow the order of ObjectElements.
                t->Text = QStringLiteral("[EV|%1|%2]").arg(i).arg(oe->ShowType());
            }
        }
        if (data) {
            data->Columns = count;
            // Zero must not reach the division, and the plain table keeps the template's column
            // width. Three columns on a width of 720 get 240 each.
            if (count > 0)
                data->ColumnWidth = (data->Width > 0 ? data->Width : kReportBodyWidthPortrait) / count;
        }
        frxMain.PrepareReport();
        Show();
        return;
    }
    TqorChart* chart = RequireItem(FparamList, pitChart)->ObjectAs<TqorChart>();
    frxUDS_Count.RangeEndCount = 1;
    HangChart(object, chart);
    try {
        frxMain.PrepareReport();
        Show();
    } catch (...) {
        // The caller owns the chart, so the object must not keep the pointer when preparing or
        // showing fails.
        object->TagO = nullptr;
        throw;
    }
    object->TagO = nullptr;
}

void TdmPrint::PrintObjects()
{
    TqorParamItem* subject = RequireItem(FparamList, mptObjects);
    TqorCustomer* customer = subject->ObjectAs<TqorCustomer>();
    if (!customer)
        customer = ActualCustomer();
    if (!customer)
        throw EqorError(Utf("Tisk: v požadavku chybí zákazník."));
    RequireItem(FparamList, pitPeriod);
    FLayoutText = RequireItem(FparamList, pitLayout)->ValueV.toString();
    SelectReportTemplate(FparamList);
    const int style = SetupReportLayout(FparamList);
    // "101, 102," gives two serial numbers: the empty last part is dropped here and the blanks are
    // trimmed in the loop below.
    const QStringList serials = subject->ValueV.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QDateTime from = PeriodBound(0), to = PeriodBound(1);

    // Journal styles need no charts. Style 2 prints journal type 4 and selects without a type;
    // higher styles use type 10 for both the variable and the selection.
    if (style >= 2) {
        frxMain.SetVariable(QStringLiteral("JournalType"), style == 2 ? 4 : 10);
        if (style == 2)
            frxMain.SetVariable(QStringLiteral("JournalObjectFilter"), 2);
        if (SelectJournal)
            SelectJournal(from, to, QVariant(), style == 2 ? QVariant() : QVariant(10), serials.join(QLatin1Char(',')));
        if (MainDataModule && MainDataModule->mdJournal) {
            FJournalTable = std::make_unique<TqorDataSetTable>(MainDataModule->mdJournal);
            frxDS_Level1.SetTable(FJournalTable.get());
        }
        frxMain.PrepareReport();
        Show();
        return;
    }

    // One chart per serial number, freed on every path.
    struct Printed {
        TqorObject* Object;
        std::unique_ptr<TqorChart> Chart;
        // Kept until the report is out, because the chart was prepared with a pointer into it.
        std::unique_ptr<TqorObjectListData> Data;
    };
    std::vector<Printed> printed;
    // TagO is cleared first, so no object points to a chart while the charts are being freed.
    auto release = [&printed] {
        for (Printed& p : printed)
            p.Object->TagO = nullptr;
        printed.clear();
    };
    try {
        for (const QString& sn : serials) {
            // One unknown serial number ends the whole print; the charts made so far are released
            // in the handler below.
            TqorObject* o = customer->GetObjectBySn(sn.trimmed());
            if (!o)
                throw EqorError(Utf("Tisk: objekt s výrobním číslem \"%1\" neexistuje.").arg(sn.trimmed()));
            Printed p{o, std::make_unique<TqorChart>(), nullptr};
            TqorObjectListRequest r;
            r.object_sn = o->FieldStr(QStringLiteral("object_sn"));
            r.customer_id = o->ci.customer_id;
            r.object_id = o->Id();
            for (int i = 0; i < o->ObjectElements.Count(); ++i)
                r.OeIds.push_back(o->ObjectElements.GetItem(i)->Id());
            r.From = from;
            r.To = to;
            r.DetailData = LayoutField(FLayoutText, 5) == 1;
            r.CustomValues = customer->CustomValues();
            // The false keeps Qt from opening the connection here. An object without a main
            // database gets an invalid handle.
            QSqlDatabase db = o->DbMain()
                                  ? QSqlDatabase::database(o->DbMain()->ServerConnectionName(o->ci), false)
                                  : QSqlDatabase();
            p.Data = std::move(LoadObjectList(db, r, nullptr)->Data);
            p.Chart->resize(1000, 500);
            p.Chart->Initialize(o);
            p.Chart->SetPeriod(from, to);
            p.Chart->Prepare(p.Data ? &p.Data->Chart : nullptr, from, to);
            HangChart(o, p.Chart.get());
            o->TagOJ = nullptr;
            // Follows the order of the serial numbers; the row callback relies on it to find the
            // object of a row.
            FRecords.push_back(o);
            printed.push_back(std::move(p));
        }
        frxUDS_Count.RangeEndCount = int(FRecords.size());
        TqorParamItem* stream = Item(FparamList, pitPdfStream);
        frxMain.PrepareReport();
        // With a stream in the request the PDF is written to it and nothing is shown. The device
        // stays the caller's and is not closed here.
        if (stream) {
            QIODevice* dev = stream->ObjectAs<QIODevice>();
            if (!dev)
                throw EqorError(Utf("Tisk: položka 101 nenese proud."));
            frxMain.ExportPdf(*dev);
        } else {
            Show();
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TdmPrint::PrintOverview(int kind)
{
    SelectReportTemplate(FparamList);
    if (kind != mptCustomerOverview)
        if (TqorParamItem* title = Item(FparamList, pitTitle))
            if (TqorReportText* t = frxMain.FindText(QStringLiteral("mvTitle")))
                t->Text = title->ValueV.toString();
    // The number of top rows comes from the request, not from counting the tree.
    frxUDS_Level1.RangeEndCount = RequireItem(FparamList, pitLevel1Count)->ValueV.toInt();
    FTree = RequireItem(FparamList, pitTree)->ObjectAs<TMemTree>();
    if (!FTree)
        throw EqorError(Utf("Tisk: v požadavku chybí strom objektů."));
    double left = 0;
    // Places one column at the running left edge. A hidden column takes no room: with widths of
    // 20, 30 and 40 mm the third starts at 50 mm, or at 20 mm when the second is hidden. A field
    // whose data text is not in the template is passed over.
    auto place = [&](const TRSystemCheckFields& f, bool shown, bool kvk) {
        TqorReportText* data = frxMain.FindText(QString::fromLatin1(f.FieldName));
        TqorReportText* title = frxMain.FindText(QString::fromLatin1(f.FieldCaption));
        if (!data)
            return;
        data->Visible = shown;
        if (title)
            title->Visible = shown;
        if (!shown)
            return;
        const double w = MmToUnits(f.MinimalWidth);
        data->Left = left;
        data->Width = w;
        if (title) {
            title->Left = left;
            title->Width = w;
            left += title->Width;
        }
        // The next column does not move for the extra 10 mm, because its left edge follows from
        // the title's width.
        if (kvk)
            data->Width = MmToUnits(f.MinimalWidth + 10);
    };
    if (kind == mptKvkPlanOverview) {
        for (const TRSystemCheckFields& f : KvkPlanOverviewFields)
            place(f, true, true);
    } else {
        auto* list = RequireItem(FparamList, pitColumns)->ObjectAs<QListWidget>();
        if (!list)
            throw EqorError(Utf("Tisk: v požadavku chybí seznam sloupců."));
        const bool customerTable = kind == mptCustomerOverview;
        const int rows = customerTable ? int(CustomerOverviewFields.size()) : int(SystemOverviewFields.size());
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* it = list->item(i);
            // The user data is an index into the field table, so the order of the list, not that
            // of the table, decides the order of the columns.
            const int row = it->data(Qt::UserRole).toInt();
            if (row < 0 || row >= rows)
                continue;
            const TRSystemCheckFields& f =
                customerTable ? CustomerOverviewFields[size_t(row)] : SystemOverviewFields[size_t(row)];
            place(f, it->checkState() == Qt::Checked, false);
        }
    }
    SetupReportLayout(FparamList);
}

void TdmPrint::PrintLabels(int kind)
{
    if (kind == mptObjectLabel) {
        TqorObject* o = RequireItem(FparamList, mptObjectLabel)->ObjectAs<TqorObject>();
        if (!o)
            throw EqorError(Utf("Tisk: v požadavku chybí objekt."));
        FRecords = {o};
    } else {
        TMemTree* tree = RequireItem(FparamList, kind)->ObjectAs<TMemTree>();
        if (tree)
            for (TMemTreeNode* n = tree->GetFirstNode(); n; n = n->GetNext()) {
                FTreeNodes.push_back(n);
                // The cast relies on this rule: a node at level 1 with Tag 2 and data carries a
                // TqorObject. FTreeNodes takes the other nodes too, so the two vectors do not
                // share indexes. A null tree simply gives no labels.
                if (n->Level() == 1 && n->Tag == 2 && n->Data)
                    FRecords.push_back(static_cast<TqorObject*>(n->Data));
            }
    }
    frxUDS_Count.RangeEndCount = int(FRecords.size());
    // Runs after FRecords is filled, since the first record's customer may decide on the compact
    // label.
    SelectReportTemplate(FparamList);
    SetupReportLayout(FparamList);
}

void TdmPrint::PrintJournal()
{
    TqorParamItem* subject = RequireItem(FparamList, mptJournal);
    // The rows come from the subject item itself; no pitDataSet item is needed for this kind.
    FLevel1Table = PrintTableOf(subject);
    frxDS_Level1.SetTable(FLevel1Table.get());
    SelectReportTemplate(FparamList);
    TqorParamItem* type = Item(FparamList, pitJournalType);
    // -1 stands for a request without a journal type.
    frxMain.SetVariable(QStringLiteral("JournalType"), type ? type->ValueV.toInt() : -1);
    frxMain.SetVariable(QStringLiteral("JournalObjectFilter"), Item(FparamList, pitJournalObject) ? 1 : 0);
    JournalObjectFilter = 0;
    SetupReportLayout(FparamList);
}

void TdmPrint::PrintStorageProtocol()
{
    SelectReportTemplate(FparamList);
    SetupReportLayout(FparamList);
    TqorObject* o = RequireItem(FparamList, mptStorageProtocol)->ObjectAs<TqorObject>();
    if (!o)
        throw EqorError(Utf("Tisk: v požadavku chybí objekt."));
    frxUDS_Count.RangeEndCount = 1;
    FRecords = {o};
    if (TqorParamItem* h = Item(FparamList, pitStorageHeader)) {
        const QVariantList v = h->ValueV.toList();
        const char* const groups[4][3] = {{"hTINT", "hTINT1", "Memo7"},
                                          {"hTEXTD", "hTEXTD1", "Memo18"},
                                          {"hTEXT", "hTEXT1", "Memo20"},
                                          {"hTINTD", "hTINTD1", "Memo21"}};
        for (int g = 0; g < 4; ++g)
            for (const char* n : groups[g])
                if (TqorReportComponent* c = frxMain.FindObject(QString::fromLatin1(n)))
                    c->Visible = v.value(6 + g).toBool();
    }
    TqorChart* chart = RequireItem(FparamList, pitChart)->ObjectAs<TqorChart>();
    HangChart(o, chart);
    try {
        // Inside the try block, because a missing data set throws when the chart already hangs on
        // the object.
        BindLevel1(RequireItem(FparamList, pitDataSet));
        frxMain.PrepareReport();
        Show();
    } catch (...) {
        o->TagO = nullptr;
        throw;
    }
    o->TagO = nullptr;
}
