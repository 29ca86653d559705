#pragma once
// What a logger reader knows of the model: a snapshot of the configuration
// of its logger, built on the main thread (the model's thread) after model
// reloads and handed to the reader under a named lock. The reader never
// reads a model object's rows, settings or lists; it reads this snapshot,
// and writes only the model's atomics through the pointers it carries.

#include "comm/u_http_mail.h"
#include "core/base/u_interface.h"
#include "core/model/u_qor_object_texts.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

class TqorDatalogger;
class TqorElement;
class TqorModule;
class TqorObject;

struct RReaderModuleCfg {
    int modul_id = 0;
    QString address;
    int type = 0;
    QString modul_type;  // the module's kind as text ("MFREZ" for a freezer module)
    TqorModule* model = nullptr;  // atomics only; not owned
};

struct RReaderElementCfg {
    int element_id = 0;
    int modul_id = 0;
    QString element_address;
    int type = 0;    // FEType: above 15 a digital element
    int active = 1;
    double hw_min = NAN, hw_max = NAN;
    double alarm_min = NAN, alarm_max = NAN;
    double crash_min = NAN, crash_max = NAN;
    bool bp_nolimits = false;
    bool has_limit = false;  // an alarm or crash limit is set (e-mail rows)
    QString name;
    int ram_address = -1;             // position in a page of the newer protocol; -1 none
    int decimal_place = 1;
    double value_multiplicator = 0.01;
    int alarm_max_delay = -1;         // minutes; -1 when the setting is not a number
    double cust_calibration = 0;      // offset of the customer's calibrated value
    int time_id_changed = 0;          // the row's last change, pushed to the logger once
    int module_index = -1;            // position of its module in the logger's list; -1 none
    TqorElement* model = nullptr;  // atomics only; not owned
};

struct RReaderObjectElementCfg {
    int objectelement_id = 0;
    int element_id = 0;   // 0: no element bound
    int unit_type = 0;
    int show_type = 0;
    QString display_name;       // element_name, else the element's name
    QString xml_element_name;   // the element_name setting alone
};

struct RReaderObjectCfg {
    int object_id = 0;
    QString object_sn;
    int location_id = 0;
    QString user_name;
    QString place_number;
    int save_interval_on = 0;   // seconds
    int save_interval_ac = 0;
    int save_interval_off = 0;
    QDateTime save_datalogger;  // as the model held it when the snapshot was built
    bool dc_active = false;     // SMS and calls through the gateway
    std::vector<RReaderObjectElementCfg> elements;
    TqorObject* model = nullptr;  // atomics only; not owned
};

// One device variable of the logger's list to push (the `idvars` setting).
struct RReaderIdVarCfg {
    QString idvar;       // decimal, or "$" and hex digits
    QString idvar_type;  // "UINT", "SINT", "UCHAR", "SCHAR"
    QString value;
};

// Any object of the customer: freezer events may name one measured elsewhere.
struct RReaderCustomerObjectCfg {
    int object_id = 0;
    QString user_name;
    QString object_sn;
    int location_id = 0;
    TqorObject* model = nullptr;  // atomics only; not owned
};

struct RReaderConfig {
    RCustomerInfo ci;  // database of the customer (connection data only)
    int customer_id = 0;
    int hap_repeat_interval = 0;  // minutes
    bool digital_siren = false;
    RSmtpSettings smtp;

    int datalogger_id = 0;
    QString datalogger_sn;
    QString ip_address;
    QString address;
    int sirena_dlrid = 0;
    int ntf_nocomm_first = 15;
    int ntf_nocomm_repeat = 60;
    QString hw_area_name;
    // The link: how the logger is reached.
    QString version;          // "XXXXXXXX": the logger connects to the program
    int connection_type = 0;  // 2 serial, 3 no direct link, 5 and others TCP
    int port = 0;
    int active = 1;
    int protver = 0;          // 2: pages of the newer protocol
    int time_ofset = 0;       // minutes added to freezer page times
    // Configuration pushed to the logger and its memory images.
    int time_id_changed = 0;
    QString adc_mode;
    std::vector<RReaderIdVarCfg> idvars;
    QString eee1, flash1, eee2;  // hex texts, read under the cache lock RE
    std::vector<RReaderCustomerObjectCfg> customer_objects;
    std::vector<RReaderModuleCfg> modules;
    std::vector<RReaderElementCfg> elements;
    std::vector<RReaderObjectCfg> objects;
    TqorDatalogger* model = nullptr;  // not owned

    const RReaderElementCfg* ElementById(int element_id) const;
    const RReaderObjectCfg* ObjectById(int object_id) const;
    const RReaderCustomerObjectCfg* CustomerObjectById(int object_id) const;
    // The notification texts' input: the snapshot's names and the
    // elements' current atomics.
    RObjectText ObjectText(const RReaderObjectCfg& o) const;
    RObjectElementText ObjectElementText(const RReaderObjectElementCfg& oe) const;
};

// Builds the snapshot of a logger. Main thread only.
std::shared_ptr<const RReaderConfig> BuildReaderConfig(TqorDatalogger* aDatalogger);

// The current snapshot, swapped whole under its lock.
class TqorReaderConfigHolder {
public:
    std::shared_ptr<const RReaderConfig> Get() const
    {
        std::lock_guard<std::mutex> l(FReaderConfigLock);
        return FConfig;
    }
    void Set(std::shared_ptr<const RReaderConfig> c)
    {
        std::lock_guard<std::mutex> l(FReaderConfigLock);
        FConfig = std::move(c);
    }

private:
    mutable std::mutex FReaderConfigLock;  // guards FConfig
    std::shared_ptr<const RReaderConfig> FConfig;
};
