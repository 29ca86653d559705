/*
 * Manages calibration plans (cv_kvk) in one window and lets the user pick, in a second one, the
 * objects, elements and points to create calibration sets from. Both work on the shared module
 * dmCV, whose data sets are chained differently while the plan window is in use: LinkPlanChains
 * sets that up and RestoreChains takes it back on closing. The current record of tbCvKvk is the
 * plan that set creation, protocol assignment and printing refer to. The picker turns a customer's
 * objects into a checkable tree, walks it to create the sets and then hands the module back to the
 * plan window's chains.
 */
#include "lab/fm_kvk.h"

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_transaction.h"
#include "core/model/u_kvk.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/rows/u_qor_xml.h"
#include "lab/dm_cv.h"
#include "lab/u_cv_grid.h"
#include "lab/u_cv_numbers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Indexed by the number in the field name, info1 to info6; the blank entry 0 keeps index and
// number equal.
const char* const kFlagCaptions[] = {"", "BTK", "ČSN", "THP sklad", "Shoda THP", "Lhůta", "Justování"};

// Uses the same index as the captions. Entry 1 is blank because info1 is reported through
// KvkReportBtk, so the conditions begin at 2.
const char* const kConditionLines[] = {
    "",
    "",
    "- počet snímačů při THP < 9 výjimka z normy ČSN600068-3-5",
    "- měření THP pouze v prostoru určeném pro skladnování definovaným zákazníkem ",
    "- zákazník požadeje posouzení shody se specifikcí THP",
    "- zákazník požaduje uvést lhůtu platnosti kalibrace v kalibračním listu",
    "- sdělit hodnoty v kalibračním listu před justováním",
};

// Gives the first column of the first row, and 0 both for no row and for NULL. MAX over an empty
// table is NULL, so the first plan number comes out as 0 + 1 = 1.
int ScalarInt(QSqlDatabase db, const QString& sql, const TqorParams& params)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, sql, params);
    return q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
}

// Goes into a WHERE clause over cv_set, whose columns it refers to, and needs :p bound to the
// protocol number. EXISTS counts or updates a set once even when several link rows name it.
const QString kLinkedSets = QStringLiteral(
    "EXISTS (SELECT 1 FROM cv_protocol_link l WHERE l.protocol_number = :p AND l.object_number = cv_set.object_number "
    "AND l.cv_set_id = cv_set.cv_set_id)");

}  // namespace

QString KvkReportBtk(const RKvkFlags& f) { return f.info[1] ? QStringLiteral("BTK") : QStringLiteral(" "); }

// Joins the lines of the flags that are set, each ended by a line break. With info[2] and info[5]
// set the result is two lines in that order; with none set it is empty.
QString KvkReportConditions(const RKvkFlags& f)
{
    QString out;
    for (int i = 2; i <= 6; ++i)
        if (f.info[i])
            out += S(kConditionLines[i]) + QStringLiteral("\r\n");
    return out;
}

// ---------------------------------------------------------------------------
// plans

TfrmKVK::TfrmKVK(TqorCustomer* customer, QWidget* parent) : QDialog(parent), FDm(dmCV), FCustomer(customer)
{
    setObjectName(QStringLiteral("frmKVK"));
    setWindowTitle(QStringLiteral("KVK"));
    resize(1100, 650);
    auto* root = new QVBoxLayout(this);
    pcKVK = new QTabWidget(this);
    pcKVK->setObjectName(QStringLiteral("pcKVK"));
    root->addWidget(pcKVK, 1);
    tsKvkOverview = new QWidget(pcKVK);
    tsKvkOverview->setObjectName(QStringLiteral("tsKvkOverview"));
    tsKvkDetail = new QWidget(pcKVK);
    tsKvkDetail->setObjectName(QStringLiteral("tsKvkDetail"));
    tsKvkDebug = new QWidget(pcKVK);
    tsKvkDebug->setObjectName(QStringLiteral("tsKvkDebug"));
    pcKVK->addTab(tsKvkOverview, S("Přehled"));
    pcKVK->addTab(tsKvkDetail, QStringLiteral("Detail"));
    pcKVK->addTab(tsKvkDebug, QStringLiteral("Debug"));
    // Index 1 is the Detail page, from the order of the addTab calls above; adding a page before
    // it would hide the wrong one.
    pcKVK->setTabVisible(1, false);

    // These handlers are members so that they can be replaced. The main module is looked up when a
    // question is asked, not here, so it may come into being after this window; without it the
    // plain Qt box is used.
    Ask = [this](const QString& text) {
        TMainDataModule* dm = MainDataModule;
        if (dm && dm->ShowMessage)
            return dm->ShowMessage(text, mdtConfirmation, TMessageButtons{mbtYes, mbtNo}, mbtYes) == mrYes;
        return QMessageBox::question(this, QStringLiteral("KVK"), text) == QMessageBox::Yes;
    };
    // The program's own message dialog (Czech buttons), where there is one.
    Confirm = [this](const QString& text) {
        TMainDataModule* dm = MainDataModule;
        if (dm && dm->ShowMessage)
            return dm->ShowMessage(text, mdtInformation, TMessageButtons{mbtYes, mbtNo}, mbtYes) == mrYes;
        return QMessageBox::information(this, QStringLiteral("KVK"), text, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
    ShowMessage = [this](const QString& text) {
        TMainDataModule* dm = MainDataModule;
        if (dm && dm->ShowMessage)
            dm->ShowMessage(text, mdtInformation, TMessageButtons{mbtOK}, mbtOK);
        else
            QMessageBox::information(this, QStringLiteral("KVK"), text);
    };
    // Without the module's input dialog the answer is false, which AttachProtocol treats like a
    // cancelled entry.
    InputQuery = [](const QString& caption, const QString& prompt, QString& text) {
        TMainDataModule* dm = MainDataModule;
        return dm && dm->InputQuery && dm->InputQuery(caption, prompt, text);
    };
    RunPicker = [](TfmKVKObjects& picker) { picker.exec(); };

    // Přehled
    {
        auto* v = new QVBoxLayout(tsKvkOverview);
        grKvk = new QTableView(tsKvkOverview);
        grKvk->setObjectName(QStringLiteral("grKvk"));
        v->addWidget(grKvk, 1);
        auto* nav = new QHBoxLayout;
        // The handler takes its own copy of the action, as the lambda passed in is gone by the
        // time of the click. Whether the plan data set is open is tested at each click, since
        // First or Refresh on a closed one makes no sense.
        const auto navButton = [this, nav](const char* name, const QString& text, auto action) {
            auto* b = new QPushButton(text, tsKvkOverview);
            b->setObjectName(QLatin1String(name));
            b->setMaximumWidth(40);
            connect(b, &QPushButton::clicked, this, [this, action] {
                if (FDm && FDm->tbCvKvk->Active())
                    action(FDm->tbCvKvk);
            });
            nav->addWidget(b);
        };
        navButton("btnKvkFirst", QStringLiteral("|<"), [](TqorDataSet* d) { d->First(); });
        navButton("btnKvkPrior", QStringLiteral("<"), [](TqorDataSet* d) { d->Prior(); });
        navButton("btnKvkNext", QStringLiteral(">"), [](TqorDataSet* d) { d->Next(); });
        navButton("btnKvkLast", QStringLiteral(">|"), [](TqorDataSet* d) { d->Last(); });
        navButton("btnKvkRefresh", QString::fromUtf8("↻"), [](TqorDataSet* d) { d->Refresh(); });
        nav->addStretch(1);
        btnKvkCreateSets = new QPushButton(S("Vytvořit set do KVK"), tsKvkOverview);
        btnKvkCreateSets->setObjectName(QStringLiteral("btnKvkCreateSets"));
        btnKvkPrint = new QPushButton(QStringLiteral("Tisk"), tsKvkOverview);
        btnKvkPrint->setObjectName(QStringLiteral("btnKvkPrint"));
        btnKvkAttachProtocol = new QPushButton(S("Přiřadit kalib. protokolo KL"), tsKvkOverview);
        btnKvkAttachProtocol->setObjectName(QStringLiteral("btnKvkAttachProtocol"));
        nav->addWidget(btnKvkCreateSets);
        nav->addWidget(btnKvkPrint);
        nav->addWidget(btnKvkAttachProtocol);
        v->addLayout(nav);
    }
    // Detail
    {
        auto* v = new QVBoxLayout(tsKvkDetail);
        tlKvkDetail = new QTreeWidget(tsKvkDetail);
        tlKvkDetail->setObjectName(QStringLiteral("tlKvkDetail"));
        tlKvkDetail->setHeaderLabels({QStringLiteral("object_id"), QStringLiteral("item_id"), QStringLiteral("Field_1")});
        v->addWidget(tlKvkDetail);
    }
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnBack = new QPushButton(QStringLiteral("Zpět"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    bottom->addWidget(btnBack);
    root->addLayout(bottom);
    // reject ends in done, which puts the module's chains back.
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnKvkCreateSets, &QPushButton::clicked, this, &TfrmKVK::CreateSets);
    connect(btnKvkAttachProtocol, &QPushButton::clicked, this, &TfrmKVK::AttachProtocol);
    connect(btnKvkPrint, &QPushButton::clicked, this, &TfrmKVK::Print);
    // The tree is rebuilt each time the page is opened, so it shows the data sets as they are at
    // that moment.
    connect(pcKVK, &QTabWidget::currentChanged, this, [this](int i) {
        if (pcKVK->widget(i) == tsKvkDetail)
            FillDetail();
    });

    // Without the module the window keeps its widgets but no models; the slots test FDm again for
    // that case.
    if (!FDm)
        return;
    // Customer first, then the chains: TfmKVKObjects::CreateSets repeats the same order when it
    // gives the module back.
    FDm->SetCustomer(customer);
    LinkPlanChains();

    // The plan list.
    QList<RCvColumn> cols{{QStringLiteral("kvk_id"), S("KVK č.")},
                          {QStringLiteral("kvk_state"), QStringLiteral("Stav")},
                          {QStringLiteral("created"), S("Vytvořeno")},
                          {QStringLiteral("customer_id"), QStringLiteral("Zak.")},
                          {QStringLiteral("address_id"), S("Adresa č.")},
                          {QStringLiteral("order_id"), S("Obj. č.")}};
    for (int i = 1; i <= 6; ++i)
        cols.append({QStringLiteral("info%1").arg(i), S(kFlagCaptions[i]), true});
    TdmCV* dm = FDm;
    // Reads the plan's address for one grid row. recNo counts visible records, so it is translated
    // to a row index before RowValue; a row without address_id gives an empty text.
    const auto address = [dm](int recNo, const char* field) {
        TqorDataSet* k = dm->tbCvKvk;
        const int row = k->VisibleRowIndex(recNo);
        const QVariant id = row >= 0 ? k->RowValue(row, k->FieldIndex(QStringLiteral("address_id"))) : QVariant();
        if (id.isNull())
            return QString();
        // Departments and statutory addresses alike.
        const QVariant v = dm->tbAddressBookM->Lookup(QStringLiteral("address_id"), {id}, QLatin1String(field));
        if (!v.isNull())
            return v.toString().left(30);
        QSqlQuery q(QSqlDatabase::database(dm->ConnectionName(), false));
        // A column name can't be a bound parameter, so it is put into the text. That works because
        // the two callers below pass fixed literals; the id is bound.
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT %1 FROM AddressBook WHERE address_id = :a").arg(QLatin1String(field)),
                               TqorParams{{QStringLiteral("a"), id}});
        return q.next() ? q.value(0).toString().left(30) : QString();
    };
    cols.append({QStringLiteral("address_name"), S("Odběratel"), false, [address](int r) { return address(r, "name"); }});
    cols.append({QStringLiteral("address_department"), S("Oddělení"), false,
                 [address](int r) { return address(r, "deparment"); }});
    auto* model = new TqorCvGridModel(FDm->tbCvKvk, cols, grKvk);
    model->SetEditable(true);
    model->EditableFields = QStringList{QStringLiteral("kvk_state")};
    model->OnError = [this](const QString& t) { Message(t); };
    grKvk->setSelectionBehavior(QAbstractItemView::SelectRows);
    grKvk->setSelectionMode(QAbstractItemView::SingleSelection);
    grKvk->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    grKvk->verticalHeader()->setVisible(false);
    grKvk->horizontalHeader()->setStretchLastSection(true);
    BindCvGrid(grKvk, model);
    // Columns 0 to 5 are the plain fields in cols, so the six flags lie at 6 to 11. A column added
    // before them shifts this range.
    for (int c = 6; c < 12; ++c)
        grKvk->setColumnWidth(c, 75);

    // Debug
    auto* v = new QVBoxLayout(tsKvkDebug);
    // These grids sit on the module's own data sets, the ones the picker fills, so new sets,
    // elements and points can be followed here.
    grDebugSets = NewCvGrid(tsKvkDebug, "grDebugSets", FDm->tbCvSet,
                            {{QStringLiteral("customer_id"), QStringLiteral("customer_id")},
                             {QStringLiteral("object_number"), QStringLiteral("object_number")},
                             {QStringLiteral("cv_set_id"), QStringLiteral("cv_set_id")},
                             {QStringLiteral("created"), QStringLiteral("created")},
                             {QStringLiteral("kvk_id"), QStringLiteral("kvk_id")}});
    grDebugElements = NewCvGrid(tsKvkDebug, "grDebugElements", FDm->tbCvElement, {});
    grDebugPoints = NewCvGrid(tsKvkDebug, "grDebugPoints", FDm->tbCvElementPoint, {});
    v->addWidget(grDebugSets);
    v->addWidget(grDebugElements);
    v->addWidget(grDebugPoints);
    pcKVK->setCurrentWidget(tsKvkOverview);
}

// Covers a window destroyed without having passed through done. After done this has no effect,
// because FRestored is already set.
TfrmKVK::~TfrmKVK() { RestoreChains(); }

void TfrmKVK::Message(const QString& text)
{
    if (ShowMessage)
        ShowMessage(text);
}

// Called by the constructor and again after the picker has used the module for single objects. The
// order is linked here just when the window is visible; before that, showEvent does it. Clearing
// FRestored arms RestoreChains for the next closing.
void TfrmKVK::LinkPlanChains()
{
    if (!FDm)
        return;
    FDm->LinkSetsToPlan();
    if (isVisible()) {
        FDm->LinkOrderToPlan(true);
        FOrderLinked = true;
    }
    FRestored = false;
}

// Undoes LinkPlanChains at most once per linking. A second run could pull the sets' chain away
// from whoever has taken over the module since then.
void TfrmKVK::RestoreChains()
{
    if (!FDm || FRestored)
        return;
    FRestored = true;
    FDm->LinkSetsToObject();
    // The order chain is released just when this window linked it, so a window that was created
    // but not shown leaves it alone.
    if (FOrderLinked)
        FDm->LinkOrderToPlan(false);
    FOrderLinked = false;

}

// The order is linked to the plan when the window appears, not in the constructor. Calls made
// earlier, such as SetOrderId, thus work on the order data set without that link.
void TfrmKVK::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (FDm) {
        FDm->LinkOrderToPlan(true);
        FOrderLinked = true;
    }
}

// accept, reject and closing the window all come through here, which makes it the one place to
// release the module before the caller goes on.
void TfrmKVK::done(int r)
{
    RestoreChains();
    QDialog::done(r);
}

// Returns 0 when there is no current plan. New numbers start at 1, so callers can test for a value
// of 0 or less.
int TfrmKVK::CurrentKvkId() const
{
    if (!FDm || !FDm->tbCvKvk->Active() || FDm->tbCvKvk->RecNo() < 0)
        return 0;
    return FDm->tbCvKvk->FieldByName(QStringLiteral("kvk_id")).AsInteger();
}

// Makes the plan of an order the current one and creates it when there is none. True means there
// is nothing left to do: no order given, a plan found or a plan created. False means no module, a
// refusal by the user or a failed insert. With automatic set the question is skipped.
bool TfrmKVK::SetOrderId(int aOrderId, const QDateTime& aDate, bool automatic)
{
    FOrderId = aOrderId;
    if (aOrderId <= 0)
        return true;
    if (!FDm)
        return false;
    TqorDataSet* kvk = FDm->tbCvKvk;
    // Locate also moves to the plan it finds, so the grid and CurrentKvkId follow.
    if (kvk->Locate(QStringLiteral("order_id"), aOrderId))
        return true;
    if (!automatic && !(Ask && Ask(S("KVK plán k této objnávce neexistuje, přejete si plán vytvořit ? "))))
        return false;

    TqorDataSet* order = FDm->tbCvOrder;
    // The order the plan is for is the module's current one.
    if (order->RecNo() < 0 || order->FieldByName(QStringLiteral("order_id")).AsInteger() != aOrderId)
        order->Locate(QStringLiteral("order_id"), aOrderId);
    // Tested again because the Locate above may have found nothing. The plan is then still created
    // with its order_id, but customer and address stay null and no order record is edited.
    const bool haveOrder = order->RecNo() >= 0 && order->FieldByName(QStringLiteral("order_id")).AsInteger() == aOrderId;
    const auto orderValue = [order, haveOrder](const char* f) {
        return haveOrder ? order->FieldByName(QLatin1String(f)).Value() : QVariant();
    };
    // An invalid date, or one no later than the limit given here, is replaced by today's; the time
    // of day is dropped.
    const QDate created =
        aDate.isValid() && aDate.date() > QDate(1899, 12, 31) ? aDate.date() : QDate::currentDate();
    const QSqlDatabase db = QSqlDatabase::database(FDm->ConnectionName(), false);

    RCvNumberedInsert step;
    step.What = S("Nový KVK plán");
    // The next number is the highest stored one plus one: 41 gives 42, an empty table gives 1. Two
    // users can arrive at the same number, which is why the step also has Exists.
    step.Next = [](QSqlDatabase d) {
        return QString::number(ScalarInt(d, QStringLiteral("SELECT MAX(kvk_id) FROM cv_kvk"), {}) + 1);
    };
    // Captures by reference, which holds because step does not outlive this function. The number
    // comes in as a parameter so that a new attempt can store the plan under another one.
    step.Insert = [&](QSqlDatabase, const QString& number) {
        kvk->Append();
        kvk->FieldByName(QStringLiteral("kvk_id")).SetAsInteger(number.toInt());
        kvk->FieldByName(QStringLiteral("kvk_state")).SetAsInteger(0);
        kvk->FieldByName(QStringLiteral("created")).SetValue(created);
        kvk->FieldByName(QStringLiteral("customer_id")).SetValue(orderValue("customer_id"));
        kvk->FieldByName(QStringLiteral("address_id")).SetValue(orderValue("dept_address_id"));
        kvk->FieldByName(QStringLiteral("order_id")).SetAsInteger(aOrderId);
        kvk->Post();
        // The order names its plan in the same transaction.
        if (haveOrder) {
            order->Edit();
            order->FieldByName(QStringLiteral("kvk_id")).SetAsInteger(number.toInt());
            order->Post();
        }
    };
    // Drops edits still pending in both data sets, so that neither is left in insert or edit mode.
    step.Undo = [kvk, order] {
        kvk->Cancel();
        order->Cancel();
    };
    // Tells whether a plan with this number is stored, so that a number already taken can be told
    // from another failure.
    step.Exists = [](QSqlDatabase d, const QString& number) {
        return ScalarInt(d, QStringLiteral("SELECT COUNT(*) FROM cv_kvk WHERE kvk_id = :n"),
                         TqorParams{{QStringLiteral("n"), number.toInt()}})
               > 0;
    };
    try {
        const QString number = CvInsertNumbered(db, step);
        // Goes by the number that CvInsertNumbered returns, the one the plan was stored under, and
        // leaves the new plan current.
        kvk->Locate(QStringLiteral("kvk_id"), number.toInt());
        return true;
    } catch (const EqorError& e) {
        // Nothing of the plan is stored: the rows in memory follow the database.
        kvk->Refresh();
        order->Refresh();
        Message(S("KVK plán nelze založit: ") + e.Message());
        return false;
    }
}

void TfrmKVK::CreateSets()
{
    if (!FDm)
        return;
    // Tested before the picker opens, because its CreateSets takes the plan number from this
    // window.
    if (CurrentKvkId() <= 0) {
        Message(S("Není vybrán KVK plán."));
        return;
    }
    // Lives on the stack, so RunPicker has to return after the picker is finished with; the
    // default exec does. A replacement must not keep the reference.
    TfmKVKObjects picker(this, this);
    picker.Fill(FCustomer);
    if (RunPicker)
        RunPicker(picker);
}

// Assigns a plan to the sets that a calibration protocol names. It asks for the number, shows
// three counts, and writes after a confirmation. Sets that already belong to a plan keep it.
void TfrmKVK::AttachProtocol()
{
    if (!FDm)
        return;
    QString number = QStringLiteral("KL-");
    if (!InputQuery || !InputQuery(QStringLiteral("Zadejte protokol"), S("číslo"), number))
        return;
    // Read once, so the update goes to the plan that was current before the confirmation.
    const int kvkId = CurrentKvkId();
    if (kvkId <= 0) {
        Message(S("Není vybrán KVK plán."));
        return;
    }
    const QSqlDatabase db = QSqlDatabase::database(FDm->ConnectionName(), false);
    const TqorParams p{{QStringLiteral("p"), number.trimmed()}};
    try {
        // The three counts narrow down. Five link rows of which two name the same set give total 5
        // and sets 4; if one of those has a plan already, free is 3, and 3 rows are what the
        // update below changes.
        const int total = ScalarInt(db, QStringLiteral("SELECT COUNT(*) FROM cv_protocol_link WHERE protocol_number = :p"), p);
        const int sets = ScalarInt(db, QStringLiteral("SELECT COUNT(*) FROM cv_set WHERE ") + kLinkedSets, p);
        const int free = ScalarInt(
            db, QStringLiteral("SELECT COUNT(*) FROM cv_set WHERE (kvk_id IS NULL OR kvk_id = 0) AND ") + kLinkedSets, p);
        const QString text = QStringLiteral("Celkem:%1\n\rObjekty v KL:%2\n\rObjekty v KL bez KVK:%3\n\r")
                                 .arg(total)
                                 .arg(sets)
                                 .arg(free);
        // Without a handler the answer counts as no, and nothing is written.
        if (!Confirm || !Confirm(text))
            return;
        QSqlQuery q(db);
        TqorParams up = p;
        up.Add(QStringLiteral("k"), kvkId);
        // Repeats the condition of the free count. Changing one without the other would make the
        // confirmed number differ from the rows changed.
        TqorDataSet::ExecQuery(q, QStringLiteral("UPDATE cv_set SET kvk_id = :k WHERE (kvk_id IS NULL OR kvk_id = 0) AND ")
                                      + kLinkedSets,
                               up);
        const int changed = q.numRowsAffected();
        // The update went past the data set, so it has to read its rows again to show the new
        // kvk_id.
        FDm->tbCvSet->Refresh();
        Message(S(" Upraveno: ") + QString::number(changed) + QStringLiteral(" zaznamu"));
    } catch (const EqorError& e) {
        Message(S("Protokol nelze přiřadit: ") + e.Message());
    }
}

void TfrmKVK::Print()
{
    if (!FDm)
        return;
    TqorDataSet* k = FDm->tbCvKvk;
    RKvkFlags flags;
    if (k->Active() && k->RecNo() >= 0)
        for (int i = 1; i <= 9; ++i) {
            // FindField is used because a missing infoN column is allowed for and reads as false.
            // Without a current plan the loop is skipped and flags keeps its initial state.
            const TqorDataField f = k->FindField(QStringLiteral("info%1").arg(i));
            flags.info[i] = f.IsValid() && f.AsBoolean();
        }
    TqorReport& report = FDm->frxReport2;
    report.LoadTemplate(QStringLiteral("repQORKVKPlan_10"));
    // The report belongs to the module and keeps this handler after Print has returned, so flags
    // is captured by value. True says the name was answered here; false leaves it to the report.
    // compare gives 0 for equal names, hence the negation.
    report.OnGetValue = [flags](const QString& name, QVariant& value) {
        if (!name.compare(QLatin1String("btk"), Qt::CaseInsensitive)) {
            value = KvkReportBtk(flags);
            return true;
        }
        if (!name.compare(QLatin1String("conditions"), Qt::CaseInsensitive)) {
            value = KvkReportConditions(flags);
            return true;
        }
        return false;
    };
    try {
        report.PrepareReport();
        // A handler set from outside replaces the preview; the report is already prepared at this
        // point.
        if (ShowReport)
            ShowReport();
        else
            report.ShowPreparedReport(this);
    } catch (const EqorError& e) {
        Message(S("Plán nelze vytisknout: ") + e.Message());
    }
}

// Rebuilds a two-level tree from the master and detail data sets. Clearing comes before the tests,
// so a closed data set leaves an empty tree and not the old rows.
void TfrmKVK::FillDetail()
{
    tlKvkDetail->clear();
    if (!FDm)
        return;
    TqorDataSet* m = FDm->tbCvKvkDetailM;
    TqorDataSet* d = FDm->tbCvKvkDetailD;
    if (!m->Active() || !d->Active())
        return;
    // Takes a row index, not a record number, which is why both loops go through VisibleRowIndex.
    // A column that doesn't exist reads as empty text.
    const auto text = [](TqorDataSet* ds, int row, const char* f) {
        const int c = ds->FieldIndex(QLatin1String(f));
        return c >= 0 ? ds->RowValue(row, c).toString() : QString();
    };
    for (int r = 0; r < m->RecordCount(); ++r) {
        const int row = m->VisibleRowIndex(r);
        auto* main = new QTreeWidgetItem(tlKvkDetail, {text(m, row, "object_id"), text(m, row, "item_id"),
                                                        text(m, row, "Field_1")});
        // Goes through all details for each master and compares the keys as text: a master with
        // object_id 7 gets the rows whose object_id_master is 7. Twenty masters and fifty details
        // make 1000 comparisons.
        for (int s = 0; s < d->RecordCount(); ++s) {
            const int drow = d->VisibleRowIndex(s);
            if (text(d, drow, "object_id_master") == text(m, row, "object_id"))
                new QTreeWidgetItem(main, {text(d, drow, "object_id"), text(d, drow, "item_id"), text(d, drow, "Field_1")});
        }
        main->setExpanded(true);
    }
}

// ---------------------------------------------------------------------------
// object picker

TfmKVKObjects::TfmKVKObjects(TfrmKVK* plans, QWidget* parent) : QDialog(parent), FPlans(plans)
{
    setObjectName(QStringLiteral("fmKVKObjects"));
    setWindowTitle(S("Výběr objektů pro KVK"));
    resize(700, 650);
    auto* v = new QVBoxLayout(this);
    tlObjects = new QTreeWidget(this);
    tlObjects->setObjectName(QStringLiteral("tlObjects"));
    tlObjects->setHeaderLabels({S("Název"), QStringLiteral("C"), QStringLiteral("V"), QStringLiteral("BTK")});
    tlObjects->header()->setStretchLastSection(false);
    tlObjects->header()->setSectionResizeMode(colName, QHeaderView::Stretch);
    for (int c : {int(colC), int(colV), int(colBTK)})
        tlObjects->setColumnWidth(c, 50);
    tlObjects->setUniformRowHeights(true);
    v->addWidget(tlObjects, 1);
    auto* h = new QHBoxLayout;
    btnCreateSets = new QPushButton(S("Vytvořit KVK (sety)"), this);
    btnCreateSets->setObjectName(QStringLiteral("btnCreateSets"));
    btnBack = new QPushButton(QStringLiteral("Zpět"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    h->addWidget(btnCreateSets);
    h->addStretch(1);
    h->addWidget(btnBack);
    v->addLayout(h);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnCreateSets, &QPushButton::clicked, this, [this] { CreateSets(); });
    // itemChanged also fires for changes made by code. FUpdating stops SetCheck from being entered
    // again for each box it sets itself; the name column has no box to pass on.
    connect(tlObjects, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (FUpdating || column == colName)
            return;
        SetCheck(item, column, item->checkState(column));
    });
}

// Builds location, object, element and point levels, with validations and checks directly under
// their object. Items hold plain pointers to the customer's locations, objects and elements, so
// these must stay alive and unchanged until CreateSets has run.
void TfmKVKObjects::Fill(TqorCustomer* customer)
{
    FUpdating = true;
    tlObjects->setUpdatesEnabled(false);
    tlObjects->clear();
    QList<QTreeWidgetItem*> top;
    const auto node = [](QTreeWidgetItem* parent, const QString& text, TNodeKind kind, const void* ptr) {
        // Locations are created without a parent and belong to nobody until addTopLevelItems hands
        // them to the tree; the other nodes belong to their parent at once.
        auto* it = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem;
        it->setText(colName, text);
        it->setData(colName, KindRole, int(kind));
        it->setData(colName, PointerRole, QVariant::fromValue(quintptr(ptr)));
        it->setFlags((it->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        // A cell shows a check box once it has a check state, so each of the three columns gets
        // one, unticked.
        for (int c : {int(colC), int(colV), int(colBTK)})
            it->setCheckState(c, Qt::Unchecked);
        return it;
    };
    if (customer)
        for (int l = 0; l < customer->Locations.Count(); ++l) {
            TqorLocation* loc = customer->Locations.GetItem(l);
            QTreeWidgetItem* ln = node(nullptr, loc->LocationName(), nkLocation, loc);
            top << ln;
            for (int o = 0; o < loc->Objects().Count(); ++o) {
                TqorObject* obj = loc->Objects().GetItem(o);
                QTreeWidgetItem* on = node(ln, obj->GetUserObjectName(), nkObject, obj);
                // A fresh plan per object: nothing carries over from the previous one.
                RKVK plan;
                const TqorXMLField* f =
                    obj->XmlFields() ? obj->XmlFields()->GetFieldByName(QStringLiteral("plankvk")) : nullptr;
                LoadKvkSettings(plan, f ? f->AsString() : QString());
                for (int e = 0; e < obj->ObjectElements.Count(); ++e) {
                    TqorObjectElement* oe = obj->ObjectElements.GetItem(e);
                    QTreeWidgetItem* en = node(on, oe->ElementName(), nkElement, oe);
                    const int order = oe->ElementOrderNumber();
                    // Calibrations are matched to elements by order number, and the first match
                    // supplies the points. An element without a match gets no children, and
                    // CreateSets later passes over it.
                    for (const RKVKCalibration& c : plan.calibration)
                        if (c.oeorder == order) {
                            for (const QString& p : c.Point)
                                node(en, p, nkPoint, nullptr);
                            break;
                        }
                }
                for (const RKVKValidation& val : plan.validation)
                    node(on, val.name, nkValidation, nullptr);
                // Points into the local plan, which lasts to the end of this object's turn. node
                // copies the text into the item, so nothing refers to the plan afterwards.
                const std::pair<int, const QString*> checks[] = {
                    {plan.btk.qor_active, &plan.btk.qor_note},
                    {plan.btk.ca_active, &plan.btk.ca_note},
                    {plan.btk.tk_active, &plan.btk.tk_note}};
                for (const auto& [active, note] : checks)
                    if (active)
                        node(on, *note, nkCheck, nullptr);
            }
        }
    tlObjects->addTopLevelItems(top);
    // Has to come after the items are in the tree, as expansion is kept by the view. Objects stay
    // collapsed.
    for (QTreeWidgetItem* it : top)
        it->setExpanded(true);
    tlObjects->setUpdatesEnabled(true);
    FUpdating = false;
}

// Passes one column's value to everything under the item and then adjusts its ancestors. The
// columns are independent of each other.
void TfmKVKObjects::SetCheck(QTreeWidgetItem* item, int column, Qt::CheckState state)
{
    if (!item || column == colName)
        return;
    // The earlier value is put back at the end, so a call made during another update doesn't
    // switch the signals on too soon.
    const bool was = FUpdating;
    FUpdating = true;
    // Everything below takes the value.
    std::vector<QTreeWidgetItem*> stack{item};
    while (!stack.empty()) {
        QTreeWidgetItem* it = stack.back();
        stack.pop_back();
        it->setCheckState(column, state);
        for (int i = 0; i < it->childCount(); ++i)
            stack.push_back(it->child(i));
    }
    // Comes after the walk down, because the ancestors are worked out from the states just set.
    Propagate(item, column);
    FUpdating = was;
}

// With two of three points ticked, their element becomes partial, and so do its object and
// location. An object's validations and checks count as children too: ticking all its elements
// leaves it partial while a validation is still unticked.
void TfmKVKObjects::Propagate(QTreeWidgetItem* item, int column)
{
    // Going up: a parent takes the value its children share, else it is
    // undetermined, and so is everything above it.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
        // There is at least one child, the one the walk came from. If the first is partial
        // already, the loop ends at once and the parent is partial as well.
        Qt::CheckState shared = p->child(0)->checkState(column);
        for (int i = 1; i < p->childCount() && shared != Qt::PartiallyChecked; ++i)
            if (p->child(i)->checkState(column) != shared)
                shared = Qt::PartiallyChecked;
        p->setCheckState(column, shared);
    }
}

// Creates sets, elements and points for what is ticked in column C and returns the number of sets.
// For one object with one element and one of its two points ticked, that is one set, one element,
// one point and a result of 1.
int TfmKVKObjects::CreateSets()
{
    if (!FPlans || !FPlans->Dm())
        return 0;
    TdmCV* dm = FPlans->Dm();
    // Kept for the whole walk, since working on single objects can move the module's data sets; it
    // is needed for each set and again at the end.
    const int kvkId = FPlans->CurrentKvkId();
    int made = 0;
    QTreeWidgetItem* setObject = nullptr;   // the object node whose set was made in this walk
    QTreeWidgetItem* setElement = nullptr;  // the element node whose element was made in it
    // The iterator visits a parent before its children. The two markers rely on this: when an
    // element or point comes up, they tell whether its parent was created.
    for (QTreeWidgetItemIterator it(tlObjects); *it; ++it) {
        QTreeWidgetItem* n = *it;
        const auto kind = TNodeKind(n->data(colName, KindRole).toInt());
        const Qt::CheckState c = n->checkState(colC);
        switch (kind) {
        case nkObject: {
            setObject = nullptr;
            setElement = nullptr;
            // Ticked, or undetermined because some of what it holds is.
            if (c == Qt::Unchecked)
                break;
            auto* obj = reinterpret_cast<TqorObject*>(n->data(colName, PointerRole).value<quintptr>());
            // If the object can't be selected or its set can't be made, setObject stays null, and
            // the object's elements and points are passed over.
            if (obj && dm->SetObject(obj) && dm->CreateCalibrationSet(kvkId)) {
                setObject = n;
                ++made;
            }
            break;
        }
        case nkElement: {
            setElement = nullptr;
            // An element without points is skipped even when ticked. The parent test keeps
            // elements from being added to the set of another object.
            if (c == Qt::Unchecked || n->childCount() == 0 || !setObject || n->parent() != setObject)
                break;
            auto* oe = reinterpret_cast<TqorObjectElement*>(n->data(colName, PointerRole).value<quintptr>());
            // Success is judged by the number of records: 3 before and 4 after means the element
            // was added and its points may follow. With no change they are skipped, as they would
            // otherwise go to a different element.
            const int before = dm->tbCvElement->RecordCount();
            dm->AddElement(oe);
            if (dm->tbCvElement->RecordCount() > before)
                setElement = n;
            break;
        }
        case nkPoint:
            // A point has no children and can't be partial, so a full tick is asked for here,
            // unlike at the levels above.
            if (c == Qt::Checked && setElement && n->parent() == setElement && !n->text(colName).trimmed().isEmpty())
                dm->AddElementPoint(n->text(colName));
            break;
        // Locations, validations and checks create nothing; the walk just passes through them.
        default:
            break;
        }
    }
    // The plan window's chains again, on the same plan.
    dm->SetCustomer(FPlans->Customer());
    FPlans->LinkPlanChains();
    // Relinking can leave another plan current, so the one the sets were made for is looked up
    // again.
    dm->tbCvKvk->Locate(QStringLiteral("kvk_id"), kvkId);
    return made;
}
// Null when dmCV was not set as the window was constructed; TfmKVKObjects::CreateSets then returns
// 0 without touching the tree.
TdmCV* TfrmKVK::Dm() const { return FDm; }
