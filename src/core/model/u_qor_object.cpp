// Object elements and objects.
#include "core/db/u_dataset.h"
#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_location_base.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_model_rules.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/model/u_qor_rect.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_model_internal.h"

#include <pugixml.hpp>

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

using namespace qor_model;

namespace {

// A settings field as an integer; def when missing, empty or not a number.
int XInt(TqorXmlRecord* x, const char* name, int def, bool* present = nullptr)
{
    // A null record counts as a field that is not there, so callers may pass the raw pointer of a
    // settings record that was not created.
    const TqorXMLField* f = x ? x->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    const QString t = f ? f->AsString().trimmed() : QString();
    bool ok = false;
    const int v = t.toInt(&ok);
    // Lets a caller tell a stored value that happens to equal def from no usable value at all;
    // TqorObject::SetPosition depends on the difference.
    if (present)
        *present = ok;
    return ok ? v : def;
}

// Changes a field that already exists and does nothing otherwise; it adds no field to the
// settings, so what can be stored depends on the XML the record was loaded from.
void XSetInt(TqorXmlRecord* x, const char* name, int v)
{
    if (TqorXMLField* f = x ? x->GetFieldByName(QString::fromLatin1(name)) : nullptr)
        f->SetAsInteger(v);
}

bool IsAnalogue(int showType) { return showType >= 1 && showType <= 15; }
// The range includes ShowTypeNoShow (65), so an element that is not shown still counts as digital
// when a layout is chosen by element types.
bool IsDigital(int showType) { return showType >= 16 && showType <= 255; }

}  // namespace

// ---------------------------------------------------------------------------
TqorObjectElement::TqorObjectElement(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain,
                                     const RRecordKey& pRecordKey, TqorCreateRecordMode aCreateMode)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey)
{
    // This first load has no settings record yet, so it reads the row only. With crmCreate the
    // constructor stops after it: there is no row to take settings from, and neither the settings
    // record nor the element is set.
    qorRecord = MakeRecord(QStringLiteral("ObjectElement"), FRecordKey);
    LoadData();
    if (aCreateMode != crmDefault)
        return;
    ReinitializeAfterCreate();
    IqorModelCustomer* c = ModelCustomer(ci);
    // The lookup needs element_id from the loaded row. A null result is a legal state, only
    // logged, so code that goes through the object elements has to test Element() before using it.
    FElement = c ? c->GetElementById(FieldInt(QStringLiteral("element_id"))) : nullptr;
    if (!FElement)
        Log(QStringLiteral("Nepřipojený OE customer_id=%1 ObjectElement_id=%2")
                .arg(ci.customer_id)
                .arg(FieldInt(QStringLiteral("objectelement_id"))),
            ltState);
}

TqorObjectElement::~TqorObjectElement() = default;

// Creates the settings record first and loads again, because LoadData reads settings only when
// that record exists. The XML keeps left, top, width and height while TRect keeps edges: pos_x 10
// with pos_width 100 gives Right 110.
void TqorObjectElement::ReinitializeAfterCreate()
{
    CreateXmlFields(2);
    LoadData();
    TqorXmlRecord* x = FxmlFields.get();
    const int px = XInt(x, "pos_x", 0), py = XInt(x, "pos_y", 0);
    FPosition = TRect{px, py, px + XInt(x, "pos_width", 0), py + XInt(x, "pos_height", 0)};
}

void TqorObjectElement::LoadData()
{
    {
        // The bracket covers only the reads from the cached tables; parsing the settings below
        // works on this object's own data and needs no lock.
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
        if (FElement)
            FElement->LoadData();
    }
    if (FxmlFields && LoadXmlFields())
        ReadSettings();
}

void TqorObjectElement::ReadSettings()
{
    TqorXmlRecord* x = FxmlFields.get();
    FUnitShow = XInt(x, "unit_show", 0);
    FUnitType = XInt(x, "unit_type", 0);
    const QString owner = QStringLiteral("OE customer_id=%1 ObjectElement_id=%2").arg(ci.customer_id).arg(Id());
    const TqorXMLField* dp = x->GetFieldByName(QStringLiteral("decimal_place"));
    const QString dpt = dp ? dp->AsString().trimmed() : QString();
    bool ok = false;
    // An empty field means one decimal place and is not logged; a text that is not an integer also
    // gives 1 but leaves a log line.
    FDecimalPlace = dpt.isEmpty() ? 1 : dpt.toInt(&ok);
    if (!dpt.isEmpty() && !ok) {
        FDecimalPlace = 1;
        Log(QStringLiteral("%1: decimal_place \"%2\" není celé číslo, použito 1").arg(owner, dpt), ltState);
    }
    const TqorXMLField* st = x->GetFieldByName(QStringLiteral("show_type"));
    const QString stt = st ? st->AsString().trimmed() : QString();
    const int v = stt.toInt(&ok);
    if (stt.isEmpty()) {
        // An empty show_type is the normal case of no type and stays silent. Anything outside
        // 0..255 is logged and becomes 0, for example "300", so IsAnalogue and IsDigital both
        // answer false for it.
        FShowType = 0;
    } else if (!ok || v < 0 || v > 255) {
        FShowType = 0;
        Log(QStringLiteral("%1: show_type \"%2\" mimo rozsah 0..255, použito 0").arg(owner, stt), ltState);
    } else {
        FShowType = v;
    }
}

void TqorObjectElement::SetPosition(const TRect& r)
{
    // An element made with crmCreate has no settings record, so its position cannot be kept and
    // the call changes nothing. Otherwise only memory changes; the caller has to call
    // SaveToServer, as SetElementPositionByElementTypes does.
    if (!FxmlFields)
        return;
    FPosition = r;
    XSetInt(FxmlFields.get(), "pos_x", r.Left);
    XSetInt(FxmlFields.get(), "pos_y", r.Top);
    XSetInt(FxmlFields.get(), "pos_width", r.Width());
    XSetInt(FxmlFields.get(), "pos_height", r.Height());
}

// An active row alone is not enough: without a bound element the answer is false.
bool TqorObjectElement::XActive() const { return FElement && FieldInt(QStringLiteral("active")) == 1; }

QString TqorObjectElement::ElementName() const
{
    // The name in the object element's own settings goes before the name of the bound element. A
    // name of blanks counts as none, but a real one is returned with its blanks untouched.
    const TqorXMLField* f = FxmlFields ? FxmlFields->GetFieldByName(QStringLiteral("element_name")) : nullptr;
    const QString n = f ? f->AsString() : QString();
    if (!n.trimmed().isEmpty())
        return n;
    return FElement ? FElement->FieldStr(QStringLiteral("name")) : QString();
}

// The first object element with that order number decides, even when it is unbound; the result is
// then null although a later one might carry the same number.
TqorElement* TqorObjectElements::GetElementByPosition(int iPosition) const
{
    for (const auto& oe : FItems)
        if (oe->ElementOrderNumber() == iPosition)
            return oe->Element();
    return nullptr;
}

TqorObjectElement* TqorObjectElements::GetObjectElementById(int pId) const
{
    for (const auto& oe : FItems)
        if (oe->FieldInt(QStringLiteral("objectelement_id")) == pId)
            return oe.get();
    return nullptr;
}

TqorElement* TqorObjectElements::GetElementById(int pId) const
{
    // Unbound object elements are passed over, so the result is null only when no bound element
    // has the id.
    for (const auto& oe : FItems)
        if (oe->Element() && oe->Element()->FieldInt(QStringLiteral("element_id")) == pId)
            return oe->Element();
    return nullptr;
}

// Uses the same filter as GetOeByRowWithoutNoShow, so rows 0 to count - 1 are the valid ones
// there. A change to one filter has to be made in the other as well.
int TqorObjectElements::GetCountWithoutNoShow() const
{
    int n = 0;
    for (const auto& oe : FItems)
        if (oe->Element() && oe->ShowType() != ShowTypeNoShow)
            ++n;
    return n;
}

TqorObjectElement* TqorObjectElements::GetOeByRowWithoutNoShow(int aRowId) const
{
    // Counts only bound and shown elements. With a shown, a hidden and another shown element, row
    // 1 is the third one; a negative row or one past the end gives null.
    int row = 0;
    for (const auto& oe : FItems) {
        if (!oe->Element() || oe->ShowType() == ShowTypeNoShow)
            continue;
        if (row++ == aRowId)
            return oe.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
TqorLocationBase::TqorLocationBase() : FObjects(std::make_unique<TqorObjects>()) {}
TqorLocationBase::~TqorLocationBase() = default;

TqorObject::TqorObject(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
                       TqorCreateRecordMode /*aCreateMode*/)
    : TqorBaseObject(CustomerInfo, DbMain, pRecordKey)
{
    // The settings record is created before LoadData so that one load fills the row and the
    // settings together. OnLine is still null at this point, which is why LoadData tests it.
    qorRecord = MakeRecord(QStringLiteral("Object"), FRecordKey);
    CreateXmlFields(3);
    LoadData();

    OnLine = MakeRecord(QStringLiteral("ObjectOnLine"), FRecordKey);
    {
        TqorLockE lock(FDBMain);
        OnLine->LoadData();
    }
    // A stored object without an on-line row gets one in state osNewOnLineRow. Objects without a
    // positive id are left out, and so is a record with no fields to fill.
    if (!OnLine->RecordExist() && Id() > 0 && OnLine->FieldList().Count() > 0) {
        try {
            OnLine->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(ci.customer_id);
            OnLine->FieldByName(QStringLiteral("object_id"))->SetAsInteger(Id());
            OnLine->FieldByName(QStringLiteral("state"))->SetAsInteger(osNewOnLineRow);
            OnLine->SaveData(ci);
        } catch (const std::exception& e) {
            // A failed insert is only logged: the object can still be built and shown without its
            // on-line row.
            Log(QStringLiteral("Objekt %1: on-line řádek nelze založit: %2").arg(Id()).arg(QString::fromUtf8(e.what())),
                ltError);
        }
    }
    const TqorField* st = OnLine->GetFieldByName(QStringLiteral("state"));
    // A null or absent state counts as 0.
    FOldState = st && !st->IsNull() ? st->AsInteger() : 0;
    // -1 stands for a mode that is absent or not a number, which keeps it apart from a stored 0.
    Fgui_object_mode = XInt(FxmlFields.get(), "gui_object_mode", -1);

    QElapsedTimer timer;
    timer.start();
    {
        // The row numbers below point into the cached table and hold only while it does not
        // change, so the bracket stays until all elements are built. Their constructors enter the
        // same bracket again, which therefore has to be recursive.
        TqorLockE lock(FDBMain);
        TqorDataSet* eds = FDBMain ? FDBMain->GetEDS(ci, QStringLiteral("ObjectElement")) : nullptr;
        // A copy on purpose: Rows returns a reference to the group kept in the index, and the
        // erase and sort below must not alter that group for later callers.
        std::vector<int> rows = ChildIndex().Rows(eds, QStringLiteral("object_id"), ci.customer_id, Id());
        if (!rows.empty()) {
            const int idCol = eds->FieldIndex(QStringLiteral("objectelement_id"));
            const int activeCol = eds->FieldIndex(QStringLiteral("active"));
            const int orderCol = eds->FieldIndex(QStringLiteral("element_order_number"));
            // Only a negative active value removes a row; 0 stays in the list as inactive. When
            // the table has no such column, every row stays.
            std::erase_if(rows, [&](int r) { return activeCol >= 0 && eds->RowValue(r, activeCol).toInt() < 0; });
            // The list order follows element_order_number, which the move methods and
            // GetElementOrderNumber build on. The sort is stable, so rows with equal numbers keep
            // the order the index gave them.
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                return eds->RowValue(a, orderCol).toInt() < eds->RowValue(b, orderCol).toInt();
            });
            for (int r : rows)
                ObjectElements.Add(std::make_unique<TqorObjectElement>(
                    ci, FDBMain,
                    RRecordKey{QStringLiteral("customer_id;ObjectElement_id"),
                               {ci.customer_id, eds->RowValue(r, idCol).toInt()}},
                    crmDefault));
        }
    }
    Log(QStringLiteral("Object created in (DbMain.GetEQuery): %1 [ms]").arg(timer.elapsed()), ltDebug);
}

TqorObject::~TqorObject() = default;

// Refreshes the object, its on-line row and the bound elements. The list itself is not rebuilt:
// object elements inserted or removed in the table since construction do not change it.
void TqorObject::LoadData()
{
    {
        TqorLockE lock(FDBMain);
        qorRecord->LoadData();
        // Null while the constructor makes its first load.
        if (OnLine)
            OnLine->LoadData();
    }
    if (FxmlFields && LoadXmlFields())
        ReadSettings();
    for (const auto& oe : ObjectElements)
        if (oe->Element())
            oe->Element()->LoadData();
}

void TqorObject::ReadSettings()
{
    TqorXmlRecord* x = FxmlFields.get();
    auto text = [x](const char* n) {
        const TqorXMLField* f = x->GetFieldByName(QString::fromLatin1(n));
        return f ? f->AsString() : QString();
    };
    FGui_Header = StringToFont(text("gui_fh"));
    FGui_Element = StringToFont(text("gui_fe"));
    // With no usable fields the rectangle is 10, 10, 160, 35, that is 150 wide and 25 high. These
    // defaults go to FPosition only and are not written to the settings.
    const int px = XInt(x, "pos_x", 10), py = XInt(x, "pos_y", 10);
    FPosition = TRect{px, py, px + XInt(x, "pos_width", 150), py + XInt(x, "pos_height", 25)};
    // Read into a fresh value and then moved over the old one, so nothing from the previous
    // settings stays behind after a reload.
    RKVK plan;
    LoadKvkSettings(plan, text("plankvk"));
    GVkvk = std::move(plan);
}

int TqorObject::GetNewTimeId(const QDateTime& timeClient) { return TqorBaseObject::GetNewTimeId(timeClient); }

// Compares the whole description, with case and accents. Editing that text in the row therefore
// also switches the special treatment in GetOnLineState and GetColorScheme on or off.
bool TqorObject::IsTransportBox() const
{
    return FieldStr(QStringLiteral("object_description")) == QStringLiteral("Transportní box");
}

void TqorObject::SetQORState(int aQorState, int aStateFlag, int aInterval)
{
    if (aQorState == 8 || aQorState == 9) {
        // Control-room acknowledgements live in the on-line row only; its
        // audit values are those of the object's previous write.
        if (aQorState == 8) {
            // State 8 postpones from the time of acceptance, or from now when there is none.
            // aInterval is in minutes: accepted at 10:00 with 30 gives delayedto 10:30. The cast
            // makes the multiplication 64-bit, so a large interval cannot overflow int.
            const TqorField* acc = OnLine->GetFieldByName(QStringLiteral("accepted"));
            const QDateTime base = acc && !acc->IsNull() ? acc->AsDateTime() : ModelNow();
            OnLine->FieldByName(QStringLiteral("delayedto"))->SetAsDateTime(base.addSecs(qint64(aInterval) * 60));
        }
        OnLine->FieldByName(QStringLiteral("velin_state"))->SetAsInteger(aQorState);
        TqorLockRE lock(FDBMain);
        OnLine->SaveData(ci);
        // Leaving here keeps states 8 and 9 out of the base class's switch and sends no request to
        // the logger service.
        return;
    }
    TqorBaseObject::SetQORState(aQorState, aStateFlag, 15);
    // Only states 1 to 6 are announced to the logger service; any other has been handled
    // completely by the base class.
    if (aQorState < 1 || aQorState > 6)
        return;
    // Tell the logger service through the first object element bound to an
    // element of a module (an unbound first one, e.g. an element removed
    // since, must not keep the service from hearing of the switch).
    const TqorModule* m = nullptr;
    for (const auto& oe : ObjectElements)
        if (const TqorElement* e = oe->Element(); e && e->Module()) {
            m = e->Module();
            break;
        }
    // The switch has already been made by the base class at this point; only the notice to the
    // service is dropped, with an error in the log.
    if (!m) {
        Log(QStringLiteral("Objekt %1: žádný připojený prvek, požadavek 741 (%2) nepodán")
                .arg(FieldStr(QStringLiteral("object_sn")), aQorState == 1 ? QStringLiteral("ON") : QStringLiteral("OFF")),
            ltError);
        return;
    }
    // The request reads logger id, serial, word, for example "5|A12|ON"; state 1 gives ON and 2 to
    // 6 give OFF. Serial and word are filled in by one arg() call, so a percent sign in the serial
    // is not taken for a placeholder.
    const QString request = QStringLiteral("%1|%2|%3")
                                .arg(m->FieldInt(QStringLiteral("datalogger_id")))
                                .arg(FieldStr(QStringLiteral("object_sn")),
                                     aQorState == 1 ? QStringLiteral("ON") : QStringLiteral("OFF"));
    ChangeHandlingRequest(741, 0, request);
}

// The result is the numerically highest state among the bound and shown elements: 1, 11 and 3 give
// 11. With nothing to show it is 0.
int TqorObject::GetOnLineState() const
{
    IqorModelCustomer* c = ModelCustomer(ci);
    const bool custom = c && c->CustomValues();
    const bool box = IsTransportBox();
    int result = 0;
    for (const auto& oe : ObjectElements) {
        const TqorElement* e = oe->Element();
        if (!e || oe->ShowType() == ShowTypeNoShow)
            continue;
        // A transport box reports 1 as soon as it has one bound and shown element, whatever states
        // its elements are in.
        if (box) {
            if (result < 1 || result == osNotLoaded)
                result = 1;
            continue;
        }
        // The state compared is the state kept, so the result does not
        // depend on the order of the elements.
        const int s = custom ? e->OnLineStateC() : e->OnLineState();
        if (s > result)
            result = s;
    }
    return result;
}

// A state of -1 asks for the state of aOE's element; any other value is used as given, and aOE may
// then be null. An unbound element or one without an on-line row gets the default colours.
TColorScheme TqorObject::GetColorScheme(const TqorObjectElement* aOE, int cOEState) const
{
    TColorScheme start;
    int state = cOEState;
    if (state == -1) {
        const TqorElement* e = aOE ? aOE->Element() : nullptr;
        if (!e || !e->OnLine || !e->OnLine->RecordExist())
            return start;
        IqorModelCustomer* c = ModelCustomer(ci);
        // Has to pick between raw and customer values in the same way as GetOnLineState, or the
        // colours and the object's state would disagree.
        state = c && c->CustomValues() ? e->OnLineStateC() : e->OnLineState();
    }
    const bool on = GetQORState() == 1;
    auto scheme = [](quint32 f, quint32 b) { return TColorScheme{f, b}; };
    switch (state) {
    case 1:
        return scheme(0x000000, 0xC0DCC0);
    case 2: case 3: case 4: case 5: case 6: case 15:
        return scheme(0x000000, 0xCFCFCF);
    case 8: case 9:
        // When the object is not in state 1, the background of the switched-on scheme becomes the
        // text colour on the background of state 1. States 11 and 12 follow the same pattern.
        return on ? scheme(0x0000FF, 0x6CF1F9) : scheme(0x6CF1F9, 0xC0DCC0);
    case 11: case 12:
        return on ? scheme(0x00FFFF, 0x6262FF) : scheme(0x6262FF, 0xC0DCC0);
    case 13:
        if (!on)
            return start;
        // A read error on a transport box takes the colours of state 1, in line with
        // GetOnLineState, which reports 1 for such a box.
        return IsTransportBox() ? scheme(0x000000, 0xC0DCC0) : scheme(0x00FFFF, 0x6262FF);
    default:
        return start;
    }
}

void TqorObject::ClearElementStartDelay()
{
    for (const auto& oe : ObjectElements)
        if (TqorElement* e = oe->Element()) {
            e->SetAlarmStart(0);
            e->SetCrashStart(0);
            e->SetHW_State(1);
            e->SetHW_StatePrev(1);
        }
}

// Writes the text that StringToFont reads back, for example "Arial [B,I] ,{10} F$0000FF " for a
// bold italic font of size 10. The brackets and braces stay even when no style is set, because the
// parser finds the parts by them.
QString TqorObject::FontToString(const TFontDef& f)
{
    QStringList styles;
    if (f.Bold)
        styles << QStringLiteral("B");
    if (f.Italic)
        styles << QStringLiteral("I");
    if (f.Underline)
        styles << QStringLiteral("U");
    if (f.StrikeOut)
        styles << QStringLiteral("S");
    QString s = f.FontName + QStringLiteral(" [") + styles.join(QLatin1Char(',')) + QStringLiteral("] ,{")
                + QString::number(f.FontSize) + QLatin1Char('}');
    // The tag is left out for clNone, and the parser turns an absent tag back into clNone. The
    // value is padded to six digits because exactly six are read back.
    if (f.FontColor != TFontDef::clNone)
        s += QStringLiteral(" F$%1 ").arg(f.FontColor, 6, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("F$"), QStringLiteral("F$"));
    if (f.BackGround != TFontDef::clNone)
        s += QStringLiteral(" B$%1 ").arg(QString::number(f.BackGround, 16).rightJustified(6, QLatin1Char('0')).toUpper());
    return s;
}

TFontDef TqorObject::StringToFont(const QString& aFontDef)
{
    TFontDef f;
    const int lb = aFontDef.indexOf(QLatin1Char('['));
    const int rb = aFontDef.indexOf(QLatin1Char(']'));
    // The name is whatever stands before the bracket; a text without one, such as an empty
    // setting, gives an empty name.
    f.FontName = lb >= 0 ? aFontDef.left(lb).trimmed() : QString();
    if (lb >= 0 && rb > lb) {
        // Unknown characters are skipped, which also takes care of the commas between the letters.
        // Lower-case letters are not recognised.
        for (const QChar c : aFontDef.mid(lb + 1, rb - lb - 1)) {
            switch (c.unicode()) {
            case 'B': f.Bold = true; break;
            case 'I': f.Italic = true; break;
            case 'U': f.Underline = true; break;
            case 'S': f.StrikeOut = true; break;
            default: break;
            }
        }
    }
    const int lc = aFontDef.indexOf(QLatin1Char('{'));
    const int rc = aFontDef.indexOf(QLatin1Char('}'));
    if (lc >= 0 && rc > lc) {
        bool ok = false;
        const int size = aFontDef.mid(lc + 1, rc - lc - 1).trimmed().toInt(&ok);
        // An unreadable size between the braces becomes 8; with no braces the size stays as
        // TFontDef initialises it.
        f.FontSize = ok ? size : 8;
    }
    auto colour = [&aFontDef](const QString& tag) {
        const int i = aFontDef.indexOf(tag);
        if (i < 0)
            return TFontDef::clNone;
        const QString hex = aFontDef.mid(i + tag.size(), 6);
        bool ok = hex.size() == 6;
        const uint v = hex.toUInt(&ok, 16);
        // The length is tested again here because toUInt overwrites ok: a shorter text such as
        // "FF" is valid hex but would be a cut-off colour, so it gives clNone.
        return ok && hex.size() == 6 ? quint32(v) : TFontDef::clNone;
    };
    f.FontColor = colour(QStringLiteral("F$"));
    f.BackGround = colour(QStringLiteral("B$"));
    return f;
}

// The four numbers are edges, not sizes: "10,20,110,45" is 100 wide and 25 high. A part that is
// absent or not a number becomes 0.
TRect TqorObject::StringToPostition(const QString& APosition)
{
    const QStringList p = APosition.split(QLatin1Char(','));
    auto at = [&p](int i) { return i < p.size() ? p.at(i).trimmed().toInt() : 0; };
    return TRect{at(0), at(1), at(2), at(3)};
}

void TqorObject::WritePosition(const TRect& r)
{
    TqorXmlRecord* x = FxmlFields.get();
    XSetInt(x, "pos_x", r.Left);
    XSetInt(x, "pos_y", r.Top);
    XSetInt(x, "pos_width", r.Width());
    XSetInt(x, "pos_height", r.Height());
}

// Returns true when the position was changed, so that the caller knows there is something to save;
// nothing goes to the server from here.
bool TqorObject::SetPosition(const TRect& aPos)
{
    TqorXmlRecord* x = FxmlFields.get();
    if (!x)
        return false;
    bool a = false, b = false, c = false, d = false;
    const int px = XInt(x, "pos_x", 0, &a), py = XInt(x, "pos_y", 0, &b);
    const int pw = XInt(x, "pos_width", 0, &c), ph = XInt(x, "pos_height", 0, &d);
    // Compares with the stored fields instead of FPosition, which may hold only the defaults.
    // Moving an object without stored fields to 10, 10, 160, 35 therefore still counts as a change
    // and is written.
    if (a && b && c && d && px == aPos.Left && py == aPos.Top && pw == aPos.Width() && ph == aPos.Height())
        return false;
    FPosition = aPos;
    WritePosition(aPos);
    return true;
}

int TqorObject::GrMoveTOXy(int x, int y, bool /*force*/)
{
    // The size is taken from the current rectangle, so only the corner moves.
    SetPosition(TRect{x, y, x + FPosition.Width(), y + FPosition.Height()});
    return 0;
}

void TqorObject::GrSetWidth(int w)
{
    // Works on a copy because SetPosition takes care of updating FPosition together with the
    // settings; the left edge stays where it is.
    TRect r = FPosition;
    r.Right = r.Left + w;
    SetPosition(r);
}

void TqorObject::GrSetHeight(int h)
{
    TRect r = FPosition;
    r.Bottom = r.Top + h;
    SetPosition(r);
}

void TqorObject::SetGui_Header(const TFontDef& f)
{
    // The font applies at once even when the settings have no gui_fh field, but then it lasts only
    // until ReadSettings runs again.
    FGui_Header = f;
    if (TqorXMLField* x = FxmlFields ? FxmlFields->GetFieldByName(QStringLiteral("gui_fh")) : nullptr)
        x->SetAsString(FontToString(f));
}

void TqorObject::SetGui_Element(const TFontDef& f)
{
    FGui_Element = f;
    if (TqorXMLField* x = FxmlFields ? FxmlFields->GetFieldByName(QStringLiteral("gui_fe")) : nullptr)
        x->SetAsString(FontToString(f));
}

// Builds the key by which a layout is looked up: two analogue elements and one digital give
// "A2D1", and a kind with no elements is left out. Elements of show type 0 belong to neither.
QString TqorObject::GetElementTypeForPosition() const
{
    int k = 0, j = 0;
    for (const auto& oe : ObjectElements) {
        if (IsAnalogue(oe->ShowType()))
            ++k;
        else if (IsDigital(oe->ShowType()))
            ++j;
    }
    QString s;
    if (k > 0)
        s += QStringLiteral("A%1").arg(k);
    if (j > 0)
        s += QStringLiteral("D%1").arg(j);
    return s;
}

bool TqorObject::SetElementPositionByElementTypes(const QString& aXML)
{
    const QByteArray bytes = aXML.toUtf8();
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default, pugi::encoding_utf8))
        return false;
    // The layout is chosen by the exact key, so an object with two analogue elements and one
    // digital takes only the ELEMENTS node whose value is "A2D1". The first match is used; without
    // one no element is touched.
    const QByteArray key = GetElementTypeForPosition().toUtf8();
    pugi::xml_node found;
    for (pugi::xml_node n : doc.document_element().children("ELEMENTS"))
        if (key == n.attribute("value").value()) {
            found = n;
            break;
        }
    if (!found)
        return false;
    int a = 0, d = 0;
    for (const auto& oe : ObjectElements) {
        QByteArray name;
        if (IsAnalogue(oe->ShowType()))
            name = "A" + QByteArray::number(a++);
        else if (IsDigital(oe->ShowType()))
            name = "D" + QByteArray::number(d++);
        else
            continue;
        const pugi::xml_node child = found.child(name.constData());
        if (!child)
            continue;
        oe->SetPosition(StringToPostition(QString::fromUtf8(child.attribute("value").value())));
        // SetPosition changes only memory, so each placed element is saved here one by one.
        oe->SaveToServer();
    }
    return true;
}

std::unique_ptr<TqorObjectElement> TqorObject::CreateObjectElement()
{
    // The new row refers to the object by its id, which an object that has not been stored does
    // not have yet.
    if (Id() < 0)
        throw EqorError(QStringLiteral("CreateObjectElement nelze volat pokud není objekt uložen (chybí: object_id)"));
    // The id -1 matches no stored row and crmCreate keeps the constructor from looking for an
    // element. The result belongs to the caller; nothing reaches the database until
    // AddObjectElement.
    auto oe = std::make_unique<TqorObjectElement>(
        ci, FDBMain, RRecordKey{QStringLiteral("customer_id;ObjectElement_id"), {ci.customer_id, -1}}, crmCreate);
    oe->qorRecord->FieldByName(QStringLiteral("customer_id"))->SetAsInteger(ci.customer_id);
    oe->qorRecord->FieldByName(QStringLiteral("object_id"))->SetAsInteger(Id());
    oe->qorRecord->FieldByName(QStringLiteral("active"))->SetAsInteger(1);
    oe->qorRecord->FieldByName(QStringLiteral("xmlcfg"))->SetAsString(GetXmlTemplate(QStringLiteral("TAVRIN_OBJECTELEMENT")));
    return oe;
}

int TqorObject::AddObjectElement(std::unique_ptr<TqorObjectElement> aObjectElement, TqorObjectElement** aStored)
{
    // Cleared first, so that a caller that fails early does not read a stale pointer.
    if (aStored)
        *aStored = nullptr;
    if (!aObjectElement)
        return -1;
    TqorLockRE lock(FDBMain);
    try {
        int id = 1;
        {
            // The largest identifier plus one and the insert in one
            // transaction; the primary key refuses a duplicate.
            TqorServerTransaction tr(FDBMain, ci);
            QSqlQuery q(tr.Db());
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("SELECT COALESCE(MAX(objectelement_id) + 1, 1) AS oeid FROM "
                                                  "ObjectElement WHERE customer_id = :c"),
                                   {{QStringLiteral("c"), ci.customer_id}});
            // With 41 as the customer's largest number this gives 42; the first one gets 1 through
            // COALESCE.
            id = q.next() ? q.value(0).toInt() : 1;
            QSqlQuery ins(tr.Db());
            TqorDataSet::ExecQuery(ins,
                                   QStringLiteral("INSERT INTO ObjectElement (customer_id, object_id, objectelement_id) "
                                                  "VALUES (:customer_id, :object_id, :id)"),
                                   {{QStringLiteral("customer_id"), ci.customer_id},
                                    {QStringLiteral("object_id"), aObjectElement->FieldInt(QStringLiteral("object_id"))},
                                    {QStringLiteral("id"), id}});
            tr.Commit();
        }
        // The list takes the element only after the commit. When the insert throws, the element is
        // still held by the parameter and is freed on return, so the list does not hold an element
        // without a row.
        TqorObjectElement* oe = ObjectElements.Add(std::move(aObjectElement));
        if (aStored)
            *aStored = oe;
        // The inserted row has only its keys. The new id and the element link are set now, and
        // SaveToServer then writes the remaining fields.
        oe->SetNewId(QStringLiteral("objectelement_id"), id);
        if (TqorElement* e = oe->Element()) {
            const int eid = e->FieldInt(QStringLiteral("element_id"));
            oe->qorRecord->FieldByName(QStringLiteral("element_id"))->SetAsInteger(eid != 0 ? eid : e->Id());
        }
        oe->SaveToServer();
        return 0;
    } catch (const std::exception& ex) {
        Log(QStringLiteral("AddObjectElement: %1").arg(QString::fromUtf8(ex.what())), ltError);
        return -1;
    }
}

int TqorObject::GetElementOrderNumber() const
{
    // Finds the first free number in one pass, which relies on the list being in ascending order:
    // 1, 2, 4 gives 3, and an empty list gives 1.
    int n = 1;
    for (const auto& oe : ObjectElements)
        if (oe->ElementOrderNumber() == n)
            ++n;
    return n;
}

int TqorObject::SaveOrderNumber(TqorObjectElement* oe, int number)
{
    oe->qorRecord->FieldByName(QStringLiteral("element_order_number"))->SetAsInteger(number);
    return oe->SaveToServer();
}

// Swaps order numbers with the element numbered one lower and returns the new index. With 1, 2, 3,
// moving the last one makes it 2, its neighbour 3, and returns 1.
int TqorObject::ObjectElementMoveUp(TqorObjectElement* aObjectElement)
{
    const int v = aObjectElement->ElementOrderNumber();
    // 0 means that no order number was given, so there is no lower one to move to.
    if (v == 0)
        return -1;
    // The first one has nowhere to go: renumbering it would move its
    // values into another column of the object's data.
    const int index = ObjectElements.IndexOf(aObjectElement);
    if (index <= 0)
        return index;
    TqorObjectElement* partner = nullptr;
    for (const auto& oe : ObjectElements)
        if (oe.get() != aObjectElement && oe->ElementOrderNumber() == v - 1) {
            partner = oe.get();
            break;
        }
    if (partner) {
        SaveOrderNumber(partner, v);
        SaveOrderNumber(aObjectElement, v - 1);
        // The list is swapped along with the numbers, so its order stays the one the constructor
        // would build from the saved rows.
        ObjectElements.Exchange(ObjectElements.IndexOf(partner), ObjectElements.IndexOf(aObjectElement));
    } else {
        // With a gap below, nobody has to make room: in 1, 2, 5 the last one becomes 4 and keeps
        // its index.
        SaveOrderNumber(aObjectElement, v - 1);
    }
    return ObjectElements.IndexOf(aObjectElement);
}

int TqorObject::ObjectElementMoveDown(TqorObjectElement* aObjectElement)
{
    const int v = aObjectElement->ElementOrderNumber();
    // Nor has the last one.
    const int index = ObjectElements.IndexOf(aObjectElement);
    // An element that is not in the list and the last one both return without any change to the
    // numbers.
    if (index < 0 || index >= ObjectElements.Count() - 1)
        return index;
    TqorObjectElement* partner = nullptr;
    for (const auto& oe : ObjectElements)
        if (oe.get() != aObjectElement && oe->ElementOrderNumber() == v + 1) {
            partner = oe.get();
            break;
        }
    if (partner) {
        SaveOrderNumber(partner, v);
        SaveOrderNumber(aObjectElement, v + 1);
        ObjectElements.Exchange(ObjectElements.IndexOf(partner), ObjectElements.IndexOf(aObjectElement));
    } else {
        // A gap above is closed by one step at a time, and the index stays the same.
        SaveOrderNumber(aObjectElement, v + 1);
    }
    return ObjectElements.IndexOf(aObjectElement);
}

int TqorObject::MoveObjectTo(TqorLocationBase* aLocation)
{
    if (!aLocation)
        return 0;
    {
        TqorServerTransaction tr(FDBMain, ci);
        const TqorParams key{{QStringLiteral("c"), ci.customer_id}, {QStringLiteral("o"), Id()}};
        QSqlQuery find(tr.Db());
        TqorDataSet::ExecQuery(find,
                               QStringLiteral("SELECT * FROM LocationObject WHERE customer_id = :c AND object_id = :o "
                                              "AND active = 1"),
                               key);
        // Without an active link there is nothing to move: the transaction is left without a
        // commit, and the lists in memory stay as they are.
        if (!find.next())
            return 0;
        // The presence of the column tells which kind of table the customer has. The query has to
        // stay a SELECT * for this, since a column list would hide the answer or fail.
        const bool history = find.record().indexOf(QStringLiteral("date_disconnect")) >= 0;
        // Taken once, so the closed row ends at the very moment the new one begins.
        const QDateTime now = ModelNow();
        QSqlQuery q(tr.Db());
        if (history) {
            // The link keeps its history: the old row is closed, a new one opened.
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("UPDATE LocationObject SET active = 0, date_disconnect = :now "
                                                  "WHERE customer_id = :c AND object_id = :o AND active = 1"),
                                   {{QStringLiteral("now"), now}, {QStringLiteral("c"), ci.customer_id},
                                    {QStringLiteral("o"), Id()}});
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("INSERT INTO LocationObject (customer_id, location_id, object_id, "
                                                  "object_sn, active, date_connect) VALUES (:c, :l, :o, :sn, 1, :now)"),
                                   {{QStringLiteral("c"), ci.customer_id},
                                    {QStringLiteral("l"), aLocation->LocationId()},
                                    {QStringLiteral("o"), Id()},
                                    {QStringLiteral("sn"), FieldStr(QStringLiteral("object_sn"))},
                                    {QStringLiteral("now"), now}});
        } else {
            // One link row per object: it moves with the object.
            TqorDataSet::ExecQuery(q,
                                   QStringLiteral("UPDATE LocationObject SET location_id = :l WHERE customer_id = :c "
                                                  "AND object_id = :o AND active = 1"),
                                   {{QStringLiteral("l"), aLocation->LocationId()},
                                    {QStringLiteral("c"), ci.customer_id},
                                    {QStringLiteral("o"), Id()}});
        }
        // Committed before anything in memory moves: if a statement or the commit throws, the
        // object stays in its old location.
        tr.Commit();
    }
    TqorLocationBase* old = FLocation;
    std::unique_ptr<TqorObject> self;
    if (old) {
        // Extract hands over the ownership, so this object stays alive while it is in neither
        // list.
        self = old->Objects().Extract(this);
        CreateJournal(4, 6, QStringLiteral("Přesun objektů mezi lokalitami"),
                      QStringLiteral("Původní lokalita: ") + old->LocationName() + QStringLiteral(" nová lokalita: ")
                          + aLocation->LocationName());
    }
    // Only an object taken out of a location's list is added to the new one; without an old
    // location just the FLocation pointer is set.
    if (self)
        aLocation->Objects().Add(std::move(self));
    FLocation = aLocation;
    return 0;
}

void TqorObject::CreateJournal(int JournalType, int MessageType, const QString& MessageShort,
                               const QString& MessageLog)
{
    // Without a customer behind ci, or with nobody logged in, the entry is written with a null
    // user.
    IqorModelCustomer* c = ModelCustomer(ci);
    CreateJournal(JournalType, MessageType, MessageShort, MessageLog, c ? c->UserID() : QVariant());
}

void TqorObject::CreateJournal(int JournalType, int MessageType, const QString& MessageShort,
                               const QString& MessageLog, const QVariant& user)
{
    // The same user is entered both as the author of the entry and as the one who changed it last.
    InsertJournal({{QStringLiteral("customer_id"), ci.customer_id},
                   {QStringLiteral("client_id"), ci.client_id},
                   {QStringLiteral("user_id"), user},
                   {QStringLiteral("object_id"), Id()},
                   {QStringLiteral("user_id_changed"), user}},
                  JournalType, MessageType, MessageShort, MessageLog);
}

QString TqorObject::GetUserObjectName() const
{
    QString s = FieldStr(QStringLiteral("number")) + QStringLiteral(" - ") + FieldStr(QStringLiteral("name"));
    const QString place = FieldStr(QStringLiteral("place_number"));
    // The place is added for one customer only and when it is filled in: number 12, name Box and
    // place 7 give "12 - Box CM:7 ", with a blank at the end.
    if (TqorModelRules::NameWithPlaceNumber(FieldInt(QStringLiteral("customer_id"))) && !place.isEmpty())
        s += QStringLiteral(" CM:") + place + QLatin1Char(' ');
    return s;
}

// ---------------------------------------------------------------------------
TqorObject* TqorObjects::GetObjectBySn(const QString& aObject_sn) const
{
    // The comparison is exact, including case, and the first object with the serial wins.
    for (const auto& o : FItems)
        if (o->FieldStr(QStringLiteral("object_sn")) == aObject_sn)
            return o.get();
    return nullptr;
}

// Searches the bound elements of each object in list order. An element used by several objects is
// the same one wherever it is found, so the first hit is enough.
TqorElement* TqorObjects::GetElementById(int pId) const
{
    for (const auto& o : FItems)
        if (TqorElement* e = o->ObjectElements.GetElementById(pId))
            return e;
    return nullptr;
}

// Where several objects use the element, this returns the first of them in list order, so the
// result does not show that there are more.
TqorObject* TqorObjects::GetObjectWithElementId(int pId) const
{
    for (const auto& o : FItems)
        if (o->ObjectElements.GetElementById(pId))
            return o.get();
    return nullptr;
}
