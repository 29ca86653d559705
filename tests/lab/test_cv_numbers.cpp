// Laboratory numbers on both engines: sequences read after the last "-",
// a freed number never reused, and two sessions numbering at once.
#include "../core_data/data_db_fixture.h"

#include "lab/u_cv_numbers.h"

#include <atomic>
#include <thread>

TEST(CvNumbers, SequenceAndFormat)
{
    // The middle part varies in length, so a fixed position would misread KL-1234-0001. A text
    // without a dash, or with a tail that is no number, gives -1.
    const std::pair<const char*, int> seqs[] = {{"KL-007-0009", 9},  {"KL-1234-0001", 1}, {"KL-007-10000", 10000},
                                                {" KP-123-0002 ", 2}, {"KL007", -1},        {"KL-007-x", -1}};
    for (const auto& [text, n] : seqs)
        EXPECT_EQ(CvNumberSequence(QString::fromLatin1(text)), n) << text;
    // The widths of three and four digits are minimums: 7 is padded to 007, while 1234 and 10000
    // are written out in full.
    EXPECT_EQ(CvProtocolNumber(7, 1), QStringLiteral("KL-007-0001"));
    EXPECT_EQ(CvProtocolNumber(1234, 10), QStringLiteral("KL-1234-0010"));
    EXPECT_EQ(CvProtocolNumber(7, 10000), QStringLiteral("KL-007-10000"));
    // Only the first three characters of the serial enter the number.
    EXPECT_EQ(CvValidationNumber(QStringLiteral("123456"), 2), QStringLiteral("KP-123-0002"));
}

// The helpers insert rows with numbers chosen by the test, so each case can build its own
// numbering history without the code under test.
class CvNumbersDb : public DataDbFixture {
protected:
    void Protocol(const QString& number, int customer)
    {
        Exec(QStringLiteral("INSERT INTO cv_protocol (protocol_number, customer_id) VALUES (?, ?)"), {number, customer});
    }
    void Validation(const QString& number, const QString& sn, int setId)
    {
        Exec(QStringLiteral("INSERT INTO cv_validation (object_number, protocol_number, set_id) VALUES (?, ?, ?)"),
             {sn, number, setId});
    }
};

TEST_P(CvNumbersDb, ProtocolNumbersPerCustomer)
{
    if (IsSkipped()) return;
    EXPECT_EQ(CvNextProtocolNumber(Db(), 7), QStringLiteral("KL-007-0001"));
    Protocol(QStringLiteral("KL-007-0009"), 7);
    EXPECT_EQ(CvNextProtocolNumber(Db(), 7), QStringLiteral("KL-007-0010"));
    // A lower number freed by a deletion stays unused.
    Protocol(QStringLiteral("KL-007-0010"), 7);
    // One row is left, number 10. Counting rows would propose 0002 and filling the gap 0009; only
    // the highest number plus one gives 0011.
    Exec(QStringLiteral("DELETE FROM cv_protocol WHERE protocol_number = 'KL-007-0009'"));
    EXPECT_EQ(CvNextProtocolNumber(Db(), 7), QStringLiteral("KL-007-0011"));
    // A four-digit customer: its sequence is not read from the wrong characters.
    Protocol(QStringLiteral("KL-1234-0001"), 1234);
    EXPECT_EQ(CvNextProtocolNumber(Db(), 1234), QStringLiteral("KL-1234-0002"));
    Protocol(QStringLiteral("KL-1234-0002"), 1234);
    EXPECT_EQ(CvNextProtocolNumber(Db(), 1234), QStringLiteral("KL-1234-0003"));
    // Past 9999 the sequence keeps growing.
    Protocol(QStringLiteral("KL-008-9999"), 8);
    EXPECT_EQ(CvNextProtocolNumber(Db(), 8), QStringLiteral("KL-008-10000"));
    Protocol(QStringLiteral("KL-008-10000"), 8);
    // Compared as text, KL-008-9999 sorts after KL-008-10000 and 10000 would be proposed again, so
    // the highest sequence has to be found by value.
    EXPECT_EQ(CvNextProtocolNumber(Db(), 8), QStringLiteral("KL-008-10001"));
    // The unique key refuses a number twice.
    QSqlQuery q(Db());
    EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO cv_protocol (protocol_number, customer_id) VALUES ('KL-008-10000', 8)")));
}

TEST_P(CvNumbersDb, ValidationNumbersShareTheSerialPrefix)
{
    if (IsSkipped()) return;
    EXPECT_EQ(CvNextValidationNumber(Db(), QStringLiteral("123456")), QStringLiteral("KP-123-0001"));
    Validation(QStringLiteral("KP-123-0001"), QStringLiteral("123456"), 1);
    // Serial 123999 shares the prefix 123 with 123456, so it continues that sequence although it
    // has no row of its own.
    EXPECT_EQ(CvNextValidationNumber(Db(), QStringLiteral("123999")), QStringLiteral("KP-123-0002"));
    // A higher number under prefix 124 must not raise the sequence of 123. The next check also
    // shows that asking for a number reserves nothing: 0002 is proposed again.
    Validation(QStringLiteral("KP-124-0007"), QStringLiteral("124000"), 1);
    EXPECT_EQ(CvNextValidationNumber(Db(), QStringLiteral("123456")), QStringLiteral("KP-123-0002"));
    // A serial with pattern characters matches only itself.
    EXPECT_EQ(CvNextValidationNumber(Db(), QStringLiteral("1_3999")), QStringLiteral("KP-1_3-0001"));
}

TEST_P(CvNumbersDb, FailedInsertLeavesNothingAndIsReported)
{
    if (IsSkipped()) return;
    // The insert step writes its row and then throws, so the final count of 0 proves that the
    // finished part was rolled back too.
    RCvNumberedInsert step;
    step.Next = [](QSqlDatabase db) { return CvNextProtocolNumber(db, 5); };
    step.Insert = [](QSqlDatabase db, const QString& number) {
        QSqlQuery q(db);
        TqorDataSet::ExecQuery(q, QStringLiteral("INSERT INTO cv_protocol (protocol_number, customer_id) VALUES (:n, 5)"),
                               TqorParams{{QStringLiteral("n"), number}});
        throw EqorDatabaseError(QStringLiteral("druhý krok selhal"));
    };
    // Saying that the number is not taken keeps the failure from passing for a numbering clash, so
    // the error has to reach the caller.
    step.Exists = [](QSqlDatabase, const QString&) { return false; };
    EXPECT_THROW(CvInsertNumbered(Db(), step), EqorDatabaseError);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM cv_protocol")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, CvNumbersDb, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);

// Two workstations numbering at the same moment get distinct numbers: the
// unique key refuses the second, which retries with the next one.
TEST(CvNumbersPg, TwoSessionsAtOnceGetDistinctNumbers)
{
    TAVRIN_REQUIRE_PG(server);
    TqorPgTestDatabase database(server, QStringLiteral("tavrin_labnum"));
    ASSERT_TRUE(database.Ok()) << database.Error().toStdString();
    {
        // The handle lives in its own block, because Qt requires that no copy of a connection is
        // in use when removeDatabase is called.
        QSqlDatabase db = database.Connect(QStringLiteral("labnum_setup"));
        ASSERT_NO_THROW(TqorSchema::Create(db));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("labnum_setup"));

    constexpr int kEach = 15;
    std::atomic<int> failures{0};
    // Each worker raises this once connected and spins until it reads 2, so neither starts
    // inserting before the other is ready.
    std::atomic<int> ready{0};
    const auto worker = [&](int w) {
        // A Qt connection may be used only in the thread that made it, so each worker opens its
        // own under a name of its own.
        const QString name = QStringLiteral("labnum_%1").arg(w);
        {
            QSqlDatabase db = database.Connect(name);
            ++ready;
            while (ready.load() < 2)
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                RCvNumberedInsert step;
                step.Next = [](QSqlDatabase d) { return CvNextProtocolNumber(d, 7); };
                step.Insert = [](QSqlDatabase d, const QString& number) {
                    QSqlQuery q(d);
                    TqorDataSet::ExecQuery(
                        q, QStringLiteral("INSERT INTO cv_protocol (protocol_number, customer_id) VALUES (:n, 7)"),
                        TqorParams{{QStringLiteral("n"), number}});
                };
                step.Exists = [](QSqlDatabase d, const QString& number) {
                    QSqlQuery q(d);
                    TqorDataSet::ExecQuery(q, QStringLiteral("SELECT COUNT(*) FROM cv_protocol WHERE protocol_number = :n"),
                                           TqorParams{{QStringLiteral("n"), number}});
                    return q.next() && q.value(0).toInt() > 0;
                };
                // A worker loses a number only when the other has stored it, and the other stores
                // at most 15 rows, so 50 attempts leave ample room.
                step.Attempts = 50;
                // An exception leaving a thread's function would end the whole program, so
                // failures are counted here and checked after the joins.
                try {
                    CvInsertNumbered(db, step);
                } catch (const EqorError&) {
                    ++failures;
                }
            }
            db.close();
        }
        // Outside the block the worker's handle is gone, so the name can be released.
        QSqlDatabase::removeDatabase(name);
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    QSqlDatabase db = database.Connect(QStringLiteral("labnum_check"));
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT protocol_number) FROM cv_protocol")));
        ASSERT_TRUE(q.next());
        // 30 rows, 30 distinct numbers and a highest sequence of 30 together mean that 1 to 30
        // were all used, with no gap left by a refused attempt.
        EXPECT_EQ(q.value(0).toInt(), 2 * kEach);
        EXPECT_EQ(q.value(1).toInt(), 2 * kEach);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT protocol_number FROM cv_protocol")));
        QStringList numbers;
        while (q.next())
            numbers << q.value(0).toString();
        EXPECT_EQ(CvMaxSequence(numbers), 2 * kEach);
    }
    db.close();
    QSqlDatabase::removeDatabase(QStringLiteral("labnum_check"));
}
