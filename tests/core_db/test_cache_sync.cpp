// The SQL copy of a level-2 table follows its snapshot row by row.
#include "core/db/u_db_cache.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Gives a test its own in-memory SQLite database with a table t. The table is created from FFields
// and Data() puts the same list into each snapshot, so table and snapshots agree on columns and
// their order.
class SyncRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sync_rows"));
        FDb.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(FDb.open());
        FFields = {TqorFieldDef{QStringLiteral("id"), ftInteger}, TqorFieldDef{QStringLiteral("name"), ftMemo},
                   TqorFieldDef{QStringLiteral("value"), ftFloat}};
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.exec(TqorCacheStore::CreateTableSql(QStringLiteral("t"), FFields)));
    }
    void TearDown() override
    {
        FDb.close();
        // The member handle has to be dropped before removeDatabase, which must not be called
        // while a copy of the connection is still held.
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("sync_rows"));
    }
    TqorTableData Data(const QList<TqorRow>& rows) const { return TqorTableData{FFields, rows}; }

    QSqlDatabase FDb;
    QList<TqorFieldDef> FFields;
};

TqorRow R(int id, const QVariant& name, double v) { return {id, name, v}; }

TEST_F(SyncRowsTest, TableHoldsTheWantedRowsAfterEachStepAndOnlyChangesAreWritten)
{
    const QString xml = QStringLiteral("<settings><a>ě</a></settings>");
    struct Step {
        const char* what;
        QList<TqorRow> rows;
        int written;
    };
    // Each step starts from the rows the step before it left. SyncRows compares by position, so
    // deleting the first of five rows counts 5: four positions take new content and the fifth row
    // goes away.
    const QList<Step> steps = {
        {"filled from empty", {R(1, QStringLiteral("a"), 1.5), R(2, xml, 2.5), R(3, QStringLiteral("c"), 3.5)}, 3},
        {"nothing changed", {R(1, QStringLiteral("a"), 1.5), R(2, xml, 2.5), R(3, QStringLiteral("c"), 3.5)}, 0},
        {"one value changed", {R(1, QStringLiteral("a"), 1.5), R(2, xml, 9.0), R(3, QStringLiteral("c"), 3.5)}, 1},
        {"a value became null", {R(1, QVariant(), 1.5), R(2, xml, 9.0), R(3, QStringLiteral("c"), 3.5)}, 1},
        {"rows appended", {R(1, QVariant(), 1.5), R(2, xml, 9.0), R(3, QStringLiteral("c"), 3.5), R(4, QStringLiteral("d"), 4.0),
                           R(5, QStringLiteral("e"), 5.0)}, 2},
        {"first row deleted: the rest move up", {R(2, xml, 9.0), R(3, QStringLiteral("c"), 3.5), R(4, QStringLiteral("d"), 4.0),
                                                 R(5, QStringLiteral("e"), 5.0)}, 5},
        {"emptied", {}, 4},
        {"filled again", {R(7, QStringLiteral("g"), 7.0)}, 1},
    };
    // Starts empty because the table was just created; held has to describe what the table really
    // contains.
    TqorTableData held = Data({});
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const TqorTableData wanted = Data(s.rows);
        ASSERT_TRUE(FDb.transaction());
        EXPECT_EQ(TqorCacheStore::SyncRows(FDb, QStringLiteral("main.t"), held, wanted), s.written);
        ASSERT_TRUE(FDb.commit());
        const TqorTableData now = TqorCacheStore::ReadTable(FDb, QStringLiteral("t"));
        ASSERT_EQ(now.Rows.size(), wanted.Rows.size());
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT rowid, id, name, value FROM t ORDER BY rowid")));
        for (int i = 0; i < wanted.Rows.size(); ++i) {
            ASSERT_TRUE(q.next());
            // The rowid must equal the position plus one with no gaps. After the first row is
            // deleted, the row with id 2 sits at rowid 1.
            EXPECT_EQ(q.value(0).toInt(), i + 1);
            EXPECT_EQ(q.value(1).toInt(), wanted.Rows[i][0].toInt());
            // Null is compared on its own because a NULL also reads as an empty string, so the
            // text comparison below could not tell the two apart.
            EXPECT_EQ(q.value(2).isNull(), wanted.Rows[i][1].isNull());
            EXPECT_EQ(q.value(2).toString(), wanted.Rows[i][1].toString());
            EXPECT_DOUBLE_EQ(q.value(3).toDouble(), wanted.Rows[i][2].toDouble());
        }
        held = wanted;
    }
}

}  // namespace
