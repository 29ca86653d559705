#pragma once
// The program's own functions of the report language, registered once in
// the report engine's global registry so that every report (and templates
// users put into "repo/") can call them.

#include <QString>
#include <QVariantList>

// The function module: its eight declarations, answered by Dispatch.
class TFunctions {
public:
    // Registers the declarations in the global registry (once per process;
    // later calls do nothing).
    static void Register();
    // The called name (any case) with its arguments; a null value for a procedure.
    static QVariant Dispatch(const QString& name, const QVariantList& args);
    // GetTextFromValue of the module: "otevřeno"/"zavřeno" for digital show
    // types (above 15), else "%.1f" in the workstation's decimal notation,
    // or " --- " for state 2.
    static QString GetTextFromValue(double aValue, int aShowType, int aState);
};

inline void RegisterReportFunctionModule() { TFunctions::Register(); }
