/*
 * Lets the user pick, and also maintain, a text over one shared dataset, tbValidationText, whose
 * current row serves as the selection. A new row in the list moves the dataset's cursor,
 * LoadText() copies that row's validation_text into the box, and SelectedText() reads the same
 * field after the dialog closes. Typing goes back into the record only while it is being inserted
 * or edited. The navigator buttons act on the same dataset and end in LoadText(), so the box
 * follows each action.
 */
#include "lab/fm_predefined_text.h"

#include "lab/dm_cv.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TfmPredefinedText::TfmPredefinedText(TdmCV* dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    setObjectName(QStringLiteral("fmPredefinedText"));
    setWindowTitle(QString::fromUtf8("Předdefinovaný text"));
    resize(640, 420);
    TqorDataSet* ds = dm->tbValidationText;
    auto* v = new QVBoxLayout(this);
    lType = new QLabel(QString::fromUtf8("Typ: ") + dm->FFilterTextType);
    lType->setObjectName(QStringLiteral("lType"));
    v->addWidget(lType);
    auto* h = new QHBoxLayout;
    dbgrValTextPredef = new QTableView;
    dbgrValTextPredef->setObjectName(QStringLiteral("dbgrValTextPredef"));
    FModel = new TqorDataSetModel(ds, this);
    dbgrValTextPredef->setModel(FModel);
    // Hides each column except text_description. The comparison ignores case, so the spelling of
    // the field name in the database does not matter.
    for (int c = 0; c < ds->FieldCount(); ++c)
        dbgrValTextPredef->setColumnHidden(c, ds->FieldDef(c).Name.compare(QLatin1String("text_description"),
                                                                           Qt::CaseInsensitive) != 0);
    dbgrValTextPredef->horizontalHeader()->setStretchLastSection(true);
    dbgrValTextPredef->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrValTextPredef->setSelectionMode(QAbstractItemView::SingleSelection);
    h->addWidget(dbgrValTextPredef, 1);
    mText = new QPlainTextEdit;
    mText->setObjectName(QStringLiteral("mText"));
    h->addWidget(mText, 2);
    v->addLayout(h, 1);

    // Navigator: insert, delete, edit, post, cancel, refresh.
    auto* nav = new QHBoxLayout;
    const auto tool = [&](const char* text, const char* hint, const char* name, std::function<void()> run) {
        auto* b = new QToolButton;
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setObjectName(QLatin1String(name));
        // The actions hold ds as a plain pointer taken from the data module, so FDm, a QPointer
        // that turns null with the module, is tested before one runs. After an error LoadText()
        // still follows and shows the state the dataset was left in.
        connect(b, &QToolButton::clicked, this, [this, run] {
            if (!FDm)
                return;
            try {
                run();
            } catch (const EqorError& e) {
                QMessageBox::warning(this, windowTitle(), e.Message());
            }
            LoadText();
        });
        nav->addWidget(b);
    };
    tool("+", "Vložit", "navInsert", [ds] { ds->Append(); });
    tool("−", "Smazat", "navDelete", [ds] {
        if (ds->RecNo() >= 0)
            ds->Delete();
    });
    tool("✎", "Editovat", "navEdit", [ds] {
        if (ds->RecNo() >= 0 && ds->State() == dsBrowse)
            ds->Edit();
    });
    tool("✔", "Uložit", "navPost", [ds] {
        if (ds->State() != dsBrowse)
            ds->Post();
    });
    tool("✖", "Zrušit", "navCancel", [ds] { ds->Cancel(); });
    tool("⟳", "Obnovit", "navRefresh", [ds] { ds->Refresh(); });
    nav->addStretch(1);
    btnSelect = new QPushButton(QString::fromUtf8("Vybrat"));
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnCancel = new QPushButton(QString::fromUtf8("Zrušit"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    nav->addWidget(btnSelect);
    nav->addWidget(btnCancel);
    v->addLayout(nav);
    connect(btnSelect, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(dbgrValTextPredef->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, ds](const QModelIndex& cur) {
                // During an insert or edit the dataset's cursor stays put, so the pending changes
                // are not carried to another row.
                if (cur.isValid() && ds->State() == dsBrowse)
                    ds->SetRecNo(cur.row());
                LoadText();
            });
    connect(mText, &QPlainTextEdit::textChanged, this, [this, ds] {
        // setPlainText() also emits textChanged, so FLoading keeps LoadText() from writing the
        // loaded text back into the record.
        if (FLoading || !FDm || ds->State() == dsBrowse)
            return;
        ds->FieldByName(QStringLiteral("validation_text")).SetAsString(mText->toPlainText());
    });
    if (ds->RecNo() >= 0)
        dbgrValTextPredef->selectRow(ds->RecNo());
    LoadText();
}

void TfmPredefinedText::LoadText()
{
    if (!FDm)
        return;
    TqorDataSet* ds = FDm->tbValidationText;
    FLoading = true;
    // A record being appended may not have a row number yet, so the insert state counts as having
    // a row.
    const bool has = ds->Active() && (ds->RecNo() >= 0 || ds->State() == dsInsert);
    mText->setPlainText(has ? ds->FieldByName(QStringLiteral("validation_text")).AsString() : QString());
    // Typing is possible only after the insert or edit button, since in browse state the text has
    // no open record to go to.
    mText->setReadOnly(ds->State() == dsBrowse);
    FLoading = false;
}

QString TfmPredefinedText::SelectedText() const
{
    if (!FDm)
        return QString();
    TqorDataSet* ds = FDm->tbValidationText;
    return ds->Active() && ds->RecNo() >= 0 ? ds->FieldByName(QStringLiteral("validation_text")).AsString() : QString();
}
