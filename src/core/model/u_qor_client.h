#pragma once
// A workstation of a customer (table Client). The running program's own
// record checks in at start, reports that it is alive and checks out when
// it is freed.

#include "core/model/u_qor_base_object.h"

// Settings of a workstation that has no Client row: the control-room
// scheme is on.
inline constexpr const char* kClientDefaultSettings =
    "<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml><application><scheme><multiclient_enabled "
    "value=\"True\"/></scheme></application></xml>";

class TqorClient : public TqorBaseObject {
public:
    TqorClient(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
               bool pStartup = false);
    ~TqorClient() override;

    void LoadData();
    // Writes the row (only when it exists); 0.
    int SaveToServer() override;
    void StartUp();
    void ShutDown();
    // Never raises; a failure is one log line.
    void Live();
    void CreateJournal(int JournalType, int MessageType, const QString& MessageShort, const QString& MessageLog);
    // A settings field as text; empty when missing.
    QString Setting(const QString& name) const;

    bool Started() const { return FStarted; }
    bool CorrectJournalDate() const { return FCorrectJournalDate; }
    void SetCorrectJournalDate(bool v) { FCorrectJournalDate = v; }

private:
    bool FStarted = false;
    bool FCorrectJournalDate = false;
};
