#pragma once
// The Python tile server of the map tests (tile_server.py beside this file),
// started on a free loopback port; Requests() asks it how many tiles it served.

#include "core/net/u_http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>

class TTileServer {
public:
    TTileServer()
    {
        // The source path as the compiler saw it, relative to the build folder.
        QString script = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("tile_server.py"));
        if (QFileInfo(script).isRelative())
            script = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).filePath(script);
        FProcess.start(QStringLiteral("python3"), {script});
        if (FProcess.waitForStarted(10000) && FProcess.waitForReadyRead(10000))
            FPort = FProcess.readLine().trimmed().toInt();
    }
    ~TTileServer() { Stop(); }
    void Stop()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    bool Ok() const { return FPort > 0; }
    QString Template() const { return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(FPort); }
    int Requests() const
    {
        QByteArray body;
        if (!HttpGetBytes(QStringLiteral("http://127.0.0.1:%1/count").arg(FPort), body, "test", 5000))
            return -1;
        return body.toInt();
    }

private:
    QProcess FProcess;
    int FPort = 0;
};
