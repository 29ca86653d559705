#include "printing/dm_print.h"

TdmPrint::TdmPrint(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmPrint"));
    // Still to come with the print kinds: register kGetTextFromValueDeclaration
    // in kGetTextFromValueCategory ("Convert value to text") with the report
    // engine's registry (TqorReportFunctions), answered by the module's value
    // text rule.
}

TdmPrint::~TdmPrint() = default;
