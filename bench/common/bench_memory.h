// The process's own memory figures, for benchmarks that report memory.
#pragma once

#include <QByteArray>
#include <QFile>

#include <cstring>

// A field of /proc/self/status in kB ("VmRSS:" now, "VmHWM:" the peak); 0 when unreadable.
inline long RssKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}
