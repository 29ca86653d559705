#pragma once
// Local peers for the comm tests: Python servers started from this folder,
// each announcing its port on its first output line.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

inline QString CommTestDir()
{
    // __FILE__ may be relative to the build folder (ccache base_dir), and
    // CTest starts the tests elsewhere: the source folder Qt Test gives holds.
#ifdef QT_TESTCASE_SOURCEDIR
    return QStringLiteral(QT_TESTCASE_SOURCEDIR "/comm");
#else
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath();
#endif
}

// Python with the distribution's packages (aiosmtpd).
inline QString SystemPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStringLiteral("python3");
}

class TScriptServer {
public:
    TScriptServer() = default;
    ~TScriptServer() { Stop(); }
    TScriptServer(const TScriptServer&) = delete;
    TScriptServer& operator=(const TScriptServer&) = delete;

    // Starts the script and waits for "READY <port>"; false with the output in
    // Output() when it does not come.
    bool Start(const QString& script, const QStringList& args, int timeoutMs = 10000)
    {
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start(SystemPython(), QStringList{CommTestDir() + '/' + script} + args);
        if (!m_proc.waitForStarted(timeoutMs))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (t.elapsed() < timeoutMs) {
            if (m_proc.waitForReadyRead(100))
                out += m_proc.readAllStandardOutput();
            const int nl = out.indexOf('\n');
            if (nl >= 0) {
                const QByteArray line = out.left(nl).trimmed();
                if (line.startsWith("READY ")) {
                    m_port = line.mid(6).toUShort();
                    return m_port != 0;
                }
            }
            if (m_proc.state() == QProcess::NotRunning)
                break;
        }
        m_output = QString::fromLocal8Bit(out + m_proc.readAllStandardError());
        return false;
    }

    void Stop()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(3000)) {
                m_proc.kill();
                m_proc.waitForFinished(3000);
            }
        }
    }

    quint16 Port() const { return m_port; }
    QString Output() const { return m_output; }

private:
    QProcess m_proc;
    quint16 m_port = 0;
    QString m_output;
};

// Polls cond (processing events) until it holds or timeoutMs pass.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
