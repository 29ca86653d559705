// The chart's view of a model object: its object elements in list order.

#include "views/chart/u_chart.h"

#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_object.h"

namespace {

// Gives an empty string both when the object has no XML record and when the record lacks the
// field, so callers cannot tell the two apart.
QString XmlText(const TqorBaseObject& o, const char* name)
{
    const TqorXmlRecord* x = o.XmlFields();
    const TqorXMLField* f = x ? x->GetFieldByName(QString::fromLatin1(name)) : nullptr;
    return f ? f->AsString() : QString();
}

}  // namespace

QVector<TqorChartElement> ChartElementsOf(const TqorObject& aObject)
{
    QVector<TqorChartElement> out;
    for (const auto& oe : aObject.ObjectElements) {
        TqorChartElement e;
        e.OEID = oe->FieldInt(QStringLiteral("objectelement_id"));
        e.OrderNumber = oe->ElementOrderNumber();
        e.ShowType = oe->ShowType();
        e.ScaleType = XmlText(*oe, "scale_type");
        e.ScaleStart = XmlText(*oe, "scale_start");
        e.ScaleEnd = XmlText(*oe, "scale_end");
        // A borrowed pointer: the object keeps its element, so the list must not be used after the
        // element is gone.
        e.ObjectElement = oe.get();
        // Without a linked element the name comes from the object element itself, and HasElement
        // and the alarm limits keep the defaults of TqorChartElement.
        if (const TqorElement* el = oe->Element()) {
            e.HasElement = true;
            e.Name = el->FieldStr(QStringLiteral("name"));
            e.AlarmMin = el->Alarm_min();
            e.AlarmMax = el->Alarm_max();
        } else {
            e.Name = oe->ElementName();
        }
        out.append(e);
    }
    return out;
}

void TqorChart::Initialize(TqorObject* aQorObject, const TqorChartSettings& settings)
{
    // A null object is allowed and gives the chart an empty list.
    FqorObject = aQorObject;
    Initialize(aQorObject ? ChartElementsOf(*aQorObject) : QVector<TqorChartElement>(), settings);
}
