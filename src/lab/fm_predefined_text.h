#pragma once
// The picker "Předdefinovaný text": the laboratory's predefined texts of one
// type (the data module's filtered ValidationText), a list of their
// descriptions, the text of the current one and a navigator to insert,
// delete, edit, post, cancel and refresh rows.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TdmCV;
class TqorDataSetModel;

class TfmPredefinedText : public QDialog {
    Q_OBJECT
public:
    explicit TfmPredefinedText(TdmCV* dm, QWidget* parent = nullptr);

    // The chosen text on "Vybrat"; the caller asks after exec().
    QString SelectedText() const;

    QLabel* lType;
    QTableView* dbgrValTextPredef;
    QPlainTextEdit* mText;
    QPushButton* btnSelect;  // "Vybrat"
    QPushButton* btnCancel;  // "Zrušit"

private:
    void LoadText();
    QPointer<TdmCV> FDm;
    TqorDataSetModel* FModel;
    bool FLoading = false;
};
