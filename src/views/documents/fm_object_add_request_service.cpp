/*
 * Edits one service request and prints its protocol. SetDocument spreads the document's Xml over
 * the check boxes and text fields and opens the item table, and SaveContent gathers the same
 * fields back into that Xml. The identification field is checked whenever it loses focus, and an
 * accepted text may fill the form from an object or as a reader. PrepareProtocol works from what
 * the form shows at that moment, saved or not. The bit numbers of the problem types are the
 * positions in the Problem list, which loading, saving and printing all share.
 */
#include "views/documents/fm_object_add_request_service.h"

#include "core/db/u_dataset.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_db.h"
#include "printing/report/u_report.h"
#include "printing/report/u_report_objects.h"
#include "views/common/u_view_rules.h"
#include "views/datawin/fm_object_list.h"
#include "views/documents/u_service_request.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Start of a module serial number. It is also the text the identification field gets when no
// object is set.
const char* const kPrefix = "Zelk";
const QString kRefusal = QString::fromUtf8(
    "Neplatné ID, zadejte jednu z následujících možností:  \r\n a) Šestimístné číslo objektu (ID) \r\n b) Sériové "
    "číslo modulu Zelknnnn \r\n c) Ponechte pole prázdné a do popisu zadejte identifikaci zařízení \r\n");

}  // namespace

TfmObjectAddRequest_service::TfmObjectAddRequest_service(QWidget* parent, TqorCustomer* customer)
    : QDialog(parent), FCustomer(customer)
{
    // Registers the compiled-in resource set by hand, because a linker may drop the automatic
    // registration when resources sit in a static library.
    Q_INIT_RESOURCE(documents);
    setObjectName(QStringLiteral("fmObjectAddRequest_service"));
    setWindowTitle(QString::fromUtf8("Zadání servisního požadavku"));
    resize(900, 680);
    ShowMessage = [this](const QString& t) { QMessageBox::information(this, windowTitle(), t); };
    UserFullName = [this] { return FCustomer ? FCustomer->UserFullname() : QString(); };
    // The period is passed in to set up the chart window and is overwritten with the dates and
    // times that window holds when it closes. The result of exec() plays no part, so this default
    // always reports a chosen period.
    ChooseDataPeriod = [this](TqorObject* o, TDateTimeInterval& i) {
        TfrmObjectList w(this, o->Location(), o);
        w.ShowChart(i.dtStart, i.dtStop);
        w.exec();
        i.dtStart = QDateTime(w.dtDStart->date(), w.dtTStart->time());
        i.dtStop = QDateTime(w.dtDStop->date(), w.dtTStop->time());
        return true;
    };

    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    main->addLayout(top);
    auto* ident = new QFormLayout;
    top->addLayout(ident, 1);
    auto edit = [this](const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    edObject_sn = edit("edObject_sn", false);
    edNumber = edit("edNumber", false);
    edName = edit("edName", false);
    edCreated = edit("edCreated", true);
    edCreatedBy = edit("edCreatedBy", true);
    ident->addRow(QStringLiteral("Objekt ID, modul SN (Zelknnnn)"), edObject_sn);
    ident->addRow(QString::fromUtf8("Číslo"), edNumber);
    ident->addRow(QString::fromUtf8("Název"), edName);
    ident->addRow(QString::fromUtf8("Datum vytvoření"), edCreated);
    ident->addRow(QString::fromUtf8("Založil"), edCreatedBy);
    // Sends the field's events through eventFilter, where leaving the field starts the check of
    // its text.
    edObject_sn->installEventFilter(this);

    cbProblems = new QGroupBox(QString::fromUtf8(" Typ problému "), this);
    cbProblems->setObjectName(QStringLiteral("cbProblems"));
    auto* pl = new QGridLayout(cbProblems);
    const QStringList captions = ServiceProblemCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto* c = new QCheckBox(captions[i], cbProblems);
        c->setObjectName(QStringLiteral("cbProblems%1").arg(i));
        // Fills the grid column by column, six boxes to a column: box 7 lands in row 1, column 1.
        // The order of the captions also fixes the bit of each box, so it must stay in step with
        // stored requests.
        pl->addWidget(c, i % 6, i / 6);
        Problem << c;
    }
    top->addWidget(cbProblems, 1);

    gbAttachments = new QGroupBox(QString::fromUtf8(" Přílohy "), this);
    gbAttachments->setObjectName(QStringLiteral("gbAttachments"));
    auto* al = new QGridLayout(gbAttachments);
    cbData = new QCheckBox(QString::fromUtf8("Naměřená data"), gbAttachments);
    cbData->setObjectName(QStringLiteral("cbData"));
    btnDataPeriod = new QPushButton(QString::fromUtf8("Vybrat období"), gbAttachments);
    btnDataPeriod->setObjectName(QStringLiteral("btnDataPeriod"));
    edDataPeriod = edit("edDataPeriod", true);
    cbJournal = new QCheckBox(QString::fromUtf8("Žurnál objektu"), gbAttachments);
    cbJournal->setObjectName(QStringLiteral("cbJournal"));
    btnJournalPeriod = new QPushButton(QString::fromUtf8("Vybrat období"), gbAttachments);
    btnJournalPeriod->setObjectName(QStringLiteral("btnJournalPeriod"));
    edJournalPeriod = edit("edJournalPeriod", true);
    btnAttachment = new QPushButton(QString::fromUtf8("Vybrat přílohu"), gbAttachments);
    btnAttachment->setObjectName(QStringLiteral("btnAttachment"));
    al->addWidget(cbData, 0, 0);
    al->addWidget(btnDataPeriod, 0, 1);
    al->addWidget(edDataPeriod, 0, 2);
    al->addWidget(cbJournal, 1, 0);
    al->addWidget(btnJournalPeriod, 1, 1);
    al->addWidget(edJournalPeriod, 1, 2);
    al->addWidget(new QLabel(QString::fromUtf8("Příloha / soubor"), gbAttachments), 2, 0);
    al->addWidget(btnAttachment, 2, 1);
    // The period controls stay hidden until their check box is ticked, which the toggled handlers
    // below take care of.
    for (QWidget* w : {static_cast<QWidget*>(btnDataPeriod), static_cast<QWidget*>(edDataPeriod),
                       static_cast<QWidget*>(btnJournalPeriod), static_cast<QWidget*>(edJournalPeriod)})
        w->setVisible(false);
    main->addWidget(gbAttachments);

    pcDetail = new QTabWidget(this);
    pcDetail->setObjectName(QStringLiteral("pcDetail"));
    edDetail = new QPlainTextEdit(pcDetail);
    edDetail->setObjectName(QStringLiteral("edDetail"));
    edServiceResult = new QPlainTextEdit(pcDetail);
    edServiceResult->setObjectName(QStringLiteral("edServiceResult"));
    grItems = new QTableView(pcDetail);
    grItems->setObjectName(QStringLiteral("grItems"));
    grItems->verticalHeader()->hide();
    pcDetail->addTab(edDetail, QString::fromUtf8("Popis stavu zařízení"));
    pcDetail->addTab(edServiceResult, QString::fromUtf8("Popis servisního zásahu"));
    pcDetail->addTab(grItems, QString::fromUtf8("Položky servisního zásahu"));
    main->addWidget(pcDetail, 1);

    auto* bottom = new QHBoxLayout;
    main->addLayout(bottom);
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default, so Enter in a line edit could press one of
        // them, such as the export or save button.
        b->setAutoDefault(false);
        return b;
    };
    btnExport = button("btnExport", QStringLiteral("Export"));
    btnPrint = button("btnPrint", QStringLiteral("Tisk"));
    btnSave = button("btnSave", QString::fromUtf8("Uložit"));
    btnBack = button("btnBack", QString::fromUtf8("Zpět"));
    bottom->addWidget(btnExport);
    bottom->addWidget(btnPrint);
    bottom->addStretch(1);
    bottom->addWidget(btnSave);
    bottom->addWidget(btnBack);

    // The intervention items of the customer's database, opened with the document.
    tbDocumentDetail = new TqorDataSet(this);
    tbDocumentDetail->setObjectName(QStringLiteral("tbDocumentDetail"));
    // Without a customer or main database the data set gets no connection name. SetDocument asks
    // HasDatabase() before it opens the table, so the form also works without one.
    if (FCustomer && FCustomer->DbMain())
        tbDocumentDetail->SetConnectionName(FCustomer->DbMain()->ServerConnectionName(FCustomer->ci));
    grItems->setModel(new TqorDataSetModel(tbDocumentDetail, grItems));

    const QDateTime now = QDateTime::currentDateTime();
    // Both periods start as the last twelve hours before the form was opened.
    dtIData = {now.addSecs(-12 * 3600), now};
    dtIJournal = dtIData;

    connect(cbData, &QCheckBox::toggled, this, [this](bool on) {
        btnDataPeriod->setVisible(on);
        edDataPeriod->setVisible(on);
        edDataPeriod->setText(PeriodText(dtIData));
    });
    connect(cbJournal, &QCheckBox::toggled, this, [this](bool on) {
        btnJournalPeriod->setVisible(on);
        edJournalPeriod->setVisible(on);
        edJournalPeriod->setText(PeriodText(dtIJournal));
    });
    // Choosing a period needs an object, because the chart window is opened for it; for a reader
    // or an empty form the click does nothing. The text is refreshed only if the hook reports a
    // choice.
    connect(btnDataPeriod, &QPushButton::clicked, this, [this] {
        if (!FQorObject || !ChooseDataPeriod)
            return;
        if (ChooseDataPeriod(FQorObject, dtIData))
            edDataPeriod->setText(PeriodText(dtIData));
    });
    // Writes the fields into the document's Xml in memory and closes the dialog as accepted.
    // Without a document there is nothing to write, but the dialog is still accepted.
    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (FDocument)
            SaveContent();
        accept();
    });
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        // Loading, preparing and showing the report may throw. The exception is turned into a
        // message here because it must not travel through Qt's signal delivery.
        try {
            PrepareProtocol().ShowPreparedReport(this);
        } catch (const std::exception& e) {
            QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
        }
    });
}

// Defined here, where TqorReport is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete the report.
TfmObjectAddRequest_service::~TfmObjectAddRequest_service() = default;

// Without an AM/PM marker in the format, hh counts 24 hours. An invalid time turns into an empty
// string, so two of them leave just the dash.
QString TfmObjectAddRequest_service::PeriodText(const TDateTimeInterval& i)
{
    const QString f = QStringLiteral("dd.MM.yyyy hh:mm");
    return i.dtStart.toString(f) + QStringLiteral(" - ") + i.dtStop.toString(f);
}

// Null only puts the bare prefix into the identification field; the other fields keep their text.
// With an object, the creation time shown is the moment of this call, not a stored value. The form
// keeps the pointer without owning it, so the object must outlive its use here.
void TfmObjectAddRequest_service::SetQorObject(TqorObject* o)
{
    FQorObject = o;
    if (!o) {
        edObject_sn->setText(QString::fromLatin1(kPrefix));
        return;
    }
    edObject_sn->setText(o->FieldStr(QStringLiteral("object_sn")));
    edNumber->setText(o->FieldStr(QStringLiteral("number")));
    edName->setText(o->FieldStr(QStringLiteral("object_sn")));
    edCreated->setText(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    edCreatedBy->setText(UserFullName ? UserFullName() : QString());
}

// Null detaches the form from its document and leaves the fields as they are; SaveContent then
// does nothing. Otherwise the document must stay alive while the form uses it, since saving writes
// into it.
void TfmObjectAddRequest_service::SetDocument(TDocumentItem* d)
{
    FDocument = d;
    if (!d)
        return;
    const RServiceRequestContent c = ReadServiceRequest(d->Xml);
    // The reverse of Problems(): a value of 5, binary 101, ticks boxes 0 and 2 and clears the
    // others. Clearing matters when a second document is loaded into the same form. Bits beyond
    // the last box are ignored.
    for (int i = 0; i < Problem.size(); ++i)
        Problem[i]->setChecked((c.Problems >> i) & 1);
    edDetail->setPlainText(c.Detail);
    edServiceResult->setPlainText(c.ServiceResult);
    // The items of this document (the guid as a parameter).
    tbDocumentDetail->Close();
    tbDocumentDetail->SetSql(QStringLiteral("SELECT * FROM Documentdetail WHERE guid = :guid"));
    tbDocumentDetail->SetParams(TqorParams{{QStringLiteral("guid"), d->Guid}});
    try {
        if (tbDocumentDetail->HasDatabase())
            tbDocumentDetail->Open();
        for (const auto& [field, caption] :
             {std::pair{"name", "Název položky"}, {"count", "Počet"}, {"flag1", "Typ servisního zásahu"},
              {"price", "Celková cena"}})
            tbDocumentDetail->SetFieldDescription(QString::fromLatin1(field), QString::fromUtf8(caption));
        // Runs after the table is opened, because the columns are known only then. Names are
        // compared in lower case so that the spelling used by the database does not matter.
        for (int c2 = 0; c2 < tbDocumentDetail->FieldCount(); ++c2) {
            const QString n = tbDocumentDetail->FieldDef(c2).Name.toLower();
            grItems->setColumnHidden(c2, n != QLatin1String("name") && n != QLatin1String("count") &&
                                             n != QLatin1String("flag1") && n != QLatin1String("price"));
        }
    } catch (const std::exception&) {
        // Items are shown only; a table that cannot be read shows none.
    }
}

// Box i contributes bit i, so ticking boxes 0 and 3 gives 1 + 8 = 9.
int TfmObjectAddRequest_service::Problems() const
{
    int v = 0;
    for (int i = 0; i < Problem.size(); ++i)
        if (Problem[i]->isChecked())
            v |= 1 << i;
    return v;
}

// Ticks the reader problem in addition to those already ticked and uses the serial number for both
// number and name. kProblemReader indexes the list directly, so it must be smaller than the number
// of captions.
void TfmObjectAddRequest_service::SetReader(const QString& text)
{
    Problem[kProblemReader]->setChecked(true);
    edNumber->setText(text);
    edName->setText(QString::fromUtf8("Čtečka ") + text);
}

// The length of the text decides which rule applies. Empty text is accepted, three characters must
// be the number of the current customer, eight must begin with the prefix (matched with case), and
// six must name an object of the customer. Everything else is refused, including the bare prefix
// with its four characters. Success may change other fields of the form, so this is more than a
// test.
bool TfmObjectAddRequest_service::CheckObjectId(const QString& text)
{
    bool ok = true;
    if (text.isEmpty()) {
        ok = true;
    } else if (text.size() == 3) {
        // Text that is not a number converts to 0 and so matches only a customer whose id is 0.
        ok = FCustomer && text.toInt() == FCustomer->ci.customer_id;
    } else if (text.size() == 8 && text.startsWith(QLatin1String(kPrefix))) {
        SetReader(text);
    } else if (text.size() == 6) {
        bool num = false;
        // The first three characters must form a positive number before an object is looked up:
        // 012345 gives 12 and goes on, while 000123 gives 0 and is refused without a lookup.
        const int first = text.left(3).toInt(&num);
        TqorObject* o = num && first > 0 && FCustomer ? FCustomer->GetObjectBySn(text) : nullptr;
        ok = o != nullptr;
        // Takes over the object found and refills the identification, number, name and creation
        // fields from it.
        if (o)
            SetQorObject(o);
    } else {
        ok = false;
    }
    if (!ok && ShowMessage)
        ShowMessage(kRefusal);
    return ok;
}

// Checks the identification each time the field loses focus while the form is visible; the
// visibility test skips the focus loss that comes with a hidden form. The event is passed on in
// either case, so the line edit still handles it.
bool TfmObjectAddRequest_service::eventFilter(QObject* o, QEvent* e)
{
    if (o == edObject_sn && e->type() == QEvent::FocusOut && isVisible()) {
        // The focus is set back through the event queue because the change of focus is still under
        // way here; a direct call could be undone when the next widget receives it.
        if (!CheckObjectId(edObject_sn->text()))
            QMetaObject::invokeMethod(edObject_sn, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    }
    return QDialog::eventFilter(o, e);
}

void TfmObjectAddRequest_service::SaveContent()
{
    if (!FDocument)
        return;
    RServiceRequestContent c;
    c.Problems = Problems();
    // The serial number of the object set on the form goes before the typed text, which is stored
    // only when there is no object, as with a reader.
    c.ObjectSn = FQorObject ? FQorObject->FieldStr(QStringLiteral("object_sn")) : edObject_sn->text();
    c.Detail = edDetail->toPlainText();
    c.ServiceResult = edServiceResult->toPlainText();
    WriteServiceRequest(FDocument->Xml, c);
}

// Each call replaces the previous report, so a reference returned earlier becomes invalid, and the
// new one lasts until the next call or the end of the form. The order is fixed: load the template,
// set the variables and the footer, then prepare, as preparation works with the values set by
// then.
TqorReport& TfmObjectAddRequest_service::PrepareProtocol()
{
    FReport = std::make_unique<TqorReport>();
    FReport->LoadTemplate(QStringLiteral("repQORServiceRequest"));
    FReport->PdfExport.Title = QString::fromUtf8("Servisní požadavek");
    // The customer's row fields.
    auto rowVars = [this](const QString& prefix, const TqorRecord* rec, const QString& fallback) {
        static const char* const fields[] = {"name",   "street",     "town",          "postcode",     "number",
                                             "object_sn", "place_name", "serial_number", "name_long", "place_number"};
        // Sets a variable for each listed field whether or not there is a record, so the template
        // finds them all defined. Without a record each gets the fallback text; with one, a
        // missing field gets the *?* mark.
        for (const char* f : fields) {
            QString v = fallback;
            if (rec) {
                try {
                    const TqorField* field = rec->GetFieldByName(QString::fromLatin1(f));
                    v = field ? field->AsString() : QStringLiteral("*?*");
                } catch (...) {
                    // Caught per field, so one value that cannot be read is marked and the rest
                    // are still filled.
                    v = QStringLiteral("*?*");
                }
            }
            FReport->SetVariable(prefix + QString::fromLatin1(f), v);
        }
    };
    rowVars(QStringLiteral("cst_"), FCustomer ? FCustomer->qorRecord.get() : nullptr, QStringLiteral("*?*"));
    const QString id = edObject_sn->text();
    // Looks the object up again by the text in the field instead of using FQorObject. When no
    // object is found, as for a reader, its variables show the reader text and the location stays
    // empty.
    TqorObject* o = FCustomer ? FCustomer->GetObjectBySn(id) : nullptr;
    rowVars(QStringLiteral("obj_"), o ? o->qorRecord.get() : nullptr, QString::fromUtf8("čtečka"));
    FReport->SetVariable(QStringLiteral("obj_location"), o && o->Location() ? o->Location()->LocationName() : QString());
    FReport->SetVariable(QStringLiteral("doc_guid"), FDocument ? FDocument->Guid : QString());
    FReport->SetVariable(QStringLiteral("doc_eddetail"), edDetail->toPlainText());
    FReport->SetVariable(QStringLiteral("doc_object_sn"), id);
    // Joins the captions of the ticked boxes, each followed by a comma and a space, so the list
    // also ends with them.
    QString problems;
    for (int i = 0; i < Problem.size(); ++i)
        if (Problem[i]->isChecked())
            problems += Problem[i]->text() + QStringLiteral(", ");
    FReport->SetVariable(QStringLiteral("doc_problems"), problems);
    // A template without this component is accepted. Whether the footer is printed depends on the
    // customer's view rules, with customer number 0 standing in when there is no customer.
    if (TqorReportComponent* footer = FReport->FindObject(QStringLiteral("PageFooter1")))
        footer->Visible = ViewRules(FCustomer ? FCustomer->ci.customer_id : 0).DocumentProtocolFooter;
    FReport->PrepareReport();
    return *FReport;
}
