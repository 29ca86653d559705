#pragma once
// The printing data module: the report engine, the print kinds and the
// loaded report templates. Created once by main() right after the main data
// module and freed at exit.

#include <QObject>

class TdmPrint : public QObject {
    Q_OBJECT
public:
    explicit TdmPrint(QObject* parent = nullptr);
    ~TdmPrint() override;

    // The report script function this module registers at creation.
    static constexpr const char* kGetTextFromValueDeclaration =
        "function GetTextFromValue( aValue : real; aShow_Type : integer; aState : Integer) : string;";
    static constexpr const char* kGetTextFromValueCategory = "ObjectFunction";
};
