// The new-object wizards of the main data module and the creation behind
// the new-object dialog: a kit (object, logger, module, elements, object
// elements) is created in the current customer's model and database.
//
// Every store is checked. The model's add operations answer -1 when the
// database refused a row; then the work stops and the user is told what
// was stored before, so that nothing half-made goes unnoticed.

#include "core/data/dm_main.h"

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/u_new_module.h"
#include "core/data/u_new_object_tab.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_rules.h"
#include "core/util/constants.h"
#include "core/util/u_general_utils.h"

#include <QRegularExpression>

#include <limits>
#include <vector>

namespace {

// The leading space is part of the dialog text. Build trims it, because there the text follows a
// colon in the failure message.
const QString kNotCreated = QStringLiteral(" Objekt nebude vytvořen");

// One preset row of a kit or a module model.
struct RPreset {
    int e_type = 0;
    int oe_unit_type = 0;
    int oe_show_type = 0;
    // Several rows may share the default; PresetRows also leaves it at 0 for tables whose rows
    // have no such member.
    int ele_order_number = 0;  // 0: the row's counter n
    // Written to the element's element_address column.
    QString idvar;
    // A template key, not the settings themselves: Build passes it to SetXmlText, which looks up
    // the customer's template under it.
    QString ele_xmlcfg;
    QString name;
    // When false, the element is still created in the module, but the object gets no object
    // element for it.
    bool addtoobject = false;
};

// Copies the rows of one group into the common RPreset form, in table order. It is a template
// because each preset table has its own row type. With everyRow true the group is ignored.
template <class Table>
std::vector<RPreset> PresetRows(const Table& table, int group, bool everyRow)
{
    std::vector<RPreset> out;
    for (const auto& r : table) {
        if (!everyRow && r.vzor != group)
            continue;
        RPreset p;
        p.e_type = r.e_type;
        p.oe_unit_type = r.oe_unit_type;
        p.oe_show_type = r.oe_show_type;
        // Checked at compile time, so a table whose row type lacks the member still compiles. Its
        // rows keep 0 and are then ordered by their position in the kit.
        if constexpr (requires { r.ele_order_number; })
            p.ele_order_number = r.ele_order_number;
        p.idvar = QString::fromUtf8(r.idvar);
        p.ele_xmlcfg = QString::fromUtf8(r.ele_xmlcfg);
        p.name = QString::fromUtf8(r.name);
        p.addtoobject = r.addtoobject;
        out.push_back(std::move(p));
    }
    return out;
}

// Picks the rows whose model text equals the given one exactly. An unknown model gives an empty
// list, and Build then stores the object and module without elements.
std::vector<RPreset> ModelRows(const QString& model)
{
    std::vector<RPreset> out;
    for (const auto& r : ObjectElementPredefineModels) {
        if (model != QString::fromUtf8(r.vzor))
            continue;
        RPreset p;
        p.e_type = r.e_type;
        p.oe_unit_type = r.oe_unit_type;
        p.oe_show_type = r.oe_show_type;
        p.ele_order_number = r.ele_order_number;
        p.idvar = QString::fromUtf8(r.idvar);
        p.ele_xmlcfg = QString::fromUtf8(r.ele_xmlcfg);
        p.name = QString::fromUtf8(r.name);
        p.addtoobject = r.addtoobject;
        out.push_back(std::move(p));
    }
    return out;
}

// A store that failed; Trail says what was stored before it.
class EStoreFailed : public EqorError {
public:
    using EqorError::EqorError;
};

// What has been stored so far, for the message when a later store fails.
class TqorStoreTrail {
public:
    // To be called only after the store has succeeded, since the user reads this list as what
    // exists in the database.
    void Stored(const QString& what) { FStored << what; }
    [[noreturn]] void Failed(const QString& what) const
    {
        // Leaves by exception, so code after a failed check may rely on the pointer it tested.
        throw EStoreFailed(QStringLiteral("Nelze uložit %1.").arg(what));
    }
    // Puts the error first and then the stored items in the order they were made, joined by
    // commas. With an empty trail it says outright that nothing was stored.
    QString Message(const QString& error) const
    {
        QString text = QStringLiteral("Založení se nezdařilo: %1").arg(error);
        if (FStored.isEmpty())
            return text + QStringLiteral("\r\nNic nebylo uloženo.");
        return text + QStringLiteral("\r\nJiž uloženo: ") + FStored.join(QStringLiteral(", "));
    }

private:
    QStringList FStored;
};

void SetField(TqorBaseObject* o, const char* name, const QVariant& v)
{
    // Columns the schema lacks are left out: the row holds what it has.
    if (TqorField* f = o->qorRecord ? o->qorRecord->GetFieldByName(QString::fromLatin1(name)) : nullptr)
        f->SetValue(v);
}

void SetXml(TqorBaseObject* o, const char* name, const QString& v)
{
    // An object without XML settings, or without the named one, is left unchanged, as SetField
    // does for columns.
    if (TqorXMLField* f = o->XmlFields() ? o->XmlFields()->GetFieldByName(QString::fromLatin1(name)) : nullptr)
        f->SetAsString(v);
}

void SetXmlInt(TqorBaseObject* o, const char* name, int v)
{
    if (TqorXMLField* f = o->XmlFields() ? o->XmlFields()->GetFieldByName(QString::fromLatin1(name)) : nullptr)
        f->SetAsInteger(v);
}

// What one run creates. Empty functions and null pointers leave a step to
// the defaults described at each field.
struct RBuild {
    // Required: Build uses it without a test, at the latest for the recount at its end.
    TqorCustomer* Customer = nullptr;
    // May be null only together with an existing Object. A new object needs the tab for its
    // location and its tile position.
    IqorLocationTab* Tab = nullptr;
    // The object: an existing one, or a new one on Tab's location.
    TqorObject* Object = nullptr;
    // These serve a new object only. An empty ObjectName is replaced by the serial.
    QString ObjectSn, ObjectName, ObjectNumber;
    int TileWidth = 145, TileHeight = 200;
    // Runs for a new object before it is stored, and also for an existing one. In the second case
    // the changes stay in memory unless SaveObjectAtEnd is set.
    std::function<void(TqorObject*)> FillObject;
    // The logger: an existing one, or a new one filled by FillLogger.
    TqorDatalogger* Logger = nullptr;
    // Called only when both Logger and Module are null, because a reused module already brings its
    // logger.
    std::function<void(TqorDatalogger*)> FillLogger;
    QString LoggerText;
    // The module: an existing one (reused), or a new one on the logger.
    TqorModule* Module = nullptr;
    // Used only when a new module is made.
    QString ModuleSn, ModuleAddress;
    // Runs after the default columns are set, so it can override them, and before the module is
    // stored.
    std::function<void(TqorModule*)> FillModule;
    // Elements.
    std::vector<RPreset> Rows;
    // Must be set whenever Rows is not empty; n counts from 1.
    std::function<QString(int n)> ElementSn;
    // The test is isNull, so an empty but non-null string would be written.
    QString ElementModulSn, ElementDataloggerSn;  // null: not written
    // Called for newly created elements only; an element found by its serial keeps its settings.
    std::function<void(TqorElement*, const RPreset&)> FillElement;  // then saved
    bool UnitShowIsShowType = false;  // else unit_show 0
    // Needed when FillObject changes an existing object, which Build otherwise does not save.
    bool SaveObjectAtEnd = false;
};

// A stored template's settings text; an empty document when the customer
// has no such template, so that settings set afterwards are still written.
QString TemplateXml(TqorBaseObject* o, const QString& key)
{
    // A template holding only white space counts as missing too.
    const QString xml = o->GetXmlTemplate(key);
    return xml.trimmed().isEmpty() ? QStringLiteral("<xml></xml>") : xml;
}

void SetXmlText(TqorBaseObject* o, const QString& key)
{
    // Replaces the whole settings text, so it has to come before any single setting is written.
    // Unlike SetField it requires the record and the xmlcfg column to exist.
    o->qorRecord->FieldByName(QStringLiteral("xmlcfg"))->SetAsString(TemplateXml(o, key));
}

// Searches this module only and returns the first match, or null. Build uses it to avoid storing
// an element a second time when the module is reused.
TqorElement* ElementBySn(TqorModule* m, const QString& sn)
{
    for (const auto& e : m->Elements)
        if (e->FieldStr(QStringLiteral("element_sn")) == sn)
            return e.get();
    return nullptr;
}

// Compares by pointer, so the element must be the instance held in the model and not a copy with
// the same serial.
bool ObjectShowsElement(const TqorObject* o, const TqorElement* e)
{
    for (const auto& oe : o->ObjectElements)
        if (oe->Element() == e)
            return true;
    return false;
}

// index_id is the element serial as a number; a serial that is no number
// (letters in the module serial) leaves it at its default.
void SetIndexId(TqorElement* e, const QString& sn)
{
    bool ok = false;
    // A 64-bit value is needed: module serial 00123456 with n = 1 gives element serial
    // 10012345601, which is beyond the range of a 32-bit integer.
    const qlonglong v = sn.toLongLong(&ok);
    if (ok)
        SetField(e, "index_id", v);
    else
        e->Log(QStringLiteral("index_id: výrobní číslo prvku %1 není číslo, ponechán výchozí").arg(sn), ltState);
}

// Runs the creation; throws EStoreFailed (or what the model raised) after
// recording what was stored in trail. The new object's tile is added to the
// tab once the object is stored, also when a later step fails.
TqorObject* Build(RBuild& b, TqorStoreTrail& trail)
{
    TqorObject* o = b.Object;
    bool newObject = false;
    // The destructor does the work, so the tile is added on a normal return and also when an
    // exception leaves Build. Until both members are set it does nothing.
    struct TileOnExit {
        IqorLocationTab* Tab = nullptr;
        TqorObject* Object = nullptr;
        ~TileOnExit()
        {
            if (Tab && Object)
                Tab->AddObject(Object);
        }
    } tile;
    if (!o) {
        TqorLocation* loc = b.Tab ? b.Tab->Location() : nullptr;
        // Both callers test the location before they get here; this keeps the rule for any other
        // caller.
        if (!loc)
            throw EqorError(kNotCreated.trimmed());
        // The height comes first and the width second. The place is asked for before the object
        // exists, and is set on it before it is stored.
        const TRect pos = b.Tab->GetPositionForNewObject(b.TileHeight, b.TileWidth);
        std::unique_ptr<TqorObject> n = loc->CreateObject();
        SetField(n.get(), "object_sn", b.ObjectSn);
        SetField(n.get(), "name", b.ObjectName.isEmpty() ? b.ObjectSn : b.ObjectName);
        SetField(n.get(), "number", b.ObjectNumber);
        // Monitored from the start, as the table's default stores it; the
        // model's copy says so too, or the tile would show it switched off.
        SetField(n.get(), "state", 1);
        // After the defaults above, so that the caller's values win.
        if (b.FillObject)
            b.FillObject(n.get());
        n->SetPosition(pos);
        // Ownership moves to the location, and o receives the stored instance. Both the return
        // code and the pointer are checked because everything below works through o.
        if (loc->AddObject(std::move(n), &o) != 0 || !o)
            trail.Failed(QStringLiteral("objekt %1").arg(b.ObjectSn));
        trail.Stored(QStringLiteral("objekt %1").arg(b.ObjectSn));
        newObject = true;
        // Armed only now, so an object the database refused gets no tile.
        tile = {b.Tab, o};
    } else if (b.FillObject) {
        b.FillObject(o);
    }

    TqorDatalogger* d = b.Logger;
    TqorModule* m = b.Module;
    // A logger is made only when there is neither a module to reuse nor a logger to attach to.
    // From here on either m or d is set, which the module step relies on.
    if (!m && !d) {
        std::unique_ptr<TqorDatalogger> n = b.Customer->CreateDatalogger();
        if (b.FillLogger)
            b.FillLogger(n.get());
        // Composed before the store, because n is empty once it has been moved, while the text is
        // needed for failure and success alike.
        const QString text = QStringLiteral("datalogger %1").arg(n->FieldStr(QStringLiteral("datalogger_sn")));
        if (b.Customer->AddDataLogger(std::move(n), &d) != 0 || !d)
            trail.Failed(text);
        trail.Stored(text);
    }
    if (!m) {
        std::unique_ptr<TqorModule> n = d->CreateModule(b.ModuleSn, b.ModuleAddress);
        SetField(n.get(), "active", 1);
        SetField(n.get(), "serial_number", b.ModuleSn);
        SetField(n.get(), "address", b.ModuleAddress);
        // After the default columns, so it can replace them; the kits use it to give modul_sn a
        // shorter form of the serial.
        if (b.FillModule)
            b.FillModule(n.get());
        SetXmlText(n.get(), QStringLiteral("TAVRIN_MODULE"));
        if (d->AddModule(std::move(n), &m) != 0 || !m)
            trail.Failed(QStringLiteral("modul %1").arg(b.ModuleSn));
        trail.Stored(QStringLiteral("modul %1").arg(b.ModuleSn));
    }
    // A reused module may hang on a different logger than the one passed in. Its own logger wins,
    // so new elements join the list they belong to.
    d = m->Datalogger ? m->Datalogger : d;

    int n = 0;
    for (const RPreset& row : b.Rows) {
        // Counted for every row, including those whose element already exists, so a row gets the
        // same serial each time and a repeated run finds its elements again.
        ++n;
        const QString sn = b.ElementSn(n);
        TqorElement* e = ElementBySn(m, sn);
        // An existing element is taken as it is; for it only the link to the object below may be
        // added.
        if (!e) {
            std::unique_ptr<TqorElement> ne = m->CreateElement();
            SetField(ne.get(), "element_sn", sn);
            SetIndexId(ne.get(), sn);
            SetField(ne.get(), "element_address", row.idvar);
            SetField(ne.get(), "type", row.e_type);
            SetField(ne.get(), "name", row.name);
            if (!b.ElementModulSn.isNull())
                SetField(ne.get(), "modul_sn", b.ElementModulSn);
            if (!b.ElementDataloggerSn.isNull())
                SetField(ne.get(), "datalogger_sn", b.ElementDataloggerSn);
            SetXmlText(ne.get(), row.ele_xmlcfg);
            SetField(ne.get(), "active", 3);
            if (m->AddElement(std::move(ne), &e) != 0 || !e)
                trail.Failed(QStringLiteral("prvek %1").arg(sn));
            trail.Stored(QStringLiteral("prvek %1").arg(sn));
            e->ReinitializeAfterCreate();
            // The logger keeps its own element list beside the module's. The test by id prevents a
            // duplicate entry if storing has already put the element there.
            if (d && !d->Elements.GetElementById(e->Id()))
                d->Elements.Add(e);
            // The element is already in the database and its settings were just reinitialized, so
            // values filled in here need a save of their own.
            if (b.FillElement) {
                b.FillElement(e, row);
                e->SaveToServer();
            }
        }
        // Skips rows not meant for the object, and elements it already shows, so running again on
        // the same object adds no second display.
        if (!row.addtoobject || ObjectShowsElement(o, e))
            continue;
        std::unique_ptr<TqorObjectElement> noe = o->CreateObjectElement();
        // The preset's order wins when it is above 0: a third row with order 7 gets 7, with order
        // 0 it gets 3.
        SetField(noe.get(), "element_order_number", row.ele_order_number > 0 ? row.ele_order_number : n);
        SetField(noe.get(), "object_sn", o->FieldStr(QStringLiteral("object_sn")));
        SetField(noe.get(), "element_sn", sn);
        noe->SetElement(e);
        // The template is only a fallback; settings that CreateObjectElement already supplied are
        // kept.
        if (noe->FieldStr(QStringLiteral("xmlcfg")).trimmed().isEmpty())
            SetXmlText(noe.get(), QStringLiteral("TAVRIN_OBJECTELEMENT"));
        TqorObjectElement* oe = nullptr;
        if (o->AddObjectElement(std::move(noe), &oe) != 0 || !oe)
            trail.Failed(QStringLiteral("zobrazení prvku %1 na objektu").arg(sn));
        trail.Stored(QStringLiteral("zobrazení prvku %1").arg(sn));
        oe->ReinitializeAfterCreate();
        // The three settings are written after the row is stored and its settings reinitialized,
        // so they need the second save below.
        SetXmlInt(oe, "unit_type", row.oe_unit_type);
        SetXmlInt(oe, "unit_show", b.UnitShowIsShowType ? row.oe_show_type : 0);
        SetXmlInt(oe, "show_type", row.oe_show_type);
        oe->SaveToServer();
        // Read back from the saved text: the panel places below go by show type.
        oe->ReinitializeAfterCreate();
    }

    // Runs after the loop because places are given by show type, which must be set on the elements
    // first. Without a template the positions stay as they are.
    const QString positions = o->GetXmlTemplate(QStringLiteral("TAVRIN_ELEMENT_POSITION"));
    if (!positions.isEmpty())
        o->SetElementPositionByElementTypes(positions);
    if (b.SaveObjectAtEnd)
        o->SaveToServer();
    // Refreshes the logger and then the customer's count once everything is stored. A failed store
    // leaves by exception and skips these steps.
    if (d)
        d->FillUpModel();
    b.Customer->RecalcUsedCount();
    (void)newObject;
    return o;
}

}  // namespace

// ---------------------------------------------------------------------------
// Prompts

void TMainDataModule::PlainMessage(const QString& text)
{
    // The callback is optional; without one the text goes to the log instead of being lost.
    if (ShowPlainMessage)
        ShowPlainMessage(text);
    else
        AppLog(text, ltState);
}

bool TMainDataModule::AskText(const QString& caption, const QString& prompt, QString& text)
{
    // On entry text holds the suggestion, on return the answer. False means the user cancelled or
    // no prompt callback is set, and callers treat both alike.
    return InputQuery && InputQuery(caption, prompt, text);
}

// Null when no customer is current; the callers test for it and then do nothing.
TqorCustomer* TMainDataModule::WizardCustomer() const
{
    return ActualCustomer ? ActualCustomer->Customer() : nullptr;
}

bool TMainDataModule::LoggerHasSerial(const QString& sn) const
{
    TqorCustomer* c = WizardCustomer();
    if (!c)
        return false;
    // Both columns count because they can differ. The eight-character kit stores 12345678 as
    // datalogger_sn 345678 and serial_number 12345678, so only the second one matches the full
    // serial.
    for (const auto& d : c->Dataloggers)
        if (d->FieldStr(QStringLiteral("datalogger_sn")) == sn || d->FieldStr(QStringLiteral("serial_number")) == sn)
            return true;
    return false;
}

// Pairs the text in Lang with the text in Lang2 for the active show types of one category, in the
// order of the cached table. A missing table or column gives an empty list.
QList<QPair<QString, QString>> TMainDataModule::GetShowTypePairs(int CategoryID, TLanguage Lang, int MaxStrLength,
                                                                 TLanguage Lang2, int MaxStrLength2)
{
    QList<QPair<QString, QString>> out;
    TqorDataSet* cached = ActualCustomer ? ActualCustomer->CachedTable(QStringLiteral("nSHOWTYPES")) : nullptr;
    if (!cached || !cached->Active())
        return out;
    auto column = [](TLanguage l) {
        switch (l) {
        case lngSK: return QStringLiteral("sk_type_text");
        case lngDE: return QStringLiteral("de_type_text");
        case lngAN: return QStringLiteral("an_type_text");
        default: return QStringLiteral("cz_type_text");
        }
    };
    // The column positions are looked up once, before the loop, and a negative index means the
    // column is missing.
    const int tc = cached->FieldIndex(column(Lang)), vc = cached->FieldIndex(column(Lang2));
    const int cc = cached->FieldIndex(QStringLiteral("category_id")), ac = cached->FieldIndex(QStringLiteral("active"));
    if (tc < 0 || vc < 0 || cc < 0 || ac < 0)
        return out;
    const TqorTableData data = cached->Data();
    for (const TqorRow& row : data.Rows) {
        // A row without a category is skipped, and an active value that cannot be read as a
        // boolean counts as inactive.
        if (row.at(cc).isNull() || row.at(cc).toInt() != CategoryID || !VarToBoolDef(row.at(ac), false))
            continue;
        const QString text = row.at(tc).isNull() ? QString() : row.at(tc).toString();
        // The two limits act differently: an empty or too long first text drops the row, while a
        // too long second text below is only blanked and the row stays.
        if (text.isEmpty() || text.size() > MaxStrLength)
            continue;
        const QString value = row.at(vc).isNull() ? QString() : row.at(vc).toString();
        out.append({text, value.size() > MaxStrLength2 ? QString() : value});
    }
    return out;
}

// Suggests a free serial and asks once. Cancel, a length other than 6 and a serial already in use
// all return an empty string, which the wizard takes as giving up.
QString TMainDataModule::GetNewObjectSN()
{
    TqorCustomer* c = WizardCustomer();
    if (!c)
        return {};
    QString sn = c->GetFreeObjectSN();
    if (!AskText(QStringLiteral("SN objektu"), QStringLiteral("Zadejte SN"), sn))
        return {};
    if (sn.size() != 6) {
        PlainMessage(QStringLiteral("Neplatný formát Object SN (6 cislic)"));
        return {};
    }
    if (c->GetObjectBySn(sn)) {
        PlainMessage(QStringLiteral(" Objekt s tímto SN již existuje "));
        return {};
    }
    return sn;
}

// Like GetNewObjectSN, but a serial in use may be returned when the user agrees to add to that
// object. The caller then has to look the object up itself.
QString TMainDataModule::GetNewObjectSN2()
{
    TqorCustomer* c = WizardCustomer();
    if (!c)
        return {};
    QString sn = c->GetFreeObjectSN();
    if (!AskText(QStringLiteral("SN objektu"), QStringLiteral("Zadejte SN"), sn))
        return {};
    if (sn.size() != 6) {
        PlainMessage(QStringLiteral("Neplatný formát Object SN (6 cislic)"));
        return {};
    }
    // The question is asked only if a message callback is set; without one an existing serial is
    // returned as it is.
    if (c->GetObjectBySn(sn) && ShowMessage
        && ShowMessage(QStringLiteral("Objekt jiz existuje, vlozit do objektu ?"), mdtWarning,
                       TMessageButtons{mbtYes, mbtNo}, mbtYes) == mrNo)
        return {};
    return sn;
}

namespace {

// The module serial prompts: asked again until the text has the length and
// names neither a module nor a logger of the customer (a second logger with
// the serial would make its readings ambiguous).
QString AskModuleSn(TMainDataModule& dm, const QString& prompt, int length,
                    const std::function<bool(const QString&)>& used)
{
    // Declared outside the loop, so a rejected entry is offered again for correction instead of an
    // empty field.
    QString sn;
    for (;;) {
        // The way out without a serial: a cancelled or missing prompt returns empty text and so
        // ends the loop.
        if (!dm.InputQuery || !dm.InputQuery(QStringLiteral("SN Modulu"), prompt, sn))
            return {};
        // A wrong length asks again without a message; the prompt text already names the length.
        if (sn.size() != length)
            continue;
        if (used(sn)) {
            if (dm.ShowPlainMessage)
                dm.ShowPlainMessage(QStringLiteral(" Toto Modul SN jiz existuje"));
            continue;
        }
        return sn;
    }
}

}  // namespace

// Four-character form for the box kits; GetNewModuleSN2 is the same with eight characters. Both
// return empty text on cancel.
QString TMainDataModule::GetNewModuleSN()
{
    TqorCustomer* c = WizardCustomer();
    if (!c)
        return {};
    return AskModuleSn(*this, QStringLiteral("Zadejte SN modulu:(4 znaky)"), 4,
                       [this, c](const QString& sn) { return c->GetModuleBySN(sn) || LoggerHasSerial(sn); });
}

QString TMainDataModule::GetNewModuleSN2()
{
    TqorCustomer* c = WizardCustomer();
    if (!c)
        return {};
    return AskModuleSn(*this, QStringLiteral("Zadejte SN modulu (8 znaku):"), 8,
                       [this, c](const QString& sn) { return c->GetModuleBySN(sn) || LoggerHasSerial(sn); });
}

QString TMainDataModule::GetNewIpAddress()
{
    QString text;
    for (;;) {
        if (!AskText(QStringLiteral("IP Adresa"), QStringLiteral("Zadejte IP adresu:"), text))
            return {};
        // The length is what is tested: 8 or more characters are accepted. Shorter text is
        // reported and offered again, and cancelling returns empty text.
        if (text.size() > 7)
            return text;
        PlainMessage(QStringLiteral(" Neplatna IP adresa"));
    }
}

// ---------------------------------------------------------------------------
// Kit wizards

namespace {

// Puts the one serial into three columns. Kits that need them to differ call this first and
// overwrite single columns afterwards, so the order of those calls matters.
void FillBoxLogger(TqorDatalogger* d, const QString& S, const QString& version, const QString& ip, int connection)
{
    SetField(d, "datalogger_sn", S);
    SetField(d, "serial_number", S);
    SetField(d, "address", S);
    SetField(d, "version", version);
    SetField(d, "ip_address", ip);
    SetField(d, "connection_type", connection);
    SetField(d, "active", 1);
}

// A box's own logger: its serial is also its version, reached at "H" + serial.
void FillOwnBoxLogger(TqorDatalogger* d, const QString& S, const QString&)
{
    FillBoxLogger(d, S, S, QStringLiteral("H") + S, 7);
}

// Serial 1234 with n = 3 gives 1123403. The 0 is a fixed separator and not padding, so n = 12
// gives 11234012.
QString BoxElementSn(const QString& S, int n) { return QStringLiteral("1") + S + QStringLiteral("0") + QString::number(n); }

}  // namespace

// How one kit differs from the box kit.
struct TMainDataModule::RKit {
    // With omNew a given serial in use is refused, omNewOrExisting accepts either case, and
    // omExisting creates nothing unless the object is found.
    enum TObjectMode { omNew, omNewOrExisting, omExisting };
    // lmNew makes a logger through FillLogger; the other two attach the module to the customer's
    // last logger or to the one named by the location.
    enum TLoggerMode { lmNew, lmLastLogger, lmLocationLogger };
    TObjectMode ObjectMode = omNew;
    // A given serial of another length is not used; the wizard then asks for one.
    int ModuleSnLength = 4;              // 4 or 8
    bool UncheckedLongModuleSn = false;  // the room kit's given 8 characters
    bool AskIpAddress = false;
    TLoggerMode LoggerMode = lmNew;
    // The fields of a new logger for the module serial S.
    std::function<void(TqorDatalogger*, const QString& S, const QString& ip)> FillLogger;
    // The module's address; the box's: its serial.
    std::function<QString(const QString& S)> ModuleAddress = [](const QString& S) { return S; };
    // Fills the module's modul_sn column before the module is stored.
    std::function<QString(const QString& S)> ModuleModulSn;  // null: S
    std::function<std::vector<RPreset>(const QString& S)> Rows;
    // The n-th element's serial; the box's: "1", S, "0", n.
    std::function<QString(const QString& S, int n)> ElementSn = BoxElementSn;
    // When null, the module serial itself is used for both columns. Otherwise it should equal the
    // datalogger_sn that FillLogger writes, as the kits below do.
    std::function<QString(const QString& S)> ElementLoggerSn;  // element modul_sn and datalogger_sn
    int TileHeight = 200;  // 0: no tile
    int TileWidth = 145;
};

// Collects and checks all input first, then the location and the rights, and only then lets Build
// store anything. The serials are taken by value because a prompt may replace them.
int TMainDataModule::RunKitWizard(const RKit& kit, QString aModuleSn, QString aObjectSn)
{
    TqorCustomer* c = WizardCustomer();
    if (!c)
        return nrDone;
    int result = nrDone;
    TqorObject* existing = nullptr;

    // Object serial.
    if (aObjectSn.size() != 6) {
        aObjectSn = kit.ObjectMode == RKit::omNewOrExisting ? GetNewObjectSN2() : GetNewObjectSN();
    } else if (TqorObject* o = c->GetObjectBySn(aObjectSn)) {
        if (kit.ObjectMode == RKit::omNew)
            result = nrObjectSnUsed;
        else
            existing = o;
    }
    // The prompt was cancelled or its answer refused.
    if (aObjectSn.isEmpty())
        return result;
    // Covers a serial that came from the prompt, where the user may have agreed to use an existing
    // object.
    if (!existing && kit.ObjectMode != RKit::omNew)
        existing = c->GetObjectBySn(aObjectSn);

    // Module serial.
    auto check = [&](const QString& sn) {
        if (c->GetModuleBySN(sn))
            result = nrModuleSnUsed;
        if (LoggerHasSerial(sn))
            result = nrModuleSnLogger;
    };
    if (kit.UncheckedLongModuleSn && aModuleSn.size() == 8) {
        // Taken as given.
    } else if (aModuleSn.size() == kit.ModuleSnLength) {
        check(aModuleSn);
    } else {
        aModuleSn = kit.ModuleSnLength == 8 ? GetNewModuleSN2() : GetNewModuleSN();
        if (aModuleSn.isEmpty())
            return nrDone;  // a cancelled prompt creates nothing
    }
    QString ip;
    if (kit.AskIpAddress) {
        ip = GetNewIpAddress();
        if (ip.isEmpty())
            return nrNoIpAddress;
    }
    // Conflicts found above were only noted in result; a negative code stops the run here, before
    // anything is created.
    if (result < 0)
        return result;

    // The current location tab, the right to create there.
    IqorLocationTab* tab = CurrentLocationTab ? CurrentLocationTab() : nullptr;
    TqorLocation* loc = tab ? tab->Location() : nullptr;
    if (!loc) {
        PlainMessage(kNotCreated);
        return nrDone;
    }
    if (kit.ObjectMode == RKit::omExisting && !existing) {
        PlainMessage(kNotCreated);
        return nrDone;
    }
    if (!CheckRights(false, rObjectNew, loc))
        return nrDone;

    RBuild b;
    b.Customer = c;
    // A zero tile height withholds the tab from Build, which works only because such a kit uses an
    // existing object.
    b.Tab = kit.TileHeight > 0 ? tab : nullptr;
    b.Object = existing;
    b.ObjectSn = aObjectSn;
    b.ObjectName = aObjectSn;
    b.ObjectNumber = aModuleSn;
    b.TileHeight = kit.TileHeight;
    b.TileWidth = kit.TileWidth;
    if (kit.LoggerMode == RKit::lmLastLogger) {
        b.Logger = c->Dataloggers.Count() > 0 ? c->Dataloggers.GetItem(c->Dataloggers.Count() - 1) : nullptr;
        if (!b.Logger) {
            PlainMessage(QStringLiteral("Datalogger nenelezen: \"\""));
            return result;
        }
    } else if (kit.LoggerMode == RKit::lmLocationLogger) {
        // The column must hold a single number: 12 selects the logger with id 12, while 12,13 does
        // not parse and ends with the message below.
        const QString ids = loc->FieldStr(QStringLiteral("datalogger_ids"));
        bool ok = false;
        const int id = ids.trimmed().toInt(&ok);
        b.Logger = ok ? c->GetDataloggerById(id) : nullptr;
        if (!b.Logger) {
            PlainMessage(QStringLiteral("Datalogger nenelezen: \"%1\"").arg(ids));
            return result;
        }
    } else {
        // The kit is captured by reference, which holds because Build runs and finishes within
        // this call.
        b.FillLogger = [&kit, aModuleSn, ip](TqorDatalogger* d) {
            kit.FillLogger(d, aModuleSn, ip);
            SetXmlText(d, QStringLiteral("TAVRIN_DATALOGGER"));
        };
    }
    b.ModuleSn = aModuleSn;
    b.ModuleAddress = kit.ModuleAddress(aModuleSn);
    if (kit.ModuleModulSn) {
        const QString modulSn = kit.ModuleModulSn(aModuleSn);
        b.FillModule = [modulSn](TqorModule* m) { SetField(m, "modul_sn", modulSn); };
    }
    b.Rows = kit.Rows(aModuleSn);
    b.ElementSn = [&kit, aModuleSn](int n) { return kit.ElementSn(aModuleSn, n); };
    // Both element columns get the same value, so the elements of a kit carry their logger's
    // serial as modul_sn too.
    b.ElementModulSn = b.ElementDataloggerSn = kit.ElementLoggerSn ? kit.ElementLoggerSn(aModuleSn) : aModuleSn;

    TqorStoreTrail trail;
    // There is no rollback: rows stored before the failure remain, and the trail's message lists
    // them for the user and the log.
    try {
        Build(b, trail);
    } catch (const std::exception& e) {
        const auto* q = dynamic_cast<const EqorError*>(&e);
        const QString text = trail.Message(q ? q->Message() : QString::fromUtf8(e.what()));
        AppLog(QStringLiteral("Nový objekt %1: %2").arg(aObjectSn, text), ltError);
        Message(text, mdtError);
        return nrStoreFailed;
    }
    return result;
}

int TMainDataModule::CreateNewObjectWithModule_Zelk30(const QString& aModuleSn, const QString& aObjectSn)
{
    RKit k;
    k.FillLogger = [](TqorDatalogger* d, const QString& S, const QString&) {
        FillBoxLogger(d, S, TqorKitRules::BoxLoggerVersion(), QStringLiteral("H") + S, 7);
    };
    // Only group 1 of the shared table; the network fridge kit below takes group 2 of the same
    // table.
    k.Rows = [](const QString&) { return PresetRows(ObjectElementPredefine, 1, false); };
    return RunKitWizard(k, aModuleSn, aObjectSn);
}

int TMainDataModule::CreateNewObjectWithModule_Zelkiot(const QString& aModuleSn, const QString& aObjectSn)
{
    RKit k;
    k.FillLogger = FillOwnBoxLogger;
    k.Rows = [](const QString&) { return PresetRows(ObjectElementPredefineG3, 3, false); };
    return RunKitWizard(k, aModuleSn, aObjectSn);
}

int TMainDataModule::CreateNewObjectWithModule_Zelkiot_40(const QString& aModuleSn, const QString& aObjectSn)
{
    RKit k;
    k.FillLogger = FillOwnBoxLogger;
    // The whole table is one kit, so everyRow is true and the group number has no effect.
    k.Rows = [](const QString&) { return PresetRows(ObjectElementPredefineG144, 0, true); };
    return RunKitWizard(k, aModuleSn, aObjectSn);
}

int TMainDataModule::CreateNewObjectLedJSON(const QString& aModuleSn, const QString& aObjectSn)
{
    RKit k;
    k.FillLogger = [](TqorDatalogger* d, const QString& S, const QString& ip) {
        // The common fill comes first and two columns are then replaced. Serial 1234 ends as
        // datalogger_sn 401234 and serial_number 00401234, while version and address stay 1234.
        FillOwnBoxLogger(d, S, ip);
        SetField(d, "datalogger_sn", QStringLiteral("40") + S);
        SetField(d, "serial_number", QStringLiteral("0040") + S);
    };
    k.Rows = [](const QString&) { return PresetRows(ObjectElementPredefineG6, 6, false); };
    // Must match the datalogger_sn set above: 401234 for module 1234.
    k.ElementLoggerSn = [](const QString& S) { return QStringLiteral("40") + S; };
    return RunKitWizard(k, aModuleSn, aObjectSn);
}

int TMainDataModule::CreateNewObjectLedJSON2(const QString& aModuleSn, const QString& aObjectSn)
{
    RKit k;
    k.ObjectMode = RKit::omNewOrExisting;
    k.ModuleSnLength = 8;
    k.FillLogger = [](TqorDatalogger* d, const QString& S, const QString&) {
        // Serial 12345678 gives datalogger_sn 345678, version 5678 and ip_address H5678. The call
        // also puts 345678 into serial_number and address, so the next two lines must follow it to
        // set 12345678 and 5678.
        FillBoxLogger(d, S.mid(2), S.mid(4), QStringLiteral("H") + S.mid(4), 7);
        SetField(d, "serial_number", S);
        SetField(d, "address", S.mid(4));
    };
    k.ModuleAddress = [](const QString& S) { return S.mid(4); };
    k.ModuleModulSn = [](const QString& S) { return S.mid(2); };
    k.Rows = [](const QString& S) {
        // The preset group depends on the serial here, which is why Rows receives it.
        return PresetRows(ObjectElementPredefineG6, TqorKitRules::JsonFridgeGroup(S), false);
    };
    // No leading 1 here, unlike BoxElementSn: serial 12345678 with n = 1 gives 1234567801.
    k.ElementSn = [](const QString& S, int n) { return S + QStringLiteral("0") + QString::number(n); };
    k.ElementLoggerSn = [](const QString& S) { return S.mid(2); };
    return RunKitWizard(k, aModuleSn, aObjectSn);
}

// The third argument is ignored; the network address is always asked for, and a cancelled prompt
// ends the wizard with nrNoIpAddress.
int TMainDataModule::CreateNewObjectLedniceM(const QString& aModuleSn, const QString& aObjectSn, const QString&)
{
    RKit k;
    k.AskIpAddress = true;
    k.FillLogger = [](TqorDatalogger* d, const QString& S, const QString& ip) {
        FillBoxLogger(d, S, TqorKitRules::NetworkFridgeLoggerVersion(), ip, 1);
    };
    k.Rows = [](const QString&) { return PresetRows(ObjectElementPredefine, 2, false); };
    return RunKitWizard(k, aModuleSn, aObjectSn);
}

int TMainDataModule::CreateNewObjectWithModule_LedM_MDL(const QString& aModuleSn, const QString& aObjectSn)
{
    RKit k;
    // The module joins an existing logger, so FillLogger stays unset and is not called.
    k.LoggerMode = RKit::lmLastLogger;
    // The part from the fourth character on: 1234 gives address 4.
    k.ModuleAddress = [](const QString& S) { return S.mid(3); };
    k.Rows = [](const QString&) { return PresetRows(ObjectElementPredefineG5, 5, false); };
    k.TileHeight = 145;
    return RunKitWizard(k, aModuleSn, aObjectSn);
}

int TMainDataModule::CreateNewObjectWithModule_Mistnost(const QString& aModuleSn, const QString& aObjectSn)
{
    RKit k;
    // This kit adds a module to an object that already exists, so no tab is needed for a place and
    // the tile height below can be 0.
    k.ObjectMode = RKit::omExisting;
    k.UncheckedLongModuleSn = true;
    k.LoggerMode = RKit::lmLocationLogger;
    // Serial 12345678 gives address 1678: a fixed 1 and the sixth to eighth characters.
    k.ModuleAddress = [](const QString& S) { return QStringLiteral("1") + S.mid(5, 3); };
    k.Rows = [](const QString&) { return PresetRows(ObjectElementPredefineG4, 4, false); };
    k.TileHeight = 0;
    return RunKitWizard(k, aModuleSn, aObjectSn);
}

// ---------------------------------------------------------------------------
// The new-object dialog's work

RModuleInput RModuleInput::Split(const QString& text)
{
    // A comma, hyphen or slash separates the parts: 12345678-1E gives S 12345678 and X 1E. A
    // missing part becomes empty text, and parts after the second are ignored.
    static const QRegularExpression sep(QStringLiteral("[,\\-/]"));
    const QStringList parts = text.split(sep);
    RModuleInput r;
    r.S = parts.value(0);
    r.X = parts.value(1);
    return r;
}

// Takes the third and fourth characters of the serial: S 12345678 with X 1E gives Zelk34-1E.
QString RModuleInput::Model() const { return QStringLiteral("Zelk") + S.mid(2, 2) + QStringLiteral("-") + X; }

bool IsCompleteModuleModel(const QString& model)
{
    // Requires two digits and exactly two characters after the hyphen, so a half-typed X does not
    // count as complete.
    static const QRegularExpression re(QStringLiteral("^Zelk[0-9]{2}-..$"));
    return re.match(model).hasMatch();
}

// Empty text is handled apart because back() on an empty string is undefined.
QChar ModuleInterface(const QString& model) { return model.isEmpty() ? QChar() : model.back(); }

// Such a module comes with a logger of its own, so CreateObjectFromModule needs no chosen logger
// and builds one from the serial.
bool IsSelfContainedInterface(QChar letter) { return letter == u'E' || letter == u'W'; }

// False means only that a part is not a number. 2,5/8 gives 2.5 and 8; a single 5 has neither two
// nor four parts, so it returns true with no fields; a/8 returns false.
bool ParseLimitText(const QString& text, QList<double>& fields)
{
    fields.clear();
    const QStringList parts = QString(text).replace(u',', u'.').split(u'/');
    if (parts.size() != 2 && parts.size() != 4)
        return true;
    QList<double> out;
    for (const QString& p : parts) {
        bool ok = false;
        const double v = p.trimmed().toDouble(&ok);
        if (!ok)
            return false;
        out << v;
    }
    // Assigned only after every part has parsed, so a failure leaves the list empty and not half
    // filled.
    fields = out;
    return true;
}

namespace {

// The module a serial names: by modul_sn, else by serial_number (a
// self-contained module keeps its serial there and a shorter modul_sn, so a
// second entry of the same serial finds it instead of making a twin).
TqorModule* ModuleOfSerial(const TqorCustomer& c, const QString& S)
{
    if (TqorModule* m = c.GetModuleBySN(S))
        return m;
    for (const auto& d : c.Dataloggers)
        for (const auto& m : d->Modules)
            if (m->FieldStr(QStringLiteral("serial_number")) == S)
                return m.get();
    return nullptr;
}

void WriteLimits(TqorElement* e, const QString& limitText, int showType)
{
    // In the order of a four-part limit, from the lowest to the highest, so index i fits both
    // lists.
    static const char* names[] = {"crash_min", "alarm_min", "alarm_max", "crash_max"};
    // Only show types 1 and 3 carry limits; for others the four settings are blanked, which
    // removes values that came with the template.
    if (showType != 1 && showType != 3) {
        for (const char* n : names)
            SetXml(e, n, QString());
        return;
    }
    QList<double> v;
    ParseLimitText(limitText, v);  // checked before anything was written
    auto put = [e](const char* name, double value) {
        if (TqorXMLField* f = e->XmlFields() ? e->XmlFields()->GetFieldByName(QString::fromLatin1(name)) : nullptr)
            f->SetAsFloat(value);
    };
    // Two values set the alarm limits and leave the crash limits as they are. Without values
    // nothing is written and the existing settings stay.
    if (v.size() == 2) {
        put("alarm_min", v[0]);
        put("alarm_max", v[1]);
    } else if (v.size() == 4) {
        for (int i = 0; i < 4; ++i)
            put(names[i], v[i]);
    }
}

}  // namespace

// Checks the request, translates it into an RBuild and runs Build. An existing module or object is
// reused, so a repeated call adds only what is absent. createdObject is set on full success and is
// null otherwise.
int CreateObjectFromModule(TMainDataModule& dm, const RNewModuleRequest& r, TqorObject** createdObject)
{
    if (createdObject)
        *createdObject = nullptr;
    TqorCustomer* c = dm.WizardCustomer();
    auto message = [&dm](const QString& text, TMessageDialogType type) {
        if (dm.ShowMessage)
            dm.ShowMessage(text, type, {mbtOK}, 0);
        else
            AppLog(text, ltState);
    };
    if (!c)
        return nrDone;
    QList<double> dummy;
    // Both limits are checked up front because they are written late, when the object and module
    // are already stored and could not be taken back.
    for (const QString& limit : {r.Limit1, r.Limit2})
        if (!ParseLimitText(limit, dummy)) {
            message(QStringLiteral("Mez kritéria \"%1\" není číslo (očekáváno např. 2,5/8 nebo -25/-20/-15/-10). "
                                   "Nic nebylo uloženo.")
                        .arg(limit),
                    mdtFalseValue);
            return nrBadLimit;
        }
    const QString S = r.ModuleSn;
    const QString M = r.Model;
    const bool selfContained = IsSelfContainedInterface(ModuleInterface(M));
    TqorModule* existingModule = ModuleOfSerial(*c, S);
    // A logger must be chosen only for a new module that has none of its own; a reused module
    // already has its place.
    if (!existingModule && !selfContained && !r.Datalogger) {
        message(QStringLiteral("Neni zvolen datalogger "), mdtWarning);
        return nrDone;
    }
    // A new object needs a tab with a location; an existing one can do without.
    if (!r.Object && !(r.Tab && r.Tab->Location())) {
        message(QStringLiteral(" Objekt nebude vytvořen"), mdtWarning);
        return nrDone;
    }

    RBuild b;
    b.Customer = c;
    b.Tab = r.Tab;
    b.Object = r.Object;
    b.ObjectSn = r.ObjectSn;
    b.ObjectName = r.ObjectName;
    b.ObjectNumber = S;
    b.TileWidth = 145;
    b.TileHeight = 145;
    const bool newObject = !r.Object;
    b.FillObject = [&r, S, M, newObject](TqorObject* o) {
        SetField(o, "manufacturer", QStringLiteral("Wexa s.r.o."));
        SetField(o, "serial_number", S);
        SetField(o, "object_type", M);
        // The description is a starting value, so on an existing object the text already there is
        // kept. The other columns here are overwritten.
        if (newObject)
            SetField(o, "object_description", QStringLiteral("Prostorový snímač"));
        SetField(o, "criterion1", r.Criterion1);
        SetField(o, "criterion2", r.Criterion2);
    };
    b.Module = existingModule;
    // Null makes Build create the logger, unless the module already exists.
    b.Logger = selfContained ? nullptr : r.Datalogger;
    if (selfContained) {
        b.FillLogger = [S](TqorDatalogger* d) {
            // Serial 12345678 gives datalogger_sn 345678, serial_number 12345678 and address 5678.
            SetField(d, "datalogger_sn", S.mid(2));
            SetField(d, "serial_number", S);
            SetField(d, "address", S.mid(4));
            SetField(d, "version", TqorKitRules::SelfContainedLoggerVersion());
            SetField(d, "ip_address", QStringLiteral("H") + S.mid(4));
            SetField(d, "connection_type", 7);
            SetField(d, "active", 1);
            SetXmlText(d, QStringLiteral("TAVRIN_DATALOGGER"));
        };
        b.FillModule = [S](TqorModule* m) {
            // The same short serial as the logger's datalogger_sn, so the two rows match. The full
            // serial stays in serial_number, where ModuleOfSerial looks second.
            SetField(m, "datalogger_sn", S.mid(2));
            SetField(m, "modul_sn", S.mid(2));
        };
        // Set only for self-contained modules; otherwise both stay null and Build leaves the
        // columns unwritten.
        b.ElementModulSn = b.ElementDataloggerSn = S.mid(2);
    }
    b.ModuleSn = S;
    // The line prefix depends on the model; the rest is the sixth to eighth characters, 678 for
    // serial 12345678.
    b.ModuleAddress = TqorKitRules::ModuleAddressLine(M) + S.mid(5, 3);
    b.Rows = ModelRows(M);
    b.ElementSn = [S](int n) { return QStringLiteral("1") + S + QStringLiteral("0") + QString::number(n); };
    const QString limit1 = QString(r.Limit1).replace(u',', u'.');
    const QString limit2 = QString(r.Limit2).replace(u',', u'.');
    b.FillElement = [limit1, limit2](TqorElement* e, const RPreset& row) {
        // Show type 1 takes the first limit and all others the second, but WriteLimits uses it
        // only for type 3 and blanks the rest.
        WriteLimits(e, row.oe_show_type == 1 ? limit1 : limit2, row.oe_show_type);
    };
    b.UnitShowIsShowType = true;
    // FillObject also changes an existing object, and this save is what puts those changes into
    // the database.
    b.SaveObjectAtEnd = true;

    TqorStoreTrail trail;
    try {
        TqorObject* o = Build(b, trail);
        // Reached only if every step succeeded. After a failed later step the object may exist in
        // the model, yet the caller still sees null.
        if (createdObject)
            *createdObject = o;
    } catch (const std::exception& e) {
        const auto* q = dynamic_cast<const EqorError*>(&e);
        const QString text = trail.Message(q ? q->Message() : QString::fromUtf8(e.what()));
        AppLog(QStringLiteral("Nový objekt %1: %2").arg(r.ObjectSn, text), ltError);
        message(text, mdtError);
        return nrStoreFailed;
    }
    return nrDone;
}
