#pragma once
// Which kind of number a QVariant holds: one answer for the codec, the value
// formats and the row fields, so they never disagree about a type.

#include <QMetaType>
#include <QVariant>

inline bool IsIntegerMetaType(int id)
{
    switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

inline bool IsFloatMetaType(int id)
{
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Integers and booleans (a boolean counts as 0/1).
inline bool IsIntegerVariant(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Bool || IsIntegerMetaType(id);
}

inline bool IsFloatVariant(const QVariant& v)
{
    return IsFloatMetaType(v.metaType().id());
}

inline bool IsNumericVariant(const QVariant& v)
{
    return IsIntegerVariant(v) || IsFloatVariant(v);
}
