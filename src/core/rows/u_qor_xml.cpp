/*
 * Settings fields are kept in step with the XML text in XmlCfg through short-lived parsed
 * documents; no document is kept between calls. The constructor builds the fields from path
 * entries, LoadData copies the text's values into them, and SaveData writes the field values into
 * a fresh parse and replaces XmlCfg with the result. A field's State links the two directions: a
 * setting changed in the program is skipped by loads until a save marks it written. The old/new
 * and journal methods compare the fields with XmlCfg, so they have to run before SaveData, which
 * makes both sides the same.
 */
#include "core/rows/u_qor_xml.h"

#include "core/base/u_logging.h"

#include <QRegularExpression>
#include <QTextCodec>

#include <pugixml.hpp>

#include <array>
#include <memory>
#include <cstring>
#include <strings.h>

namespace {

// CRC-16/XMODEM table, built once when the program starts.
constexpr std::array<quint16, 256> MakeCrcTable()
{
    std::array<quint16, 256> t{};
    for (int i = 0; i < 256; ++i) {
        // The byte enters at the top of the register and is shifted out bit by bit, highest first.
        // For i = 1, c starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth shift
        // drops that bit and leaves 0x1021.
        quint16 c = quint16(i << 8);
        for (int b = 0; b < 8; ++b)
            c = (c & 0x8000) ? quint16((c << 1) ^ 0x1021) : quint16(c << 1);
        t[i] = c;
    }
    return t;
}
constexpr std::array<quint16, 256> kCrcTable = MakeCrcTable();

// Slicing tables: kSlice[k][b] is the CRC of byte b followed by k zero
// bytes, so eight bytes fold in with eight independent lookups.
constexpr std::array<std::array<quint16, 256>, 8> MakeSliceTables()
{
    std::array<std::array<quint16, 256>, 8> t{};
    t[0] = MakeCrcTable();
    for (int k = 1; k < 8; ++k)
        for (int b = 0; b < 256; ++b) {
            const quint16 prev = t[k - 1][b];
            // Feeds one more zero byte into the CRC from the previous table, so the rows must be
            // filled in rising k. Example: t[1][1] = 0x2100 ^ t[0][0x10] = 0x2100 ^ 0x1231 =
            // 0x3331.
            t[k][b] = quint16((prev << 8) ^ t[0][prev >> 8]);
        }
    return t;
}
constexpr std::array<std::array<quint16, 256>, 8> kSlice = MakeSliceTables();

bool NameEquals(const char* a, const std::string& b)
{
    return strcasecmp(a, b.c_str()) == 0;
}

std::vector<std::string> SplitPath(const QString& path)
{
    std::vector<std::string> parts;
    // Empty components are dropped, so "/a//b/" and "a/b" give the same two parts. The parts are
    // kept as UTF-8 because that is what pugixml names are compared with.
    const QStringList list = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.reserve(list.size());
    for (const QString& p : list)
        parts.push_back(p.toStdString());
    return parts;
}

// Find-or-create lookup of an element path: the first component may name the
// root itself; every further component is the first child element of that
// name (ignoring case); a missing element is appended to its parent.
pugi::xml_node ResolvePath(pugi::xml_document& doc, const std::vector<std::string>& parts)
{
    // A first part that does not match the root is looked up below it: with the root "cfg", both
    // "cfg/a" and "a" reach the same element. Lookups that only read add missing elements too, but
    // to a temporary document; only SaveData turns its document back into text.
    pugi::xml_node cur = doc.document_element();
    size_t i = 0;
    if (!cur) {
        cur = doc.append_child(parts.empty() ? "xml" : parts[0].c_str());
        i = 1;
    } else if (!parts.empty() && NameEquals(cur.name(), parts[0])) {
        i = 1;
    }
    for (; i < parts.size(); ++i) {
        pugi::xml_node found;
        for (pugi::xml_node c = cur.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_element && NameEquals(c.name(), parts[i])) {
                found = c;
                break;
            }
        }
        if (!found)
            found = cur.append_child(parts[i].c_str());
        cur = found;
    }
    return cur;
}

QString FromUtf8(const char* s)
{
    return QString::fromUtf8(s);
}

QByteArray ToUtf8(const QString& s)
{
    return s.toUtf8();
}

void SetElementText(pugi::xml_node element, const QString& text)
{
    for (pugi::xml_node c = element.first_child(); c;) {
        // The sibling is fetched before the removal, because a removed node can no longer be asked
        // for its neighbour. Child elements stay: setting "new" on <a>old<b/></a> gives
        // <a>new<b/></a>.
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            element.remove_child(c);
        c = next;
    }
    if (!text.isEmpty())
        element.prepend_child(pugi::node_pcdata).set_value(ToUtf8(text).constData());
}

void SetAttribute(pugi::xml_node element, const char* name, const QString& value)
{
    // Unlike element names, attribute names are matched here with regard to case.
    pugi::xml_attribute a = element.attribute(name);
    if (!a)
        a = element.append_attribute(name);
    a.set_value(ToUtf8(value).constData());
}

struct TStringWriter : pugi::xml_writer {
    QByteArray out;
    // pugixml may deliver the document in several chunks, so each call has to append.
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), qsizetype(size));
    }
};

QString DeclaredEncoding(const QString& head)
{
    // Matches only at the start of the text, and [^>]* keeps the search inside the declaration, so
    // an "encoding" attribute of a later element is not picked up.
    static const QRegularExpression re(
        QStringLiteral("^\\s*<\\?xml[^>]*\\bencoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch m = re.match(head);
    return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

// ---- TqorXMLField ---------------------------------------------------------

TqorXMLField::TqorXMLField()
{
    DataType = ftString;
    Size = 1;
    // Overrides the base default of fsLoadedFromServer: a setting counts as loaded only once a
    // load brings a value that differs from the one held.
    State = fsNoChange;
    TakeValue(QString(QLatin1String("")));
}

TqorXMLField::~TqorXMLField() = default;

void TqorXMLField::SetPath(const QString& path)
{
    m_elementPath = path;
    // The split path is stored with the text form because each load, save and journal pass
    // resolves it again; both members must therefore change together, through this method.
    m_pathParts = SplitPath(path);
}

void TqorXMLField::Clear()
{
    // State is left as it was, unlike in a setter that stores a value, so clearing alone does not
    // keep the next load from filling the setting again. A save writes the cleared setting as an
    // empty text.
    SetNullFlag();
}

QString TqorXMLField::GetAttribValueByName(const QString& aName) const
{
    // These two names have members of their own and are matched exactly, before the list is
    // searched ignoring case. A null string is returned for an unknown attribute.
    if (aName == QLatin1String("description"))
        return Description;
    if (aName == QLatin1String("value"))
        return QorVarToText(RawValue());
    for (const TqorXmlAttribList& a : m_attribs)
        if (a.name.compare(aName, Qt::CaseInsensitive) == 0)
            return a.value;
    return QString();
}

bool TqorXMLField::AsBoolean() const
{
    // An empty setting reads as false here, before QorVarToBool can raise EConvertError for a text
    // it cannot convert.
    if (IsNull() || QorVarToText(RawValue()).isEmpty())
        return false;
    return QorVarToBool(RawValue());
}

int TqorXMLField::AsInteger() const
{
    if (IsNull())
        return 0;
    // Reading goes through the text form, so a value loaded as text and one set as a number are
    // treated alike. An unreadable text gives 0, whereas AsDateTime raises an error.
    const auto v = QorTextToInt(QorVarToText(RawValue()));
    return v ? int(*v) : 0;
}

QDateTime TqorXMLField::AsDateTime() const
{
    if (IsNull())
        return QDateTime();
    const QString text = QorVarToText(RawValue());
    if (text.isEmpty())
        return QDateTime();
    if (const auto dt = QorTextToDateTime(text))
        return *dt;
    throw EConvertError(QStringLiteral("Hodnotu \"%1\" nelze převést na datum a čas").arg(text));
}

void TqorXMLField::SetAsInteger(int v)
{
    // The type is changed even when the value turns out to be the same and nothing is stored.
    DataType = ftInteger;
    // A text that is not a number reads as -9999 here, so such a setting is
    // taken as unchanged by that value.
    const auto current = QorTextToInt(QorVarToText(RawValue()));
    // Kept in 64 bits so that a large stored number is not cut before the comparison: 4294967301
    // reduced to 32 bits would equal 5, and setting 5 would be lost.
    const qint64 old = current ? *current : -9999;
    if (old != v)
        StoreValue(v);
}

void TqorXMLField::SetAsDateTime(const QDateTime& v)
{
    DataType = ftDateTime;
    const QString text = QorDateTimeToText(v);
    // The comparison is made on the written form and the text itself is stored. The same moment
    // written in another form therefore counts as a change.
    if (text != QorVarToText(RawValue()))
        StoreValue(text);
}

void TqorXMLField::AssignTyped(const QVariant& v, TSetRule rule)
{
    // A boolean setting is stored every time, so it is always written.
    if (rule == TSetRule::Always || DataType == ftBoolean || !QorVarEquals(RawValue(), v))
        StoreValue(v);
}

void TqorXMLField::TakeText(const QString& text)
{
    // Equality goes across types: after SetAsInteger(5) and a save, loading the text "5" finds no
    // difference, keeps the integer value and moves State from written to fsNoChange.
    if (QorVarEquals(RawValue(), text)) {
        State = fsNoChange;
    } else {
        TakeValue(text);
        State = fsLoadedFromServer;
    }
}

void TqorXMLField::SetExtraAttribute(const QString& name, const QString& value)
{
    // An attribute met again on a later load replaces its earlier value instead of adding a second
    // entry.
    for (TqorXmlAttribList& a : m_attribs) {
        if (a.name == name) {
            a.value = value;
            return;
        }
    }
    m_attribs.push_back({name, value});
}

// ---- TqorXMlFields --------------------------------------------------------

TqorXMLField* TqorXMlFields::GetItem(int i) const
{
    if (i < 0 || i >= Count())
        throw EqorRecordError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return m_items[size_t(i)].get();
}

TqorXMLField* TqorXMlFields::GetItemByName(const QString& aName) const
{
    for (const auto& item : m_items) {
        // The children of a group are searched before the group's own name, and the first match in
        // list order wins. A nested field therefore hides its own group and later top-level fields
        // of the same name. Callers must expect nullptr for an unknown name.
        if (item->Fields())
            if (TqorXMLField* f = item->Fields()->GetItemByName(aName))
                return f;
        if (item->Name.compare(aName, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

TqorXMLField* TqorXMlFields::Add(std::unique_ptr<TqorXMLField> field)
{
    // The list takes ownership. The returned pointer stays valid while the list grows, since only
    // the owning pointers move and not the fields.
    m_items.push_back(std::move(field));
    return m_items.back().get();
}

// ---- TqorXmlRecord --------------------------------------------------------

TqorXmlRecord::TqorXmlRecord(int change_id, int RecordType) : m_recordType(RecordType)
{
    Q_UNUSED(change_id);
    const QStringList entries = GetXmlElementsForType(RecordType);
    for (const QString& entry : entries) {
        auto field = std::make_unique<TqorXMLField>();
        // The separator in an entry chooses where the value lives: "path|Name" uses the "value"
        // attribute, "path*Name" the element's text, and "path!Name" the attribute plus a list of
        // child fields. "cfg/limit|Limit" gives the path "cfg/limit" and the name "Limit". The
        // separators are tried in this order, and an entry without one is skipped.
        qsizetype at = entry.indexOf(QLatin1Char('|'));
        if (at >= 0) {
            field->FCDataValue = false;
        } else if ((at = entry.indexOf(QLatin1Char('*'))) >= 0) {
            field->FCDataValue = true;
        } else if ((at = entry.indexOf(QLatin1Char('!'))) >= 0) {
            field->FCDataValue = false;
            field->m_fields = std::make_unique<TqorXMlFields>();
        } else {
            continue;
        }
        field->SetPath(entry.left(at));
        field->Name = entry.mid(at + 1);
        m_fieldList.Add(std::move(field));
    }
}

TqorXmlRecord::~TqorXmlRecord() = default;

TqorXMLField* TqorXmlRecord::GetFieldByName(const QString& fieldName) const
{
    return m_fieldList.GetItemByName(fieldName);
}

TqorXMLField* TqorXmlRecord::FieldByName(const QString& fieldName) const
{
    // Returns nullptr for a missing field, exactly as GetFieldByName does; it does not raise an
    // error.
    return m_fieldList.GetItemByName(fieldName);
}

quint16 TqorXmlRecord::Crc16(const char* data, qsizetype len, quint16 crc)
{
    // Passing the result of one call as crc for the next continues the checksum over split data.
    // Starting from 0, the nine bytes "123456789" give 0x31C3.
    for (qsizetype i = 0; i < len; ++i)
        crc = quint16((crc << 8) ^ kCrcTable[((crc >> 8) ^ quint8(data[i])) & 0xFF]);
    return crc;
}

quint16 TqorXmlRecord::TextCrc16(const QString& text)
{
    quint16 crc = 0;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + text.size();
    // Four code units (eight bytes, high byte first) per step.
    for (; end - p >= 4; p += 4) {
        // The running CRC is 16 bits wide, so it affects just the first of the four units. Each
        // byte then uses the table numbered by how many bytes of the step follow it: the high byte
        // of p[0] has seven after it and takes kSlice[7].
        const char16_t u0 = char16_t(p[0] ^ crc);
        crc = quint16(kSlice[7][u0 >> 8] ^ kSlice[6][u0 & 0xFF] ^ kSlice[5][p[1] >> 8]
                      ^ kSlice[4][p[1] & 0xFF] ^ kSlice[3][p[2] >> 8] ^ kSlice[2][p[2] & 0xFF]
                      ^ kSlice[1][p[3] >> 8] ^ kSlice[0][p[3] & 0xFF]);
    }
    // Up to three units remain, taken high byte first like the fast loop: a text of 10 units makes
    // two steps of four and leaves two for here. Both loops must keep this byte order, or the
    // result would depend on the text's length.
    for (; p < end; ++p) {
        crc = quint16((crc << 8) ^ kCrcTable[((crc >> 8) ^ (*p >> 8)) & 0xFF]);
        crc = quint16((crc << 8) ^ kCrcTable[((crc >> 8) ^ *p) & 0xFF]);
    }
    return crc;
}

bool TqorXmlRecord::Parse(pugi::xml_document& doc, QString* error) const
{
    const QByteArray utf8 = ToUtf8(XmlCfg);
    // Comments, processing instructions, the doctype and the declaration are parsed as nodes so
    // that SaveData writes them back; the default options would drop them. The encoding is forced
    // to UTF-8 because the buffer was just made from a decoded string, whatever its declaration
    // names.
    const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments
                             | pugi::parse_pi | pugi::parse_doctype;
    const pugi::xml_parse_result r =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), options, pugi::encoding_utf8);
    if (r)
        return true;
    if (error) {
        // Offsets of the parser are in UTF-8 bytes; report characters.
        const qsizetype at = QString::fromUtf8(utf8.left(qsizetype(r.offset))).size();
        *error = QStringLiteral("%1 (znak %2)").arg(QString::fromLatin1(r.description())).arg(at);
    }
    return false;
}

void TqorXmlRecord::ReadField(TqorXMLField& field, pugi::xml_node element)
{
    field.m_elementExists = true;
    // The return also leaves the description and any child fields as they are. SaveData sets
    // fsWrittenToServer, after which loads reach the field again.
    if (field.State == fsChnagedOnClientSide)
        return;  // a setting changed here is never overwritten by a load
    // Both pugixml reads give an empty string when the text or attribute is missing, so a setting
    // absent from the document is loaded as empty.
    if (field.FCDataValue) {
        field.TakeText(FromUtf8(element.text().get()));
    } else {
        field.TakeText(FromUtf8(element.attribute("value").value()));
    }
    if (pugi::xml_attribute d = element.attribute("description"))
        field.Description = FromUtf8(d.value());
    if (!field.Fields())
        return;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        const QString name = FromUtf8(c.name());
        const QString value = FromUtf8(c.attribute("value").value());
        // Elements of a group need not be known beforehand: one without a field gets a new field
        // whose path is the group's path plus its name, for example "cfg/g" and "x" give
        // "cfg/g/x". SaveData later finds the element by that path.
        TqorXMLField* child = field.Fields()->GetItemByName(name);
        if (child) {
            child->TakeText(value);
        } else {
            auto created = std::make_unique<TqorXMLField>();
            created->Name = name;
            created->SetPath(field.ElementPath() + QLatin1Char('/') + name);
            created->TakeValue(value);
            // Set directly instead of through TakeText, so a newly found child counts as loaded
            // even when its value is empty.
            created->State = fsLoadedFromServer;
            created->m_elementExists = true;
            child = field.Fields()->Add(std::move(created));
        }
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
            if (std::strcmp(a.name(), "description") == 0)
                child->Description = FromUtf8(a.value());
            else if (std::strcmp(a.name(), "value") != 0)
                child->SetExtraAttribute(FromUtf8(a.name()), FromUtf8(a.value()));
        }
    }
}

// Returns true only when the text was parsed and the fields were refreshed. False covers an empty,
// an unchanged and a broken text alike; a broken one also leaves its message in m_lastError.
bool TqorXmlRecord::LoadData()
{
    if (XmlCfg.isEmpty())
        return false;
    // The owner hands over the row's own string while the row is unchanged,
    // so the usual reload costs no pass over the text at all.
    if (m_parsedOnce && XmlCfg.isSharedWith(m_lastParsedText))
        return false;
    const quint16 crc = TextCrc16(XmlCfg);
    // The text comparison only runs when the checksums agree; it keeps a
    // changed text with a colliding checksum from being skipped.
    if (m_parsedOnce && crc == m_lastCrc && XmlCfg == m_lastParsedText)
        return false;
    // Remembered before parsing, so a broken text is reported once and not
    // tried again until it changes.
    m_parsedOnce = true;
    m_lastCrc = crc;
    // The assignment shares the string data instead of copying it, and that is what lets the
    // isSharedWith test above succeed until XmlCfg is replaced.
    m_lastParsedText = XmlCfg;

    pugi::xml_document doc;
    QString error;
    if (!Parse(doc, &error)) {
        m_lastError = error;
        AppLog(QStringLiteral("Chyba v XML nastavení záznamu (typ %1): %2").arg(m_recordType).arg(error),
               ltError);
        return false;
    }
    m_lastError.clear();
    for (int i = 0; i < m_fieldList.Count(); ++i) {
        TqorXMLField& field = *m_fieldList.GetItem(i);
        ReadField(field, ResolvePath(doc, field.m_pathParts));
    }
    return true;
}

bool TqorXmlRecord::SaveData()
{
    // With no document there is nothing to update, so this counts as success, but the field states
    // stay as they were.
    if (XmlCfg.isEmpty())
        return true;
    try {
        // The current text is parsed again and edited in place, so elements and attributes that
        // belong to no field survive the save.
        pugi::xml_document doc;
        if (!Parse(doc, nullptr))
            return false;
        for (int i = 0; i < m_fieldList.Count(); ++i) {
            TqorXMLField& field = *m_fieldList.GetItem(i);
            pugi::xml_node element = ResolvePath(doc, field.m_pathParts);
            const QString text = QorVarToText(field.RawValue());
            if (field.FCDataValue)
                SetElementText(element, text);
            else
                SetAttribute(element, "value", text);
            // An empty description does not erase one that the document already has.
            if (!field.Description.isEmpty())
                SetAttribute(element, "description", field.Description);
            if (TqorXMlFields* children = field.Fields()) {
                // Child fields are always written to the "value" attribute, which is also where
                // ReadField takes them from. Their descriptions and extra attributes are not
                // written; the document keeps its own.
                for (int c = 0; c < children->Count(); ++c) {
                    TqorXMLField& child = *children->GetItem(c);
                    SetAttribute(ResolvePath(doc, child.m_pathParts), "value",
                                 QorVarToText(child.RawValue()));
                }
            }
        }
        TStringWriter writer;
        // The flag only stops pugixml from adding a declaration of its own; one parsed from the
        // text is a node and is still written. XmlCfg is replaced after the whole document has
        // been serialised, so an exception before that leaves the old text in place.
        doc.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
        XmlCfg = QString::fromUtf8(writer.out);
    } catch (const std::exception& e) {
        AppLog(QStringLiteral("Chyba při zápisu XML nastavení (typ %1): %2")
                   .arg(m_recordType)
                   .arg(QString::fromLocal8Bit(e.what())),
               ltError);
        return false;
    }
    // Only a document that was really written marks the settings written.
    for (int i = 0; i < m_fieldList.Count(); ++i)
        m_fieldList.GetItem(i)->State = fsWrittenToServer;
    return true;
}

bool TqorXmlRecord::GetOldNewValue(const QString& sKey, QString& sOld, QString& sNew) const
{
    if (XmlCfg.isEmpty())
        return false;
    TqorXMLField* field = GetFieldByName(sKey);
    if (!field)
        return false;
    pugi::xml_document doc;
    if (!Parse(doc, nullptr))
        return false;
    // Both outputs are set together after the last check, so the caller's strings stay untouched
    // whenever false is returned. An element or attribute missing from the text gives an empty old
    // value.
    sNew = QorVarToText(field->RawValue());
    sOld = FromUtf8(ResolvePath(doc, field->m_pathParts).attribute("value").value());
    return true;
}

QString TqorXmlRecord::GetDataForJournal() const
{
    if (XmlCfg.isEmpty())
        return QString();
    QString out;
    pugi::xml_document doc;
    if (!Parse(doc, nullptr))
        return out;
    for (int i = 0; i < m_fieldList.Count(); ++i) {
        const TqorXMLField& field = *m_fieldList.GetItem(i);
        pugi::xml_node element = ResolvePath(doc, field.m_pathParts);
        if (strcasecmp(element.name(), "plankvk") == 0)
            continue;
        const QString newText = QorVarToText(field.RawValue());
        const pugi::xml_attribute attr = element.attribute("value");
        // A setting without the attribute is reported only if it now has a value, with the old
        // side left blank. With an attribute, 5 changed to 7 under the description "Limit" gives
        // "Limit: 5  -->  7".
        if (!attr) {
            if (!newText.isEmpty())
                out += QStringLiteral("%1:    -->  %2\r\n").arg(field.Description, newText);
        } else {
            const QString oldText = FromUtf8(attr.value());
            // Case is ignored, so "true" in the document against the "True" that booleans are
            // written as makes no journal line.
            if (oldText.compare(newText, Qt::CaseInsensitive) != 0)
                out += QStringLiteral("%1: %2  -->  %3\r\n").arg(field.Description, oldText, newText);
        }
    }
    // The heading is added only above real changes, so callers can take an empty result as nothing
    // to record.
    if (!out.isEmpty())
        out.prepend(QStringLiteral("Editace parametrů\r\n"));
    return out;
}

QString TqorXmlRecord::XmlBytesToText(const QByteArray& bytes)
{
    // A byte order mark takes precedence over the declared encoding, so these tests come first.
    // The UTF-8 mark is cut off so that the text begins with the XML itself.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QTextCodec::codecForUtfText(bytes)->toUnicode(bytes);
    // Latin-1 maps every byte to one character, so an ASCII declaration can be read before the
    // real encoding is known. The encoding name has to end within the first 200 bytes; without one
    // the text is read as UTF-8, the XML default.
    const QString encoding = DeclaredEncoding(QString::fromLatin1(bytes.left(200)));
    if (encoding.isEmpty())
        return QString::fromUtf8(bytes);
    QTextCodec* codec = QTextCodec::codecForName(encoding.toLatin1());
    if (!codec)
        codec = QTextCodec::codecForName("windows-1250");  // the workstations' own code page
    return codec->toUnicode(bytes);
}

QByteArray TqorXmlRecord::XmlTextToBytes(const QString& text)
{
    const QString encoding = DeclaredEncoding(text.left(200));
    QTextCodec* codec = encoding.isEmpty() ? nullptr : QTextCodec::codecForName(encoding.toLatin1());
    // With no declared encoding, or one Qt has no codec for, the bytes are written as UTF-8.
    if (!codec)
        return text.toUtf8();
    if (codec->canEncode(text))
        return codec->fromUnicode(text);
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        // A surrogate pair is handled as one character, since half of it could be neither encoded
        // nor written as a valid reference. In a windows-1250 document U+1F600 becomes
        // "&#128512;", which an XML parser turns back into the same character.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        const QString ch = text.mid(i, len);
        if (codec->canEncode(ch))
            out += codec->fromUnicode(ch);
        else
            out += "&#" + QByteArray::number(ch.toUcs4().value(0)) + ';';
        // The loop's own ++i covers one unit, so this skips the second half of a pair.
        i += len - 1;
    }
    return out;
}
