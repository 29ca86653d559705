#pragma once
// XML settings of a row: the document in a row's `xmlcfg` (for templates
// `xml`) mirrored as a flat list of named fields, one per entry of the path
// list of the row's record type. A document is parsed only when its text
// changed; settings changed here survive reloads until they are saved.

#include "core/rows/u_qor_field_value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
class xml_node;
}  // namespace pugi

// One extra attribute of a list item.
struct TqorXmlAttribList {
    QString name;
    QString value;
};

class TqorXMlFields;

// One setting: the `value` attribute of its element, the text of its element
// ("*" entries) or a list of child elements ("!" entries).
class TqorXMLField : public TqorValueField {
public:
    TqorXMLField();
    ~TqorXMLField() override;

    const QString& ElementPath() const { return m_elementPath; }
    QString Description;
    bool FCDataValue = false;
    int NumericScale = 0;
    // Child fields of a list setting; null for other settings.
    TqorXMlFields* Fields() const { return m_fields.get(); }
    const std::vector<TqorXmlAttribList>& ExtraAttributes() const { return m_attribs; }
    bool ElementExists() const { return m_elementExists; }

    // Null flag set and value empty; the state stays (a save still writes it).
    void Clear();

    // "description", "value", or an extra attribute (name ignoring case).
    QString GetAttribValueByName(const QString& aName) const;

    bool AsBoolean() const override;
    int AsInteger() const override;
    QDateTime AsDateTime() const override;
    void SetAsInteger(int v) override;
    void SetAsDateTime(const QDateTime& v) override;

protected:
    void AssignTyped(const QVariant& v, TSetRule rule) override;

private:
    friend class TqorXmlRecord;
    void SetPath(const QString& path);
    // Takes a text read from the document: state follows the comparison.
    void TakeText(const QString& text);
    void SetExtraAttribute(const QString& name, const QString& value);

    QString m_elementPath;
    std::vector<std::string> m_pathParts;  // components, UTF-8, leading "/" dropped
    std::unique_ptr<TqorXMlFields> m_fields;
    std::vector<TqorXmlAttribList> m_attribs;
    bool m_elementExists = false;
};

// Owning list of settings fields.
class TqorXMlFields {
public:
    int Count() const { return int(m_items.size()); }
    // The i-th field; an index outside the list raises EqorRecordError.
    TqorXMLField* GetItem(int i) const;
    // Searches every item's child list first (recursively), then the item's
    // own name, ignoring case; null when nothing matches.
    TqorXMLField* GetItemByName(const QString& aName) const;
    TqorXMLField* Add(std::unique_ptr<TqorXMLField> field);

private:
    std::vector<std::unique_ptr<TqorXMLField>> m_items;
};

class TqorXmlRecord {
public:
    // change_id is not used (callers pass 0); RecordType picks the path list.
    TqorXmlRecord(int change_id, int RecordType);
    ~TqorXmlRecord();
    TqorXmlRecord(const TqorXmlRecord&) = delete;
    TqorXmlRecord& operator=(const TqorXmlRecord&) = delete;

    // The path list of a record type: "path|name" (value), "path*name"
    // (element text) or "path!name" (list); empty for an unknown type.
    static QStringList GetXmlElementsForType(int aRecordType);

    int RecordType() const { return m_recordType; }
    TqorXMlFields& FieldList() { return m_fieldList; }
    const TqorXMlFields& FieldList() const { return m_fieldList; }
    TqorXMLField* GetFieldByName(const QString& fieldName) const;
    // Same lookup as GetFieldByName: null when missing, never throws.
    TqorXMLField* FieldByName(const QString& fieldName) const;

    // The document text; the owner assigns it from the row before a load and
    // copies it back to the row after a save.
    QString XmlCfg;

    // Parses XmlCfg into the fields when the text changed since the last
    // parse; true when it parsed. A text that is not well-formed leaves the
    // fields as they are, writes one line to the error log, sets LastError
    // and is not tried again until it changes; the result is then false.
    bool LoadData();
    // Writes every field into the document and replaces XmlCfg. False when
    // the text cannot be parsed; XmlCfg and the fields' states then stay.
    // An empty XmlCfg stays empty (true: nothing to write).
    bool SaveData();
    // sNew: the field's value as text; sOld: the value attribute of its
    // element in XmlCfg. False when the text is empty or not parsable, or the
    // field is missing.
    bool GetOldNewValue(const QString& sKey, QString& sOld, QString& sNew) const;
    // "Editace parametrů" and one line per setting whose value differs from
    // XmlCfg; empty when none differs.
    QString GetDataForJournal() const;

    // The reason of the last failed parse; empty after a good one.
    const QString& LastError() const { return m_lastError; }

    // CRC-16/XMODEM (polynomial 0x1021, MSB first, init 0, no final XOR).
    static quint16 Crc16(const char* data, qsizetype len, quint16 crc = 0);
    // Checksum of a settings text: CRC-16/XMODEM over every UTF-16 code unit
    // of the text, high byte first, so any change of any character counts.
    static quint16 TextCrc16(const QString& text);

    // Documents kept as bytes (files): decoded by the encoding their
    // declaration names (windows-1250 and the others Qt knows; UTF-8 when
    // none), and encoded back in the declared encoding. A character the
    // declared encoding cannot hold is written as a character reference.
    static QString XmlBytesToText(const QByteArray& bytes);
    static QByteArray XmlTextToBytes(const QString& text);

private:
    bool Parse(pugi::xml_document& doc, QString* error) const;
    void ReadField(TqorXMLField& field, pugi::xml_node element);

    int m_recordType;
    TqorXMlFields m_fieldList;
    bool m_parsedOnce = false;
    quint16 m_lastCrc = 0;
    QString m_lastParsedText;
    QString m_lastError;
};
