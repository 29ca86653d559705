/*
 * Turns the content of a service request into XML and back. NewServiceRequestXml makes the empty
 * document, ContentElement finds or adds the element named after the document type, and
 * ReadServiceRequest and WriteServiceRequest work on that element, with each value in the "value"
 * attribute of a child. XmlText and LoadXmlText convert the whole document to and from the string
 * that is stored.
 */
#include "views/documents/u_service_request.h"

#include <sstream>

// The position in the list is the bit number in Problems, so existing rows must keep their places;
// kProblemReader = 10 points at the last one. A value of 9 (bits 0 and 3) means the upper sensor
// and the cooling.
const QStringList& ServiceProblemCaptions()
{
    static const QStringList c = {QString::fromUtf8("Horní snímač - chybná hodnota"),
                                  QString::fromUtf8("Dolní snímač - chybná hodnota"),
                                  QString::fromUtf8("Dvěřní snímač "),
                                  QString::fromUtf8("Chlazení - příliš vysoká teplota"),
                                  QString::fromUtf8("Topení - příliš nízká teplota"),
                                  QString::fromUtf8("Homogenita prostoru"),
                                  QString::fromUtf8("GPS - chybná poloha / neaktuální data"),
                                  QString::fromUtf8("GSM - neodesílá data"),
                                  QString::fromUtf8("Mechanické poškození"),
                                  QString::fromUtf8("Ostatní"),
                                  QString::fromUtf8("Čtečka")};
    return c;
}

// The reset discards earlier content, so node handles taken from doc before this call are no
// longer valid.
void NewServiceRequestXml(pugi::xml_document& doc)
{
    doc.reset();
    pugi::xml_node root = doc.append_child("QORDocument");
    root.append_attribute("version") = "0.1";
    root.append_attribute("doctype") = "dtServiceRequest";
}

// Names match case-sensitively: "servis" and "Servis" are two elements. A root added here has no
// version or doctype attribute, unlike one from NewServiceRequestXml.
pugi::xml_node ContentElement(pugi::xml_document& doc, const QString& type)
{
    pugi::xml_node root = doc.child("QORDocument");
    if (!root)
        root = doc.append_child("QORDocument");
    const QByteArray name = type.toUtf8();
    pugi::xml_node c = root.child(name.constData());
    if (!c)
        c = root.append_child(name.constData());
    return c;
}

namespace {

// Line breaks of a memo are kept as a line feed alone.
QString Lf(const QString& s)
{
    QString t = s;
    // Pairs go first: "a\r\nb" becomes "a\nb", whereas replacing single returns first would yield
    // two line feeds.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

pugi::xml_node Child(pugi::xml_node parent, const char* name)
{
    pugi::xml_node n = parent.child(name);
    return n ? n : parent.append_child(name);
}

// Reuses an existing attribute, so that repeated writes do not add a second one.
void SetValue(pugi::xml_node n, const QString& v)
{
    pugi::xml_attribute a = n.attribute("value");
    if (!a)
        a = n.append_attribute("value");
    a.set_value(v.toUtf8().constData());
}

}  // namespace

// Missing children need no checks, since pugixml's empty handles yield an empty string. For
// Problems that string fails toInt, and the result is 0.
RServiceRequestContent ReadServiceRequest(const pugi::xml_node& content)
{
    RServiceRequestContent c;
    bool ok = false;
    c.Problems = QString::fromUtf8(content.child("cbProblems").attribute("value").value()).toInt(&ok);
    if (!ok)
        c.Problems = 0;
    c.ObjectSn = QString::fromUtf8(content.child("edObject_sn").attribute("value").value());
    c.Detail = QString::fromUtf8(content.child("edDetail").attribute("value").value());
    c.ServiceResult = QString::fromUtf8(content.child("edServiceResult").attribute("value").value());
    return c;
}

void WriteServiceRequest(pugi::xml_node content, const RServiceRequestContent& c)
{
    pugi::xml_node problems = Child(content, "cbProblems");
    SetValue(problems, QString::number(c.Problems));
    // Added once, so a version already in a stored document is kept.
    if (!problems.attribute("version"))
        problems.append_attribute("version") = "1";
    SetValue(Child(content, "edObject_sn"), c.ObjectSn);
    SetValue(Child(content, "edDetail"), Lf(c.Detail));
    SetValue(Child(content, "edServiceResult"), Lf(c.ServiceResult));
}

QString XmlText(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QString::fromUtf8(out.str());
}

bool LoadXmlText(pugi::xml_document& doc, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // load_buffer parses its own copy, so utf8 may end with this call. The result is false when
    // the text is not well formed.
    return bool(doc.load_buffer(utf8.constData(), size_t(utf8.size())));
}
