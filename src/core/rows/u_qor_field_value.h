#pragma once
// Values of mirrored fields: the field type and state enumerations, and the
// variant rules (equality, text form, conversions) that the row fields and
// the XML settings fields share.

#include "core/base/u_exception.h"
#include "core/db/u_db_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// Where a field's value came from; the XML settings fields use the same states.
enum TqorFieldState : std::uint8_t {
    fsLoadedFromServer = 0,     // taken from the source row by a load (also a new field)
    fsNoChange = 1,             // a load found the local value equal to the source
    fsChnagedOnClientSide = 2,  // set in this program, not yet written
    fsWrittenToServer = 3,      // written to the server row
};
using TqorXMLFieldState = TqorFieldState;

// Errors of the row and settings classes (missing field, list index).
class EqorRecordError : public EqorError {
public:
    using EqorError::EqorError;
};

// True for an invalid (never assigned) or a null variant.
bool QorVarIsEmpty(const QVariant& v);

// Equality of two values the way the rows compare a local value with the
// source: numbers by value whatever their width (booleans as 0/1), texts
// exactly and case-sensitively, a text against a number, boolean or date by
// reading the text as that type, date-times to the millisecond. Two empty
// values are equal; an empty and a non-empty one are not. Never throws.
bool QorVarEquals(const QVariant& a, const QVariant& b);
// A quick test for the common case of a value compared with itself or with
// a copy of the same type: true only when QorVarEquals is certainly true
// (shared or equal texts and byte arrays, equal integers, the same stored
// date-time). False means "not known": ask QorVarEquals.
bool QorVarSameValue(const QVariant& a, const QVariant& b);

// The text form of a value as the settings documents and journal texts
// carry it: booleans "True"/"False", numbers with the decimal comma and no
// grouping, date-times "d.M.yyyy H:mm:ss", dates "d.M.yyyy", times "H:mm:ss",
// 8-bit texts decoded from windows-1250. Empty for an empty value.
QString QorVarToText(const QVariant& v);

// Readers of texts written by any workstation: the decimal comma or point,
// "True"/"False" in any case, numbers for booleans, Czech and ISO date forms.
std::optional<double> QorTextToFloat(const QString& text);
std::optional<qint64> QorTextToInt(const QString& text);
std::optional<bool> QorTextToBool(const QString& text);
std::optional<QDateTime> QorTextToDateTime(const QString& text);
QString QorFloatToText(double v);
QString QorDateTimeToText(const QDateTime& v);

// Conversions of a stored value; an impossible one raises EConvertError.
bool QorVarToBool(const QVariant& v);
qint64 QorVarToInt64(const QVariant& v);
double QorVarToDouble(const QVariant& v);
QDateTime QorVarToDateTime(const QVariant& v);
// Bytes of a value: byte arrays as they are, a text as its UTF-16 bytes (two
// per character), otherwise the raw little-endian bytes of a simple value.
QByteArray QorVarToBlob(const QVariant& v);

// The field type a value assigned to a field of unknown type gives it.
TFieldType QorFieldTypeOfVariant(const QVariant& v);
// The field type of a column whose values have this meta type.
TFieldType QorFieldTypeOfMetaType(QMetaType type);

// 8-bit texts of the workstation's code page (windows-1250).
QByteArray QorToAnsi(const QString& text);
QString QorFromAnsi(const QByteArray& bytes);

// Base of the row field and the settings field: the value, null flag and
// typed accessors. The two kinds differ in when a setter stores a value
// (AssignTyped) and in a few getters, which they override.
class TqorValueField {
public:
    TqorValueField() = default;
    virtual ~TqorValueField() = default;
    TqorValueField(const TqorValueField&) = delete;
    TqorValueField& operator=(const TqorValueField&) = delete;

    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    QString NativeStr;
    TqorFieldState State = fsLoadedFromServer;

    // True when the null flag is set or the value is empty.
    bool IsNull() const { return m_nullFlag || QorVarIsEmpty(m_value); }
    bool Bound() const { return m_bound; }

    QVariant Value() const { return m_value; }
    // Always stores and marks the field changed; a field of unknown type
    // takes the type of the value.
    void SetValue(const QVariant& v);
    QString Text() const { return AsString(); }
    void SetText(const QString& v) { SetValue(v); }

    virtual bool AsBoolean() const;
    virtual int AsInteger() const;
    int AsSmallInt() const { return AsInteger(); }
    int AsShortInt() const { return AsInteger(); }
    int AsByte() const { return AsInteger(); }
    int AsWord() const { return AsInteger(); }
    quint32 AsLongWord() const;
    qint64 AsLargeInt() const;
    float AsSingle() const;
    double AsFloat() const;
    double AsCurrency() const;
    double AsBCD() const { return AsCurrency(); }
    QString AsFMTBCD() const;
    virtual QDateTime AsDateTime() const;
    QDateTime AsDate() const { return AsDateTime(); }
    QDateTime AsTime() const { return AsDateTime(); }
    QDateTime AsSQLTimeStamp() const;
    QDateTime AsSQLTimeStampOffset() const { return AsSQLTimeStamp(); }
    QString AsString() const;
    QString AsWideString() const { return AsString(); }
    QByteArray AsAnsiString() const;
    QString AsMemo() const { return AsString(); }
    QByteArray AsBlob() const;
    QByteArray AsBytes() const { return AsBlob(); }

    void SetAsBoolean(bool v);
    virtual void SetAsInteger(int v);
    void SetAsSmallInt(int v);
    void SetAsShortInt(int v);
    void SetAsByte(int v);
    void SetAsWord(int v);
    void SetAsLongWord(quint32 v);
    void SetAsLargeInt(qint64 v);
    void SetAsSingle(float v);
    void SetAsFloat(double v);
    void SetAsCurrency(double v);
    void SetAsBCD(double v);
    void SetAsFMTBCD(const QString& v);
    void SetAsDate(const QDateTime& v);
    void SetAsTime(const QDateTime& v);
    virtual void SetAsDateTime(const QDateTime& v);
    void SetAsSQLTimeStamp(const QDateTime& v);
    void SetAsSQLTimeStampOffset(const QDateTime& v);
    void SetAsString(const QString& v);
    void SetAsWideString(const QString& v) { SetAsString(v); }
    void SetAsAnsiString(const QByteArray& v);
    void SetAsMemo(const QString& v);
    void SetAsBlob(const QByteArray& v);
    void SetAsBytes(const QByteArray& v);

protected:
    enum class TSetRule { Compare, Always };
    // Applies the field kind's rule for storing a value of a typed setter.
    virtual void AssignTyped(const QVariant& v, TSetRule rule) = 0;
    // Stores the value: null flag, Bound and the changed state; then Stored().
    void StoreValue(const QVariant& v);
    // Called after every value stored by a setter.
    virtual void Stored() {}
    // Takes a value read from the source without marking it changed.
    void TakeValue(const QVariant& v);
    // Replaces the value by an identical one of the same type (a text equal
    // character for character), so that later comparisons with the source
    // find shared data; nothing observable changes.
    void ShareValue(const QVariant& v) { m_value = v; }
    // The null flag alone (IsNull also reads the value).
    bool NullFlag() const { return m_nullFlag; }
    void SetNullFlag() { m_nullFlag = true; m_value = QVariant(); }
    const QVariant& RawValue() const { return m_value; }

private:
    void SetTyped(const QVariant& v, TFieldType type, TSetRule rule);

    QVariant m_value;
    bool m_nullFlag = false;
    bool m_bound = false;
};
