#pragma once
// A document of an object (a row of Document) while it is edited: its
// identity and header, and its content element in the document's XML.

#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

struct TDocumentItem {
    QString Guid;
    QString DocumentType;  // the type text, "Servis" for service requests
    QDateTime ValidFrom;
    QDateTime ValidTo;
    QString Name;
    QString Description;
    QDateTime Created;
    QString CreatedBy;
    QString State;
    // The content element (named like the type); it belongs to its XML
    // document, which the caller owns.
    pugi::xml_node Xml;
};
