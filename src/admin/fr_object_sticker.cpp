/*
 * Runs two pages of the object editor: one for the letters that leave items off an object's label,
 * one that places a documents frame. The label text lives in the object's XML field stickerA: a
 * box change rewrites the field and then refreshes the preview, which was made for the same
 * object. The frame remembers the loaded or last saved text so that Close can put it back. The
 * preview is made on the first visit or the first print, and its standard exceptions end in the
 * error label.
 */
#include "admin/fr_object_sticker.h"

#include "admin/u_admin_rules.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_xml.h"
#include "views/documents/fr_object_document.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Drops the stretch a page's box was built with: the page fills it.
QVBoxLayout* TakeBox(QWidget* host)
{
    // Null when there is no host or its layout is not a vertical box; the page makers then build
    // nothing. The loop runs backwards so that taking an item does not shift those still to be
    // visited, and takeAt hands over the item, hence the delete.
    auto* layout = host ? qobject_cast<QVBoxLayout*>(host->layout()) : nullptr;
    if (layout)
        for (int i = layout->count() - 1; i >= 0; --i)
            if (layout->itemAt(i)->spacerItem())
                delete layout->takeAt(i);
    return layout;
}

}  // namespace

QString TframeObjectSticker::ToggleLetter(const QString& sticker, QChar letter, bool checked)
{
    // A letter in the text means the item is left out: "ABI" with B checked gives "AI", and
    // unchecked again "AIB". Removing before appending keeps a letter from appearing twice.
    QString s = sticker;
    s.remove(letter, Qt::CaseInsensitive);
    if (!checked)
        s += letter.toUpper();
    return s;
}

TframeObjectSticker::TframeObjectSticker(TfrmObjectEdit& editor, TqorLabelPreviewMaker maker, QWidget* parent)
    : QWidget(parent), FEditor(editor), FObject(editor.Object()), FMaker(std::move(maker))
{
    setObjectName(QStringLiteral("frObjectSticker"));
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    root->addLayout(left);
    auto box = [this, left](QCheckBox*& b, const char* name, const QString& caption, QChar letter) {
        b = new QCheckBox(caption, this);
        b->setObjectName(QLatin1String(name));
        left->addWidget(b);
        // The connection outlives this call, so it captures the button pointer by value and not
        // the parameter b.
        QCheckBox* self = b;
        connect(b, &QCheckBox::toggled, this, [this, self, letter] { Toggled(self, letter); });
    };
    box(cbNameLong, "cbNameLong", QString::fromUtf8("Název dlouhý"), QLatin1Char('A'));
    box(cbValidation, "cbValidation", QStringLiteral("Validace"), QLatin1Char('B'));
    box(cbValidationTo, "cbValidationTo", QStringLiteral("Validace do"), QLatin1Char('C'));
    box(cbResponsible, "cbResponsible", QString::fromUtf8("Zodpovídá"), QLatin1Char('D'));
    box(cbRecovery, "cbRecovery", QString::fromUtf8("Náhrada"), QLatin1Char('E'));
    box(cbInvNumber, "cbInvNumber", QString::fromUtf8("Inv. číslo"), QLatin1Char('I'));
    btnPrintSticker = new QPushButton(QStringLiteral("Tisk"), this);
    btnPrintSticker->setObjectName(QStringLiteral("btnPrintSticker"));
    // In a dialog, Enter could otherwise press the print button.
    btnPrintSticker->setAutoDefault(false);
    left->addSpacing(12);
    left->addWidget(btnPrintSticker);
    left->addStretch(1);
    FPreviewBox = new QVBoxLayout;
    lblPreviewError = new QLabel(this);
    lblPreviewError->setObjectName(QStringLiteral("lblPreviewError"));
    lblPreviewError->setWordWrap(true);
    lblPreviewError->hide();
    FPreviewBox->addWidget(lblPreviewError);
    root->addLayout(FPreviewBox, 1);
    connect(btnPrintSticker, &QPushButton::clicked, this, &TframeObjectSticker::PrintSticker);
    btnPrintSticker->setEnabled(bool(FMaker));

    FLoaded = Sticker();
    LoadBoxes();
    EditModeChanged(false);
}

TframeObjectSticker::~TframeObjectSticker() = default;

QString TframeObjectSticker::Sticker() const
{
    const TqorXMLField* f =
        FObject && FObject->XmlFields() ? FObject->XmlFields()->GetFieldByName(QStringLiteral("stickerA")) : nullptr;
    return f ? f->AsString() : QString();
}

void TframeObjectSticker::SetSticker(const QString& text)
{
    // A missing object, XML field list or stickerA field makes this a no-op, and an equal text is
    // not written again.
    if (TqorXMLField* f =
            FObject && FObject->XmlFields() ? FObject->XmlFields()->GetFieldByName(QStringLiteral("stickerA")) : nullptr)
        if (f->AsString() != text)
            f->SetAsString(text);
}

void TframeObjectSticker::LoadBoxes()
{
    const QString s = Sticker();
    const std::pair<QCheckBox*, QChar> boxes[] = {{cbNameLong, QLatin1Char('A')},     {cbValidation, QLatin1Char('B')},
                                                  {cbValidationTo, QLatin1Char('C')}, {cbResponsible, QLatin1Char('D')},
                                                  {cbRecovery, QLatin1Char('E')},     {cbInvNumber, QLatin1Char('I')}};
    for (const auto& [b, letter] : boxes) {
        // Loading is no user change; unblocked, setChecked would run Toggled. With the text "BI",
        // cbValidation and cbInvNumber end unchecked and the other four checked.
        const QSignalBlocker block(b);
        b->setChecked(!s.contains(letter));
    }
}

void TframeObjectSticker::Toggled(QCheckBox* box, QChar letter)
{
    // The new text must be in the object before Refresh prepares the label again from its
    // settings.
    SetSticker(ToggleLetter(Sticker(), letter, box->isChecked()));
    if (FPreview) {
        try {
            FPreview->Refresh();
        } catch (const std::exception& e) {
            lblPreviewError->setText(QString::fromUtf8(e.what()));
            lblPreviewError->show();
        }
    }
}

void TframeObjectSticker::EditModeChanged(bool editing)
{
    for (QCheckBox* b : {cbNameLong, cbValidation, cbValidationTo, cbResponsible, cbRecovery, cbInvNumber})
        b->setEnabled(editing);
}

void TframeObjectSticker::FirstVisit()
{
    // Built once per editor, however often the page is shown.
    if (stickerInit || !FMaker || !FObject)
        return;
    // Set before the maker runs, so a maker that throws is not tried again; PrintSticker then
    // finds no preview and returns.
    stickerInit = true;
    try {
        FPreview = FMaker(FObject, this);
        if (FPreview && FPreview->Widget())
            FPreviewBox->addWidget(FPreview->Widget(), 1);
    } catch (const std::exception& e) {
        FPreview.reset();
        lblPreviewError->setText(QString::fromUtf8("Štítek nelze zobrazit: ") + QString::fromUtf8(e.what()));
        lblPreviewError->show();
    }
}

void TframeObjectSticker::PrintSticker()
{
    // Printing may come before the page's first visit, so the preview is built here on demand.
    if (!FPreview)
        FirstVisit();
    if (!FPreview)
        return;
    try {
        FPreview->Print();
    } catch (const std::exception& e) {
        lblPreviewError->setText(QString::fromUtf8(e.what()));
        lblPreviewError->show();
    }
}

void TframeObjectSticker::SaveStep(int step)
{
    // Only step 9 moves the baseline; after any other step Close still returns to the older text.
    if (step == 9)
        FLoaded = Sticker();
}

void TframeObjectSticker::Close()
{
    // Boxes changed and not saved leave the object's label as it was.
    SetSticker(FLoaded);
}

std::unique_ptr<IqorObjectEditPage> MakeObjectStickerPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box,
                                                          TqorLabelPreviewMaker maker)
{
    QVBoxLayout* layout = TakeBox(box ? static_cast<QWidget*>(box) : page);
    if (!layout || !editor.Object())
        return nullptr;
    auto* frame = new TframeObjectSticker(editor, std::move(maker), layout->parentWidget());
    layout->addWidget(frame, 1);
    // The frame belongs to its Qt parent, so the editor gets this handle and not the frame itself,
    // which a unique_ptr would delete a second time. The QPointer turns null when Qt destroys the
    // frame first, and the calls then do nothing.
    struct RHandle : IqorObjectEditPage {
        QPointer<TframeObjectSticker> f;
        void FirstVisit() override { if (f) f->FirstVisit(); }
        void SaveStep(int step) override { if (f) f->SaveStep(step); }
        void Close() override { if (f) f->Close(); }
        void EditModeChanged(bool editing) override { if (f) f->EditModeChanged(editing); }
    };
    auto h = std::make_unique<RHandle>();
    h->f = frame;
    return h;
}

// Null is returned on success as well: the documents frame stays in the layout under its Qt parent
// and no handle is made for it, so a caller cannot read null as a failure.
std::unique_ptr<IqorObjectEditPage> MakeObjectDocumentsPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box)
{
    QVBoxLayout* layout = TakeBox(box ? static_cast<QWidget*>(box) : page);
    TqorObject* object = editor.Object();
    if (!layout || !object)
        return nullptr;
    TqorCustomer* customer = object->ci.customer;
    auto* frame = new TframeObjectDocument(layout->parentWidget(), customer);
    layout->addWidget(frame, 1);
    // Bound to the object and the customer's database only where the
    // administration's rules say so; elsewhere the frame stays unbound.
    if (customer && TqorAdminRules::Of(object->ci.customer_id).Documents) {
        if (IqorModelDb* db = customer->DbMain())
            frame->SetDatabase(db->ServerConnectionName(customer->ci));
        frame->SetQorObject(object);
    }
    return nullptr;
}
