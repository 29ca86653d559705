#pragma once
// Runs the simulator's transports on a thread of their own, so a test (or a
// program) can talk to it synchronously from its own thread. The device is
// shared: change it from any thread while the runner serves requests.

#include "logger_simulator/sim_device.h"

#include <QString>
#include <QThread>

#include <memory>

class QObject;
class TSimTcpServer;
class TSimTcpClient;
class TSimSerial;

class TLoggerSimulatorRunner {
public:
    explicit TLoggerSimulatorRunner(std::shared_ptr<TSimDevice> device = std::make_shared<TSimDevice>());
    ~TLoggerSimulatorRunner();
    TLoggerSimulatorRunner(const TLoggerSimulatorRunner&) = delete;
    TLoggerSimulatorRunner& operator=(const TLoggerSimulatorRunner&) = delete;

    TSimDevice& Device() { return *m_device; }
    std::shared_ptr<TSimDevice> DevicePtr() { return m_device; }

    // Listens on host:port (0: a free port); the bound port, 0 on failure.
    quint16 StartTcpServer(const QString& host = QStringLiteral("127.0.0.1"), quint16 port = 0);
    // Aborts the server's open connections.
    void DropTcpConnections();
    // Connects to a listening program and keeps reconnecting.
    void StartTcpClient(const QString& host, quint16 port, int retryMs = 200, const QString& sourceAddress = {});
    bool TcpClientConnected();
    // Opens a serial device; false (with the reason in *error) when it cannot.
    bool StartSerial(const QString& portName, qint32 baudRate = 57600, QString* error = nullptr);

private:
    template <class F>
    void RunInThread(F&& f);

    std::shared_ptr<TSimDevice> m_device;
    QThread m_thread;
    QObject* m_context = nullptr;  // lives in m_thread; parent of the transports
    TSimTcpServer* m_server = nullptr;
    TSimTcpClient* m_client = nullptr;
    TSimSerial* m_serial = nullptr;
};
