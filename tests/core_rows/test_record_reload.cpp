// Reloads over an in-memory (level-2) table take shortcuts: a shared key
// index instead of a search, and no work at all for a row of an unchanged
// table whose fields were not touched. Every shortcut must end exactly where
// an ordinary search and column-by-column compare ends: each case drives a
// record over the plain table and a twin over the same rows behind a filter
// that lets every row through (which takes the ordinary way), and compares
// both after every step.

#include "core/db/u_dataset.h"
#include "core/rows/u_qor_db.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The 250 milliseconds keep a fraction in the time column, so the comparisons do not run on whole
// seconds alone.
const QDateTime kStamp(QDate(2024, 3, 1), QTime(8, 0, 0, 250));

struct RowSpec {
    // The key cells are variants so that a case can put a null, a double or text in them.
    QVariant Customer;
    QVariant Object;
    QString Name;
    double Value;
    // Offset from kStamp, which gives the rows of BaseRows different times.
    int Minutes;
    bool NullNote;
};

// Fresh copies every time: new text blocks, as the cache hands them over.
TqorTableData MakeTable(const QList<RowSpec>& rows, TFieldType keyType = ftInteger)
{
    TqorTableData d;
    // Cells are placed by position, so the order of these definitions must match the order of
    // values in the row built below.
    auto def = [&](const char* n, TFieldType t) {
        TqorFieldDef f;
        f.Name = QString::fromLatin1(n);
        f.DataType = t;
        d.Fields << f;
    };
    def("customer_id", ftInteger);
    // Sets the declared type of the column and converts nothing: the cell keeps whatever type the
    // row spec holds. A case that changes the type may have to convert the cells itself.
    def("object_id", keyType);
    def("name", ftWideString);
    def("value", ftFloat);
    def("time_datalogger", ftDateTime);
    def("note", ftWideString);
    // The name is rebuilt from its characters because copying a QString would share the text
    // block. With shared blocks, a comparison that merely looks at the address could pass as equal
    // content.
    for (const RowSpec& r : rows)
        d.Rows << TqorRow{r.Customer, r.Object, QString(r.Name.constData(), r.Name.size()), r.Value,
                          kStamp.addSecs(60 * r.Minutes),
                          r.NullNote ? QVariant() : QVariant(QStringLiteral("pozn. ") + r.Name)};
    return d;
}

QList<RowSpec> BaseRows()
{
    QList<RowSpec> rows;
    // Row index and object id differ by one: index 6 is object 7, "Lednice 7", with value 11.5.
    // Every third object has a null note, so null columns take part in the comparisons.
    for (int i = 1; i <= 40; ++i)
        rows << RowSpec{1, i, QStringLiteral("Lednice %1").arg(i), 4.5 + i, i, i % 3 == 0};
    return rows;
}

// The plain table and its twin that takes the ordinary search.
struct Tables {
    TqorDataSet fast;
    TqorDataSet plain;
    QList<RowSpec> rows = BaseRows();
    TFieldType keyType = ftInteger;

    Tables()
    {
        // The filter accepts each row, so both tables show the same rows in the same order; its
        // presence alone sends the record the ordinary way.
        plain.SetFilter([](const TqorDataSet&, int) { return true; });
        plain.SetFiltered(true);
        Assign();
    }
    // Builds the table twice so the two datasets share no text. Call it after editing rows or
    // keyType, since neither reaches the datasets before that.
    void Assign()
    {
        fast.AssignData(MakeTable(rows, keyType));
        plain.AssignData(MakeTable(rows, keyType));
    }
};

// Compares the bookkeeping as well as the values. A shortcut that skipped a load without counting
// it would show up in RefreshRetry before the value itself differs.
void ExpectSame(const TqorRecord& a, const TqorRecord& b, TLoadDataResult ra, TLoadDataResult rb,
                const std::string& step)
{
    SCOPED_TRACE(step);
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(a.RecordExist(), b.RecordExist());
    // Leaves the function on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(a.FieldList().Count(), b.FieldList().Count());
    for (int i = 0; i < a.FieldList().Count(); ++i) {
        const TqorField* fa = a.FieldList().GetItem(i);
        const TqorField* fb = b.FieldList().GetItem(i);
        SCOPED_TRACE(fa->Name.toStdString());
        EXPECT_EQ(fa->State, fb->State);
        EXPECT_EQ(fa->RefreshRetry, fb->RefreshRetry);
        EXPECT_EQ(fa->IsNull(), fb->IsNull());
        EXPECT_EQ(fa->Value(), fb->Value());
    }
}

using Step = std::function<void(Tables&, TqorRecord&)>;

// The steps run in order on the same pair of records, so each one starts from the state the
// previous step and its loads left behind.
struct ReloadCase {
    const char* Name;
    std::vector<std::pair<const char*, Step>> Steps;
};

// Lets the loads repeat over an untouched table and untouched fields, the case where no work is
// needed.
const Step kNothing = [](Tables&, TqorRecord&) {};
Step SetName(const char* text)
{
    return [text](Tables&, TqorRecord& r) { r.FieldByName("name")->SetAsString(QString::fromUtf8(text)); };
}
Step SetValue(double v)
{
    return [v](Tables&, TqorRecord& r) { r.FieldByName("value")->SetAsFloat(v); };
}
Step ClearNote()
{
    return [](Tables&, TqorRecord& r) { r.FieldByName("note")->Clear(); };
}
// Takes a zero-based row index, not an object id. The step is run once for each record, so the
// tables are assigned twice; the second run writes the same values and leaves the same content.
Step ServerChange(int row, const char* name, double value)
{
    return [=](Tables& t, TqorRecord&) {
        t.rows[row].Name = QString::fromUtf8(name);
        t.rows[row].Value = value;
        t.Assign();
    };
}
// Replaces the tables with equal content, so data that is new as an object must still compare as
// no change.
Step FreshCopy()
{
    return [](Tables& t, TqorRecord&) { t.Assign(); };
}
// Replaces the object id in the record's key, without touching the fields. They go on holding the
// former row's values until a load finds the new row.
Step Key(int objectId)
{
    return [objectId](Tables&, TqorRecord& r) { r.RecordKey().KeyValues[1] = objectId; };
}

class RecordReload : public ::testing::TestWithParam<ReloadCase> {};

TEST_P(RecordReload, ShortcutsEndWhereTheOrdinaryLoadEnds)
{
    Tables t;
    const RRecordKey key{QStringLiteral("customer_id;object_id"), {1, 7}};
    TqorRecord fast(key, &t.fast);
    TqorRecord plain(key, &t.plain);
    // Five loads after every step: enough to use up a kept local value.
    auto loads = [&](const char* what) {
        // A local value survives five disagreeing loads and gives way on the sixth, so seven
        // passes cover the wait, the return and one settled load after it.
        for (int i = 0; i < 7; ++i) {
            const TLoadDataResult ra = fast.LoadData();
            const TLoadDataResult rb = plain.LoadData();
            ExpectSame(fast, plain, ra, rb, std::string(what) + " / load " + std::to_string(i));
            // The current row is compared only for a found record.
            if (fast.RecordExist())
                EXPECT_EQ(t.fast.CurrentRowIndex(), t.plain.CurrentRowIndex()) << what;
        }
    };
    loads("first");
    for (const auto& [what, step] : GetParam().Steps) {
        // Both records get the step before either loads. A step that replaces the tables runs
        // twice, and a load in between would let one record see a state the other never saw.
        step(t, fast);
        step(t, plain);
        loads(what);
    }
}

// Row 6 is the record's own object 7, while row 20 belongs to another object. The equal setters
// use what is already there: "Lednice 7" and 4.5 + 7 = 11.5. Key 12 moves to an existing row, key
// 999 to none, and key 7 back again, so the record also has to recover from a row that was not
// found.
INSTANTIATE_TEST_SUITE_P(
    Steps, RecordReload,
    ::testing::Values(
        ReloadCase{"Unchanged", {{"nothing", kNothing}, {"fresh copy", FreshCopy()}, {"nothing", kNothing}}},
        ReloadCase{"LocalChangeAgainstUnchangedTable", {{"set name", SetName("Mrazák")}, {"fresh copy", FreshCopy()}}},
        ReloadCase{"EqualSetterStoresNothing", {{"same name", SetName("Lednice 7")}, {"same value", SetValue(11.5)}}},
        ReloadCase{"ClearOfNullAndNonNull", {{"clear note", ClearNote()}, {"set value", SetValue(1.25)}}},
        ReloadCase{"ServerChangeOfOwnRow", {{"server", ServerChange(6, "Sklad", 9.75)}, {"fresh copy", FreshCopy()}}},
        ReloadCase{"ServerChangeOfOtherRow", {{"server", ServerChange(20, "Jiný", 1.0)}}},
        ReloadCase{"LocalThenServerChange", {{"set", SetValue(2.0)}, {"server", ServerChange(6, "Nový", 2.0)}}},
        ReloadCase{"KeyMovesToOtherRowAndAway",
                   {{"key 12", Key(12)}, {"key 999", Key(999)}, {"key 7", Key(7)}, {"server", ServerChange(6, "X", 0)}}}),
    [](const ::testing::TestParamInfo<ReloadCase>& i) { return std::string(i.param.Name); });

// Random edits, server changes and key moves in any order.
TEST(RecordReloadRandom, SameAsOrdinaryLoadOverManySteps)
{
    Tables t;
    const RRecordKey key{QStringLiteral("customer_id;object_id"), {1, 3}};
    TqorRecord fast(key, &t.fast);
    TqorRecord plain(key, &t.plain);
    // The fixed seed makes a failing step number repeatable.
    QRandomGenerator rnd(20240301);
    // Values are chosen to collide: object 3 starts as "Lednice 3" with 7.5, so the same setter is
    // ignored on that row and stored on object 4. Listing kNothing twice makes a plain reload
    // twice as likely as any other entry.
    const std::vector<Step> steps = {kNothing,        kNothing,         SetName("A"), SetName("Lednice 3"),
                                     SetValue(7.5),   ClearNote(),      FreshCopy(),  ServerChange(2, "B", 7.5),
                                     ServerChange(2, "Lednice 3", 7.5), Key(3),       Key(4),
                                     Key(500)};
    // One load per step, unlike the fixed cases, so new edits, key moves and server changes can
    // arrive while a local value is still being held.
    for (int i = 0; i < 400; ++i) {
        const Step& s = steps[rnd.bounded(int(steps.size()))];
        s(t, fast);
        s(t, plain);
        const TLoadDataResult ra = fast.LoadData();
        const TLoadDataResult rb = plain.LoadData();
        ExpectSame(fast, plain, ra, rb, "step " + std::to_string(i));
        // Stops at the first difference, since later steps would merely repeat its consequences.
        if (HasFailure())
            return;
    }
}

// How keys are matched: as the dataset's own search matches them.
struct KeyCase {
    const char* Name;
    TFieldType KeyType;
    // Edits the base rows before they are loaded into the tables.
    std::function<void(QList<RowSpec>&)> Rows;
    QVariant Wanted;
    int ExpectedRow;  // -1: not found
};

class RecordReloadKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(RecordReloadKeys, FoundRowIsTheSearchedOne)
{
    const KeyCase& c = GetParam();
    Tables t;
    // The tables were already filled by the constructor with integer keys, so the type and rows
    // are set first and then assigned again. The record comes after that because it takes its
    // fields from the source's columns.
    t.keyType = c.KeyType;
    c.Rows(t.rows);
    t.Assign();
    TqorRecord fast({QStringLiteral("customer_id;object_id"), {1, c.Wanted}}, &t.fast);
    fast.LoadData();
    EXPECT_EQ(fast.RecordExist(), c.ExpectedRow >= 0);
    if (c.ExpectedRow >= 0) {
        // The row index is checked as well as the name, so that with duplicate keys the right one
        // of the matching rows must be current.
        EXPECT_EQ(t.fast.CurrentRowIndex(), c.ExpectedRow);
        EXPECT_EQ(fast.FieldByName("name")->AsString(), t.rows[c.ExpectedRow].Name);
    }
    // The ordinary search agrees.
    EXPECT_EQ(t.plain.Locate(QStringLiteral("customer_id;object_id"), {1, c.Wanted}), c.ExpectedRow >= 0);
}

// Object 9 normally sits at row 8. A second 9 at row 30 changes nothing, while one at row 2 comes
// first and wins. A null or 9.5 in row 8 leaves no match at all. Types may differ as long as the
// values agree: the number 9 finds 9.0 and the text "9", the text "9" finds the number, and true
// finds object 1 at row 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, RecordReloadKeys,
    ::testing::Values(
        KeyCase{"Plain", ftInteger, [](QList<RowSpec>&) {}, 9, 8},
        KeyCase{"Missing", ftInteger, [](QList<RowSpec>&) {}, 77, -1},
        KeyCase{"DuplicateKeepsFirst", ftInteger, [](QList<RowSpec>& r) { r[30].Object = 9; }, 9, 8},
        KeyCase{"DuplicateBeforeOriginal", ftInteger, [](QList<RowSpec>& r) { r[2].Object = 9; }, 9, 2},
        KeyCase{"NullKeyCellNeverMatches", ftInteger, [](QList<RowSpec>& r) { r[8].Object = QVariant(); }, 9, -1},
        KeyCase{"WholeDoubleKeyMatches", ftFloat, [](QList<RowSpec>& r) { r[8].Object = 9.0; }, 9, 8},
        KeyCase{"FractionalDoubleKeyDoesNot", ftFloat, [](QList<RowSpec>& r) { r[8].Object = 9.5; }, 9, -1},
        KeyCase{"TextKeyColumn", ftWideString,
                [](QList<RowSpec>& r) {
                    // Turns the key cells into text to fit the declared column type, since the
                    // table is built from them as they are.
                    for (RowSpec& s : r)
                        s.Object = s.Object.toString();
                },
                9, 8},
        KeyCase{"TextRecordKey", ftInteger, [](QList<RowSpec>&) {}, QStringLiteral("9"), 8},
        KeyCase{"BooleanRecordKey", ftInteger, [](QList<RowSpec>&) {}, true, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.Name); });

TEST(RecordReloadStamp, ChangesWithEveryValueNotWithEqualLoads)
{
    Tables t;
    TqorRecord r({QStringLiteral("customer_id;object_id"), {1, 5}}, &t.fast);
    r.LoadData();
    // Taken after the first load, which filled the fields. A repeated load and a fresh but equal
    // table must both leave it alone, so a caller can compare stamps instead of values.
    const quint64 loaded = r.ValueStamp();
    r.LoadData();
    t.Assign();  // same content, fresh copy
    r.LoadData();
    EXPECT_EQ(r.ValueStamp(), loaded);

    r.FieldByName("name")->SetAsString(QStringLiteral("Lednice 5"));  // equal: not stored
    EXPECT_EQ(r.ValueStamp(), loaded);
    r.FieldByName("name")->SetAsString(QStringLiteral("Jiná"));
    const quint64 set = r.ValueStamp();
    EXPECT_NE(set, loaded);

    // Row 4 is object 5, whose value was 9.5. The name still holds an unsaved local text at this
    // point, and the change in the other column must be reported and stamped all the same.
    t.rows[4].Value = 100.0;
    t.Assign();
    EXPECT_EQ(r.LoadData(), ldChanged);
    EXPECT_NE(r.ValueStamp(), set);

    // Another record never hands out the same stamp.
    TqorRecord other({QStringLiteral("customer_id;object_id"), {1, 5}}, &t.fast);
    other.LoadData();
    EXPECT_NE(other.ValueStamp(), r.ValueStamp());
}

}  // namespace
