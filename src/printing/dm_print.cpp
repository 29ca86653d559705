#include "printing/dm_print.h"

TdmPrint::TdmPrint(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmPrint"));
    // TODO(report engine): register kGetTextFromValueDeclaration in the
    // category kGetTextFromValueCategory with the report script engine once
    // src/printing/report offers its function registry.
}

TdmPrint::~TdmPrint() = default;
