/*
 * Lets a test put rows into a real database and run the model classes on them. The usual order is
 * to insert rows with the Add helpers, call Refresh on the TestModelDb, and then call LoadModule
 * or LoadObject; rows written later stay out of the cached datasets until the next Refresh.
 * LoadModule also registers what it loads in FakeCustomer, which finds modules and elements by id.
 * SetUp points the model's global hooks for customer, user id, time and log at the fixture's own
 * members, and TearDown clears them again.
 */
#pragma once
// A customer database for model tests: the real schema on SQLite (a
// temporary file) or on the PostgreSQL test server, a level-2 cache made of
// in-memory copies of the model tables (refreshed on demand, as the main
// refresh does), and a customer that answers the model's questions.

#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_model_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/pg_fixture.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>
#include <memory>

enum class TModelEngine { SQLite, PostgreSQL };

// The result becomes part of the test's name, where gtest accepts only letters, digits and
// underscores.
inline std::string ModelEngineName(const ::testing::TestParamInfo<TModelEngine>& info)
{
    return info.param == TModelEngine::SQLite ? "SQLite" : "PostgreSQL";
}

// Serves a single database, so the customer argument is ignored throughout. Cached copies and
// tables opened on the server are kept in separate maps, and both hand out pointers that this
// object continues to own.
class TestModelDb : public IqorModelDb {
public:
    explicit TestModelDb(QString conn) : FConn(std::move(conn)) {}

    // Copies the model tables from the server into the cache, keeping the
    // dataset objects (records hold them).
    void Refresh()
    {
        // Only the tables listed here reach the cache. For any other name GetEDS returns null,
        // even if the schema has the table.
        for (const char* t : {"Element", "DataOnLine", "Modul", "ObjectElement", "Object", "ObjectOnLine",
                              "XmlTemplate", "LocationObject", "Location", "DataLogger", "HardwareArea", "Client",
                              "MassPrinting"}) {
            const QString name = QString::fromLatin1(t);
            QSqlQuery q(QSqlDatabase::database(FConn, false));
            q.setForwardOnly(true);
            TqorDataSet::ExecQuery(q, QStringLiteral("SELECT * FROM %1").arg(TqorSqlDialect::QuoteIdentifier(name)), {});
            TqorTableData data;
            TqorDataSet::ReadQuery(q, data);
            // Lower-case keys make the spelling of a table name irrelevant, so DataOnLine and
            // DataOnline lead to the same dataset.
            auto& ds = FCache[name.toLower()];
            if (!ds)
                ds = std::make_unique<TqorDataSet>();
            ds->AssignData(data);
        }
    }

    TqorDataSet* GetEDS(const RCustomerInfo&, const QString& sTableName) override
    {
        auto it = FCache.find(sTableName.toLower());
        return it == FCache.end() ? nullptr : it->second.get();
    }
    // Opens the table on the first request and returns the same dataset from then on. Refresh does
    // not touch it, so rows written later with Exec are not read into it by this class.
    TqorDataSet* GetRemoteTable(const RCustomerInfo&, const QString& sTableName) override
    {
        auto& ds = FRemote[sTableName.toLower()];
        if (!ds) {
            ds = std::make_unique<TqorDataSet>();
            ds->SetConnectionName(FConn);
            ds->SetTableName(sTableName);
            ds->Open();
        }
        return ds.get();
    }
    QString ServerConnectionName(const RCustomerInfo&) override { return FConn; }

private:
    QString FConn;
    std::map<QString, std::unique_ptr<TqorDataSet>> FCache;
    std::map<QString, std::unique_ptr<TqorDataSet>> FRemote;
};

// Answers from plain members that a test can set directly. The pointers are not owned, so the
// loaded modules and objects must outlive their use through this class. An unknown id gives a null
// pointer.
class FakeCustomer : public IqorModelCustomer {
public:
    TqorElement* GetElementById(int pId) override { return Elements.value(pId); }
    TqorModule* GetModuleById(int pId) override { return Modules.value(pId); }
    bool CustomValues() const override { return Custom; }
    bool ShowLastValue() const override { return ShowLast; }
    QVariant UserID() const override { return User; }
    int CustomersCount() const override { return Customers; }
    QString ClientSetting(const QString& name) const override { return ClientSettings.value(name); }
    std::vector<TqorObject*> AllObjects() const override { return Objects; }
    void ObjectAdded(TqorObject* o) override { Objects.push_back(o); }

    QHash<int, TqorElement*> Elements;
    QHash<int, TqorModule*> Modules;
    bool Custom = false;
    bool ShowLast = true;
    QVariant User = 7;
    int Customers = 1;
    QHash<QString, QString> ClientSettings;
    std::vector<TqorObject*> Objects;
};

// Settings text of a record type with the given values.
inline QString MakeXml(int recordType, const std::map<QString, QString>& values)
{
    TqorXmlRecord r(0, recordType);
    r.XmlCfg = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>");
    for (const auto& [k, v] : values) {
        TqorXMLField* f = r.GetFieldByName(k);
        // A name that the record type does not know fails the test but is then skipped, so the
        // remaining values are still written.
        EXPECT_NE(f, nullptr) << k.toStdString();
        if (f)
            f->SetAsString(v);
    }
    // Has to come before XmlCfg is read, since the values were set on the fields and not in the
    // text.
    r.SaveData();
    return r.XmlCfg;
}

class ModelFixture : public ::testing::TestWithParam<TModelEngine> {
protected:
    void SetUp() override
    {
        // A random name keeps connections of different tests apart in Qt's global registry. Id128
        // leaves out braces and hyphens.
        FConn = QStringLiteral("model_") + QUuid::createUuid().toString(QUuid::Id128);
        if (GetParam() == TModelEngine::SQLite) {
            ASSERT_TRUE(FDir.isValid());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConn);
            db.setDatabaseName(FDir.filePath(QStringLiteral("model.sqlite")));
            ASSERT_TRUE(db.open());
        } else {
            TAVRIN_REQUIRE_PG(server);
            FPg = std::make_unique<TqorPgTestDatabase>(server, QStringLiteral("model"));
            ASSERT_TRUE(FPg->Ok()) << FPg->Error().toStdString();
            QSqlDatabase db = FPg->Connect(FConn);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        TqorSchema::Create(Db());
        Db_ = std::make_unique<TestModelDb>(FConn);
        ci.customer_id = 5;
        ci.client_id = 3;
        // The fake is not a TqorCustomer. The pointer only carries its address, and the hooks set
        // below cast it back before use, so nothing may access it as a TqorCustomer.
        ci.customer = reinterpret_cast<TqorCustomer*>(&Customer);
        SetModelCustomerResolver([](TqorCustomer* c) { return reinterpret_cast<FakeCustomer*>(c); });
        // Records without a customer get an invalid QVariant as their user id.
        SetRecordUserIdSource([](const TqorCustomer* c) {
            return c ? reinterpret_cast<const FakeCustomer*>(c)->UserID() : QVariant();
        });
        Now = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
        // Now is read at each call, so a test moves the model's time by assigning to it.
        SetModelClock([this] { return Now; });
        SetModelLogSink([this](const QString& t, TqorLoggingType) { LogLines << t; });
    }

    // The hooks go first because the clock and the log sink capture this fixture and would
    // otherwise outlive it. Db_ follows, since its remote datasets use the connection, then the
    // connection itself and last the PostgreSQL database.
    void TearDown() override
    {
        SetModelClock({});
        SetModelLogSink({});
        SetModelCustomerResolver({});
        SetRecordUserIdSource({});
        Db_.reset();
        if (QSqlDatabase::contains(FConn)) {
            QSqlDatabase::database(FConn, false).close();
            QSqlDatabase::removeDatabase(FConn);
        }
        FPg.reset();
    }

    QSqlDatabase Db() const { return QSqlDatabase::database(FConn, false); }

    // Without values the text is executed directly. Otherwise the values are bound to the question
    // marks in the order given.
    void Exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(Db());
        if (values.isEmpty()) {
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " | " << sql.toStdString();
            return;
        }
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " | " << sql.toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " | " << sql.toStdString();
    }

    // No row gives an invalid QVariant and a stored NULL gives a null one, so isNull is true for
    // both.
    QVariant Scalar(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(Db());
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << " | " << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }

    // ---- rows --------------------------------------------------------------
    void AddModule(int modul_id, int datalogger_id, const QString& address)
    {
        Exec(QStringLiteral("INSERT INTO Modul (modul_id, customer_id, datalogger_id, address) VALUES (?, ?, ?, ?)"),
             {modul_id, ci.customer_id, datalogger_id, address});
    }
    // A null xml stands for default settings of record type 1, whereas an empty but non-null
    // string is stored as it is. The element's id also serves as its address.
    void AddElement(int element_id, int modul_id, const QString& xml = QString(), int datalogger_id = 1)
    {
        Exec(QStringLiteral("INSERT INTO Element (customer_id, element_id, datalogger_id, modul_id, name, "
                            "element_address, xmlcfg) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {ci.customer_id, element_id, datalogger_id, modul_id, QStringLiteral("E%1").arg(element_id),
              element_id, xml.isNull() ? MakeXml(1, {}) : xml});
    }
    // Deleting first keeps one online row per element, so repeated calls replace the reading. The
    // value also goes into valuec, and statec takes the plain state unless stateC is given.
    void SetOnline(int element_id, int state, double value, const QDateTime& t, QVariant stateC = QVariant())
    {
        Exec(QStringLiteral("DELETE FROM DataOnline WHERE customer_id = ? AND element_id = ?"),
             {ci.customer_id, element_id});
        Exec(QStringLiteral("INSERT INTO DataOnline (customer_id, element_id, state, value, time_datalogger, "
                            "statec, valuec) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {ci.customer_id, element_id, state, value, t, stateC.isValid() ? stateC : QVariant(state), value});
    }
    // Writes two rows, the object and its active link to a location, under the same serial number.
    // A null xml becomes default settings of record type 3.
    void AddObject(int object_id, const QString& sn, const QString& xml = QString(),
                   const QString& description = QString(), int location_id = 1)
    {
        Exec(QStringLiteral("INSERT INTO Object (customer_id, object_id, object_sn, number, name, "
                            "object_description, state, xmlcfg) VALUES (?, ?, ?, ?, ?, ?, 1, ?)"),
             {ci.customer_id, object_id, sn, QStringLiteral("N%1").arg(object_id),
              QStringLiteral("Objekt %1").arg(object_id), description, xml.isNull() ? MakeXml(3, {}) : xml});
        Exec(QStringLiteral("INSERT INTO LocationObject (customer_id, object_id, location_id, object_sn, active) "
                            "VALUES (?, ?, ?, ?, 1)"),
             {ci.customer_id, object_id, location_id, sn});
    }
    void AddObjectElement(int oe_id, int object_id, int element_id, int order, int show_type = 1,
                          const std::map<QString, QString>& extra = {})
    {
        std::map<QString, QString> values = extra;
        // Set after extra is copied, so the show_type argument wins over an entry of the same name
        // in extra.
        values[QStringLiteral("show_type")] = QString::number(show_type);
        Exec(QStringLiteral("INSERT INTO ObjectElement (customer_id, objectelement_id, object_id, element_id, "
                            "element_order_number, active, xmlcfg) VALUES (?, ?, ?, ?, ?, 1, ?)"),
             {ci.customer_id, oe_id, object_id, element_id, order, MakeXml(2, values)});
    }

    // ---- model -------------------------------------------------------------
    RRecordKey Key(const char* fields, int id) const
    {
        // The values are the customer and then the id, so fields must name exactly two columns in
        // that order, as in "customer_id;modul_id".
        return RRecordKey{QString::fromLatin1(fields), {ci.customer_id, id}};
    }
    // The caller owns the module, while Customer keeps bare pointers to it and its elements. It
    // must therefore stay alive as long as anything looks them up by id.
    std::unique_ptr<TqorModule> LoadModule(int modul_id)
    {
        auto m = std::make_unique<TqorModule>(ci, Db_.get(), Key("customer_id;modul_id", modul_id));
        Customer.Modules.insert(modul_id, m.get());
        for (const auto& e : m->Elements) {
            Customer.Elements.insert(e->Id(), e.get());
            // Runs after the module and this element are registered, so both can already be found
            // by id. Elements later in the list are not registered yet.
            e->FillUpModel();
        }
        return m;
    }
    // Does not enter the object in Customer.Objects itself; that list grows through ObjectAdded or
    // by the test's own hand.
    std::unique_ptr<TqorObject> LoadObject(int object_id)
    {
        return std::make_unique<TqorObject>(ci, Db_.get(), Key("customer_id;object_id", object_id));
    }

    QTemporaryDir FDir;
    QString FConn;
    std::unique_ptr<TqorPgTestDatabase> FPg;
    std::unique_ptr<TestModelDb> Db_;
    FakeCustomer Customer;
    RCustomerInfo ci;
    QDateTime Now;
    QStringList LogLines;
};
