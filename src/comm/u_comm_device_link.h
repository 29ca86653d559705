#pragma once
// The direct link (TComm) as the device link the views' dialogs use.

#include "core/base/u_device_link.h"

// Time limits in ms as TComm::SetTimeouts takes them.
std::unique_ptr<IqorDeviceLink> NewCommDeviceLink(int exchangeMs = 5000, int receiveWaitMs = 5000,
                                                  int connectMs = 10000);
