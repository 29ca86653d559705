/*
 * Two dialogs for defining and running mass print reports. TfrmGroupPrint lists a customer's
 * reports from the MassPrinting table, shows which monitored objects the focused one contains, and
 * turns it into a print task; TfmGroupPrintEditItem edits the parameters of one report. Report
 * data sits partly in record fields and partly in XML settings, reached through Setting and
 * SetSetting, where "objects" is a comma-separated list of serial numbers in print order. Grid,
 * proxy and data source all sit on top of FPrintings, so they have to be rebound when that list is
 * replaced or grows. FEditMode gates adding, editing, deleting and dragging, while printing works
 * in either mode.
 */
#include "printing/fm_group_print.h"

#include "core/base/u_global_constant.h"
#include "core/data/dm_main.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_template.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "printing/dm_print.h"
#include "printing/u_print_types.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSplitter>
#include <QTableView>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

// Items carry raw pointers under kObjectRole. In the tree the pointer is a TqorLocation or a
// TqorObject depending on kKindRole, so the kind has to be checked before casting; list items hold
// a TqorObject only.
constexpr int kObjectRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;  // 0 location, 1 object

// The position in this list is what gets stored in report_interval, and PeriodEnd reads it as 0 =
// 24 hours, 1 = week, 2 = month. The order must therefore stay in step with PeriodEnd, whichever
// of the two sources supplies the texts.
QStringList IntervalItems()
{
    return MainDataModule ? MainDataModule->MassPrint_Interval_CB
                          : QStringList{Utf("24 hodin"), Utf("týden"), Utf("měsíc")};
}
// The position is stored as the "style" setting. FormatChanged and BuildRequest both treat 2 and 3
// as the journal formats, so reordering the texts would change the meaning of saved reports.
QStringList FormatItems()
{
    return MainDataModule ? MainDataModule->MassPrint_Format_CB
                          : QStringList{Utf("graf"), Utf("tabulka"), Utf("žurnál"), Utf("žurnál - objekty mimo meze")};
}
QStringList OrientationItems()
{
    return MainDataModule ? MainDataModule->MassPrint_Orientation_CB : QStringList{Utf("na výšku"), Utf("na šířku")};
}

// Reads one XML setting. A null report, a report without XML fields and an unknown name all give
// an empty string, so callers need no checks of their own but cannot tell a missing setting from a
// blank one.
QString Setting(const TqorMassPrinting* p, const char* name)
{
    const TqorXMLField* f = p && p->XmlFields() ? p->XmlFields()->GetFieldByName(QLatin1String(name)) : nullptr;
    return f ? f->AsString().trimmed() : QString();
}

// Writes in memory only; reaching the server takes a later SaveToServer. If the report has no XML
// fields or no field of that name, the value is dropped silently.
void SetSetting(TqorMassPrinting* p, const char* name, const QString& value)
{
    if (TqorXMLField* f = p && p->XmlFields() ? p->XmlFields()->GetFieldByName(QLatin1String(name)) : nullptr)
        f->SetValue(value);
}

// Turns a stored combo position back into an index: "2" gives 2, while an empty or non-numeric
// text gives -1, which a combo box shows as nothing selected.
int IndexOf(const QString& stored)
{
    bool ok = false;
    const int i = stored.toInt(&ok);
    return ok ? i : -1;
}

QString DateTimeText(const QDateTime& t)
{
    return QLocale::system().toString(t, QLocale::ShortFormat);
}

}  // namespace

// ---------------------------------------------------------------------------
// "Nastavení parametrů tiskové sestavy"

TfmGroupPrintEditItem::TfmGroupPrintEditItem(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmGroupPrintEditItem"));
    setWindowTitle(Utf("Nastavení parametrů tiskové sestavy"));
    // The message box is held in a function member, and SaveExecute tests it for being empty
    // before the call, so it can be replaced or cleared.
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    auto* main = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(100);
    form->addRow(Utf("Název tiskové sestavy:"), edName);
    auto* start = new QHBoxLayout;
    deStart = new QDateEdit(this);
    deStart->setObjectName(QStringLiteral("deStart"));
    deStart->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    deStart->setCalendarPopup(true);
    teStart = new QTimeEdit(this);
    teStart->setObjectName(QStringLiteral("teStart"));
    teStart->setDisplayFormat(QStringLiteral("hh:mm"));
    start->addWidget(deStart);
    start->addWidget(teStart);
    form->addRow(Utf("Tisk od:"), start);
    auto combo = [this](const char* name, const QStringList& items) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        // addItems selects the first entry by itself. Going back to -1 keeps "not chosen" distinct
        // from entry 0, and SaveExecute depends on that to demand a choice.
        c->setCurrentIndex(-1);
        return c;
    };
    cbInterval = combo("cbInterval", IntervalItems());
    cbFormat = combo("cbFormat", FormatItems());
    cbOrientation = combo("cbOrientation", OrientationItems());
    form->addRow(Utf("Interval:"), cbInterval);
    form->addRow(Utf("Formát:"), cbFormat);
    form->addRow(Utf("Orientace:"), cbOrientation);
    seCount = new QSpinBox(this);
    seCount->setObjectName(QStringLiteral("seCount"));
    // Zero is allowed in the box but refused by SaveExecute, so it serves as the "not filled in"
    // value.
    seCount->setRange(0, 5);
    seCount->setValue(1);
    form->addRow(Utf("Počet grafů na str."), seCount);
    main->addLayout(form);
    cbJournal = new QCheckBox(Utf("Tisk včetně žurnálu"), this);
    cbJournal->setObjectName(QStringLiteral("cbJournal"));
    cbDetail = new QCheckBox(Utf("Tisk detailu měření"), this);
    cbDetail->setObjectName(QStringLiteral("cbDetail"));
    cbAverage = new QCheckBox(Utf("Tisk denní průměrné hodnoty čidla"), this);
    cbAverage->setObjectName(QStringLiteral("cbAverage"));
    for (QCheckBox* c : {cbJournal, cbDetail, cbAverage})
        main->addWidget(c);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bSave = new QPushButton(Utf("Uložit"), this);
    bSave->setObjectName(QStringLiteral("bSave"));
    bBack = new QPushButton(Utf("Zpět"), this);
    bBack->setObjectName(QStringLiteral("bBack"));
    buttons->addWidget(bSave);
    buttons->addWidget(bBack);
    main->addLayout(buttons);
    // Connected only now because FormatChanged writes to cbJournal, which does not exist yet while
    // the combos are being filled.
    connect(cbFormat, &QComboBox::currentIndexChanged, this, &TfmGroupPrintEditItem::FormatChanged);
    connect(bSave, &QPushButton::clicked, this, [this] { SaveExecute(); });
    connect(bBack, &QPushButton::clicked, this, &QDialog::reject);
}

// One check box serves two purposes: for formats 2 and 3 its caption offers room for a handwritten
// comment, otherwise printing with the journal. Only the caption changes; the tick is kept and is
// saved as "journal" in both cases.
void TfmGroupPrintEditItem::FormatChanged(int index)
{
    cbJournal->setText(index == 2 || index == 3 ? Utf("Místo pro ruční komentář") : Utf("Tisk včetně žurnálu"));
}

// Loads the report into the controls and remembers the pointer without taking ownership, so the
// report has to outlive the dialog. A null report leaves the controls as they were, and
// SaveExecute then has nothing to write to.
void TfmGroupPrintEditItem::SetPrintItem(TqorMassPrinting* aItem)
{
    FItem = aItem;
    if (!aItem)
        return;
    edName->setText(aItem->FieldStr(QStringLiteral("report_name")));
    const TqorField* start = aItem->qorRecord->GetFieldByName(QStringLiteral("report_time_start"));
    // A report without a start time begins at midnight today.
    const QDateTime t = start && !start->IsNull() ? start->AsDateTime() : QDateTime(Now().date(), QTime(0, 0));
    deStart->setDate(t.date());
    teStart->setTime(t.time());
    const TqorField* interval = aItem->qorRecord->GetFieldByName(QStringLiteral("report_interval"));
    cbInterval->setCurrentIndex(interval && !interval->IsNull() ? IndexOf(interval->AsString().trimmed()) : -1);
    cbFormat->setCurrentIndex(IndexOf(Setting(aItem, "style")));
    // Called directly because the combo signals only a real change of index; if the stored format
    // equals the current one, the caption would otherwise not be refreshed.
    FormatChanged(cbFormat->currentIndex());
    cbOrientation->setCurrentIndex(IndexOf(Setting(aItem, "orientation")));
    const QString perPage = Setting(aItem, "objectsperpage");
    // An empty setting means one graph per page. The spin box clamps the rest to 0..5: an
    // unreadable text gives -1 and shows as 0, which SaveExecute rejects, and a stored 8 would
    // show as 5.
    seCount->setValue(perPage.isEmpty() ? 1 : IndexOf(perPage));
    cbJournal->setChecked(Setting(aItem, "journal") == QLatin1String("1"));
    cbDetail->setChecked(Setting(aItem, "datadetail") == QLatin1String("1"));
    cbAverage->setChecked(Setting(aItem, "sensoraverage") == QLatin1String("1"));
}

// Validates the controls, copies them into the report and closes the dialog as accepted. Nothing
// is sent to the server here; AddExecute and EditExecute do that once the dialog returns. When a
// check fails the dialog stays open and the report is untouched.
bool TfmGroupPrintEditItem::SaveExecute()
{
    // Each failing check replaces the message of the one before.
    QString message;
    if (edName->text().trimmed().isEmpty())
        message = Utf("Vyplňtě, prosím, název tiskové sestavy");
    // Rejects only starts more than 1095 days back: 1095 days ago passes, 1096 does not. A future
    // date gives a negative distance and passes.
    if (deStart->date().daysTo(Now().date()) > 1095)
        message = Utf("Vyplňtě, prosím, datum počátku tisku");
    if (cbInterval->currentIndex() < 0)
        message = Utf("Vyplňtě, prosím, inerval tisku");
    if (cbFormat->currentIndex() < 0)
        message = Utf("Vyplňtě, prosím, formát tisku");
    if (cbOrientation->currentIndex() < 0)
        message = Utf("Vyplňtě, prosím, způsob tisku");
    if (seCount->value() <= 0)
        message = Utf("Zadejete, prosím, počet objektů na stranu");
    if (!message.isEmpty()) {
        if (ShowMessage)
            ShowMessage(message);
        return false;
    }
    if (FItem) {
        TqorRecord* rec = FItem->qorRecord.get();
        if (TqorField* f = rec->GetFieldByName(QStringLiteral("report_name")))
            f->SetValue(edName->text());
        if (TqorField* f = rec->GetFieldByName(QStringLiteral("report_time_start")))
            f->SetValue(QDateTime(deStart->date(), teStart->time()));
        // The interval, like format and orientation below, is stored as its combo position and not
        // as text. The checks above have already ruled out -1.
        if (TqorField* f = rec->GetFieldByName(QStringLiteral("report_interval")))
            f->SetValue(cbInterval->currentIndex());
        SetSetting(FItem, "style", QString::number(cbFormat->currentIndex()));
        SetSetting(FItem, "orientation", QString::number(cbOrientation->currentIndex()));
        SetSetting(FItem, "objectsperpage", QString::number(seCount->value()));
        SetSetting(FItem, "journal", cbJournal->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        SetSetting(FItem, "datadetail", cbDetail->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        SetSetting(FItem, "sensoraverage", cbAverage->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    accept();
    return true;
}

// ---------------------------------------------------------------------------
// "Definice hromadných tisků"

TfrmGroupPrint::TfrmGroupPrint(TqorCustomer* aCustomer, QWidget* parent) : QDialog(parent), FCustomer(aCustomer)
{
    setObjectName(QStringLiteral("frmGroupPrint"));
    setWindowTitle(Utf("Definice hromadných tisků"));
    resize(1100, 680);
    // Without MainDataModule the right counts as missing, so the dialog stays read-only.
    // EditSaveExecute asks this only when entering edit mode.
    CheckEditRight = [] { return MainDataModule && MainDataModule->CheckRights(false, rJournalEdit, nullptr); };
    Ask = [this](const QString& text, bool warning) {
        QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, windowTitle(), text,
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    };
    ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    ShowError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    // The dialog writes straight into the passed report, so a true result means p already holds
    // the new values, though they are not yet saved on the server.
    EditItem = [this](TqorMassPrinting* p) {
        TfmGroupPrintEditItem dlg(this);
        dlg.SetPrintItem(p);
        return dlg.exec() == QDialog::Accepted;
    };

    FView = std::make_unique<TcxTableView>();
    const std::pair<const char*, const char*> columns[] = {
        {"tvReport_name", "Název sestavy"},     {"tvReport_time_start", "Tisk od"},
        {"tvReport_interval", "Interval"},      {"tvReport_style", "Formát"},
        {"tvReport_orientation", "Orientace"},  {"tvReport_objectsperpage", "Grafů na 1 str."},
        {"tvReport_journal", "Žurnál"}};
    for (auto [name, caption] : columns)
        FView->Columns.append(TcxColumn{QString::fromLatin1(name), -1, Utf(caption)});

    auto* main = new QVBoxLayout(this);
    grPrintings = new QTableView(this);
    grPrintings->setObjectName(QStringLiteral("grPrintings"));
    grPrintings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grPrintings->setSelectionBehavior(QAbstractItemView::SelectRows);
    grPrintings->setSelectionMode(QAbstractItemView::SingleSelection);
    grPrintings->setSortingEnabled(true);
    grPrintings->verticalHeader()->setVisible(false);
    grPrintings->setWordWrap(false);
    grPrintings->horizontalHeader()->setStretchLastSection(false);
    // The proxy does the sorting, so grid rows and positions in FPrintings differ. Focused and
    // FocusRow translate between the two.
    FSorted = new QSortFilterProxyModel(this);
    FSorted->setSortLocaleAware(true);
    grPrintings->setModel(FSorted);
    main->addWidget(grPrintings, 2);

    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Utf("Objekty monitorovacího systému"), this));
    tvObjects = new QTreeWidget(this);
    tvObjects->setObjectName(QStringLiteral("tvObjects"));
    tvObjects->header()->setVisible(false);
    left->addWidget(tvObjects, 1);
    lists->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(Utf("Objekty v tiskové sestavě"), this));
    lbObjects = new QListWidget(this);
    lbObjects->setObjectName(QStringLiteral("lbObjects"));
    right->addWidget(lbObjects, 1);
    lists->addLayout(right, 1);
    main->addLayout(lists, 3);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(Utf(text), this);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        return b;
    };
    bAdd = button("bAdd", "Přidat");
    bEdit = button("bEdit", "Upravit");
    bDelete = button("bDelete", "Smazat");
    buttons->addStretch(1);
    bEditSave = button("bEditSave", "Editovat");
    bPrint = button("bPrint", "Tisk");
    bBack = button("bBack", "Zpět");
    main->addLayout(buttons);

    connect(bAdd, &QPushButton::clicked, this, &TfrmGroupPrint::AddExecute);
    connect(bEdit, &QPushButton::clicked, this, &TfrmGroupPrint::EditExecute);
    connect(bDelete, &QPushButton::clicked, this, &TfrmGroupPrint::DeleteExecute);
    connect(bEditSave, &QPushButton::clicked, this, &TfrmGroupPrint::EditSaveExecute);
    connect(bPrint, &QPushButton::clicked, this, &TfrmGroupPrint::PrintExecute);
    connect(bBack, &QPushButton::clicked, this, &TfrmGroupPrint::BackExecute);

    // Drag and drop between the tree and the list and inside the list.
    for (QAbstractItemView* v : std::initializer_list<QAbstractItemView*>{tvObjects, lbObjects}) {
        v->setDragDropMode(QAbstractItemView::DragDrop);
        v->setDefaultDropAction(Qt::MoveAction);
        // Mouse and drag events of an item view arrive at its viewport, not at the view itself, so
        // the filter has to be installed there.
        v->viewport()->installEventFilter(this);
    }
    // Has to follow the drag-and-drop setup above, because setDragDropMode switches dragging and
    // dropping on, and this call turns both off again until editing starts. It also needs the
    // buttons to exist.
    SetEditMode(false);
    LoadPrintings(false);
}

// FDataSource is a member and is destroyed before the child widgets and the proxy, which QObject
// deletes later. Detaching both first keeps them from touching a model that is already gone.
TfrmGroupPrint::~TfrmGroupPrint()
{
    grPrintings->setModel(nullptr);
    FSorted->setSourceModel(nullptr);
}

// Builds a new data source over the current FPrintings and resets sorting to the first column.
// Call it after FPrintings has been replaced or extended. It does not select a row; the callers do
// that.
void TfrmGroupPrint::RebindGrid()
{
    // The assignment below destroys the previous data source, so the proxy has to let go of it
    // first.
    FSorted->setSourceModel(nullptr);
    FDataSource = std::make_unique<TcxDataSource_MassPrinting>(FView.get(), TcxList<TqorMassPrinting>::Of(FPrintings.get()));
    FSorted->setSourceModel(FDataSource.get());
    grPrintings->sortByColumn(0, Qt::AscendingOrder);
    QHeaderView* h = grPrintings->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Addressing a single section needs the column to exist, so this has to come after the new
    // source is attached.
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(grPrintings->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex&) { FillObjectLists(); });
}

// Replaces FPrintings with the customer's rows from the server, which destroys the earlier report
// objects, so no pointer to one may be used afterwards. With all = false a report is kept only if
// at least one of its objects lies in a visible location; one with no objects, or only unknown
// serials, is left out.
void TfrmGroupPrint::LoadPrintings(bool all)
{
    FPrintings = std::make_unique<TqorMassPrintings>(FCustomer);
    if (FCustomer && FCustomer->DbMain()) {
        // The false argument fetches the registered connection without opening it.
        QSqlDatabase db = QSqlDatabase::database(FCustomer->DbMain()->ServerConnectionName(FCustomer->ci), false);
        QSqlQuery q(db);
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT * FROM MassPrinting WHERE customer_id = :customer_id ORDER BY report_id"),
                               {{QStringLiteral("customer_id"), FCustomer->ci.customer_id}});
        while (q.next()) {
            const QSqlRecord row = q.record();
            auto p = std::make_unique<TqorMassPrinting>(
                FCustomer->ci, FCustomer->DbMain(),
                RRecordKey{QStringLiteral("customer_id;report_id"),
                           {FCustomer->ci.customer_id, row.value(QStringLiteral("report_id")).toInt()}});
            // The server's row as it is now: the cache may not have it yet.
            for (int i = 0; i < row.count(); ++i)
                if (TqorField* f = p->qorRecord->GetFieldByName(row.fieldName(i)))
                    if (f->Value() != row.value(i))
                        f->SetValue(row.value(i));
            // Setting reads the XML fields rather than the xmlcfg column, so the text has to be
            // handed over and loaded here, before the filter below asks for "objects".
            if (p->XmlFields()) {
                const QString xml = row.value(QStringLiteral("xmlcfg")).toString();
                if (!xml.isEmpty()) {
                    p->XmlFields()->XmlCfg = xml;
                    p->XmlFields()->LoadData();
                }
            }
            bool keep = all;
            if (!keep)
                for (const QString& sn : Setting(p.get(), "objects").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    // An unknown serial, or an object whose location is not a TqorLocation, does
                    // not count towards keeping the report. The first visible hit settles it.
                    TqorObject* o = FindObject(sn.trimmed());
                    auto* l = o ? dynamic_cast<TqorLocation*>(o->Location()) : nullptr;
                    if (l && l->IsVisible()) {
                        keep = true;
                        break;
                    }
                }
            if (keep)
                FPrintings->Add(std::move(p));
        }
    }
    RebindGrid();
    if (FSorted->rowCount() > 0)
        grPrintings->setCurrentIndex(FSorted->index(0, 0));
    // Called explicitly so that the lists are also rebuilt when no report was loaded and no row
    // could become current.
    FillObjectLists();
}

// Announces changed report values to the grid and then returns to the given report, looked up by
// pointer in FPrintings since an edited name can move its row in the sorted grid. A pointer not in
// the list leaves the current row alone.
void TfrmGroupPrint::RefreshGrid(TqorMassPrinting* focus)
{
    if (!FDataSource)
        return;
    FDataSource->DataChanged();
    for (int i = 0; i < FPrintings->Count(); ++i)
        if (FPrintings->GetItem(i) == focus) {
            FocusRow(i);
            return;
        }
}

// Maps the current grid row through the proxy to a source row and uses that as an index into
// FPrintings, so the data source has to keep the order of that list. Returns null when no row is
// current.
TqorMassPrinting* TfrmGroupPrint::Focused() const
{
    const QModelIndex i = grPrintings->currentIndex();
    if (!i.isValid() || !FDataSource)
        return nullptr;
    return FPrintings->GetItem(FSorted->mapToSource(i).row());
}

void TfrmGroupPrint::FocusRow(int sourceRow)
{
    if (FDataSource)
        grPrintings->setCurrentIndex(FSorted->mapFromSource(FDataSource->index(sourceRow, 0)));
}

// Linear search with an exact match on object_sn, which is why callers trim the pieces of the
// split "objects" text first. Returns null for an unknown serial or when there is no customer.
TqorObject* TfrmGroupPrint::FindObject(const QString& serial) const
{
    if (!FCustomer)
        return nullptr;
    for (int i = 0; i < FCustomer->Objects.Count(); ++i)
        if (TqorObject* o = FCustomer->Objects.GetItem(i); o && o->FieldStr(QStringLiteral("object_sn")) == serial)
            return o;
    return nullptr;
}

// A negative row appends. The item stores only a pointer to the object, so the object has to
// outlive the item.
QListWidgetItem* TfrmGroupPrint::AddListObject(TqorObject* o, int row)
{
    auto* it = new QListWidgetItem(o->UserObjectName());
    it->setData(kObjectRole, QVariant::fromValue<void*>(o));
    if (row < 0)
        lbObjects->addItem(it);
    else
        lbObjects->insertItem(row, it);
    return it;
}

// Rebuilds both lists from the stored "objects" setting of the focused report, discarding any
// arrangement not yet written there. Listed objects appear on the right in stored order, the
// remaining ones on the left under their location, so normally an object is visible on one side
// only.
void TfrmGroupPrint::FillObjectLists()
{
    lbObjects->clear();
    tvObjects->clear();
    std::vector<TqorObject*> listed;
    if (TqorMassPrinting* p = Focused())
        for (const QString& sn : Setting(p, "objects").split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (TqorObject* o = FindObject(sn.trimmed())) {
                AddListObject(o);
                listed.push_back(o);
            }
    if (FCustomer)
        for (const auto& l : FCustomer->Locations) {
            auto* ln = new QTreeWidgetItem(tvObjects, QStringList{l->FieldStr(QStringLiteral("name"))});
            ln->setData(0, kObjectRole, QVariant::fromValue<void*>(l.get()));
            ln->setData(0, kKindRole, 0);
            for (int i = 0; i < l->Objects().Count(); ++i) {
                TqorObject* o = l->Objects().GetItem(i);
                if (std::find(listed.begin(), listed.end(), o) != listed.end())
                    continue;
                auto* on = new QTreeWidgetItem(ln, QStringList{o->UserObjectName()});
                on->setData(0, kObjectRole, QVariant::fromValue<void*>(o));
                on->setData(0, kKindRole, 1);
            }
        }
    if (tvObjects->topLevelItemCount() > 0)
        tvObjects->topLevelItem(0)->setExpanded(true);
}

// Switches everything that depends on editing in one place. The viewports are set too, since they
// are the widgets that receive the drops.
void TfrmGroupPrint::SetEditMode(bool aEditMode)
{
    FEditMode = aEditMode;
    for (QAbstractItemView* v : std::initializer_list<QAbstractItemView*>{tvObjects, lbObjects}) {
        v->setDragEnabled(aEditMode);
        v->setAcceptDrops(aEditMode);
        v->viewport()->setAcceptDrops(aEditMode);
    }
    bAdd->setEnabled(aEditMode);
    bEdit->setEnabled(aEditMode);
    bDelete->setEnabled(aEditMode);
    bEditSave->setText(aEditMode ? Utf("Uložit") : Utf("Editovat"));
}

// One button with two roles. Outside edit mode it checks the right and starts editing; in edit
// mode it stores the list and ends editing. With no focused report there is nothing to store, so
// it just leaves edit mode.
void TfrmGroupPrint::EditSaveExecute()
{
    if (!FEditMode) {
        if (CheckEditRight && !CheckEditRight())
            return;
        SetEditMode(true);
        return;
    }
    TqorMassPrinting* p = Focused();
    if (!p) {
        SetEditMode(false);
        return;
    }
    // The order of the list becomes the print order: items with serials 12, 7 and 30 are stored as
    // "12,7,30".
    QStringList serials;
    for (int i = 0; i < lbObjects->count(); ++i)
        serials << static_cast<TqorObject*>(lbObjects->item(i)->data(kObjectRole).value<void*>())
                       ->FieldStr(QStringLiteral("object_sn"));
    SetSetting(p, "objects", serials.join(QLatin1Char(',')));
    try {
        p->SaveToServer();
    } catch (const std::exception& e) {
        // Editing goes on, so the list the operator built is not lost.
        if (ShowError)
            ShowError(Utf("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
        return;
    }
    SetEditMode(false);
}

// In edit mode the first press only ends editing and rebuilds the lists from the stored setting,
// so objects moved since then return to their places. Outside edit mode it closes the dialog.
void TfrmGroupPrint::BackExecute()
{
    if (FEditMode) {
        SetEditMode(false);
        FillObjectLists();
        return;
    }
    reject();
}

// Prepares a report with defaults, lets the user edit it and hands it to FPrintings. The new
// report belongs to the local pointer until then, so cancelling the dialog simply destroys it.
void TfrmGroupPrint::AddExecute()
{
    if (!FCustomer || !FEditMode)
        return;
    // The key names and the values pair up by position. A report_id of -1 stands in for the number
    // a new report does not have yet.
    auto p = std::make_unique<TqorMassPrinting>(FCustomer->ci, FCustomer->DbMain(),
                                                RRecordKey{QStringLiteral("customer_id;report_id"),
                                                           {FCustomer->ci.customer_id, -1}});
    TqorRecord* rec = p->qorRecord.get();
    auto set = [rec](const char* name, const QVariant& v) {
        if (TqorField* f = rec->GetFieldByName(QLatin1String(name)))
            f->SetValue(v);
    };
    set("customer_id", FCustomer->ci.customer_id);
    set("report_name", Utf("nová sestava"));
    set("report_time_start", QDateTime(Now().date(), QTime(0, 0)));
    set("active", 1);
    set("report_interval", 1);
    // Blank settings make the edit dialog open with no format or orientation chosen and one graph
    // per page, so the user has to pick the first two before saving.
    for (const char* s : {"style", "orientation", "objectsperpage"})
        SetSetting(p.get(), s, QString());
    if (!EditItem || !EditItem(p.get()))
        return;
    TqorMassPrinting* stored = nullptr;
    if (FPrintings->AddPrinting(std::move(p), &stored) != 0) {
        if (ShowError)
            ShowError(Utf("Při ukládání dat nastala chyba!"));
        return;
    }
    // The data source was built before the list grew, so it is built again. The new report is then
    // looked for at the end of FPrintings.
    RebindGrid();
    FocusRow(FPrintings->Count() - 1);
    FillObjectLists();
}

void TfrmGroupPrint::EditExecute()
{
    TqorMassPrinting* p = Focused();
    if (!p || !FEditMode || !EditItem || !EditItem(p))
        return;
    try {
        p->SaveToServer();
    } catch (const std::exception& e) {
        if (ShowError)
            ShowError(Utf("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
    }
    // Runs after a failed save as well, because the dialog has already changed the report in
    // memory and the grid should show those values.
    RefreshGrid(p);
}

// Deletes the row directly on the server and then reloads the whole list. The reload replaces
// FPrintings, so p must not be used after it. If the delete throws, the list stays as it was.
void TfrmGroupPrint::DeleteExecute()
{
    TqorMassPrinting* p = Focused();
    if (!p || !FEditMode || !FCustomer)
        return;
    if (Ask && !Ask(Utf("Smazat sestavu: ") + p->FieldStr(QStringLiteral("report_name")), true))
        return;
    try {
        QSqlDatabase db = QSqlDatabase::database(FCustomer->DbMain()->ServerConnectionName(FCustomer->ci), false);
        QSqlQuery q(db);
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("DELETE FROM MassPrinting WHERE customer_id = :customer_id AND report_id = :report_id"),
                               {{QStringLiteral("customer_id"), FCustomer->ci.customer_id},
                                {QStringLiteral("report_id"), p->Id()}});
    } catch (const std::exception& e) {
        if (ShowError)
            ShowError(QString::fromUtf8(e.what()));
        return;
    }
    // The list comes back whole: the visibility filter is for the opening only.
    LoadPrintings(true);
}

// The end follows from the start and the stored interval position. An unknown interval returns the
// start itself, an empty period.
QDateTime TfrmGroupPrint::PeriodEnd(const QDateTime& start, int interval)
{
    switch (interval) {
    // Counts 24 elapsed hours, so across a daylight saving change the clock time shifts by an
    // hour. addDays and addMonths below keep the clock time.
    case 0: return start.addSecs(24 * 3600);
    case 1: return start.addDays(7);
    // A day the next month lacks is cut to its last day: 31 January 2023 gives 28 February 2023.
    case 2: return start.addMonths(1);
    default: return start;
    }
}

// Builds the confirmation text and reports through warning, which may be null, whether the period
// ends after now. For a 24-hour report starting today at midnight the end is tomorrow at midnight,
// so the notice about incomplete data is added; an end exactly equal to now adds none.
QString TfrmGroupPrint::RunQuestion(const QString& name, const QDateTime& start, const QDateTime& end,
                                    const QDateTime& now, bool* warning)
{
    QString text = Utf("Spustit sestavu: ") + name + QStringLiteral(" ? ") + QStringLiteral("\n\n") +
                   QStringLiteral("tisk od: ") + DateTimeText(start) + QStringLiteral("\n") +
                   QStringLiteral("tisk do: ") + DateTimeText(end) + QStringLiteral("\n");
    const bool future = end > now;
    if (future)
        text += QStringLiteral("\n\n") +
                Utf("Pozor, datum konce tisku je větší než aktuální datum. Nebudou vytištěna všechna data");
    if (warning)
        *warning = future;
    return text;
}

// Translates the stored report into print parameters. Serials are checked against the customer's
// current objects, so unknown ones are not passed on, and the remaining order is kept.
void TfrmGroupPrint::BuildRequest(TqorParamList& pl, TqorMassPrinting* p, const QDateTime& start,
                                  const QDateTime& end) const
{
    QStringList serials;
    for (const QString& sn : Setting(p, "objects").split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (FindObject(sn.trimmed()))
            serials << sn.trimmed();
    pl.Add(mptObjects, FCustomer, serials.join(QLatin1Char(',')));
    pl.Add(pitPeriod, nullptr, QVariantList{start, end});
    // Six fixed positions separated by bars; a missing setting leaves its position empty rather
    // than shifting the others. Style 0, orientation 1, two per page, journal on, the rest off
    // gives "0|1|2|1|0|0".
    pl.Add(pitLayout, nullptr,
           QStringLiteral("%1|%2|%3|%4|%5|%6")
               .arg(Setting(p, "style"), Setting(p, "orientation"), Setting(p, "objectsperpage"), Setting(p, "journal"),
                    Setting(p, "datadetail"), Setting(p, "sensoraverage")));
    const QString style = Setting(p, "style");
    // Only the two journal formats get a journal type: style 2 sends 4, style 3 sends 10. Other
    // styles leave the parameter out.
    if (style == QLatin1String("2"))
        pl.Add(pitJournalType, nullptr, 4);
    else if (style == QLatin1String("3"))
        pl.Add(pitJournalType, nullptr, 10);
}

// Confirms, queues the print task and then offers to move the start on to the next period. This
// also works outside edit mode, and moving the start saves the report.
void TfrmGroupPrint::PrintExecute()
{
    TqorMassPrinting* p = Focused();
    // A printer set on the dialog takes precedence over the global one.
    TdmPrint* printer = Printer ? Printer : dmPrint.data();
    if (!p || !printer)
        return;
    const TqorField* f = p->qorRecord->GetFieldByName(QStringLiteral("report_time_start"));
    const QDateTime start = f && !f->IsNull() ? f->AsDateTime() : QDateTime(Now().date(), QTime(0, 0));
    const QDateTime end = PeriodEnd(start, p->FieldInt(QStringLiteral("report_interval")));
    bool warning = false;
    const QString question = RunQuestion(p->FieldStr(QStringLiteral("report_name")), start, end, Now(), &warning);
    // Without an Ask function nothing is printed, so the second question below can call it without
    // testing again.
    if (!Ask || !Ask(question, warning))
        return;
    try {
        TqorParamList pl;
        BuildRequest(pl, p, start, end);
        printer->AddNewTask(&pl, true);
    } catch (const std::exception& e) {
        if (ShowError)
            ShowError(QString::fromUtf8(e.what()));
        return;
    }
    if (Ask(Utf("Přejete si posunout datum tisku na další období ?"), false)) {
        // The old end becomes the new start, so successive runs join without a gap: a weekly
        // report from 1 March moves on to 8 March. Reached only when queuing the task did not
        // throw.
        if (TqorField* t = p->qorRecord->GetFieldByName(QStringLiteral("report_time_start")))
            t->SetValue(end);
        try {
            p->SaveToServer();
        } catch (const std::exception& e) {
            if (ShowError)
                ShowError(Utf("Při ukládání dat nastala chyba!") + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
        }
    }
    RefreshGrid(p);
}

// ---------------------------------------------------------------------------
// Drag and drop

void TfrmGroupPrint::DropTreeNodeOnList(QTreeWidgetItem* node)
{
    if (!FEditMode || !node)
        return;
    auto inList = [this](TqorObject* o) {
        for (int i = 0; i < lbObjects->count(); ++i)
            if (lbObjects->item(i)->data(kObjectRole).value<void*>() == o)
                return true;
        return false;
    };
    // The nodes are collected first because deleting a child while walking a location would shift
    // the indexes of the rest.
    std::vector<QTreeWidgetItem*> nodes;
    if (node->data(0, kKindRole).toInt() == 1)
        nodes.push_back(node);
    else
        for (int i = 0; i < node->childCount(); ++i)
            nodes.push_back(node->child(i));
    for (QTreeWidgetItem* n : nodes) {
        auto* o = static_cast<TqorObject*>(n->data(0, kObjectRole).value<void*>());
        if (inList(o)) {
            if (ShowMessage)
                ShowMessage(Utf("Tento objekt je již v tiskové sestavě, nelze jej znovu přidat "));
            continue;
        }
        lbObjects->setCurrentItem(AddListObject(o));
        // Deleting the node also removes it from its location. The object it pointed to is not
        // affected.
        delete n;
    }
}

// Takes the current list item out of the report. Dropped on a location, it becomes that location's
// first child; dropped on an object, it goes in just before it. A drop on empty space has no
// target and changes nothing.
void TfrmGroupPrint::DropListItemOnTree(QTreeWidgetItem* target)
{
    QListWidgetItem* it = lbObjects->currentItem();
    if (!FEditMode || !it || !target)
        return;
    auto* o = static_cast<TqorObject*>(it->data(kObjectRole).value<void*>());
    auto* node = new QTreeWidgetItem(QStringList{o->UserObjectName()});
    node->setData(0, kObjectRole, QVariant::fromValue<void*>(o));
    node->setData(0, kKindRole, 1);
    if (target->data(0, kKindRole).toInt() == 0) {
        target->insertChild(0, node);
    } else {
        QTreeWidgetItem* parent = target->parent();
        parent->insertChild(parent->indexOfChild(target), node);
    }
    // takeItem only detaches the item and leaves its ownership with the caller, hence the delete.
    delete lbObjects->takeItem(lbObjects->row(it));
}

// Remembers the row where the mouse went down; -1 means no item was hit, and MoveListItemOver then
// does nothing.
void TfrmGroupPrint::StartListMove(int row)
{
    ItemMoveStart = row;
}

// Reorders the list live while the drag passes over other rows. With A, B, C, D and a drag from
// row 0 to row 2, taking A leaves B, C, D and inserting at 2 gives B, C, A, D.
void TfrmGroupPrint::MoveListItemOver(int row)
{
    if (!FEditMode || ItemMoveStart < 0 || ItemMoveStart >= lbObjects->count() || row < 0 ||
        row >= lbObjects->count() || row == ItemMoveStart)
        return;
    QListWidgetItem* it = lbObjects->takeItem(ItemMoveStart);
    lbObjects->insertItem(row, it);
    lbObjects->setCurrentItem(it);
    // The start follows the item, so the next move event continues from its new row. Without this
    // the following step would pick up a different item.
    ItemMoveStart = row;
}

// Takes over drag and drop for both viewports. Returning true keeps an event from the view,
// returning false lets the view handle it as usual.
bool TfrmGroupPrint::eventFilter(QObject* watched, QEvent* event)
{
    const bool onList = watched == lbObjects->viewport();
    const bool onTree = watched == tvObjects->viewport();
    if (!onList && !onTree)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (onList) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            QListWidgetItem* it = lbObjects->itemAt(pos);
            StartListMove(it ? lbObjects->row(it) : -1);
        }
        // The press still has to reach the view, which does the selecting and starts the drag.
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move events both derive from QDropEvent, so one cast covers them.
        // The enter event has to be accepted or the viewport would get no move and drop events.
        auto* e = static_cast<QDropEvent*>(event);
        if (!FEditMode) {
            e->ignore();
            return true;
        }
        if (onList && e->source() == lbObjects) {
            if (QListWidgetItem* it = lbObjects->itemAt(e->position().toPoint()))
                MoveListItemOver(lbObjects->row(it));
        }
        e->setDropAction(Qt::MoveAction);
        e->accept();
        return true;
    }
    // Only drops across the two views need work here; a reorder inside the list was already done
    // during the moves. The action is reported as ignored because a view that sees its drag finish
    // as a move removes the selected rows itself, which would delete items a second time.
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (FEditMode) {
            // The event carries no node, so the tree's current item is taken as the dragged one.
            if (onList && e->source() == tvObjects)
                DropTreeNodeOnList(tvObjects->currentItem());
            else if (onTree && e->source() == lbObjects)
                DropListItemOnTree(tvObjects->itemAt(e->position().toPoint()));
        }
        ItemMoveStart = -1;
        // The views do not move anything themselves.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        return true;
    }
    default: return false;
    }
}
