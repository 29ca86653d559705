#pragma once
// The object editor's pages "Štítek" (the object's label: which optional
// items it carries, a live preview, printing) and "Dokumenty" (the
// documents attached to the object).

#include "admin/fm_object_edit.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TframeObjectDocument;

// The label preview the page shows; the printing module makes it.
class IqorLabelPreview {
public:
    virtual ~IqorLabelPreview() = default;
    virtual QWidget* Widget() = 0;
    // The object's settings changed: prepare the label again.
    virtual void Refresh() = 0;
    virtual void Print() = 0;
};
// Builds the preview of the object's label in parent; throws when the label
// cannot be made.
using TqorLabelPreviewMaker = std::function<std::unique_ptr<IqorLabelPreview>(TqorObject*, QWidget* parent)>;

// Any preview class with Widget, Refresh and Print, owned as the page's preview.
template <class P>
class TqorLabelPreviewOf : public IqorLabelPreview {
public:
    explicit TqorLabelPreviewOf(std::unique_ptr<P> p) : Preview(std::move(p)) {}
    QWidget* Widget() override { return Preview->Widget(); }
    void Refresh() override { Preview->Refresh(); }
    void Print() override { Preview->Print(); }
    std::unique_ptr<P> Preview;
};

class TframeObjectSticker : public QWidget, public IqorObjectEditPage {
    Q_OBJECT
public:
    TframeObjectSticker(TfrmObjectEdit& editor, TqorLabelPreviewMaker maker, QWidget* parent = nullptr);
    ~TframeObjectSticker() override;

    // IqorObjectEditPage
    void FirstVisit() override;
    void SaveStep(int step) override;
    void Close() override;
    void EditModeChanged(bool editing) override;

    // The label text after a box of a letter changed: every occurrence of
    // the letter (either case) goes, an unchecked box appends it once.
    static QString ToggleLetter(const QString& sticker, QChar letter, bool checked);
    // "Tisk".
    void PrintSticker();
    IqorLabelPreview* Preview() const { return FPreview.get(); }

    QCheckBox* cbNameLong = nullptr;
    QCheckBox* cbValidation = nullptr;
    QCheckBox* cbValidationTo = nullptr;
    QCheckBox* cbResponsible = nullptr;
    QCheckBox* cbRecovery = nullptr;
    QCheckBox* cbInvNumber = nullptr;
    QPushButton* btnPrintSticker = nullptr;
    QLabel* lblPreviewError = nullptr;

private:
    QString Sticker() const;
    void SetSticker(const QString& text);
    void Toggled(QCheckBox* box, QChar letter);
    void LoadBoxes();

    TfrmObjectEdit& FEditor;
    TqorObject* FObject = nullptr;
    TqorLabelPreviewMaker FMaker;
    std::unique_ptr<IqorLabelPreview> FPreview;
    bool stickerInit = false;
    QVBoxLayout* FPreviewBox = nullptr;
    QString FLoaded;  // the label text as loaded or last saved
};

// The page makers the editor's registry takes for "tsSticker" and "tsDocuments".
std::unique_ptr<IqorObjectEditPage> MakeObjectStickerPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box,
                                                          TqorLabelPreviewMaker maker);
std::unique_ptr<IqorObjectEditPage> MakeObjectDocumentsPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
