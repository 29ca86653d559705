/*
 * Builds the demo in a temporary folder, reads its configuration back, connects the database and
 * puts the customers model on top; each step needs the one before. The model is created last, so
 * its presence marks success. Pictures go to the folder named by the first argument, or to the
 * system's temporary folder.
 */
#include "bench_demo_shots.h"

#include "demo_builder.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdio>

TBenchDemoShots::TBenchDemoShots(int argc, char** argv, const QString& aPrefix, int days)
    : out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath()), prefix(aPrefix)
{
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    // Set before the builder runs, so that the data folder lies inside the temporary one.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    TqorDemoOptions o;
    o.Days = days;
    o.ConfigFile = dir.filePath(QStringLiteral("tavrin.XML"));
    TqorDemoBuilder builder(o);
    builder.Build();
    builder.WriteConfig();
    TqorStartEnvironment env;
    env.exePath = dir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = dir.filePath(QStringLiteral("etc"));
    env.tempDir = dir.filePath(QStringLiteral("tmp"));
    config = std::make_unique<TqorConfigFile>(env);
    config->ReadConfiguration();
    db = std::make_unique<TdbMain>(config.get(), RDatabaseAccount::FromConfigFile(config->FileName()));
    // Leaving here keeps the model null, which makes Ready() false and Customer() return null.
    if (!db->Connect()) {
        std::fprintf(stderr, "no database\n");
        return;
    }
    db->PrepareMainThread();
    model = std::make_unique<TqorCustomersModel>(*config, db.get(), nullptr);
}

TqorCustomer* TBenchDemoShots::Customer() const
{
    return model ? model->Customers().GetItem(0) : nullptr;
}

QString TBenchDemoShots::Path(const char* name, const char* ext) const
{
    return QDir(out).filePath(QStringLiteral("%1_%2.%3").arg(prefix, QLatin1String(name), QLatin1String(ext)));
}

void TBenchDemoShots::Shot(QWidget* w, const char* name) const
{
    // Pending layout and paint events are handled first, so the picture shows the widget's current
    // state.
    QApplication::processEvents();
    const QString path = Path(name);
    w->grab().save(path);
    std::printf("%s\n", qPrintable(path));
}
