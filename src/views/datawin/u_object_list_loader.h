#pragma once
// Loading of the object data window on a worker thread: a year of minute
// data takes seconds to read, and the window must stay responsive meanwhile.
// The worker owns its own database connection (a copy of the settings of
// the window's server connection) and never touches a model object: the
// request carries everything it needs, copied on the main thread. A new
// request cancels the one still running; only the newest result comes back.

#include "views/chart/u_chart.h"
#include "views/datawin/u_object_list_data.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct TqorObjectListRequest {
    QString ConnectionName;  // the main thread's server connection; the worker copies its settings
    QString object_sn;
    int customer_id = 0;
    int object_id = 0;
    std::vector<int> OeIds;  // objectelement ids in the object's element order
    QDateTime From, To;
    bool DetailData = false;    // data source "Detailní data"
    bool CustomValues = false;  // the customer uses custom values
    QList<int> ServiceIdVars;   // service variables to read; none: no service data
};

struct TqorObjectListResult {
    quint64 Serial = 0;
    std::unique_ptr<TqorObjectListData> Data;
    QVector<TqorServiceRow> Service;
    QString Table;   // the table read
    bool Wide = true;
    QString Sql;     // the last statement of the read
    QString Error;   // empty on success
};

// The table a load reads: the wide tables when the database has
// ObjectDataUser (detail, custom values, the start year's table, else
// ObjectDataUser), else the per-element tables.
QString ChooseObjectListTable(QSqlDatabase db, const TqorObjectListRequest& r, bool& wide);
// The whole load on the calling thread's connection. Throws EqorReadCancelled
// when the flag is set meanwhile, EqorError on failures.
std::unique_ptr<TqorObjectListResult> LoadObjectList(QSqlDatabase db, const TqorObjectListRequest& r,
                                                     const std::atomic<bool>* cancel);

class TqorObjectListLoader : public QObject {
    Q_OBJECT
public:
    explicit TqorObjectListLoader(QObject* parent = nullptr);
    // Cancels a running load and waits for the worker to end.
    ~TqorObjectListLoader() override;

    // Starts a load and returns its serial number; a load still running is
    // cancelled and its result is never delivered.
    quint64 Start(TqorObjectListRequest r);
    // Cancels whatever runs or waits; nothing is delivered for it.
    void Cancel();
    bool Busy() const { return FBusy.load(); }

Q_SIGNALS:
    // On the loader's thread, for the newest request only.
    void Loaded(std::shared_ptr<TqorObjectListResult> result);

private:
    void Run();
    void Deliver(std::shared_ptr<TqorObjectListResult> r);

    std::thread FThread;
    std::mutex FRequestLock;  // guards FNext, FNextSerial, FStop, FRunningCancel
    std::condition_variable FWake;
    std::optional<TqorObjectListRequest> FNext;
    quint64 FNextSerial = 0;
    bool FStop = false;
    std::shared_ptr<std::atomic<bool>> FRunningCancel;
    // The newest serial handed out; read on the main thread when a result
    // arrives, so an older result is dropped.
    std::atomic<quint64> FLatest{0};
    std::atomic<bool> FBusy{false};
};
