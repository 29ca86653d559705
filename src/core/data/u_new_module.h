#pragma once
// Putting a module of the maker's own range into service from its serial
// number with the model suffix (the "Nový objekt" dialog's work, without
// the dialog): parsing the typed text and creating the object, the logger
// of a self-contained module, the module, its elements with the limits of
// the chosen criteria and the object elements.

#include <QString>

class IqorLocationTab;
class TMainDataModule;
class TqorDatalogger;
class TqorObject;

// The typed module text split at ",", "-" or "/": serial part S and suffix X.
struct RModuleInput {
    QString S;
    QString X;
    static RModuleInput Split(const QString& text);
    // "Zelk" + characters 3 and 4 of S + "-" + X.
    QString Model() const;
};

// Whether a model text is complete: "Zelk", two digits, "-", two characters.
bool IsCompleteModuleModel(const QString& model);
// The interface letter of a model (its last character): R a radio module
// behind a logger, E or W a self-contained module.
QChar ModuleInterface(const QString& model);
bool IsSelfContainedInterface(QChar letter);

// A limit text "a/b" or "a/b/c/d" ("," read as "."). Fields: the numbers in
// order; false when a field is no number (fields then empty). Another count
// of fields is valid and sets nothing (true, fields empty).
bool ParseLimitText(const QString& text, QList<double>& fields);

struct RNewModuleRequest {
    QString ModuleSn;     // S, 8 characters
    QString Model;        // M
    QString ObjectSn;     // the object serial (6 characters)
    QString ObjectName;   // the name of a new object
    QString Criterion1, Criterion2;
    QString Limit1, Limit2;  // the limit texts of the criteria
    TqorDatalogger* Datalogger = nullptr;  // the chosen logger (interface R)
    TqorObject* Object = nullptr;          // the given object; null: a new one
    IqorLocationTab* Tab = nullptr;        // where a new object goes
};

// Creates everything for the request in the data module's current
// customer. 0 when done; a negative value after a Czech message: -6 a limit
// text that is no number (nothing written), -5 a store failed (the message
// names what was already stored). createdObject: the object used.
int CreateObjectFromModule(TMainDataModule& dm, const RNewModuleRequest& request, TqorObject** createdObject = nullptr);
inline constexpr int nrBadLimit = -6;
