/*
 * Moves values between a form's widgets and a model object, looking each field up afresh by the
 * widget's object name. Load has to run first, because it records which controls found a field,
 * and Save and SetEditable rely on that record.
 */
#include "comm/editors/u_hw_binding.h"

#include "core/model/u_qor_base_object.h"
#include "core/rows/u_qor_xml.h"

#include <QComboBox>
#include <QLineEdit>

TqorValueField* TqorHwBinding::Source(TqorBaseObject* o, const QString& controlName)
{
    if (!o)
        return nullptr;
    // Both prefixes are four characters long, so mid(4) leaves the bare name: "ddb_port" asks the
    // row for "port".
    if (controlName.startsWith(QLatin1String("ddb_")))
        return o->qorRecord ? o->qorRecord->GetFieldByName(controlName.mid(4)) : nullptr;
    if (controlName.startsWith(QLatin1String("xml_")))
        return o->XmlFields() ? o->XmlFields()->GetFieldByName(controlName.mid(4)) : nullptr;
    return nullptr;
}

void TqorHwBinding::AddText(QLineEdit* edit, bool readOnly) { FTexts.push_back({edit, readOnly}); }

void TqorHwBinding::AddList(QComboBox* list, bool readOnly)
{
    FLists.push_back({list, readOnly});
    const size_t i = FLists.size() - 1;
    // The slot captures an index because push_back can move the entries. It also holds this, so
    // the binding must stay in place while the list can emit. Qt emits activated for user choices
    // only, so Load's setCurrentIndex doesn't mark a list as touched.
    QObject::connect(list, &QComboBox::activated, list, [this, i] { FLists[i].Touched = true; });
}

void TqorHwBinding::Load(TqorBaseObject* o)
{
    for (RText& t : FTexts) {
        const TqorValueField* f = Source(o, t.Edit->objectName());
        t.Bound = f != nullptr;
        t.Edit->setText(f ? f->AsString() : QStringLiteral("---"));
        if (!f)
            t.Edit->setEnabled(false);
    }
    for (RList& l : FLists) {
        const TqorValueField* f = Source(o, l.List->objectName());
        l.Bound = f != nullptr;
        l.Touched = false;
        // A blank field stays at -1 instead of being matched as a number.
        int index = -1;
        if (f && !f->AsString().trimmed().isEmpty())
            index = l.List->findData(f->AsInteger());
        l.List->setCurrentIndex(index);
        if (!f)
            l.List->setEnabled(false);
    }
}

void TqorHwBinding::Save(TqorBaseObject* o)
{
    for (const RText& t : FTexts)
        if (t.Bound && !t.ReadOnly)
            if (TqorValueField* f = Source(o, t.Edit->objectName()); f && f->AsString() != t.Edit->text())
                f->SetAsString(t.Edit->text());
    for (const RList& l : FLists)
        if (l.Bound && !l.ReadOnly && l.Touched && l.List->currentIndex() >= 0)
            if (TqorValueField* f = Source(o, l.List->objectName()))
                f->SetAsInteger(l.List->currentData().toInt());
}

void TqorHwBinding::SetEditable(bool editable)
{
    // Read-only texts stay enabled even while editing is off.
    for (const RText& t : FTexts)
        t.Edit->setEnabled(t.Bound && (editable || t.ReadOnly));
    for (const RText& t : FTexts)
        t.Edit->setReadOnly(t.ReadOnly || !editable);
    for (const RList& l : FLists)
        l.List->setEnabled(l.Bound && editable && !l.ReadOnly);
}
