// The laboratory part of the demo: the laboratory's own customer with its
// validation sensor set, reference standards and fixtures, an address book
// entry, and one calibrated object of the demo customer with its protocol.
#include "demo_builder.h"

#include "core/db/u_dataset.h"
#include "core/util/u_string_utils.h"

#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <cmath>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Each call gets its own QSqlQuery, so these writes do not disturb a result set the caller still
// holds in another query. The SQL text keeps its named placeholders and the values travel
// separately in params, which may be left empty for a statement without any.
void Run(QSqlDatabase db, const QString& sql, const TqorParams& params = {})
{
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, sql, params);
}

// Object number 1 describes the 16 validation sensors; the others are the
// laboratory's reference standards and fixtures. Their identifiers stay clear
// of the demo customer's, so a look-up by identifier alone never mixes the two
// customers up.
struct RLabObject {
    // The object_id under customer 900. FillDemoLaboratory derives the object's number by
    // subtracting 90000, so 90003 becomes "3"; a new entry has to stay above that base.
    // FillDemoReferences finds the standards and fixtures by these same values.
    int Id;
    // Converted with QLatin1String, so it has to stay plain ASCII, as does Type; Name and
    // Description go through fromUtf8 and may carry Czech letters.
    const char* Sn;
    const char* Name;
    const char* Description;
    const char* Type;
};
// Both FillDemoLaboratory and ConnectDemoLaboratory walk this table, which keeps the serial
// numbers in Object, LocationObject and ObjectOnline equal. The first entry is also written out
// literally elsewhere: 90001 in the sensor elements and 900001 in the measurement rows, so
// changing it here means changing it there.
const RLabObject kLabObjects[] = {
    {90001, "900001", "Validační sada 16 čidel", "Validace", "THP 16"},
    {90002, "900002", "Referenční teploměr Pt100", "Etalon", "RT-100"},
    {90003, "900003", "Referenční vlhkoměr", "Etalon", "RH-ref"},
    {90004, "900004", "Kalibrační lázeň", "Přípravek", "KL-20"},
    {90005, "900005", "Klimatická komora", "Přípravek", "KK-150"},
};

}  // namespace

// Adds the workstation row, one location, and a link and on-line row per laboratory object; the
// Customer and Object rows come from FillDemoLaboratory. The inserts do not look for existing
// rows, so this is meant to run once on a database.
void ConnectDemoLaboratory(QSqlDatabase db, int clientId, const QDateTime& now)
{
    // The customers model loads a customer with this workstation's row and
    // its objects through their locations.
    Run(db, QStringLiteral("INSERT INTO Client (customer_id, client_id, name_pc, place, check_in, live_counter, active, "
                           "xmlcfg) VALUES (900, :k, 'DEMO-PC', :p, :t, 0, 1, '<xml/>')"),
        {{QStringLiteral("k"), clientId}, {QStringLiteral("p"), QString::fromUtf8("Laboratoř")}, {QStringLiteral("t"), now}});
    // The next location number is taken over all customers, not just 900: with 3 as the highest
    // the new one is 4, and COALESCE turns the NULL of an empty table into 1. Nothing reserves the
    // number, so no other writer may add locations before the insert below.
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, QStringLiteral("SELECT COALESCE(MAX(location_id), 0) + 1 FROM Location"), {});
    const int location = q.next() ? q.value(0).toInt() : 1;
    Run(db, QStringLiteral("INSERT INTO Location (location_id, customer_id, name, customer_name_long, department, "
                           "customer_street, customer_town, customer_postcode, active, state, xmlcfg) VALUES (:l, 900, "
                           ":n, :cn, :n, :s, 'Brno', '61200', 1, 1, '<xml/>')"),
        {{QStringLiteral("l"), location},
         {QStringLiteral("n"), QString::fromUtf8("Laboratoř")},
         {QStringLiteral("cn"), QString::fromUtf8("Kalibrační laboratoř Tavrin")},
         {QStringLiteral("s"), QString::fromUtf8("Technická 12")}});
    for (const RLabObject& o : kLabObjects) {
        const TqorParams p{{QStringLiteral("o"), o.Id}, {QStringLiteral("l"), location}, {QStringLiteral("sn"), QLatin1String(o.Sn)}};
        Run(db, QStringLiteral("INSERT INTO LocationObject (customer_id, object_id, location_id, object_sn, active) "
                               "VALUES (900, :o, :l, :sn, 1)"),
            p);
        Run(db, QStringLiteral("INSERT INTO ObjectOnline (customer_id, object_id, object_sn, state, velin_state, "
                               "clients_watch) VALUES (900, :o, :sn, 1, 0, :w)"),
            {{QStringLiteral("o"), o.Id}, {QStringLiteral("sn"), QLatin1String(o.Sn)}, {QStringLiteral("w"), QString(65, u'0')}});
    }
}

// Builds the whole export in memory: ten preamble lines, a column heading, then one row a minute.
// Both ends are included, so 240 minutes give 241 rows and 0 minutes give one. The objectSn goes
// into the "ID:" line, while the rows name customer 900 and object 900001, the sensor set that
// measures.
QByteArray DemoValidationMeasurement(const QString& objectSn, const QDateTime& start, int minutes)
{
    // A fridge switched on at room temperature: every sensor falls towards
    // its own steady level (warmer at the top and by the door, colder by the
    // evaporator) at its own pace, and once down it follows the compressor's
    // cycle of about 24 minutes.
    const auto stamp = [](const QDateTime& t) { return t.toString(QStringLiteral("d.M.yyyy H:mm:ss")); };
    // The LL suffix makes the multiplication 64-bit, so a large minute count does not overflow int
    // before addSecs receives it.
    const QDateTime end = start.addSecs(60LL * minutes);
    QStringList lines{QStringLiteral("Export Tavrin: DM"),
                      QStringLiteral("ID:") + objectSn,
                      QString::fromUtf8("Popis:Validace chladničky - náběh z teploty okolí (demo)"),
                      QStringLiteral("Reg:5,0"),
                      QStringLiteral("Dif:1,0"),
                      QStringLiteral("Zap:"),
                      QStringLiteral("OD:") + stamp(start),
                      QStringLiteral("DO:") + stamp(end),
                      QString::fromUtf8("Interval:60 s"),
                      QStringLiteral("***")};
    // Sixteen pairs of columns, a value and its state. The value columns are numbered in
    // upper-case hexadecimal, A0 to AF, like the element names FillDemoLaboratory writes, whereas
    // the state columns count in decimal from 0 to 15. The row loop has to append its pairs in the
    // same order.
    QString head = QString::fromUtf8("záznam;zákazník;objekt;logger;datum a čas");
    for (int i = 0; i < 16; ++i)
        head += QStringLiteral(";A%1;stav %2").arg(QString::number(i, 16).toUpper()).arg(i);
    lines << head;
    // The Czech locale writes a decimal comma, matching the "5,0" and "1,0" of the preamble.
    const QLocale c(QLocale::Czech);
    for (int m = 0; m <= minutes; ++m) {
        QString line = QStringLiteral("%1;900;900001;1;%2").arg(m + 1).arg(stamp(start.addSecs(60LL * m)));
        for (int i = 0; i < 16; ++i) {
            // Sensor 0 is the top left place and sensor 15 the bottom right one; sensor 7, for
            // example, is row 1, column 3.
            const int row = i / 4, column = i % 4;  // 4 shelves of 4 places, top shelf first
            // The steady temperature drops 0.6 per shelf, from 5.9 at the top to 4.1 at the
            // bottom. The last column adds 0.5 and sensor 0 loses 1.0, so sensor 0 settles around
            // 4.9, sensor 3 around 6.4 and sensor 15 around 4.6.
            const double level = 5.0 + 0.6 * (1.5 - row) + (column == 3 ? 0.5 : 0.0) - (row == 0 && column == 0 ? 1.0 : 0.0);
            // The time constant in minutes, from 22 for sensor 0 to 43 for sensor 15, so lower
            // shelves and later columns cool more slowly.
            const double tau = 22.0 + 4.0 * row + 3.0 * column;
            const double t = m;
            // The share of the starting difference that is still left: 1 at minute 0, about 0.37
            // after one time constant.
            const double fall = std::exp(-t / tau);
            // The factor (1 - fall) fades the wave in, so it is zero at the start and approaches
            // an amplitude of 0.5 once the sensor is cold. Each column lags the one before by 0.4
            // radians, which keeps the curves from lying on top of each other.
            const double cycle = 0.5 * (1.0 - fall) * std::sin(2.0 * M_PI * t / 24.0 - 0.4 * column);
            // At minute 0 the level cancels out and leaves the room temperature, 22.9 on the top
            // shelf down to 22.0 on the bottom one. Sensor 0 at minute 22: 4.9 + 18.0 * 0.368 -
            // 0.16 is about 11.36, written as "11,4".
            const double value = level + (22.0 + 0.3 * (3 - row) - level) * fall + cycle;
            line += u';' + c.toString(value, 'f', 1) + QStringLiteral(";1");
        }
        lines << line;
    }
    // The text is converted to the ANSI code page line by line and ended with CR LF, the last line
    // included. A caller that needs text again has to go through FromAnsi, as
    // FillDemoLabMeasurements does.
    QByteArray out;
    for (const QString& l : std::as_const(lines))
        out += ToAnsi(l) + "\r\n";
    return out;
}

// Creates the table and fills in two four-hour measurements. The serial number has to fit the six
// characters of object_sn, which DemoObjectSn's numbers do.
void FillDemoLabMeasurements(QSqlDatabase db, const QString& objectSn, const QDateTime& now)
{
    // The laboratory's central table of measurements, as the measured-data
    // picker reads it: this morning's measurement of the object and an older,
    // processed one.
    QSqlQuery ddl(db);
    // There is no IF NOT EXISTS, so a second call on the same database fails here and throws
    // before any row is written. The statement runs directly on the query, hence the explicit
    // check of its result.
    if (!ddl.exec(QStringLiteral("CREATE TABLE cv_object_data_measured (object_sn VARCHAR(6), measured_at TIMESTAMP, "
                                 "inserted_at TIMESTAMP, description TEXT, inserted_by NUMERIC(12), measured_by "
                                 "NUMERIC(12), measured_data TEXT, processed_at TIMESTAMP)")))
        throw EqorDatabaseError(ddl.lastError().text());
    // Five hours back, then down to the full hour: 14:35 gives 9:00. The measurement lasts four
    // hours and is entered ten minutes after its end, at 13:10 here, so even when now is a full
    // hour the entry time lies 50 minutes in the past.
    QDateTime start = now.addSecs(-5 * 3600);
    start.setTime(QTime(start.time().hour(), 0));
    const struct {
        QDateTime Start;
        const char* Description;
        bool Processed;
    } rows[] = {{start, "Validace chladničky po instalaci", false},
                {start.addDays(-7), "Zkušební měření před validací", true}};
    // The 240 minutes of data match the four hours inside inserted_at; change both together. An
    // unprocessed measurement gets a typed null as processed_at, a processed one the day after its
    // start.
    for (const auto& r : rows)
        Run(db, QStringLiteral("INSERT INTO cv_object_data_measured (object_sn, measured_at, inserted_at, description, "
                               "inserted_by, measured_by, measured_data, processed_at) VALUES (:sn, :m, :i, :d, 1, 1, "
                               ":data, :p)"),
            {{QStringLiteral("sn"), objectSn},
             {QStringLiteral("m"), r.Start},
             {QStringLiteral("i"), r.Start.addSecs(4 * 3600 + 600)},
             {QStringLiteral("d"), QString::fromUtf8(r.Description)},
             {QStringLiteral("data"), FromAnsi(DemoValidationMeasurement(objectSn, r.Start, 240))},
             {QStringLiteral("p"), r.Processed ? QVariant(r.Start.addDays(1)) : QVariant(QMetaType::fromType<QDateTime>())}});
}

// Paints from back to front, later shapes covering earlier ones, and returns the encoded BMP file
// as bytes. Shape coordinates are image pixels, so a change of the image size does not rescale the
// drawing.
QByteArray DemoValidationPicture()
{
    // A front view of an open two-door fridge with four shelves, drawn in
    // plain rectangles (no text: the builder runs without a display).
    QImage img(410, 300, QImage::Format_RGB32);
    img.fill(0xFFFFFF);
    QPainter p(&img);
    // Takes corner coordinates instead of a size, with the right and lower edge excluded. QColor
    // built from a QRgb ignores the alpha byte, so the plain 0xRRGGBB values paint opaque.
    const auto fill = [&](int x0, int y0, int x1, int y1, QRgb rgb) { p.fillRect(x0, y0, x1 - x0, y1 - y0, QColor(rgb)); };
    // The border of thickness t grows inwards, so a frame covers the same outer rectangle as a
    // fill with the same corners.
    const auto frame = [&](int x0, int y0, int x1, int y1, int t, QRgb rgb) {
        fill(x0, y0, x1, y0 + t, rgb);
        fill(x0, y1 - t, x1, y1, rgb);
        fill(x0, y0, x0 + t, y1, rgb);
        fill(x1 - t, y0, x1, y1, rgb);
    };
    fill(60, 20, 350, 285, 0xEEF4FA);            // inside
    // Six pixels of border leave 66..344 by 26..279 free inside; the evaporator cover, the shelves
    // and the drawer below are fitted to these limits.
    frame(60, 20, 350, 285, 6, 0x505860);        // cabinet
    fill(66, 26, 344, 58, 0xB8D4EE);             // evaporator and fan cover
    frame(66, 26, 344, 58, 2, 0x6080A0);
    for (int k = 0; k < 3; ++k)
        frame(170 + 60 * k, 32, 210 + 60 * k, 52, 2, 0x6080A0);  // fan grilles
    // The shelves start at 100, 148, 196 and 244; the last one ends at 248, clear of the drawer
    // that begins at 262.
    for (int s = 0; s < 4; ++s)
        fill(66, 100 + 48 * s, 344, 104 + 48 * s, 0x8C969E);     // shelves
    fill(66, 262, 344, 279, 0xD0D8E0);           // bottom drawer
    frame(66, 262, 344, 279, 2, 0x8C969E);
    fill(24, 20, 30, 285, 0x505860);             // open door, hinge side
    fill(30, 40, 56, 48, 0x8C969E);
    fill(30, 250, 56, 258, 0x8C969E);
    fill(10, 120, 16, 190, 0x303438);            // handle
    // Painting has to be finished before the image is encoded, while the painter object itself
    // lives on to the end of the function.
    p.end();
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "BMP");  // 24 bits a pixel
    return bmp;
}

// Writes the laboratory's customer, objects and sensors, then the address, then a calibration of
// the demo customer's first object. That customer's objects and elements have to exist already,
// because the last part reads them back.
void FillDemoLaboratory(QSqlDatabase db, int customerId, const QDateTime& now)
{
    constexpr int lab = 900;
    // When the demo customer is itself number 900 its row is left to the caller, and a second one
    // would repeat the customer number.
    if (customerId != lab)
        Run(db, QStringLiteral("INSERT INTO Customer (customer_id, name, department, street, town, postcode, active, state) "
                               "VALUES (900, :n, :d, :s, :t, :p, 1, 1)"),
            {{QStringLiteral("n"), QString::fromUtf8("Kalibrační laboratoř Tavrin")},
             {QStringLiteral("d"), QString::fromUtf8("Laboratoř")},
             {QStringLiteral("s"), QString::fromUtf8("Technická 12")},
             {QStringLiteral("t"), QStringLiteral("Brno")},
             {QStringLiteral("p"), QStringLiteral("61200")}});
    for (const RLabObject& o : kLabObjects)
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
    // Identifiers and order numbers count from 1 but names from 0: i = 11 gives element 90011,
    // order 11 and the name "AA".
    for (int i = 1; i <= 16; ++i)
        Run(db,
            QStringLiteral("INSERT INTO ObjectElement (customer_id, objectelement_id, object_id, element_order_number, "
                           "active, xmlcfg) VALUES (900, :id, 90001, :ord, 1, :x)"),
            {{QStringLiteral("id"), 90000 + i},
             {QStringLiteral("ord"), i},
             // Named as the validation names its sensors (A0 … AF), so the
             // chart's legend matches the statistics and the markers.
             {QStringLiteral("x"), QStringLiteral("<xml><element><user_configuration><unit_type value=\"1\"/>"
                                                  "<unit_show value=\"1\"/><show_type value=\"1\"/>"
                                                  "<element_name value=\"A%1\"/><decimal_place value=\"1\"/>"
                                                  "</user_configuration></element></xml>")
                                       .arg(QString::number(i - 1, 16).toUpper())}});

    // An address with one department.
    Run(db, QStringLiteral("INSERT INTO AddressBook (address_id_master, customer_id, name, name_short, street, town, "
                           "postcode, country, ico) VALUES (0, :c, :n, 'NT', :s, 'Brno', '60200', :co, '12345678')"),
        {{QStringLiteral("c"), customerId},
         {QStringLiteral("n"), QString::fromUtf8("Nemocnice Tavrin a.s.")},
         {QStringLiteral("s"), QString::fromUtf8("Nemocniční 1")},
         {QStringLiteral("co"), QString::fromUtf8("Česká republika")}});
    // The insert above leaves address_id to the database, so the new row is found as the highest
    // identifier. This relies on ascending identifiers and on nobody else adding addresses in
    // between. The department then points to it through address_id_master, where the company
    // itself has 0.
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
    // The join drops objects without elements, so the first row is the lowest object that has a
    // sensor. With no such object the calibration is left out, while the laboratory and the
    // address written above stay.
    if (!q.next())
        return;
    const QString sn = q.value(0).toString();
    const QString objectName = q.value(1).toString() + QStringLiteral(" - ") + q.value(2).toString();
    const int element = q.value(3).toInt();
    const int order = q.value(4).toInt();
    const TqorParams key{{QStringLiteral("sn"), sn}, {QStringLiteral("c"), customerId}};
    // In the cv_ tables object_number holds the serial number, not Object.number; the latter goes
    // into the name, as "number - name".
    Run(db, QStringLiteral("INSERT INTO cv_object (object_number, object_name, object_inventory_number) "
                           "VALUES (:sn, :n, ' --- ')"),
        {{QStringLiteral("sn"), sn}, {QStringLiteral("n"), objectName}});
    // The set number 1 together with the serial number ties the element, point, reading and
    // protocol link rows below to this set.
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
    // The results are fixed texts that have to agree with the readings below: the reference
    // averages 20.02, the sensor 20.175, shown as 20,2, and the difference rounds to 0,2. The
    // certificate number and the first two uncertainties repeat those FillDemoReferences gives to
    // standard 90002.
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
    // Each pass stores the reference and the sensor reading under the same time, one minute apart
    // from an hour before now. The reference uses the element number plus 10000, the same value as
    // etalon_element_id above, which keeps the two series apart.
    for (int i = 0; i < 4; ++i)
        for (const auto& [id, value] : {std::pair{element + 10000, etalon[i]}, std::pair{element, sensor[i]}})
            Run(db, QStringLiteral("INSERT INTO cv_data (object_number, cv_set_id, calibration_point_id, element_id, "
                                   "time, value) VALUES (:sn, 1, 1, :e, :t, :v)"),
                {{QStringLiteral("sn"), sn},
                 {QStringLiteral("e"), id},
                 {QStringLiteral("t"), now.addSecs(-3600 + 60 * i)},
                 {QStringLiteral("v"), value}});
    // The customer number is padded to three digits: customer 1 gives "KL-001-0001" and 161 gives
    // "KL-161-0001". Longer numbers are not cut.
    const QString protocol = QStringLiteral("KL-%1-0001").arg(customerId, 3, 10, QLatin1Char('0'));
    // Here object_number carries the padded customer number, such as "001", not a serial number;
    // the calibrated object is reached through the link row that follows.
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
