#pragma once
// Types shared by the database layer and its users: field types, statement
// parameters and the database error.

#include "core/base/u_exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <utility>

// Field types of dataset columns, in the order the row classes expect.
enum TFieldType : unsigned char {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle,
};

// What kind of value a field type holds; every place that maps field types
// (held value type, value conversion, column type of the engines) goes by it.
enum class TFieldGroup : unsigned char {
    fgUnknown,       // unknown or variant: the value is kept as it comes
    fgInteger,
    fgLargeInteger,
    fgBoolean,
    fgFloat,
    fgDate,
    fgTime,
    fgDateTime,
    fgText,
    fgBlob,
    fgOther,         // the remaining types, held as text
};

TFieldGroup FieldGroupOf(TFieldType type);

// The QVariant type that values of a field type are held as.
QMetaType MetaTypeOfField(TFieldType type);

// The names of a field list written "a;b;c" (blanks around names ignored).
QStringList SplitFieldList(const QString& fields);

// One statement parameter; an empty name binds by position.
struct TqorParam {
    QString Name;
    QVariant Value;
};

// The parameter list of a statement. Names are written without the colon;
// the statement text refers to them as :name.
class TqorParams {
public:
    TqorParams() = default;
    TqorParams(std::initializer_list<std::pair<QString, QVariant>> items)
    {
        for (const auto& [name, value] : items)
            FItems.append({name, value});
    }

    TqorParams& Add(const QString& name, const QVariant& value)
    {
        FItems.append({name, value});
        return *this;
    }
    // Sets the value of the parameter of that name (ignoring case), adding it when missing.
    TqorParams& Set(const QString& name, const QVariant& value);
    // Null when no parameter has that name.
    QVariant Value(const QString& name) const;
    bool Contains(const QString& name) const;

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    const TqorParam& Item(int i) const { return FItems.at(i); }
    const QList<TqorParam>& Items() const { return FItems; }

private:
    QList<TqorParam> FItems;
};

// Every failure of the database layer: a Czech message for the user and the log.
class EqorDatabaseError : public EqorError {
public:
    using EqorError::EqorError;
};
