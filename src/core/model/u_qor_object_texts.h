#pragma once
// The notification texts of an object from plain values, so that the model
// (main thread) and a logger reader (its configuration snapshot and the
// elements' atomics) build the very same texts.

#include <QString>

#include <vector>

struct RObjectElementText {
    bool Bound = false;        // the object element has an element
    QString Name;              // element_name of the object element, else the element's name
    QString XmlElementName;    // the object element's element_name setting alone
    int ShowType = 0;
    bool HasLimit = false;     // the element has an alarm or crash limit set
    double Value = 0;          // the element's reading (TqorElement::HW)
    int State = 0;             // and its state, read together
};

struct RObjectText {
    QString ObjectSn;
    QString UserName;          // TqorObject::GetUserObjectName
    QString PlaceNumber;
    int HapInfoCounter = 0;
    int EmailReason = 0;
    std::vector<RObjectElementText> Elements;
};

// One element's value: 1 e-mail (name, value, unit), 2 SMS (with the state,
// without diacritics); empty for another format or an unbound element.
QString ObjectElementValueText(const RObjectElementText& e, int aFmt);
// 3 SMS, 4 HTML e-mail body; empty for another format.
QString ObjectValuesText(const RObjectText& o, int aFormat);
QString ObjectEmailSubject(const RObjectText& o, const QString& aState);
