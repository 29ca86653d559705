/*
 * Builds the window, chains the grid sources and runs the hand-over actions. LoadCustomers builds
 * column views, then the customer, location and object sources, each detail source taking its
 * master; focusing a customer leads on to a location and its objects. The buttons ignore that
 * focus: Run walks the customers list, hands each customer to TqorVelinHandover and repaints the
 * object grid. Close undoes the binding in reverse order and runs before every new load, on "Zpět"
 * and in the destructor. The list is borrowed, so it must stay alive while the buttons can be
 * used.
 */
#include "admin/fm_velin.h"

#include "admin/u_button_column.h"
#include "admin/u_velin_handover.h"
#include "core/base/u_exception.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Indexed by the stored mode number, so the order is part of the data format: 0, 1 and 2 must keep
// their captions.
const char* const kModes[] = {"Nehlásit", "Hlásit po předání", "Hlásit vždy"};

// A number outside the table is shown as it is: 1 gives "Hlásit po předání", 5 gives "5".
QString ModeText(int mode)
{
    return mode >= 0 && mode < 3 ? QString::fromUtf8(kModes[mode]) : QString::number(mode);
}

}  // namespace

// The focused location's objects, with the columns of this window's own:
// the button, this workstation's flag and the two reporting modes.
class TVelinObjectSource : public TcxDataSource_Object {
public:
    TVelinObjectSource(const TcxTableView* view, TcxDataSource_Location* master) : TcxDataSource_Object(view, master) {}

    QVariant GetValue(int r, int c) const override
    {
        const RColumn* col = Column(c);
        const TqorObject* o = Item(r);
        // A row without an object or an unknown column goes to the base class, so the code below
        // can use both pointers freely.
        if (!col || !o)
            return TcxDataSource_Object::GetValue(r, c);
        // The button column has a fixed caption; the click is handled by the delegate set in
        // LoadCustomers.
        if (col->Name == QLatin1String("tvOBJXButton"))
            return QStringLiteral("Objekt");
        if (col->Name == QLatin1String("tvOBJXWatch")) {
            const TqorField* f = o->OnLine ? o->OnLine->GetFieldByName(QStringLiteral("clients_watch")) : nullptr;
            const QString watch = f ? f->AsString() : QString();
            // The flags are one character per workstation and the position counts from one. With
            // position 3, "101" reads its last character and shows "Převzato"; "10" is too short
            // and shows "Předáno na velín", as does an object with no OnLine record or no such
            // field.
            const int p = TqorVelinHandover::Position(o->ci.client_id);
            return watch.size() >= p && watch.at(p - 1) == u'1' ? QString::fromUtf8("Převzato")
                                                                 : QString::fromUtf8("Předáno na velín");
        }
        if (col->Name == QLatin1String("tvOBJXAlarm"))
            return ModeText(o->FieldInt(QStringLiteral("central_alarm_mode")));
        if (col->Name == QLatin1String("tvOBJXCrash"))
            return ModeText(o->FieldInt(QStringLiteral("central_crash_mode")));
        return TcxDataSource_Object::GetValue(r, c);
    }
};

TfrmVelin::TfrmVelin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVelin"));
    setWindowTitle(QString::fromUtf8("Velín - stav"));
    resize(1000, 700);
    ShowError = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    auto* root = new QVBoxLayout(this);
    // Takes the member pointer by reference and fills it, so each call both creates a captioned
    // grid and sets the matching field. The layout follows the order of the calls, and the
    // stretches 1, 2 and 6 share out the spare height.
    auto grid = [this, root](QTableView*& v, const char* name, const QString& caption, int stretch) {
        auto* l = new QLabel(caption, this);
        l->setObjectName(QLatin1String(name) + QStringLiteral("Caption"));
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        root->addWidget(l);
        v = new QTableView(this);
        v->setObjectName(QLatin1String(name));
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->verticalHeader()->hide();
        v->verticalHeader()->setDefaultSectionSize(22);
        v->horizontalHeader()->setStretchLastSection(true);
        root->addWidget(v, stretch);
    };
    grid(cxGridCustomers, "cxGridCustomers", QString::fromUtf8("Zákazníci"), 1);
    grid(cxGridLocations, "cxGridLocations", QString::fromUtf8("Lokality"), 2);
    grid(cxGridObjects, "cxGridObjects", QString::fromUtf8("Objekty"), 6);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](QPushButton*& b, const char* name, const QString& caption) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Without this a QPushButton in a dialog may become the default one and Enter would start
        // a hand-over.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(btnHandOver, "btnHandOver", QString::fromUtf8("Předat na velín"));
    button(btnTakeBack, "btnTakeBack", QString::fromUtf8("Převzít z velína"));
    button(btnHandOverAll, "btnHandOverAll", QString::fromUtf8("Předat vše na velín"));
    buttons->addStretch(1);
    button(btnBack, "btnBack", QString::fromUtf8("Zpět"));
    root->addLayout(buttons);
    connect(btnHandOver, &QPushButton::clicked, this, &TfrmVelin::aHandOverExecute);
    connect(btnTakeBack, &QPushButton::clicked, this, &TfrmVelin::aTakeBackExecute);
    connect(btnHandOverAll, &QPushButton::clicked, this, &TfrmVelin::aHandOverAllExecute);
    // Frees the sources before hiding the window. Escape or the title bar does not pass here; the
    // sources then stay until the next load or the destructor.
    connect(btnBack, &QPushButton::clicked, this, [this] {
        Close();
        reject();
    });
}

// Has to be defined in this file, because the unique_ptr members need the full type of
// TVelinObjectSource to delete it. Close detaches the grids while both they and the models still
// exist.
TfrmVelin::~TfrmVelin() { Close(); }

void TfrmVelin::LoadCustomers(TqorCustomers* pCustomers, int /*aDisplayMode*/)
{
    // The old sources go first, so a second load starts from empty grids. A null list ends here
    // with nothing bound, and Run then does nothing as well.
    Close();
    FCustomersList = pCustomers;
    if (!pCustomers)
        return;
    // The sources keep working with these views through plain pointers, so the views are created
    // before them and freed after them.
    FCustomerView = std::make_unique<TcxTableView>();
    FCustomerView->Columns = {{QStringLiteral("tvCUS_name"), -1, QString::fromUtf8("Název")},
                              {QStringLiteral("tvCUS_street"), -1, QString::fromUtf8("Ulice")}};
    FLocationView = std::make_unique<TcxTableView>();
    FLocationView->Columns = {{QStringLiteral("tvLOC_name"), -1, QString::fromUtf8("Lokalita")}};
    // The tvOBJX names are the ones answered by TVelinObjectSource::GetValue. The positions matter
    // too: the delegate, the hiding and the widths below address columns by index, with the button
    // at 0.
    FObjectView = std::make_unique<TcxTableView>();
    FObjectView->Columns = {{QStringLiteral("tvOBJXButton"), -1, QStringLiteral("Objekt")},
                            {QStringLiteral("tvOBJ_name"), -1, QString::fromUtf8("Název")},
                            {QStringLiteral("tvOBJ_number"), -1, QString::fromUtf8("Číslo")},
                            {QStringLiteral("tvOBJ_object_sn"), -1, QStringLiteral("ID")},
                            {QStringLiteral("tvOBJXWatch"), -1, QString::fromUtf8("Toto pracoviště")},
                            {QStringLiteral("tvOBJXAlarm"), -1, QString::fromUtf8("Hlášení alarmu")},
                            {QStringLiteral("tvOBJXCrash"), -1, QString::fromUtf8("Hlášení havárie")}};
    FCustomers = std::make_unique<TcxDataSource_Customer>(FCustomerView.get(),
                                                          TcxList<TqorCustomer>::Of(pCustomers));
    FLocations = std::make_unique<TcxDataSource_Location>(FLocationView.get(), FCustomers.get());
    FObjects = std::make_unique<TVelinObjectSource>(FObjectView.get(), FLocations.get());
    cxGridCustomers->setModel(FCustomers.get());
    cxGridLocations->setModel(FLocations.get());
    cxGridObjects->setModel(FObjects.get());
    FCustomers->BindFocus(cxGridCustomers);
    FLocations->BindFocus(cxGridLocations);
    // The detail lists follow the focused rows: the first ones at the start.
    connect(FCustomers.get(), &TcxCustomDataSource::FocusedRecordChanged, this, [this](int) {
        // Moves to the first location only when none is current, so a valid selection is kept.
        if (FLocations && FLocations->GetRecordCount() > 0 && !cxGridLocations->currentIndex().isValid())
            cxGridLocations->setCurrentIndex(FLocations->index(0, 0));
    });
    // The row is looked up again at the click and may give no object; OpenObject is also checked
    // then, as it can be changed after loading.
    cxGridObjects->setItemDelegateForColumn(0, new TButtonColumnDelegate(cxGridObjects, [this](int row) {
                                                if (OpenObject && FObjects)
                                                    if (TqorObject* o = FObjects->Item(row))
                                                        OpenObject(this, o);
                                            }));
    // Decided once per load: OpenObject must be assigned before LoadCustomers for the button
    // column to appear.
    cxGridObjects->setColumnHidden(0, !OpenObject);
    cxGridObjects->setColumnWidth(0, 70);
    cxGridObjects->setColumnWidth(1, 220);
    cxGridObjects->setColumnWidth(2, 80);
    cxGridObjects->setColumnWidth(3, 80);
    cxGridObjects->setColumnWidth(4, 140);
    cxGridObjects->setColumnWidth(5, 140);
    cxGridCustomers->setColumnWidth(0, 300);
    // Comes last, because this focus change starts the chain of detail lists and needs the
    // bindings and the connection above in place.
    if (FCustomers->GetRecordCount() > 0)
        cxGridCustomers->setCurrentIndex(FCustomers->index(0, 0));
}

void TfrmVelin::Close()
{
    // Detaching comes before freeing, so no view is left with a model that is being destroyed.
    for (QTableView* v : {cxGridObjects, cxGridLocations, cxGridCustomers})
        if (v)
            v->setModel(nullptr);
    // Details go before their masters and the column views last, since each object holds plain
    // pointers to those freed after it.
    FObjects.reset();
    FLocations.reset();
    FCustomers.reset();
    FObjectView.reset();
    FLocationView.reset();
    FCustomerView.reset();
}

void TfrmVelin::aHandOverExecute() { Run(vaHandOver); }
void TfrmVelin::aTakeBackExecute() { Run(vaTakeBack); }
void TfrmVelin::aHandOverAllExecute() { Run(vaHandOverAll); }

// The action is a TVelinAction passed as int, which keeps that enum out of the header; pass only
// its values.
void TfrmVelin::Run(int action)
{
    if (!FCustomersList)
        return;
    QStringList failures;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (int i = 0; i < FCustomersList->Count(); ++i) {
        TqorCustomer* c = FCustomersList->GetItem(i);
        try {
            // Each customer is tried on its own: when the second of three fails with EqorError,
            // the third is still processed and the first keeps its result.
            TqorVelinHandover::Run(c, TVelinAction(action));
        } catch (const EqorError& e) {
            // One line per failed customer, its name and the message, gathered for a single
            // message box after the loop.
            failures << QStringLiteral("%1: %2").arg(c->FieldStr(QStringLiteral("name")), e.Message());
        }
    }
    // Restored before ShowError, otherwise the message box would appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    // Done after failures too, since some customers may have changed; the grids may already be
    // unbound, hence the check.
    if (FObjects)
        FObjects->DataChanged();
    if (!failures.isEmpty() && ShowError)
        ShowError(QString::fromUtf8("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") +
                  failures.join(u'\n'));
}
