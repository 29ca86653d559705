// The texts an object's values travel in: SMS and e-mail notifications and
// the spoken announcement of its alarms.
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/model/u_qor_model_internal.h"
#include "core/model/u_qor_object_texts.h"
#include "core/util/constants.h"
#include "core/util/qor_utils.h"
#include "core/util/u_string_utils.h"

#include <QLocale>

namespace {

// QLocale() is the application's default locale, so the decimal separator follows it: 4.25 may
// appear with a comma or a point.
QString OneDecimal(double v) { return QLocale().toString(v, 'f', 1); }

// The system's short date and the time with seconds.
QString NowText()
{
    // The clock is read once, so the date and the time belong to the same moment even when the
    // call falls on midnight.
    const QDateTime now = ModelNow();
    return QLocale().toString(now.date(), QLocale::ShortFormat) + u' ' + now.time().toString(QStringLiteral("H:mm:ss"));
}

// False for a null record, a missing field and a text of blanks alike. A text "0" does count, so a
// limit of zero is still a limit.
bool HasText(const TqorXmlRecord* x, const char* name)
{
    const TqorXMLField* f = x ? x->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    return f && !f->AsString().trimmed().isEmpty();
}

// One filled limit out of the four is enough. The result decides which elements ObjectValuesText
// lists first in the e-mail table.
bool HasLimit(const TqorElement* e)
{
    const TqorXmlRecord* x = e->XmlFields();
    return HasText(x, "alarm_min") || HasText(x, "alarm_max") || HasText(x, "crash_min") || HasText(x, "crash_max");
}

// Background of a row in the e-mail table. The ranges are closed at both ends: 9 is still yellow
// and 10 already red, while states outside them, such as 0, 2 or 13, stay white.
QString StateColour(int state)
{
    if (state == 1)
        return QStringLiteral("#00CC00");
    if (state >= 7 && state <= 9)
        return QStringLiteral("#FFCC00");
    if (state >= 10 && state <= 12)
        return QStringLiteral("#FF0000");
    return QStringLiteral("white");
}

}  // namespace

// Works on plain values only, so it needs neither the model nor a lock. An unbound element or
// another format gives an empty text, which callers can append without a check.
QString ObjectElementValueText(const RObjectElementText& e, int aFmt)
{
    if (!e.Bound || (aFmt != 1 && aFmt != 2))
        return QString();
    try {
        QString name = e.Name.trimmed();
        const int show = e.ShowType;
        const double value = e.Value;
        const int state = e.State;
        if (aFmt == 1) {
            // From 20 up the show type means a state in words instead of a measured quantity. The
            // fraction is cut off, not rounded, so 1.9 is looked up as 1.
            if (show >= 20)
                return name + QStringLiteral(": ") + DoorStateText(show, std::trunc(value));
            return name + QStringLiteral(": ") + OneDecimal(value) + u' ' + QuantityUnitSymbol(show);
        }
        QString text;
        if (show >= 20)
            text = name + QStringLiteral(": ") + DoorStateText(show, std::trunc(value)) + u' ' + OnLineStateName(state);
        else
            text = name + QStringLiteral(": ") + OneDecimal(value) + u' '
                   + QuantityUnitSymbol(show).replace(QString::fromUtf8("°"), QStringLiteral("st.")) + u' '
                   + OnLineStateName(state);
        return RemoveDiacritics(text);
    } catch (const std::exception&) {
        // A failure is confined to this one element: its place in the message shows the marker and
        // the remaining elements are still listed.
        return QStringLiteral("[EXP ?]");
    }
}

QString ObjectValuesText(const RObjectText& o, int aFormat)
{
    if (aFormat == 3) {
        QString s = QStringLiteral("Tavrin ID:") + o.ObjectSn + QStringLiteral("  ") + o.UserName + u' ' + NowText()
                    + u' ';
        // Format 3 asks for element format 2, the one with the state and without diacritics. An
        // unbound element adds just the separating space.
        for (const auto& e : o.Elements)
            s += ObjectElementValueText(e, 2) + u' ';
        return s;
    }
    if (aFormat != 4)
        return QString();

    // Elements with limits carry the alarm; when none has limits every shown
    // analogue element is listed, so an alarm e-mail is never blank.
    auto rowsOf = [&o](bool limitsOnly) {
        // Builds the table rows for one pass over the elements. Unbound elements and show types
        // from 16 up are left out in both passes, whether they have limits or not.
        QString rows;
        for (const auto& e : o.Elements) {
            if (!e.Bound || e.ShowType >= 16 || (limitsOnly && !e.HasLimit))
                continue;
            const QString bg = StateColour(e.State);
            // All four texts go into one arg() call, which fills the places in a single pass. A
            // "%1" typed into an element name is therefore not replaced again, and the name is
            // escaped because it lands in HTML.
            rows += QStringLiteral("<tr><td bgcolor=\"%1\">%2</td><td bgcolor=\"%1\"><b>%3</b></td>"
                                   "<td bgcolor=\"%1\">%4</td></tr>")
                        .arg(bg, e.XmlElementName.toHtmlEscaped(), OneDecimal(e.Value),
                             OnLineStateName(e.State).toHtmlEscaped());
        }
        return rows;
    };
    QString rows = rowsOf(true);
    // The test is on the rows produced, not on the limits: if the only element with limits has
    // show type 20, the first pass is empty and the second lists the analogue elements.
    if (rows.isEmpty())
        rows = rowsOf(false);
    // The rows are already escaped HTML and go in as they are; the names from the object are
    // escaped here. The single arg() call again keeps percent signs inside the rows untouched.
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" "
                          "\"http://www.w3.org/TR/html4/loose.dtd\"><html><head><meta http-equiv=\"Content-Type\" "
                          "content=\"text/html; charset=utf-8\"></head><body>"
                          "<table align=\"left\" border=\"1\" cellspacing=\"0\" cellpadding=\"7\" "
                          "style=\"border-collapse:collapse\">"
                          "<tr><td colspan=\"3\"><b>%1 - RZ: %2</b></td></tr>"
                          "<tr><td>Název senzoru</td><td>Hodnota</td><td>Stav</td></tr>%3"
                          "<tr><td colspan=\"3\">Odesláno: %4<br><p>Upozornění číslo: %5<br>"
                          "<font size=\"2\">Tavrin, Wexa s.r.o. (%6)</font></td></tr></table></body></html>")
        .arg(o.UserName.toHtmlEscaped(), o.PlaceNumber.toHtmlEscaped(), rows, NowText(),
             QString::number(o.HapInfoCounter), QString::number(o.EmailReason));
}

QString ObjectEmailSubject(const RObjectText& o, const QString& aState)
{
    // A subject is plain text, so unlike in the body nothing is HTML-escaped.
    return QStringLiteral("%1 (upozornění číslo: %2 ) - %3 - RZ: %4 ")
        .arg(aState, QString::number(o.HapInfoCounter), o.UserName, o.PlaceNumber);
}

namespace {

// Copies what the text functions need out of the live element. Name comes from ElementName(),
// whereas XmlElementName is the bare setting and stays empty when the setting is missing.
RObjectElementText ElementTextOf(const TqorObjectElement& oe)
{
    RObjectElementText t;
    const TqorElement* e = oe.Element();
    t.Bound = e != nullptr;
    t.Name = oe.ElementName();
    const TqorXMLField* nf = oe.XmlFields() ? oe.XmlFields()->GetFieldByName(QStringLiteral("element_name")) : nullptr;
    t.XmlElementName = nf ? nf->AsString() : QString();
    t.ShowType = oe.ShowType();
    if (e) {
        t.HasLimit = HasLimit(e);
        // Value and state are taken from one HW() result. Two separate calls could pair a value
        // with the state of another reading.
        const RHwReading hw = e->HW();
        t.Value = hw.Value;
        t.State = hw.State;
    }
    return t;
}

// Takes a fresh copy at each call. The counter and the reason are two separate atomic loads, so
// they are not guaranteed to come from the same change.
RObjectText ObjectTextOf(const TqorObject& o)
{
    RObjectText t;
    t.ObjectSn = o.FieldStr(QStringLiteral("object_sn"));
    t.UserName = o.UserObjectName();
    t.PlaceNumber = o.FieldStr(QStringLiteral("place_number"));
    t.HapInfoCounter = o.LastHapInfoCounter.load();
    t.EmailReason = o.EmailReason.load();
    for (const auto& oe : o.ObjectElements)
        t.Elements.push_back(ElementTextOf(*oe));
    return t;
}

}  // namespace

QString TqorObjectElement::GetOnLineValueFmt(int aFmt) const { return ObjectElementValueText(ElementTextOf(*this), aFmt); }

QString TqorObject::GetValuesFormat(int aFormat) const { return ObjectValuesText(ObjectTextOf(*this), aFormat); }

QString TqorObject::GetEmailSubject(const QString& aState) const
{
    return ObjectEmailSubject(ObjectTextOf(*this), aState);
}

// Refreshes the cached state and voice tokens in FAudio. Built is tested beside the stamp because
// an object without a record has stamp 0, which alone could pass for an up-to-date cache.
void TqorObject::UpdateAudioTokens()
{
    const quint64 stamp = qorRecord ? qorRecord->ValueStamp() : 0;
    if (FAudio.Built && stamp == FAudio.Stamp)
        return;
    // The stamp is stored before the values are read. If the row changes in between, the next call
    // sees a different stamp and reads again.
    FAudio.Stamp = stamp;
    FAudio.State = GetQORState();
    const QString text = FieldStr(QStringLiteral("number"));
    if (!FAudio.Built || text != FAudio.NumberText) {
        FAudio.NumberText = text;
        FAudio.Number = TextToVoiceTokens(text);
    }
    // Converted only once, so this relies on the customer id staying the same for the object's
    // lifetime.
    if (!FAudio.Built)
        FAudio.Customer = TextToVoiceTokens(QString::number(ci.customer_id));
    FAudio.Built = true;
}

// Returns at most one announcement per call: the first due element in list order ends the loop,
// and later ones wait for a following call. NextAudioNotice carries the schedule between calls, so
// calling this changes state.
QString TqorObject::GetAudio()
{
    // Asked for every object at every tick: what comes from the object's
    // row is taken again only after the row changed.
    UpdateAudioTokens();
    if (FAudio.State != 1)
        return QString();
    IqorModelCustomer* c = ModelCustomer(ci);
    const bool custom = c && c->CustomValues();
    // With ten or more customers the states 8, 9, 11 and 12 are not spoken; the other states are
    // unaffected.
    const bool manyCustomers = c && c->CustomersCount() >= 10;
    const QString& number = FAudio.Number;
    const QString& customer = FAudio.Customer;
    for (const auto& oe : ObjectElements) {
        TqorElement* e = oe->Element();
        if (oe->ShowType() == ShowTypeNoShow || !e)
            continue;
        const int s = custom ? e->OnLineStateC() : e->OnLineState();
        const int type = e->EType();
        QString text;
        bool reset = false;  // the state ends the element's announcements
        switch (s) {
        case 0: case 1: case 7:
            if (type == 26) {
                if (e->OnLineValue() == 1)
                    text = QStringLiteral("PP|OC|") + number + QStringLiteral("|JVH");
            } else {
                reset = true;
            }
            break;
        case 8: case 9: case 11: case 12:
            if (manyCustomers)
                break;
            if (type > 15)
                text = type == 26 ? QStringLiteral("PP|OC|") + number + QStringLiteral("|JVH")
                                  : QStringLiteral("UOC|") + number + QStringLiteral("|JOD");
            else if (e->OnLineState() == 11 || e->OnLineState() == 12)
                text = QStringLiteral("OC|") + number + QStringLiteral("|JVH");
            else
                text = QStringLiteral("UOC|") + number + QStringLiteral("|TMR");
            break;
        case 2: case 3: case 4: case 5: case 6:
            text = QStringLiteral("PP|") + customer + QStringLiteral("|UOC|") + number;
            break;
        case 13:
            if (!IsTransportBox())
                text = QStringLiteral("PP|") + customer + QStringLiteral("|KRJ|UOC|") + number;
            break;
        case 10: case 14: case 15: case 16:
            reset = true;
            break;
        default:
            break;
        }
        // Most elements are quiet with nothing scheduled: they need not have
        // their `active` flag looked up by name.
        if (text.isEmpty() && !(reset && oe->NextAudioNotice != 0))
            continue;
        // Only bit 2 counts: active 2 or 3 passes, 1 does not. The test stands before the reset,
        // so an element without the bit also keeps its schedule unchanged.
        if ((e->FieldInt(QStringLiteral("active")) & 2) == 0)
            continue;
        if (reset) {
            oe->NextAudioNotice = 0;
            continue;
        }
        const qint64 now = ModelNowMs();
        if (oe->NextAudioNotice == 0) {
            // The first announcement of a state waits one minute.
            oe->NextAudioNotice = now + 60000;
            continue;
        }
        // Example: a state first seen at 0 ms is scheduled for 60000. A call at 60500 speaks it
        // and, with a retry of 5 minutes, sets 360500 as the next time.
        if (now > oe->NextAudioNotice) {
            bool ok = false;
            int retry = c ? c->ClientSetting(QStringLiteral("retry_interval")).trimmed().toInt(&ok) : 0;
            // Five minutes apply when there is no customer or the setting is missing or not a
            // whole number. A stored "0" is valid and lets the text repeat at the next later call.
            if (!ok)
                retry = 5;
            oe->NextAudioNotice = now + qint64(retry) * 60000;
            return text;
        }
    }
    return QString();
}
