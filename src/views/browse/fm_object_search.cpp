/*
 * Builds a dialog that filters one customer's objects by a piece of text and lists the hits in a
 * table. A running timer compares the edit box with the text last searched; on a difference it
 * clears the table, puts the objects through Matches and adds a row per hit. Rows carry a plain
 * pointer to their object, so the objects must outlive the rows shown. A double click reads that
 * pointer back and hands it to FlashObject, which can be replaced from outside.
 */
#include "views/browse/fm_object_search.h"

#include "core/model/u_qor_customer.h"
#include "views/browse/fr_browse2.h"
#include "views/tiles/u_grcustomer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The column texts of a result row are kept; the object rides on the first cell.
constexpr int kObjectRole = Qt::UserRole + 1;

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, bool checked)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(checked);
    return c;
}

}  // namespace

TfmObjectSearch::TfmObjectSearch(TqorCustomer* customer, QWidget* parent) : QDialog(parent), FCustomer(customer)
{
    setObjectName(QStringLiteral("fmObjectSearch"));
    setWindowTitle(QStringLiteral("Vyhledání objektu"));
    auto* outer = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    auto* lText = new QLabel(QStringLiteral("Hledat:"), this);
    edText = new QLineEdit(this);
    edText->setObjectName(QStringLiteral("edText"));
    lText->setBuddy(edText);
    auto* hint = new QLabel(QStringLiteral("zadejte alespoň dva znaky"), this);
    hint->setObjectName(QStringLiteral("lHint"));
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, Qt::darkGray);
    hint->setPalette(pal);
    top->addWidget(lText, 0, 0);
    top->addWidget(edText, 0, 1);
    top->addWidget(hint, 1, 1);
    outer->addLayout(top);

    auto* checks = new QHBoxLayout;
    cbNumber = Check(this, "cbNumber", QStringLiteral("Číslo"), true);
    cbName = Check(this, "cbName", QStringLiteral("Název krátký"), true);
    cbNameLong = Check(this, "cbNameLong", QStringLiteral("Název dlouhý"), true);
    cbSerialNumber = Check(this, "cbSerialNumber", QStringLiteral("ID"), true);
    cbTech = Check(this, "cbTech", QStringLiteral("Servis"), false);
    for (QCheckBox* c : {cbNumber, cbName, cbNameLong, cbSerialNumber, cbTech})
        checks->addWidget(c);
    checks->addStretch(1);
    outer->addLayout(checks);

    ngObj = new QTableWidget(0, 4, this);
    ngObj->setObjectName(QStringLiteral("ngObj"));
    ngObj->setHorizontalHeaderLabels(
        {QStringLiteral("Číslo"), QStringLiteral("Název"), QStringLiteral("SN"), QStringLiteral("Lokalita")});
    const int widths[4] = {60, 110, 60, 110};
    for (int i = 0; i < 4; ++i)
        ngObj->setColumnWidth(i, widths[i]);
    ngObj->horizontalHeader()->setStretchLastSection(true);
    ngObj->verticalHeader()->hide();
    ngObj->verticalHeader()->setDefaultSectionSize(22);
    ngObj->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ngObj->setSelectionBehavior(QAbstractItemView::SelectRows);
    ngObj->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows come in the customer's order until a column is clicked.
    ngObj->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    ngObj->setSortingEnabled(true);
    outer->addWidget(ngObj, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    NxButton1 = new QPushButton(QStringLiteral("Zpět"), this);
    NxButton1->setObjectName(QStringLiteral("NxButton1"));
    // An auto-default button of a QDialog reacts to Enter, so without this line Enter in the edit
    // box would press it and close the dialog.
    NxButton1->setAutoDefault(false);
    bottom->addWidget(NxButton1);
    outer->addLayout(bottom);
    resize(420, 460);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TfmObjectSearch::Timer1Timer);
    Timer1->start();
    connect(NxButton1, &QPushButton::clicked, this, &TfmObjectSearch::NxButton1Click);
    // The signal delivers the row first and the handler takes the column first, so the lambda
    // swaps the two.
    connect(ngObj, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int col) { ngObjCellDblClick(col, row); });
    // GrCustomer is read at the time of the double click, not now; while it is null nothing
    // happens.
    FlashObject = [](TqorObject* o) {
        if (GrCustomer)
            GrCustomer->SetFlashObject(o);
    };
    edText->setFocus();
}

TfmObjectSearch::~TfmObjectSearch() = default;

// upper must have gone through UpperAZ and must not be empty, since every field contains an empty
// string; Timer1Timer sees to both.
bool TfmObjectSearch::Matches(const TqorObject* o, const QString& upper) const
{
    auto has = [&](const char* field) { return UpperAZ(o->FieldStr(QLatin1String(field))).contains(upper); };
    if (cbName->isChecked() && has("name"))
        return true;
    if (cbNameLong->isChecked() && has("name_long"))
        return true;
    if (cbNumber->isChecked() && has("number"))
        return true;
    if (cbSerialNumber->isChecked() && has("object_sn"))
        return true;
    // These three numbers are searched whatever the check boxes say, so an object can be found
    // even with all boxes cleared.
    if (has("serial_number") || has("socket_number") || has("place_number"))
        return true;
    // With this box on, an object also matches through the serial numbers of its elements'
    // modules; an entry without an Element or a Module is skipped.
    if (cbTech->isChecked())
        for (const auto& oe : o->ObjectElements) {
            const TqorElement* e = oe->Element();
            const TqorModule* m = e ? e->Module() : nullptr;
            if (m && UpperAZ(m->FieldStr(QStringLiteral("serial_number"))).contains(upper))
                return true;
        }
    return false;
}

void TfmObjectSearch::Timer1Timer()
{
    const QString text = edText->text();
    if (text == FSearchText)
        return;
    // Stored before the search, so the next tick sees no difference even if the text is empty or
    // nothing is found.
    FSearchText = text;
    // With sorting on, setting a cell in the sort column can move the row at once, and the
    // remaining cells would land in another row at index r.
    ngObj->setSortingEnabled(false);
    ngObj->setRowCount(0);
    if (text.isEmpty() || !FCustomer) {
        ngObj->setSortingEnabled(true);
        return;
    }
    const QString upper = UpperAZ(text);
    for (TqorObject* o : FCustomer->Objects) {
        if (!Matches(o, upper))
            continue;
        const int r = ngObj->rowCount();
        ngObj->insertRow(r);
        const QString location = o->Location() ? o->Location()->LocationName() : QString();
        const QString cells[4] = {o->FieldStr(QStringLiteral("number")), o->FieldStr(QStringLiteral("name")),
                                  o->FieldStr(QStringLiteral("object_sn")), location};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The pointer sits in the item, so sorting moves it along with the texts.
            item->setData(kObjectRole, QVariant::fromValue(static_cast<void*>(o)));
            ngObj->setItem(r, c, item);
        }
    }
    // Switching sorting back on also sorts the new rows by the column last clicked, if there is
    // one.
    ngObj->setSortingEnabled(true);
}

// Gives null when column 0 has no item, which includes row numbers outside the table.
TqorObject* TfmObjectSearch::RowObject(int row) const
{
    const QTableWidgetItem* item = ngObj->item(row, 0);
    return item ? static_cast<TqorObject*>(item->data(kObjectRole).value<void*>()) : nullptr;
}

void TfmObjectSearch::ngObjCellDblClick(int, int ARow)
{
    // Calling an empty std::function would throw, hence the second test.
    if (TqorObject* o = RowObject(ARow); o && FlashObject)
        FlashObject(o);
}
