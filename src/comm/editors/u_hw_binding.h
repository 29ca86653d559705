#pragma once
// Binding a record editor's controls to a model object by name: a control
// named "ddb_" + column shows that row column, "xml_" + name that setting.
// A column the row lacks shows "---" (text) or no item (list), disabled.
// A list writes back only when the user changed it, so a stored value that
// is none of its items survives a save.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;
class TqorBaseObject;
class TqorValueField;

class TqorHwBinding {
public:
    // A text control; readOnly ones are never written.
    void AddText(QLineEdit* edit, bool readOnly = false);
    // A list whose items carry the stored values (item data).
    void AddList(QComboBox* list, bool readOnly = false);

    void Load(TqorBaseObject* o);
    // Writes the changed controls back into the model object (not saved).
    void Save(TqorBaseObject* o);
    // Enables the writable controls that have a source.
    void SetEditable(bool editable);

    static TqorValueField* Source(TqorBaseObject* o, const QString& controlName);

private:
    struct RText {
        QLineEdit* Edit;
        bool ReadOnly;
        bool Bound = false;
    };
    struct RList {
        QComboBox* List;
        bool ReadOnly;
        bool Bound = false;
        bool Touched = false;
    };
    std::vector<RText> FTexts;
    std::vector<RList> FLists;
};
