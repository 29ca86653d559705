#pragma once
// Builds a demo customer database (SQLite file or PostgreSQL database) and
// the XML configuration that points at it.
//
// Normal: one customer, its workstation, 3 locations, 40 objects (fridges,
// freezers, rooms, transport boxes) with their loggers, modules, elements and
// object elements, users with rights, a year of recorded data at each
// kind's save interval, and the voice clips (tones standing in for the
// customer's recorded Czech words). Large (for benchmarks): 2,000 objects with 10,000
// elements, and one object with a year of 1-minute data.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

struct TqorDemoOptions {
    bool PostgreSQL = false;
    QString Database = QStringLiteral("demo");
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 5432;
    QString User = QStringLiteral("tavrin");
    QString Password;  // from the environment, never from the command line
    bool Large = false;
    // Adds a logger of 160 elements (10 objects of 16) on 127.0.0.1, bus
    // address 0502, for the reader's tests.
    bool ReaderTestLogger = false;
    bool Replace = false;  // an existing database is replaced (else refused)
    // The workstation is a control room: the event queue on (with its sound
    // repeated while events wait), the customer panel shown.
    bool ControlRoom = false;
    int Days = 365;        // length of the recorded history
    int CustomerId = 1;
    int ClientId = 1;
    QString ConfigFile;    // empty: no configuration is written
    // The laboratory's customer 900 is connected as well: a second customer
    // entry over the same database, with this workstation's row and a
    // location "Laboratoř" holding its objects, so the validation tab finds
    // its 16-sensor set. The configuration's folder gets "validace/" with a
    // measurement file to import and a picture to place the sensors on; on
    // PostgreSQL the laboratory's measurement table is filled as well and the
    // measured-data picker pointed at it.
    bool Laboratory = false;
};

class QSqlDatabase;
// The laboratory's part of a demo database (demo_lab.cpp).
void FillDemoLaboratory(QSqlDatabase db, int customerId, const QDateTime& now);
// Customer 900 made loadable on this workstation (demo_lab.cpp).
void ConnectDemoLaboratory(QSqlDatabase db, int clientId, const QDateTime& now);
// A validation measurement in the "DM_" file form: 16 sensors of a fridge
// cooling down from room temperature, one line a minute from start on, the
// given number of minutes (demo_lab.cpp).
QByteArray DemoValidationMeasurement(const QString& objectSn, const QDateTime& start, int minutes);
// A plan of the validated fridge as a 24-bit bitmap of the validation
// picture's size (demo_lab.cpp).
QByteArray DemoValidationPicture();
// The laboratory's central measurement table (PostgreSQL) with measurements
// of the object (demo_lab.cpp).
void FillDemoLabMeasurements(QSqlDatabase db, const QString& objectSn, const QDateTime& now);
inline constexpr const char* kDemoValidationFolder = "validace";
inline constexpr const char* kDemoValidationFile = "DM_validace_demo.txt";
inline constexpr const char* kDemoValidationPictureFile = "validace_demo.bmp";
// Protocol-ready deliveries of the bar-code customer (demo_transport.cpp).
void FillDemoTransportProtocols(QSqlDatabase db, int customerId, const QDateTime& now);
// The serial numbers of the customer's transport boxes in object order, at
// most `most` of them (-1: all) (demo_transport.cpp).
QStringList DemoBoxSerials(QSqlDatabase db, int customerId, int most = -1);
// Six-character object serial numbers and the order window's texts
// (demo_calibration.cpp).
QString DemoObjectSn(int objectNumber);
void FillDemoOrderTexts(QSqlDatabase db);
// Temperature excursions of a few boxes for the diagnostics (demo_diag.cpp).
void FillDemoBoxExcursions(QSqlDatabase db, int customerId, const QDateTime& now);

class TqorDemoBuilder {
public:
    explicit TqorDemoBuilder(const TqorDemoOptions& options) : FOptions(options) {}

    // Builds the database; nothing half-built stays behind on failure.
    // Throws EqorError with a Czech message.
    void Build();
    // Writes the configuration file (customer entry, database account of
    // PostgreSQL) through a temporary file; readable by the owner only.
    void WriteConfig() const;
    // The laboratory's samples for a validation: the measurement file and
    // the picture (names above) in folder, which is created. The demo's
    // --laboratory writes them into "validace" beside the configuration.
    // Throws EqorError with a Czech message.
    void WriteValidationSamples(const QString& folder) const;

    // One pass of the demo's logger service over a built database: every
    // element gets a new plausible on-line value with the logger time stamp
    // `now`, every object its on-line state, and one recorded-data row is
    // appended per object. A few objects stand in alarm or crash states, so
    // the views show every colour. Returns the number of elements written.
    // Throws EqorError with a Czech message.
    int FeedOnce(const QDateTime& now);

    // Counts of what Build wrote.
    int Objects = 0;
    int Elements = 0;
    qint64 DataRows = 0;
    std::function<void(const QString&)> OnProgress;

private:
    void Fill(const QString& connectionName);
    void FillRecordedData(const QString& connectionName);
    // GPS fixes, mode and start-up rows, device replies of the boxes; trip
    // orders and box messages for the bar-code customer (161).
    void FillBoxData(const QString& connectionName);
    void Progress(const QString& text) const;
    QString OpenExisting() const;  // connection name of the built database
    TqorDemoOptions FOptions;
};
