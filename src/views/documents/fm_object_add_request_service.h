#pragma once
// "Zadání servisního požadavku": a service request of an object (or of a
// device without object, such as a bar-code reader): the problem types, the
// device and intervention descriptions, the intervention items, and the
// hand-over protocol printed from a built-in template.

#include "core/model/u_qor_document.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TqorCustomer;
class TqorDataSet;
class TqorObject;
class TqorReport;

struct TDateTimeInterval {
    QDateTime dtStart;
    QDateTime dtStop;
};

class TfmObjectAddRequest_service : public QDialog {
    Q_OBJECT
public:
    TfmObjectAddRequest_service(QWidget* parent, TqorCustomer* customer);
    ~TfmObjectAddRequest_service() override;

    TqorObject* QorObject() const { return FQorObject; }
    void SetQorObject(TqorObject* o);
    TDocumentItem* Document() const { return FDocument; }
    void SetDocument(TDocumentItem* d);

    // Whether the identification text is acceptable (see the form's rules);
    // fills the form for a reader or an object. A refusal shows its message.
    bool CheckObjectId(const QString& text);
    static QString PeriodText(const TDateTimeInterval& i);
    // The problem bits of the check group.
    int Problems() const;
    // Writes the content elements of the document (the "Uložit" step).
    void SaveContent();
    // The hand-over protocol prepared from the form (owned by the form).
    TqorReport& PrepareProtocol();

    // Messages and the chosen data period (tests replace them).
    std::function<void(const QString&)> ShowMessage;
    std::function<bool(TqorObject*, TDateTimeInterval&)> ChooseDataPeriod;
    std::function<QString()> UserFullName;

    TqorCustomer* FCustomer = nullptr;  // not owned
    TDateTimeInterval dtIData, dtIJournal;

    QLineEdit* edObject_sn = nullptr;   // "Objekt ID, modul SN (Zelknnnn)"
    QLineEdit* edNumber = nullptr;      // "Číslo"
    QLineEdit* edName = nullptr;        // "Název"
    QLineEdit* edCreated = nullptr;     // "Datum vytvoření"
    QLineEdit* edCreatedBy = nullptr;   // "Založil"
    QGroupBox* cbProblems = nullptr;
    QList<QCheckBox*> Problem;          // one per bit
    QGroupBox* gbAttachments = nullptr;
    QCheckBox* cbData = nullptr;
    QPushButton* btnDataPeriod = nullptr;
    QLineEdit* edDataPeriod = nullptr;
    QCheckBox* cbJournal = nullptr;
    QPushButton* btnJournalPeriod = nullptr;
    QLineEdit* edJournalPeriod = nullptr;
    QPushButton* btnAttachment = nullptr;
    QTabWidget* pcDetail = nullptr;
    QPlainTextEdit* edDetail = nullptr;
    QPlainTextEdit* edServiceResult = nullptr;
    QTableView* grItems = nullptr;
    TqorDataSet* tbDocumentDetail = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnPrint = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void SetReader(const QString& text);
    TqorObject* FQorObject = nullptr;   // not owned
    TDocumentItem* FDocument = nullptr; // not owned
    std::unique_ptr<TqorReport> FReport;
};
