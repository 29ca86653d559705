// The logger simulator program: serves the logger frame protocol over TCP
// (as a server, or as a client of a listening program) and over a serial
// line, from a simulated logger's variables, data pages and memory.
//
//   logger_simulator --tcp-port 10004
//   logger_simulator --connect 127.0.0.1:5000
//   logger_simulator --serial /tmp/ttySIM0 --pages 20 --elements 8
//
// It prints "READY tcp <port>" (and the other transports) once it serves.

#include "logger_simulator/sim_device.h"
#include "logger_simulator/sim_transport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cmath>
#include <memory>

// Prepares one simulated device first, with its variables, modules and waiting pages, and only
// then opens the transports, so the first request already meets the full state. All transports
// share that device through the shared_ptr. The exit code is 2 for a bad --var or when no
// transport is given, and 1 when a port or serial line cannot be opened.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("logger_simulator"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulátor dataloggeru (rámcový protokol)"));
    p.addHelpOption();
    p.addOption({QStringLiteral("address"), QStringLiteral("Bus address, hex (default 0502)."), QStringLiteral("hex"), QStringLiteral("0502")});
    p.addOption({QStringLiteral("listen"), QStringLiteral("Host the TCP server binds (default 127.0.0.1)."), QStringLiteral("host"), QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("tcp-port"), QStringLiteral("Serve as a TCP server on this port (0: any)."), QStringLiteral("port")});
    p.addOption({QStringLiteral("connect"), QStringLiteral("Connect to a listening program host:port."), QStringLiteral("host:port")});
    p.addOption({QStringLiteral("serial"), QStringLiteral("Serve on this serial device."), QStringLiteral("device")});
    p.addOption({QStringLiteral("baud"), QStringLiteral("Serial speed (default 57600)."), QStringLiteral("baud"), QStringLiteral("57600")});
    p.addOption({QStringLiteral("module"), QStringLiteral("Add a module at this hex address (repeatable)."), QStringLiteral("hex")});
    p.addOption({QStringLiteral("var"), QStringLiteral("Set a variable idvar:type:value, idvar hex (repeatable)."), QStringLiteral("spec")});
    p.addOption({QStringLiteral("elements"), QStringLiteral("Elements per generated page (default 4)."), QStringLiteral("n"), QStringLiteral("4")});
    p.addOption({QStringLiteral("pages"), QStringLiteral("Generated pages waiting in the FIFO."), QStringLiteral("n"), QStringLiteral("0")});
    p.addOption({QStringLiteral("freezer"), QStringLiteral("Behave as a freezer logger.")});
    p.addOption({QStringLiteral("version-text"), QStringLiteral("Answer to the version request."), QStringLiteral("text")});
    p.process(app);

    QTextStream err(stderr);
    // The address is read as hexadecimal: "0502" becomes 0x0502, which is 1282. Text that is no
    // hexadecimal number gives 0.
    auto device = std::make_shared<TSimDevice>(p.value(QStringLiteral("address")).toUShort(nullptr, 16));
    device->SetFreezerLogger(p.isSet(QStringLiteral("freezer")));
    // Asked with isSet() so that the device keeps its own text when the option is absent.
    if (p.isSet(QStringLiteral("version-text")))
        device->SetVersionText(p.value(QStringLiteral("version-text")));
    for (const QString& m : p.values(QStringLiteral("module")))
        device->AddModule(m.toUShort(nullptr, 16));
    // The idvar is hexadecimal but the type is decimal. Everything after the second colon is
    // joined again, so a value may hold colons itself: "0210:128:a:b" sets 0x0210, type 128, to
    // "a:b". The size is tested first, because f[0] and f[1] must exist before they are read.
    for (const QString& spec : p.values(QStringLiteral("var"))) {
        const QStringList f = spec.split(':');
        if (f.size() < 3 || !device->SetVariableValue(f[0].toUShort(nullptr, 16), std::uint8_t(f[1].toUInt()),
                                                      f.mid(2).join(':'))) {
            err << "bad --var " << spec << "\n";
            return 2;
        }
    }
    const int elements = qBound(0, p.value(QStringLiteral("elements")).toInt(), 1000);
    // More pages than kFifoCapacity would be pointless, as PushPage drops the oldest ones above
    // it.
    const int pages = qBound(0, p.value(QStringLiteral("pages")).toInt(), TSimDevice::kFifoCapacity);
    // Pages lie 300 seconds apart and end just before now: with 20 pages the first is 6000 seconds
    // old and the last 300.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-300LL * pages);
    // Pages are pushed from the oldest to the newest, the order in which the FIFO gives them out
    // again.
    for (int i = 0; i < pages; ++i) {
        std::vector<TSimElementValue> values;
        // Each element swings by 20 around its own level, 40 for the first, 50 for the second and
        // so on, shifted in phase by its index. On page 0 element 0 gives 40 and element 1 gives
        // 50 + 17 = 67. Even element 999 stays near 10050, well within 16 bits.
        for (int e = 0; e < elements; ++e)
            values.push_back({std::int16_t(40 + 10 * e + std::lround(20 * std::sin(i / 5.0 + e))), 1});
        device->PushPage(TSimDevice::MakePage(start.addSecs(300LL * i), values));
    }

    QTextStream out(stdout);
    bool any = false;
    if (p.isSet(QStringLiteral("tcp-port"))) {
        // The application object is the parent and deletes the transport when it goes, so there is
        // no delete here. The three transport blocks are independent, and several may serve at
        // once.
        auto* server = new TSimTcpServer(device, &app);
        if (!server->Start(p.value(QStringLiteral("listen")), p.value(QStringLiteral("tcp-port")).toUShort())) {
            err << "cannot listen on " << p.value(QStringLiteral("listen")) << ":" << p.value(QStringLiteral("tcp-port")) << "\n";
            return 1;
        }
        // Port() is printed instead of the option, since port 0 lets the system choose. Qt::endl
        // also flushes, so a program waiting on this line through a pipe gets it at once.
        out << "READY tcp " << server->Port() << Qt::endl;
        any = true;
    }
    if (p.isSet(QStringLiteral("connect"))) {
        const QString target = p.value(QStringLiteral("connect"));
        // The last colon separates the port, so a host that has colons itself still works:
        // "::1:5000" gives host "::1" and port 5000.
        const int colon = target.lastIndexOf(':');
        auto* client = new TSimTcpClient(device, &app);
        // Unlike the server and the serial line, no result is tested here; the READY line tells
        // that Start returned, not that a connection is up.
        client->Start(target.left(colon), target.mid(colon + 1).toUShort());
        out << "READY connect " << target << Qt::endl;
        any = true;
    }
    if (p.isSet(QStringLiteral("serial"))) {
        auto* serial = new TSimSerial(device, &app);
        if (!serial->Start(p.value(QStringLiteral("serial")), p.value(QStringLiteral("baud")).toInt())) {
            err << "cannot open " << p.value(QStringLiteral("serial")) << ": " << serial->ErrorText() << "\n";
            return 1;
        }
        out << "READY serial " << p.value(QStringLiteral("serial")) << Qt::endl;
        any = true;
    }
    if (!any) {
        // showHelp() ends the program with code 2, so the event loop is not entered without a
        // transport.
        p.showHelp(2);
    }
    return app.exec();
}
