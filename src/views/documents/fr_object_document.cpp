/*
 * Lists the Document rows of one customer, or of one of its objects, beside the attachments of the
 * row in focus, and lets the user add or reopen service requests. SetDatabase binds both datasets
 * and checks the table. Refresh then rebuilds the query from FCustomer and FQorObject and opens
 * tbDocument. A change of the current grid row moves tbDocument to that record and reloads
 * tbDocumentAttachment by its guid. AddDocument and ShowDocument both build an XML document, hand
 * it to a modal form through a TDocumentItem, and store it as text in xmlcfg once the form is
 * accepted.
 */
#include "views/documents/fr_object_document.h"

#include "core/base/u_exception.h"
#include "core/data/dm_main.h"
#include "core/db/u_dataset.h"
#include "core/db/u_sql_dialect.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_document.h"
#include "core/model/u_qor_object.h"
#include "views/documents/fm_document_type_select.h"
#include "views/documents/fm_object_add_request_service.h"
#include "views/documents/u_service_request.h"

#include <QComboBox>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QUuid>
#include <QVBoxLayout>

namespace {

const QString kService = QStringLiteral("Servis");
const QString kEntered = QString::fromUtf8("Zadáno");

}  // namespace

// Builds the widgets, datasets and signal links, and gives the replaceable callbacks their
// defaults. No query runs here: the datasets have no connection until SetDatabase is called.
TframeObjectDocument::TframeObjectDocument(QWidget* parent, TqorCustomer* customer) : QWidget(parent), FCustomer(customer)
{
    setObjectName(QStringLiteral("frameObjectDocument"));
    // Without a MainDataModule the check gives false, so a click on the add button does nothing.
    CheckAddRight = [] { return MainDataModule && MainDataModule->CheckRights(false, rApplicationClose, nullptr); };
    ShowMessage = [this](const QString& t) { QMessageBox::information(this, QString::fromUtf8("Dokumenty"), t); };
    // The type is written back only on acceptance; a cancelled chooser returns false and leaves t
    // as it was.
    ChooseType = [this](TDocumentType& t) {
        TfmDocumentTypeSelect s(this);
        if (s.exec() != QDialog::Accepted)
            return false;
        t = s.DocumentType();
        return true;
    };
    ExecForm = [](TfmObjectAddRequest_service& f) { return f.exec(); };

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    l->addLayout(bar);
    btnAddDocument = new QPushButton(QStringLiteral("Přidat dokument"), this);
    btnAddDocument->setObjectName(QStringLiteral("btnAddDocument"));
    btnShowDocument = new QPushButton(QStringLiteral("Zobrazit dokument"), this);
    btnShowDocument->setObjectName(QStringLiteral("btnShowDocument"));
    bar->addWidget(btnAddDocument);
    bar->addWidget(btnShowDocument);
    lblState = new QLabel(this);
    lblState->setObjectName(QStringLiteral("lblState"));
    bar->addWidget(lblState, 1);
    auto* grids = new QHBoxLayout;
    l->addLayout(grids, 1);
    // Shared set-up for both grids: read-only, with whole-row single selection, so that one
    // current row stands for one record.
    auto view = [this](const char* name) {
        auto* v = new QTableView(this);
        v->setObjectName(QString::fromLatin1(name));
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->verticalHeader()->hide();
        v->verticalHeader()->setDefaultSectionSize(20);
        return v;
    };
    grDocuments = view("grDocuments");
    grAttachments = view("grAttachments");
    grAttachments->setMaximumWidth(320);
    grids->addWidget(grDocuments, 1);
    grids->addWidget(grAttachments);
    tbDocument = new TqorDataSet(this);
    tbDocument->setObjectName(QStringLiteral("tbDocument"));
    tbDocumentAttachment = new TqorDataSet(this);
    tbDocumentAttachment->setObjectName(QStringLiteral("tbDocumentAttachment"));
    // setModel also creates the grid's selection model, so it has to run before the
    // currentRowChanged link below asks for selectionModel().
    grDocuments->setModel(new TqorDataSetModel(tbDocument, grDocuments));
    grAttachments->setModel(new TqorDataSetModel(tbDocumentAttachment, grAttachments));

    // The right is tested for the button click; AddDocument makes no such test itself. Passing
    // dctNone makes it ask for the document type.
    connect(btnAddDocument, &QPushButton::clicked, this, [this] {
        if (CheckAddRight && CheckAddRight())
            AddDocument(dctNone);
    });
    connect(btnShowDocument, &QPushButton::clicked, this, [this] { ShowDocument(); });
    connect(grDocuments, &QTableView::doubleClicked, this, [this] { ShowDocument(); });
    // Grid rows and dataset records share one index, so SetRecNo(i.row()) puts tbDocument on the
    // row in focus. Later FieldByName calls then read that record.
    connect(grDocuments->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        // The attachments of the document in focus.
        tbDocumentAttachment->Close();
        if (!i.isValid() || !tbDocument->Active() || !tbDocument->SetRecNo(i.row()))
            return;
        // The parameter must be in place before Open, because the SQL set in SetDatabase matches
        // item_guid against :guid.
        tbDocumentAttachment->SetParams(
            TqorParams{{QStringLiteral("guid"), tbDocument->FieldByName(QStringLiteral("guid")).AsString()}});
        try {
            tbDocumentAttachment->Open();
            tbDocumentAttachment->SetFieldDescription(QStringLiteral("name"), QString::fromUtf8("Příloha"));
            tbDocumentAttachment->SetFieldDescription(QStringLiteral("akce"), QStringLiteral("Akce"));
            // "Akce" offers its two actions, which do nothing yet.
            for (int r = 0; r < tbDocumentAttachment->RecordCount(); ++r) {
                auto* c = new QComboBox(grAttachments);
                c->addItems({QString::fromUtf8("Zobrazit přílohu"), QString::fromUtf8("Vytisknout přílohu")});
                // Index -1 leaves the box blank, so neither action looks chosen already.
                c->setCurrentIndex(-1);
                // Column 1 is akce, the second field of the attachment SELECT. The view takes
                // ownership of the box and deletes it when the row or the model goes.
                grAttachments->setIndexWidget(grAttachments->model()->index(r, 1), c);
            }
        } catch (const std::exception& e) {
            // The error ends here as text in the label, since Qt does not support exceptions
            // leaving a slot through its event loop.
            lblState->setText(QString::fromUtf8(e.what()));
        }
    });
}

// Both datasets are closed before they change connection, and the old FError is cleared so that a
// new database gets a fresh try. Any failure, be it the table check or the first Refresh, leaves
// tbDocument closed and its reason in FError, which keeps SetQorObject from querying again.
void TframeObjectDocument::SetDatabase(const QString& connectionName)
{
    FError.clear();
    tbDocument->Close();
    tbDocumentAttachment->Close();
    tbDocument->SetConnectionName(connectionName);
    tbDocumentAttachment->SetConnectionName(connectionName);
    // The constant empty akce column has no data behind it; it gives the grid a second column to
    // hold the action boxes.
    tbDocumentAttachment->SetSql(QStringLiteral(
        "SELECT name, '' AS akce FROM DocumentAttachment WHERE item_guid = :guid ORDER BY name"));
    try {
        // The argument false fetches the connection without opening it, so it should already be
        // open for the table check to find anything.
        const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        const QString table = TqorSqlDialect::CatalogueTableName(db, QStringLiteral("Document"));
        // An empty name means the catalogue has no Document table. The guid column is required
        // because it is the key for updates and the link to the attachments.
        if (table.isEmpty() || !db.record(table).contains(QStringLiteral("guid")))
            throw EqorError(QString::fromUtf8("Tabulka \"Document\" je starší verze."));
        Refresh();
    } catch (const std::exception& e) {
        FError = QString::fromUtf8(e.what());
        lblState->setText(FError);
        tbDocument->Close();
    }
}

// Switches the list to one object, or back to the whole customer when o is null. The pointer is
// stored before the checks, so an object given ahead of SetDatabase still takes effect in its
// first Refresh. A failed query is shown but not kept in FError, so the next call tries again.
void TframeObjectDocument::SetQorObject(TqorObject* o)
{
    FQorObject = o;
    if (!FError.isEmpty() || !tbDocument->HasDatabase())
        return;
    try {
        Refresh();
    } catch (const std::exception& e) {
        lblState->setText(QString::fromUtf8(e.what()));
    }
}

// Reopens the list for the current customer and object. With an object set, the condition becomes
// "customer_id = :cid AND object_sn = :sn"; without a customer, cid is 0. Errors pass to the
// caller, and SetDatabase and SetQorObject put them in lblState.
void TframeObjectDocument::Refresh()
{
    tbDocument->Close();
    TqorParams p{{QStringLiteral("cid"), FCustomer ? FCustomer->ci.customer_id : 0}};
    QString where = QStringLiteral("customer_id = :cid");
    if (FQorObject) {
        where += QStringLiteral(" AND object_sn = :sn");
        p.Add(QStringLiteral("sn"), FQorObject->FieldStr(QStringLiteral("object_sn")));
    }
    tbDocument->SetSql(QStringLiteral("SELECT document_type, object_sn, valid_from, valid_to, name, description, state, "
                                      "created, createdby, guid, customer_id, xmlcfg FROM Document WHERE %1 ORDER BY "
                                      "created")
                           .arg(where));
    tbDocument->SetParams(p);
    // Names the table and key column for writing records back, which Append, Edit and Post in the
    // methods below depend on.
    tbDocument->SetUpdateTable(QStringLiteral("Document"), QStringLiteral("guid"));
    tbDocument->Open();
    // Must follow Open, as the columns are looked up by field name in the opened result.
    SetupColumns();
}

void TframeObjectDocument::SetupColumns()
{
    const std::pair<const char*, const char*> captions[] = {
        {"document_type", "Typ"}, {"object_sn", "ID"},   {"valid_from", "Platnost od"}, {"valid_to", "Platnost do"},
        {"name", "Název"},        {"description", "Popis"}, {"state", "Stav"},          {"created", "Vytvořeno"},
        {"createdby", "Vytvořil"}};
    for (const auto& [field, caption] : captions)
        tbDocument->SetFieldDescription(QString::fromLatin1(field), QString::fromUtf8(caption));
    // Hidden, yet still selected: ShowDocument reads guid and xmlcfg from the record.
    for (const char* hidden : {"guid", "customer_id", "xmlcfg"})
        grDocuments->setColumnHidden(tbDocument->FieldIndex(QString::fromLatin1(hidden)), true);
    // One object's documents need no "ID" column.
    grDocuments->setColumnHidden(tbDocument->FieldIndex(QStringLiteral("object_sn")), FQorObject != nullptr);
    grDocuments->setColumnWidth(tbDocument->FieldIndex(QStringLiteral("name")), 180);
}

// Creates a service request and stores it as a new row. dctNone first asks the user for a type,
// and cancelling that ends the call. Types other than dctService stop with a message before any
// form is built.
void TframeObjectDocument::AddDocument(TDocumentType aDocType)
{
    if (aDocType == dctNone && !(ChooseType && ChooseType(aDocType)))
        return;
    if (aDocType == dctTechnicalSupport) {
        ShowMessage(QString::fromUtf8("Akce není podporována"));
        return;
    }
    if (aDocType != dctService) {
        ShowMessage(QString::fromUtf8("Nemáte oprávnění k provedení této akce."));
        return;
    }
    // Declared ahead of item and form because item.Xml is just a handle into this document, which
    // has to outlive both. Whatever is written through that handle is part of XmlText(xml) when
    // the row is stored.
    pugi::xml_document xml;
    NewServiceRequestXml(xml);
    TDocumentItem item;
    item.DocumentType = kService;
    // One clock reading serves both fields, so valid_from and created of a new request are equal.
    item.ValidFrom = item.Created = QDateTime::currentDateTime();
    item.Name = QString::fromUtf8("Požadavek na servis");
    item.State = kEntered;
    item.CreatedBy = FCustomer ? FCustomer->UserFullname() : QString();
    item.Xml = ContentElement(xml, item.DocumentType);
    TfmObjectAddRequest_service form(this, FCustomer);
    form.edCreatedBy->setText(item.CreatedBy);
    form.SetQorObject(FQorObject);
    form.SetDocument(&item);
    if (ExecForm(form) != QDialog::Accepted)
        return;
    if (!tbDocument->Active())
        return;
    try {
        // The row exists only in the dataset until Post; an exception from any step up to then
        // leads to Cancel, which drops it.
        tbDocument->Append();
        auto set = [this](const char* f, const QVariant& v) { tbDocument->FieldByName(QString::fromLatin1(f)).SetValue(v); };
        set("guid", QUuid::createUuid().toString());
        set("object_sn", form.QorObject() ? form.QorObject()->FieldStr(QStringLiteral("object_sn")) : form.edObject_sn->text());
        set("created", item.Created);
        set("valid_from", item.ValidFrom);
        set("customer_id", FCustomer ? FCustomer->ci.customer_id : 0);
        set("document_type", item.DocumentType);
        set("createdby", item.CreatedBy);
        set("state", item.State);
        set("name", item.Name);
        set("xmlcfg", XmlText(xml));
        tbDocument->Post();
    } catch (const std::exception&) {
        // A new request that could not be stored is said so, as an edit is.
        tbDocument->Cancel();
        ShowMessage(QString::fromUtf8(kDocumentStoreFailed));
        Refresh();
    }
}

// Opens the request in the current grid row for editing and stores it again on acceptance. An
// empty list or no current row ends the call quietly.
void TframeObjectDocument::ShowDocument()
{
    if (!tbDocument->Active() || tbDocument->RecordCount() == 0)
        return;
    const QModelIndex cur = grDocuments->currentIndex();
    // Moves the dataset to the grid's current row, so that the field reads below and the later
    // Edit concern the record the user sees.
    if (!cur.isValid() || !tbDocument->SetRecNo(cur.row()))
        return;
    auto field = [this](const char* f) { return tbDocument->FieldByName(QString::fromLatin1(f)); };
    const QString type = field("document_type").AsString();
    // Case is ignored, so a stored "servis" opens too. Other types get one of two messages,
    // depending on whether the stored type is "1".
    if (type.compare(kService, Qt::CaseInsensitive) != 0) {
        ShowMessage(type == QLatin1String("1") ? QString::fromUtf8("Akce není podporována")
                                               : QString::fromUtf8("Nemáte oprávnění k provedení této akce."));
        return;
    }
    pugi::xml_document xml;
    // When the stored text does not parse, the form starts from a new request document instead of
    // failing.
    if (!LoadXmlText(xml, field("xmlcfg").AsString()))
        NewServiceRequestXml(xml);
    TDocumentItem item;
    item.DocumentType = type;
    item.Guid = field("guid").AsString();
    item.ValidFrom = field("valid_from").AsDateTime();
    item.ValidTo = field("valid_to").AsDateTime();
    item.Name = field("name").AsString();
    item.Created = field("created").AsDateTime();
    item.CreatedBy = field("createdby").AsString();
    item.State = kEntered;
    item.Xml = ContentElement(xml, type);
    const QString sn = field("object_sn").AsString();
    // The object the frame is limited to comes first; otherwise the customer is searched by the
    // stored number. Null is a valid result, handled below by filling the form from that number:
    // "123" gives the name "Čtečka 123".
    TqorObject* o = FQorObject ? FQorObject : (FCustomer ? FCustomer->GetObjectBySn(sn) : nullptr);
    TfmObjectAddRequest_service form(this, FCustomer);
    form.SetQorObject(o);
    if (!o) {
        form.edObject_sn->setText(sn);
        form.edNumber->setText(sn);
        form.edName->setText(QString::fromUtf8("Čtečka ") + sn);
    }
    form.edCreatedBy->setText(item.CreatedBy);
    form.SetDocument(&item);
    if (ExecForm(form) != QDialog::Accepted)
        return;
    const QString guid = item.Guid;
    try {
        // Only the fields set below change; guid, valid_from, valid_to and description keep their
        // stored values.
        tbDocument->Edit();
        auto set = [this](const char* f, const QVariant& v) { tbDocument->FieldByName(QString::fromLatin1(f)).SetValue(v); };
        set("object_sn", form.QorObject() ? form.QorObject()->FieldStr(QStringLiteral("object_sn")) : form.edObject_sn->text());
        set("created", item.Created);
        set("customer_id", FCustomer ? FCustomer->ci.customer_id : 0);
        set("document_type", item.DocumentType);
        set("createdby", item.CreatedBy);
        // An edited request goes out again.
        set("state", kEntered);
        set("name", item.Name);
        set("xmlcfg", XmlText(xml));
        tbDocument->Post();
    } catch (const std::exception&) {
        tbDocument->Cancel();
        ShowMessage(QString::fromUtf8(kDocumentStoreFailed));
    }
}
