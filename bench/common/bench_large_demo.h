// The large demo installation (2,000 objects, 10,000 elements) as the demo
// builder writes it, with one day of recorded history.
#pragma once

#include "core/base/u_config_file.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customers.h"

#include <QTemporaryDir>

#include <memory>

struct RLargeDemoCounts {
    int Objects = 0;
    int Elements = 0;
};

// Builds the installation's SQLite file <database> under dataDir (the data
// folder is moved there for the whole process) and, where configFile is set,
// writes the configuration file that names it.
// Days: the recorded history of the object with minute data.
RLargeDemoCounts BuildLargeDemo(const QString& dataDir, const QString& database, const QString& configFile = {},
                                int days = 1);

// The installation in a temporary folder, opened as the application opens
// it: configuration, database layer connected for the main thread, and the
// customers model over it.
struct TBenchLargeInstallation {
    QTemporaryDir dir;
    RLargeDemoCounts counts;
    std::unique_ptr<TqorConfigFile> config;
    std::unique_ptr<TdbMain> db;
    std::unique_ptr<TqorCustomersModel> model;

    explicit TBenchLargeInstallation(int days = 1);
};
