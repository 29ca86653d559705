/*
 * Runs socat as a child process that links two pseudo-terminals, with their names placed in a
 * private temporary folder. Start launches it and polls until both links appear; the destructor
 * ends the process while the folder still exists.
 */
#include "logger_simulator/sim_socat_pair.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

TSocatPair::TSocatPair() = default;

TSocatPair::~TSocatPair()
{
    // A polite terminate comes first, and kill follows only if socat is still running after 3
    // seconds.
    if (m_socat.state() != QProcess::NotRunning) {
        m_socat.terminate();
        if (!m_socat.waitForFinished(3000)) {
            m_socat.kill();
            m_socat.waitForFinished(3000);
        }
    }
}

QString TSocatPair::EndA() const
{
    return m_dir.filePath(QStringLiteral("ttyA"));
}

QString TSocatPair::EndB() const
{
    return m_dir.filePath(QStringLiteral("ttyB"));
}

bool TSocatPair::Start(int timeoutMs)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) {
        m_error = QStringLiteral("socat not found");
        return false;
    }
    m_socat.setProcessChannelMode(QProcess::MergedChannels);
    m_socat.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + EndA(),
                          QStringLiteral("pty,raw,echo=0,link=") + EndB()});
    if (!m_socat.waitForStarted(timeoutMs)) {
        m_error = m_socat.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // A started process has not yet made its links, so both paths are checked about every 10 ms.
    // If socat exits early, the loop ends without using up the timeout, and its merged output goes
    // into the error text.
    while (t.elapsed() < timeoutMs) {
        if (QFileInfo::exists(EndA()) && QFileInfo::exists(EndB()))
            return true;
        if (m_socat.state() == QProcess::NotRunning)
            break;
        QThread::msleep(10);
    }
    m_error = QStringLiteral("socat did not create the pair: ") + QString::fromLocal8Bit(m_socat.readAll());
    return false;
}
