#pragma once
// Transports of the logger simulator: a TCP server (the logger as the
// program's TCP clients reach it), a TCP client (the logger that connects to
// a listening program) and a serial line. Each assembles request frames from
// whatever chunks arrive and writes the device's answers back. They live on
// the thread that creates them.

#include "logger_simulator/sim_device.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QIODevice;
class QTcpServer;
class QTcpSocket;
class QSerialPort;
class QTimer;

class TSimTransportBase : public QObject {
    Q_OBJECT
public:
    explicit TSimTransportBase(std::shared_ptr<TSimDevice> device, QObject* parent = nullptr);

protected:
    // Feeds a chunk read from io and answers every completed frame on io.
    void Serve(QIODevice* io, R_USART_QOR& state, const QByteArray& chunk);
    std::shared_ptr<TSimDevice> m_device;
    quint64 m_generation = 0;
};

class TSimTcpServer : public TSimTransportBase {
    Q_OBJECT
public:
    TSimTcpServer(std::shared_ptr<TSimDevice> device, QObject* parent = nullptr);
    // Listens on host:port (port 0: any free port); false when it cannot.
    bool Start(const QString& host, quint16 port);
    quint16 Port() const;
    // Drops every open connection (a device that goes away).
    void DropConnections();

private:
    QTcpServer* m_server;
    QHash<QTcpSocket*, R_USART_QOR> m_states;
};

class TSimTcpClient : public TSimTransportBase {
    Q_OBJECT
public:
    TSimTcpClient(std::shared_ptr<TSimDevice> device, QObject* parent = nullptr);
    // Connects to host:port (from sourceAddress when given) and keeps
    // reconnecting every retryMs while the connection is down.
    void Start(const QString& host, quint16 port, int retryMs = 200, const QString& sourceAddress = {});
    bool IsConnected() const;

private:
    void TryConnect();
    QTcpSocket* m_socket;
    QTimer* m_retry;
    QString m_host;
    QString m_source;
    quint16 m_port = 0;
    R_USART_QOR m_state;
};

class TSimSerial : public TSimTransportBase {
    Q_OBJECT
public:
    TSimSerial(std::shared_ptr<TSimDevice> device, QObject* parent = nullptr);
    // Opens the serial device (a name or a path such as a pseudo-terminal).
    bool Start(const QString& portName, qint32 baudRate = 57600);
    QString ErrorText() const;

private:
    QSerialPort* m_port;
    R_USART_QOR m_state;
};
