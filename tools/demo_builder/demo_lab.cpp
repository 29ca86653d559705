// The laboratory part of the demo: the laboratory's own customer with its
// validation sensor set, reference standards and fixtures, an address book
// entry, and one calibrated object of the demo customer with its protocol.
#include "demo_builder.h"

#include "core/db/u_dataset.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

void Run(QSqlDatabase db, const QString& sql, const TqorParams& params = {})
{
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, sql, params);
}

}  // namespace

void FillDemoLaboratory(QSqlDatabase db, int customerId, const QDateTime& now)
{
    constexpr int lab = 900;
    if (customerId != lab)
        Run(db, QStringLiteral("INSERT INTO Customer (customer_id, name, department, street, town, postcode, active, state) "
                               "VALUES (900, :n, :d, :s, :t, :p, 1, 1)"),
            {{QStringLiteral("n"), QString::fromUtf8("Kalibrační laboratoř Tavrin")},
             {QStringLiteral("d"), QString::fromUtf8("Laboratoř")},
             {QStringLiteral("s"), QString::fromUtf8("Technická 12")},
             {QStringLiteral("t"), QStringLiteral("Brno")},
             {QStringLiteral("p"), QStringLiteral("61200")}});
    // Object number 1 describes the 16 validation sensors; the others are the
    // laboratory's reference standards and fixtures. Their identifiers stay
    // clear of the demo customer's, so a look-up by identifier alone never
    // mixes the two customers up.
    struct RLabObject {
        int Id;
        const char* Sn;
        const char* Name;
        const char* Description;
        const char* Type;
    };
    const RLabObject objects[] = {
        {90001, "900001", "Validační sada 16 čidel", "Validace", "THP 16"},
        {90002, "900002", "Referenční teploměr Pt100", "Etalon", "RT-100"},
        {90003, "900003", "Referenční vlhkoměr", "Etalon", "RH-ref"},
        {90004, "900004", "Kalibrační lázeň", "Přípravek", "KL-20"},
        {90005, "900005", "Klimatická komora", "Přípravek", "KK-150"},
    };
    for (const RLabObject& o : objects)
        Run(db,
            QStringLiteral("INSERT INTO Object (customer_id, object_id, object_sn, number, name, object_description, "
                           "object_type, manufacturer, active, state) VALUES (900, :id, :sn, :num, :name, :d, :t, 'Tavrin', "
                           "1, 1)"),
            {{QStringLiteral("id"), o.Id},
             {QStringLiteral("sn"), QLatin1String(o.Sn)},
             {QStringLiteral("num"), QString::number(o.Id - 90000)},
             {QStringLiteral("name"), QString::fromUtf8(o.Name)},
             {QStringLiteral("d"), QString::fromUtf8(o.Description)},
             {QStringLiteral("t"), QLatin1String(o.Type)}});
    for (int i = 1; i <= 16; ++i)
        Run(db,
            QStringLiteral("INSERT INTO ObjectElement (customer_id, objectelement_id, object_id, element_order_number, "
                           "active, xmlcfg) VALUES (900, :id, 90001, :ord, 1, :x)"),
            {{QStringLiteral("id"), 90000 + i},
             {QStringLiteral("ord"), i},
             {QStringLiteral("x"), QStringLiteral("<xml><element_name value=\"Čidlo %1\"/><show_type value=\"1\"/>"
                                                  "<unit_show value=\"1\"/></xml>")
                                       .arg(i)}});

    // An address with one department.
    Run(db, QStringLiteral("INSERT INTO AddressBook (address_id_master, customer_id, name, name_short, street, town, "
                           "postcode, country, ico) VALUES (0, :c, :n, 'NT', :s, 'Brno', '60200', :co, '12345678')"),
        {{QStringLiteral("c"), customerId},
         {QStringLiteral("n"), QString::fromUtf8("Nemocnice Tavrin a.s.")},
         {QStringLiteral("s"), QString::fromUtf8("Nemocniční 1")},
         {QStringLiteral("co"), QString::fromUtf8("Česká republika")}});
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, QStringLiteral("SELECT MAX(address_id) FROM AddressBook"), {});
    const int master = q.next() ? q.value(0).toInt() : 0;
    Run(db, QStringLiteral("INSERT INTO AddressBook (address_id_master, customer_id, name, deparment, street, town, "
                           "postcode, building, floor) VALUES (:m, :c, :n, :d, :s, 'Brno', '60200', 'B', '2')"),
        {{QStringLiteral("m"), master},
         {QStringLiteral("c"), customerId},
         {QStringLiteral("n"), QString::fromUtf8("Nemocnice Tavrin a.s.")},
         {QStringLiteral("d"), QString::fromUtf8("Lékárna")},
         {QStringLiteral("s"), QString::fromUtf8("Nemocniční 1")}});

    // One calibrated object of the demo customer: its first object, one
    // sensor, one point with four readings and the computed results.
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("SELECT o.object_sn, o.number, o.name, oe.objectelement_id, "
                                          "oe.element_order_number FROM Object o JOIN ObjectElement oe ON "
                                          "oe.customer_id = o.customer_id AND oe.object_id = o.object_id WHERE "
                                          "o.customer_id = :c ORDER BY o.object_id, oe.element_order_number"),
                           {{QStringLiteral("c"), customerId}});
    if (!q.next())
        return;
    const QString sn = q.value(0).toString();
    const QString objectName = q.value(1).toString() + QStringLiteral(" - ") + q.value(2).toString();
    const int element = q.value(3).toInt();
    const int order = q.value(4).toInt();
    const TqorParams key{{QStringLiteral("sn"), sn}, {QStringLiteral("c"), customerId}};
    Run(db, QStringLiteral("INSERT INTO cv_object (object_number, object_name, object_inventory_number) "
                           "VALUES (:sn, :n, ' --- ')"),
        {{QStringLiteral("sn"), sn}, {QStringLiteral("n"), objectName}});
    Run(db, QStringLiteral("INSERT INTO cv_set (customer_id, object_number, cv_set_id, user_note, created) "
                           "VALUES (:c, :sn, 1, '', :t)"),
        {{QStringLiteral("c"), customerId}, {QStringLiteral("sn"), sn}, {QStringLiteral("t"), now}});
    Run(db, QStringLiteral("INSERT INTO cv_element (object_number, cv_set_id, element_id, element_order_number, "
                           "sensor_name, sensor_type, sensor_resolution, sensor_accuracy, sensor_unit) VALUES "
                           "(:sn, 1, :e, :o, :name, 'PT1000', '0,1', '---', :u)"),
        {{QStringLiteral("sn"), sn},
         {QStringLiteral("e"), element},
         {QStringLiteral("o"), order},
         {QStringLiteral("name"), QString::fromUtf8("snímač rudý")},
         {QStringLiteral("u"), QString::fromUtf8("°C")}});
    Run(db,
        QStringLiteral("INSERT INTO cv_element_point (object_number, cv_set_id, calibration_point_id, sensor_element_id, "
                       "etalon_element_id, point_name, place_temperature, metod_type, metod_name, etalon_name, "
                       "etalon_ref_number, etalon_calibration_list_id, etalon_list_valid_to, unc_1, unc_2, unc_3, unc_4, "
                       "unc_5, unc_6, unc_resolution, result_etalon, result_sensor, result_error, result_unc) VALUES "
                       "(:sn, 1, 1, :e, :et, :p, :pt, 'KP T01', :mn, :en, 'E-001', 'KL-900-0007', :valid, '0,04', "
                       "'0,02', '0,03', '0,04', '0,01', '0,1', :res, '20,02', '20,2', '0,2', '0,2')"),
        {{QStringLiteral("sn"), sn},
         {QStringLiteral("e"), element},
         {QStringLiteral("et"), element + 10000},
         {QStringLiteral("p"), QString::fromUtf8("20 °C")},
         {QStringLiteral("pt"), QString::fromUtf8("23 °C ± 5 °C")},
         {QStringLiteral("mn"), QString::fromUtf8("Metodika kalibrace teplotních snímačů")},
         {QStringLiteral("en"), QString::fromUtf8("Referenční teploměr Pt100")},
         {QStringLiteral("valid"), now.date().addYears(1)},
         {QStringLiteral("res"), true}});
    const double etalon[] = {20.00, 20.02, 20.04, 20.02}, sensor[] = {20.1, 20.2, 20.2, 20.2};
    for (int i = 0; i < 4; ++i)
        for (const auto& [id, value] : {std::pair{element + 10000, etalon[i]}, std::pair{element, sensor[i]}})
            Run(db, QStringLiteral("INSERT INTO cv_data (object_number, cv_set_id, calibration_point_id, element_id, "
                                   "time, value) VALUES (:sn, 1, 1, :e, :t, :v)"),
                {{QStringLiteral("sn"), sn},
                 {QStringLiteral("e"), id},
                 {QStringLiteral("t"), now.addSecs(-3600 + 60 * i)},
                 {QStringLiteral("v"), value}});
    const QString protocol = QStringLiteral("KL-%1-0001").arg(customerId, 3, 10, QLatin1Char('0'));
    Run(db,
        QStringLiteral("INSERT INTO cv_protocol (protocol_number, customer_id, Protocol_type, main_table_header, "
                       "customer_name, object_number, object_name, measured_by, room_temperature, validator_name, "
                       "validator_function) VALUES (:p, :c, 1, :h, :cn, :on, 'Tavrin', '', :rt, '', :vf)"),
        {{QStringLiteral("p"), protocol},
         {QStringLiteral("c"), customerId},
         {QStringLiteral("h"), QString::fromUtf8("Měřidlo")},
         {QStringLiteral("cn"), QString::fromUtf8("Nemocnice Tavrin a.s.")},
         {QStringLiteral("on"), QStringLiteral("%1").arg(customerId, 3, 10, QLatin1Char('0'))},
         {QStringLiteral("rt"), QString::fromUtf8("23 °C ± 5 °C")},
         {QStringLiteral("vf"), QString::fromUtf8("vedoucí laboratoře")}});
    Run(db, QStringLiteral("INSERT INTO cv_protocol_link (protocol_number, object_number, cv_set_id) VALUES (:p, :sn, 1)"),
        {{QStringLiteral("p"), protocol}, {QStringLiteral("sn"), sn}});
    (void)key;
}
