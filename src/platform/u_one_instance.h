#pragma once
// Single-instance guard: copies of the program started from the same
// executable path share one small block with the instance count; a refused
// start asks the running one (through a local socket) to restore and raise
// its windows. Copies in different folders do not see each other.

#include <QString>

#include <functional>

// Thrown when the shared block cannot be created or opened.
class EOneInstanceError : public std::exception {
public:
    explicit EOneInstanceError(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const char* what() const noexcept override { return m_what.c_str(); }
    const QString& Message() const { return m_message; }

private:
    QString m_message;
    std::string m_what;
};

// Returns true when this start must end: `limit` instances of this executable
// path already run. With `activate` a refused start asks the running instance
// to restore and raise its windows. An admitted start stores its process id in
// the block and listens for such requests. A block left behind by an instance
// that died without releasing it does not count.
// Needs a QCoreApplication; exePath defaults to the running executable.
bool CheckOneInstance(int limit, bool activate, const QString& exePath = QString());

// Gives the admitted place back (runs by itself when the QCoreApplication ends).
void ReleaseOneInstance();

// What an admitted instance does when a later start asks it to come forward.
// By default every visible top-level window is restored from minimised,
// raised and activated.
void SetOneInstanceActivateHandler(std::function<void()> handler);

// The instance count in the block of exePath (0 when there is no block).
int OneInstanceCount(const QString& exePath);
