/*
 * Shows orders as a list or as an editable card, with the items and attachments of the current
 * order below. The current row of the data module's order dataset is the shared state: when it
 * moves or reloads, the card and buttons are refilled, and a change on the card is posted back one
 * field at a time. FLoading keeps these two directions apart, so that filling the card does not
 * write to the database. Actions work on the current order, so those that open another window
 * remember its id and find it again afterwards. Dialogs, file choice and previews go through
 * replaceable function members that the constructor fills with defaults.
 */
#include "lab/fm_orders.h"

#include "core/base/u_exception.h"
#include "core/data/dm_main.h"
#include "core/db/u_dataset.h"
#include "core/model/u_qor_customer.h"
#include "lab/dm_cv.h"
#include "lab/fm_address_book.h"
#include "lab/fm_kvk.h"
#include "lab/u_cv_grid.h"
#include "lab/u_cv_numbers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QVBoxLayout>

namespace {

// The source literals are UTF-8 with Czech letters; a Latin-1 conversion would garble them, so
// texts with diacritics go through here.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Reads a field of the current row without raising: a null or closed dataset, no current row or an
// unknown field gives an invalid QVariant. Callers can therefore convert directly and get 0 or an
// empty text.
QVariant Field(TqorDataSet* ds, const char* f)
{
    const TqorDataField field = ds && ds->Active() && ds->RecNo() >= 0 ? ds->FindField(QLatin1String(f)) : TqorDataField();
    return field.IsValid() ? field.Value() : QVariant();
}

// Attachments shown to the user live until the program ends.
QObject* ShownAttachments()
{
    // The holder is a child of the application object, so it dies with the application and takes
    // the temporary files below it along. QPointer then turns null, and a later application object
    // in the same process gets a new holder.
    static QPointer<QObject> holder;
    if (!holder) {
        holder = new QObject(QCoreApplication::instance());
        holder->setObjectName(QStringLiteral("qorShownAttachments"));
    }
    return holder;
}

// A cell with a small button at its right edge ("KVK č.").
class TButtonCellDelegate : public QStyledItemDelegate {
public:
    TButtonCellDelegate(std::function<void(int row)> clicked, QObject* parent)
        : QStyledItemDelegate(parent), FClicked(std::move(clicked))
    {
    }
    // Painting and hit testing share this rectangle, so the click area matches the drawn button.
    // In a cell from x 0 to 69 the button starts at 47 and, being 21 wide, ends at 67, two pixels
    // short of the cell's edge.
    static QRect ButtonRect(const QRect& cell) { return QRect(cell.right() - 22, cell.top() + 1, 21, cell.height() - 2); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The ordinary cell goes first, so that the button lies over the text and the selection
        // colour.
        QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionButton b;
        b.rect = ButtonRect(option.rect);
        b.text = QStringLiteral("...");
        b.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &b, painter);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        // The type test comes first because the cast to QMouseEvent holds only for mouse events.
        // Position and option.rect are both in viewport coordinates and can be compared directly.
        if (event->type() == QEvent::MouseButtonRelease
            && ButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            FClicked(index.row());
            // Returning true marks the release as handled, so the view does nothing more with it.
            return true;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    std::function<void(int)> FClicked;
};

// "název" of an item: one of the listed texts or typed.
class TItemNameDelegate : public QStyledItemDelegate {
public:
    // Keeps a pointer to the caller's list, not a copy: the list must outlive the delegate's use,
    // and texts added to it later appear in the next editor opened.
    TItemNameDelegate(const QStringList* names, QObject* parent) : QStyledItemDelegate(parent), FNames(names) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* cb = new QComboBox(parent);
        cb->setEditable(true);
        cb->addItems(*FNames);
        return cb;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // In an editable box this puts the text into the line even when it is not among the listed
        // names, so a typed name survives being edited again.
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Takes the text of the line rather than a list index, because the name may be typed
        // freely. Anything after the 60th character is dropped before it reaches the dataset.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText().left(60), Qt::EditRole);
    }

private:
    const QStringList* FNames;
};

}  // namespace

// ---------------------------------------------------------------------------
// search results

TfrmOrderFounds::TfrmOrderFounds(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmOrderFounds"));
    setWindowTitle(S("Přehled nalezených záznamů"));
    resize(480, 320);
    auto* v = new QVBoxLayout(this);
    grFounds = new QTableWidget(0, 3, this);
    grFounds->setObjectName(QStringLiteral("grFounds"));
    grFounds->setHorizontalHeaderLabels({S("Číslo objednávky"), S("Číslo KVK"), S("Číslo zákazníka")});
    grFounds->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grFounds->horizontalHeader()->setStretchLastSection(true);
    grFounds->verticalHeader()->setVisible(false);
    v->addWidget(grFounds, 1);
    btnBack = new QPushButton(QStringLiteral("Zpět"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(btnBack);
    v->addLayout(h);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
}

// Each row carries order number, plan number and customer number in the order of the headings. A
// shorter row leaves its remaining cells blank, since value() gives an invalid QVariant past the
// end. The table owns the items and deletes those they replace.
void TfrmOrderFounds::SetRows(const QList<QList<QVariant>>& rows)
{
    grFounds->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c)
            grFounds->setItem(r, c, new QTableWidgetItem(rows.at(r).value(c).toString()));
}

// ---------------------------------------------------------------------------
// orders

QColor TfmOrders::OrderStateColor(const QVariant& state)
{
    // Stays false for a null state, because toInt is then not called. Null and non-numeric states
    // thus both end in the same grey as an unknown code.
    bool ok = false;
    const int s = state.isNull() ? -1 : state.toInt(&ok);
    if (!ok)
        return QColor(192, 192, 192);
    switch (s) {
    // An invalid QColor, meaning that state 0 brings no colour of its own.
    case 0: return QColor();
    case 1: return QColor(255, 165, 0);
    case 2: return QColor(192, 220, 192);
    case 3: return QColor(0, 128, 0);
    case 4: return QColor(Qt::yellow);
    case 5: return QColor(Qt::white);
    default: return QColor(192, 192, 192);
    }
}

// Reduces a path to a file name of at most 40 characters, keeping a short extension so that the
// type stays recognisable. Backslashes are turned first because QFileInfo splits at them only on
// Windows.
QString TfmOrders::AttachmentName(const QString& path)
{
    QString name = QFileInfo(QString(path).replace(u'\\', u'/')).fileName();
    constexpr int width = 40;
    if (name.size() <= width)
        return name;
    const int dot = int(name.lastIndexOf(u'.'));
    // An extension counts when its dot is not the first character and it has at most 10 characters
    // with the dot. For a 50 character name ending in ".pdf" the dot is at 46, the extension has 4
    // characters, and the result is the first 36 characters plus ".pdf". A longer tail is treated
    // as plain text and cut at 40.
    const QString ext = dot > 0 && name.size() - dot <= 10 ? name.mid(dot) : QString();
    return name.left(width - int(ext.size())) + ext;
}

// Builds the widgets first and binds them to data afterwards. Without the data module it stops in
// between, leaving a window with buttons and hooks but no grid models; this is why the actions
// test FDm themselves.
TfmOrders::TfmOrders(TqorCustomer* customer, QWidget* parent) : QDialog(parent), FDm(dmCV), FCustomer(customer)
{
    setObjectName(QStringLiteral("fmOrders"));
    setWindowTitle(S("Objednávky"));
    resize(1200, 720);

    ShowMessage = [this](const QString& t) { QMessageBox::information(this, S("Objednávky"), t); };
    // Asks through the main module's own hook; a missing module or hook counts as a cancelled
    // question.
    InputQuery = [](const QString& caption, const QString& prompt, QString& text) {
        TMainDataModule* dm = MainDataModule;
        return dm && dm->InputQuery && dm->InputQuery(caption, prompt, text);
    };
    OpenFileName = [this] {
        return QFileDialog::getOpenFileName(this, S("Přidat přílohu"), QString(), S("PDF příloha (*.pdf)"));
    };
    SaveFileName = [this](const QString& proposed) {
        return QFileDialog::getSaveFileName(this, S("Stáhnout"), proposed, S("PDF příloha (*.pdf)"));
    };
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    TempFolder = [] { return QDir::tempPath(); };
    // Runs the address book modally and takes the result from the rows its two datasets stand on
    // afterwards. FSelectedAddressId serves just to tell whether something was chosen. A missing
    // department is reported as -1, and a statutory id that is not positive makes the whole pick
    // fail.
    PickAddress = [this](int& statutoryId, int& departmentId) {
        TAddressBook book(this);
        book.SetFormFlags(ffSelect);
        if (book.exec() != QDialog::Accepted || book.FSelectedAddressId < 0 || !FDm)
            return false;
        statutoryId = Field(FDm->tbAddressBookM, "address_id").toInt();
        departmentId = FDm->tbAddressBookD->Active() && FDm->tbAddressBookD->RecNo() >= 0
                           ? Field(FDm->tbAddressBookD, "address_id").toInt()
                           : -1;
        return statutoryId > 0;
    };
    RunKvk = [](TfrmKVK& w) { w.exec(); };
    RunFounds = [](TfrmOrderFounds& w) { w.exec(); };

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnOverviewDetail = new QPushButton(S("Přehled / Detail"), this);
    btnOverviewDetail->setObjectName(QStringLiteral("btnOverviewDetail"));
    top->addWidget(btnOverviewDetail);
    top->addStretch(1);
    root->addLayout(top);
    pcOrders = new QStackedWidget(this);
    pcOrders->setObjectName(QStringLiteral("pcOrders"));
    root->addWidget(pcOrders, 3);
    grOrders = new QTableView(pcOrders);
    grOrders->setObjectName(QStringLiteral("grOrders"));
    pcOrders->addWidget(grOrders);
    // Must run before the connections below, because it creates btnPickCustomer, and after
    // pcOrders exists, because the card is added there as the second page.
    BuildCard();

    pcOrderDetail = new QTabWidget(this);
    pcOrderDetail->setObjectName(QStringLiteral("pcOrderDetail"));
    root->addWidget(pcOrderDetail, 2);
    {
        auto* page = new QWidget(pcOrderDetail);
        page->setObjectName(QStringLiteral("tsItems"));
        auto* v = new QVBoxLayout(page);
        grItems = new QTableView(page);
        grItems->setObjectName(QStringLiteral("grItems"));
        v->addWidget(grItems, 1);
        btnAddItem = new QPushButton(S("Klikněte zde pro vložení další položky"), page);
        btnAddItem->setObjectName(QStringLiteral("btnAddItem"));
        btnAddItem->setFlat(true);
        v->addWidget(btnAddItem);
        pcOrderDetail->addTab(page, S("Položky"));
    }
    {
        auto* page = new QWidget(pcOrderDetail);
        page->setObjectName(QStringLiteral("tsFiles"));
        auto* v = new QVBoxLayout(page);
        grFiles = new QTableView(page);
        grFiles->setObjectName(QStringLiteral("grFiles"));
        v->addWidget(grFiles, 1);
        auto* h = new QHBoxLayout;
        btnFileUpload = new QPushButton(S("Nahrát"), page);
        btnFileUpload->setObjectName(QStringLiteral("btnFileUpload"));
        btnFileDownload = new QPushButton(S("Stáhnout"), page);
        btnFileDownload->setObjectName(QStringLiteral("btnFileDownload"));
        h->addWidget(btnFileUpload);
        h->addWidget(btnFileDownload);
        h->addStretch(1);
        v->addLayout(h);
        pcOrderDetail->addTab(page, S("Přílohy"));
    }
    auto* buttons = new QHBoxLayout;
    // Takes the member pointer by reference, so one call both creates the button and fills the
    // member that the connections below use.
    const auto button = [this, buttons](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(S(text), this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
    };
    button(btnAddAttachment, "btnAddAttachment", "Přidat přílohu");
    button(btnShowAttachment, "btnShowAttachment", "Zobrazit přílohu");
    button(btnSearchKL, "btnSearchKL", "Hledání dle KL");
    button(btnAutoKvk, "btnAutoKvk", "Založit KVK (auto)");
    buttons->addStretch(1);
    button(btnNewOrder, "btnNewOrder", "Nová objednávka");
    button(btnPrint, "btnPrint", "Tisk");
    button(btnBack, "btnBack", "Zpět");
    root->addLayout(buttons);

    connect(btnOverviewDetail, &QPushButton::clicked, this, &TfmOrders::ToggleView);
    connect(btnAddAttachment, &QPushButton::clicked, this, &TfmOrders::AddAttachment);
    connect(btnShowAttachment, &QPushButton::clicked, this, &TfmOrders::ShowAttachment);
    connect(btnSearchKL, &QPushButton::clicked, this, &TfmOrders::SearchByProtocol);
    connect(btnAutoKvk, &QPushButton::clicked, this, &TfmOrders::AutoKvk);
    connect(btnNewOrder, &QPushButton::clicked, this, &TfmOrders::NewOrder);
    connect(btnPrint, &QPushButton::clicked, this, &TfmOrders::Print);
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnAddItem, &QPushButton::clicked, this, &TfmOrders::AddItem);
    connect(btnFileUpload, &QPushButton::clicked, this, &TfmOrders::UploadAttachment);
    connect(btnFileDownload, &QPushButton::clicked, this, &TfmOrders::DownloadAttachment);
    connect(btnPickCustomer, &QPushButton::clicked, this, &TfmOrders::PickCustomer);

    if (!FDm)
        return;
    // Comes before the models and the signal connections, so the grids start on datasets already
    // bound to the customer.
    FDm->SetCustomer(customer);
    if (TMainDataModule* dm = MainDataModule) {
        // The lists of channels and item names are optional: without them the channel box starts
        // empty and the item editor offers no names, but both still accept typed text.
        if (const auto channels = dm->GetShowTypes(lngCZ, 13, 20, false))
            cbOrderChannel->addItems(*channels);
        if (const auto items = dm->GetShowTypes(lngCZ, 14, 60, false))
            FItemNames = *items;
    }
    // The state code goes into the item data and its text is what the user sees. LoadCard finds
    // the entry by that code, so the box must be filled before the first LoadCard.
    for (int r = 0; r < FDm->mdOrderStates->RecordCount(); ++r) {
        const int row = FDm->mdOrderStates->VisibleRowIndex(r);
        cbOrderState->addItem(FDm->mdOrderStates->RowValue(row, 1).toString(), FDm->mdOrderStates->RowValue(row, 0));
    }

    TdmCV* dm = FDm;
    // Reads a value of any displayed record without moving the current one; moving it while
    // painting would fire the signals that reload the card. VisibleRowIndex turns the displayed
    // position into the storage row, and a negative result yields a null value.
    const auto cell = [dm](int recNo, const char* field) {
        TqorDataSet* o = dm->tbCvOrder;
        const int row = o->VisibleRowIndex(recNo);
        return row >= 0 ? o->RowValue(row, o->FieldIndex(QLatin1String(field))) : QVariant();
    };
    // The order matters: the button delegate and a column width below address the plan number by
    // its position. The state column is computed by a function, which looks the code up in the
    // state table and shows nothing for a null state.
    QList<RCvColumn> cols{
        {QStringLiteral("order_id"), S("Číslo")},
        {QStringLiteral("customer_id"), QStringLiteral("Zak.")},
        {QStringLiteral("order_state_text"), QStringLiteral("Stav"), false,
         [dm, cell](int r) {
             const QVariant s = cell(r, "order_state");
             return s.isNull() ? QString()
                               : dm->mdOrderStates->Lookup(QStringLiteral("order_state"), {s.toInt()}, QStringLiteral("text"))
                                     .toString();
         }},
        {QStringLiteral("order_recieved_channel"), S("Přijetí")},
        {QStringLiteral("kvk_id"), S("KVK č.")},
        {QStringLiteral("order_number"), S("Obj. č.")},
        {QStringLiteral("order_created"), QStringLiteral("Vystaveno")},
        {QStringLiteral("order_recieved"), QStringLiteral("Přijato")},
        {QStringLiteral("dept_name"), S("Oddělení název")},
        {QStringLiteral("dept_street"), QStringLiteral("Ulice")},
        {QStringLiteral("dept_town"), S("Město")},
        {QStringLiteral("user_name"), S("Přijal")},
        {QStringLiteral("cust_name"), S("Název")},
        {QStringLiteral("cust_street"), QStringLiteral("Ulice")},
        {QStringLiteral("cust_town"), S("Město")},
    };
    auto* model = new TqorCvGridModel(FDm->tbCvOrder, cols, grOrders);
    model->RowColor = [cell](int recNo) { return OrderStateColor(cell(recNo, "order_state")); };
    grOrders->setSelectionBehavior(QAbstractItemView::SelectRows);
    grOrders->setSelectionMode(QAbstractItemView::SingleSelection);
    grOrders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grOrders->verticalHeader()->setVisible(false);
    grOrders->horizontalHeader()->setStretchLastSection(true);
    BindCvGrid(grOrders, model);
    // Column 4, counted from zero, is kvk_id: order, customer, state and channel take 0 to 3. A
    // column inserted before it would move the button to the wrong field. The click first makes
    // its row current, because OpenKvk works on the current order; if that fails, nothing opens.
    grOrders->setItemDelegateForColumn(4, new TButtonCellDelegate(
                                              [this](int row) {
                                                  if (FDm && FDm->tbCvOrder->SetRecNo(row))
                                                      OpenKvk();
                                              },
                                              grOrders));
    grOrders->setColumnWidth(4, 70);

    auto* items = new TqorCvGridModel(FDm->tbCvOrderItems,
                                      {{QStringLiteral("item_name"), S("název")}, {QStringLiteral("item_qty"), S("množství")}},
                                      grItems);
    // Items are edited directly in the grid, unlike orders and attachments, whose grids have their
    // edit triggers off. A failed write is reported through OnError.
    items->SetEditable(true);
    items->OnError = [this](const QString& t) { Message(S("Položku nelze uložit: ") + t); };
    grItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grItems->verticalHeader()->setVisible(false);
    grItems->horizontalHeader()->setStretchLastSection(true);
    BindCvGrid(grItems, items);
    grItems->setColumnWidth(0, 420);
    // The delegate gets the address of the member list, which lives as long as the window.
    grItems->setItemDelegateForColumn(0, new TItemNameDelegate(&FItemNames, grItems));

    auto* files = new TqorCvGridModel(FDm->tbCvOrderFiles,
                                      {{QStringLiteral("name"), S("Název přílohy")},
                                       {QStringLiteral("type"), QStringLiteral("Typ")},
                                       {QStringLiteral("content"), QStringLiteral("Obsah")}},
                                      grFiles);
    // Shows the size instead of the raw bytes: a null content is blank, an empty one "0 B", and
    // 2048 bytes read "2048 B".
    files->DisplayText = [](const QString& field, const QVariant& v) {
        if (field.compare(QLatin1String("content"), Qt::CaseInsensitive) == 0)
            return v.isNull() ? QString() : S("%1 B").arg(v.toByteArray().size());
        return v.toString();
    };
    grFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    grFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grFiles->verticalHeader()->setVisible(false);
    grFiles->horizontalHeader()->setStretchLastSection(true);
    BindCvGrid(grFiles, files);
    grFiles->setColumnWidth(0, 320);

    // The order dataset drives the card and most buttons, the attachment dataset the two buttons
    // that need a file. Both use the same pair of calls; reloading the card once more merely shows
    // the stored values again.
    for (TqorDataSet* ds : {FDm->tbCvOrder, FDm->tbCvOrderFiles}) {
        connect(ds, &TqorDataSet::CurrentChanged, this, [this] {
            LoadCard();
            UpdateButtons();
        });
        connect(ds, &TqorDataSet::DataReset, this, [this] {
            LoadCard();
            UpdateButtons();
        });
    }
    // The binding to the customer happened before the signals were connected, so the first fill
    // has to be done by hand.
    LoadCard();
    UpdateButtons();
}

TfmOrders::~TfmOrders() = default;

void TfmOrders::Message(const QString& text)
{
    if (ShowMessage)
        ShowMessage(text);
}

// Gives 0 when there is no module, no current row or a null number. The actions treat anything not
// above zero as "no order" and do nothing.
int TfmOrders::CurrentOrderId() const
{
    const QVariant v = FDm ? Field(FDm->tbCvOrder, "order_id") : QVariant();
    return v.isNull() ? 0 : v.toInt();
}

// Builds the card and enters each editor with its field name in FCardFields, the list LoadCard
// fills from. An editor missing there would write its value but not show the stored one. The
// handlers connected here write through StoreField unless FLoading is set.
void TfmOrders::BuildCard()
{
    pnlOrderCard = new QWidget(pcOrders);
    pnlOrderCard->setObjectName(QStringLiteral("pnlOrderCard"));
    pcOrders->addWidget(pnlOrderCard);
    auto* g = new QGridLayout(pnlOrderCard);
    const auto edit = [this](QLineEdit*& e, const char* name, const char* field, int width) {
        e = new QLineEdit(pnlOrderCard);
        e->setObjectName(QLatin1String(name));
        // The limit stops typing at the given width, so an overlong text does not get as far as
        // the post.
        e->setMaxLength(width);
        FCardFields.append({e, QLatin1String(field)});
        const QString f = QLatin1String(field);
        QLineEdit* editor = e;
        // The field name and the editor pointer are captured by value, because the arguments of
        // this lambda are gone by the time the signal arrives.
        connect(e, &QLineEdit::editingFinished, this, [this, editor, f] {
            // editingFinished also comes when the user merely passes through a field. isModified
            // is true only after typing, since setText clears it, so untouched fields cause no
            // database write.
            if (!FLoading && editor->isModified())
                StoreField(f, editor->text());
            // Enter is followed by a second signal when the focus leaves; clearing the mark keeps
            // the same text from being stored twice.
            editor->setModified(false);
        });
        return e;
    };
    const auto label = [this](const char* text) { return new QLabel(S(text), pnlOrderCard); };
    g->addWidget(label("Číslo"), 0, 0);
    g->addWidget(edit(edOrderNumber, "edOrderNumber", "order_number", 20), 0, 1);
    g->addWidget(label("Stav"), 0, 2);
    cbOrderState = new QComboBox(pnlOrderCard);
    cbOrderState->setObjectName(QStringLiteral("cbOrderState"));
    FCardFields.append({cbOrderState, QStringLiteral("order_state")});
    g->addWidget(cbOrderState, 0, 3);
    g->addWidget(label("Vytvořeno"), 1, 0);
    deOrderCreated = new QDateEdit(pnlOrderCard);
    deOrderCreated->setObjectName(QStringLiteral("deOrderCreated"));
    g->addWidget(deOrderCreated, 1, 1);
    g->addWidget(label("Přijato"), 1, 2);
    deOrderRecieved = new QDateEdit(pnlOrderCard);
    deOrderRecieved->setObjectName(QStringLiteral("deOrderRecieved"));
    g->addWidget(deOrderRecieved, 1, 3);
    for (auto [de, field] : {std::pair{deOrderCreated, "order_created"}, std::pair{deOrderRecieved, "order_recieved"}}) {
        de->setCalendarPopup(true);
        de->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        // A date editor cannot be empty, so its minimum date stands for "no date" and is shown as
        // this text. It has to be a blank, because an empty special text switches the feature off
        // in Qt.
        de->setSpecialValueText(QStringLiteral(" "));
        de->setMinimumDate(QDate(1900, 1, 1));
        FCardFields.append({de, QLatin1String(field)});
        const QString f = QLatin1String(field);
        QDateEdit* editor = de;
        // The minimum date is turned back into null: 01.01.1900 on the card clears the field,
        // while 02.01.1900 is stored as a date. LoadCard does the reverse for null values.
        connect(de, &QDateEdit::dateChanged, this, [this, editor, f](const QDate& d) {
            if (!FLoading)
                StoreField(f, d == editor->minimumDate() ? QVariant() : QVariant(d));
        });
    }
    g->addWidget(label("Přijetí"), 2, 0);
    cbOrderChannel = new QComboBox(pnlOrderCard);
    cbOrderChannel->setObjectName(QStringLiteral("cbOrderChannel"));
    // Must come before the line edit is used below: a box that is not editable has none, and
    // lineEdit() would return null.
    cbOrderChannel->setEditable(true);
    // Typed channels go to the order but are not added to the list of choices.
    cbOrderChannel->setInsertPolicy(QComboBox::NoInsert);
    cbOrderChannel->lineEdit()->setMaxLength(20);
    FCardFields.append({cbOrderChannel, QStringLiteral("order_recieved_channel")});
    g->addWidget(cbOrderChannel, 2, 1);
    g->addWidget(label("Zadal"), 2, 2);
    g->addWidget(edit(edUserName, "edUserName", "user_name", 30), 2, 3);

    g->addWidget(label("Název"), 3, 0);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(edit(edCustName, "edCustName", "cust_name", 80), 1);
    btnPickCustomer = new QPushButton(QStringLiteral("..."), pnlOrderCard);
    btnPickCustomer->setObjectName(QStringLiteral("btnPickCustomer"));
    btnPickCustomer->setToolTip(S("Vybrat zákazníka"));
    nameRow->addWidget(btnPickCustomer);
    g->addLayout(nameRow, 3, 1, 1, 3);
    g->addWidget(label("Ulice"), 4, 0);
    g->addWidget(edit(edCustStreet, "edCustStreet", "cust_street", 80), 4, 1);
    g->addWidget(label("Město"), 4, 2);
    g->addWidget(edit(edCustTown, "edCustTown", "cust_town", 80), 4, 3);
    g->addWidget(label("PSČ"), 5, 0);
    g->addWidget(edit(edCustPostcode, "edCustPostcode", "cust_postcode", 6), 5, 1);
    g->addWidget(label("Oddělení"), 6, 0);
    g->addWidget(edit(edDeptName, "edDeptName", "dept_name", 80), 6, 1, 1, 3);
    g->addWidget(label("Ulice"), 7, 0);
    g->addWidget(edit(edDeptStreet, "edDeptStreet", "dept_street", 80), 7, 1);
    g->addWidget(label("Město"), 7, 2);
    g->addWidget(edit(edDeptTown, "edDeptTown", "dept_town", 80), 7, 3);
    g->addWidget(label("PSČ"), 8, 0);
    g->addWidget(edit(edDeptPostcode, "edDeptPostcode", "dept_postcode", 80), 8, 1);
    g->addWidget(label("Poznámka"), 9, 0, Qt::AlignTop);
    mOrderNote = new QPlainTextEdit(pnlOrderCard);
    mOrderNote->setObjectName(QStringLiteral("mOrderNote"));
    mOrderNote->setFixedHeight(mOrderNote->fontMetrics().lineSpacing() * 3 + 12);
    FCardFields.append({mOrderNote, QStringLiteral("order_note")});
    g->addWidget(mOrderNote, 9, 1, 1, 3);
    g->setRowStretch(10, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // activated comes from a choice by the user, not from setCurrentIndex. The stored value is the
    // code in the item data, not the text shown.
    connect(cbOrderState, &QComboBox::activated, this, [this](int i) {
        if (!FLoading)
            StoreField(QStringLiteral("order_state"), cbOrderState->itemData(i));
    });
    // Used for both ways of entering a channel, picking from the list and typing, because a typed
    // text need not match an entry.
    const auto storeChannel = [this] {
        if (!FLoading)
            StoreField(QStringLiteral("order_recieved_channel"), cbOrderChannel->currentText());
    };
    connect(cbOrderChannel, &QComboBox::activated, this, storeChannel);
    connect(cbOrderChannel->lineEdit(), &QLineEdit::editingFinished, this, storeChannel);
    // The note is stored when the user leaves it.
    mOrderNote->installEventFilter(this);
    // Marks the note as changed by the user; text set by LoadCard does not count. Storing at every
    // keystroke would post the order for each letter.
    connect(mOrderNote, &QPlainTextEdit::textChanged, this, [this] {
        if (!FLoading)
            FNoteDirty = true;
    });
}

// The event is passed on after the note is stored, so that the editor still handles its loss of
// focus normally.
bool TfmOrders::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mOrderNote && event->type() == QEvent::FocusOut)
        StoreNote();
    return QDialog::eventFilter(watched, event);
}

void TfmOrders::StoreNote()
{
    if (!FNoteDirty)
        return;
    // Cleared before the write, because storing may show a message that moves the focus and calls
    // this again; the second call then finds nothing to do.
    FNoteDirty = false;
    StoreField(QStringLiteral("order_note"), mOrderNote->toPlainText());
}

// Closing by key or code need not take the focus from the note first, so a pending note is stored
// here before the dialog ends.
void TfmOrders::done(int r)
{
    StoreNote();
    QDialog::done(r);
}

// Fills the editors from the current order, or empties and disables them when there is none. It
// does nothing while the dataset is being edited or appended to, so signals raised in the middle
// of a change do not reset the card to half-written values.
void TfmOrders::LoadCard()
{
    if (!FDm || FDm->tbCvOrder->State() != dsBrowse)
        return;
    FLoading = true;
    // A pending mark belongs to the text shown until now; kept, it would cause the note of the
    // newly loaded row to be written without an edit.
    FNoteDirty = false;
    const bool any = FDm->tbCvOrder->Active() && FDm->tbCvOrder->RecNo() >= 0;
    for (const auto& [w, field] : FCardFields) {
        const TqorDataField f = any ? FDm->tbCvOrder->FindField(field) : TqorDataField();
        const QVariant v = f.IsValid() ? f.Value() : QVariant();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(v.toString());
        else if (auto* de = qobject_cast<QDateEdit*>(w))
            de->setDate(v.isNull() ? de->minimumDate() : v.toDate());
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            // Setting the text again would throw away the cursor position and the undo history, so
            // an unchanged note is left alone.
            if (m->toPlainText() != v.toString())
                m->setPlainText(v.toString());
        } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
            // An editable box shows the stored text even if it is not in its list. The state box
            // is searched by code; a null or unknown code gives -1 and shows no choice.
            if (cb->isEditable())
                cb->setCurrentText(v.toString());
            else
                cb->setCurrentIndex(v.isNull() ? -1 : cb->findData(v.toInt()));
        }
    }
    pnlOrderCard->setEnabled(any);
    FLoading = false;
}

// Writes one field of the current order as a complete edit and post, so no edit stays open between
// two editors. Without a current row the value is dropped.
void TfmOrders::StoreField(const QString& field, const QVariant& value)
{
    if (!FDm || FDm->tbCvOrder->RecNo() < 0)
        return;
    TqorDataSet* o = FDm->tbCvOrder;
    try {
        o->Edit();
        o->FieldByName(field).SetValue(value);
        o->Post();
    } catch (const EqorError& e) {
        // Cancel must come before LoadCard, which refuses to work until the dataset is back in
        // browse state. The card then shows the stored values again instead of the rejected one.
        o->Cancel();
        Message(S("Objednávku nelze uložit: ") + e.Message());
        LoadCard();
    }
}

void TfmOrders::UpdateButtons()
{
    const bool order = CurrentOrderId() > 0;
    // Showing and downloading need an order with at least one attachment; adding and printing need
    // just the order.
    const bool files = order && FDm && FDm->tbCvOrderFiles->Active() && FDm->tbCvOrderFiles->RecordCount() > 0;
    btnShowAttachment->setEnabled(files);
    btnFileDownload->setEnabled(files);
    for (QWidget* w : std::initializer_list<QWidget*>{btnAddAttachment, btnFileUpload, btnAddItem, btnPrint})
        w->setEnabled(order);
}

void TfmOrders::ToggleView()
{
    pcOrders->setCurrentWidget(pcOrders->currentWidget() == grOrders ? pnlOrderCard : static_cast<QWidget*>(grOrders));
}

// Creates an order with the next free number, makes it current and goes on to choosing the
// customer. If that choice is cancelled, the order stays, without a customer.
void TfmOrders::NewOrder()
{
    if (!FDm)
        return;
    pcOrders->setCurrentWidget(pnlOrderCard);
    TqorDataSet* o = FDm->tbCvOrder;
    TMainDataModule* main = MainDataModule;
    const QString user = main ? main->ActualUser.FullName.left(30) : QString();
    RCvNumberedInsert step;
    step.What = S("Nová objednávka");
    // MAX over an empty table returns one row holding NULL, which converts to 0, so the first
    // order gets 1; with 41 as the highest number the next is 42.
    step.Next = [](QSqlDatabase db) {
        QSqlQuery q(db);
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT MAX(order_id) FROM cv_order"), {});
        return QString::number((q.next() ? q.value(0).toInt() : 0) + 1);
    };
    // Captures by reference, which holds because the step is used up within this method while the
    // dataset pointer and the user name still exist. The number arrives as text and is turned back
    // into an integer for the key.
    step.Insert = [&](QSqlDatabase, const QString& number) {
        o->Append();
        o->FieldByName(QStringLiteral("order_id")).SetAsInteger(number.toInt());
        o->FieldByName(QStringLiteral("order_state")).SetAsInteger(0);
        o->FieldByName(QStringLiteral("order_recieved")).SetValue(QDate::currentDate());
        o->FieldByName(QStringLiteral("user_name")).SetAsString(user);
        o->Post();
    };
    // Takes back the appended row if its post fails, so the dataset is not left in insert state.
    step.Undo = [o] { o->Cancel(); };
    // Tells whether a row with this number is already in the table, so that a number clash can be
    // told from another failure.
    step.Exists = [](QSqlDatabase db, const QString& number) {
        QSqlQuery q(db);
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT COUNT(*) FROM cv_order WHERE order_id = :n"),
                               TqorParams{{QStringLiteral("n"), number.toInt()}});
        return q.next() && q.value(0).toInt() > 0;
    };
    try {
        const QString number = CvInsertNumbered(QSqlDatabase::database(FDm->ConnectionName(), false), step);
        // PickCustomer works on the current row, so the new order has to be the current one before
        // it is called.
        o->Locate(QStringLiteral("order_id"), number.toInt());
    } catch (const EqorError& e) {
        // Brings the list back to what the database holds, and the return keeps PickCustomer from
        // changing whichever order is current now.
        o->Refresh();
        Message(S("Objednávku nelze založit: ") + e.Message());
        return;
    }
    PickCustomer();
}

// Copies the chosen addresses into the order as text beside their ids, so the order holds its own
// copy of name, street, town and postcode. Nothing is written when the choice is cancelled or the
// statutory address is not found.
void TfmOrders::PickCustomer()
{
    if (!FDm || CurrentOrderId() <= 0 || !PickAddress)
        return;
    int statutory = -1, department = -1;
    // Remembered before the address book opens, for the check after it.
    const int orderId = CurrentOrderId();
    if (!PickAddress(statutory, department))
        return;
    const QSqlDatabase db = QSqlDatabase::database(FDm->ConnectionName(), false);
    // Loads an address as a map from field name to value, with names in lower case so that the
    // lookups below do not depend on how the database spells them. An id of zero or less, or one
    // not found, gives an empty map.
    const auto row = [&db](int id) {
        QVariantMap m;
        if (id <= 0)
            return m;
        QSqlQuery q(db);
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT * FROM AddressBook WHERE address_id = :a"),
                               TqorParams{{QStringLiteral("a"), id}});
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                m.insert(q.record().fieldName(i).toLower(), q.value(i));
        return m;
    };
    const QVariantMap s = row(statutory);
    const QVariantMap d = row(department);
    if (s.isEmpty())
        return;
    TqorDataSet* o = FDm->tbCvOrder;
    // The picker may have moved the list: the order being picked for.
    if (CurrentOrderId() != orderId)
        o->Locate(QStringLiteral("order_id"), orderId);
    try {
        o->Edit();
        const auto set = [o](const char* f, const QVariant& v) { o->FieldByName(QLatin1String(f)).SetValue(v); };
        set("customer_id", s.value(QStringLiteral("customer_id")));
        set("cust_address_id", s.value(QStringLiteral("address_id")));
        set("cust_name", s.value(QStringLiteral("name")));
        set("cust_street", s.value(QStringLiteral("street")));
        set("cust_town", s.value(QStringLiteral("town")));
        set("cust_postcode", s.value(QStringLiteral("postcode")));
        // The department's customer number takes precedence over that of the statutory address
        // when it is set. With 12 for the statutory address and 15 for the department the order
        // gets 15; a null or 0 leaves 12.
        if (!d.isEmpty()) {
            const QVariant c = d.value(QStringLiteral("customer_id"));
            if (!c.isNull() && c.toInt() != 0)
                set("customer_id", c);
        }
        // Without a department the previous one's address goes too.
        set("dept_address_id", d.value(QStringLiteral("address_id")));
        set("dept_name", d.value(QStringLiteral("deparment")));
        set("dept_street", d.value(QStringLiteral("street")));
        set("dept_town", d.value(QStringLiteral("town")));
        set("dept_postcode", d.value(QStringLiteral("postcode")));
        o->Post();
    } catch (const EqorError& e) {
        o->Cancel();
        Message(S("Odběratele nelze k objednávce uložit: ") + e.Message());
    }
    // Runs after success and failure alike; the dataset is in browse state by then, so the card
    // shows what the order really holds.
    LoadCard();
}

// Lets the user choose a file and reads it whole into memory. Returns false silently when the
// choice is cancelled or the path does not exist, and with a message when reading fails; content
// and name are meant for use only after true.
bool TfmOrders::ReadAttachment(QByteArray& content, QString& name)
{
    const QString path = OpenFileName ? OpenFileName() : QString();
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QFile f(path);
    // A folder passes the existence test above, so it is caught here with a message of its own.
    if (!QFileInfo(path).isFile()) {
        Message(S("Přílohu \"%1\" nelze načíst: není to soubor").arg(path));
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        Message(S("Přílohu \"%1\" nelze načíst: %2").arg(path, f.errorString()));
        return false;
    }
    content = f.readAll();
    // readAll has no failure result and returns what it got so far. Without this test a file cut
    // short by a read error would be stored as if complete.
    if (f.error() != QFileDevice::NoError) {
        Message(S("Přílohu \"%1\" nelze načíst: %2").arg(path, f.errorString()));
        return false;
    }
    name = AttachmentName(path);
    return true;
}

// Writes name and content into a new row or over the current attachment. With no current
// attachment a row is appended even when newRow is false. Callers must have checked the module and
// the order, as neither is tested here.
void TfmOrders::StoreAttachment(bool newRow, const QByteArray& content, const QString& name)
{
    TqorDataSet* files = FDm->tbCvOrderFiles;
    const int orderId = CurrentOrderId();
    try {
        if (newRow || files->RecNo() < 0) {
            files->Append();
            // An appended row has to carry its order's number to belong to it; an edited row
            // already has one.
            files->FieldByName(QStringLiteral("order_id")).SetAsInteger(orderId);
        } else {
            files->Edit();
        }
        files->FieldByName(QStringLiteral("name")).SetAsString(name);
        files->FieldByName(QStringLiteral("content")).SetValue(content);
        files->Post();
    } catch (const EqorError& e) {
        files->Cancel();
        Message(S("Přílohu nelze uložit: ") + e.Message());
    }
    // The first attachment of an order enables showing and downloading.
    UpdateButtons();
}

void TfmOrders::AddAttachment()
{
    if (!FDm || CurrentOrderId() <= 0)
        return;
    QByteArray content;
    QString name;
    // Every file added is a row of its own: no earlier attachment is replaced.
    if (ReadAttachment(content, name))
        StoreAttachment(true, content, name);
}

// Replaces name and content of the current attachment, in contrast to AddAttachment; when the
// order has none, the file becomes its first.
void TfmOrders::UploadAttachment()
{
    if (!FDm || CurrentOrderId() <= 0)
        return;
    QByteArray content;
    QString name;
    if (ReadAttachment(content, name))
        StoreAttachment(false, content, name);
}

void TfmOrders::DownloadAttachment()
{
    if (!FDm || FDm->tbCvOrderFiles->RecNo() < 0)
        return;
    TqorDataSet* files = FDm->tbCvOrderFiles;
    // A stored name proposes a file in the dialog's folder, never a folder of its own.
    const QString proposed = QFileInfo(files->FieldByName(QStringLiteral("name")).AsString().replace(u'\\', u'/')).fileName();
    const QString path = SaveFileName ? SaveFileName(proposed) : QString();
    if (path.isEmpty())
        return;
    QFile f(path);
    const QByteArray content = files->FieldByName(QStringLiteral("content")).AsBytes();
    // A short write counts as a failure, and flush pushes the buffered bytes out, so that an error
    // such as a full disk appears here, while it can still be reported, and not on closing.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush()) {
        Message(S("Přílohu nelze uložit do \"%1\": %2").arg(path, f.errorString()));
        f.remove();
    }
}

// Opens the first attachment in display order, whichever row is selected in the grid, by writing
// it to a temporary file and handing that to the system's viewer.
void TfmOrders::ShowAttachment()
{
    const QString failure = S("Přílohu nelze zobrazit. ");
    if (!FDm || CurrentOrderId() <= 0 || !FDm->tbCvOrderFiles->Active() || FDm->tbCvOrderFiles->RecordCount() == 0) {
        Message(failure);
        return;
    }
    TqorDataSet* files = FDm->tbCvOrderFiles;
    const int row = files->VisibleRowIndex(0);
    // Reads the content by row, leaving the current attachment where it is.
    const QByteArray content = files->RowValue(row, files->FieldIndex(QStringLiteral("content"))).toByteArray();
    if (content.isEmpty()) {
        Message(failure);
        return;
    }
    // A file of its own each time, removed when the program ends.
    auto* tmp = new QTemporaryFile(QDir(TempFolder ? TempFolder() : QDir::tempPath()).filePath(QStringLiteral("qor_order_XXXXXX.pdf")),
                                   ShownAttachments());
    // open() creates the file under a unique name from the pattern. If anything fails, deleting
    // the object also removes the partly written file.
    if (!tmp->open() || tmp->write(content) != content.size() || !tmp->flush()) {
        delete tmp;
        Message(failure);
        return;
    }
    // Closing releases the file so that the viewer can open it, but does not delete it:
    // QTemporaryFile removes it when the object is destroyed, and its holder lives as long as the
    // application.
    tmp->close();
    if (!OpenUrl || !OpenUrl(QUrl::fromLocalFile(tmp->fileName())))
        Message(failure);
}

// Finds the plans that contain a calibration protocol and lists them with order and customer. The
// entered number is trimmed and must then match exactly.
void TfmOrders::SearchByProtocol()
{
    if (!FDm)
        return;
    QString number = QStringLiteral("KL-");
    if (!InputQuery || !InputQuery(S("Hledání objednávky a KVK setu dle KL"), S("Číslo:"), number))
        return;
    QList<QList<QVariant>> rows;
    try {
        QSqlQuery q(QSqlDatabase::database(FDm->ConnectionName(), false));
        // Goes from the protocol link to the set, matched on object number and set number
        // together, and from the set to its plan. Because the sets stand in an IN subquery and not
        // in a join, a plan with three matching sets is listed once, not three times.
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT k.order_id, k.kvk_id, k.customer_id FROM cv_kvk k WHERE k.kvk_id IN "
                                              "(SELECT s.kvk_id FROM cv_set s JOIN cv_protocol_link l ON "
                                              "l.object_number = s.object_number AND l.cv_set_id = s.cv_set_id "
                                              "WHERE l.protocol_number = :p) ORDER BY k.kvk_id"),
                               TqorParams{{QStringLiteral("p"), number.trimmed()}});
        // The column order of the query is the one SetRows expects: order, plan, customer.
        while (q.next())
            rows.append({q.value(0), q.value(1), q.value(2)});
    } catch (const EqorError& e) {
        Message(e.Message());
        return;
    }
    if (rows.isEmpty()) {
        Message(S("Kalibrační list není přiřazen k KVK "));
        return;
    }
    TfrmOrderFounds w(this);
    w.SetRows(rows);
    if (RunFounds)
        RunFounds(w);
}

// Opens the plan window for the current order. If the order has no plan and the user declines to
// make one, SetOrderId returns false and the window is not shown.
void TfmOrders::OpenKvk()
{
    const int orderId = CurrentOrderId();
    if (!FDm || orderId <= 0)
        return;
    const QDateTime created = Field(FDm->tbCvOrder, "order_created").toDateTime();
    {
        // The inner block destroys the window before the Locate below. While open, it links the
        // order dataset to the plans and may move it; the order is looked up again after the
        // window is gone.
        TfrmKVK w(FCustomer, this);
        if (w.SetOrderId(orderId, created, false) && RunKvk)
            RunKvk(w);
    }
    FDm->tbCvOrder->Locate(QStringLiteral("order_id"), orderId);
}

// Makes the missing plans from the current order down to the end of the list, without questions.
// Orders above the current one are left out: starting at record 3 of 6, counted from zero, it
// looks at 3, 4 and 5.
void TfmOrders::AutoKvk()
{
    if (!FDm || CurrentOrderId() <= 0)
        return;
    TqorDataSet* o = FDm->tbCvOrder;
    const int start = CurrentOrderId();
    // Collected in full before the first plan is made, because the second loop moves the current
    // row and a plan made there can change the very rows being read.
    QList<std::pair<int, QDateTime>> todo;
    for (int r = o->RecNo(); r < o->RecordCount(); ++r) {
        const int row = o->VisibleRowIndex(r);
        const QVariant kvk = o->RowValue(row, o->FieldIndex(QStringLiteral("kvk_id")));
        // Null and 0 both mean that the order has no plan; orders with one are skipped, so a
        // repeated run passes over them.
        if (kvk.isNull() || kvk.toInt() == 0)
            todo.append({o->RowValue(row, o->FieldIndex(QStringLiteral("order_id"))).toInt(),
                         o->RowValue(row, o->FieldIndex(QStringLiteral("order_created"))).toDateTime()});
    }
    {
        // One window serves all orders and is not shown; it is used here just for its plan logic
        // and is gone before the starting order is looked up again.
        TfrmKVK w(FCustomer, this);
        for (const auto& [id, created] : todo) {
            o->Locate(QStringLiteral("order_id"), id);
            w.SetOrderId(id, created, true);
        }
    }
    o->Locate(QStringLiteral("order_id"), start);
}

// Adds an item with quantity 1 to the current order and opens its name for editing at once.
void TfmOrders::AddItem()
{
    const int orderId = CurrentOrderId();
    if (!FDm || orderId <= 0)
        return;
    TqorDataSet* items = FDm->tbCvOrderItems;
    try {
        QSqlQuery q(QSqlDatabase::database(FDm->ConnectionName(), false));
        TqorDataSet::ExecQuery(q, QStringLiteral("SELECT MAX(item_id) FROM cv_order_items WHERE order_id = :o"),
                               TqorParams{{QStringLiteral("o"), orderId}});
        // Items are numbered within their order: after 1, 2 and 3 comes 4, and an order without
        // items starts at 1, since the NULL from MAX converts to 0.
        const int next = (q.next() ? q.value(0).toInt() : 0) + 1;
        items->Append();
        items->FieldByName(QStringLiteral("order_id")).SetAsInteger(orderId);
        items->FieldByName(QStringLiteral("item_id")).SetAsInteger(next);
        items->FieldByName(QStringLiteral("item_qty")).SetAsInteger(1);
        items->Post();
        // The row must be posted and current first, because its record number gives the grid row.
        // Column 0 is the item name, so the list of names is the first thing the user gets.
        grItems->setCurrentIndex(grItems->model()->index(items->RecNo(), 0));
        grItems->edit(grItems->currentIndex());
    } catch (const EqorError& e) {
        items->Cancel();
        Message(S("Položku nelze přidat: ") + e.Message());
    }
}

// Loads and prepares the template anew for each print, as the report object belongs to the data
// module and may hold another report. An EqorError from loading, preparing or showing ends in one
// message.
void TfmOrders::Print()
{
    if (!FDm || CurrentOrderId() <= 0)
        return;
    TqorReport& report = FDm->frxReport1;
    try {
        report.LoadTemplate(QStringLiteral("repQOROrder_10"));
        report.PrepareReport();
        if (ShowReport)
            ShowReport();
        else
            report.ShowPreparedReport(this);
    } catch (const EqorError& e) {
        Message(S("Objednávku nelze vytisknout: ") + e.Message());
    }
}
TdmCV* TfmOrders::Dm() const { return FDm; }
