#pragma once
// The current customer as the main data module sees it: a thin adapter over
// the model's customer (not owned).

#include "core/data/u_actual_customer.h"

#include <QColor>

class TqorCustomer;

class TqorMainCustomer : public IqorActualCustomer {
public:
    explicit TqorMainCustomer(TqorCustomer* c) : FCustomer(c) {}
    TqorCustomer* Customer() const override { return FCustomer; }

    // IqorActualCustomer
    int CustomerId() const override;
    QString CustomerName() const override;
    QString DatabaseName() const override;
    QString RemoteConnectionName() const override;
    int ClientId() const override;
    int UserID() const override;
    void SetUserID(int userId) override;
    QString UserFullname() const override;
    void SetUserFullname(const QString& fullName) override;
    std::vector<TqorLocationBase*> LocationList() const override;
    std::vector<TqorDatalogger*> DataloggerList() const override;
    QString XmlSetting(const QString& name) const override;
    TqorDataSet* CachedTable(const QString& tableName) const override;
    TqorCustomer* ModelCustomer() const override { return FCustomer; }

private:
    TqorCustomer* FCustomer;  // not owned
};

// A settings text read as a Boolean ("True", "1", ...); def when empty or unreadable.
bool SettingBool(const QString& text, bool def = false);
// A settings text read as an integer; def when empty or not a number.
int SettingInt(const QString& text, int def);
// A 0x00BBGGRR colour value as a colour.
QColor ColorFromBGR(quint32 bgr);
