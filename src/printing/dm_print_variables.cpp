// The report variables the templates read in brackets and the memo rules
// applied by name just before a memo prints.
#include "printing/dm_print.h"

#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/util/constants.h"
#include "core/util/gf_mem_tree.h"
#include "printing/u_print_chart.h"
#include "views/chart/u_chart.h"

#include <QLocale>

namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

// Prefixes and the names checked with Same ignore case, but the plain == comparisons further down
// do not, so a key after its prefix must be written exactly as it stands here.
bool Starts(const QString& s, const char* prefix) { return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); }
bool Same(const QString& s, const char* name) { return s.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

bool IsDateType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }

// Throws when the object or its record is missing. Callers that must not stop the report catch
// this and print a placeholder or nothing. The name is cut to 64 characters before the lookup.
TqorField* Field(const TqorBaseObject* o, const QString& name)
{
    if (!o || !o->qorRecord)
        throw EqorError(Utf("Tisk: objekt nemá záznam."));
    return o->qorRecord->FieldByName(name.left(64));
}

// Date fields stay date values, so that PlanDate or the memo can still format them, and a null
// date becomes an empty QVariant. Other types are returned as text.
QVariant FieldValue(const TqorBaseObject* o, const QString& name)
{
    TqorField* f = Field(o, name);
    if (IsDateType(f->DataType))
        return f->IsNull() ? QVariant() : QVariant(f->AsDateTime());
    return f->AsString();
}

QString FieldText(const TqorBaseObject* o, const QString& name) { return Field(o, name)->AsString(); }

// Unlike Field, this never throws for a missing object, missing XML fields or an unknown key; all
// three read as empty text.
QString Xml(const TqorBaseObject* o, const QString& key)
{
    if (!o || !o->XmlFields())
        return {};
    TqorXMLField* f = o->XmlFields()->GetFieldByName(key);
    return f ? f->AsString() : QString();
}

// Empty or non-numeric text reads 0, so a missing key cannot be told from a stored 0.
int XmlInt(const TqorBaseObject* o, const QString& key) { return Xml(o, key).trimmed().toInt(); }

// The text stays empty when the main data module does not exist.
QString UnitText(int id)
{
    QString t;
    if (MainDataModule)
        MainDataModule->GetOEUnit_ShowTextById(id, t);
    return t;
}

QString TypeText(int id)
{
    QString t;
    if (MainDataModule)
        MainDataModule->GetOEUnit_typeByID(id, t);
    return t;
}

// The table is passed as a pointer to member, so it is read from the main data module only after
// that module is known to exist; otherwise def is returned.
QString Lookup(TqorDataSet* TMainDataModule::*table, int value, const QString& def)
{
    return MainDataModule ? TMainDataModule::LookupDescription(MainDataModule.data()->*table, value, def) : def;
}

// Turns an interval code into its text: " 4 " is trimmed and gives "2 roky", while an unlisted
// code or an empty one gives "---".
QString IntervalText(const QString& code)
{
    const QString c = code.trimmed();
    if (c == QLatin1String("0")) return Utf("neuvedeno");
    if (c == QLatin1String("3")) return Utf("1 rok");
    if (c == QLatin1String("4")) return Utf("2 roky");
    if (c == QLatin1String("7")) return Utf("5 let");
    return Utf("---");
}

// Prints five blanks for an invalid date or one more than 3650 days in the past. Printed on
// 1.1.2024, a date of 1.1.2010 lies 5113 days back and stays blank. Future dates give a negative
// count and are printed. An empty fmt means dd.mm.yyyy.
QString PlanDate(const QVariant& v, const QDateTime& now, const QString& fmt)
{
    const QDateTime d = v.toDateTime();
    if (!d.isValid() || d.daysTo(now) > 3650)
        return QStringLiteral("     ");
    return FormatDateTimeText(fmt.isEmpty() ? QStringLiteral("dd.mm.yyyy") : fmt, d);
}

// How many different show type texts FillCrossTable can count for one location; a new text that
// finds no free slot is not counted.
constexpr int kCrossSlots = 21;

}  // namespace

// ---------------------------------------------------------------------------
// Current rows

TqorObject* TdmPrint::CurrentObject() const
{
    // FRecords runs parallel to the rows of frxUDS_Count. The range check matters because
    // variables can be asked for while the dataset stands on no valid row.
    const int row = frxUDS_Count.RecNo();
    if (row < 0 || row >= int(FRecords.size()))
        return nullptr;
    return FRecords[size_t(row)];
}

// Level 1 rows are the root nodes of FTree. The result is null without a tree or outside its rows,
// and the level 2 and level 3 lookups inherit that null.
TMemTreeNode* TdmPrint::CurrentLocationNode() const
{
    if (!FTree)
        return nullptr;
    const int row = frxUDS_Level1.RecNo();
    return row >= 0 && row < FTree->RootNodeCount() ? FTree->GetRootNode(row) : nullptr;
}

// Data is cast to TqorLocation first and only then to the base class, so that the compiler makes
// the conversion to the base itself.
TqorLocationBase* TdmPrint::CurrentLocation() const
{
    TMemTreeNode* n = CurrentLocationNode();
    return n ? static_cast<TqorLocationBase*>(static_cast<TqorLocation*>(n->Data)) : nullptr;
}

// The level 2 row counts children of the current location, so it means something only together
// with the current level 1 row.
TqorObject* TdmPrint::CurrentLevel2Object() const
{
    TMemTreeNode* l = CurrentLocationNode();
    const int row = frxUDS_Level2.RecNo();
    if (!l || row < 0 || row >= l->ChildCount())
        return nullptr;
    return static_cast<TqorObject*>(l->GetChild(row)->Data);
}

// The level 3 row goes through GetOeByRowWithoutNoShow and is not an index for GetItem, which
// FillCrossTable uses to walk the elements.
TqorObjectElement* TdmPrint::CurrentLevel3Element() const
{
    TqorObject* o = CurrentLevel2Object();
    return o ? o->ObjectElements.GetOeByRowWithoutNoShow(frxUDS_Level3.RecNo()) : nullptr;
}

// ---------------------------------------------------------------------------

QString TdmPrint::PrintedDate(bool time)
{
    // Prints the current date or time unless the customer's client has CorrectJournalDate set.
    TqorCustomer* c = ActualCustomer();
    const QDateTime now = Now ? Now() : QDateTime::currentDateTime();
    if (!c || !c->Client || !c->Client->CorrectJournalDate())
        return time ? now.time().toString(QStringLiteral("hh:mm:ss")) : now.date().toString(QStringLiteral("dd.MM.yyyy"));
    // The corrected date is the day after the end of the period: an end of 31.03.2024 prints
    // 01.04.2024. Without a period item or a valid end, it counts from now.
    QDateTime base = PeriodBound(1);
    if (!Item(FparamList, pitPeriod) || !base.isValid())
        base = now;
    // The hour falls between 7 and 11. The time adds up to 49 minutes and 49 seconds, so it ends
    // at 11:49:49 at the latest and cannot move the date. Each call draws again, so two requests
    // for the time may differ.
    QDateTime shown(base.date().addDays(1), QTime(7 + Random(5), 0));
    if (time)
        shown = shown.addSecs(60 * Random(50) + Random(50));
    return time ? shown.time().toString(QStringLiteral("hh:mm:ss")) : shown.date().toString(QStringLiteral("dd.MM.yyyy"));
}

TqorParamItem* TdmPrint::Item(TqorParamList* pl, int type) { return pl ? pl->GetItemByType(type) : nullptr; }

bool TdmPrint::GetValue(const QString& name, QVariant& value)
{
    bool known = true;
    value = VariableValue(name, known);
    return true;  // a name no rule knows stays empty
}

QString TdmPrint::ValueColumnText(const QString& name)
{
    // The name has the form "EV|column|show type". "EV|3|1" reads state s3 and value p3 of the
    // current level 1 row; with 4.26 and state 1 it prints "4.3".
    const QStringList parts = name.split(QLatin1Char('|'));
    const int column = parts.value(1).trimmed().toInt();
    bool ok = false;
    // A missing or non-numeric show type becomes 1, which ReportValueText treats as analog.
    int showType = parts.value(2).trimmed().toInt(&ok);
    if (!ok)
        showType = 1;
    const QVariant state = frxDS_Level1.Value(QStringLiteral("s%1").arg(column));
    const QVariant v = frxDS_Level1.Value(QStringLiteral("p%1").arg(column));
    // The cell is blank only when both value and state are null. A null value with a state still
    // goes on as 0.0, because the state alone may decide the text.
    if (v.isNull() && state.isNull())
        return QString();
    return ReportValueText(showType, state.toInt(), v.toDouble());
}

QVariant TdmPrint::VariableValue(const QString& name, bool& known)
{
    // The rules are tried from top to bottom and the first match returns, so exact names and
    // longer prefixes must stand before shorter ones that would also match. Errors raised under
    // L1_LOC_, L2_OBJ_ and UV_ are not caught here and leave the method.
    known = true;
    if (Same(name, "PRINT_DATE"))
        return PrintedDate(false);
    if (Same(name, "PRINT_TIME"))
        return PrintedDate(true);
    if (Same(name, "computername"))
        return ComputerName ? ComputerName() : QString();
    if (Same(name, "username"))
        return LoginName ? LoginName() : QString();
    if (Same(name, "JournalTypeText")) {
        TqorParamItem* t = Item(FparamList, pitJournalType);
        // A missing journal type item counts as -1 and so gets the general text.
        switch (t ? t->ValueV.toInt() : -1) {
        case 1: return Utf("Typ žurnálu: klient");
        case 4: return Utf("Typ žurnálu: objekt");
        case 10: return Utf("Typ žurnálu: objekty mimo meze");
        default: return Utf("Typ žurnálu: všeobecný");
        }
    }
    if (Same(name, "JournalType")) {
        TqorParamItem* t = Item(FparamList, pitJournalType);
        return t ? t->ValueV : QVariant();
    }
    if (Same(name, "JournalObjectFilter"))
        return JournalObjectFilter;
    if (Same(name, "JournalItem1") || Same(name, "JournalItem2")) {
        // Both texts stay empty unless the request has a journal object item. The first then reads
        // the current journal row, the second the object held by the item; a failed read also
        // gives empty text.
        TqorParamItem* jo = Item(FparamList, pitJournalObject);
        if (!jo)
            return QString();
        try {
            if (Same(name, "JournalItem1"))
                return Utf("zařízení: ") + frxDS_Level1.Value(QStringLiteral("obj_number")).toString() +
                       QStringLiteral(" - ") + frxDS_Level1.Value(QStringLiteral("obj_name")).toString();
            TqorObject* o = jo->ObjectAs<TqorObject>();
            return QStringLiteral("Typ: ") + FieldText(o, QStringLiteral("object_type")) + Utf(", vč.: ") +
                   FieldText(o, QStringLiteral("serial_number"));
        } catch (const std::exception&) {
            return QString();
        }
    }
    if (Starts(name, "EV|"))
        return ValueColumnText(name);
    // Reads the first printed object whatever row is current, unlike mdb_, which follows
    // frxUDS_Count.
    if (Starts(name, "REC_")) {
        try {
            return FRecords.empty() ? QString() : FieldText(FRecords.front(), name.mid(4));
        } catch (const std::exception&) {
            return QString();
        }
    }
    {
        // Without a period item the bounds are not shown at all, so has guards each text made from
        // them.
        const bool has = Item(FparamList, pitPeriod) != nullptr;
        const QDateTime from = PeriodBound(0), to = PeriodBound(1);
        if (Same(name, "FDateStart")) return has ? from.toString(QStringLiteral("dd.MM.yyyy")) : QString();
        if (Same(name, "FDateStop")) return has ? to.toString(QStringLiteral("dd.MM.yyyy")) : QString();
        if (Same(name, "FDateTimeStart")) return has ? from.toString(QStringLiteral("dd.MM.yyyy  hh:mm")) : QString();
        if (Same(name, "FDateTimeStop")) return has ? to.toString(QStringLiteral("dd.MM.yyyy  hh:mm")) : QString();
        if (Same(name, "FTimeStart")) return has ? from.toString(QStringLiteral("hh:mm")) : QString();
        if (Same(name, "FTimeStop"))  // the time of printing, as it has always been
            return (Now ? Now() : QDateTime::currentDateTime()).toString(QStringLiteral("hh:mm"));
    }
    // All three prefixes read a field of the current object, named by what follows the first four
    // characters. mdb_ gives the value itself, usr_ takes it as a user id and obj_ as an object
    // id, and both of these return a name.
    if (Starts(name, "mdb_") || Starts(name, "usr_") || Starts(name, "obj_")) {
        TqorObject* o = CurrentObject();
        if (!o)
            return QString();
        try {
            const QString field = name.mid(4);
            if (Starts(name, "mdb_")) {
                TqorCustomer* c = o->ci.customer;
                // Here the id is replaced by the name of the object it points to, looked up at the
                // actual customer. A single space stands for no such object or an id that is not
                // positive.
                if (name == QLatin1String("mdb_alternate_object_id")) {
                    const int alt = Field(o, QStringLiteral("alternate_object_id"))->AsInteger();
                    TqorCustomer* cur = ActualCustomer();
                    TqorObject* other = cur ? cur->GetObjectById(alt) : nullptr;
                    return other && alt > 0 ? other->UserObjectName() : QStringLiteral(" ");
                }
                const QDateTime now = Now ? Now() : QDateTime::currentDateTime();
                TqorCustomer* cur = ActualCustomer();
                // The date format comes from the XML fields of the actual customer, or of the
                // object's own customer when there is no actual one. PlanDate supplies the default
                // if that format is empty.
                if (name == QLatin1String("mdb_qor_calibration_from") || name == QLatin1String("mdb_qor_calibration_to"))
                    return PlanDate(FieldValue(o, field), now, Xml(cur ? cur : c, QStringLiteral("print_fmt_cal")));
                if (name == QLatin1String("mdb_qor_validation_from") || name == QLatin1String("mdb_qor_validation_to"))
                    return PlanDate(FieldValue(o, field), now, Xml(cur ? cur : c, QStringLiteral("print_fmt_val")));
                return FieldValue(o, field);
            }
            if (Starts(name, "usr_"))
                return MainDataModule ? MainDataModule->GetUserNameById(Field(o, field)->AsInteger()) : QString();
            const int id = Field(o, field)->AsInteger();
            // An id of 0 or less means no linked object, so no lookup is made.
            if (id <= 0)
                return QString();
            TqorObject* other = o->ci.customer ? o->ci.customer->GetObjectById(id) : nullptr;
            return other ? other->FieldStr(QStringLiteral("name")) : QString();
        } catch (const std::exception&) {
            // A failed read marks just this value and lets the rest of the report print.
            return QStringLiteral("*?*");
        }
    }
    // Must come before the cst_ rule, which would otherwise take "cst_xml_abc" as the record field
    // "xml_abc".
    if (Starts(name, "cst_xml_")) {
        TqorCustomer* c = ActualCustomer();
        return Xml(c, name.mid(8));
    }
    // The actual customer's record wins whenever it has the field, even if the field is empty. The
    // current object's customer is asked only when the field or the record is missing.
    if (Starts(name, "cst_")) {
        const QString field = name.mid(4);
        TqorCustomer* c = ActualCustomer();
        if (c && c->qorRecord && c->qorRecord->GetFieldByName(field))
            return c->qorRecord->GetFieldByName(field)->AsString();
        TqorObject* o = CurrentObject();
        TqorCustomer* oc = o ? o->ci.customer : nullptr;
        if (oc && oc->qorRecord && oc->qorRecord->GetFieldByName(field))
            return oc->qorRecord->GetFieldByName(field)->AsString();
        return QString();
    }
    if (Starts(name, "L1_LOC_")) {
        auto* l = static_cast<TqorLocation*>(CurrentLocationNode() ? CurrentLocationNode()->Data : nullptr);
        return l ? FieldText(l, name.mid(7)) : QString();
    }
    if (Starts(name, "L2_OBJ_")) {
        TqorObject* o = CurrentLevel2Object();
        if (!o)
            return QString();
        if (Same(name, "L2_OBJ_STATE")) {
            // 0 is unknown and 1 is on; any other number, negative ones included, prints as off.
            const int s = Field(o, QStringLiteral("STATE"))->AsInteger();
            return s == 0 ? Utf("neznámý") : s == 1 ? Utf("zapnut") : Utf("vypnut");
        }
        // Only seven characters are cut, so CENTRAL_ remains part of the field name. Values below
        // 1 print "---".
        if (Starts(name, "L2_OBJ_CENTRAL_"))
            return Field(o, name.mid(7))->AsInteger() < 1 ? Utf("---") : Utf("hlásit");
        return FieldText(o, name.mid(7));
    }
    // KvkText returns empty text for several kinds of missing data; here they all become "---".
    if (Starts(name, "L3_OEK_")) {
        const QString t = KvkText(name.mid(7));
        return t.isEmpty() ? Utf("---") : t;
    }
    // An underscore after OEL or ELE reads record fields, an X reads XML fields. The key follows
    // directly, so "L3_OELXalarm_min" asks for "alarm_min".
    if (Starts(name, "L3_OEL_"))
        return ObjectElementText(name.mid(7), false);
    if (Starts(name, "L3_ELE_"))
        return ObjectElementText(name.mid(7), true);
    if (Starts(name, "L3_OELX"))
        return ObjectElementXmlText(name.mid(7), false);
    if (Starts(name, "L3_ELEX"))
        return ObjectElementXmlText(name.mid(7), true);
    if (Starts(name, "L3_OELV")) {
        TqorObjectElement* q = CurrentLevel3Element();
        const QString rest = name.mid(7);
        // Show types above 15 are digital. Such an element answers the Digital names and gives a
        // space for the Analog ones; other elements, or no element, answer only the Analog names.
        if (q && q->ShowType() > 15) {
            if (rest == QLatin1String("DigitalAno")) return Utf("Ano");
            if (rest == QLatin1String("DigitalNe")) return Utf("Ne");
            if (rest == QLatin1String("DigitalOK")) return Utf("ok");
            return QStringLiteral(" ");
        }
        if (rest == QLatin1String("AnalogAno")) {
            TqorObject* o = CurrentLevel2Object();
            const QDateTime now = Now ? Now() : QDateTime::currentDateTime();
            // The date belongs to the object, not to the element, and follows the same 3650-day
            // rule as PlanDate but with a fixed format.
            const QDateTime d = o ? FieldValue(o, QStringLiteral("qor_calibration_to")).toDateTime() : QDateTime();
            if (!d.isValid() || d.daysTo(now) > 3650)
                return QStringLiteral("     ");
            return d.date().toString(QStringLiteral("dd.MM.yyyy"));
        }
        if (rest == QLatin1String("AnalogNe")) return Utf("ne");
        if (rest == QLatin1String("AnalogOK")) return Utf("ok");
        return QString();
    }
    if (Starts(name, "UV_")) {
        bool ok = false;
        // At most two characters are read as an index from 0: "UV_07" takes the eighth value of
        // the storage header. Text that is not a number throws, while an index past the end of the
        // list gives empty text.
        const int n = name.mid(3, 2).toInt(&ok);
        if (!ok)
            throw EqorError(Utf("Tisk: proměnná \"%1\" nemá číslo prvku.").arg(name));
        TqorParamItem* h = Item(FparamList, pitStorageHeader);
        return h ? h->ValueV.toList().value(n).toString() : QString();
    }
    known = false;
    return QString();
}

QString TdmPrint::KvkText(const QString& key)
{
    // Joins data of two levels: the calibration is matched to the current element, while the
    // validation and the BTK flags belong to the whole object and repeat on each of its element
    // rows.
    TqorObject* o = CurrentLevel2Object();
    TqorObjectElement* q = CurrentLevel3Element();
    if (!o)
        return QString();
    const RKVK& k = o->GVkvk;
    const RKVKCalibration* cal = nullptr;
    if (q)
        for (const RKVKCalibration& c : k.calibration)
            if (c.oeorder == q->ElementOrderNumber()) {
                cal = &c;
                break;
            }
    // Only the first validation entry is read; null means the object has none.
    const RKVKValidation* val = k.validation.empty() ? nullptr : &k.validation.front();
    if (key == QLatin1String("KINTERVAL"))
        return cal ? IntervalText(cal->interval) : Utf("---");
    if (key == QLatin1String("KB1") || key == QLatin1String("KB2") || key == QLatin1String("KB3")) {
        // Points are numbered from 1 in the key: KB3 needs at least three points and reads
        // Point[2], and with two points it is empty.
        const int n = key.right(1).toInt();
        return cal && cal->Point.size() >= n ? cal->Point[n - 1] : QString();
    }
    // The order of this array fixes the keys: BTK0 reads qor_active and BTK3 reads ca_active.
    const int btk[4] = {k.btk.qor_active, k.btk.tk_active, k.btk.rch_active, k.btk.ca_active};
    for (int i = 0; i < 4; ++i)
        if (key == QStringLiteral("BTK%1").arg(i))
            return btk[i] ? Utf("Ano") : Utf("---");
    if (key == QLatin1String("SERVIS"))
        return cal ? cal->service : QString();
    if (key == QLatin1String("VINTERVAL"))
        return val ? IntervalText(val->interval) : QString();
    if (key == QLatin1String("VANO"))
        return val ? Utf("Ano") : QString();
    if (key == QLatin1String("V1") && val)
        return Utf("Počet sensorů: ") + val->sensors + QStringLiteral("   ") + Utf("Doba měření: ") +
               val->measuretime + QStringLiteral("   ") + Utf("Zaplnění: ") + val->capacity + QStringLiteral("   ") +
               QStringLiteral("Interval: ") + IntervalText(val->interval);
    return QString();
}

QString TdmPrint::ObjectElementText(const QString& key, bool elementSide)
{
    // elementSide tells the L3_ELE_ names (true) from the L3_OEL_ names (false). It matters for
    // the name and for a row without a TqorElement, which prints "{evidence}" for the former and
    // "{ --- }" for the latter.
    TqorObjectElement* q = CurrentLevel3Element();
    TqorElement* e = q ? q->Element() : nullptr;
    if (elementSide && !e)
        return QStringLiteral("{evidence}");
    try {
        if (!q || !e)
            throw EqorError(Utf("Tisk: prvek bez čidla."));
        // The limit comes from the record of e, but its unit id from the XML field of the same
        // name on q.
        if (key == QLatin1String("alarm_min") || key == QLatin1String("alarm_max") ||
            key == QLatin1String("crash_min") || key == QLatin1String("crash_max"))
            return FieldText(e, key) + QLatin1Char(' ') + UnitText(XmlInt(q, key));
        if (key == QLatin1String("TYPE"))
            return TypeText(Field(e, QStringLiteral("TYPE"))->AsInteger());
        // The two sides name different things: the record name of e, or the element_name kept in
        // the XML fields of q.
        if (key == QLatin1String("NAME"))
            return elementSide ? FieldText(e, QStringLiteral("name")) : Xml(q, QStringLiteral("element_name"));
        if (key == QLatin1String("MODUL_SN") || key == QLatin1String("MODUL_ADDR")) {
            TqorModule* m = e->Module();
            // No module is an expected case with its own mark, distinct from the "{ --- }" of a
            // failed read.
            if (!m)
                return QStringLiteral("{---}");
            return FieldText(m, key == QLatin1String("MODUL_SN") ? QStringLiteral("serial_number")
                                                                 : QStringLiteral("address"));
        }
        if (key == QLatin1String("ELEMENT_SENSOR_TYPE"))
            return Lookup(&TMainDataModule::mdElementType, Field(e, QStringLiteral("type"))->AsInteger(),
                          QStringLiteral("{---}"));
        if (key == QLatin1String("USER_SHOW_TYPE"))
            return Lookup(&TMainDataModule::mdObjectElementShow_Type, XmlInt(q, QStringLiteral("show_type")),
                          Utf("Ostatní"));
        // Any other key is read from the record of e for both prefixes.
        return FieldText(e, key);
    } catch (const std::exception&) {
        return QStringLiteral("{ --- }");
    }
}

QString TdmPrint::ObjectElementXmlText(const QString& key, bool elementSide)
{
    TqorObjectElement* q = CurrentLevel3Element();
    try {
        if (!q)
            throw EqorError(Utf("Tisk: bez prvku."));
        TqorElement* e = q->Element();
        // Units and unit types are kept on q, so they are answered without needing e.
        if (Same(key, "unit_show"))
            return UnitText(XmlInt(q, key));
        // Here the unit comes from unit_show for all four limits, where ObjectElementText has a
        // unit per limit.
        if (key == QLatin1String("alarm_min") || key == QLatin1String("alarm_max") ||
            key == QLatin1String("crash_min") || key == QLatin1String("crash_max")) {
            if (!e)
                return elementSide ? QStringLiteral("{ --- }") : QStringLiteral(" ");
            return Xml(e, key) + QLatin1Char(' ') + UnitText(XmlInt(q, QStringLiteral("unit_show")));
        }
        if (key == QLatin1String("UNIT_TYPE"))
            return TypeText(XmlInt(q, key));
        if (!e)
            throw EqorError(Utf("Tisk: prvek bez čidla."));
        return Xml(e, key);
    } catch (const std::exception&) {
        return QStringLiteral("{ --- }");
    }
}

// ---------------------------------------------------------------------------
// Memo rules

void TdmPrint::FillCrossTable(TqorReportCrossTab& c, bool allLocations)
{
    // The table is cleared first, so filling it again for another location does not add to old
    // counts, and without a tree it stays empty.
    c.Clear();
    if (!FTree)
        return;
    std::vector<TMemTreeNode*> locations;
    if (allLocations) {
        for (int i = 0; i < FTree->RootNodeCount(); ++i)
            locations.push_back(FTree->GetRootNode(i));
    } else if (TMemTreeNode* n = CurrentLocationNode()) {
        locations.push_back(n);
    }
    for (TMemTreeNode* ln : locations) {
        // Slots are new for each location and fill from the left without gaps, so the first empty
        // one means the text has not been seen yet. The texts A, B, A give slot 0 = A with 2 and
        // slot 1 = B with 1.
        QString slotText[kCrossSlots];
        int slotCount[kCrossSlots] = {};
        auto* loc = static_cast<TqorLocation*>(ln->Data);
        const QString locName = loc ? loc->FieldStr(QStringLiteral("name")) : QString();
        for (int i = 0; i < ln->ChildCount(); ++i) {
            auto* o = static_cast<TqorObject*>(ln->GetChild(i)->Data);
            if (!o)
                continue;
            for (int j = 0; j < o->ObjectElements.Count(); ++j) {
                TqorObjectElement* oe = o->ObjectElements.GetItem(j);
                const QString text =
                    Lookup(&TMainDataModule::mdObjectElementShow_Type, XmlInt(oe, QStringLiteral("show_type")),
                           Utf("Ostatní"));
                for (int s = 0; s < kCrossSlots; ++s) {
                    // An empty text equals a free slot and leaves it free; the next real text sets
                    // that slot's count to 1, so empty texts never reach the table.
                    if (slotText[s] == text) {
                        ++slotCount[s];
                        break;
                    }
                    if (slotText[s].isEmpty()) {
                        slotText[s] = text;
                        slotCount[s] = 1;
                        break;
                    }
                }
            }
        }
        // Elements whose text is "Nezobrazovat" take up a slot while counting, but are left out of
        // the table here.
        for (int s = 0; s < kCrossSlots; ++s)
            if (!slotText[s].isEmpty() && slotText[s] != Utf("Nezobrazovat"))
                c.AddValue(slotText[s], locName, slotCount[s]);
    }
}

void TdmPrint::FillKvkCrossTable(TqorReportCrossTab& c)
{
    c.Clear();
    // Totals run over all locations. Without a tree they stay 0 and the rows are still written.
    int objects = 0, cal1 = 0, cal2 = 0, cal3 = 0, btk[4] = {};
    if (FTree)
        for (int i = 0; i < FTree->RootNodeCount(); ++i) {
            TMemTreeNode* ln = FTree->GetRootNode(i);
            for (int j = 0; j < ln->ChildCount(); ++j) {
                auto* o = static_cast<TqorObject*>(ln->GetChild(j)->Data);
                if (!o)
                    continue;
                ++objects;
                for (const RKVKCalibration& cal : o->GVkvk.calibration) {
                    // Each calibration is counted by its number of points, and one without points
                    // is left out. An object with calibrations of 1 and 4 points adds 1 to
                    // objects, cal1 and cal3, so the calibration rows may sum to more than the
                    // objects.
                    const int points = int(cal.Point.size());
                    if (points == 1) ++cal1;
                    else if (points == 2) ++cal2;
                    else if (points >= 3) ++cal3;
                }
                const RKVKBTK& b = o->GVkvk.btk;
                // The flags are reduced to 0 or 1, so each object counts at most once in a row.
                btk[0] += b.qor_active ? 1 : 0;
                btk[1] += b.tk_active ? 1 : 0;
                btk[2] += b.rch_active ? 1 : 0;
                btk[3] += b.ca_active ? 1 : 0;
            }
        }
    const QString col = Utf("Počet");
    const std::pair<const char*, int> rows[] = {
        {"Počet objektů", objects},
        {"Počet hlídaných objektů", 0},
        {"Počet nehlídaných objektů", 0},
        {"Kalibrace 1 bodová", cal1},
        {"Kalibrace 2 bodová", cal2},
        {"Kalibrace 3 a více bodová", cal3},
        {"Validace 2 hodinová", 0},
        {"Validace 4 hodinová", 0},
        {"Validace 6 hodinová", 0},
        {"Validace 12 hodinová", 0},
        {"Validace 24 hodinová", 0},
        {"Validace převozu", 0},
        {"Validace individuální", 0},
        {"BTK-QOR: Kontrola Tavrin", btk[0]},
        {"BTK-TK: Technická kontrola", btk[1]},
        {"BTK-RCH: Revize chladiva", btk[2]},
        {"BTK-CA: Čištění agregátu", btk[3]},
    };
    for (const auto& [text, n] : rows)
        c.AddValue(Utf(text), col, n);
}

void TdmPrint::BeforePrint(TqorReportComponent& component)
{
    const QString& name = component.Name();
    // The component kind is checked before the casts below, which are valid only for that kind.
    // Names without a rule leave the component as the template has it.
    if (component.ComponentKind() == TqorReportComponent::ckCrossTab) {
        auto& c = static_cast<TqorReportCrossTab&>(component);
        // ELE_LOC depends on the current level 1 row; the other two tables cover the whole tree.
        if (Same(name, "ELE_KVK_SUM")) FillKvkCrossTable(c);
        else if (Same(name, "ELE_SUM")) FillCrossTable(c, true);
        else if (Same(name, "ELE_LOC")) FillCrossTable(c, false);
        return;
    }
    if (component.ComponentKind() == TqorReportComponent::ckPicture) {
        if (Same(name, "pdb_chart")) {
            auto& p = static_cast<TqorReportPicture&>(component);
            TqorObject* o = CurrentObject();
            // The chart hangs on the object's TagO and the paint function keeps only the bare
            // pointer, so the chart must live until the picture is painted.
            auto* chart = o ? static_cast<TqorChart*>(o->TagO) : nullptr;
            if (chart)
                p.OnPaint = [chart](QPaintDevice& dev, const QSizeF& size) { PaintChartPicture(*chart, dev, size); };
            else
                p.OnPaint = nullptr;
        }
        return;
    }
    if (component.ComponentKind() != TqorReportComponent::ckText)
        return;
    auto& t = static_cast<TqorReportText&>(component);
    if (Same(name, "md_label")) {
        TqorObject* o = CurrentObject();
        // Each letter in stickerA hides one group of label parts: "BE" hides validationFrom,
        // lValidationFrom, lRecovery and Recovery. Without an object nothing is hidden.
        const QString hidden = o ? Xml(o, QStringLiteral("stickerA")) : QString();
        const std::pair<const char*, char> items[] = {
            {"nameLong", 'A'},   {"validationFrom", 'B'}, {"lValidationFrom", 'B'}, {"validationTo", 'C'},
            {"lValidationTo", 'C'}, {"responsible", 'D'}, {"lResponsible", 'D'},     {"lRecovery", 'E'},
            {"Recovery", 'E'},   {"invNumber", 'I'}};
        for (const auto& [memo, letter] : items)
            if (TqorReportComponent* c = frxMain.FindObject(QString::fromLatin1(memo)))
                c->Visible = !hidden.contains(QLatin1Char(letter));
        return;
    }
    // Bold marking works only in templates that declare Bold_hap. The column is taken from the
    // memo text, so "[EV|3|1]" looks at s3.
    if (t.Text.startsWith(QLatin1String("[EV|")) && frxMain.HasVariable(QStringLiteral("Bold_hap"))) {
        const int column = t.Text.mid(4).section(QLatin1Char('|'), 0, 0).toInt();
        const QVariant s = frxDS_Level1.HasField(QStringLiteral("s%1").arg(column))
                               ? frxDS_Level1.Value(QStringLiteral("s%1").arg(column))
                               : QVariant();
        const int state = s.toInt();
        // States 7 to 12 print bold. A missing column or null state resets bold, so nothing
        // carries over from the row before.
        t.Bold = !s.isNull() && state >= 7 && state <= 12;
        return;
    }
    if (Starts(name, "mdb_")) {
        TqorObject* o = CurrentObject();
        if (!o)
            return;
        try {
            // Takes the field as it is, without the date and alternate object rules that apply to
            // the mdb_ variables. Without a current object the memo keeps its value.
            t.Value = FieldValue(o, name.mid(4));
        } catch (const std::exception&) {
            t.Value = QStringLiteral("*?*");
        }
        return;
    }
    if (Starts(name, "L1_LOC_") || Starts(name, "L2_OBJ_")) {
        // known can be ignored, since both prefixes have a rule in VariableValue.
        bool known = false;
        t.Value = VariableValue(name, known);
        return;
    }
    if (Starts(name, "L3_OEL_") || Starts(name, "L3_ELE_")) {
        TqorObjectElement* q = CurrentLevel3Element();
        // Here L3_OEL_ reads the record of q itself, while the variable of the same prefix reads
        // most keys from e. The casts give both branches the common base type.
        const TqorBaseObject* row = Starts(name, "L3_OEL_") ? static_cast<TqorBaseObject*>(q)
                                                            : (q ? static_cast<TqorBaseObject*>(q->Element()) : nullptr);
        try {
            t.Value = row ? FieldText(row, name.mid(7)) : QString();
        } catch (const std::exception&) {
            t.Value = QStringLiteral("{ --- }");
        }
    }
}
