#pragma once
// The object editor's page "GSM && Email": who is told of the object's
// alarms and crashes, by e-mail, SMS or call and in which daily window (the
// object's alarm links, held in the main data module's mdAlarmLink while the
// editor is open and written by the editor's save), whether the object's
// SMS go through the vendor's gateway, a test message per recipient and the
// object's alarm simulation.

#include "admin/fm_object_edit.h"
#include "comm/u_http_mail.h"

#include <QAbstractTableModel>
#include <QList>
#include <QObject>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class TMainDataModule;
class TqorDataSet;

// The grid's rows over mdAlarmLink. A row being edited (or the new row at
// the end) shows its edit buffer; it is posted, and so checked, when the
// user moves to another row or the object is saved, as a data grid does.
class TAlarmLinkModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colUser, colEmailAlarm, colEmailCrash, colEmailFormat, colSmsAlarm, colSmsCrash,
        colCallAlarm, colCallCrash, colTimeFrom, colTimeTo, colActive, colTest, colCount
    };
    // The band caption of a column's header.
    static constexpr int BandRole = Qt::UserRole + 1;
    // Rows that are new or changed since loading are painted so.
    static QColor ChangedColor() { return QColor(231, 252, 143); }

    TAlarmLinkModel(TMainDataModule* dm, int objectId, QObject* parent = nullptr);

    void SetEditable(bool editable);
    bool Editable() const { return FEditable; }
    // Starts a new row at the end (the pending row is posted first); false
    // when that was refused.
    bool AppendRow();
    // Removes a row; a stored one is deleted from the table by the save.
    bool DeleteRow(int row);
    // Posts the pending row; false when refused (the user has seen why).
    bool PostRow();
    void CancelRow();
    // The model row being edited; -1 when none.
    int EditingRow() const;
    // A column's value in a row (the edit buffer for the row being edited).
    QVariant Value(int row, const QString& column) const;
    // Links removed from the grid that are stored in the table.
    QList<int> DeletedLinks;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString ColumnName(int column);

private:
    TqorDataSet* Ds() const;
    int FieldOf(int column) const;

    TMainDataModule* FDm = nullptr;
    int FObjectId = 0;
    bool FEditable = false;
};

struct TqorObjectGsmHooks {
    // The base address of the vendor's SMS gateway (scheme, host, port);
    // empty when none is configured.
    std::function<QString()> GatewayBaseUrl;
    // The form post and the e-mail sender (tests may watch them).
    std::function<bool(const QString& url, const QString& body, QByteArray& answer, const QString& proxyHost,
                       int proxyPort)>
        PostForm;
    std::function<int(const RSmtpSettings& smtp, const QString& to, const QString& subject,
                      const QStringList& bodyLines)>
        SendMail;
};

class TfrObjectGsm : public QObject, public IqorObjectEditPage {
    Q_OBJECT
public:
    TfrObjectGsm(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
    ~TfrObjectGsm() override;

    static std::unique_ptr<IqorObjectEditPage> Make(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
    // Registers Make with the object editor for its page "tsGsm".
    static void Register();
    static TqorObjectGsmHooks& Hooks();

    void SaveStep(int step) override;
    void Close() override;
    void EditModeChanged(bool editing) override;

    // "Test" of a row: asks for the kind and sends the test message.
    void TestMessage(int row);
    // Sends the test message of a kind (0 e-mail, 1 e-mail in SMS form,
    // 2 SMS) to the user of the row.
    void SendTest(int row, int kind);
    // "Simulace alarmu objektu".
    void aHapSimulationExecute();

    // The phone number as the gateway takes it: 9 characters get "+420"
    // in front, 12 characters "+", any other stays.
    static QString GatewayPhone(const QString& phone);

    QGroupBox* gbAlarmLink = nullptr;
    QLabel* lNote = nullptr;
    QTableView* cxGridAlarmLink = nullptr;
    QPushButton* btnInsertLink = nullptr;
    QPushButton* btnDeleteLink = nullptr;
    QCheckBox* cbDcActive = nullptr;
    QPushButton* aHapSimulation = nullptr;
    TAlarmLinkModel* Model() const { return FModel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Notice(const QString& text);
    bool StoredDcActive() const;
    void DeleteLinks();

    TfrmObjectEdit& FEditor;
    TAlarmLinkModel* FModel = nullptr;
};
