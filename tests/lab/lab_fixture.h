/*
 * Builds the laboratory's working set on a demo database: a main data module, an adapter that
 * presents the model's customer to it, and a calibration module on the same connection. A test
 * calls SetUpLab first and goes on only if InstallationReady() holds, since otherwise the module
 * pointers stay null. The SQL helpers reach the database by the customer's connection name, so
 * they see what the modules have stored. TearDown frees the modules before the installation they
 * work on.
 */
#pragma once
// The demo installation with a main data module over its customer and a
// laboratory data module on the customer's database. Messages of the
// laboratory module are collected instead of shown.

#include "../fixtures/demo_installation.h"

#include "core/data/dm_main.h"
#include "core/db/u_db_cache.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "lab/dm_cv.h"

#include <QSqlQuery>

// The customer the main data module works on: the model's first customer.
class TLabActualCustomer : public IqorActualCustomer {
public:
    // The customer is borrowed, not owned, so the model has to outlive this adapter.
    explicit TLabActualCustomer(TqorCustomer* c) : C(c) {}
    int CustomerId() const override { return C->ci.customer_id; }
    QString CustomerName() const override { return C->FieldStr(QStringLiteral("name")); }
    QString DatabaseName() const override { return C->ci.database_name; }
    QString RemoteConnectionName() const override { return C->DbMain()->ServerConnectionName(C->ci); }
    int ClientId() const override { return 1; }
    int UserID() const override { return 0; }
    void SetUserID(int) override {}
    QString UserFullname() const override { return QString(); }
    void SetUserFullname(const QString&) override {}
    std::vector<TqorLocationBase*> LocationList() const override { return {}; }
    std::vector<TqorDatalogger*> DataloggerList() const override { return {}; }
    TqorCustomer* ModelCustomer() const override { return C; }
    // A customer without a main database yields nullptr here, whereas RemoteConnectionName needs
    // DbMain() to be set.
    TqorDataSet* CachedTable(const QString& tableName) const override
    {
        return C->DbMain() ? C->DbMain()->GetEDS(C->ci, tableName) : nullptr;
    }
    TqorCustomer* C;
};

class LabFixture : public TqorDemoInstallationTest {
protected:
    // keepDemoRecords: the demo's calibrated object and protocol stay;
    // otherwise the laboratory's records start empty.
    void SetUpLab(int customerId = 1, bool keepDemoRecords = false)
    {
        SetUpInstallation(QStringLiteral("tavrin_lab"), [customerId](TqorDemoOptions& o) { o.CustomerId = customerId; });
        if (!InstallationReady())
            return;
        // The rows go before either module is created, so no module starts on records that are
        // then deleted beneath it.
        if (!keepDemoRecords)
            for (const char* t : {"cv_protocol_link", "cv_protocol", "cv_data", "cv_element_point", "cv_element",
                                  "cv_set", "cv_object", "AddressBook"})
                Sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        Main = std::make_unique<TMainDataModule>();
        Actual = std::make_unique<TLabActualCustomer>(Customer());
        // The module gets a plain pointer and Actual keeps the ownership. It is set before the
        // system lists are filled.
        Main->ActualCustomer = Actual.get();
        Main->FillUpSystemLists(Conn());
        Cv = std::make_unique<TdmCV>(Conn());
        Cv->ShowMessage = [this](const QString& t) { Messages << t; };
        Cv->ResponsiblePerson = QStringLiteral("Ing. Jana Zkušební");
        Cv->OutputFolder = [this] { return FOut.path() + u'/'; };
        // The hook gives 3 whatever its argument, so anything drawn through it repeats from run to
        // run.
        Cv->Random = [](int) { return 3; };
    }
    void TearDown() override
    {
        // Main points to the adapter and the adapter to the customer, so they go in this order,
        // ahead of the installation. Resetting a null pointer does nothing, which covers a setup
        // that returned early.
        Cv.reset();
        Main.reset();
        Actual.reset();
        TearDownInstallation();
    }
    QString Conn() { return Customer()->DbMain()->ServerConnectionName(Customer()->ci); }
    // With false, Qt returns the connection as it is and does not open a closed one.
    QSqlDatabase Db() { return QSqlDatabase::database(Conn(), false); }
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    void Sql(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(Db());
        if (values.isEmpty()) {
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();  // DDL cannot be prepared on PostgreSQL
            return;
        }
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << sql.toStdString();
    }
    // Gives the first column of the first row. A failed query and an empty result both give an
    // invalid QVariant, which toInt() turns into 0.
    QVariant Value(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(Db());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0) : QVariant();
    }
    // An object of the demo, its serial replaced in the model (not stored).
    TqorObject* ObjectWithSn(int index, const QString& sn)
    {
        TqorObject* o = Customer()->Objects.GetItem(index);
        o->qorRecord->FieldByName(QStringLiteral("object_sn"))->SetAsString(sn);
        return o;
    }
    QString Str(TqorDataSet* ds, const char* field) { return ds->FieldByName(QLatin1String(field)).AsString(); }
    // A calibration set of the object with one element and a point of that
    // name carrying the worked example's readings and inputs.
    void CalibratedPoint(TqorObject* o, const QString& pointName)
    {
        ASSERT_TRUE(Cv->SetObject(o));
        ASSERT_TRUE(Cv->CreateCalibrationSet(0));
        Cv->AddElement(o->ObjectElements.GetItem(0));
        ASSERT_TRUE(Cv->AddElementPoint(pointName));
        // The means are 80.08 / 4 = 20.02 for the reference and 80.7 / 4 = 20.175 for the sensor.
        // addPoint takes the sensor's reading before the reference's.
        const double e[] = {20.00, 20.02, 20.04, 20.02}, s[] = {20.1, 20.2, 20.2, 20.2};
        for (int i = 0; i < 4; ++i)
            Cv->addPoint(QDateTime(QDate(2026, 1, 5), QTime(10, i)), s[i], e[i]);
        Cv->tbCvElementPoint->Edit();
        const char* unc[] = {"0,04", "0,02", "0,03", "", "0,01", "0,1"};
        // Index i fills unc_(i+1), so the empty text is unc_4, the input that the calculation
        // replaces with the range of the reference readings, here 20.04 - 20.00 = 0.04.
        for (int i = 0; i < 6; ++i)
            Cv->tbCvElementPoint->FieldByName(QStringLiteral("unc_%1").arg(i + 1)).SetAsString(QLatin1String(unc[i]));
        Cv->tbCvElementPoint->Post();
    }

    std::unique_ptr<TMainDataModule> Main;
    std::unique_ptr<TLabActualCustomer> Actual;
    std::unique_ptr<TdmCV> Cv;
    QStringList Messages;
    QTemporaryDir FOut;
};

// The suite's parameter is a bool, and the lambda turns it into the engine name that ends each
// test's name.
#define LAB_ENGINES(Suite)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(false, true),                          \
                             [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; })
