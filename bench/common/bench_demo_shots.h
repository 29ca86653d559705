// The normal demo installation for the picture tools (browse_shots,
// print_shots): built in a temporary folder, opened as the application opens
// it, and a helper that saves a window's picture.
#pragma once

#include "core/base/u_config_file.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_customers.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QWidget;

struct TBenchDemoShots {
    QTemporaryDir dir;
    std::unique_ptr<TqorConfigFile> config;
    std::unique_ptr<TdbMain> db;
    std::unique_ptr<TqorCustomersModel> model;
    QString out;     // where the pictures go
    QString prefix;  // their names' start: <prefix>_<name>.png

    // Days: the recorded history of the demo. Ready() tells whether it connected.
    TBenchDemoShots(int argc, char** argv, const QString& prefix, int days);
    bool Ready() const { return model != nullptr; }
    TqorCustomer* Customer() const;
    // <out>/<prefix>_<name>.<ext>
    QString Path(const char* name, const char* ext = "png") const;
    // Saves the widget's picture after pending events and prints its path.
    void Shot(QWidget* w, const char* name) const;
};
