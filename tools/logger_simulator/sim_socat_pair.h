#pragma once
// A pair of connected pseudo-terminals made by socat, standing in for a
// serial cable: whatever is written to one end comes out of the other. Used
// by tests to run the serial transports against the simulator.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TSocatPair {
public:
    TSocatPair();
    ~TSocatPair();
    TSocatPair(const TSocatPair&) = delete;
    TSocatPair& operator=(const TSocatPair&) = delete;

    // Starts socat and waits (at most timeoutMs) until both ends exist.
    bool Start(int timeoutMs = 5000);
    // Paths of the two ends (symbolic links to the pseudo-terminals).
    QString EndA() const;
    QString EndB() const;
    QString ErrorText() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_error;
};
