/*
 * Lets the operator tick and order the overview columns, tick objects in a tree, and then print or
 * export. The two outputs take different paths: printing passes on the column list and a tree
 * built from the ticked objects, while the export reads the customer's object list and the column
 * table directly. CustomerOverviewFields supplies the columns for both. Messages and the file name
 * go through callbacks, which the constructor sets to standard dialogs.
 */
#include "printing/fm_user_reports.h"

#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location_base.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_db.h"
#include "core/util/gf_mem_tree.h"
#include "core/util/u_string_utils.h"
#include "printing/dm_print.h"
#include "printing/u_export_field.h"
#include "printing/u_object_check_tree.h"
#include "printing/u_print_types.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

// Decides the number flag that ExportText passes to ExportField. An invalid QVariant or a string
// of digits has none of these types, so it counts as text.
bool IsNumberValue(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

}  // namespace

TfrmUserReports::TfrmUserReports(TqorCustomer* aCustomer, QWidget* parent) : QDialog(parent), FCustomer(aCustomer)
{
    setObjectName(QStringLiteral("frmUserReports"));
    setWindowTitle(Utf("Uživatelské tiskové sestavy"));
    resize(760, 560);
    // The three callbacks can be replaced or emptied after construction, and their callers test
    // for an empty one. They capture this, so a copy must not outlive the dialog.
    Inform = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    ShowError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    SaveFileName = [this](const QString& proposed) {
        QFileDialog dlg(this, Utf("Uložit export"), proposed, QStringLiteral("CSV (*.csv)"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(QStringLiteral("CSV"));
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().front()
                                                                                 : QString();
    };

    auto* main = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Utf("Výběr a pořadí polí"), this));
    clbFields = new QListWidget(this);
    clbFields->setObjectName(QStringLiteral("clbFields"));
    clbFields->setDragDropMode(QAbstractItemView::InternalMove);
    clbFields->setDefaultDropAction(Qt::MoveAction);
    // The table row travels with a dragged item: after the third field is moved to the top, item 0
    // still carries row 2.
    for (size_t row = 0; row < CustomerOverviewFields.size(); ++row) {
        auto* it = new QListWidgetItem(QString::fromUtf8(CustomerOverviewFields[row].DisplayName), clbFields);
        it->setData(Qt::UserRole, int(row));  // the item's tag: its table row
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        it->setCheckState(Qt::Checked);
    }
    left->addWidget(clbFields, 1);
    auto* marks = new QHBoxLayout;
    bCheckAll = new QPushButton(Utf("Označit vše"), this);
    bCheckAll->setObjectName(QStringLiteral("bCheckAll"));
    bUncheckAll = new QPushButton(Utf("Zrušit označení"), this);
    bUncheckAll->setObjectName(QStringLiteral("bUncheckAll"));
    marks->addWidget(bCheckAll);
    marks->addWidget(bUncheckAll);
    left->addLayout(marks);
    lists->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(Utf("Výběr objektů"), this));
    tvObjects = new TqorObjectCheckTree(this);
    tvObjects->setObjectName(QStringLiteral("tvObjects"));
    tvObjects->Fill(aCustomer, true);
    right->addWidget(tvObjects, 1);
    lists->addLayout(right, 3);
    main->addLayout(lists, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bPrint = new QPushButton(Utf("Tisk"), this);
    bPrint->setObjectName(QStringLiteral("bPrint"));
    bExport = new QPushButton(Utf("Export"), this);
    bExport->setObjectName(QStringLiteral("bExport"));
    buttons->addWidget(bPrint);
    buttons->addWidget(bExport);
    main->addLayout(buttons);

    connect(bCheckAll, &QPushButton::clicked, this, [this] { CheckAllFields(true); });
    connect(bUncheckAll, &QPushButton::clicked, this, [this] { CheckAllFields(false); });
    connect(bPrint, &QPushButton::clicked, this, &TfrmUserReports::PrintExecute);
    connect(bExport, &QPushButton::clicked, this, [this] { ExportExecute(); });
}

// `to` is the final index, counted after the item has been taken out: moving 0 to 2 in A B C D
// leaves B C D, then gives B C A D. An index out of range changes nothing.
void TfrmUserReports::MoveField(int from, int to)
{
    if (from < 0 || from >= clbFields->count() || to < 0 || to >= clbFields->count() || from == to)
        return;
    // takeItem hands ownership to this method and insertItem gives it back, so nothing may return
    // between the two.
    QListWidgetItem* it = clbFields->takeItem(from);
    clbFields->insertItem(to, it);
    clbFields->setCurrentItem(it);
}

void TfrmUserReports::CheckAllFields(bool checked)
{
    for (int i = 0; i < clbFields->count(); ++i)
        clbFields->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TfrmUserReports::PrintExecute()
{
    TdmPrint* p = Printer ? Printer : dmPrint.data();
    if (!p)
        return;
    // The parameter list is given the address of this local tree, so that pointer is good only
    // until the method returns.
    TMemTree tree;
    const int locations = tvObjects->BuildChecked(tree);
    TqorParamList pl;
    pl.Add(mptCustomerOverview, nullptr);
    pl.Add(pitLevel1Count, nullptr, locations);
    pl.Add(pitTree, &tree);
    pl.Add(pitColumns, clbFields);
    try {
        p->AddNewTask(&pl, true);
        p->PrepareAndShow();
    } catch (const std::exception& e) {
        if (ShowError)
            ShowError(QString::fromUtf8(e.what()));
    }
}

// Each cell is followed by a separator, the last one too, so every line has one for the location
// and one per table field. With two fields, the second null, a row has the shape location;first;;
// and stays aligned. A null customer gives the header alone.
QString TfrmUserReports::ExportText(TqorCustomer* customer)
{
    const QChar sep = QLatin1Char(';');
    QString out = QStringLiteral("Lokalita;");
    for (const TRSystemCheckFields& f : CustomerOverviewFields)
        out += ExportField(QString::fromUtf8(f.DisplayName), false, sep) + sep;
    out += QStringLiteral("\r\n");
    if (!customer)
        return out;
    for (int i = 0; i < customer->Objects.Count(); ++i) {
        TqorObject* o = customer->Objects.GetItem(i);
        if (!o)
            continue;
        out += ExportField(o->Location() ? o->Location()->LocationName() : QString(), false, sep) + sep;
        for (const TRSystemCheckFields& f : CustomerOverviewFields) {
            const TqorField* field = o->qorRecord ? o->qorRecord->GetFieldByName(QString::fromLatin1(f.TableFieldName))
                                                  : nullptr;
            if (field && !field->IsNull())
                out += ExportField(field->AsString(), IsNumberValue(field->Value()), sep);
            out += sep;
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}

bool TfrmUserReports::ExportExecute()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = SaveFileName ? SaveFileName(QDir(docs).filePath(QStringLiteral("qor_export.csv"))) : QString();
    // An empty name means a cancelled dialog or no callback; that is no error, so no message
    // appears.
    if (name.isEmpty())
        return false;
    QSaveFile f(name);
    // QSaveFile replaces the target only in commit, so a failed write leaves an earlier export as
    // it was. The chain stops at the first step that fails.
    if (!f.open(QIODevice::WriteOnly) || f.write(ToAnsi(ExportText(FCustomer))) < 0 || !f.commit()) {
        if (ShowError)
            ShowError(Utf("Export se nepodařilo zapsat: ") + name + QStringLiteral("\n") + f.errorString());
        return false;
    }
    if (Inform)
        Inform(Utf("Export dokončen"));
    return true;
}
