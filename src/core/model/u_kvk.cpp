/*
 * Converts a plan between its XML text and the RKVK record. Loading parses the text, appends the
 * validation and calibration entries and then fills the four check groups; saving writes the same
 * elements and attributes back. The two directions depend on the same element names, so a change
 * in one needs the matching change in the other. Point texts pass through KvkCutUtf8 both ways,
 * which keeps them within the byte limit.
 */
#include "core/model/u_kvk.h"

#include <pugixml.hpp>

#include <QByteArray>

namespace {

// Has a root without children, so an empty text runs through the normal load and adds nothing.
const char* const kEmptyPlan = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>";

// A missing attribute gives an empty text, because pugixml returns "" for an empty handle.
QString Attr(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

// A Boolean text: a non-zero number or "true" is true, anything else false.
int BoolTextToInt(const QString& text)
{
    // "-1" and " 1 " give 1, "0" gives 0, "True" gives 1, and "yes" or an empty text gives 0.
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return n != 0 ? 1 : 0;
    return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0;
}

// The entry is the container's first child, whatever its name. Without an element there, active
// and note keep the values the caller had.
void ReadCheck(const pugi::xml_node& root, const char* container, int& active, QString& note)
{
    const pugi::xml_node entry = root.child(container).first_child();
    if (!entry || entry.type() != pugi::node_element)
        return;
    note = Attr(entry, "note");
    active = BoolTextToInt(Attr(entry, "active"));
}

// Index N of an attribute named "pointN"; -1 for any other name.
int PointIndex(const char* name)
{
    // "point12" gives 12, while "point", "pointx" and "point1000" give -1. The upper bound limits
    // the list that LoadKvkSettings builds from the highest index to 1000 entries.
    const QByteArray n(name);
    if (!n.startsWith("point") || n.size() == 5)
        return -1;
    bool ok = false;
    const int i = n.mid(5).toInt(&ok);
    return ok && i >= 0 && i < 1000 ? i : -1;
}

// Appends without looking for an attribute of that name, so a name may be set once per node.
// pugixml copies the value, so the temporary UTF-8 buffer may go.
void SetAttr(pugi::xml_node node, const char* name, const QString& value)
{
    node.append_attribute(name).set_value(value.toUtf8().constData());
}

// Writes the nested pair ReadCheck expects, such as a "btk" element inside a "btk" container. A
// non-zero active is stored as "-1", which loads back as 1.
void WriteCheck(pugi::xml_node root, const char* name, int active, const QString& note)
{
    pugi::xml_node entry = root.append_child(name).append_child(name);
    SetAttr(entry, "note", note);
    SetAttr(entry, "active", active ? QStringLiteral("-1") : QStringLiteral("0"));
}

// pugixml may deliver the output in several pieces; they are joined as bytes and decoded once
// printing has ended.
struct StringWriter : pugi::xml_writer {
    QByteArray out;
    void write(const void* data, size_t size) override
    {
        out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

}  // namespace

// With a limit of 16, fifteen ASCII letters followed by a two-byte letter make 17 bytes. The cut
// at 16 leaves half of that letter, so it is dropped and 15 bytes remain.
QString KvkCutUtf8(const QString& text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return text;
    bytes.truncate(maxBytes);
    // Drop a trailing partial character.
    int i = bytes.size() - 1;
    // Bytes of the form 10xxxxxx continue a character; stepping back over them finds the lead byte
    // of the last one.
    while (i >= 0 && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80)
        --i;
    if (i >= 0) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // The lead byte tells how many bytes the character needs. A last character that is
        // complete stays.
        const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (bytes.size() - i < need)
            bytes.truncate(i);
    }
    return QString::fromUtf8(bytes);
}

int LoadKvkSettings(RKVK& aKVK, const QString& aText)
{
    // The text is already decoded, so it is handed over as UTF-8 whatever
    // encoding its declaration names.
    const QByteArray bytes = aText.trimmed().isEmpty() ? QByteArray(kEmptyPlan) : aText.toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), pugi::parse_default,
                         pugi::encoding_utf8))
        return 0;
    const pugi::xml_node root = doc.child("xml");

    for (pugi::xml_node v : root.child("validation").children()) {
        if (v.type() != pugi::node_element)
            continue;
        RKVKValidation e;
        e.name = Attr(v, "name");
        e.active = Attr(v, "active");
        e.interval = Attr(v, "interval");
        e.measuretime = Attr(v, "measuretime");
        e.sensors = Attr(v, "sensors");
        e.placement = Attr(v, "placement");
        e.capacity = Attr(v, "capacity");
        e.bagtype = Attr(v, "bagtype");
        e.bagcount = Attr(v, "bagcount");
        e.bagsize = Attr(v, "bagsize");
        aKVK.validation.push_back(std::move(e));
    }

    for (pugi::xml_node c : root.child("calibration").children()) {
        if (c.type() != pugi::node_element)
            continue;
        RKVKCalibration e;
        e.name = QStringLiteral("nazev");
        bool ok = false;
        // An order that is missing or not a number becomes -1, the field's default.
        const int order = Attr(c, "oeorder").trimmed().toInt(&ok);
        e.oeorder = ok ? order : -1;
        e.active = Attr(c, "active");
        e.interval = Attr(c, "interval");
        e.service = Attr(c, "service");
        // Points are placed by their column numbers, so a blank middle
        // column does not shift or lose the columns after it.
        int last = -1;
        // With point0 and point3 present, last is 3 and the list gets four entries, the two in the
        // middle blank. Without points, last stays -1 and the list is empty.
        for (pugi::xml_attribute a : c.attributes())
            last = std::max(last, PointIndex(a.name()));
        for (int j = 0; j <= last; ++j)
            e.Point << KvkCutUtf8(Attr(c, QByteArray("point" + QByteArray::number(j)).constData()));
        aKVK.calibration.push_back(std::move(e));
    }

    ReadCheck(root, "btk", aKVK.btk.qor_active, aKVK.btk.qor_note);
    ReadCheck(root, "clean", aKVK.btk.ca_active, aKVK.btk.ca_note);
    ReadCheck(root, "function", aKVK.btk.tk_active, aKVK.btk.tk_note);
    ReadCheck(root, "cooling", aKVK.btk.rch_active, aKVK.btk.rch_note);
    return 0;
}

QString SaveKvkSettings(const RKVK& aKVK)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("xml");

    pugi::xml_node vs = root.append_child("validation");
    for (const RKVKValidation& v : aKVK.validation) {
        pugi::xml_node e = vs.append_child("validation");
        SetAttr(e, "name", v.name);
        SetAttr(e, "active", v.active);
        SetAttr(e, "placement", v.placement);
        SetAttr(e, "sensors", v.sensors);
        SetAttr(e, "measuretime", v.measuretime);
        SetAttr(e, "capacity", v.capacity);
        SetAttr(e, "interval", v.interval);
        // The bag attributes are left out when empty; loading turns a missing attribute into an
        // empty text again.
        if (!v.bagtype.isEmpty())
            SetAttr(e, "bagtype", v.bagtype);
        if (!v.bagcount.isEmpty())
            SetAttr(e, "bagcount", v.bagcount);
        if (!v.bagsize.isEmpty())
            SetAttr(e, "bagsize", v.bagsize);
    }

    pugi::xml_node cs = root.append_child("calibration");
    for (const RKVKCalibration& c : aKVK.calibration) {
        pugi::xml_node e = cs.append_child("calibration");
        SetAttr(e, "oeorder", QString::number(c.oeorder));
        SetAttr(e, "active", c.active);
        SetAttr(e, "interval", c.interval);
        SetAttr(e, "service", c.service);
        // The attribute name carries the column number, so skipped blanks keep their place between
        // points. Blank columns after the last point are not restored on loading.
        for (int j = 0; j < c.Point.size(); ++j) {
            const QString p = c.Point.at(j);
            if (p.trimmed().isEmpty())
                continue;
            SetAttr(e, QByteArray("point" + QByteArray::number(j)).constData(), KvkCutUtf8(p));
        }
    }

    WriteCheck(root, "btk", aKVK.btk.qor_active, aKVK.btk.qor_note);
    WriteCheck(root, "clean", aKVK.btk.ca_active, aKVK.btk.ca_note);
    WriteCheck(root, "function", aKVK.btk.tk_active, aKVK.btk.tk_note);
    WriteCheck(root, "cooling", aKVK.btk.rch_active, aKVK.btk.rch_note);

    // Printing the root node instead of the document gives no XML declaration, so it is put in
    // front by hand. format_raw adds no indents or line breaks.
    StringWriter w;
    root.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?>") + QString::fromUtf8(w.out);
}
