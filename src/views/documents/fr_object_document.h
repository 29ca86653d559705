#pragma once
// The documents of one object or of the whole customer (Document rows of the
// customer's database), with their attachments; adds and opens service
// requests. Embedded by the object editor and the documents overview; the
// object menu starts a service request through it.

#include "core/base/u_global_constant.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;
class TqorCustomer;
class TqorDataSet;
class TqorObject;
class TfmObjectAddRequest_service;

// The text shown when a store fails.
inline constexpr const char* kDocumentStoreFailed = " Chyba při ukládání dat, záznam není uložen";

class TframeObjectDocument : public QWidget {
    Q_OBJECT
public:
    TframeObjectDocument(QWidget* parent, TqorCustomer* customer);

    // Binds the tables to the customer's remote database (by its Qt
    // connection name) and opens them; an old Document table is reported
    // in the frame and leaves it without documents.
    void SetDatabase(const QString& connectionName);
    void SetQorObject(TqorObject* o);
    TqorObject* QorObject() const { return FQorObject; }
    void AddDocument(TDocumentType aDocType);
    void ShowDocument();
    void Refresh();

    // Seams: the rights check of "Přidat dokument", messages, the type
    // chooser and the modal showing of the request form (tests drive the form).
    std::function<bool()> CheckAddRight;
    std::function<void(const QString&)> ShowMessage;
    std::function<bool(TDocumentType&)> ChooseType;
    std::function<int(TfmObjectAddRequest_service&)> ExecForm;

    TqorCustomer* FCustomer = nullptr;   // not owned
    TqorDataSet* tbDocument = nullptr;
    TqorDataSet* tbDocumentAttachment = nullptr;
    QTableView* grDocuments = nullptr;
    QTableView* grAttachments = nullptr;
    QPushButton* btnAddDocument = nullptr;
    QPushButton* btnShowDocument = nullptr;
    QLabel* lblState = nullptr;
    // Why the tables are not shown (an old table); empty when they are.
    QString FError;

private:
    void SetupColumns();
    TqorObject* FQorObject = nullptr;   // not owned
};
