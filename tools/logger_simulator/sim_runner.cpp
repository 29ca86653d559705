/*
 * Keeps the simulator's transports on a private thread while callers use them as plain blocking
 * calls. Every start or query is queued to a context object living on that thread, and the caller
 * waits for it. Transports are created on first use and reused later, all answering from the one
 * shared device.
 */
#include "logger_simulator/sim_runner.h"

#include "logger_simulator/sim_transport.h"

#include <QMetaObject>

TLoggerSimulatorRunner::TLoggerSimulatorRunner(std::shared_ptr<TSimDevice> device)
    : m_device(std::move(device))
{
    m_thread.setObjectName(QStringLiteral("logger-simulator"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    // The context and its child transports are deleted as the thread finishes, so sockets and
    // timers end on the thread that used them, before the destructor's wait() returns.
    QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
    m_thread.start();
}

TLoggerSimulatorRunner::~TLoggerSimulatorRunner()
{
    // The transports are children of the context and go with it on the thread.
    m_thread.quit();
    m_thread.wait();
}

template <class F>
void TLoggerSimulatorRunner::RunInThread(F&& f)
{
    // Blocking until f has run is what lets the callers' lambdas capture locals by reference and
    // fill in results. Never call this from m_thread itself: it would wait for itself forever.
    QMetaObject::invokeMethod(m_context, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

quint16 TLoggerSimulatorRunner::StartTcpServer(const QString& host, quint16 port)
{
    quint16 bound = 0;
    RunInThread([&] {
        // Created inside the lambda because a QObject must share its parent's thread.
        if (!m_server)
            m_server = new TSimTcpServer(m_device, m_context);
        if (m_server->Start(host, port))
            bound = m_server->Port();
    });
    return bound;
}

void TLoggerSimulatorRunner::DropTcpConnections()
{
    RunInThread([&] {
        if (m_server)
            m_server->DropConnections();
    });
}

void TLoggerSimulatorRunner::StartTcpClient(const QString& host, quint16 port, int retryMs,
                                            const QString& sourceAddress)
{
    RunInThread([&] {
        if (!m_client)
            m_client = new TSimTcpClient(m_device, m_context);
        m_client->Start(host, port, retryMs, sourceAddress);
    });
}

bool TLoggerSimulatorRunner::TcpClientConnected()
{
    bool connected = false;
    RunInThread([&] { connected = m_client && m_client->IsConnected(); });
    return connected;
}

bool TLoggerSimulatorRunner::StartSerial(const QString& portName, qint32 baudRate, QString* error)
{
    bool ok = false;
    RunInThread([&] {
        if (!m_serial)
            m_serial = new TSimSerial(m_device, m_context);
        ok = m_serial->Start(portName, baudRate);
        if (!ok && error)
            *error = m_serial->ErrorText();
    });
    return ok;
}
