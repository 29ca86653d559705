/*
 * Keeps the laboratory's calibration, validation, order and protocol tables as linked datasets
 * over one database connection. SetCustomer or SetObject binds the module: each re-links the
 * chains for its mode, sets the parameters and then opens everything, so that details follow the
 * current row of their master. The other methods act on those current rows, and many return
 * quietly when there is none. New numbered records go through InsertNumbered, while chart data
 * bypasses the datasets and is written straight to the database. CreateDmCV and FreeDmCV manage
 * the single global instance.
 */
#include "lab/dm_cv.h"

#include "core/app/u_main.h"
#include "core/base/u_config_file.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/db/u_db_transaction.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/rows/u_qor_xml.h"
#include "core/util/constants.h"
#include "lab/fm_predefined_text.h"
#include "lab/fm_selection.h"
#include "lab/u_cv_numbers.h"
#include "lab/u_lab_rules.h"
#include "printing/u_output_folder.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QSqlError>
#include <QTabWidget>

#include <pugixml.hpp>

#include <random>
#include <tuple>

// A QPointer turns null by itself when the module is deleted, so a later CreateDmCV can tell that
// there is none.
QPointer<TdmCV> dmCV;

// Stands outside the anonymous namespace below, because Q_INIT_RESOURCE cannot be used inside a
// namespace.
static void InitLabResources()
{
    // The templates live in this static library: make sure they are linked in.
    Q_INIT_RESOURCE(lab_reports);
}

namespace {

QString Str(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Names the module's queries use for their parameters are the master
// columns they take.
const QString kObjectSql = QStringLiteral("SELECT * FROM cv_object WHERE object_number = :object_number");
const QString kSetByObjectSql =
    QStringLiteral("SELECT * FROM cv_set WHERE object_number = :object_number ORDER BY cv_set_id");
const QString kSetByLinkSql =
    QStringLiteral("SELECT * FROM cv_set WHERE object_number = :object_number AND cv_set_id = :cv_set_id");
// Reads the same cv_set table as the statements above, but from the side of a plan: the sets may
// belong to several objects, hence the order by object first.
const QString kSetByKvkSql =
    QStringLiteral("SELECT * FROM cv_set WHERE kvk_id = :kvk_id ORDER BY object_number, cv_set_id");
const QString kOrderSql = QStringLiteral("SELECT * FROM cv_order ORDER BY order_id");
const QString kElementSql = QStringLiteral(
    "SELECT * FROM cv_element WHERE object_number = :object_number AND cv_set_id = :cv_set_id "
    "ORDER BY element_order_number, element_id");

// How the laboratory's rows describe an object: "number - name", type,
// maker, description, serial number and "place number - place name".
std::vector<std::pair<const char*, QString>> ObjectDescription(const TqorObject* o)
{
    const auto f = [o](const char* name) { return o->FieldStr(QLatin1String(name)); };
    // Callers write these pairs unchanged into cv_object and cv_validation, so both tables need
    // every column named on the left. Number "12" and name "Lednice" give "12 - Lednice".
    return {{"object_name", f("number") + QStringLiteral(" - ") + f("name")},
            {"object_type", f("object_type")},
            {"object_manufacturer", f("manufacturer")},
            {"object_description", f("object_description")},
            {"object_serial_number", f("serial_number")},
            {"object_location", f("place_number") + QStringLiteral(" - ") + f("place_name")}};
}

// The inventory number, " --- " for none.
QString InventoryNumber(const TqorObject* o)
{
    const QString inv = o->FieldStr(QStringLiteral("inventory_number"));
    // A text of blanks counts as no number; a real one is returned untrimmed.
    return inv.trimmed().isEmpty() ? QStringLiteral(" --- ") : inv;
}

}  // namespace

QVariant TqorCurrentRowDataset::Value(const QString& field) const
{
    const int i = m_ds ? m_ds->FieldIndex(field) : -1;
    // A misspelt field, or a missing dataset, is an error even at the end of the rows. Only a
    // known field past the last row gives an empty value.
    if (i < 0)
        ThrowUnknownField(UserName(), field);
    return Eof() ? QVariant() : m_ds->CurrentValue(i);
}

// ---------------------------------------------------------------------------
// creation

TdmCV::TdmCV(const QString& connectionName, QObject* parent)
    : QObject(parent), FConnectionName(connectionName)
{
    setObjectName(QStringLiteral("dmCV"));
    InitLabResources();
    // Arguments are the object name, the statement and the table that edits are written to. Where
    // the statement is empty here, Link supplies it further down together with the master.
    tbCvProtocol = NewQuery("tbCvProtocol",
                            QStringLiteral("SELECT * FROM cv_protocol WHERE customer_id = :customer_id ORDER BY protocol_number"),
                            QStringLiteral("cv_protocol"));
    tbCvProtocolLink = NewQuery("tbCvProtocolLink", QString(), QStringLiteral("cv_protocol_link"));
    tbCvObject = NewQuery("tbCvObject", QStringLiteral("SELECT * FROM cv_object ORDER BY object_number"),
                          QStringLiteral("cv_object"));
    tbCvSet = NewQuery("tbCvSet", QString(), QStringLiteral("cv_set"));
    tbCvObjectLU = NewQuery("tbCvObjectLU", QString(), QStringLiteral("cv_object"));
    tbCvElement = NewQuery("tbCvElement", QString(), QStringLiteral("cv_element"));
    tbCvElementPoint = NewQuery("tbCvElementPoint", QString(), QStringLiteral("cv_element_point"));
    tbCvDataSensor = NewQuery("tbCvDataSensor", QString(), QStringLiteral("cv_data"));
    tbCvDataEtalon = NewQuery("tbCvDataEtalon", QString(), QStringLiteral("cv_data"));
    tbCvValidation = NewQuery("tbCvValidation",
                              QStringLiteral("SELECT * FROM cv_validation ORDER BY object_number, set_id"),
                              QStringLiteral("cv_validation"));
    tbCvValidationChart = NewQuery("tbCvValidationChart", QString(), QStringLiteral("cv_validation_chart"));
    tbCvValidationChartData = NewQuery("tbCvValidationChartData", QString(), QStringLiteral("cv_validation_chart_data"));
    // A chart's rows (100,000 and more) are read when a protocol walks them,
    // not every time the chart list moves or a chart is made.
    tbCvValidationChartData->SetFetchOnDemand(true);
    tbValidationText = NewQuery("tbValidationText",
                                QStringLiteral("SELECT * FROM ValidationText ORDER BY text_type, text_description"),
                                QStringLiteral("ValidationText"));
    tbCvOrder = NewQuery("tbCvOrder", kOrderSql, QStringLiteral("cv_order"));
    tbCvOrderItems = NewQuery("tbCvOrderItems", QString(), QStringLiteral("cv_order_items"));
    tbCvOrderFiles = NewQuery("tbCvOrderFiles", QString(), QStringLiteral("cv_order_files"));
    tbCvKvk = NewQuery("tbCvKvk", QStringLiteral("SELECT * FROM cv_kvk WHERE customer_id = :customer_id ORDER BY kvk_id"),
                       QStringLiteral("cv_kvk"));
    tbCvKvkDetailM = NewQuery("tbCvKvkDetailM", QString(), QStringLiteral("cv_kvk_detail"));
    tbCvKvkDetailD = NewQuery("tbCvKvkDetailD", QString(), QStringLiteral("cv_kvk_detail"));
    tbAddressBookM = NewQuery("tbAddressBookM",
                              QStringLiteral("SELECT * FROM AddressBook WHERE address_id_master = 0 ORDER BY name, address_id"),
                              QStringLiteral("AddressBook"));
    tbAddressBookD = NewQuery("tbAddressBookD", QString(), QStringLiteral("AddressBook"));
    tbCustomer = NewQuery("tbCustomer", QStringLiteral("SELECT customer_id, name FROM Customer ORDER BY customer_id"),
                          QString());
    // Lists the customer's sets that no protocol link refers to yet. Linking a set does not change
    // this dataset by itself, so the methods that add or remove links call RefreshSetNotAssigned.
    qSetNotAssigned = NewQuery(
        "qSetNotAssigned",
        QStringLiteral("SELECT s.* FROM cv_set s WHERE s.customer_id = :customer_id AND NOT EXISTS "
                       "(SELECT 1 FROM cv_protocol_link l WHERE l.object_number = s.object_number "
                       "AND l.cv_set_id = s.cv_set_id) ORDER BY s.created DESC, s.object_number, s.cv_set_id"),
        QStringLiteral("cv_set"));
    // DISTINCT lists an etalon once however many points used it. This query and the methods query
    // below have a :protocol_number parameter that the constructor does not fill.
    qProtocolEtalons = NewQuery(
        "qProtocolEtalons",
        QStringLiteral("SELECT DISTINCT p.etalon_name, p.etalon_ref_number, p.etalon_calibration_list_id, "
                       "p.etalon_list_valid_to FROM cv_element_point p JOIN cv_protocol_link l "
                       "ON l.object_number = p.object_number AND l.cv_set_id = p.cv_set_id "
                       "WHERE l.protocol_number = :protocol_number ORDER BY 1, 2, 3"),
        QString());
    qProtocolMethods = NewQuery(
        "qProtocolMethods",
        QStringLiteral("SELECT DISTINCT p.metod_type, p.metod_name, p.metod_range FROM cv_element_point p "
                       "JOIN cv_protocol_link l ON l.object_number = p.object_number AND l.cv_set_id = p.cv_set_id "
                       "WHERE l.protocol_number = :protocol_number ORDER BY 1, 2"),
        QString());
    // The two halves of the UNION each name their own object parameter, object_number and
    // object_number2; OpenValidationReferences gives both the same value. UNION drops an etalon
    // that appears in the calibration as well as in the validation.
    qValEtalons = NewQuery(
        "qValEtalons",
        QStringLiteral("SELECT etalon_name, etalon_ref_number, etalon_calibration_list_id, etalon_list_valid_to "
                       "FROM cv_element_point WHERE object_number = :object_number AND cv_set_id = :calp_set_id "
                       "UNION SELECT etalon_name, etalon_ref_number, etalon_calibration_list_id, etalon_list_valid_to "
                       "FROM cv_validation WHERE object_number = :object_number2 AND set_id = :valp_set_id ORDER BY 1"),
        QString());
    // COALESCE turns a missing range into an empty text. Otherwise the same method with NULL in
    // one table and "" in the other would be listed twice.
    qValMethods = NewQuery(
        "qValMethods",
        QStringLiteral("SELECT metod_type, metod_name, COALESCE(metod_range, '') AS metod_range FROM cv_element_point "
                       "WHERE object_number = :object_number AND cv_set_id = :calp_set_id UNION "
                       "SELECT metod_type, metod_name, COALESCE(metod_range, '') AS metod_range FROM cv_validation "
                       "WHERE object_number = :object_number2 AND set_id = :valp_set_id ORDER BY 1"),
        QString());

    // Order states.
    mdOrderStates = new TqorDataSet(this);
    mdOrderStates->setObjectName(QStringLiteral("mdOrderStates"));
    mdOrderStates->AddFieldDef(QStringLiteral("order_state"), ftInteger);
    mdOrderStates->AddFieldDef(QStringLiteral("text"), ftWideString, 20);
    mdOrderStates->CreateDataSet();
    // The position in this array is the stored order_state: "Přijatá" is 0 and "Předaná" is 6. A
    // text inserted in the middle would shift the meaning of the numbers behind it, and the loop
    // bound must match the length.
    const char* states[] = {"Přijatá", "Započatá", "KVK - V", "KVK - M", "KVK - DL", "Ukončená", "Předaná"};
    for (int i = 0; i < 7; ++i) {
        mdOrderStates->Append();
        mdOrderStates->FieldByName(QStringLiteral("order_state")).SetAsInteger(i);
        mdOrderStates->FieldByName(QStringLiteral("text")).SetAsString(S(states[i]));
        mdOrderStates->Post();
    }

    // Fixed chains.
    Link(tbCvProtocolLink, tbCvProtocol, QStringLiteral("protocol_number"),
         QStringLiteral("SELECT * FROM cv_protocol_link WHERE protocol_number = :protocol_number "
                        "ORDER BY object_number, cv_set_id"));
    LinkSetToObject();
    // From here each level passes its key down: set to element, element to point, point to
    // measured values. A level's key fields are named after the columns of its master, since Link
    // uses one name for both.
    Link(tbCvElement, tbCvSet, QStringLiteral("object_number;cv_set_id"), kElementSql);
    Link(tbCvElementPoint, tbCvElement, QStringLiteral("object_number;cv_set_id;element_id"),
         QStringLiteral("SELECT * FROM cv_element_point WHERE object_number = :object_number AND cv_set_id = :cv_set_id "
                        "AND sensor_element_id = :element_id ORDER BY calibration_point_id"));
    // This dataset and the next read the same cv_data table for the same point. They differ only
    // in the element number: the sensor's own here, the etalon's in the next, which
    // AddElementPoint derives from it.
    Link(tbCvDataSensor, tbCvElementPoint, QStringLiteral("object_number;cv_set_id;calibration_point_id;sensor_element_id"),
         QStringLiteral("SELECT * FROM cv_data WHERE object_number = :object_number AND cv_set_id = :cv_set_id AND "
                        "calibration_point_id = :calibration_point_id AND element_id = :sensor_element_id "
                        "ORDER BY time, data_id"));
    Link(tbCvDataEtalon, tbCvElementPoint, QStringLiteral("object_number;cv_set_id;calibration_point_id;etalon_element_id"),
         QStringLiteral("SELECT * FROM cv_data WHERE object_number = :object_number AND cv_set_id = :cv_set_id AND "
                        "calibration_point_id = :calibration_point_id AND element_id = :etalon_element_id "
                        "ORDER BY time, data_id"));
    // Follows the current set rather than the protocol link, so the set's object row is at hand
    // however tbCvObject itself is linked.
    Link(tbCvObjectLU, tbCvSet, QStringLiteral("object_number"), kObjectSql);
    Link(tbCvValidationChart, tbCvValidation, QStringLiteral("object_number;set_id"),
         QStringLiteral("SELECT * FROM cv_validation_chart WHERE object_number = :object_number AND set_id = :set_id "
                        "ORDER BY chart_order, chart_id"));
    Link(tbCvValidationChartData, tbCvValidationChart, QStringLiteral("object_number;set_id;chart_id"),
         QStringLiteral("SELECT * FROM cv_validation_chart_data WHERE object_number = :object_number AND "
                        "set_id = :set_id AND chart_id = :chart_id ORDER BY time_datalogger, data_id"));
    Link(tbCvOrderItems, tbCvOrder, QStringLiteral("order_id"),
         QStringLiteral("SELECT * FROM cv_order_items WHERE order_id = :order_id ORDER BY item_id"));
    Link(tbCvOrderFiles, tbCvOrder, QStringLiteral("order_id"),
         QStringLiteral("SELECT * FROM cv_order_files WHERE order_id = :order_id ORDER BY file_id"));
    // Top rows of a plan have no master object, stored either as NULL or as 0. The next link takes
    // the remaining rows; it hangs on the plan too, so it holds the lower rows of the whole plan
    // and not just those of the current top row.
    Link(tbCvKvkDetailM, tbCvKvk, QStringLiteral("kvk_id"),
         QStringLiteral("SELECT * FROM cv_kvk_detail WHERE kvk_id = :kvk_id AND "
                        "(object_id_master IS NULL OR object_id_master = 0) ORDER BY detail_id"));
    Link(tbCvKvkDetailD, tbCvKvk, QStringLiteral("kvk_id"),
         QStringLiteral("SELECT * FROM cv_kvk_detail WHERE kvk_id = :kvk_id AND "
                        "object_id_master IS NOT NULL AND object_id_master <> 0 ORDER BY detail_id"));
    // The second condition keeps statutory addresses, which carry 0 as their master, from showing
    // up as departments should the master row's own address_id be 0.
    Link(tbAddressBookD, tbAddressBookM, QStringLiteral("address_id"),
         QStringLiteral("SELECT * FROM AddressBook WHERE address_id_master = :address_id AND address_id_master <> 0 "
                        "ORDER BY deparment, address_id"));

    // A department starts under its statutory address.
    tbAddressBookD->OnNewRecord = [this](TqorDataSet& ds) {
        // Without a current statutory address the new row gets 0 and so becomes a statutory
        // address itself.
        const int c = tbAddressBookM->FieldIndex(QStringLiteral("address_id"));
        ds.FieldByName(QStringLiteral("address_id_master"))
            .SetValue(c >= 0 && tbAddressBookM->RecNo() >= 0 ? tbAddressBookM->CurrentValue(c) : QVariant(0));
    };
    tbAddressBookM->OnNewRecord = [](TqorDataSet& ds) {
        ds.FieldByName(QStringLiteral("address_id_master")).SetAsInteger(0);
    };
    // A text written while the list is filtered belongs to that type.
    tbValidationText->OnNewRecord = [this](TqorDataSet& ds) {
        if (!FFilterTextType.isEmpty())
            ds.FieldByName(QStringLiteral("text_type")).SetAsString(FFilterTextType);
    };

    // One record object mirrors the xmlcfg column of the current validation: ValidationScrolled
    // loads it when the row changes, and the handler below writes it back before a post.
    FValXmlCfg = std::make_unique<TqorXmlRecord>(0, 901);
    tbCvValidation->BeforePost = [this](TqorDataSet& ds) {
        // An empty text means nothing was loaded for this row; the column is then left as it is
        // rather than overwritten.
        if (FValXmlCfg->XmlCfg.isEmpty())
            return;
        if (FValXmlCfg->SaveData())
            ds.FieldByName(QStringLiteral("xmlcfg")).SetAsString(FValXmlCfg->XmlCfg);
    };
    connect(tbCvValidation, &TqorDataSet::CurrentChanged, this, &TdmCV::ValidationScrolled);

    RegisterReportDatasets();
    // Default dialogs and sources for steps that can be exchanged after construction. AddElement
    // and GetPredefinedText accept an empty function and then simply choose nothing.
    PickElements = [](TqorObject* o) { return TfmSelection::Pick(o); };
    PickPredefinedText = [](TdmCV& dm) -> std::optional<QString> {
        TfmPredefinedText dlg(&dm);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return dlg.SelectedText();
    };
    OutputFolder = [] { return ProgramOutputFolder(); };
    // Returns a number from 0 to n - 1, so n must be at least 1. The generator is seeded on the
    // first call and then reused.
    Random = [](int n) {
        static std::mt19937 gen{std::random_device{}()};
        return std::uniform_int_distribution<int>(0, n - 1)(gen);
    };
}

TdmCV::~TdmCV()
{
    // Dropped first, so that nothing calls back into the owner of the event while the module goes
    // down. The datasets are children of the module and are deleted later, by the QObject
    // destructor.
    FOnValidationChangeEvent = nullptr;
    // Frames belong to their tabs; the module only forgets them.
    FValCharts.clear();
}

// The module becomes the parent and so the owner of the dataset. An empty statement or update
// table is not passed on; a dataset without a statement must go through Link before it can be
// opened.
TqorDataSet* TdmCV::NewQuery(const char* name, const QString& sql, const QString& updateTable)
{
    auto* ds = new TqorDataSet(this);
    ds->setObjectName(QLatin1String(name));
    ds->SetConnectionName(FConnectionName);
    if (!sql.isEmpty())
        ds->SetSql(sql);
    if (!updateTable.isEmpty())
        ds->SetUpdateTable(updateTable);
    return ds;
}

// Hangs detail on the current row of master, or frees it when master is null. The names in
// masterFields do double duty: each is a column of the master and the parameter of the same name
// in sql, so a statement that spells a parameter differently would not be filled.
void TdmCV::Link(TqorDataSet* detail, TqorDataSet* master, const QString& masterFields, const QString& sql)
{
    // Setting the statement closes the dataset: what was open opens again
    // on the new chain, so a grid over it never goes blank by a re-link.
    const bool wasOpen = detail->Active();
    detail->SetSql(sql);
    detail->SetMasterSource(master, masterFields);
    if (master)
        for (const QString& f : masterFields.split(u';', Qt::SkipEmptyParts)) {
            // Fills the parameters at once from the master's present row instead of waiting for it
            // to move. When the master is closed, has no row or lacks the column, the value is
            // null, and a comparison with NULL in the statement matches no rows.
            const int c = master->FieldIndex(f);
            detail->Params().Set(f, c >= 0 && master->Active() && master->RecNo() >= 0 ? master->CurrentValue(c)
                                                                                      : QVariant());
        }
    if (wasOpen)
        detail->Open();
}

void TdmCV::LinkSetToObject()
{
    Link(tbCvSet, tbCvObject, QStringLiteral("object_number"), kSetByObjectSql);
}

// Shows the sets of the current plan instead of those of one object. LinkSetsToObject is the way
// back.
void TdmCV::LinkSetsToPlan()
{
    Link(tbCvSet, tbCvKvk, QStringLiteral("kvk_id"), kSetByKvkSql);
    // The set's statement was just replaced, so the elements are linked again and take their key
    // from the set row that is current now.
    Link(tbCvElement, tbCvSet, QStringLiteral("object_number;cv_set_id"), kElementSql);
}

void TdmCV::LinkSetsToObject()
{
    LinkSetToObject();
    Link(tbCvElement, tbCvSet, QStringLiteral("object_number;cv_set_id"), kElementSql);
}

void TdmCV::LinkOrderToPlan(bool aLinked)
{
    // Linked, the order list shrinks to the one order of the current plan; unlinked, it holds
    // every order again. Items and files hang on tbCvOrder in both cases and need no change.
    if (aLinked)
        Link(tbCvOrder, tbCvKvk, QStringLiteral("order_id"),
             QStringLiteral("SELECT * FROM cv_order WHERE order_id = :order_id ORDER BY order_id"));
    else
        Link(tbCvOrder, nullptr, QString(), kOrderSql);
}

void TdmCV::LinkCustomerMode()
{
    // For a customer the protocol leads: the current link row picks both the object and the
    // elements. The elements therefore do not follow tbCvSet here, as they do in object mode.
    Link(tbCvObject, tbCvProtocolLink, QStringLiteral("object_number"), kObjectSql);
    Link(tbCvElement, tbCvProtocolLink, QStringLiteral("object_number;cv_set_id"), kElementSql);
}

void TdmCV::LinkObjectMode()
{
    // In object mode the object is fixed by Object_sn and no longer comes from a master row. The
    // master is removed before the parameter is set by hand, and SetObject must have stored
    // Object_sn before this runs.
    tbCvObject->SetMasterSource(nullptr, QString());
    tbCvObject->SetSql(kObjectSql);
    tbCvObject->Params().Set(QStringLiteral("object_number"), Object_sn);
    Link(tbCvElement, tbCvSet, QStringLiteral("object_number;cv_set_id"), kElementSql);
    // Narrows the validations to the bound object; SetCustomer puts the statement for all objects
    // back.
    tbCvValidation->SetSql(
        QStringLiteral("SELECT * FROM cv_validation WHERE object_number = :object_number ORDER BY set_id"));
    tbCvValidation->Params().Set(QStringLiteral("object_number"), Object_sn);
}

// The etalon and method lists are absent here, because they need the numbers of a particular
// protocol or validation first; OpenValidationReferences opens the two that serve validations.
void TdmCV::OpenAll()
{
    // Masters before their details, so every detail opens on its master's row.
    for (TqorDataSet* ds : {tbCustomer, tbCvProtocol, tbCvProtocolLink, tbCvObject, tbCvSet, tbCvObjectLU, tbCvElement,
                            tbCvElementPoint, tbCvDataSensor, tbCvDataEtalon, tbCvValidation, tbCvValidationChart,
                            tbCvValidationChartData, tbValidationText, tbCvOrder, tbCvOrderItems, tbCvOrderFiles,
                            tbCvKvk, tbCvKvkDetailM, tbCvKvkDetailD, tbAddressBookM, tbAddressBookD, qSetNotAssigned})
        ds->Open();
}

// Looks the connection up by name on each call. The false keeps Qt from opening a closed
// connection as a side effect.
QSqlDatabase TdmCV::Db() const { return QSqlDatabase::database(FConnectionName, false); }

void TdmCV::Message(const QString& text)
{
    // A caller's own handler comes first. Without one a message box appears, but only under a
    // QApplication, since widgets cannot exist without it; a console or service process writes to
    // the log instead.
    if (ShowMessage) {
        ShowMessage(text);
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::information(nullptr, QStringLiteral("Tavrin"), text);
    else
        AppLog(QStringLiteral("dmCV: ") + text, ltState);
}

// Common path for new sets, points, protocols and validations. The caller fills Next, Insert and
// Exists of the step, this method adds Undo, and CvInsertNumbered runs them. A database error is
// shown behind the failure text and gives false; exceptions of other types pass through to the
// caller.
bool TdmCV::InsertNumbered(TqorDataSet* table, RCvNumberedInsert& step, const QString& failure)
{
    // A failed store leaves the appended row behind; the table is read anew.
    step.Undo = [table] {
        // The table may already have left insert mode when this runs, so there is a row to cancel
        // only in that state.
        if (table->State() == dsInsert)
            table->Cancel();
    };
    try {
        CvInsertNumbered(Db(), step);
        return true;
    } catch (const EqorError& e) {
        table->Refresh();
        Message(failure + e.Message());
        return false;
    }
}

// Collects the first column of the result; NULL becomes an empty text, so the list has one entry
// for each row.
QStringList TdmCV::Strings(const QString& sql, const TqorParams& params) const
{
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, params);
    QStringList out;
    while (q.next())
        out << Str(q.value(0));
    return out;
}

int TdmCV::MaxInt(const QString& sql, const TqorParams& params) const
{
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, params);
    // MAX over no rows gives NULL, which becomes 0 here, so callers that add 1 start numbering at
    // 1. The same helper reads COUNT(*) for the Exists checks.
    return q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
}

int TdmCV::CustomerId() const { return FCustomer ? FCustomer->ci.customer_id : 0; }

// ---------------------------------------------------------------------------
// binding

void TdmCV::SetCustomer(TqorCustomer* aFCustomer)
{
    // Binding the same customer again in customer mode costs no reload. After SetObject the mode
    // differs, so the chains are rebuilt even for the same customer. A null customer goes on and
    // binds with id 0.
    if (aFCustomer && aFCustomer == FCustomer && FMode == TCvMode::cmCustomer)
        return;
    FCustomer = aFCustomer;
    FMode = TCvMode::cmCustomer;
    // The order matters: new statements close datasets and replace their parameters' context, then
    // the customer's id is set, and only then does OpenAll read the rows.
    LinkCustomerMode();
    LinkSetToObject();
    tbCvValidation->SetSql(QStringLiteral("SELECT * FROM cv_validation ORDER BY object_number, set_id"));
    tbCvProtocol->Params().Set(QStringLiteral("customer_id"), CustomerId());
    qSetNotAssigned->Params().Set(QStringLiteral("customer_id"), CustomerId());
    tbCvKvk->Params().Set(QStringLiteral("customer_id"), CustomerId());
    OpenAll();
    Q_EMIT BindingChanged();
}

bool TdmCV::SetObject(TqorObject* aQORObject)
{
    const QString sn = aQORObject ? aQORObject->FieldStr(QStringLiteral("object_sn")) : QString();
    // The test is for six characters. A null object yields an empty number and ends here as well;
    // the earlier object binding is dropped, so methods that need an object then do nothing.
    if (sn.size() != 6) {
        Message(QStringLiteral("Object sn: \"") + sn + QStringLiteral("\"  není platné šestimístné číslo, nelze pokračovat"));
        FqorObject = nullptr;
        Object_sn.clear();
        return false;
    }
    FqorObject = aQORObject;
    Object_sn = sn;
    // A customer already bound is kept; the object's own is taken only when there is none.
    if (!FCustomer)
        FCustomer = aQORObject->ci.customer;
    // The validation-change event waits until the chains stand.
    auto event = std::move(FOnValidationChangeEvent);
    FOnValidationChangeEvent = nullptr;
    // Opening the datasets moves the validation row, and ValidationScrolled would call the event
    // in the middle of the rebuild. The guard puts the event back on every way out, an exception
    // included.
    const auto restore = qScopeGuard([&] { FOnValidationChangeEvent = std::move(event); });
    FMode = TCvMode::cmObject;
    LinkObjectMode();
    LinkSetToObject();
    tbCvProtocol->Params().Set(QStringLiteral("customer_id"), CustomerId());
    qSetNotAssigned->Params().Set(QStringLiteral("customer_id"), CustomerId());
    tbCvKvk->Params().Set(QStringLiteral("customer_id"), CustomerId());
    OpenAll();
    // The laboratory keeps its own copy of the object's description. An object that comes here for
    // the first time gets its row now, since sets and validations refer to its number.
    if (tbCvObject->IsEmpty()) {
        tbCvObject->Append();
        tbCvObject->FieldByName(QStringLiteral("object_number")).SetAsString(sn);
        for (const auto& [field, value] : ObjectDescription(aQORObject))
            tbCvObject->FieldByName(QLatin1String(field)).SetAsString(value);
        tbCvObject->FieldByName(QStringLiteral("object_inventory_number")).SetAsString(InventoryNumber(aQORObject));
        try {
            tbCvObject->Post();
        } catch (const EqorError& e) {
            // The failure is logged and the half-filled row removed, but the object stays bound
            // and the method still returns true.
            tbCvObject->Cancel();
            AppLog(QStringLiteral("SetObject cv_object: ") + e.Message(), ltError);
        }
    }
    Q_EMIT BindingChanged();
    return true;
}

// Copies the object's present description into the current validation or the laboratory's object
// row. The result is -1 when there is no object or no row, or when writing fails, and 0 otherwise.
int TdmCV::ActualizeObject(TqorObject* aQORObject, bool aValidation)
{
    if (!aQORObject)
        return -1;
    TqorDataSet* ds = aValidation ? tbCvValidation : tbCvObject;
    if (!ds->Active() || ds->RecNo() < 0)
        return -1;
    TqorObject* o = aQORObject;
    const QString sn = o->FieldStr(QStringLiteral("object_sn"));
    // The object table may stand on another object; its row is then left alone and the result is
    // still 0.
    if (!aValidation && ds->FieldByName(QStringLiteral("object_number")).AsString() != sn)
        return 0;
    try {
        ds->Edit();
        const auto set = [ds](const char* f, const QString& v) { ds->FieldByName(QLatin1String(f)).SetAsString(v); };
        for (const auto& [field, value] : ObjectDescription(o))
            set(field, value);
        set("object_name_long", o->FieldStr(QStringLiteral("name_long")));
        set("object_inventory_number", InventoryNumber(o));
        // Validations carry two more texts, each joined with blanks: capacity "200" and unit "l"
        // give "200 l".
        if (aValidation) {
            set("object_capacity",
                o->FieldStr(QStringLiteral("capacity")) + u' ' + o->FieldStr(QStringLiteral("capacity_unit")));
            set("object_regulator", o->FieldStr(QStringLiteral("regulator")) + u' ' + o->FieldStr(QStringLiteral("difference"))
                                        + u' ' + o->FieldStr(QStringLiteral("difference_unit")));
            // The row is left in edit mode on purpose of this branch, whereas the object row below
            // is posted at once.
            return 0;  // the user posts the validation
        }
        ds->Post();
        return 0;
    } catch (const EqorError& e) {
        ds->Cancel();
        AppLog(QStringLiteral("ActualizeObject: ") + e.Message(), ltError);
        return -1;
    }
}

TqorObject* TdmCV::CustomerObjectBySn(const QString& sn) const
{
    // Gives null without a customer or a number, so callers need to test only the result.
    return FCustomer && !sn.isEmpty() ? FCustomer->GetObjectBySn(sn) : nullptr;
}

void TdmCV::CalActualizeObject()
{
    // The object comes from the current link row and the texts go into the current protocol, so
    // both must exist.
    if (tbCvProtocolLink->RecNo() < 0 || tbCvProtocol->RecNo() < 0)
        return;
    const QString sn = tbCvProtocolLink->FieldByName(QStringLiteral("object_number")).AsString();
    TqorObject* o = CustomerObjectBySn(sn);
    if (!o) {
        Message(QStringLiteral(" Nelze nalezt objekt SN: ") + sn);
        return;
    }
    try {
        tbCvProtocol->Edit();
        // The protocol takes the plain fields: its object_name is the name alone, not the "number
        // - name" that ObjectDescription builds for the other tables.
        const auto set = [this](const char* f, const QString& v) {
            tbCvProtocol->FieldByName(QLatin1String(f)).SetAsString(v);
        };
        set("object_name", o->FieldStr(QStringLiteral("name")));
        set("object_name_long", o->FieldStr(QStringLiteral("name_long")));
        set("object_number", o->FieldStr(QStringLiteral("object_sn")));
        set("object_type", o->FieldStr(QStringLiteral("object_type")));
        set("object_manufacturer", o->FieldStr(QStringLiteral("manufacturer")));
        set("object_description", o->FieldStr(QStringLiteral("object_description")));
        set("object_serial_number", o->FieldStr(QStringLiteral("serial_number")));
        set("object_inventory_number", o->FieldStr(QStringLiteral("inventory_number")));
        tbCvProtocol->Post();
    } catch (const EqorError& e) {
        tbCvProtocol->Cancel();
        AppLog(QStringLiteral("CalActualizeObject: ") + e.Message(), ltError);
    }
}

// ---------------------------------------------------------------------------
// calibration records

bool TdmCV::CreateCalibrationSet(int aKVK_id)
{
    if (!FqorObject)
        return false;
    // The customer is the one of the object itself, which can differ from the customer the module
    // is bound to.
    const int customer = FqorObject->ci.customer_id;
    RCvNumberedInsert step;
    step.What = QStringLiteral("Nový kalibrační set");
    // Set numbers count separately for each customer and object: after 4 comes 5, and the first
    // set gets 1. The three functions capture local variables by reference, which holds because
    // InsertNumbered finishes with them before this method returns.
    step.Next = [&](QSqlDatabase) {
        return QString::number(MaxInt(QStringLiteral("SELECT MAX(cv_set_id) FROM cv_set WHERE customer_id = :c AND "
                                                     "object_number = :o"),
                                      TqorParams{{QStringLiteral("c"), customer}, {QStringLiteral("o"), Object_sn}})
                               + 1);
    };
    step.Insert = [&](QSqlDatabase, const QString& number) {
        // The row goes in through the dataset, so it becomes the current set and new elements
        // attach to it.
        tbCvSet->Append();
        tbCvSet->FieldByName(QStringLiteral("customer_id")).SetAsInteger(customer);
        tbCvSet->FieldByName(QStringLiteral("object_number")).SetAsString(Object_sn);
        tbCvSet->FieldByName(QStringLiteral("cv_set_id")).SetAsInteger(number.toInt());
        tbCvSet->FieldByName(QStringLiteral("user_note")).SetAsString(QString());
        // Zero or less means the set belongs to no plan, and the column stays unset.
        if (aKVK_id > 0)
            tbCvSet->FieldByName(QStringLiteral("kvk_id")).SetAsInteger(aKVK_id);
        tbCvSet->Post();
    };
    step.Exists = [&](QSqlDatabase, const QString& number) {
        return MaxInt(QStringLiteral("SELECT COUNT(*) FROM cv_set WHERE customer_id = :c AND object_number = :o AND "
                                     "cv_set_id = :n"),
                      TqorParams{{QStringLiteral("c"), customer}, {QStringLiteral("o"), Object_sn},
                                 {QStringLiteral("n"), number.toInt()}})
               > 0;
    };
    return InsertNumbered(tbCvSet, step, QStringLiteral("Kalibrační set nelze založit: "));
}

// Adds one element to the current set. The object number comes from Object_sn and the set number
// from the row of tbCvSet; the two callers check that an object and a set are there.
void TdmCV::FillCalibrationElement(TqorObjectElement* oe, bool fixedPt1000)
{
    // Sensor names follow the element's order from 1 to 8: order 1 takes the first text, "snímač
    // rudý", and order 8 the last. An order outside that range gets "---".
    static const char* names[] = {"snímač rudý",    "snímač modrý",  "snímač černý",     "snímač žlutý",
                                  "snímač zelený",  "snímač fialový", "snímač modrobílá", "snímač zelenobílá"};
    const int order = oe->ElementOrderNumber();
    tbCvElement->Append();
    tbCvElement->FieldByName(QStringLiteral("object_number")).SetAsString(Object_sn);
    tbCvElement->FieldByName(QStringLiteral("cv_set_id")).SetValue(tbCvSet->FieldByName(QStringLiteral("cv_set_id")).Value());
    tbCvElement->FieldByName(QStringLiteral("element_id")).SetAsInteger(oe->FieldInt(QStringLiteral("objectelement_id")));
    tbCvElement->FieldByName(QStringLiteral("element_order_number")).SetAsInteger(order);
    tbCvElement->FieldByName(QStringLiteral("sensor_name"))
        .SetAsString(order >= 1 && order <= 8 ? S(names[order - 1]) : QStringLiteral("---"));
    tbCvElement->FieldByName(QStringLiteral("sensor_resolution")).SetAsString(QStringLiteral("0,1"));
    tbCvElement->FieldByName(QStringLiteral("sensor_accuracy")).SetAsString(QStringLiteral("---"));
    // CalAddAllElements asks for this fixed type and unit; AddElement instead takes the type from
    // the main data module and the unit from the element.
    if (fixedPt1000) {
        tbCvElement->FieldByName(QStringLiteral("sensor_type")).SetAsString(QStringLiteral("PT 1000"));
        tbCvElement->FieldByName(QStringLiteral("sensor_unit")).SetAsString(S("°C"));
    } else {
        QString type;
        if (MainDataModule)
            MainDataModule->GetOEUnit_typeByID(oe->UnitType(), type);
        if (type.isEmpty() && !MainDataModule)
            Message(S(" Chyba pri vyplňování typu čidla, prosím zkontrolujte je !"));
        tbCvElement->FieldByName(QStringLiteral("sensor_type")).SetAsString(type);
        tbCvElement->FieldByName(QStringLiteral("sensor_unit")).SetAsString(QuantityUnitSymbol(oe->UnitShow()));
    }
    try {
        tbCvElement->Post();
    } catch (const EqorError& e) {
        // An element that cannot be stored is reported and cancelled here, so the loops in the
        // callers go on with the next one.
        tbCvElement->Cancel();
        Message(QStringLiteral("Prvek nelze přidat: ") + e.Message());
    }
}

void TdmCV::AddElement(TqorObjectElement* aOE)
{
    if (!FqorObject || tbCvSet->RecNo() < 0)
        return;
    // A given element is added directly. Without one the picker is asked, and an empty choice adds
    // nothing.
    if (aOE) {
        FillCalibrationElement(aOE, false);
        return;
    }
    QList<TqorObjectElement*> chosen;
    if (PickElements)
        chosen = PickElements(FqorObject);
    for (TqorObjectElement* oe : chosen)
        FillCalibrationElement(oe, false);
}

void TdmCV::CalAddAllElements()
{
    if (!FqorObject || tbCvSet->RecNo() < 0)
        return;
    for (int i = 0; i < FqorObject->ObjectElements.Count(); ++i)
        FillCalibrationElement(FqorObject->ObjectElements.GetItem(i), true);
}

void TdmCV::DeleteElement()
{
    if (tbCvElement->RecNo() >= 0)
        tbCvElement->Delete();
}

bool TdmCV::AddElementPoint(const QString& aPointName)
{
    if (tbCvElement->RecNo() < 0)
        return false;
    // Key values are copied before the insert, because the numbering, the new row and the Exists
    // check must all speak of the same element.
    const QVariant objectNumber = tbCvElement->FieldByName(QStringLiteral("object_number")).Value();
    const QVariant setId = tbCvElement->FieldByName(QStringLiteral("cv_set_id")).Value();
    const int elementId = tbCvElement->FieldByName(QStringLiteral("element_id")).AsInteger();
    const TqorParams key{{QStringLiteral("o"), objectNumber}, {QStringLiteral("s"), setId}, {QStringLiteral("e"), elementId}};
    RCvNumberedInsert step;
    step.What = QStringLiteral("Nový kalibrační bod");
    // Point numbers count within one sensor of one set, so two sensors of the same set can both
    // have a point 1.
    step.Next = [&](QSqlDatabase) {
        const int m = MaxInt(QStringLiteral("SELECT MAX(calibration_point_id) FROM cv_element_point WHERE "
                                            "object_number = :o AND cv_set_id = :s AND sensor_element_id = :e"),
                             key);
        if (m < 0)
            throw EqorDatabaseError(S("Nelze přidělit ID: calibration_point_id "));
        return QString::number(m + 1);
    };
    // The etalon gets the sensor's element number plus 10000: sensor 12 has etalon 10012. Their
    // measured values share the cv_data table, and this offset keeps the two series of a point
    // apart.
    step.Insert = [&](QSqlDatabase, const QString& number) {
        TqorDataSet* p = tbCvElementPoint;
        p->Append();
        const auto set = [p](const char* f, const QVariant& v) { p->FieldByName(QLatin1String(f)).SetValue(v); };
        set("object_number", objectNumber);
        set("cv_set_id", setId);
        set("calibration_point_id", number.toInt());
        set("sensor_element_id", elementId);
        set("etalon_element_id", elementId + 10000);
        // The name falls back in steps: the argument, then the object's criterion1, then "BOD"
        // when the result is blank.
        QString name = aPointName;
        if (name.isEmpty() && FqorObject)
            name = FqorObject->FieldStr(QStringLiteral("criterion1"));
        if (name.trimmed().isEmpty())
            name = QStringLiteral("BOD");
        set("point_name", name);
        set("place_temperature", S("23 °C ± 5 °C"));
        set("place_measure", FqorObject ? FqorObject->FieldStr(QStringLiteral("place_name")) + u'-'
                                              + FqorObject->FieldStr(QStringLiteral("place_number"))
                                        : QString());
        // The method texts are filled in only when the method list is open and holds "KP T01";
        // otherwise they stay unset and the point is still stored.
        if (MainDataModule && MainDataModule->mdMetod->Active()
            && MainDataModule->mdMetod->Locate(QStringLiteral("metod_type"), QStringLiteral("KP T01"))) {
            for (const char* f : {"metod_type", "metod_name", "metod_range"})
                set(f, MainDataModule->mdMetod->FieldByName(QLatin1String(f)).Value());
        }
        set("unc_4", QString());
        set("unc_5", QStringLiteral("0,01"));
        set("unc_6", QStringLiteral("0,1"));
        set("unc_resolution", true);
        // Results start as empty texts. Calc later writes the first four of them, but not
        // result_accuracy.
        for (const char* f : {"result_etalon", "result_sensor", "result_error", "result_unc", "result_accuracy"})
            set(f, QString());
        p->Post();
    };
    step.Exists = [&](QSqlDatabase, const QString& number) {
        // The shared key is copied before the number is added, so the original stays usable when
        // Next is asked again.
        TqorParams k = key;
        k.Add(QStringLiteral("n"), number.toInt());
        return MaxInt(QStringLiteral("SELECT COUNT(*) FROM cv_element_point WHERE object_number = :o AND cv_set_id = :s "
                                     "AND sensor_element_id = :e AND calibration_point_id = :n"),
                      k)
               > 0;
    };
    return InsertNumbered(tbCvElementPoint, step, QString());
}

void TdmCV::addPoint(const QDateTime& aTime, double aSensor, double aEtalon)
{
    if (tbCvElementPoint->RecNo() < 0)
        return;
    // Reads from the current calibration point, which gives both new rows the same object, set and
    // point numbers.
    const auto f = [this](const char* n) { return tbCvElementPoint->FieldByName(QLatin1String(n)).Value(); };
    // The etalon and sensor values form a pair with one time. The commit comes after both posts,
    // so a failure in the second leaves the first uncommitted too.
    TqorTransaction tr(Db(), QStringLiteral("Nové měření"));
    for (const auto& [ds, element, value] :
         {std::tuple{tbCvDataEtalon, f("etalon_element_id"), aEtalon}, std::tuple{tbCvDataSensor, f("sensor_element_id"), aSensor}}) {
        try {
            ds->Append();
            ds->FieldByName(QStringLiteral("object_number")).SetValue(f("object_number"));
            ds->FieldByName(QStringLiteral("cv_set_id")).SetValue(f("cv_set_id"));
            ds->FieldByName(QStringLiteral("calibration_point_id")).SetValue(f("calibration_point_id"));
            ds->FieldByName(QStringLiteral("element_id")).SetValue(element);
            ds->FieldByName(QStringLiteral("time")).SetAsDateTime(aTime);
            ds->FieldByName(QStringLiteral("value")).SetAsFloat(value);
            ds->Post();
        } catch (...) {
            if (ds->State() == dsInsert)
                ds->Cancel();
            tbCvDataEtalon->Refresh();
            tbCvDataSensor->Refresh();
            // Unlike most methods here, this one hands the error on instead of showing it, so the
            // caller has to catch it.
            throw;
        }
    }
    tr.Commit();
}

bool TdmCV::Calc(RCvCalcDetail* detail)
{
    if (tbCvElementPoint->RecNo() < 0)
        return false;
    RCvCalcInput in;
    // Gathers both series in the order the datasets show them. Reading by row index leaves the
    // current row of either dataset where it is.
    for (auto [ds, list] : {std::pair{tbCvDataEtalon, &in.Etalon}, std::pair{tbCvDataSensor, &in.Sensor}}) {
        const int c = ds->FieldIndex(QStringLiteral("value"));
        for (int r = 0; r < ds->RecordCount(); ++r)
            list->append(ds->RowValue(ds->VisibleRowIndex(r), c).toDouble());
    }
    // The columns unc_1 to unc_6 go to indexes 0 to 5, as texts.
    for (int i = 0; i < 6; ++i)
        in.Unc[i] = tbCvElementPoint->FieldByName(QStringLiteral("unc_%1").arg(i + 1)).AsString();
    in.UncResolution = tbCvElementPoint->FieldByName(QStringLiteral("unc_resolution")).AsBoolean();
    const RCvCalcResult r = CvCalculate(in);
    // On a calculation error the point keeps its earlier results, since nothing has been written
    // yet.
    if (!r.Error.isEmpty()) {
        Message(r.Error);
        return false;
    }
    try {
        tbCvElementPoint->Edit();
        // unc_4 is an input and a result at once: the text read above is replaced by the one the
        // calculation returns.
        tbCvElementPoint->FieldByName(QStringLiteral("unc_4")).SetAsString(r.unc_4);
        tbCvElementPoint->FieldByName(QStringLiteral("result_etalon")).SetAsString(r.result_etalon);
        tbCvElementPoint->FieldByName(QStringLiteral("result_sensor")).SetAsString(r.result_sensor);
        tbCvElementPoint->FieldByName(QStringLiteral("result_error")).SetAsString(r.result_error);
        tbCvElementPoint->FieldByName(QStringLiteral("result_unc")).SetAsString(r.result_unc);
        tbCvElementPoint->Post();
    } catch (const EqorError& e) {
        tbCvElementPoint->Cancel();
        Message(QStringLiteral("Výsledek nelze uložit: ") + e.Message());
        return false;
    }
    // The caller's detail is filled only after the results are stored, so it stays untouched
    // whenever the method returns false. It may be null.
    if (detail)
        *detail = r.Detail;
    return true;
}

// ---------------------------------------------------------------------------
// protocols

bool TdmCV::AddProcotol()
{
    if (!FCustomer) {
        Message(S("Není přiřazen zákazník, nelze založit protokol"));
        return false;
    }
    const int c = CustomerId();
    RCvNumberedInsert step;
    step.What = QStringLiteral("Nový kalibrační protokol");
    step.Next = [c](QSqlDatabase db) { return CvNextProtocolNumber(db, c); };
    // Until an object is chosen, the protocol's object_number holds the customer's number padded
    // to three digits: customer 7 gives "007". The address comes from the customer, and
    // ResponsiblePerson is entered both as the one who measured and as the validator.
    step.Insert = [&](QSqlDatabase, const QString& number) {
        TqorDataSet* p = tbCvProtocol;
        p->Append();
        const auto set = [p](const char* f, const QVariant& v) { p->FieldByName(QLatin1String(f)).SetValue(v); };
        set("customer_id", c);
        set("protocol_number", number);
        set("main_table_header", TqorLabRules::ProtocolMainTableHeader(c));
        set("customer_name", FCustomer->FieldStr(QStringLiteral("name")));
        set("customer_street", FCustomer->FieldStr(QStringLiteral("street")));
        set("customer_postcode", FCustomer->FieldStr(QStringLiteral("postcode")));
        set("customer_town", FCustomer->FieldStr(QStringLiteral("town")));
        set("object_number", QStringLiteral("%1").arg(c, 3, 10, QLatin1Char('0')));
        set("object_name", QStringLiteral("Tavrin"));
        set("measured_by", ResponsiblePerson);
        set("validator_name", ResponsiblePerson);
        set("room_temperature", S("23 °C ± 5 °C"));
        set("validator_function", S("vedoucí laboratoře"));
        p->Post();
    };
    // Next works from the customer, but this check looks for the number among the protocols of all
    // customers.
    step.Exists = [&](QSqlDatabase, const QString& number) {
        return MaxInt(QStringLiteral("SELECT COUNT(*) FROM cv_protocol WHERE protocol_number = :n"),
                      TqorParams{{QStringLiteral("n"), number}})
               > 0;
    };
    return InsertNumbered(tbCvProtocol, step, QStringLiteral("Protokol nelze založit: "));
}

void TdmCV::FillProtocolAddress(const QString& objectNumber)
{
    TqorObject* o = CustomerObjectBySn(objectNumber);
    // The address comes from the location of the object. When the object or its location is not
    // found, the protocol keeps the address it has.
    auto* loc = o ? dynamic_cast<TqorLocation*>(o->Location()) : nullptr;
    if (!loc || tbCvProtocol->RecNo() < 0)
        return;
    try {
        tbCvProtocol->Edit();
        // Copies one field from the location; the second name is the source column. Here the
        // customer's long name replaces the short one that AddProcotol entered.
        const auto set = [this, loc](const char* f, const char* from) {
            tbCvProtocol->FieldByName(QLatin1String(f)).SetAsString(loc->FieldStr(QLatin1String(from)));
        };
        set("customer_name", "customer_name_long");
        set("customer_street", "customer_street");
        set("customer_town", "customer_town");
        set("customer_postcode", "customer_postcode");
        set("department_name", "department");
        set("department_street", "department_street");
        set("department_town", "department_town");
        set("department_postcode", "department_postcode");
        tbCvProtocol->Post();
    } catch (const EqorError& e) {
        tbCvProtocol->Cancel();
        Message(QStringLiteral("Adresu protokolu nelze uložit: ") + e.Message());
    }
}

void TdmCV::AppendLink(const QString& objectNumber, int setId)
{
    // Joins one set to the current protocol, which the callers have checked for. The protocol
    // number is written explicitly from that row.
    tbCvProtocolLink->Append();
    tbCvProtocolLink->FieldByName(QStringLiteral("protocol_number"))
        .SetValue(tbCvProtocol->FieldByName(QStringLiteral("protocol_number")).Value());
    tbCvProtocolLink->FieldByName(QStringLiteral("object_number")).SetAsString(objectNumber);
    tbCvProtocolLink->FieldByName(QStringLiteral("cv_set_id")).SetAsInteger(setId);
    try {
        tbCvProtocolLink->Post();
    } catch (const EqorError&) {
        // The unfinished row is removed before the error goes on, because AllCalibrationToProtocol
        // may otherwise leave the table in insert mode; the callers do the reporting.
        tbCvProtocolLink->Cancel();
        throw;
    }
}

void TdmCV::CalibrationToProtocol()
{
    if (tbCvProtocol->RecNo() < 0 || qSetNotAssigned->RecNo() < 0)
        return;
    // Both values are copied before anything is written, since the list they come from is read
    // anew at the end.
    const QString sn = qSetNotAssigned->FieldByName(QStringLiteral("object_number")).AsString();
    const int setId = qSetNotAssigned->FieldByName(QStringLiteral("cv_set_id")).AsInteger();
    // The address is replaced with every set added, so the object added last decides what the
    // protocol shows.
    if (FCustomer)
        FillProtocolAddress(sn);
    try {
        AppendLink(sn, setId);
    } catch (const EqorError& e) {
        Message(QStringLiteral("Set nelze zařadit do protokolu: ") + e.Message());
    }
    // Runs after a failure as well, so the list shows what the database really holds.
    RefreshSetNotAssigned();
}

void TdmCV::AllCalibrationToProtocol()
{
    if (tbCvProtocol->RecNo() < 0 || qSetNotAssigned->RecNo() < 0)
        return;
    // Here the address is taken once, from the object on the current row of the list.
    if (FCustomer)
        FillProtocolAddress(qSetNotAssigned->FieldByName(QStringLiteral("object_number")).AsString());
    // All keys are collected first, which keeps the loop below independent of the dataset's rows
    // and current position.
    QList<QPair<QString, int>> sets;
    const int o = qSetNotAssigned->FieldIndex(QStringLiteral("object_number"));
    const int s = qSetNotAssigned->FieldIndex(QStringLiteral("cv_set_id"));
    for (int r = 0; r < qSetNotAssigned->RecordCount(); ++r) {
        const int row = qSetNotAssigned->VisibleRowIndex(r);
        sets.append({Str(qSetNotAssigned->RowValue(row, o)), qSetNotAssigned->RowValue(row, s).toInt()});
    }
    try {
        // Either every set is linked or none. The transaction lives inside the try block, so it
        // has ended before the handler refreshes the link table.
        TqorTransaction tr(Db(), QStringLiteral("Zařazení setů do protokolu"));
        for (const auto& [sn, setId] : sets)
            AppendLink(sn, setId);
        tr.Commit();
    } catch (const EqorError& e) {
        tbCvProtocolLink->Refresh();
        Message(QStringLiteral("Sety nelze zařadit do protokolu: ") + e.Message());
    }
    RefreshSetNotAssigned();
}

void TdmCV::CalibrationDeleteFromProtocol()
{
    // Only the link goes; the set itself stays in cv_set and returns to the list of unassigned
    // sets.
    if (tbCvProtocolLink->RecNo() >= 0)
        tbCvProtocolLink->Delete();
    RefreshSetNotAssigned();
}

void TdmCV::RefreshSetNotAssigned()
{
    // Closing and opening runs the query again with the customer already set in its parameter, and
    // the cursor ends on the first row.
    qSetNotAssigned->Close();
    qSetNotAssigned->Open();
    qSetNotAssigned->First();
}

// ---------------------------------------------------------------------------
// validation

bool TdmCV::CreateValidationSet()
{
    if (!FqorObject)
        return false;
    TqorObject* o = FqorObject;
    QString protocol;
    int setId = 0;
    RCvNumberedInsert step;
    step.What = QStringLiteral("Nová validace");
    // Finds two numbers at once: setId, which counts within the object, and the protocol number it
    // returns. Insert and Exists read setId through the shared local variable, so this function
    // has to run before them on each attempt.
    step.Next = [&](QSqlDatabase) {
        setId = MaxInt(QStringLiteral("SELECT MAX(set_id) FROM cv_validation WHERE object_number = :o"),
                       TqorParams{{QStringLiteral("o"), Object_sn}})
                + 1;
        return CvNextValidationNumber(Db(), Object_sn);
    };
    step.Insert = [&](QSqlDatabase, const QString& number) {
        TqorDataSet* v = tbCvValidation;
        v->Append();
        const auto set = [v](const char* f, const QVariant& x) { v->FieldByName(QLatin1String(f)).SetValue(x); };
        set("object_number", Object_sn);
        set("set_id", setId);
        set("protocol_number", number);
        set("customer_id", o->ci.customer_id);
        for (const auto& [field, value] : ObjectDescription(o))
            set(field, value);
        set("object_name_long", o->FieldStr(QStringLiteral("name_long")));
        v->Post();
        protocol = number;
    };
    // Either clash counts as taken: the protocol number anywhere, or the set number within this
    // object.
    step.Exists = [&](QSqlDatabase, const QString& number) {
        return MaxInt(QStringLiteral("SELECT COUNT(*) FROM cv_validation WHERE protocol_number = :n OR "
                                     "(object_number = :o AND set_id = :s)"),
                      TqorParams{{QStringLiteral("n"), number}, {QStringLiteral("o"), Object_sn}, {QStringLiteral("s"), setId}})
               > 0;
    };
    return InsertNumbered(tbCvValidation, step, QStringLiteral("Validaci nelze založit: "));
}

// Copies the rows between aFrom and aTo into a new chart of the current validation and returns how
// many there were. Zero is a valid result and still creates the chart; -2 means missing input or a
// database error.
int TdmCV::CreateValidationChart(TqorDataSet* aValChartData, const QDateTime& aFrom, const QDateTime& aTo,
                                 const QString& aInvisibleelement, const QString& FieldMapping)
{
    if (!aValChartData || tbCvValidation->RecNo() < 0)
        return -2;
    const QString objectNumber = tbCvValidation->FieldByName(QStringLiteral("object_number")).AsString();
    const int setId = tbCvValidation->FieldByName(QStringLiteral("set_id")).AsInteger();
    // Where sensor i goes: the integer in field i + 1 of the mapping, else i.
    const QStringList mapping = FieldMapping.split(u';');
    // With the mapping "2;;x;40" sensor 0 goes to column 2, sensors 1 and 2 stay in place because
    // their fields hold no integer, and sensor 3 is dropped because 40 lies outside 0 to 15.
    // Fields beyond the end of the mapping count as empty.
    int target[16];
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        const int k = mapping.value(i).trimmed().toInt(&ok);
        target[i] = ok ? (k >= 0 && k < 16 ? k : -1) : i;
    }
    // Each hidden sensor is one hex digit, in either case: "0a" hides sensors 0 and 10.
    const QString hidden = aInvisibleelement.toUpper();
    const int timeCol = aValChartData->FieldIndex(QStringLiteral("time"));
    int pCol[16];
    for (int i = 0; i < 16; ++i)
        pCol[i] = aValChartData->FieldIndex(QStringLiteral("p%1").arg(i));

    int copied = 0;
    try {
        // Thrown inside the try block, so a missing time column is reported the same way as a
        // database error.
        if (timeCol < 0)
            throw EqorDatabaseError(S("Data grafu nemají sloupec time"));
        TqorTransaction tr(Db(), QStringLiteral("Nový graf validace"));
        // Chart numbers count within one validation, starting at 1. The number also serves as the
        // chart's order and in its name, "Graf 1".
        const int chartId = MaxInt(QStringLiteral("SELECT MAX(chart_id) FROM cv_validation_chart WHERE object_number = :o "
                                                  "AND set_id = :s"),
                                   TqorParams{{QStringLiteral("o"), objectNumber}, {QStringLiteral("s"), setId}})
                            + 1;
        // Name "Lednice", type "X1" and serial number "55" give "Lednice,X1, vč: 55". The title is
        // cut to 150 characters when it is stored.
        QString title = tbCvValidation->FieldByName(QStringLiteral("object_name")).AsString();
        const QString type = tbCvValidation->FieldByName(QStringLiteral("object_type")).AsString();
        if (!title.isEmpty())
            title += u',' + type;
        if (!type.isEmpty())
            title += QStringLiteral(", vč: ") + tbCvValidation->FieldByName(QStringLiteral("object_serial_number")).AsString();

        // Four key columns come first, then p0 to p15. The callback relies on this order when it
        // writes sensor values to position 4 plus the target.
        QStringList cols{QStringLiteral("object_number"), QStringLiteral("set_id"), QStringLiteral("chart_id"),
                         QStringLiteral("time_datalogger")};
        for (int k = 0; k < 16; ++k)
            cols << QStringLiteral("p%1").arg(k);
        bool skip[16];
        // A sensor is left out when it is hidden, when its mapping points outside the range, or
        // when the source has no such column. Deciding this once keeps the tests out of the loop
        // over the rows.
        for (int i = 0; i < 16; ++i)
            skip[i] = hidden.contains(QString::number(i, 16).toUpper()) || target[i] < 0 || pCol[i] < 0;
        QDateTime first, last;
        // Straight through the engine: a big import writes 100,000 rows here.
        const QVariant objectValue(objectNumber), setValue(setId), chartValue(chartId);
        const int n = aValChartData->RecordCount();
        // Lives outside the callback, which hands over one row per call and must continue behind
        // the last one it used.
        int r = 0;
        TqorDataSet::InsertRows(Db(), QStringLiteral("cv_validation_chart_data"), cols, [&](QVariant* values) {
            for (; r < n; ++r) {
                const int row = aValChartData->VisibleRowIndex(r);
                const QVariant& tv = aValChartData->RowValue(row, timeCol);
                const QDateTime t = tv.typeId() == QMetaType::QDateTime ? *static_cast<const QDateTime*>(tv.constData())
                                                                         : tv.toDateTime();
                // Both limits are inclusive. Rows without a readable time are left out as well.
                if (!t.isValid() || t < aFrom || t > aTo)
                    continue;
                values[0] = objectValue;
                values[1] = setValue;
                values[2] = chartValue;
                values[3] = t;
                for (int i = 0; i < 16; ++i) {
                    if (skip[i])
                        continue;
                    const QVariant& v = aValChartData->RowValue(row, pCol[i]);
                    // When two sensors map to the same column, the one with the higher number is
                    // written last and wins.
                    values[4 + target[i]] = v.isNull() ? QVariant() : QVariant(v.toDouble());
                }
                // The earliest and latest times are tracked by comparison, so the source rows need
                // not be sorted by time.
                if (!first.isValid() || t < first)
                    first = t;
                if (!last.isValid() || t > last)
                    last = t;
                ++copied;
                // The return skips the loop's own increment, so the row is advanced here; without
                // it the same row would be delivered again and again.
                ++r;
                return true;
            }
            return false;
        });
        // The chart's row comes after its data, because its time span is known only once the rows
        // are copied. With no rows copied the requested limits are stored instead.
        const TqorParams chart{{QStringLiteral("object_number"), objectNumber},
                               {QStringLiteral("set_id"), setId},
                               {QStringLiteral("chart_id"), chartId},
                               {QStringLiteral("chart_name"), QStringLiteral("Graf %1").arg(chartId)},
                               {QStringLiteral("chart_order"), chartId},
                               {QStringLiteral("invisibleelement"), aInvisibleelement},
                               {QStringLiteral("value_min_time"), copied ? first : aFrom},
                               {QStringLiteral("value_max_time"), copied ? last : aTo},
                               {QStringLiteral("value_nejistota"), QStringLiteral("---")},
                               {QStringLiteral("chart_title"), title.left(150)}};
        QSqlQuery q(Db());
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("INSERT INTO cv_validation_chart (object_number, set_id, chart_id, chart_name, "
                                              "chart_order, invisibleelement, value_min_time, value_max_time, "
                                              "value_nejistota, chart_title) VALUES (:object_number, :set_id, :chart_id, "
                                              ":chart_name, :chart_order, :invisibleelement, :value_min_time, "
                                              ":value_max_time, :value_nejistota, :chart_title)"),
                               chart);
        tr.Commit();
    } catch (const EqorError& e) {
        Message(QStringLiteral("Graf nelze vytvořit: ") + e.Message());
        return -2;
    }
    // The rows went past the datasets, so the chart list has to be read again to show the new
    // chart.
    tbCvValidationChart->Refresh();
    return copied;
}

void TdmCV::ValidationScrolled()
{
    // The text is loaded only for a row that is merely being viewed. During an insert or edit, or
    // without a row, it is cleared, and an empty text makes the BeforePost handler leave xmlcfg
    // alone.
    FValXmlCfg->XmlCfg = tbCvValidation->RecNo() >= 0 && tbCvValidation->State() == dsBrowse
                             ? tbCvValidation->FieldByName(QStringLiteral("xmlcfg")).AsString()
                             : QString();
    FValXmlCfg->LoadData();
    if (FOnValidationChangeEvent)
        FOnValidationChangeEvent(tbCvValidation, QString());
}

void TdmCV::OpenValidationReferences(const QString& object_number, int calp_set_id, int valp_set_id)
{
    // The two set numbers are independent: calp_set_id selects calibration points, valp_set_id
    // selects the validation, both for the same object.
    for (TqorDataSet* q : {qValEtalons, qValMethods}) {
        q->Params().Set(QStringLiteral("object_number"), object_number);
        q->Params().Set(QStringLiteral("object_number2"), object_number);
        q->Params().Set(QStringLiteral("calp_set_id"), calp_set_id);
        q->Params().Set(QStringLiteral("valp_set_id"), valp_set_id);
        q->Open();
    }
}

void TdmCV::ValOpenCharts(QTabWidget* APageControl, bool aForced)
{
    if (tbCvValidation->RecNo() < 0)
        return;
    const quint32 setId = tbCvValidation->FieldByName(QStringLiteral("set_id")).AsInteger();
    // Moving within the same set keeps the open tabs; aForced rebuilds them anyway, for instance
    // after a chart was added.
    if (setId == FSelected_SetId && !aForced)
        return;
    // The tab widget is remembered, so later calls can pass null and use the same one.
    if (APageControl)
        FPageControl = APageControl;
    FSelected_SetId = setId;
    ValCloseCharts();
    if (!FPageControl || !ValChartFrameFactory)
        return;
    QString defaultTitle = tbCvValidation->FieldByName(QStringLiteral("object_name")).AsString();
    const QString type = tbCvValidation->FieldByName(QStringLiteral("object_type")).AsString();
    if (!defaultTitle.isEmpty())
        defaultTitle += u',' + type;
    if (!type.isEmpty())
        defaultTitle += QStringLiteral(", vč: ") + tbCvValidation->FieldByName(QStringLiteral("object_serial_number")).AsString();
    // Walks the chart dataset itself, so its current row changes and it ends behind the last
    // chart.
    for (tbCvValidationChart->First(); !tbCvValidationChart->Eof(); tbCvValidationChart->Next()) {
        auto* page = new QWidget;
        FPageControl->addTab(page, tbCvValidationChart->FieldByName(QStringLiteral("chart_name")).AsString());
        page->setProperty("chart_order", tbCvValidationChart->FieldByName(QStringLiteral("chart_order")).AsInteger());
        IqorValChartFrame* frame = ValChartFrameFactory(page, *this);
        if (!frame)
            continue;
        const QString title = tbCvValidationChart->FieldByName(QStringLiteral("chart_title")).AsString();
        // A chart without its own title shows the one built from the validation. A frame that
        // fails to initialise is reported but still kept in the list, so ValCloseCharts takes it
        // down with the others.
        if (!frame->Initialize(FqorObject, static_cast<int>(setId),
                               tbCvValidationChart->FieldByName(QStringLiteral("chart_id")).AsInteger(), English,
                               title.isEmpty() ? defaultTitle : title))
            Message(QStringLiteral("Error #121"));
        FValCharts.push_back(frame);
    }
}

void TdmCV::ValCloseCharts()
{
    while (!FValCharts.empty()) {
        IqorValChartFrame* f = FValCharts.front();
        f->DeInitialize();
        // Taken off the list before its page is deleted, so the list never holds a pointer to a
        // frame that is gone. DeInitialize comes earlier still, while the frame is alive.
        FValCharts.erase(FValCharts.begin());
        // ValOpenCharts created the page and passed it to the factory as the place for the frame,
        // so the page is the parent of the frame's widget.
        QWidget* page = f->Widget() ? f->Widget()->parentWidget() : nullptr;
        if (FPageControl && page) {
            FPageControl->removeTab(FPageControl->indexOf(page));
            delete page;  // frees the frame with it
        }
    }
}

void TdmCV::ValDeleteChart(IqorValChartFrame* aChart)
{
    const auto it = std::find(FValCharts.begin(), FValCharts.end(), aChart);
    // A frame that is not on the list is ignored, which makes a second call for the same pointer
    // harmless.
    if (it == FValCharts.end())
        return;
    FValCharts.erase(it);
    QWidget* page = aChart->Widget() ? aChart->Widget()->parentWidget() : nullptr;
    if (FPageControl && page) {
        // Only the tab and its frame disappear; the chart's rows in the database are not touched.
        FPageControl->removeTab(FPageControl->indexOf(page));
        delete page;
    }
}

void TdmCV::ValBeforePrint()
{
    // Prepares the open frames for printing; ValAfterPrint is the counterpart and should follow
    // once the printing is done.
    for (IqorValChartFrame* f : FValCharts)
        f->BeforePrint();
}

void TdmCV::ValAfterPrint()
{
    for (IqorValChartFrame* f : FValCharts)
        f->AfterPrint();
}

// ---------------------------------------------------------------------------
// predefined texts

void TdmCV::SetTextType(const QString& aType)
{
    // Does more than filter the list: the OnNewRecord handler gives this type to texts added from
    // now on. An empty type lists all texts and sets none.
    FFilterTextType = aType;
    if (aType.isEmpty()) {
        tbValidationText->SetSql(QStringLiteral("SELECT * FROM ValidationText ORDER BY text_type, text_description"));
    } else {
        tbValidationText->SetSql(
            QStringLiteral("SELECT * FROM ValidationText WHERE text_type = :text_type ORDER BY text_description"));
        tbValidationText->Params().Set(QStringLiteral("text_type"), aType);
    }
    // Needed in both branches, because setting the statement closed the dataset.
    tbValidationText->Open();
}

QString TdmCV::GetPredefinedText(const QString& aTextType)
{
    // The filter stays in force after the choice, so the list remains limited to this type until
    // SetTextType is called again.
    SetTextType(aTextType);
    if (!PickPredefinedText)
        return QString();
    // A cancelled dialog gives an empty text, which the caller cannot tell from a chosen text that
    // is empty.
    return PickPredefinedText(*this).value_or(QString());
}

bool TdmCV::SetPredefinedText(const QString& aTextType, const QString& aName, const QString& aValue)
{
    if (!tbValidationText->Active())
        tbValidationText->Open();
    try {
        tbValidationText->Append();
        // Written after Append, so the given type replaces the one OnNewRecord may have entered
        // from the filter.
        tbValidationText->FieldByName(QStringLiteral("text_type")).SetAsString(aTextType);
        tbValidationText->FieldByName(QStringLiteral("text_description")).SetAsString(aName);
        tbValidationText->FieldByName(QStringLiteral("validation_text")).SetAsString(aValue);
        tbValidationText->Post();
        return true;
    } catch (const EqorError& e) {
        tbValidationText->Cancel();
        AppLog(QStringLiteral("SetPredefinedText: ") + e.Message(), ltError);
        Message(QStringLiteral("Chyba pri ukladani"));
        return false;
    }
}

// ---------------------------------------------------------------------------
// lifetime

bool CreateDmCV()
{
    // An existing module is kept as it is, with the connection it was created for; call FreeDmCV
    // first to move to another one.
    if (dmCV)
        return true;
    IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr;
    // The datasets work on the customer's remote connection, so without its name no module is made
    // and callers must handle false.
    if (!c || c->RemoteConnectionName().isEmpty())
        return false;
    // Created without a parent, so nothing deletes it except FreeDmCV.
    dmCV = new TdmCV(c->RemoteConnectionName());
    if (TavrinApp && TavrinApp->ConfigFile())
        dmCV->ResponsiblePerson = LabResponsiblePerson(TavrinApp->ConfigFile()->FileName());
    return true;
}

void FreeDmCV()
{
    if (!dmCV)
        return;
    // Cleared before the delete, so that the form behind the event is not called while the module
    // is being destroyed. Deleting it also empties the global pointer.
    dmCV->FOnValidationChangeEvent = nullptr;
    delete dmCV.data();
}

QString LabResponsiblePerson(const QString& configFileName)
{
    pugi::xml_document doc;
    // No file name, or a file that is missing or not well-formed XML, gives an empty name rather
    // than an error.
    if (configFileName.isEmpty() || !doc.load_file(QFile::encodeName(configFileName).constData()))
        return QString();
    // Element names are compared without regard to case, and the first match under xml/application
    // wins. A matching element without a value attribute gives an empty text.
    for (pugi::xml_node n : doc.child("xml").child("application").children())
        if (qstricmp(n.name(), "LabResponsiblePerson") == 0)
            return QString::fromUtf8(n.attribute("value").value()).trimmed();
    return QString();
}
