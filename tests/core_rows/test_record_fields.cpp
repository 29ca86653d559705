// Mirrored rows without a server: field states, the setter rule, loads
// against a stale cache and the lookups, over an in-memory table.

#include "core/db/u_dataset.h"
#include "core/rows/u_qor_db.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A one-row cached table: customer_id, location_id, name, state, price, note.
class MemTable {
public:
    // Column definitions have to be in place before CreateDataSet opens the table, and the cell
    // writes have to sit between Append and Post, which stores the row.
    MemTable()
    {
        ds.AddFieldDef("customer_id", ftInteger);
        ds.AddFieldDef("location_id", ftInteger);
        ds.AddFieldDef("name", ftWideString, 100);
        ds.AddFieldDef("state", ftInteger);
        ds.AddFieldDef("price", ftFloat);
        ds.AddFieldDef("note", ftWideString, 100);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName("customer_id").SetValue(7);
        ds.FieldByName("location_id").SetValue(3);
        ds.FieldByName("name").SetValue(QStringLiteral("Sklad"));
        ds.FieldByName("state").SetValue(1);
        ds.FieldByName("price").SetValue(12.5);
        ds.Post();  // note stays NULL
    }
    // Plays the server side: changes one cell of the cached row behind the record's back. It finds
    // the row by key first because Edit works on the current row. It depends on the key staying
    // 7/3, so use it for the non-key columns.
    void Set(const char* column, const QVariant& v)
    {
        ds.Locate("customer_id;location_id", {7, 3});
        ds.Edit();
        ds.FieldByName(column).SetValue(v);
        ds.Post();
    }
    // Public because tests pass its address to records, close it or read its definitions. Records
    // load through that pointer, so declare the table before the record that uses it.
    TqorDataSet ds;
};

// The values stand in the same order as the semicolon-separated column names: customer_id 7,
// location_id 3, the single row MemTable writes.
RRecordKey Key() { return {QStringLiteral("customer_id;location_id"), {7, 3}}; }

}  // namespace

TEST(RecordFields, BuiltFromSourceColumns)
{
    MemTable t;
    // The constructor builds the fields from the open source's columns but takes no values yet.
    // That is why name is null below although the row holds text, and why a field already reports
    // fsLoadedFromServer before a load.
    TqorRecord rec(Key(), &t.ds);
    ASSERT_EQ(rec.FieldList().Count(), 6);
    EXPECT_EQ(rec.FiledById(2)->Name, "name");
    EXPECT_EQ(rec.FiledById(2)->DataType, ftWideString);
    EXPECT_EQ(rec.FiledById(2)->State, fsLoadedFromServer);
    EXPECT_TRUE(rec.FiledById(2)->IsNull());
    // Both lookups must return the same field object, not an equal copy, so a change made through
    // one is seen through the other.
    EXPECT_EQ(rec.GetFieldByName("NAME"), rec.FiledById(2));
    EXPECT_EQ(rec.GetFieldByName("missing"), nullptr);
    // GetFieldByName reports an unknown name with nullptr, while FieldByName raises. The exact
    // message text is part of what is checked here.
    try {
        rec.FieldByName("missing");
        FAIL();
    } catch (const EqorRecordError& e) {
        EXPECT_EQ(e.Message(), "TqorRecord.FieldByName [pole: \"missing\"] neexistuje");
    }
    try {
        // Six fields have the indexes 0 to 5, so 6 is the first one out of range.
        rec.FiledById(6);
        FAIL();
    } catch (const EqorRecordError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (6)");
    }
}

// The name index must answer exactly as a scan from the first field would:
// case ignored (also beyond ASCII), the first of equal names, fields added
// after others, and names that only share a hash or a length.
TEST(RecordFields, NameLookupMatchesFirstFieldIgnoringCase)
{
    // The list is filled by hand, without a dataset, so it can hold equal names, which the lookup
    // has to resolve by position.
    TqorFields list;
    const QStringList names = {"state", "Name", "NAME", "Teplota", "ŽLUŤOUČKÝ", "a", "b", "ab", "", "state2"};
    for (const QString& n : names) {
        auto f = std::make_unique<TqorField>();
        f->Name = n;
        list.Add(std::move(f));
    }
    // The plain reference answer: walk from index 0 and stop at the first name of equal length
    // that matches without case, or give -1. IndexOf is measured against this rather than against
    // written-down numbers.
    auto scan = [&](const QString& q) {
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetItem(i)->Name.size() == q.size() && list.GetItem(i)->Name.compare(q, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    // Near misses are mixed in on purpose: "ba" has the letters of "ab" in another order, and
    // "stat" and "Ž" are just the beginnings of longer names. None of them may be found.
    const QStringList queries = {"state", "STATE", "name", "Name", "nAmE", "teplota", "žluťoučký", "ŽLUŤOUČKÝ",
                                 "A",     "AB",    "ba",   "",     "stat",  "state2",  "missing",   "Ž"};
    for (const QString& q : queries)
        EXPECT_EQ(list.IndexOf(q), scan(q)) << q.toStdString();
    EXPECT_EQ(list.IndexOf("NAME"), 1);  // the first of the two

    // A field added later is found, and does not shadow an earlier one.
    auto late = std::make_unique<TqorField>();
    late->Name = QStringLiteral("missing");
    list.Add(std::move(late));
    auto again = std::make_unique<TqorField>();
    // Goes in at index 11 and equals "state" at index 0 when case is ignored. The lookup must go
    // on answering 0.
    again->Name = QStringLiteral("STATE");
    list.Add(std::move(again));
    EXPECT_EQ(list.IndexOf("Missing"), 10);
    EXPECT_EQ(list.IndexOf("state"), 0);
}

TEST(RecordFields, NoSourceOrClosedSourceGivesNoFields)
{
    // A record without a source is usable but empty: loading is a quiet no-change, while saving
    // raises.
    TqorRecord none(Key(), nullptr);
    EXPECT_EQ(none.FieldList().Count(), 0);
    EXPECT_EQ(none.LoadData(), ldNoChange);
    RCustomerInfo ci;
    EXPECT_THROW(none.SaveData(ci), EqorRecordError);

    // Never given columns or opened, so there is nothing to build fields from.
    TqorDataSet closed;
    TqorRecord rec(Key(), &closed);
    EXPECT_EQ(rec.FieldList().Count(), 0);
}

// ---- state transitions ----------------------------------------------------

struct TransitionCase {
    // Becomes the suffix of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::function<void(TqorField&)> action;
    TqorFieldState expected;
    // UTF-8 text, decoded with fromUtf8 before the comparison.
    const char* text;  // AsString afterwards
};

class FieldTransitions : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(FieldTransitions, FromLoadedValue)
{
    MemTable t;
    TqorRecord rec(Key(), &t.ds);
    // The fields start out null, so the first load counts as a change and brings state to 1. The
    // assertions guard that starting point: the cases where a setter is ignored would prove
    // nothing from any other value.
    ASSERT_EQ(rec.LoadData(), ldChanged);
    TqorField& state = *rec.FieldByName("state");
    ASSERT_EQ(state.State, fsLoadedFromServer);
    GetParam().action(state);
    EXPECT_EQ(state.State, GetParam().expected);
    EXPECT_EQ(state.AsString(), QString::fromUtf8(GetParam().text));
}

// SetAsInteger, SetAsFloat, SetAsString and SetAsBoolean compare with the held value first, so
// setting 1 over 1 leaves the field as loaded. SetValue, SetText and SetAsSQLTimeStamp store
// without comparing, so even 1 over 1 marks a client change. After Clear the field is null, so the
// old value 1 counts as new. True equals 1 and leaves the state alone, yet the text becomes "True"
// because the data type was replaced.
INSTANTIATE_TEST_SUITE_P(
    Rules, FieldTransitions,
    ::testing::Values(
        TransitionCase{"SameIntegerIgnored", [](TqorField& f) { f.SetAsInteger(1); }, fsLoadedFromServer, "1"},
        TransitionCase{"OtherIntegerStored", [](TqorField& f) { f.SetAsInteger(2); }, fsChnagedOnClientSide, "2"},
        TransitionCase{"SameAsFloatIgnored", [](TqorField& f) { f.SetAsFloat(1.0); }, fsLoadedFromServer, "1"},
        TransitionCase{"SameAsTextIgnored", [](TqorField& f) { f.SetAsString("1"); }, fsLoadedFromServer, "1"},
        TransitionCase{"ValueAlwaysStores", [](TqorField& f) { f.SetValue(1); }, fsChnagedOnClientSide, "1"},
        TransitionCase{"TextAlwaysStores", [](TqorField& f) { f.SetText("1"); }, fsChnagedOnClientSide, "1"},
        TransitionCase{"TimeStampAlwaysStores",
                       [](TqorField& f) { f.SetAsSQLTimeStamp(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))); },
                       fsChnagedOnClientSide, "2.1.2024 3:04:05"},
        TransitionCase{"ClearMarksChanged", [](TqorField& f) { f.Clear(); }, fsChnagedOnClientSide, ""},
        TransitionCase{"ClearThenSet", [](TqorField& f) { f.Clear(); f.SetAsInteger(5); }, fsChnagedOnClientSide, "5"},
        TransitionCase{"ClearThenSameValueStores", [](TqorField& f) { f.Clear(); f.SetAsInteger(1); },
                       fsChnagedOnClientSide, "1"},
        TransitionCase{"BooleanText", [](TqorField& f) { f.SetAsBoolean(true); }, fsLoadedFromServer, "True"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldTransitions, SetterReplacesDataTypeEvenWhenEqual)
{
    MemTable t;
    TqorRecord rec(Key(), &t.ds);
    rec.LoadData();
    TqorField& f = *rec.FieldByName("state");
    // The value is equal, so the state stays as loaded, but the type still moves from ftInteger to
    // ftSmallint. Code that reads DataType after a setter cannot take an unchanged state as proof
    // of an unchanged type.
    f.SetAsSmallInt(1);
    EXPECT_EQ(f.DataType, ftSmallint);
    EXPECT_EQ(f.State, fsLoadedFromServer);
    TqorField& name = *rec.FieldByName("name");
    name.SetAsString("Sklad");
    EXPECT_EQ(name.State, fsLoadedFromServer);
    name.SetAsString("sklad");  // texts compare case-sensitively
    EXPECT_EQ(name.State, fsChnagedOnClientSide);
}

TEST(FieldTransitions, NullFieldGettersAndClearThenSet)
{
    // A field on its own, without record or dataset. Null reads as zero, false, empty text or an
    // invalid date instead of raising.
    TqorField f;
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.AsInteger(), 0);
    EXPECT_FALSE(f.AsBoolean());
    EXPECT_EQ(f.AsString(), "");
    EXPECT_FALSE(f.AsDateTime().isValid());
    EXPECT_FALSE(f.Bound());
    f.SetValue(QStringLiteral("x"));
    EXPECT_EQ(f.DataType, ftWideString);  // derived from the value
    EXPECT_TRUE(f.Bound());
    f.Clear();
    EXPECT_TRUE(f.IsNull());
    f.SetAsInteger(5);
    EXPECT_FALSE(f.IsNull());
    EXPECT_EQ(f.AsInteger(), 5);
    f.SetValue(QStringLiteral("abc"));
    // Null converts quietly to 0, but text that is not a number raises.
    EXPECT_THROW(f.AsInteger(), EConvertError);
}

TEST(FieldTransitions, BlobBytesOfSimpleValues)
{
    TqorField f;
    // Bytes come out in little-endian memory order, so 0x01020304 starts with 04. The expected
    // arrays give their length explicitly because some contain zero bytes, which would otherwise
    // end the text early.
    f.SetAsInteger(0x01020304);
    EXPECT_EQ(f.AsBlob(), QByteArray("\x04\x03\x02\x01", 4));
    f.SetAsString(QStringLiteral("Ač"));
    // Text is given as UTF-16, two bytes a character, low byte first: A is 0041 and č is 010D,
    // giving 41 00 0D 01.
    EXPECT_EQ(f.AsBytes(), QByteArray("A\x00\x0d\x01", 4));
    f.SetAsBoolean(true);
    // A boolean takes two bytes, with all bits set for true.
    EXPECT_EQ(f.AsBlob(), QByteArray("\xff\xff", 2));
    f.SetAsFloat(2.5);
    // 2.5 as an eight-byte double is 4004000000000000 in hex, so the two non-zero bytes come last.
    EXPECT_EQ(f.AsBlob(), QByteArray("\x00\x00\x00\x00\x00\x00\x04\x40", 8));
}

// ---- loads against a stale cache ------------------------------------------

TEST(RecordLoad, EqualValuesAreNoChange)
{
    // The note column stays null throughout, so the second load compares null with null and must
    // find them equal.
    MemTable t;
    TqorRecord rec(Key(), &t.ds);
    EXPECT_EQ(rec.LoadData(), ldChanged);
    EXPECT_TRUE(rec.RecordExist());
    // A null column is not a change on every load.
    EXPECT_EQ(rec.LoadData(), ldNoChange);
    for (int i = 0; i < rec.FieldList().Count(); ++i)
        EXPECT_EQ(rec.FiledById(i)->State, fsNoChange) << rec.FiledById(i)->Name.toStdString();
    // Changes one column in the cache. The next load must report the change and put price back to
    // fsLoadedFromServer from the fsNoChange just checked.
    t.Set("price", 13.0);
    EXPECT_EQ(rec.LoadData(), ldChanged);
    EXPECT_EQ(rec.FieldByName("price")->AsFloat(), 13.0);
    EXPECT_EQ(rec.FieldByName("price")->State, fsLoadedFromServer);
}

TEST(RecordLoad, LocalChangeOutlivesFiveStaleLoads)
{
    MemTable t;
    TqorRecord rec(Key(), &t.ds);
    rec.LoadData();
    TqorField& f = *rec.FieldByName("state");
    f.SetAsInteger(4);
    // The cache still holds 1 while the field holds 4. RefreshRetry counts the loads that
    // disagreed, and up to five of them leave the local value alone.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(rec.LoadData(), ldNoChange);
        EXPECT_EQ(f.AsInteger(), 4) << "load " << i;
        EXPECT_EQ(f.State, fsChnagedOnClientSide);
        EXPECT_EQ(f.RefreshRetry, i);
    }
    EXPECT_EQ(rec.LoadData(), ldNoChange);  // the sixth gives the cache's value back
    EXPECT_EQ(f.AsInteger(), 1);
    EXPECT_EQ(f.State, fsLoadedFromServer);
}

// A later local change gets the same protection as the first one.
TEST(RecordLoad, RetryCountStartsAgainForEveryChange)
{
    MemTable t;
    TqorRecord rec(Key(), &t.ds);
    rec.LoadData();
    TqorField& f = *rec.FieldByName("state");
    f.SetAsInteger(4);
    // Five loads keep 4 and the sixth returns the field to the cache's 1, which leaves a used-up
    // count behind for the next change to reset.
    for (int i = 0; i < 6; ++i)
        rec.LoadData();
    ASSERT_EQ(f.AsInteger(), 1);
    f.SetAsInteger(5);
    EXPECT_EQ(f.RefreshRetry, 0);
    rec.LoadData();
    EXPECT_EQ(f.AsInteger(), 5);
    EXPECT_EQ(f.State, fsChnagedOnClientSide);

    // And once the cache catches up, the count is cleared too.
    for (int i = 0; i < 3; ++i)
        rec.LoadData();
    t.Set("state", 5);
    rec.LoadData();
    EXPECT_EQ(f.State, fsNoChange);
    EXPECT_EQ(f.RefreshRetry, 0);
    // The cache goes to 6 while the field holds 9. All five loads keep 9 only if counting began at
    // zero; a leftover 4 would give the value up on the second load.
    f.SetValue(9);
    t.Set("state", 6);
    for (int i = 0; i < 5; ++i)
        rec.LoadData();
    EXPECT_EQ(f.AsInteger(), 9);
}

TEST(RecordLoad, ClosedSourceAndMissingRow)
{
    MemTable t;
    TqorRecord rec(Key(), &t.ds);
    rec.LoadData();
    ASSERT_TRUE(rec.RecordExist());
    t.ds.Close();
    // A closed source says nothing about the row, so the record keeps both its values and its last
    // known existence.
    EXPECT_EQ(rec.LoadData(), ldNoChange);
    EXPECT_TRUE(rec.RecordExist());

    MemTable other;
    // Changing the key alone touches no field. The following load, from a dataset passed in
    // explicitly, finds no row, clears RecordExist and leaves the old values readable.
    rec.RecordKey().KeyValues = {7, 99};
    EXPECT_EQ(rec.LoadData(&other.ds), ldNoChange);
    EXPECT_FALSE(rec.RecordExist());
    EXPECT_EQ(rec.FieldByName("name")->AsString(), "Sklad");
}

TEST(RecordLoad, ColumnWithoutFieldRaises)
{
    MemTable t;
    TqorRecord rec(Key(), &t.ds);
    // Copies the record's columns and adds one more. The fields were fixed when the record was
    // built from the narrower table, so the extra column has no field to go to.
    TqorDataSet wider;
    for (const auto& d : t.ds.FieldDefs())
        wider.AddFieldDef(d.Name, d.DataType, d.Size);
    wider.AddFieldDef("added_later", ftInteger);
    wider.CreateDataSet();
    // Gives the wider table a row with the record's own key, so that the load has a matching row
    // to read.
    wider.Append();
    wider.FieldByName("customer_id").SetValue(7);
    wider.FieldByName("location_id").SetValue(3);
    wider.Post();
    try {
        rec.LoadData(&wider);
        FAIL();
    } catch (const EqorRecordError& e) {
        EXPECT_EQ(e.Message(), "TqorRecord.LoadData field does not exists");
    }
}
