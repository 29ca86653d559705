// Workstations: check-in, liveness, check-out and their journal entries.
#include "core/model/u_qor_client.h"

#include "core/model/u_qor_model_internal.h"
#include "core/util/u_general_utils.h"

using namespace qor_model;

TqorClient::TqorClient(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
                       bool pStartup)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey)
{
    qorRecord = MakeRecord(QStringLiteral("Client"), FRecordKey);
    {
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
    }
    // FxmlFields stays null when the row has no xmlcfg column, so every later use checks it.
    CreateXmlFields(4);
    if (FxmlFields) {
        if (qorRecord->RecordExist()) {
            LoadXmlFields();
        } else {
            // Without a row the default settings are parsed instead, so Setting() has something to
            // answer from.
            FxmlFields->XmlCfg = QString::fromUtf8(kClientDefaultSettings);
            FxmlFields->LoadData();
        }
    }
    // Comes last, because StartUp sets fields of the record and settings that the loading above
    // would overwrite.
    if (pStartup)
        StartUp();
}

TqorClient::~TqorClient()
{
    // An object that has not checked in must not check the workstation out. TqorCustomer fills its
    // Clients list with such objects.
    if (!FStarted)
        return;
    // An exception leaving a destructor would end the program, so a failed check-out is just
    // logged.
    try {
        ShutDown();
    } catch (const std::exception& e) {
        Log(QStringLiteral("Odhlášení stanice %1: %2").arg(ci.client_id).arg(QString::fromUtf8(e.what())), ltError);
    }
}

void TqorClient::LoadData()
{
    {
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
    }
    // When the row is gone, the settings read earlier stay in force.
    if (FxmlFields && qorRecord->RecordExist())
        LoadXmlFields();
}

int TqorClient::SaveToServer()
{
    if (!qorRecord->RecordExist())
        return 0;
    // Taken before the time identifier is fetched, so that step and the write of the row run under
    // one lock.
    TqorLockRE lock(FDBMain);
    // A failed time identifier is stored as -1 rather than losing the row.
    ci.SaveTime_id = GetNewTimeId();
    ci.SaveTimeStamp = ModelNow();
    qorRecord->SaveData(ci);
    return 0;
}

void TqorClient::StartUp()
{
    // Set even when there is no row; ShutDown then changes fields in memory and writes nothing.
    FStarted = true;
    if (TqorField* f = qorRecord->GetFieldByName(QStringLiteral("check_in")))
        f->SetAsDateTime(ModelNow());
    if (TqorField* f = qorRecord->GetFieldByName(QStringLiteral("live_counter")))
        f->SetAsInteger(0);
    if (FxmlFields)
        if (TqorXMLField* v = FxmlFields->GetFieldByName(QStringLiteral("prg_version")))
            v->SetAsString(GetFileVersionText());
    if (qorRecord->RecordExist())
        SaveToServer();
}

void TqorClient::ShutDown()
{
    if (TqorField* f = qorRecord->GetFieldByName(QStringLiteral("check_out")))
        f->SetAsDateTime(ModelNow());
    if (qorRecord->RecordExist())
        SaveToServer();
}

void TqorClient::Live()
{
    try {
        // Thrown to reach the handler below, so a missing connection ends in the same log line as
        // a failed call.
        if (!FDBMain)
            throw EqorDatabaseError(QStringLiteral("Databáze není připojena"));
        FDBMain->qor_client_live(ci);
    } catch (const std::exception&) {
        Log(QStringLiteral("Exception call qor_client_live"), ltState);
    }
}

void TqorClient::CreateJournal(int JournalType, int MessageType, const QString& MessageShort,
                               const QString& MessageLog)
{
    // The customer comes from ci but the workstation from its row, so a row without a client_id is
    // journalled with 0.
    InsertJournal({{QStringLiteral("customer_id"), ci.customer_id},
                   {QStringLiteral("client_id"), FieldInt(QStringLiteral("client_id"))}},
                  JournalType, MessageType, MessageShort, MessageLog);
}

QString TqorClient::Setting(const QString& name) const
{
    const TqorXMLField* f = FxmlFields ? FxmlFields->GetFieldByName(name) : nullptr;
    return f ? f->AsString() : QString();
}
