/*
 * Adapts TComm to the IqorDeviceLink interface. The factory returns a link whose time limits are
 * already set, and callers connect, write and disconnect through the interface alone.
 */
#include "comm/u_comm_device_link.h"

#include "comm/u_comm.h"

namespace {

class TCommDeviceLink : public IqorDeviceLink {
public:
    TCommDeviceLink(int exchangeMs, int receiveWaitMs, int connectMs)
    {
        FComm.SetTimeouts(exchangeMs, receiveWaitMs, connectMs);
    }
    ~TCommDeviceLink() override { FComm.Disconnect(); }
    int Connect(const QString& host, const QString& port) override
    {
        // Type, address and port must be in FComm first, because its Connect takes no arguments.
        FComm.SetConnType(0);
        FComm.SetIPAdress(host);
        FComm.SetPort(port);
        return FComm.Connect();
    }
    bool WriteIDVar(std::uint16_t idvar, std::uint8_t type, const QVariant& value, std::uint16_t module) override
    {
        // Callers learn only whether the write succeeded, not the error code.
        return FComm.WriteIDVar(idvar, type, value, module).Error == 0;
    }
    void Disconnect() override { FComm.Disconnect(); }

private:
    TComm FComm;
};

}  // namespace

std::unique_ptr<IqorDeviceLink> NewCommDeviceLink(int exchangeMs, int receiveWaitMs, int connectMs)
{
    return std::make_unique<TCommDeviceLink>(exchangeMs, receiveWaitMs, connectMs);
}
