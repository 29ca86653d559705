/*
 * Three small dialogs that each let the user pick one thing: an XML template, an alarm text or a
 * kind of test message. The caller runs the dialog and then takes the choice from it:
 * FSelectedTemplate, FocusedText() or iUserChoice. The template picker shows nothing until
 * Initialize has given it a customer and a kind; the other two fill themselves while being
 * constructed.
 */
#include "comm/editors/fm_hw_pickers.h"

#include "comm/editors/u_hw_common.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_template.h"
#include "views/adapters/u_qor_cx_data_source.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The stretch comes first and takes the spare width, which pushes the buttons to the right edge in
// the order given.
QHBoxLayout* ButtonRow(QVBoxLayout* main, std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* b : buttons)
        row->addWidget(b);
    main->addLayout(row);
    return row;
}

// The minimum width keeps short captions such as "OK" as wide as their neighbours.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(90);
    return b;
}

}  // namespace

// ---------------------------------------------------------------------------
TfmXmlTemplate::TfmXmlTemplate(QWidget* parent) : QDialog(parent)
{
    // Only the empty grid is built here; its data source comes with Initialize. Accepting before
    // that leaves the template null.
    setObjectName(QStringLiteral("fmXmlTemplate"));
    setWindowTitle(QStringLiteral("Vyberte předlohu"));
    resize(560, 360);
    auto* l = new QVBoxLayout(this);
    cxGrid = new QTableView(this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid->verticalHeader()->hide();
    cxGrid->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(cxGrid);
    btnOK = Button(this, "btnOK", QStringLiteral("OK"));
    btnBack = Button(this, "btnBack", QStringLiteral("Zpět"));
    ButtonRow(l, {btnOK, btnBack});
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // The row has to be read before accept(), which ends in done(): that takes the model off
        // the grid, and the current index is lost with it.
        const QModelIndex i = cxGrid->currentIndex();
        FSelectedTemplate = FDataSource && i.isValid() ? FDataSource->Item(i.row()) : nullptr;
        accept();
    });
    connect(btnBack, &QPushButton::clicked, this, [this] {
        FSelectedTemplate = nullptr;
        reject();
    });
    // Goes through the button's click, so a double-click stores the choice in the same handler
    // before closing.
    connect(cxGrid, &QTableView::doubleClicked, btnOK, &QPushButton::click);
}

// FDataSource is a member and is destroyed before the base class deletes the grid, so the grid is
// detached first.
TfmXmlTemplate::~TfmXmlTemplate()
{
    cxGrid->setModel(nullptr);
}

// May be called again for another customer or kind. The grid lets go of the old source before that
// is destroyed; with a null customer the grid then stays empty.
void TfmXmlTemplate::Initialize(const TqorCustomer* aCustomer, const QString& XmlType)
{
    cxGrid->setModel(nullptr);
    FDataSource.reset();
    if (!aCustomer)
        return;
    // "ID", "Typ" (the type name), "Klíč" and "T" (the kind).
    FDataSource = std::make_unique<TcxDataSource_XmlTemplates>(nullptr, TcxList<TqorXmlTemplate>::Of(&aCustomer->XmlTemplates),
                                                               XmlType);
    FDataSource->SetColumns({{QString(), 0, QStringLiteral("ID")},
                             {QString(), 1, QStringLiteral("Typ")},
                             {QString(), 2, QStringLiteral("Klíč")},
                             {QString(), 6, QStringLiteral("T")}});
    cxGrid->setModel(FDataSource.get());
    // The widths are set after the model, because the header has no columns to resize before it.
    cxGrid->setColumnWidth(0, 50);
    cxGrid->setColumnWidth(1, 140);
    cxGrid->setColumnWidth(2, 240);
    // The first row is preselected, so pressing OK at once takes it. An empty list has no row to
    // select.
    if (FDataSource->GetRecordCount() > 0)
        cxGrid->setCurrentIndex(FDataSource->index(0, 0));
}

// Accepting and rejecting both end here. Only the grid's link is cut; FDataSource itself lives on
// until the next Initialize or the destructor.
void TfmXmlTemplate::done(int r)
{
    // The grid lets go of its source when the window closes.
    cxGrid->setModel(nullptr);
    QDialog::done(r);
}

// ---------------------------------------------------------------------------
TfrmAlarmText::TfrmAlarmText(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAlarmText"));
    setWindowTitle(QStringLiteral("Alarmové a havarijní texty"));
    resize(480, 360);
    auto* l = new QVBoxLayout(this);
    cxGrid = new QTableWidget(0, 1, this);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    cxGrid->setHorizontalHeaderLabels({QStringLiteral("Text")});
    cxGrid->horizontalHeader()->setStretchLastSection(true);
    cxGrid->verticalHeader()->hide();
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->addWidget(cxGrid);
    btnOK = Button(this, "btnOK", QStringLiteral("OK"));
    btnBack = Button(this, "btnBack", QStringLiteral("Zpět"));
    ButtonRow(l, {btnOK, btnBack});
    // Without a data module or a list of texts the grid stays empty; OK then has nothing to
    // accept, and the back button still closes the window.
    if (MainDataModule) {
        if (const std::unique_ptr<QStringList> texts = MainDataModule->GetShowTypes(lngCZ, 8, 255, false)) {
            // The rows must exist before they are filled, because the table does not take an item
            // for a row outside its range. It owns the items it is given; the list of texts is
            // freed at the end of the block.
            cxGrid->setRowCount(int(texts->size()));
            for (int i = 0; i < texts->size(); ++i)
                cxGrid->setItem(i, 0, new QTableWidgetItem(texts->at(i)));
        }
    }
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // Only a chosen text closes the window.
        if (cxGrid->currentRow() >= 0 && cxGrid->currentItem())
            accept();
    });
    connect(btnBack, &QPushButton::clicked, this, &QDialog::reject);
}

// Tells which row is current and not how the window was closed, so the caller has to check the
// dialog's result first. Empty when no row is current.
QString TfrmAlarmText::FocusedText() const
{
    const QTableWidgetItem* i = cxGrid->currentRow() >= 0 ? cxGrid->item(cxGrid->currentRow(), 0) : nullptr;
    return i ? i->text() : QString();
}

// ---------------------------------------------------------------------------
TfrmAlarmTypeChoose::TfrmAlarmTypeChoose(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAlarmTypeChoose"));
    setWindowTitle(QStringLiteral("Vyberte typ testovací zprávy"));
    auto* l = new QVBoxLayout(this);
    auto* box = new QGroupBox(QStringLiteral(" Typ zprávy "), this);
    box->setObjectName(QStringLiteral("rgTyp"));
    auto* bl = new QVBoxLayout(box);
    // The group, not the box around the buttons, makes them exclusive and holds their ids.
    rgType = new QButtonGroup(this);
    const char* const items[] = {"Email", "Email zkrácení (formát SMS)", "GSM - SMS"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(items[i]), box);
        r->setObjectName(QStringLiteral("rbType%1").arg(i));
        // The position in items becomes the id and later iUserChoice, so reordering the captions
        // changes what callers receive: "GSM - SMS" is 2.
        rgType->addButton(r, i);
        bl->addWidget(r);
    }
    // One button is checked from the start and an exclusive group keeps it so; checkedId therefore
    // gives 0 to 2, and -1 is left to mean that the user went back.
    rgType->button(0)->setChecked(true);
    l->addWidget(box);
    btnChoose = Button(this, "btnChoose", QStringLiteral("Vybrat"));
    btnBack = Button(this, "btnBack", QStringLiteral("Zpět"));
    ButtonRow(l, {btnChoose, btnBack});
    connect(btnChoose, &QPushButton::clicked, this, [this] {
        iUserChoice = rgType->checkedId();
        accept();
    });
    connect(btnBack, &QPushButton::clicked, this, [this] {
        iUserChoice = -1;
        reject();
    });
}
