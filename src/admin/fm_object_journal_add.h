#pragma once
// "Žurnál - přidání záznamu": a journal entry written by hand, for the
// journal browser's object or, without one, for the whole customer. A
// "Požadavek - objednávka" also goes to the maker's service system.

#include <QDialog>
#include <QVariant>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TMainDataModule;
class TqorJournalPickers;
class TqorLocationBase;
class TqorObject;

class TfmObjectJournalAdd : public QDialog {
    Q_OBJECT
public:
    TfmObjectJournalAdd(TMainDataModule* dm, TqorLocationBase* ALocation, TqorObject* AObject,
                        QWidget* parent = nullptr);

    // The entry type preselected by the caller (0 plain journal, 3 service
    // request); the in-service rule does not run for it.
    void SetJournalMode(int mode);
    int JournalMode() const { return FJournalMode; }
    // The user the entry is written for (the one whose right the browser
    // checked); unset: the logged-in user.
    void SetUserId(const QVariant& userId) { FUserId = userId; }

    // "Uložit": writes the entry (and sends a service request); closes with
    // OK, or stays open with the texts when the entry could not be written.
    void aSaveExecute();
    // The user's choice of an entry type.
    void TypeChosen(int index);

    static const char* const EntryTypes[6];

    QLineEdit* edPopis = nullptr;
    QComboBox* cbTyp = nullptr;
    QPlainTextEdit* memText = nullptr;
    QComboBox* cbLocations = nullptr;
    QComboBox* cbObjects = nullptr;
    QComboBox* cbElements = nullptr;
    QComboBox* cbDataloggers = nullptr;
    QComboBox* cbModules = nullptr;
    QDateTimeEdit* dtDatum = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnBack = nullptr;

private:
    int Message(const QString& text, int type);
    QVariant EntryUserId() const;

    TMainDataModule* FDm;
    TqorLocationBase* FLocation;
    TqorObject* FObject;
    int FJournalMode = 5;
    QVariant FUserId;
    TqorJournalPickers* FPickers = nullptr;
};
