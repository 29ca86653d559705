#pragma once
// A simulated logger of the maker's family: it answers frames of the logger
// protocol from its own state, so the links, reader threads, data-page
// reading, configuration transfer and editors can be tested against a real
// peer. The state is guarded by one lock; tests change it from their thread
// while the transports serve requests on theirs.
//
// What it holds:
// - device variables (IDVAR -> type code and raw bytes), of the logger and of
//   each module behind it (reached with the routed command 31);
// - the data-page FIFO: 0x0305 holds the number of waiting pages, 0x0301 to
//   0x0304 its start, end, write and read pointers; reading 0x0307 takes the
//   next page off the FIFO (an empty FIFO repeats the last page), and 0x0307+p
//   returns part p of that page (part 0: the 15 header bytes and elements
//   0..74, part p: elements 75p..75p+74);
// - the event FIFO of newer loggers: 0x0405 count, 0x0407 takes a 54-byte
//   record; freezer records (32 bytes) through 0x0F11, counted at 0x0301 when
//   the logger is a freezer logger and always on modules;
// - memory areas: 1 configuration (32768 bytes), 3 the clock (BCD, running
//   from the set time), 4 flash (addressed sparsely);
// - the operating mode set by command 18, the commands written to 0x0206 and
//   0x0501, every object command (84) and the confirmations written to 0x1111.
// Frames addressed to another bus address are not answered, nor are reads of
// unknown variables and unknown commands.

#include "comm/qor_usart_handler.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// How the simulator misbehaves when it answers (for failure tests).
enum class TSimFault {
    None,
    Silent,         // never answers
    HalfFrame,      // sends the first half of the answer only
    Garbage,        // sends bytes that hold no frame instead of the answer
    GarbageBefore,  // noise before a good answer
    BadCrc,         // the answer with a wrong CRC byte
    WrongEnd,       // the answer with a wrong end byte
    ByteByByte,     // a good answer, one byte per write
    Trickle,        // a slow stream of noise that never completes a frame
};

struct TSimVariable {
    std::uint8_t type = 0;
    QByteArray value;
};

// One element of a data page: raw value and state byte.
struct TSimElementValue {
    std::int16_t raw = 0;
    std::uint8_t state = 1;
};

// A failure the device shows once, on the n-th request that matches.
enum class TSimScriptKind {
    Silence,    // no answer at all
    ShortPart,  // the answer carries fewer than 3 value bytes
};
struct TSimScriptedFault {
    std::uint8_t command = qorframe::cmdReadIdVar;
    std::uint16_t idvar = 0;  // matched against the request's first two content bytes; 0: any
    int nth = 1;              // 1: the first matching request from now on
    TSimScriptKind kind = TSimScriptKind::Silence;
};

// How the device answers memory reads (command 17) of areas other than the clock.
enum class TSimMemoryReads {
    Normal,
    Failing,  // refused: the answer carries no bytes
    Short,    // answered with fewer bytes than asked for
};

// What a transport sends for one answer: chunks written gapMs apart.
struct TSimSendPlan {
    QList<QByteArray> chunks;
    int gapMs = 0;
};

class TSimDevice {
public:
    explicit TSimDevice(std::uint16_t address = qorframe::kLoggerAddress);

    std::uint16_t Address() const;
    void SetAddress(std::uint16_t address);
    void SetVersionText(const QString& text);
    void SetFreezerLogger(bool on);
    void SetFault(TSimFault fault);
    TSimFault Fault() const;

    // Variables of the logger (module 0) or of a module.
    void AddModule(std::uint16_t moduleAddress);
    void SetVariable(std::uint16_t idvar, std::uint8_t type, const QByteArray& raw,
                     std::uint16_t module = 0);
    // Encodes the value with the device value codec; false when it cannot.
    bool SetVariableValue(std::uint16_t idvar, std::uint8_t type, const QVariant& value,
                          std::uint16_t module = 0);
    std::optional<TSimVariable> Variable(std::uint16_t idvar, std::uint16_t module = 0) const;

    // Counters of the FIFOs (pages 0x0305, events 0x0405, freezer 0x0301)
    // answer with this type code and its width (8: two bytes, the default;
    // 0: one byte, as some firmware sends them).
    void SetFifoCounterType(std::uint8_t type);
    // Adds a failure for the n-th matching request (counted from now).
    void ScriptFault(const TSimScriptedFault& f);

    // Data pages.
    static QByteArray MakePage(const QDateTime& time, const std::vector<TSimElementValue>& values);
    void PushPage(const QByteArray& page);
    int PageCount() const;
    // Events and freezer records.
    void PushEvent(const QByteArray& record54);
    void PushFreezerRecord(const QByteArray& record32, std::uint16_t module = 0);

    // Memory.
    QByteArray Memory(std::uint8_t area, std::uint32_t address, int length) const;
    void SetMemory(std::uint8_t area, std::uint32_t address, const QByteArray& bytes);
    void SetClock(const QDateTime& now);
    QDateTime Clock() const;

    void SetMemoryReads(TSimMemoryReads mode, int shortLength = 20);
    // Every byte written to IDVAR 0x1111 (the confirmation of a pushed
    // device-variable list); only the agreed one is answered and applied.
    QList<std::uint8_t> Confirmations() const;
    int ConfirmationsAccepted() const;

    std::uint8_t Mode() const;
    QList<QByteArray> ObjectCommands() const;
    QList<std::uint8_t> CommandLog0206() const;
    // Every request frame received (most recent last, bounded).
    QList<RQORRequestFrame> Requests() const;
    void ClearRequests();

    // Handles one request; the answer frame, or empty for no answer.
    QByteArray HandleRequest(const RQORRequestFrame& rq);
    // The answer as the current fault sends it.
    TSimSendPlan PlanAnswer(const QByteArray& answer) const;

    static constexpr int kConfigSize = 32768;
    static constexpr int kFifoCapacity = 1000;
    static constexpr int kMaxLoggedRequests = 20000;

private:
    struct TUnit {
        std::map<std::uint16_t, TSimVariable> vars;
        std::deque<QByteArray> freezer;  // 32-byte records
    };
    QByteArray HandleLocked(std::uint16_t unitAddress, TUnit& unit, std::uint8_t cmd,
                            const QByteArray& content);
    QByteArray ReadIdVarLocked(TUnit& unit, bool isLogger, std::uint16_t idvar,
                               std::uint8_t& type, bool& known);
    QByteArray Answer(std::uint16_t from, std::uint8_t typ, const QByteArray& content) const;
    QByteArray HandleUnscriptedLocked(const RQORRequestFrame& rq);
    // A FIFO count in the chosen counter type (sets type).
    QByteArray Counter(std::uint8_t& type, int value) const;
    void Command0206Locked(std::uint8_t c);

    mutable std::mutex m_lock;  // guards everything below
    std::uint16_t m_address;
    QString m_version = QStringLiteral("SIM-LOGGER 1.00");
    bool m_freezer = false;
    TSimFault m_fault = TSimFault::None;
    TUnit m_logger;
    std::map<std::uint16_t, TUnit> m_modules;
    std::deque<QByteArray> m_pages;
    QByteArray m_currentPage;
    int m_pagesWritten = 0;
    int m_pagesRead = 0;
    std::deque<QByteArray> m_events;
    QByteArray m_config;
    std::map<std::uint32_t, std::uint8_t> m_flash;
    qint64 m_clockOffsetMs = 0;
    std::uint8_t m_mode = 3;
    QList<QByteArray> m_objectCommands;
    QList<std::uint8_t> m_commands0206;
    QList<RQORRequestFrame> m_requests;
    std::uint8_t m_counterType = 8;
    TSimMemoryReads m_memoryReads = TSimMemoryReads::Normal;
    int m_shortLength = 20;
    QList<std::uint8_t> m_confirmations;
    int m_confirmationsAccepted = 0;
    struct TScript {
        TSimScriptedFault f;
        int seen = 0;
    };
    std::vector<TScript> m_scripts;
};
