// XML settings of rows: path lists, parsing only on change, the setter rules,
// writing back, journal texts and windows-1250 documents.

#include "core/base/u_logging.h"
#include "core/rows/u_qor_xml.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <functional>
#include <sstream>

namespace {

// Value of the attribute `attr` of the element at `path` in `text`, found
// case-sensitively the way a strict reader of the stored format would.
QString AttrAt(const QString& text, const char* path, const char* attr = "value")
{
    // The text goes in as UTF-8 with the encoding stated outright, so a windows-1250 declaration
    // inside it is ignored. That is right here, because a QString has already been decoded and the
    // declaration then describes bytes that no longer exist.
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    EXPECT_TRUE(doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                                pugi::encoding_utf8));
    // XPath compares names case-sensitively and select_node gives the first match. A missing
    // element and a missing attribute come back as two different marker texts, so a failed
    // comparison shows which of them was absent, and neither can be mistaken for an empty value.
    const pugi::xpath_node n = doc.select_node(path);
    if (!n)
        return QStringLiteral("<missing>");
    const pugi::xml_attribute a = n.node().attribute(attr);
    return a ? QString::fromUtf8(a.value()) : QStringLiteral("<no attribute>");
}

// Reads the element's text instead of an attribute. An element without text gives an empty string
// and an absent element gives the marker, which lets a test tell "emptied" from "removed".
QString TextAt(const QString& text, const char* path)
{
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    EXPECT_TRUE(doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                                pugi::encoding_utf8));
    const pugi::xpath_node n = doc.select_node(path);
    return n ? QString::fromUtf8(n.node().text().get()) : QStringLiteral("<missing>");
}

// Put in front of documents whose declaration has to survive a save. In a QString it has no effect
// on the characters; it decides the byte encoding once XmlTextToBytes turns the text into bytes.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n");

}  // namespace

// ---- path lists -----------------------------------------------------------

struct PathListCase {
    // Handed to GetXmlElementsForType and to the record's constructor, so one number selects both
    // the path list and the fields built from it.
    int type;
    int count;
    int index;          // one entry to check exactly
    // Null where the expected list is empty, as for type 6: there is no entry to look at, and the
    // comparison is left out.
    const char* entry;  // path, separator, name
};

class PathLists : public ::testing::TestWithParam<PathListCase> {};

TEST_P(PathLists, CountAndEntry)
{
    const PathListCase c = GetParam();
    const QStringList list = TqorXmlRecord::GetXmlElementsForType(c.type);
    // Has to be an ASSERT: with a shorter list the at() call below would run past the end, so the
    // test stops here instead of crashing.
    ASSERT_EQ(list.size(), c.count);
    if (c.entry) {
        EXPECT_EQ(list.at(c.index), QString::fromUtf8(c.entry));
    }
    // The record must build one field for each entry of its list. A type with an empty list still
    // gives a usable record, with a field count of 0.
    TqorXmlRecord rec(0, c.type);
    EXPECT_EQ(rec.FieldList().Count(), c.count);
}

// The separator in an entry tells where the value lives: | is the value attribute, * the text of
// the element, ! a list made of the element's children. So "/xml/kvk/interval|kvkint" is a field
// named kvkint that reads the attribute value of interval. Types 0, 6 and 11 are expected to have
// no entries at all.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, PathLists,
    ::testing::Values(
        PathListCase{1, 18, 17, "/xml/element/user_configuration/rkabel|rkabel"},
        PathListCase{2, 26, 22, "/xml/kvk/interval|kvkint"},
        PathListCase{3, 26, 13, "/xml/object/plankvk*plankvk"},
        PathListCase{3, 26, 16, "/xml/object/ext_values!ext_values"},
        PathListCase{4, 44, 21, "/xml/multiclient/dataloggers*mc_dataloggers"},
        PathListCase{4, 44, 33, "/xml/application/Eventqueue_audiorepeat|eventqueue_audiorepeat"},
        PathListCase{5, 3, 0, "/xml/application/location|location"},
        PathListCase{6, 0, 0, nullptr},
        PathListCase{7, 30, 14, "/xml/datalogger/configuration/idvars!idvars"},
        PathListCase{7, 30, 21, "/xml/status/E0|SE0"},
        PathListCase{8, 47, 46, "/xml/object_off_reason/ooffreason_10|ooffreason_10"},
        PathListCase{9, 8, 7, "/xml/sensoraverage|sensoraverage"},
        PathListCase{10, 4, 3, "/xml/application/synch_datetime|synch_datetime"},
        PathListCase{101, 5, 0, "/xml/object/gui/template/name|gui_tname"},
        PathListCase{102, 18, 17, "/xml/object/gui/position/ele_16|ele_16"},
        PathListCase{901, 29, 28, "/xml/image1/sensorposition/qor3|qor3"},
        PathListCase{0, 0, 0, nullptr},
        PathListCase{11, 0, 0, nullptr}));

// Fields are looked up by name without regard to case, so two entries of one type that differ in
// case alone would make one of them unreachable. That is why the names are lowered before they are
// compared.
TEST(PathLists, NamesAreUniqueWithinEveryType)
{
    // The types whose lists are empty are left out. For them the inner loop would check nothing.
    for (int type : {1, 2, 3, 4, 5, 7, 8, 9, 10, 101, 102, 901}) {
        QSet<QString> names;
        for (const QString& e : TqorXmlRecord::GetXmlElementsForType(type)) {
            const qsizetype at = e.indexOf(QRegularExpression(QStringLiteral("[|*!]")));
            // Without a separator indexOf gives -1, and mid(at + 1) would then take the whole
            // entry as the name. The ASSERT stops before that, and also refuses an entry that
            // begins with its separator.
            ASSERT_GT(at, 0) << type;
            EXPECT_TRUE(e.startsWith(QLatin1String("/xml/"))) << e.toStdString();
            const QString name = e.mid(at + 1).toLower();
            EXPECT_FALSE(names.contains(name)) << type << " " << name.toStdString();
            names.insert(name);
        }
    }
}

TEST(PathLists, SameNameInOtherTypesAddressesOtherPaths)
{
    // The record lives only as long as the call, so the path is handed back as a string of its own
    // and not the field pointer. A name that isn't found gives an empty path, which fails the
    // comparison without a null access.
    const auto pathOf = [](int type, const char* name) {
        TqorXmlRecord r(0, type);
        TqorXMLField* f = r.FieldByName(QString::fromLatin1(name));
        return f ? f->ElementPath() : QString();
    };
    EXPECT_EQ(pathOf(2, "pos_x"), "/xml/element/user_configuration/position/x");
    EXPECT_EQ(pathOf(3, "pos_x"), "/xml/object/position/x");
    EXPECT_EQ(pathOf(7, "pos_x"), "/xml/datalogger/map/position/x");
    // A type without fields answers a lookup with null. It neither throws nor falls back to the
    // paths another type has under that name.
    TqorXmlRecord none(0, 6);
    EXPECT_EQ(none.FieldByName(QStringLiteral("pos_x")), nullptr);
}

// Every record type's list read from and written to a real document: each
// field reads its own element, and a save puts each value back at its path.
TEST(PathLists, EveryTypeReadsAndWritesItsDocument)
{
    for (int type : {1, 2, 3, 4, 5, 7, 8, 9, 10, 101, 102, 901}) {
        SCOPED_TRACE(type);
        const QStringList entries = TqorXmlRecord::GetXmlElementsForType(type);
        // Build the document by hand, one element per entry with its own value.
        pugi::xml_document doc;
        doc.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
        doc.append_child("xml");
        for (const QString& e : entries) {
            const qsizetype at = e.indexOf(QRegularExpression(QStringLiteral("[|*!]")));
            const QString path = e.left(at);
            const QString name = e.mid(at + 1);
            pugi::xml_node cur = doc.document_element();
            // The first part is always xml, the root that already exists, so mid(1) drops it. For
            // "/xml/object/position/x" the walk starts at the root and goes through object,
            // position and x.
            for (const QString& part : path.split('/', Qt::SkipEmptyParts).mid(1)) {
                pugi::xml_node next = cur.child(part.toUtf8().constData());
                // An element that is already there is reused. Otherwise position/x and position/y
                // would each get their own object and position parents, and the document would no
                // longer have the shape the paths describe.
                cur = next ? next : cur.append_child(part.toUtf8().constData());
            }
            // The value carries the name of its field, so a field that reads a neighbour's element
            // shows up at once. With the same value everywhere such a mix-up would go unnoticed.
            const QByteArray v = ("v_" + name).toUtf8();
            if (e.at(at) == '*')
                cur.text().set(v.constData());
            else if (e.at(at) == '|')
                cur.append_attribute("value") = v.constData();
            else
                cur.append_child("item1").append_attribute("value") = v.constData();
        }
        // pugixml saves as UTF-8 unless told otherwise, and fromStdString decodes UTF-8, so the
        // two steps fit together.
        std::ostringstream os;
        doc.save(os);
        TqorXmlRecord rec(0, type);
        rec.XmlCfg = QString::fromStdString(os.str());
        ASSERT_TRUE(rec.LoadData());
        for (int i = 0; i < rec.FieldList().Count(); ++i) {
            TqorXMLField* f = rec.FieldList().GetItem(i);
            // Fields() is not null just for the list entries, those with the ! separator. They
            // hold no value of their own here; it sits in the one child item1 made above, so both
            // the check and the change go to that child.
            if (f->Fields()) {
                ASSERT_EQ(f->Fields()->Count(), 1);
                EXPECT_EQ(f->Fields()->GetItem(0)->AsString(), "v_" + f->Name);
                f->Fields()->GetItem(0)->SetAsString("w_" + f->Name);
            } else {
                EXPECT_EQ(f->AsString(), "v_" + f->Name) << f->Name.toStdString();
                EXPECT_EQ(f->State, fsLoadedFromServer);
                f->SetAsString("w_" + f->Name);
            }
        }
        ASSERT_TRUE(rec.SaveData());
        // A second record reads the saved text from scratch. Checking the first one would prove
        // little, since its fields hold the new values whether or not they reached XmlCfg.
        TqorXmlRecord again(0, type);
        again.XmlCfg = rec.XmlCfg;
        ASSERT_TRUE(again.LoadData());
        for (int i = 0; i < again.FieldList().Count(); ++i) {
            TqorXMLField* f = again.FieldList().GetItem(i);
            const QString got = f->Fields() ? f->Fields()->GetItem(0)->AsString() : f->AsString();
            EXPECT_EQ(got, "w_" + f->Name);
        }
    }
}

// ---- parsing on change ----------------------------------------------------

TEST(XmlLoad, SameTextIsParsedOnce)
{
    // LoadData returns true when it has parsed a text and taken its values. False therefore
    // doesn't mean failure: it also stands for a text that is the same as last time.
    TqorXmlRecord rec(0, 5);
    rec.XmlCfg = kDecl + "<xml><location><voice_enabled value=\"1\"/></location></xml>";
    EXPECT_TRUE(rec.LoadData());
    EXPECT_FALSE(rec.LoadData());
    EXPECT_EQ(rec.FieldByName("voice_enabled")->AsInteger(), 1);
    // An equal text in a new string is still the same text.
    rec.XmlCfg = QString(rec.XmlCfg.constData(), rec.XmlCfg.size());
    EXPECT_FALSE(rec.LoadData());
    // The text has changed here, yet the result is false: an empty text holds nothing to parse. A
    // caller can't read false as "unchanged" without looking at the text.
    rec.XmlCfg = QString();
    EXPECT_FALSE(rec.LoadData());
}

// Edits that keep the low byte of every character (o -> ů is 0x6F -> 0x16F)
// are changes too.
TEST(XmlLoad, ChangeOfAnyCharacterIsSeen)
{
    TqorXmlRecord rec(0, 5);
    rec.XmlCfg = "<xml><application><location value=\"Sklad o\"/></application></xml>";
    ASSERT_TRUE(rec.LoadData());
    // The two documents differ in one character, o against ů. A comparison made over the low bytes
    // alone would find them equal and leave the old value in the field.
    rec.XmlCfg = "<xml><application><location value=\"Sklad ů\"/></application></xml>";
    EXPECT_TRUE(rec.LoadData());
    EXPECT_EQ(rec.FieldByName("location")->AsString(), "Sklad ů");
}

TEST(XmlLoad, CrcIsXmodem)
{
    // 0x31C3 is the published check value of CRC-16/XMODEM for the nine digits. Together with 0
    // for empty input it pins down the start value of 0, as another start value would show in the
    // second line.
    EXPECT_EQ(TqorXmlRecord::Crc16("123456789", 9), 0x31C3);
    EXPECT_EQ(TqorXmlRecord::Crc16("", 0), 0x0000);
    // A text is fed as UTF-16 code units, high byte first.
    const QString t = QStringLiteral("Až");
    // A is U+0041 and ž is U+017E, which written high byte first gives 00 41 01 7E. With the bytes
    // swapped, or with UTF-8 input, the result would differ.
    const char be[] = {0x00, 0x41, 0x01, 0x7E};
    EXPECT_EQ(TqorXmlRecord::TextCrc16(t), TqorXmlRecord::Crc16(be, 4));
    EXPECT_NE(TqorXmlRecord::TextCrc16(QStringLiteral("o")), TqorXmlRecord::TextCrc16(QStringLiteral("ů")));
    // Every length, so the fast path and the tail agree with the plain CRC.
    QString text;
    // The check comes before the append, so round n tests a text of n characters, from the empty
    // one up to 39.
    for (int n = 0; n < 40; ++n) {
        QByteArray bytes;
        for (QChar c : text) {
            bytes.append(char(c.unicode() >> 8));
            bytes.append(char(c.unicode() & 0xFF));
        }
        EXPECT_EQ(TqorXmlRecord::TextCrc16(text), TqorXmlRecord::Crc16(bytes.constData(), bytes.size())) << n;
        // The remainder is taken before the addition: n = 1 gives 0x41 + 977 = 0x412, and n = 9
        // gives 0x41 + 8793 % 8192 = 0x29A. The values stay at or below 0x2040, under the
        // surrogate range, and most have a high byte that is not zero.
        text.append(QChar(char16_t(0x41 + n * 977 % 0x2000)));
    }
}

TEST(XmlLoad, BrokenTextKeepsDefaultsAndIsNotRetried)
{
    TqorXmlRecord rec(0, 5);
    // The closing tag of the root is missing. A parser could have read voice_enabled before it
    // noticed, so the checks below make sure that nothing of a broken document reaches the fields.
    rec.XmlCfg = "<xml><location><voice_enabled value=\"1\"/></location>";
    EXPECT_FALSE(rec.LoadData());
    EXPECT_FALSE(rec.LastError().isEmpty());
    EXPECT_EQ(rec.FieldByName("voice_enabled")->AsString(), "");
    EXPECT_EQ(rec.FieldByName("voice_enabled")->State, fsNoChange);
    EXPECT_FALSE(rec.LoadData());  // same text: not parsed again
    // Completing the document makes it a different text, which is what allows a new attempt. The
    // successful parse also clears the error left by the first one.
    rec.XmlCfg += "</xml>";
    EXPECT_TRUE(rec.LoadData());
    EXPECT_TRUE(rec.LastError().isEmpty());
    EXPECT_EQ(rec.FieldByName("voice_enabled")->AsInteger(), 1);
}

// One broken document among many: that row keeps its defaults, the error
// log gets one line however often the row is reloaded, the others load.
TEST(XmlLoad, BrokenRowDoesNotStopTheReload)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name given here becomes the start of the file name: error lines of "rows" end up in
    // rows_error.log, the file read further down.
    auto log = std::make_unique<TqorLogging>(dir.path(), QStringLiteral("rows"));
    log->Start();
    // AppLog and the records reach the log through this global pointer, so it is set before the
    // first reload. Whatever is reported earlier would not get into the file.
    ApplicationLog.store(log.get());

    std::vector<std::unique_ptr<TqorXmlRecord>> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(std::make_unique<TqorXmlRecord>(0, 5));
    for (int reload = 0; reload < 3; ++reload) {
        for (int i = 0; i < 5; ++i) {
            // Each reload assigns equal texts again. Row 2 opens voice_enabled without closing it,
            // so it fails in the first round; in the next two its text is unchanged and isn't
            // parsed, which keeps the log at one line.
            rows[size_t(i)]->XmlCfg =
                i == 2 ? QStringLiteral("<xml><location><voice_enabled value=\"1\"></location></xml>")
                       : QStringLiteral("<xml><location><voice_enabled value=\"%1\"/></location></xml>").arg(i);
            rows[size_t(i)]->LoadData();
        }
    }
    // A last line marks the end of what the reloads queued.
    AppLog(QStringLiteral("end of reloads"), ltError);
    QFile errors(dir.filePath(QStringLiteral("rows_error.log")));
    QByteArray text;
    // The log is written by another thread, so the file may not exist yet or may lack the last
    // lines. The loop tries again every 10 ms, at most 1000 times, which makes about ten seconds
    // before the test gives up.
    for (int i = 0; i < 1000 && !text.contains("end of reloads"); ++i) {
        QThread::msleep(10);
        if (errors.open(QIODevice::ReadOnly)) {
            text = errors.readAll();
            errors.close();
        }
    }
    // The pointer is taken away before the log is stopped and destroyed. In the other order a
    // message sent in between would go to an object that is already gone.
    ApplicationLog.store(nullptr);
    log->StopThread();
    log.reset();

    for (int i = 0; i < 5; ++i) {
        const TqorXMLField* f = rows[size_t(i)]->FieldByName("voice_enabled");
        EXPECT_EQ(f->AsString(), i == 2 ? QString() : QString::number(i)) << i;
    }
    ASSERT_TRUE(text.contains("end of reloads"));
    EXPECT_EQ(QString::fromUtf8(text).count(QStringLiteral("Chyba v XML nastavení")), 1) << text.toStdString();
}

TEST(XmlLoad, LocalChangeSurvivesLoadsUntilSaved)
{
    TqorXmlRecord rec(0, 5);
    rec.XmlCfg = "<xml><location><alarm_enabled value=\"0\"/></location></xml>";
    ASSERT_TRUE(rec.LoadData());
    TqorXMLField* f = rec.FieldByName("alarm_enabled");
    f->SetAsInteger(1);
    EXPECT_EQ(f->State, fsChnagedOnClientSide);
    for (int i = 0; i < 10; ++i) {
        // The growing run of spaces makes each text new, so that LoadData really parses it. At i =
        // 0 there are no spaces and the text equals the first one; rounds 1 to 9 are the ones that
        // could overwrite the local value.
        rec.XmlCfg = QStringLiteral("<xml><location><alarm_enabled value=\"0\"/></location>%1</xml>")
                         .arg(QString(i, ' '));
        rec.LoadData();
        EXPECT_EQ(f->AsInteger(), 1);
    }
    ASSERT_TRUE(rec.SaveData());
    EXPECT_EQ(f->State, fsWrittenToServer);
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/location/alarm_enabled"), "1");
    // After the save the field no longer counts as changed locally, so the next differing document
    // wins again: the saved 1 gives way to the 0 that comes with this text.
    rec.XmlCfg = "<xml><location><alarm_enabled value=\"0\"/></location></xml>";
    ASSERT_TRUE(rec.LoadData());
    EXPECT_EQ(f->AsInteger(), 0);
    EXPECT_EQ(f->State, fsLoadedFromServer);
}

// ---- field states and setter rules ----------------------------------------

struct SetterCase {
    const char* name;
    const char* stored;  // value attribute in the document
    std::function<void(TqorXMLField&)> set;
    // True when the setter has to mark the field as changed on the client, false when the state
    // must stay as the load left it.
    bool changes;
};

class XmlSetters : public ::testing::TestWithParam<SetterCase> {};

TEST_P(XmlSetters, StoresOnlyWhatDiffers)
{
    const SetterCase& c = GetParam();
    TqorXmlRecord rec(0, 5);
    // The stored text is put into the attribute as it stands, without escaping. A case must not
    // contain a double quote, < or &, or the document would no longer parse.
    rec.XmlCfg = QStringLiteral("<xml><location><voice_enabled value=\"%1\"/></location></xml>")
                     .arg(QString::fromUtf8(c.stored));
    ASSERT_TRUE(rec.LoadData());
    TqorXMLField& f = *rec.FieldByName("voice_enabled");
    const TqorFieldState before = f.State;
    c.set(f);
    EXPECT_EQ(f.State, c.changes ? fsChnagedOnClientSide : before) << c.name;
}

// On a text that is not a number, -9999 counts as no difference while 0 is stored, although
// AsInteger reads such a text as 0. Floats and times are compared by value, so 12,5 and 12.5 both
// equal 12.5. SetAsBoolean, SetValue and SetText mark the field even when the value is the same.
// The case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, XmlSetters,
    ::testing::Values(
        SetterCase{"int_same", "5", [](TqorXMLField& f) { f.SetAsInteger(5); }, false},
        SetterCase{"int_other", "5", [](TqorXMLField& f) { f.SetAsInteger(6); }, true},
        SetterCase{"int_minus9999_on_empty", "", [](TqorXMLField& f) { f.SetAsInteger(-9999); }, false},
        SetterCase{"int_minus9999_on_text", "abc", [](TqorXMLField& f) { f.SetAsInteger(-9999); }, false},
        SetterCase{"int_0_on_empty", "", [](TqorXMLField& f) { f.SetAsInteger(0); }, true},
        SetterCase{"bool_same_still_stores", "True", [](TqorXMLField& f) { f.SetAsBoolean(true); }, true},
        SetterCase{"string_same", "Sklad", [](TqorXMLField& f) { f.SetAsString("Sklad"); }, false},
        SetterCase{"string_case", "Sklad", [](TqorXMLField& f) { f.SetAsString("sklad"); }, true},
        SetterCase{"float_same_comma", "12,5", [](TqorXMLField& f) { f.SetAsFloat(12.5); }, false},
        SetterCase{"float_same_point", "12.5", [](TqorXMLField& f) { f.SetAsFloat(12.5); }, false},
        SetterCase{"float_other", "12,5", [](TqorXMLField& f) { f.SetAsFloat(12.25); }, true},
        SetterCase{"smallint_same", "7", [](TqorXMLField& f) { f.SetAsSmallInt(7); }, false},
        SetterCase{"value_always", "x", [](TqorXMLField& f) { f.SetValue(QStringLiteral("x")); }, true},
        SetterCase{"text_always", "x", [](TqorXMLField& f) { f.SetText("x"); }, true},
        SetterCase{"datetime_same", "1.2.2024 8:05:00",
                   [](TqorXMLField& f) { f.SetAsDateTime(QDateTime(QDate(2024, 2, 1), QTime(8, 5))); }, false},
        SetterCase{"datetime_other", "1.2.2024 8:05:00",
                   [](TqorXMLField& f) { f.SetAsDateTime(QDateTime(QDate(2024, 2, 1), QTime(8, 6))); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlField, GettersAndClear)
{
    TqorXmlRecord rec(0, 7);
    rec.XmlCfg = "<xml><datalogger><test>abc</test><time><time_ofset value=\"x1\"/></time>"
                 "<map><visible value=\"\"/></map></datalogger><gps_ver value=\"True\"/></xml>";
    ASSERT_TRUE(rec.LoadData());
    EXPECT_EQ(rec.FieldByName("time_ofset")->AsInteger(), 0);  // not a number reads as 0
    EXPECT_FALSE(rec.FieldByName("visible")->AsBoolean());      // empty text reads as false
    EXPECT_TRUE(rec.FieldByName("gps_ver")->AsBoolean());
    EXPECT_EQ(rec.FieldByName("test")->AsString(), "abc");
    // Nothing in the document sets hhsn, and an empty text gives an invalid date without an
    // exception. A text that is there but can't be read as a date, like x1, throws instead, so
    // callers have to expect both.
    EXPECT_FALSE(rec.FieldByName("hhsn")->AsDateTime().isValid());
    EXPECT_THROW(rec.FieldByName("time_ofset")->AsDateTime(), EConvertError);

    TqorXMLField* f = rec.FieldByName("gps_ver");
    ASSERT_EQ(f->State, fsLoadedFromServer);
    f->Clear();
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->State, fsLoadedFromServer);  // Clear keeps the state
    EXPECT_FALSE(f->AsBoolean());
    ASSERT_TRUE(rec.SaveData());      // but a save writes the empty value
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/gps_ver"), "");
}

// ---- saving ---------------------------------------------------------------

TEST(XmlSave, CreatesMissingElementsAndKeepsOthers)
{
    // None of the elements of the three fields exist yet, so the save has to build object,
    // position and dc from their paths while leaving the foreign element and the comment in place.
    TqorXmlRecord rec(0, 3);
    rec.XmlCfg = kDecl + "<xml><other keep=\"1\"/><!-- note --></xml>";
    ASSERT_TRUE(rec.LoadData());
    rec.FieldByName("pos_x")->SetAsInteger(120);
    rec.FieldByName("pos_y")->SetAsFloat(2.5);
    rec.FieldByName("dc_active")->SetAsBoolean(true);
    ASSERT_TRUE(rec.SaveData());
    EXPECT_TRUE(rec.XmlCfg.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"windows-1250\"?>")));
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/object/position/x"), "120");
    // Floats are written with a decimal comma, whatever the 2.5 in the code looks like. Reading
    // accepts both forms, as the setter cases show.
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/object/position/y"), "2,5");
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/dc/active"), "True");
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/other", "keep"), "1");
    // pugixml drops comments when it parses with its default options, so this holds only while the
    // record parses with comments kept.
    EXPECT_TRUE(rec.XmlCfg.contains(QLatin1String("<!-- note -->")));
    EXPECT_TRUE(rec.XmlCfg.contains(QLatin1String("\n  <"))) << "indented output";
    // A save marks the whole record as written, including fields that were never touched, not just
    // the three set above.
    for (int i = 0; i < rec.FieldList().Count(); ++i)
        EXPECT_EQ(rec.FieldList().GetItem(i)->State, fsWrittenToServer);
}

TEST(XmlSave, PathsMatchIgnoringCase)
{
    TqorXmlRecord rec(0, 4);
    rec.XmlCfg = "<XML><Application><EVENTQUEUE_AUDIOREPEAT value=\"3\"/></Application></XML>";
    ASSERT_TRUE(rec.LoadData());
    EXPECT_EQ(rec.FieldByName("eventqueue_audiorepeat")->AsInteger(), 3);
    rec.FieldByName("eventqueue_audiorepeat")->SetAsInteger(4);
    ASSERT_TRUE(rec.SaveData());
    // The lookup here is case-sensitive, so it finds the element only if the save kept the
    // document's own spelling and did not rewrite the name the way the path list has it.
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/XML/Application/EVENTQUEUE_AUDIOREPEAT"), "4");
    // The element closes itself, so its name stands in the text once. A second element added in
    // the spelling of the path list would bring the count to 2.
    EXPECT_EQ(rec.XmlCfg.count(QLatin1String("udiorepeat"), Qt::CaseInsensitive), 1);
}

TEST(XmlSave, ElementTextFieldEmptyRemovesText)
{
    TqorXmlRecord rec(0, 3);
    rec.XmlCfg = "<xml><object><plankvk>old &lt;plan&gt;</plankvk></object></xml>";
    ASSERT_TRUE(rec.LoadData());
    EXPECT_EQ(rec.FieldByName("plankvk")->AsString(), "old <plan>");
    rec.FieldByName("plankvk")->SetAsString("");
    ASSERT_TRUE(rec.SaveData());
    // An empty result and not the missing marker: emptying the field takes away the text but
    // leaves the element itself in the document.
    EXPECT_EQ(TextAt(rec.XmlCfg, "/xml/object/plankvk"), "");
    rec.FieldByName("plankvk")->SetAsString("a<b>&c");
    ASSERT_TRUE(rec.SaveData());
    EXPECT_EQ(TextAt(rec.XmlCfg, "/xml/object/plankvk"), "a<b>&c");
}

TEST(XmlSave, EmptyTextStaysEmpty)
{
    // With no document there is nothing to write into, and the save counts as done without
    // creating one. The value set here does not reach XmlCfg.
    TqorXmlRecord rec(0, 3);
    rec.FieldByName("pos_x")->SetAsInteger(1);
    EXPECT_TRUE(rec.SaveData());
    EXPECT_TRUE(rec.XmlCfg.isEmpty());
}

TEST(XmlSave, BrokenTextIsNotMarkedWritten)
{
    TqorXmlRecord rec(0, 3);
    // SaveData parses the text itself, so the failure shows without a LoadData before it. The text
    // stays as it was and the field stays marked as changed, so the value is not taken for saved.
    rec.XmlCfg = "<xml><object>";
    rec.FieldByName("pos_x")->SetAsInteger(1);
    EXPECT_FALSE(rec.SaveData());
    EXPECT_EQ(rec.XmlCfg, "<xml><object>");
    EXPECT_EQ(rec.FieldByName("pos_x")->State, fsChnagedOnClientSide);
}

TEST(XmlSave, DescriptionWrittenWhenSet)
{
    TqorXmlRecord rec(0, 5);
    rec.XmlCfg = "<xml><location><voice_enabled value=\"1\" description=\"Hlas\"/></location></xml>";
    ASSERT_TRUE(rec.LoadData());
    EXPECT_EQ(rec.FieldByName("voice_enabled")->Description, "Hlas");
    rec.FieldByName("alarm_enabled")->Description = QStringLiteral("Poplach");
    ASSERT_TRUE(rec.SaveData());
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/location/voice_enabled", "description"), "Hlas");
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/location/alarm_enabled", "description"), "Poplach");
    // The marker for a missing attribute, not for a missing element: the save has created location
    // although nobody set it, but writes no description where the field has none.
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/application/location", "description"), "<no attribute>");
}

// ---- list fields ----------------------------------------------------------

TEST(XmlList, ChildrenWithExtraAttributes)
{
    TqorXmlRecord rec(0, 3);
    rec.XmlCfg = "<xml><object><ext_values>"
                 "<a value=\"1\"/>"
                 "<b value=\"2\" description=\"Druhá\" units=\"°C\" formula=\"x*2\"/>"
                 "</ext_values></object></xml>";
    ASSERT_TRUE(rec.LoadData());
    TqorXMLField* list = rec.FieldByName("ext_values");
    ASSERT_NE(list->Fields(), nullptr);
    ASSERT_EQ(list->Fields()->Count(), 2);
    TqorXMLField* b = list->Fields()->GetItem(1);
    EXPECT_EQ(b->Name, "b");
    EXPECT_EQ(b->ElementPath(), "/xml/object/ext_values/b");
    // Attribute names are found without regard to case. The standard ones, value and description,
    // are answered by the same call as the extra ones, and an unknown name gives an empty text.
    EXPECT_EQ(b->GetAttribValueByName("UNITS"), "°C");
    EXPECT_EQ(b->GetAttribValueByName("formula"), "x*2");
    EXPECT_EQ(b->GetAttribValueByName("description"), "Druhá");
    EXPECT_EQ(b->GetAttribValueByName("value"), "2");
    EXPECT_EQ(b->GetAttribValueByName("missing"), "");
    EXPECT_EQ(rec.FieldByName("B"), b);  // children are found by the record's lookup

    b->SetAsInteger(3);
    ASSERT_TRUE(rec.SaveData());
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/object/ext_values/b"), "3");
    EXPECT_EQ(AttrAt(rec.XmlCfg, "/xml/object/ext_values/b", "units"), "°C");

    // A reload with a changed extra attribute updates the same child.
    rec.XmlCfg.replace("°C", "K");
    // The change was saved above, so this load may update the fields. The children are matched to
    // the existing ones and not built anew, which is why the pointer b can still be used below.
    ASSERT_TRUE(rec.LoadData());
    ASSERT_EQ(list->Fields()->Count(), 2);
    EXPECT_EQ(b->GetAttribValueByName("units"), "K");
    // Only units and formula are counted as extra attributes; value and description have their own
    // place in the field. Two after the reload also shows that K replaced the old entry and was
    // not added beside it.
    EXPECT_EQ(b->ExtraAttributes().size(), 2u);
}

TEST(XmlList, ChildFoundBeforeLaterTopLevelField)
{
    // A list child named like a later setting hides it from the name lookup.
    TqorXmlRecord rec(0, 3);
    rec.XmlCfg = "<xml><object><ext_values><gps value=\"child\"/></ext_values>"
                 "<gpsdlr value=\"top\"/></object></xml>";
    ASSERT_TRUE(rec.LoadData());
    EXPECT_EQ(rec.FieldByName("gps")->AsString(), "child");
}

// ---- journal and old/new --------------------------------------------------

TEST(XmlJournal, ListsDifferingSettings)
{
    TqorXmlRecord rec(0, 5);
    rec.XmlCfg = "<xml><application><location value=\"Sklad\" description=\"Název\"/></application>"
                 "<location><voice_enabled value=\"1\" description=\"Hlas\"/>"
                 "<alarm_enabled description=\"Poplach\"/></location></xml>";
    ASSERT_TRUE(rec.LoadData());
    EXPECT_EQ(rec.GetDataForJournal(), "");  // the element without value reads as empty

    rec.FieldByName("location")->SetAsString("SKLAD");  // case only: not listed
    rec.FieldByName("voice_enabled")->SetAsInteger(0);
    rec.FieldByName("alarm_enabled")->SetAsInteger(1);
    // The fields are compared with the values still in XmlCfg, so this has to be asked before
    // SaveData. Each line starts with the description, not with the field name. For an empty old
    // value four spaces stand between the colon and the arrow.
    EXPECT_EQ(rec.GetDataForJournal(),
              "Editace parametrů\r\n"
              "Hlas: 1  -->  0\r\n"
              "Poplach:    -->  1\r\n");

    QString o, n;
    EXPECT_TRUE(rec.GetOldNewValue("voice_enabled", o, n));
    EXPECT_EQ(o, "1");
    EXPECT_EQ(n, "0");
    EXPECT_FALSE(rec.GetOldNewValue("nothing", o, n));
}

TEST(XmlJournal, PlanTextIsNeverListed)
{
    TqorXmlRecord rec(0, 3);
    rec.XmlCfg = "<xml><object><plankvk>a</plankvk></object></xml>";
    ASSERT_TRUE(rec.LoadData());
    // The field now differs from the document, b against a. The empty journal therefore comes from
    // this field being left out and not from equal values.
    rec.FieldByName("plankvk")->SetAsString("b");
    EXPECT_EQ(rec.GetDataForJournal(), "");
}

TEST(XmlJournal, BrokenTextGivesEmpty)
{
    TqorXmlRecord rec(0, 3);
    rec.XmlCfg = "<xml>";
    // There is a local value but no readable old one to set against it, so both calls report
    // nothing instead of showing the old value as empty.
    rec.FieldByName("pos_x")->SetAsInteger(3);
    EXPECT_EQ(rec.GetDataForJournal(), "");
    QString o, n;
    EXPECT_FALSE(rec.GetOldNewValue("pos_x", o, n));
}

// ---- windows-1250 ---------------------------------------------------------

TEST(XmlEncoding, CzechLettersRoundTripByteForByte)
{
    const QString czech = QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy ĚŠČŘŽÝÁÍÉÚŮĎŤŇ");
    QTextCodec* cp1250 = QTextCodec::codecForName("windows-1250");
    const QByteArray original =
        cp1250->fromUnicode(kDecl + "<xml>\n  <application>\n    <location value=\"" + czech
                            + "\" description=\"Umístění\" />\n  </application>\n</xml>\n");
    // Every Czech letter is one byte in windows-1250.
    ASSERT_EQ(original.count(char(0xF8)), 1);  // ř

    TqorXmlRecord rec(0, 5);
    rec.XmlCfg = TqorXmlRecord::XmlBytesToText(original);
    ASSERT_TRUE(rec.LoadData());
    EXPECT_EQ(rec.FieldByName("location")->AsString(), czech);
    EXPECT_EQ(rec.FieldByName("location")->Description, "Umístění");

    ASSERT_TRUE(rec.SaveData());
    rec.FieldByName("voice_enabled")->SetAsString(QStringLiteral("ano"));
    const QByteArray saved = TqorXmlRecord::XmlTextToBytes(rec.XmlCfg);
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"windows-1250\"?>"));
    EXPECT_TRUE(saved.contains(cp1250->fromUnicode(czech)));
    EXPECT_TRUE(saved.contains(cp1250->fromUnicode(QStringLiteral("Umístění"))));

    // Unchanged settings give back the very same bytes.
    TqorXmlRecord again(0, 5);
    again.XmlCfg = TqorXmlRecord::XmlBytesToText(saved);
    ASSERT_TRUE(again.LoadData());
    ASSERT_TRUE(again.SaveData());
    // The comparison is with the first saved bytes and not with the original, because the first
    // save also adds the elements that were missing. From then on a load and a save must change
    // nothing.
    EXPECT_EQ(TqorXmlRecord::XmlTextToBytes(again.XmlCfg), saved);
}

TEST(XmlEncoding, CharacterOutsideCodePageBecomesReference)
{
    const QString text = kDecl + QStringLiteral("<xml a=\"€ a ☃\"/>");
    const QByteArray bytes = TqorXmlRecord::XmlTextToBytes(text);
    // The snowman is U+2603, which is 9731 in decimal. It has no byte in windows-1250, and a plain
    // conversion would lose it.
    EXPECT_TRUE(bytes.contains("&#9731;"));
    EXPECT_TRUE(bytes.contains(char(0x80)));  // the euro sign is in windows-1250
    pugi::xml_document doc;
    const QByteArray utf8 = TqorXmlRecord::XmlBytesToText(bytes).toUtf8();
    ASSERT_TRUE(doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default,
                                pugi::encoding_utf8));
    // XmlBytesToText leaves the reference in the text as it is; the XML parser turns it back into
    // the character. Hence the check looks at the parsed attribute and not at the text.
    EXPECT_EQ(QString::fromUtf8(doc.document_element().attribute("a").value()), "€ a ☃");
}

TEST(XmlEncoding, UndeclaredIsUtf8)
{
    // Without a declaration both directions use UTF-8, the default that XML itself prescribes, so
    // ž becomes two bytes here and not the one of windows-1250.
    const QByteArray utf8 = QStringLiteral("<xml a=\"ž\"/>").toUtf8();
    EXPECT_EQ(TqorXmlRecord::XmlBytesToText(utf8), QStringLiteral("<xml a=\"ž\"/>"));
    EXPECT_EQ(TqorXmlRecord::XmlTextToBytes(QStringLiteral("<xml a=\"ž\"/>")), utf8);
}
