#pragma once
// The object editor's page "Velín": how the control room reports the
// object's alarms and crashes (texts, whether they are shown, the reporting
// modes), a note for the control-room operator, the room number and the
// object's tile. The modes decide what the control-room event queue takes.

#include "admin/fm_object_edit.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrObjectCentral : public QObject, public IqorObjectEditPage {
    Q_OBJECT
public:
    // Alarm and crash texts are stored in columns of this length.
    static constexpr int MaxTextLength = 1024;

    TfrObjectCentral(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);

    // The maker the object editor registers for its page "tsCentral".
    static std::unique_ptr<IqorObjectEditPage> Make(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
    // Registers Make with the object editor.
    static void Register();

    void SaveStep(int step) override;
    void EditModeChanged(bool editing) override;

    // "Vybrat text": the picker's chosen text replaces the whole memo.
    void aShowAlarmTextExecute();
    void aShowCrashTextExecute();
    // Shows the object's stored values.
    void LoadData();
    // Marks a memo whose text differs from its stored column.
    void MemoChange(QPlainTextEdit* memo);

    QCheckBox* cbShowAlarm = nullptr;
    QPlainTextEdit* mAlarm = nullptr;
    QComboBox* cbAlarmMode = nullptr;
    QPushButton* aShowAlarmText = nullptr;
    QCheckBox* cbShowCrash = nullptr;
    QPlainTextEdit* mCrash = nullptr;
    QComboBox* cbCrashMode = nullptr;
    QPushButton* aShowCrashText = nullptr;
    QLineEdit* teVelinNote = nullptr;
    QLineEdit* ePlaceNumber2 = nullptr;

private:
    void PickText(QPlainTextEdit* memo);
    QString Stored(const char* column) const;

    TfrmObjectEdit& FEditor;
};
