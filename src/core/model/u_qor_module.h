#pragma once
// A logger module with its elements.

#include "core/model/u_qor_available_element.h"
#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_element.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>

class TqorDatalogger;

class TqorModule : public TqorBaseObject {
public:
    TqorModule(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey);
    ~TqorModule() override;

    void LoadData();
    TqorElement* GetElementByAddress(const QString& aAddress) const;
    int GetAvailableElements(TqorAvailableElements& aElements);
    int GetAvailableElementsByUserAddres(TqorAvailableElements& aElementsOut, const QString& sUserNames);
    std::unique_ptr<TqorElement> CreateElement();
    // Stores a new element and adds it to Elements: 0, or -1 when the
    // database write failed (the element is then not in the list and the
    // caller still owns nothing: it is freed).
    int AddElement(std::unique_ptr<TqorElement> aElement, TqorElement** aStored = nullptr);
    int GetNewTimeId(const QDateTime& timeClient = QDateTime()) override;
    void CreateJournal(int JournalType, int MessageType, const QString& MessageShort, const QString& MessageLog);
    // First character of the row's address: the module's bus line.
    QString ModulLine() const;

    TqorElements Elements;
    TqorDatalogger* Datalogger = nullptr;  // not owned; set by the logger
    std::unique_ptr<TqorAvailableElements> AvailableElements;
    std::atomic<qint64> ReadingTime{0};    // kept by a logger reader (ms since the epoch)
};
