/*
 * Sorts every field type into a value group and derives from the group the QVariant type its
 * values are held as, so single types are told apart in one switch and MetaTypeOfField needs only
 * the group. The rest serves statements: splitting semicolon lists of names and finding parameters
 * by name. Those lookups walk the list in order, ignore case and stop at the first match.
 */
#include "core/db/u_db_types.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

TFieldGroup FieldGroupOf(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
        return TFieldGroup::fgInteger;
    case ftLongWord:
    // An unsigned 32-bit value reaches 4294967295, more than the Int of fgInteger can hold, so it
    // is grouped with the 64-bit type.
    case ftLargeint:
        return TFieldGroup::fgLargeInteger;
    case ftBoolean:
        return TFieldGroup::fgBoolean;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return TFieldGroup::fgFloat;
    case ftDate:
        return TFieldGroup::fgDate;
    case ftTime:
        return TFieldGroup::fgTime;
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset:
        return TFieldGroup::fgDateTime;
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftGuid:
        return TFieldGroup::fgText;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        return TFieldGroup::fgBlob;
    case ftUnknown:
    case ftVariant:
        return TFieldGroup::fgUnknown;
    // Types not named above, such as ftOraClob or ftCursor, end here and are held as QString; so
    // does a type added to the enum without a case of its own.
    default:
        return TFieldGroup::fgOther;
    }
}

QMetaType MetaTypeOfField(TFieldType type)
{
    switch (FieldGroupOf(type)) {
    case TFieldGroup::fgInteger:
        return QMetaType(QMetaType::Int);
    case TFieldGroup::fgLargeInteger:
        return QMetaType(QMetaType::LongLong);
    case TFieldGroup::fgBoolean:
        return QMetaType(QMetaType::Bool);
    case TFieldGroup::fgFloat:
        return QMetaType(QMetaType::Double);
    case TFieldGroup::fgDate:
        return QMetaType(QMetaType::QDate);
    case TFieldGroup::fgTime:
        return QMetaType(QMetaType::QTime);
    case TFieldGroup::fgDateTime:
        return QMetaType(QMetaType::QDateTime);
    case TFieldGroup::fgBlob:
        return QMetaType(QMetaType::QByteArray);
    case TFieldGroup::fgUnknown:
        return QMetaType();
    case TFieldGroup::fgText:
    case TFieldGroup::fgOther:
        break;
    }
    return QMetaType(QMetaType::QString);
}

QStringList SplitFieldList(const QString& fields)
{
    QStringList out;
    // SkipEmptyParts drops "" but not a part of blanks, hence the second test after trimming: "a;
    // ;b;" gives a and b.
    for (const QString& f : fields.split(u';', Qt::SkipEmptyParts)) {
        const QString t = f.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

TqorParams& TqorParams::Set(const QString& name, const QVariant& value)
{
    // Only the first match is replaced; later duplicates appended by Add keep their values. An
    // empty name matches the first positional parameter.
    for (auto& p : FItems) {
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) {
            p.Value = value;
            return *this;
        }
    }
    FItems.append({name, value});
    return *this;
}

QVariant TqorParams::Value(const QString& name) const
{
    for (const auto& p : FItems)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.Value;
    return {};
}

bool TqorParams::Contains(const QString& name) const
{
    for (const auto& p : FItems)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
