#pragma once
// A synchronous link to one device of the logger family, as a dialog of the
// views uses it to write a device variable. The communication subsystem
// implements it over its direct link; the program hands a factory of it to
// the dialogs, so the views do not depend on the communication code.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class IqorDeviceLink {
public:
    virtual ~IqorDeviceLink() = default;
    // A TCP connection to host:port; 0 when connected, else an error code.
    virtual int Connect(const QString& host, const QString& port) = 0;
    // Writes a device variable of the logger (module 0) or of a module
    // behind it with a type code of the device value codec; true when the
    // device answered.
    virtual bool WriteIDVar(std::uint16_t idvar, std::uint8_t type, const QVariant& value, std::uint16_t module) = 0;
    // Closes the connection; harmless when none is open.
    virtual void Disconnect() = 0;
};

using TqorDeviceLinkFactory = std::function<std::unique_ptr<IqorDeviceLink>()>;
