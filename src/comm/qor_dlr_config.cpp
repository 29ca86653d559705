/*
 * Copies a logger's settings, modules, elements and objects, with those of its customer, into one
 * configuration that is handed out as shared and constant. Modules are copied before elements,
 * because each element looks up its module's position among them. Pointers to the model objects
 * are kept beside the copies, and the text methods follow them to add current readings to the
 * copied names. The model objects must therefore outlive any use of those pointers, while the
 * copied values stay as they were at build time.
 */
#include "comm/qor_dlr_config.h"

#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"

namespace {

// Null when the object, its settings or the named setting is missing. The helpers below rely on
// this to give an empty text, false, 0 or the caller's fallback.
const TqorXMLField* Xml(const TqorBaseObject* o, const char* name)
{
    return o && o->XmlFields() ? o->XmlFields()->GetFieldByName(QString::fromLatin1(name)) : nullptr;
}

QString XmlText(const TqorBaseObject* o, const char* name)
{
    const TqorXMLField* f = Xml(o, name);
    return f ? f->AsString() : QString();
}

bool XmlBool(const TqorBaseObject* o, const char* name)
{
    const TqorXMLField* f = Xml(o, name);
    return f && f->AsBoolean();
}

int XmlInt(const TqorBaseObject* o, const char* name)
{
    const TqorXMLField* f = Xml(o, name);
    return f ? f->AsInteger() : 0;
}

// The setting as a whole number; fallback when it is missing or not one.
int XmlNumber(const TqorBaseObject* o, const char* name, int fallback)
{
    bool ok = false;
    // Parses the text itself to tell a stored "0" from a missing number: " 12 " gives 12, while ""
    // and "12,5" give the fallback.
    const int v = XmlText(o, name).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

double XmlDouble(const TqorBaseObject* o, const char* name, double fallback)
{
    bool ok = false;
    const double v = XmlText(o, name).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

bool HasText(const TqorBaseObject* o, const char* name) { return !XmlText(o, name).trimmed().isEmpty(); }

QDateTime RowTime(const TqorBaseObject* o, const char* name)
{
    TqorField* f = o->qorRecord ? o->qorRecord->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    // A missing or NULL column gives an invalid QDateTime, which callers can tell from a real
    // time.
    return f && !f->IsNull() ? f->AsDateTime() : QDateTime();
}

}  // namespace

// The result points into the configuration's own list, so it is valid only while the configuration
// is kept. The two searches below work the same way.
const RReaderElementCfg* RReaderConfig::ElementById(int element_id) const
{
    for (const auto& e : elements)
        if (e.element_id == element_id)
            return &e;
    return nullptr;
}

const RReaderObjectCfg* RReaderConfig::ObjectById(int object_id) const
{
    for (const auto& o : objects)
        if (o.object_id == object_id)
            return &o;
    return nullptr;
}

const RReaderCustomerObjectCfg* RReaderConfig::CustomerObjectById(int object_id) const
{
    for (const auto& o : customer_objects)
        if (o.object_id == object_id)
            return &o;
    return nullptr;
}

RObjectElementText RReaderConfig::ObjectElementText(const RReaderObjectElementCfg& oe) const
{
    RObjectElementText t;
    // An id of 0 means that no element is assigned and skips the search. An id not found among the
    // elements also leaves the text unbound, but its name and show type are still filled in.
    const RReaderElementCfg* e = oe.element_id ? ElementById(oe.element_id) : nullptr;
    t.Bound = e != nullptr;
    t.Name = oe.display_name;
    t.XmlElementName = oe.xml_element_name;
    t.ShowType = oe.show_type;
    if (e) {
        t.HasLimit = e->has_limit;
        if (e->model) {
            // The reading is fetched once, so value and state come from the same call.
            const RHwReading hw = e->model->HW();
            t.Value = hw.Value;
            t.State = hw.State;
        }
    }
    return t;
}

RObjectText RReaderConfig::ObjectText(const RReaderObjectCfg& o) const
{
    RObjectText t;
    t.ObjectSn = o.object_sn;
    t.UserName = o.user_name;
    t.PlaceNumber = o.place_number;
    if (o.model) {
        // The two values are loaded separately, so they need not belong to the same moment.
        t.HapInfoCounter = o.model->LastHapInfoCounter.load();
        t.EmailReason = o.model->EmailReason.load();
    }
    for (const auto& oe : o.elements)
        t.Elements.push_back(ObjectElementText(oe));
    return t;
}

std::shared_ptr<const RReaderConfig> BuildReaderConfig(TqorDatalogger* d)
{
    auto c = std::make_shared<RReaderConfig>();
    // Without a logger the result is an empty configuration and not a null pointer, so callers can
    // read it without a check.
    if (!d)
        return c;
    c->model = d;
    c->ci = d->ci;
    c->customer_id = d->ci.customer_id;
    if (const TqorCustomer* cu = d->ci.customer) {
        c->hap_repeat_interval = XmlInt(cu, "hap_repeat_interval");
        c->digital_siren = XmlBool(cu, "digital_siren");
        c->smtp = SmtpSettingsFromXml([cu](const QString& name) {
            const TqorXMLField* f = cu->XmlFields() ? cu->XmlFields()->GetFieldByName(name) : nullptr;
            return f ? f->AsString() : QString();
        });
    }
    c->datalogger_id = d->Datalogger_id();
    c->datalogger_sn = d->FieldStr(QStringLiteral("datalogger_sn"));
    c->ip_address = d->FieldStr(QStringLiteral("ip_address"));
    c->address = d->FieldStr(QStringLiteral("address"));
    c->sirena_dlrid = XmlInt(d, "sirena_dlrid");
    c->ntf_nocomm_first = d->ntf_nocomm_first();
    c->ntf_nocomm_repeat = d->ntf_nocomm_repeat();
    c->hw_area_name = d->HW_Area_name();
    c->version = d->FieldStr(QStringLiteral("version")).trimmed();
    c->connection_type = d->FieldInt(QStringLiteral("connection_type"));
    c->port = d->FieldInt(QStringLiteral("port"));
    c->active = d->FieldInt(QStringLiteral("active"));
    c->protver = XmlNumber(d, "protver", 0);
    c->time_ofset = XmlNumber(d, "time_ofset", 0);
    c->time_id_changed = d->FieldInt(QStringLiteral("time_id_changed"));
    c->adc_mode = XmlText(d, "adc_mode");
    // Each child of the setting becomes one entry, made of its two attributes and its own text.
    if (const TqorXMLField* list = Xml(d, "idvars"); list && list->Fields())
        for (int i = 0; i < list->Fields()->Count(); ++i) {
            const TqorXMLField* v = list->Fields()->GetItem(i);
            c->idvars.push_back({v->GetAttribValueByName(QStringLiteral("idvar")),
                                 v->GetAttribValueByName(QStringLiteral("idvar_type")), v->AsString()});
        }
    {
        // The images are read as the cache thread leaves them.
        IqorModelDb* db = d->DbMain();
        // One lock spans all three reads, so the images are not replaced between them. Without a
        // database object they are read unlocked, and the same test guards the unlock.
        if (db)
            db->Lock_RE();
        c->eee1 = XmlText(d, "eee1");
        c->flash1 = XmlText(d, "flash1");
        c->eee2 = XmlText(d, "eee2");
        if (db)
            db->UnLock_RE();
    }
    for (const auto& m : d->Modules) {
        // The values are matched to the structure's fields by position, so their order must follow
        // its declaration. The model pointer is not owned.
        c->modules.push_back({m->FieldInt(QStringLiteral("modul_id")), m->FieldStr(QStringLiteral("address")),
                              m->FieldInt(QStringLiteral("type")), m->FieldStr(QStringLiteral("modul_type")).trimmed(),
                              m.get()});
    }
    for (TqorElement* e : d->Elements) {
        RReaderElementCfg x;
        x.element_id = e->FieldInt(QStringLiteral("element_id"));
        x.modul_id = e->FieldInt(QStringLiteral("modul_id"));
        x.element_address = e->FieldStr(QStringLiteral("element_address"));
        x.type = e->EType();
        x.active = e->FieldInt(QStringLiteral("active"));
        x.hw_min = e->HW_min();
        x.hw_max = e->HW_Max();
        x.alarm_min = e->Alarm_min();
        x.alarm_max = e->Alarm_max();
        x.crash_min = e->Crash_min();
        x.crash_max = e->Crash_max();
        x.bp_nolimits = XmlBool(e, "bp_nolimits");
        // Tests whether a text is present and not its value, so a limit of "0" counts as set,
        // while four blank settings mean no limit.
        x.has_limit = HasText(e, "alarm_min") || HasText(e, "alarm_max") || HasText(e, "crash_min")
                      || HasText(e, "crash_max");
        x.name = e->FieldStr(QStringLiteral("name"));
        {
            TqorField* f = e->qorRecord ? e->qorRecord->GetFieldByName(QStringLiteral("ram_address")) : nullptr;
            // -1 marks a missing or NULL address, which keeps a stored 0 distinct.
            x.ram_address = f && !f->IsNull() ? f->AsInteger() : -1;
        }
        x.decimal_place = e->DecimalPlace();
        x.value_multiplicator = e->Value_multiplicator();
        // Here too -1 stands for a missing or unreadable setting, so a delay of 0 can be told
        // apart.
        x.alarm_max_delay = XmlNumber(e, "alarm_max_delay", -1);
        x.cust_calibration = XmlDouble(e, "cust_calibration", 0);
        x.time_id_changed = e->FieldInt(QStringLiteral("time_id_changed"));
        // Stores a position in the modules list, not an id: with modules 7, 9 and 12, an element
        // of module 9 gets 1. Without a match the field keeps its default, and if an id occurs
        // twice the last one wins. Reordering the list afterwards would break these positions.
        for (size_t k = 0; k < c->modules.size(); ++k)
            if (c->modules[k].modul_id == x.modul_id)
                x.module_index = int(k);
        x.model = e;
        c->elements.push_back(std::move(x));
    }
    for (TqorObject* o : d->Objects) {
        RReaderObjectCfg x;
        x.object_id = o->FieldInt(QStringLiteral("object_id"));
        x.object_sn = o->FieldStr(QStringLiteral("object_sn"));
        // 0 stands for an object without a location.
        x.location_id = o->Location() ? o->Location()->LocationId() : 0;
        x.user_name = o->GetUserObjectName();
        x.place_number = o->FieldStr(QStringLiteral("place_number"));
        x.save_interval_on = o->FieldInt(QStringLiteral("save_interval_on"));
        x.save_interval_ac = o->FieldInt(QStringLiteral("save_interval_ac"));
        x.save_interval_off = o->FieldInt(QStringLiteral("save_interval_off"));
        x.save_datalogger = RowTime(o, "save_datalogger");
        x.dc_active = XmlBool(o, "dc_active");
        for (const auto& oe : o->ObjectElements) {
            RReaderObjectElementCfg y;
            y.objectelement_id = oe->FieldInt(QStringLiteral("objectelement_id"));
            // 0 stands for no element, the value that ObjectElementText tests before searching.
            y.element_id = oe->Element() ? oe->Element()->FieldInt(QStringLiteral("element_id")) : 0;
            y.unit_type = oe->UnitType();
            y.show_type = oe->ShowType();
            y.display_name = oe->ElementName();
            // Kept apart from the display name: this is the raw setting, empty when it is missing.
            y.xml_element_name = XmlText(oe.get(), "element_name");
            x.elements.push_back(std::move(y));
        }
        x.model = o;
        c->objects.push_back(std::move(x));
    }
    // Taken from the customer and not from the logger, so CustomerObjectById can find objects that
    // ObjectById does not know. These entries carry only identification, location and the model
    // pointer, without elements or save intervals.
    if (const TqorCustomer* cu = d->ci.customer)
        for (TqorObject* o : cu->AllObjects())
            c->customer_objects.push_back({o->FieldInt(QStringLiteral("object_id")), o->GetUserObjectName(),
                                           o->FieldStr(QStringLiteral("object_sn")),
                                           o->Location() ? o->Location()->LocationId() : 0, o});
    return c;
}
