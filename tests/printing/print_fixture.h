/*
 * Gives printing tests a TdmPrint whose surroundings are replaced by fixed functions, so a report
 * can be produced without a window and its text checked. LoadData fetches an object's rows for the
 * period From to To, BuildTree supplies the tree to choose from, and a shown report ends up in
 * Pdf, which PdfPlain turns into text.
 */
#pragma once
// The demo installation with a printing module whose shown reports are
// captured as PDF, and the object data loaded as the data window loads it.

#include "../fixtures/demo_installation.h"
#include "../printing_report/report_test_util.h"

#include "core/util/gf_mem_tree.h"
#include "printing/dm_print.h"
#include "views/datawin/u_object_list_loader.h"

#include <QBuffer>
#include <QListWidget>

class PrintFixture : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_print"));
        // Print stays null in this case, so a test has to check InstallationReady before using it.
        if (!InstallationReady())
            return;
        Print = std::make_unique<TdmPrint>();
        Print->CurrentCustomer = [this] { return Customer(); };
        // Each report replaces the last one in Pdf; Shown tells how many there were.
        Print->ShowReport = [this](TqorReport& r) {
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            r.ExportPdf(b);
            Pdf = b.data();
            ++Shown;
        };
        Print->SelectJournal = nullptr;
        // The printing clock is fixed, but the period below follows the real date: from
        // yesterday's midnight to today's.
        Print->Now = [] { return QDateTime(QDate(2026, 3, 31), QTime(12, 0)); };
        Print->LoginName = [] { return QStringLiteral("operator1"); };
        Print->ComputerName = [] { return QStringLiteral("stanice7"); };
        To = QDateTime(QDate::currentDate(), QTime(0, 0));
        From = To.addDays(-1);
    }
    void TearDown() override
    {
        // The data and the print module go before the installation they were made from.
        Data.reset();
        Print.reset();
        TearDownInstallation();
    }

    TqorObject* FirstObject() { return Customer()->Objects.GetItem(0); }

    // The object's recorded rows of the period, as the data window holds them.
    const TqorObjectListData* LoadData(TqorObject* o)
    {
        TqorObjectListRequest r;
        r.object_sn = o->FieldStr(QStringLiteral("object_sn"));
        r.customer_id = o->ci.customer_id;
        r.object_id = o->Id();
        for (int i = 0; i < o->ObjectElements.Count(); ++i)
            r.OeIds.push_back(o->ObjectElements.GetItem(i)->Id());
        r.From = From;
        r.To = To;
        // With false, Qt hands over the named connection without trying to open it.
        QSqlDatabase db = QSqlDatabase::database(o->DbMain()->ServerConnectionName(o->ci), false);
        Data = std::move(LoadObjectList(db, r, nullptr)->Data);
        return Data.get();
    }

    // Locations with their objects, as the main menu builds it.
    void BuildTree(TMemTree& tree, int objectTag = 2)
    {
        // Nodes hold plain pointers to the customer's locations and objects, so the tree must not
        // be used after those are gone. Only object nodes get objectTag.
        for (const auto& l : Customer()->Locations) {
            TMemTreeNode* ln = tree.Add(nullptr);
            ln->Data = l.get();
            for (int i = 0; i < l->Objects().Count(); ++i) {
                TMemTreeNode* on = tree.AddChild(ln);
                on->Data = l->Objects().GetItem(i);
                on->Tag = objectTag;
            }
        }
    }

    QString PdfPlain() const { return PdfText(Pdf); }

    std::unique_ptr<TdmPrint> Print;
    std::unique_ptr<TqorObjectListData> Data;
    QByteArray Pdf;
    int Shown = 0;
    QDateTime From, To;
};

// Runs a bool-parameterised suite twice, false as SQLite and true as PostgreSQL; the names appear
// in the test names.
#define PRINT_ENGINES(Suite)                                                                           \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(false, true),                          \
                             [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; })
