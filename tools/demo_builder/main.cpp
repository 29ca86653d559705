// tavrin-demo: builds the demo installation (customer database and
// configuration file) for the embedded engine or a PostgreSQL server.
//
//   tavrin-demo --config build/src/app/tavrin.XML --if-missing
//   TAVRIN_DB_PASSWORD=... tavrin-demo --engine postgresql --host 127.0.0.1 --port 5432 \
//       --database demo_large --large --replace --config /tmp/large.XML
//   tavrin-demo --config build/bin/tavrin.XML --replace --laboratory   (with customer 900 for validations)
//   tavrin-demo --feed        (the demo's logger service: new values every minute until killed)
#include "demo_builder.h"

#include "core/db/u_db_connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

// Turns the command line into one TqorDemoOptions and then goes one of two ways: with --feed it
// loops for good and writes values round after round, otherwise it builds the database, writes the
// configuration and, if asked, the validation samples. It returns 0 for a finished or skipped
// build, 1 when an EqorError stops the build, and 2 for an unknown engine name.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrin-demo"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Vytvoří demonstrační instalaci Tavrin (databázi a konfiguraci)."));
    p.addHelpOption();
    p.addOption({QStringLiteral("engine"), QStringLiteral("sqlite (výchozí) nebo postgresql"), QStringLiteral("engine"),
                 QStringLiteral("sqlite")});
    p.addOption({QStringLiteral("database"), QStringLiteral("název databáze"), QStringLiteral("name"), QStringLiteral("demo")});
    p.addOption({QStringLiteral("host"), QStringLiteral("server PostgreSQL"), QStringLiteral("host"), QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("port"), QStringLiteral("port PostgreSQL"), QStringLiteral("port"), QStringLiteral("5432")});
    p.addOption({QStringLiteral("user"), QStringLiteral("databázový účet (heslo v proměnné TAVRIN_DB_PASSWORD)"),
                 QStringLiteral("user"), QStringLiteral("tavrin")});
    p.addOption({QStringLiteral("large"), QStringLiteral("velká instalace pro měření výkonu")});
    p.addOption({QStringLiteral("replace"), QStringLiteral("nahradí existující databázi")});
    p.addOption({QStringLiteral("control-room"),
                 QStringLiteral("pracoviště jako velín: fronta událostí, zvuk \"PP\" a opakování")});
    p.addOption({QStringLiteral("days"), QStringLiteral("délka historie dat ve dnech"), QStringLiteral("days"), QStringLiteral("365")});
    p.addOption({QStringLiteral("customer"),
                 QStringLiteral("číslo zákazníka (161: boxy s příkazy k jízdě a čtečkami čárových kódů)"),
                 QStringLiteral("id"), QStringLiteral("1")});
    p.addOption({QStringLiteral("laboratory"),
                 QStringLiteral("připojí i laboratoř (zákazník 900) pro validace a vedle konfigurace zapíše složku "
                                "\"validace\" s měřením k importu a obrázkem pro rozmístění čidel")});
    p.addOption({QStringLiteral("config"), QStringLiteral("konfigurační soubor, který se zapíše"), QStringLiteral("file")});
    p.addOption({QStringLiteral("if-missing"),
                 QStringLiteral("jen při prvním spuštění: existuje-li konfigurace, nedělá nic; existující databázi ponechá")});
    p.addOption({QStringLiteral("feed"),
                 QStringLiteral("služba záznamníků demonstrační instalace: každou minutu zapíše nové on-line hodnoty "
                                "a řádky dat, dokud není ukončena")});
    p.addOption({QStringLiteral("interval"), QStringLiteral("interval služby --feed v sekundách"), QStringLiteral("seconds"),
                 QStringLiteral("60")});
    // process() ends the program by itself on --help or an unknown option, so the code below runs
    // only with options declared above.
    p.process(app);

    TqorDemoOptions o;
    // Lower case lets "SQLite" pass as well. A name other than the two known ones stops here,
    // before a builder exists.
    const QString engine = p.value(QStringLiteral("engine")).toLower();
    if (engine != QLatin1String("sqlite") && engine != QLatin1String("postgresql")) {
        std::fprintf(stderr, "Neznámý databázový stroj: %s\n", qPrintable(engine));
        return 2;
    }
    o.PostgreSQL = engine == QLatin1String("postgresql");
    o.Database = p.value(QStringLiteral("database"));
    o.Host = p.value(QStringLiteral("host"));
    o.Port = p.value(QStringLiteral("port")).toInt();
    o.User = p.value(QStringLiteral("user"));
    // The password has no option, because command-line arguments show up in the process list. An
    // unset variable gives an empty string.
    o.Password = qEnvironmentVariable("TAVRIN_DB_PASSWORD");
    o.Large = p.isSet(QStringLiteral("large"));
    o.Replace = p.isSet(QStringLiteral("replace"));
    o.ControlRoom = p.isSet(QStringLiteral("control-room"));
    // toInt() gives 0 for text that is no number, so "--days abc", "--days 0" and "--days -5" all
    // end as 1 day; without the option the default gives 365.
    o.Days = std::max(1, p.value(QStringLiteral("days")).toInt());
    o.ConfigFile = p.value(QStringLiteral("config"));
    o.CustomerId = std::max(1, p.value(QStringLiteral("customer")).toInt());
    o.Laboratory = p.isSet(QStringLiteral("laboratory"));
    // isSet() is false for a value that comes from the default, so --large alone changes "demo" to
    // "demo_large", while "--large --database demo" keeps "demo".
    if (o.Large)
        o.Database = p.isSet(QStringLiteral("database")) ? o.Database : QStringLiteral("demo_large");

    // This branch has no way out, so the --if-missing test and the build steps below are not
    // reached in a feeding run.
    if (p.isSet(QStringLiteral("feed"))) {
        // Stands in for the logger service, which a demo does not have: without
        // new logger time stamps every value would stay "not loaded".
        const int interval = std::max(1, p.value(QStringLiteral("interval")).toInt());
        TqorDemoBuilder feeder(o);
        for (;;) {
            // The try stands inside the loop, so an EqorError costs one round and not the whole
            // service. Other exception types are not caught here.
            try {
                const int n = feeder.FeedOnce(QDateTime::currentDateTime());
                std::fprintf(stdout, "%s: %d hodnot\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)), n);
            } catch (const EqorError& e) {
                // The database may be busy or rebuilt meanwhile: the next round tries again.
                std::fprintf(stderr, "Hodnoty nelze zapsat: %s\n", qPrintable(e.Message()));
            }
            // Output to a file or pipe is buffered in blocks; without the flush the line of each
            // round would show up much later.
            std::fflush(stdout);
            // The pause starts after the writing is done: at 60 seconds and a round that takes 2,
            // rounds begin about 62 seconds apart. The interval is at least 1, so the loop cannot
            // spin without a pause.
            QThread::sleep(static_cast<unsigned long>(interval));
        }
    }

    const bool ifMissing = p.isSet(QStringLiteral("if-missing"));
    // An existing configuration file ends the run as a success with nothing touched. Without
    // --config there is no file to look for, and the run goes on.
    if (ifMissing && !o.ConfigFile.isEmpty() && QFileInfo::exists(o.ConfigFile))
        return 0;

    TqorDemoBuilder builder(o);
    // Set before Build() so that the progress texts of the build reach the console.
    builder.OnProgress = [](const QString& text) { std::fprintf(stdout, "%s\n", qPrintable(text)); };
    try {
        // Only the embedded engine has a database file to look for, so with PostgreSQL this stays
        // false and Build() runs even under --if-missing. Example: the configuration was deleted
        // but the sqlite file is still there; the data is kept and only the configuration is
        // written again.
        const bool keepExisting = ifMissing && !o.PostgreSQL
                                  && QFileInfo::exists(TDataBaseConnection::EmbeddedDatabaseFile(o.Database));
        if (!keepExisting) {
            QElapsedTimer t;
            t.start();
            builder.Build();
            std::fprintf(stdout, "Databáze %s: %d objektů, %d prvků, %lld řádků dat (%lld ms)\n",
                         qPrintable(o.Database), builder.Objects, builder.Elements,
                         static_cast<long long>(builder.DataRows), static_cast<long long>(t.elapsed()));
        }
        // Outside the condition above, so a kept database gets its configuration too.
        builder.WriteConfig();
        if (!o.ConfigFile.isEmpty())
            std::fprintf(stdout, "Konfigurace: %s\n", qPrintable(o.ConfigFile));
        // The sample folder lies beside the configuration file, so without --config there is no
        // place for it and the step is left out. absoluteDir() turns a relative path such as
        // build/bin/tavrin.XML into a full one for the message.
        if (o.Laboratory && !o.ConfigFile.isEmpty()) {
            const QString folder = QFileInfo(o.ConfigFile).absoluteDir().filePath(QLatin1String(kDemoValidationFolder));
            builder.WriteValidationSamples(folder);
            std::fprintf(stdout, "Validace: %s\n", qPrintable(folder));
        }
    } catch (const EqorError& e) {
        // One handler covers the build, the configuration and the samples, so an EqorError in any
        // of the three gives exit code 1.
        std::fprintf(stderr, "Demonstrační instalaci nelze vytvořit: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
