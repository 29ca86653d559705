/*
 * Carries the simulated device over TCP, as server or client, and over a serial port. Each
 * transport passes received bytes to the shared Serve, which assembles request frames, asks the
 * device for an answer and writes it as the device's send plan dictates. Everything is driven by
 * Qt signals and timers, so the owning thread needs a running event loop.
 */
#include "logger_simulator/sim_transport.h"

#include <QHostAddress>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

TSimTransportBase::TSimTransportBase(std::shared_ptr<TSimDevice> device, QObject* parent)
    : QObject(parent), m_device(std::move(device))
{
}

void TSimTransportBase::Serve(QIODevice* io, R_USART_QOR& state, const QByteArray& chunk)
{
    for (char c : chunk) {
        // The parser state outlives the chunk, so a frame split over two reads is completed by the
        // second, and several frames in one chunk are answered in order.
        if (!Tqor_comm_handler::FeedByte(state, std::uint8_t(c)))
            continue;
        RQORRequestFrame rq;
        if (!DecodeRequestBuffer(state, rq))
            continue;
        // A new request ends whatever the device was still sending.
        const quint64 generation = ++m_generation;
        const QByteArray answer = m_device->HandleRequest(rq);
        const TSimSendPlan plan = m_device->PlanAnswer(answer);
        if (plan.gapMs <= 0) {
            for (const QByteArray& part : plan.chunks)
                io->write(part);
            continue;
        }
        // The socket may be deleted before a delayed part is due; the QPointer then reads null and
        // the part is dropped.
        QPointer<QIODevice> target(io);
        for (int i = 0; i < plan.chunks.size(); ++i) {
            const QByteArray part = plan.chunks[i];
            // Delays count from now, not from the previous part: with a gap of 20 ms, three parts
            // go out at 20, 40 and 60 ms. A part is skipped once a newer request has raised
            // m_generation, which for a server includes a request on another of its connections.
            QTimer::singleShot(plan.gapMs * (i + 1), this, [this, target, part, generation] {
                if (target && target->isOpen() && generation == m_generation)
                    target->write(part);
            });
        }
    }
}

TSimTcpServer::TSimTcpServer(std::shared_ptr<TSimDevice> device, QObject* parent)
    : TSimTransportBase(std::move(device), parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            s->setParent(this);
            // Each connection has its own parser state, so partial frames from different peers
            // don't mix.
            m_states.insert(s, R_USART_QOR{});
            connect(s, &QIODevice::readyRead, this, [this, s] {
                Serve(s, m_states[s], s->readAll());
            });
            connect(s, &QAbstractSocket::disconnected, this, [this, s] {
                m_states.remove(s);
                s->deleteLater();
            });
        }
    });
}

bool TSimTcpServer::Start(const QString& host, quint16 port)
{
    return m_server->listen(QHostAddress(host), port);
}

quint16 TSimTcpServer::Port() const
{
    return m_server->serverPort();
}

void TSimTcpServer::DropConnections()
{
    // abort() emits disconnected at once, and that handler removes the socket from m_states, so
    // the loop walks a copy of the keys.
    const auto sockets = m_states.keys();
    for (QTcpSocket* s : sockets)
        s->abort();
}

TSimTcpClient::TSimTcpClient(std::shared_ptr<TSimDevice> device, QObject* parent)
    : TSimTransportBase(std::move(device), parent), m_socket(new QTcpSocket(this)),
      m_retry(new QTimer(this))
{
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TSimTcpClient::TryConnect);
    connect(m_socket, &QIODevice::readyRead, this, [this] { Serve(m_socket, m_state, m_socket->readAll()); });
    // A lost connection drops any half-received frame, then schedules the next attempt.
    connect(m_socket, &QAbstractSocket::disconnected, this, [this] {
        m_state = R_USART_QOR{};
        m_retry->start();
    });
    // A failed connection attempt never emits disconnected, so it is retried from here. The
    // isActive check keeps a retry that is already pending from being restarted.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState && !m_retry->isActive())
            m_retry->start();
    });
}

void TSimTcpClient::Start(const QString& host, quint16 port, int retryMs, const QString& sourceAddress)
{
    m_host = host;
    m_port = port;
    m_source = sourceAddress;
    m_retry->setInterval(retryMs);
    TryConnect();
}

bool TSimTcpClient::IsConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TSimTcpClient::TryConnect()
{
    // While a connection is open or being made this does nothing, so calling Start again only
    // stores the new target, which is used from the next attempt on.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_state = R_USART_QOR{};
    // A chosen source address: the device as a foreign peer sees it.
    if (!m_source.isEmpty())
        m_socket->bind(QHostAddress(m_source), 0);
    m_socket->connectToHost(m_host, m_port);
}

TSimSerial::TSimSerial(std::shared_ptr<TSimDevice> device, QObject* parent)
    : TSimTransportBase(std::move(device), parent), m_port(new QSerialPort(this))
{
    connect(m_port, &QIODevice::readyRead, this, [this] { Serve(m_port, m_state, m_port->readAll()); });
}

bool TSimSerial::Start(const QString& portName, qint32 baudRate)
{
    m_port->setPortName(portName);
    // On failure the port settings are left untouched and ErrorText gives the reason.
    if (!m_port->open(QIODevice::ReadWrite))
        return false;
    m_port->setBaudRate(baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    return true;
}

QString TSimSerial::ErrorText() const
{
    return m_port->errorString();
}
