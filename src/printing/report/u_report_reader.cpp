// Reading the template XML into a report's pages, bands and objects.
#include "printing/report/u_report.h"

#include <pugixml.hpp>

#include <QSet>

#include <cstring>

// Parses a template held as XML and fills a TqorReport with it, stopping at the first error it
// finds. Control runs down the tree: Read checks the root and hands over the pages, ReadPage and
// ReadBandList build the bands, and ReadBand reads a band's own objects before it goes back into
// ReadBandList for the nested bands. Pages and bands are hung into the report while they are being
// read, so a failure leaves it half filled and LoadFromXml has to clear it. The set of used names
// is shared by pages, bands and objects for the whole run.
class TqorTemplateReader {
public:
    TqorTemplateReader(TqorReport& report, QString source) : m_report(report), m_source(std::move(source)) {}

    void Read(const QByteArray& xml);

private:
    // Being [[noreturn]], it lets callers use a value straight after the check, as ReadBand does
    // with bt. The arg overload with several arguments fills the places in one pass, so a "%2"
    // inside a template or object name stays plain text.
    [[noreturn]] void Fail(const QString& object, const QString& message) const
    {
        if (object.isEmpty())
            throw EqorReport(QStringLiteral("Šablona \"%1\": %2").arg(m_source, message));
        throw EqorReport(QStringLiteral("Šablona \"%1\", objekt \"%2\": %3").arg(m_source, object, message));
    }

    void CheckAttributes(const pugi::xml_node& node, const QString& object, std::initializer_list<const char*> known);
    QString Attr(const pugi::xml_node& node, const char* name, const QString& def = QString()) const;
    double Number(const pugi::xml_node& node, const char* name, double def, const QString& object) const;
    int Integer(const pugi::xml_node& node, const char* name, int def, const QString& object) const;
    bool Boolean(const pugi::xml_node& node, const char* name, bool def, const QString& object) const;
    QColor Color(const pugi::xml_node& node, const char* name, const QColor& def, const QString& object) const;
    QString RequiredName(const pugi::xml_node& node, const char* what);
    TqorDisplayFormat Format(const pugi::xml_node& node, const QString& object) const;

    void ReadPage(const pugi::xml_node& node);
    // Reads a sequence of band elements at one level (the page, or inside
    // a data band) and links groups and details.
    void ReadBandList(TqorReportPage* page, TqorReportBand* parent, const pugi::xml_node& container);
    TqorReportBand* ReadBand(TqorReportPage* page, TqorReportBand* parent, const pugi::xml_node& node);
    void ReadObject(TqorReportBand* band, const pugi::xml_node& node);
    void ReadCommon(TqorReportObject& o, const pugi::xml_node& node);
    void NoteText(const QString& text);

    // Held by reference: the report must outlive the reader.
    TqorReport& m_report;
    QString m_source;
    // Lower-case names met so far, one pool for pages, bands and objects, so a band and a text
    // cannot share a name either.
    QSet<QString> m_names;
};

namespace {

// The result counts only when ok is true. An unknown word returns false with ok cleared, so the
// caller must test ok to tell a "no" from a typing error. Case and outer spaces do not matter: "
// Yes " gives true, while "on" and an empty value are refused.
bool ParseBool(const QString& s, bool& ok)
{
    const QString v = s.trimmed().toLower();
    ok = true;
    if (v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes")) return true;
    if (v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("no")) return false;
    ok = false;
    return false;
}

struct BandTypeName {
    const char* name;
    TqorBandType type;
};
// The spellings a band's type attribute may have. A type added to TqorBandType stays out of reach
// of templates until it has a row here.
const BandTypeName kBandTypes[] = {
    {"ReportTitle", TqorBandType::btReportTitle}, {"PageHeader", TqorBandType::btPageHeader},
    {"ColumnHeader", TqorBandType::btColumnHeader}, {"MasterData", TqorBandType::btMasterData},
    {"DetailData", TqorBandType::btDetailData},   {"GroupHeader", TqorBandType::btGroupHeader},
    {"GroupFooter", TqorBandType::btGroupFooter}, {"Summary", TqorBandType::btSummary},
    {"PageFooter", TqorBandType::btPageFooter},
};

int LineOfOffset(const QByteArray& xml, ptrdiff_t offset)
{
    int line = 1;
    for (ptrdiff_t i = 0; i < offset && i < xml.size(); ++i)
        if (xml.constData()[i] == '\n') ++line;
    return line;
}

}  // namespace

// Turns a misspelt attribute into an error instead of a silently used default. The comparison is
// exact, so "Left" is refused where "left" is known. An attribute newly read somewhere must also
// be added to the list passed here, or templates using it stop loading.
void TqorTemplateReader::CheckAttributes(const pugi::xml_node& node, const QString& object,
                                         std::initializer_list<const char*> known)
{
    for (const pugi::xml_attribute& a : node.attributes()) {
        bool ok = false;
        for (const char* k : known)
            if (std::strcmp(k, a.name()) == 0) ok = true;
        if (!ok) Fail(object, QStringLiteral("neznámá vlastnost \"%1\"").arg(QString::fromUtf8(a.name())));
    }
}

// The default stands in for a missing attribute only. One that is present but empty returns the
// empty string, so font="" replaces the font name while leaving font out keeps it.
QString TqorTemplateReader::Attr(const pugi::xml_node& node, const char* name, const QString& def) const
{
    const pugi::xml_attribute a = node.attribute(name);
    return a ? QString::fromUtf8(a.value()) : def;
}

double TqorTemplateReader::Number(const pugi::xml_node& node, const char* name, double def,
                                  const QString& object) const
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return def;
    bool ok = false;
    const double v = QString::fromUtf8(a.value()).trimmed().toDouble(&ok);
    if (!ok) Fail(object, QStringLiteral("vlastnost \"%1\" není číslo: \"%2\"").arg(QString::fromUtf8(name), QString::fromUtf8(a.value())));
    return v;
}

int TqorTemplateReader::Integer(const pugi::xml_node& node, const char* name, int def, const QString& object) const
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return def;
    bool ok = false;
    // Fractions and values beyond int fail the conversion, so "2.0" and "3000000000" end in an
    // error rather than being rounded or cut.
    const int v = QString::fromUtf8(a.value()).trimmed().toInt(&ok);
    if (!ok) Fail(object, QStringLiteral("vlastnost \"%1\" není celé číslo: \"%2\"").arg(QString::fromUtf8(name), QString::fromUtf8(a.value())));
    return v;
}

bool TqorTemplateReader::Boolean(const pugi::xml_node& node, const char* name, bool def, const QString& object) const
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return def;
    bool ok = false;
    const bool v = ParseBool(QString::fromUtf8(a.value()), ok);
    if (!ok) Fail(object, QStringLiteral("vlastnost \"%1\" má být 1 nebo 0: \"%2\"").arg(QString::fromUtf8(name), QString::fromUtf8(a.value())));
    return v;
}

// Has three outcomes: a missing attribute gives def, an empty one or "none" gives an invalid
// QColor meaning no colour, and other text must be a colour Qt knows, such as "red" or "#ff0000".
// The "none" case has to return before the validity test, which would otherwise report it as an
// error.
QColor TqorTemplateReader::Color(const pugi::xml_node& node, const char* name, const QColor& def,
                                 const QString& object) const
{
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) return def;
    const QString s = QString::fromUtf8(a.value()).trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) return QColor();
    const QColor c = QColor::fromString(s);
    if (!c.isValid()) Fail(object, QStringLiteral("neplatná barva \"%1\"").arg(s));
    return c;
}

// Registers the name as well as reading it, so it must be called exactly once per element; a
// second call would report the element as its own duplicate. Names are trimmed and compared
// without case in m_names: "Memo1" and " memo1" clash, even on different pages.
QString TqorTemplateReader::RequiredName(const pugi::xml_node& node, const char* what)
{
    const QString name = Attr(node, "name").trimmed();
    if (name.isEmpty()) Fail(QString(), QStringLiteral("%1 bez názvu").arg(QString::fromUtf8(what)));
    const QString key = name.toLower();
    if (m_names.contains(key) || m_report.FindObject(name))
        Fail(name, QStringLiteral("název je v šabloně použit vícekrát"));
    m_names.insert(key);
    return name;
}

// The separators are set after Parse so that the template's own values have the last word. The
// decimal separator must be exactly one character, so an empty attribute fails; the thousand
// separator may have any length, and an empty one is kept as empty.
TqorDisplayFormat TqorTemplateReader::Format(const pugi::xml_node& node, const QString& object) const
{
    TqorDisplayFormat f;
    if (!TqorDisplayFormat::Parse(Attr(node, "format"), f))
        Fail(object, QStringLiteral("neplatný formát \"%1\" (očekává se number:… nebo date:…)").arg(Attr(node, "format")));
    const QString dec = Attr(node, "decimalseparator", QStringLiteral(","));
    if (dec.size() != 1) Fail(object, QStringLiteral("oddělovač desetinných míst musí být jeden znak"));
    f.decimalSeparator = dec[0];
    f.thousandSeparator = Attr(node, "thousandseparator", QStringLiteral(" "));
    return f;
}

// Only ever raises the flag, so one mention in any condition or expression text is enough for the
// whole report. It is a plain substring search without case: a longer word containing "totalpages"
// counts too.
void TqorTemplateReader::NoteText(const QString& text)
{
    if (text.contains(QLatin1String("totalpages"), Qt::CaseInsensitive)) m_report.m_usesTotalPages = true;
}

void TqorTemplateReader::Read(const QByteArray& xml)
{
    pugi::xml_document doc;
    // load_buffer works on its own copy, so xml stays intact and the error offset can still be
    // turned into a line. The encoding is fixed to UTF-8 and not detected. parse_default drops
    // comments and text made only of white space.
    const pugi::xml_parse_result res = doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()),
                                                       pugi::parse_default, pugi::encoding_utf8);
    if (!res)
        Fail(QString(), QStringLiteral("poškozený soubor (řádek %1: %2)")
                            .arg(LineOfOffset(xml, res.offset))
                            .arg(QString::fromUtf8(res.description())));
    const pugi::xml_node root = doc.document_element();
    // An empty node returns "" as its name, so a missing root is caught by the same comparison
    // without a null test.
    if (std::strcmp(root.name(), "report") != 0)
        Fail(QString(), QStringLiteral("kořenový prvek musí být <report>, je <%1>").arg(QString::fromUtf8(root.name())));
    CheckAttributes(root, QStringLiteral("report"), {"name", "doublepass", "version"});
    m_report.DoublePass = Boolean(root, "doublepass", false, QStringLiteral("report"));
    int pages = 0;
    for (const pugi::xml_node& child : root.children()) {
        // Text lying directly under the root is passed over; only elements are judged.
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "page") != 0)
            Fail(Attr(child, "name"), QStringLiteral("neznámý prvek <%1> v <report>").arg(QString::fromUtf8(child.name())));
        ReadPage(child);
        ++pages;
    }
    // Hidden pages count as well, as the visible attribute is not looked at here.
    if (pages == 0) Fail(QString(), QStringLiteral("šablona nemá žádnou stránku <page>"));
}

void TqorTemplateReader::ReadPage(const pugi::xml_node& node)
{
    // Read first so that the attribute check can name the page in its message.
    const QString name = RequiredName(node, "stránka");
    CheckAttributes(node, name,
                    {"name", "paper", "width", "height", "orientation", "marginleft", "margintop", "marginright",
                     "marginbottom", "visible"});
    auto page = std::make_unique<TqorReportPage>(name);
    TqorReportPage* p = page.get();
    const QString paper = Attr(node, "paper", QStringLiteral("A4"));
    // A custom page keeps the size the new page object starts with until width and height replace
    // it below.
    if (paper.compare(QLatin1String("custom"), Qt::CaseInsensitive) == 0) {
        p->PaperName = QStringLiteral("custom");
    } else if (!p->SetPaper(paper)) {
        Fail(name, QStringLiteral("neznámý formát papíru \"%1\"").arg(paper));
    }
    // Must follow the paper choice, because the size held by then is the default. Giving only
    // width therefore changes one side and leaves the height of the chosen paper.
    p->PaperWidth = Number(node, "width", p->PaperWidth, name);
    p->PaperHeight = Number(node, "height", p->PaperHeight, name);
    if (p->PaperWidth <= 0 || p->PaperHeight <= 0) Fail(name, QStringLiteral("rozměr papíru musí být kladný"));
    // Only stored: width and height are not exchanged here for landscape.
    const QString orient = Attr(node, "orientation", QStringLiteral("portrait")).toLower();
    if (orient == QLatin1String("portrait")) p->Orientation = TqorPageOrientation::poPortrait;
    else if (orient == QLatin1String("landscape")) p->Orientation = TqorPageOrientation::poLandscape;
    else Fail(name, QStringLiteral("orientace musí být portrait nebo landscape"));
    p->LeftMargin = Number(node, "marginleft", 10, name);
    p->TopMargin = Number(node, "margintop", 10, name);
    p->RightMargin = Number(node, "marginright", 10, name);
    p->BottomMargin = Number(node, "marginbottom", 10, name);
    p->Visible = Boolean(node, "visible", true, name);
    p->m_report = &m_report;
    // The pointer p stays valid after the move, since the page object itself does not move. The
    // page joins the report before its bands are read.
    m_report.m_pages.push_back(std::move(page));
    m_report.IndexComponent(p);
    ReadBandList(p, nullptr, node);
}

// Links bands by their order alone: group headers wait in pendingHeaders until the next data band
// takes them, and footers after that band go to its headers from the inside out. parent is null at
// page level and otherwise the data band whose details are being read, which also decides which
// band types are allowed.
void TqorTemplateReader::ReadBandList(TqorReportPage* page, TqorReportBand* parent, const pugi::xml_node& container)
{
    std::vector<TqorReportBand*> pendingHeaders;
    TqorReportBand* lastData = nullptr;
    int footersTaken = 0;
    for (const pugi::xml_node& child : container.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "band") != 0) {
            if (parent) continue;  // objects of the parent band, read by ReadBand
            Fail(Attr(child, "name"), QStringLiteral("neznámý prvek <%1> na stránce (objekty patří do pásů)")
                                          .arg(QString::fromUtf8(child.name())));
        }
        // By the time it returns, the band is in the page's list and its nested levels are fully
        // read and linked. The checks below therefore judge a finished band.
        TqorReportBand* band = ReadBand(page, parent, child);
        switch (band->BandType) {
        case TqorBandType::btGroupHeader:
            pendingHeaders.push_back(band);
            break;
        case TqorBandType::btMasterData:
        case TqorBandType::btDetailData:
            if (!parent && band->BandType != TqorBandType::btMasterData)
                Fail(band->Name(), QStringLiteral("na stránce smí být jen pás MasterData, DetailData patří do datového pásu"));
            if (parent && band->BandType != TqorBandType::btDetailData)
                Fail(band->Name(), QStringLiteral("uvnitř datového pásu smí být jen pás DetailData"));
            // Headers are kept as written, outermost first. The footer list gets the same length,
            // filled with nulls, so index i means the same group in both and a null says that this
            // group has no footer. Clearing pendingHeaders keeps the next data band from
            // inheriting the groups.
            band->m_groupHeaders = pendingHeaders;
            band->m_groupFooters.assign(pendingHeaders.size(), nullptr);
            pendingHeaders.clear();
            lastData = band;
            footersTaken = 0;
            if (parent) parent->m_details.push_back(band);
            else page->m_dataBands.push_back(band);
            break;
        case TqorBandType::btGroupFooter: {
            // Refuses more footers than headers, which also keeps the unsigned subtraction below
            // from wrapping around.
            if (!lastData || footersTaken >= static_cast<int>(lastData->m_groupHeaders.size()))
                Fail(band->Name(), QStringLiteral("patička skupiny nenásleduje datový pás se skupinou"));
            // Footers close groups in the reverse order of the headers. With headers A and B the
            // first footer gets 2 - 1 - 0 = 1, which is B, and the second gets 0, which is A; a
            // single footer belongs to B and leaves A with null.
            const size_t idx = lastData->m_groupHeaders.size() - 1 - footersTaken;
            lastData->m_groupFooters[idx] = band;
            ++footersTaken;
            break;
        }
        default:
            // Bands such as PageHeader or Summary belong to the page level only.
            if (parent)
                Fail(band->Name(), QStringLiteral("pás tohoto typu patří na stránku, ne do datového pásu"));
            if (!pendingHeaders.empty())
                Fail(pendingHeaders.front()->Name(), QStringLiteral("za hlavičkou skupiny musí následovat datový pás"));
            // Ends the run of the data band: a group footer placed after, say, a Summary has
            // nothing to attach to and is refused.
            lastData = nullptr;
            break;
        }
    }
    // Catches headers left over at the end of the level, where no further band comes to trigger
    // the check in the loop.
    if (!pendingHeaders.empty())
        Fail(pendingHeaders.front()->Name(), QStringLiteral("za hlavičkou skupiny musí následovat datový pás"));
}

// Builds one band with its objects and details and returns a plain pointer to it; the page owns
// the band, so callers must not delete it.
TqorReportBand* TqorTemplateReader::ReadBand(TqorReportPage* page, TqorReportBand* parent, const pugi::xml_node& node)
{
    const QString name = RequiredName(node, "pás");
    CheckAttributes(node, name,
                    {"name", "type", "height", "width", "dataset", "rows", "columns", "columnwidth", "keeptogether",
                     "startnewpage", "printonfirstpage", "condition", "visible"});
    const QString typeName = Attr(node, "type");
    const BandTypeName* bt = nullptr;
    // The type is compared without case, so "masterdata" works; a missing type is an empty string,
    // matches no row and is reported as unknown.
    for (const auto& t : kBandTypes)
        if (typeName.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) bt = &t;
    if (!bt) Fail(name, QStringLiteral("neznámý typ pásu \"%1\"").arg(typeName));

    auto band = std::make_unique<TqorReportBand>(bt->type, name);
    TqorReportBand* b = band.get();
    b->Height = Number(node, "height", 20, name);
    b->Width = Number(node, "width", 0, name);
    b->DatasetName = Attr(node, "dataset").trimmed();
    b->RowCount = Integer(node, "rows", 1, name);
    b->Columns = Integer(node, "columns", 1, name);
    b->ColumnWidth = Number(node, "columnwidth", 0, name);
    b->KeepTogether = Boolean(node, "keeptogether", false, name);
    b->StartNewPage = Boolean(node, "startnewpage", false, name);
    b->PrintOnFirstPage = Boolean(node, "printonfirstpage", true, name);
    b->Condition = Attr(node, "condition");
    b->Visible = Boolean(node, "visible", true, name);
    if (b->Height < 0) Fail(name, QStringLiteral("výška pásu nesmí být záporná"));
    if (b->Columns < 1) Fail(name, QStringLiteral("počet sloupců musí být alespoň 1"));
    // Columns and rows are tested for presence, because their default of 1 would hide that they
    // were written: rows="1" on a PageHeader is refused. The dataset is judged by its trimmed
    // value, so an empty one passes.
    if (!b->IsDataBand() && (!b->DatasetName.isEmpty() || node.attribute("columns") || node.attribute("rows")))
        Fail(name, QStringLiteral("datovou sadu, řádky a sloupce má jen datový pás"));
    // A group header needs a condition; one made only of spaces counts as missing.
    if (b->BandType == TqorBandType::btGroupHeader && b->Condition.trimmed().isEmpty())
        Fail(name, QStringLiteral("hlavička skupiny nemá podmínku (condition)"));
    NoteText(b->Condition);
    b->m_page = page;
    b->m_parent = parent;
    b->m_report = &m_report;
    // This list is flat: nested bands are in it too, each parent ahead of its details. The nesting
    // itself is held in m_parent and m_details.
    page->m_bands.push_back(std::move(band));
    m_report.IndexComponent(b);

    bool hasDetails = false;
    // Takes the band's own objects first and only notes that nested bands exist. Their order among
    // the objects in the XML therefore has no effect: the objects are complete before any detail
    // is read.
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (std::strcmp(child.name(), "band") == 0) {
            if (!b->IsDataBand())
                Fail(name, QStringLiteral("vnořené pásy smí mít jen datový pás"));
            hasDetails = true;
            continue;
        }
        ReadObject(b, child);
    }
    if (hasDetails) {
        // Several columns and details exclude each other; this is checked before the details are
        // read.
        if (b->Columns > 1) Fail(name, QStringLiteral("datový pás s více sloupci nemůže mít podřízené pásy"));
        ReadBandList(page, b, node);
    }
    return b;
}

// Reads the geometry common to all object kinds, with 0 for what is missing. Negative sizes are
// not refused here but at the end of ReadObject, once for all kinds; left and top may be negative.
void TqorTemplateReader::ReadCommon(TqorReportObject& o, const pugi::xml_node& node)
{
    o.Left = Number(node, "left", 0, o.Name());
    o.Top = Number(node, "top", 0, o.Name());
    o.Width = Number(node, "width", 0, o.Name());
    o.Height = Number(node, "height", 0, o.Name());
    o.Visible = Boolean(node, "visible", true, o.Name());
}

void TqorTemplateReader::ReadObject(TqorReportBand* band, const pugi::xml_node& node)
{
    const QString tag = QString::fromUtf8(node.name());
    // Used only for the unknown element message, which falls back to the band's name; the known
    // kinds get theirs through RequiredName.
    const QString name = Attr(node, "name");
    std::unique_ptr<TqorReportObject> obj;
    if (tag == QLatin1String("text")) {
        const QString n = RequiredName(node, "text");
        CheckAttributes(node, n,
                        {"name", "left", "top", "width", "height", "visible", "font", "fontsize", "bold", "italic",
                         "underline", "color", "fill", "halign", "valign", "wordwrap", "frame", "framewidth",
                         "framecolor", "stretch", "expressions", "format", "decimalseparator", "thousandseparator",
                         "gapx", "gapy"});
        auto t = std::make_unique<TqorReportText>(n);
        ReadCommon(*t, node);
        // The text is the element's content, not an attribute, so line breaks survive. child_value
        // returns the first text or CDATA part only: what follows a nested element is not read.
        t->Text = QString::fromUtf8(node.child_value());
        // Here and for the font size the default is the value the new object already holds, so the
        // class decides it and not the reader.
        t->FontName = Attr(node, "font", t->FontName);
        t->FontSize = Number(node, "fontsize", t->FontSize, n);
        if (t->FontSize <= 0) Fail(n, QStringLiteral("velikost písma musí být kladná"));
        t->Bold = Boolean(node, "bold", false, n);
        t->Italic = Boolean(node, "italic", false, n);
        t->Underline = Boolean(node, "underline", false, n);
        t->Color = Color(node, "color", Qt::black, n);
        t->FillColor = Color(node, "fill", QColor(), n);
        const QString ha = Attr(node, "halign", QStringLiteral("left")).toLower();
        if (ha == QLatin1String("left")) t->HAlign = TqorHAlign::haLeft;
        else if (ha == QLatin1String("center")) t->HAlign = TqorHAlign::haCenter;
        else if (ha == QLatin1String("right")) t->HAlign = TqorHAlign::haRight;
        else Fail(n, QStringLiteral("halign musí být left, center nebo right"));
        const QString va = Attr(node, "valign", QStringLiteral("top")).toLower();
        if (va == QLatin1String("top")) t->VAlign = TqorVAlign::vaTop;
        else if (va == QLatin1String("center")) t->VAlign = TqorVAlign::vaCenter;
        else if (va == QLatin1String("bottom")) t->VAlign = TqorVAlign::vaBottom;
        else Fail(n, QStringLiteral("valign musí být top, center nebo bottom"));
        t->WordWrap = Boolean(node, "wordwrap", true, n);
        // Sides are combined as bits after removing spaces and case: "Left, Top" becomes
        // "left,top" and gives 1 | 2 = 3, and "all" gives 15. Empty parts are skipped, so a
        // missing or empty frame means no sides.
        const QString frame = Attr(node, "frame").toLower().remove(QLatin1Char(' '));
        unsigned sides = fsNone;
        for (const QString& s : frame.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (s == QLatin1String("all")) sides |= fsAll;
            else if (s == QLatin1String("left")) sides |= fsLeft;
            else if (s == QLatin1String("top")) sides |= fsTop;
            else if (s == QLatin1String("right")) sides |= fsRight;
            else if (s == QLatin1String("bottom")) sides |= fsBottom;
            else Fail(n, QStringLiteral("neznámá strana rámečku \"%1\"").arg(s));
        }
        t->Frame = sides;
        t->FrameWidth = Number(node, "framewidth", 1, n);
        t->FrameColor = Color(node, "framecolor", Qt::black, n);
        t->Stretch = Boolean(node, "stretch", false, n);
        t->AllowExpressions = Boolean(node, "expressions", true, n);
        t->DisplayFormat = Format(node, n);
        t->GapX = Number(node, "gapx", 2, n);
        t->GapY = Number(node, "gapy", 1, n);
        // With expressions off, a text that merely contains the word must not raise the flag.
        if (t->AllowExpressions) NoteText(t->Text);
        obj = std::move(t);
    } else if (tag == QLatin1String("picture")) {
        const QString n = RequiredName(node, "obrázek");
        CheckAttributes(node, n,
                        {"name", "left", "top", "width", "height", "visible", "stretch", "keepaspect", "center",
                         "source"});
        auto p = std::make_unique<TqorReportPicture>(n);
        ReadCommon(*p, node);
        p->Stretch = Boolean(node, "stretch", true, n);
        p->KeepAspect = Boolean(node, "keepaspect", true, n);
        p->Center = Boolean(node, "center", true, n);
        const QString source = Attr(node, "source").trimmed();
        if (!source.isEmpty()) {
            // Only the program's own resources: a template must not make the
            // program open files elsewhere.
            if (!source.startsWith(QLatin1String(":/")))
                Fail(n, QStringLiteral("obrázek smí pocházet jen ze zdrojů programu (\":/…\")"));
            // Loaded at once, so a wrong resource path shows up when the template is read and not
            // when it is printed.
            QImage img(source);
            if (img.isNull()) Fail(n, QStringLiteral("obrázek \"%1\" nelze načíst").arg(source));
            p->Image = img;
        }
        const pugi::xml_node data = node.child("data");
        if (data) {
            // Qt's default Base64 decoding skips foreign characters, so the data may be broken
            // into lines. Damaged data is therefore not noticed here but by LoadImage failing on
            // the bytes.
            const QByteArray bytes = QByteArray::fromBase64(QByteArray(data.child_value()).trimmed());
            if (!p->LoadImage(bytes)) Fail(n, QStringLiteral("vložená data nejsou obrázek (PNG, JPEG, BMP)"));
        }
        obj = std::move(p);
    } else if (tag == QLatin1String("line")) {
        const QString n = RequiredName(node, "čára");
        CheckAttributes(node, n, {"name", "left", "top", "width", "height", "visible", "linewidth", "color"});
        auto l = std::make_unique<TqorReportLine>(n);
        ReadCommon(*l, node);
        l->LineWidth = Number(node, "linewidth", 1, n);
        l->Color = Color(node, "color", Qt::black, n);
        obj = std::move(l);
    } else if (tag == QLatin1String("shape")) {
        const QString n = RequiredName(node, "tvar");
        CheckAttributes(node, n,
                        {"name", "left", "top", "width", "height", "visible", "kind", "linewidth", "color", "fill"});
        auto s = std::make_unique<TqorReportShape>(n);
        ReadCommon(*s, node);
        const QString kind = Attr(node, "kind", QStringLiteral("rectangle")).toLower();
        if (kind == QLatin1String("rectangle")) s->Shape = TqorShapeKind::skRectangle;
        else if (kind == QLatin1String("roundrect")) s->Shape = TqorShapeKind::skRoundRect;
        else if (kind == QLatin1String("ellipse")) s->Shape = TqorShapeKind::skEllipse;
        else Fail(n, QStringLiteral("tvar musí být rectangle, roundrect nebo ellipse"));
        s->LineWidth = Number(node, "linewidth", 1, n);
        s->Color = Color(node, "color", Qt::black, n);
        s->FillColor = Color(node, "fill", QColor(), n);
        obj = std::move(s);
    } else if (tag == QLatin1String("crosstab")) {
        const QString n = RequiredName(node, "křížová tabulka");
        CheckAttributes(node, n,
                        {"name", "left", "top", "width", "height", "visible", "rowheaderwidth", "cellwidth",
                         "cellheight", "font", "fontsize", "corner", "rowtotals", "columntotals", "totalcaption",
                         "sort", "format", "decimalseparator", "thousandseparator"});
        auto c = std::make_unique<TqorReportCrossTab>(n);
        ReadCommon(*c, node);
        c->RowHeaderWidth = Number(node, "rowheaderwidth", c->RowHeaderWidth, n);
        c->CellWidth = Number(node, "cellwidth", c->CellWidth, n);
        c->CellHeight = Number(node, "cellheight", c->CellHeight, n);
        c->FontName = Attr(node, "font", c->FontName);
        c->FontSize = Number(node, "fontsize", c->FontSize, n);
        c->Corner = Attr(node, "corner");
        c->RowTotals = Boolean(node, "rowtotals", false, n);
        c->ColumnTotals = Boolean(node, "columntotals", false, n);
        c->TotalCaption = Attr(node, "totalcaption", c->TotalCaption);
        c->SortKeys = Boolean(node, "sort", false, n);
        c->DisplayFormat = Format(node, n);
        // Checked together after all values are in, so defaults are covered as well. Cell sizes
        // and the font must be above zero, while a row header width of 0 is allowed.
        if (c->CellWidth <= 0 || c->CellHeight <= 0 || c->RowHeaderWidth < 0 || c->FontSize <= 0)
            Fail(n, QStringLiteral("rozměry buněk a písmo musí být kladné"));
        obj = std::move(c);
    } else {
        Fail(name.isEmpty() ? band->Name() : name, QStringLiteral("neznámý objekt <%1>").arg(tag));
    }
    // Zero is allowed, as it is the default of both sizes.
    if (obj->Width < 0 || obj->Height < 0) Fail(obj->Name(), QStringLiteral("šířka a výška nesmí být záporné"));
    band->AddObject(std::move(obj));
}

// The report is emptied first, so the names of an earlier template cannot clash with the new ones
// in RequiredName. After a failure it is empty again and the caller gets the original exception,
// whatever its type.
void TqorReport::LoadFromXml(const QByteArray& xml, const QString& sourceName)
{
    Clear();
    m_templateName = sourceName;
    try {
        TqorTemplateReader reader(*this, sourceName);
        reader.Read(xml);
    } catch (...) {
        // A half-read template would print half a report.
        Clear();
        throw;
    }
}
