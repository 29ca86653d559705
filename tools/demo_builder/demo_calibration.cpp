// What the laboratory's calibration, order and plan windows need of a demo
// installation: object serial numbers of six characters (the laboratory
// binds an object by them and refuses any other length), the ranges,
// calibration lists and type B uncertainties of the laboratory's reference
// standards and fixtures (a calibration point takes them from there), and
// the texts the order window offers: how an order arrived (show-type
// category 13) and the names of order items (category 14).
#include "demo_builder.h"

#include "core/db/u_dataset.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>

QString DemoObjectSn(int objectNumber)
{
    // Six digits for every demo object, the large installation's 2,000 too;
    // numbers stay clear of the laboratory's own objects (9000xx).
    return QString::number(100000 + objectNumber);
}

namespace {

// The laboratory's reference standards and fixtures (customer 900) with the
// ranges, calibration lists and uncertainties a calibration point takes.
void FillDemoReferences(QSqlDatabase db, const QDateTime& now)
{
    QSqlQuery q(db);
    struct RReference {
        int Id;
        const char* Range;
        const char* List;  // its own calibration list, empty for fixtures
        const char* Unc1;  // calibration uncertainty (standards), field inhomogeneity (fixtures)
        const char* Unc2;  // long-term stability (standards)
    };
    const RReference references[] = {
        {90002, "-40..150 °C", "KL-900-0007", "0,04", "0,02"},
        {90003, "10..90 %RH", "KL-900-0008", "1,5", "0,5"},
        {90004, "-20..120 °C", "", "0,03", ""},
        {90005, "-40..180 °C", "", "0,1", ""},
    };
    for (const RReference& r : references)
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("UPDATE Object SET criterion1 = :r, socket_number = :l, monitored_to = :to, "
                                              "regulator = :u1, difference = :u2 WHERE customer_id = 900 AND object_id = :id"),
                               {{QStringLiteral("r"), QString::fromUtf8(r.Range)},
                                {QStringLiteral("l"), QLatin1String(r.List)},
                                {QStringLiteral("to"), *r.List ? QVariant(QDateTime(now.date().addYears(1), QTime(0, 0)))
                                                                 : QVariant(QMetaType::fromType<QDateTime>())},
                                {QStringLiteral("u1"), QLatin1String(r.Unc1)},
                                {QStringLiteral("u2"), QLatin1String(r.Unc2)},
                                {QStringLiteral("id"), r.Id}});
}

}  // namespace

void FillDemoOrderTexts(QSqlDatabase db)
{
    // Called once the laboratory's objects stand (after FillDemoLaboratory).
    FillDemoReferences(db, QDateTime::currentDateTime());
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q,
                           QStringLiteral("INSERT INTO nTYPESCATEGORY (category_id, category_name, active) VALUES "
                                          "(13, :a, TRUE), (14, :b, TRUE)"),
                           {{QStringLiteral("a"), QString::fromUtf8("Přijetí objednávky")},
                            {QStringLiteral("b"), QString::fromUtf8("Položky objednávky")}});
    struct RText {
        int Id;
        int Category;
        const char* Cz;
        const char* Sk;
        const char* De;
        const char* En;
    };
    // Channels are at most 20 characters and item names at most 60: the
    // order window offers no longer ones.
    const RText texts[] = {
        {1301, 13, "E-mail", "E-mail", "E-Mail", "E-mail"},
        {1302, 13, "Telefon", "Telefón", "Telefon", "Phone"},
        {1303, 13, "Osobně", "Osobne", "Persönlich", "In person"},
        {1304, 13, "Pošta", "Pošta", "Post", "Mail"},
        {1305, 13, "Datová schránka", "Elektronická schránka", "Datenbox", "Data box"},
        {1401, 14, "Kalibrace teplotního snímače", "Kalibrácia teplotného snímača", "Kalibrierung Temperaturfühler",
         "Temperature sensor calibration"},
        {1402, 14, "Kalibrace snímače vlhkosti", "Kalibrácia snímača vlhkosti", "Kalibrierung Feuchtefühler",
         "Humidity sensor calibration"},
        {1403, 14, "Kalibrace teploměru s displejem", "Kalibrácia teplomera s displejom", "Kalibrierung Anzeigethermometer",
         "Display thermometer calibration"},
        {1404, 14, "Validace chladničky", "Validácia chladničky", "Validierung Kühlschrank", "Refrigerator validation"},
        {1405, 14, "Validace mrazničky", "Validácia mrazničky", "Validierung Gefrierschrank", "Freezer validation"},
        {1406, 14, "Teplotní mapování skladu", "Teplotné mapovanie skladu", "Temperaturmapping Lager",
         "Warehouse temperature mapping"},
        {1407, 14, "Kontrola záznamníku teploty", "Kontrola záznamníka teploty", "Prüfung Temperaturschreiber",
         "Temperature logger check"},
    };
    for (const RText& t : texts)
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("INSERT INTO nSHOWTYPES (show_type_id, category_id, text_value, cz_type_text, "
                                              "sk_type_text, de_type_text, an_type_text, active) VALUES "
                                              "(:id, :cat, 0, :cz, :sk, :de, :en, TRUE)"),
                               {{QStringLiteral("id"), t.Id},
                                {QStringLiteral("cat"), t.Category},
                                {QStringLiteral("cz"), QString::fromUtf8(t.Cz)},
                                {QStringLiteral("sk"), QString::fromUtf8(t.Sk)},
                                {QStringLiteral("de"), QString::fromUtf8(t.De)},
                                {QStringLiteral("en"), QString::fromUtf8(t.En)}});
}
