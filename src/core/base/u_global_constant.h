#pragma once
// Enumerations shared by every subsystem.

#include <cstdint>

enum TqorLoggingType : std::uint8_t {
    ltState = 0,
    ltError = 1,
    ltDebug = 2,
    ltJournal = 3,
};
