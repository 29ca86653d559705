// instance_probe run   - takes the single-instance place of its own path,
//                        prints ADMITTED or REFUSED (exit 3), then RESTORED
//                        whenever a later start restores its minimised window;
//                        "quit" on stdin ends it normally.
// instance_probe crash <error log> - dies of SIGSEGV with the crash handler on.

#include "platform/u_crash_handler.h"
#include "platform/u_one_instance.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

class Watch : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::WindowStateChange && !static_cast<QWidget*>(o)->isMinimized()) {
            std::printf("RESTORED\n");
            std::fflush(stdout);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "crash") == 0) {
        InstallCrashHandler();
        SetCrashLogPath(QString::fromLocal8Bit(argv[2]));
        std::raise(SIGSEGV);
        return 0;
    }

    QApplication app(argc, argv);
    if (CheckOneInstance(1, true)) {
        std::printf("REFUSED\n");
        return 3;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("instance_probe"));
    Watch watch;
    window.installEventFilter(&watch);
    window.showMinimized();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buf[64];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0 || QByteArray(buf, static_cast<int>(n)).contains("quit"))
            app.quit();
    });
    std::printf("ADMITTED\n");
    std::fflush(stdout);
    return app.exec();
}
