/*
 * Writes the large demo installation and opens it for benchmarks. The build function also works
 * alone, for callers that need just the database; the struct's constructor runs it in its
 * temporary folder and then layers configuration, database and model over the result.
 */
#include "bench_large_demo.h"

#include "demo_builder.h"

#include <cstdio>
#include <cstdlib>

RLargeDemoCounts BuildLargeDemo(const QString& dataDir, const QString& database, const QString& configFile, int days)
{
    qputenv("XDG_DATA_HOME", dataDir.toUtf8());
    TqorDemoOptions o;
    o.Large = true;
    o.Days = days;
    o.Database = database;
    o.ConfigFile = configFile;
    TqorDemoBuilder builder(o);
    builder.Build();
    if (!configFile.isEmpty())
        builder.WriteConfig();
    return {builder.Objects, builder.Elements};
}

TBenchLargeInstallation::TBenchLargeInstallation(int days)
{
    // The build must write the configuration file before ReadConfiguration and the account lookup
    // below use it.
    counts = BuildLargeDemo(dir.filePath(QStringLiteral("data")), QStringLiteral("large"),
                            dir.filePath(QStringLiteral("tavrin.XML")), days);
    TqorStartEnvironment env;
    env.exePath = dir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = dir.filePath(QStringLiteral("etc"));
    env.tempDir = dir.filePath(QStringLiteral("tmp"));
    config = std::make_unique<TqorConfigFile>(env);
    config->ReadConfiguration();
    db = std::make_unique<TdbMain>(config.get(), RDatabaseAccount::FromConfigFile(config->FileName()));
    if (!db->Connect()) {
        std::fprintf(stderr, "the large demo installation does not open\n");
        // Aborting here means that a constructed installation has a connected database and a
        // model, so benchmarks need no check.
        std::abort();
    }
    db->PrepareMainThread();
    model = std::make_unique<TqorCustomersModel>(*config, db.get(), nullptr);
}
