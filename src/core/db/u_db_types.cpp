#include "core/db/u_db_types.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>

QMetaType MetaTypeOfField(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftShortint:
    case ftByte:
    case ftAutoInc:
        return QMetaType(QMetaType::Int);
    case ftLongWord:
    case ftLargeint:
        return QMetaType(QMetaType::LongLong);
    case ftBoolean:
        return QMetaType(QMetaType::Bool);
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        return QMetaType(QMetaType::Double);
    case ftDate:
        return QMetaType(QMetaType::QDate);
    case ftTime:
        return QMetaType(QMetaType::QTime);
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset:
        return QMetaType(QMetaType::QDateTime);
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
        return QMetaType(QMetaType::QByteArray);
    case ftUnknown:
    case ftVariant:
        return QMetaType();
    default:
        return QMetaType(QMetaType::QString);
    }
}

TqorParams& TqorParams::Set(const QString& name, const QVariant& value)
{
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
