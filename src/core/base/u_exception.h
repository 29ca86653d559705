#pragma once
// Base of the program's exceptions: each carries the Czech message that is
// shown to the user or written to the error log.

#include <QString>

#include <stdexcept>

class EqorError : public std::runtime_error {
public:
    explicit EqorError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// A text that must be a number is not one.
class EConvertError : public EqorError {
public:
    using EqorError::EqorError;
};

// A refusal whose message the user has seen already: callers stop quietly.
class EAbort : public EqorError {
public:
    EAbort() : EqorError(QString()) {}
};
