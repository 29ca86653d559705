#pragma once
// The content of a service request document: the problem types as bits,
// the device, the device description and the intervention description, kept
// as elements of the document's XML (pugixml, UTF-8, indented).

#include "core/model/u_qor_document.h"

#include <QString>
#include <QStringList>

#include <pugixml.hpp>

// Captions of the problem types; bit i is row i.
const QStringList& ServiceProblemCaptions();
inline constexpr int kProblemReader = 10;  // "Čtečka"

struct RServiceRequestContent {
    int Problems = 0;
    QString ObjectSn;
    QString Detail;         // lines joined by "\n"
    QString ServiceResult;  // lines joined by "\n"
};

// A new document: root QORDocument (version 0.1, doctype dtServiceRequest).
void NewServiceRequestXml(pugi::xml_document& doc);
// The content element under the root named like the type (made when missing).
pugi::xml_node ContentElement(pugi::xml_document& doc, const QString& type);
// Reads the content; a missing or non-numeric value reads as 0 / empty.
RServiceRequestContent ReadServiceRequest(const pugi::xml_node& content);
// Writes the content; the children are made once, in their order, and
// reused by later writes.
void WriteServiceRequest(pugi::xml_node content, const RServiceRequestContent& c);
// The document as text (UTF-8, indented).
QString XmlText(const pugi::xml_document& doc);
bool LoadXmlText(pugi::xml_document& doc, const QString& text);
