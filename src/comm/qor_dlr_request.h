#pragma once
// One request to a logger and its answer (`TDLRCommInterface`), carried by
// the direct link, the reader threads and the hardware dialogs, with the
// message, receive-state and enumeration types of the logger frame protocol.
//
// Frame (requests and answers), L+10 bytes:
//   0x39, L, command/answer type, source (2), destination (2), content (L),
//   0x93, CRC-8/MAXIM over L..content, 0xE3.
// Requests carry their addresses high byte first, answers low byte first.

#include <QByteArray>
#include <QString>

#include <cstdint>

// Kinds of requests a reader serves.
enum RRequestType : std::uint8_t {
    rtNothing = 0,
    rtDevelop = 1,
    rtCheckComm = 2,
    rtReadVersion = 3,
    rtReadIdVar = 4,
    rtWriteIdvar = 5,
    rtGetTimeData = 6,
    rtGetEventData = 7,
    rtGetSystemData = 8,
    rtDownloadConfiguration = 9,
    rtUploadConfiguration = 10,
    rtSearchModule = 11,
    rtReadRamElement = 12,
    rtChangeHandling = 13,
    rtRestartDatalogger = 14,
    rtSetCurrentTime = 15,
    rtGetTimeDataTest = 16,
    rtCheckCommTest = 17,
    rtDownloadFlashConfiguration = 18,
    rtUploadConfiguration_2 = 19,
    rtClearFifo = 20,
};

// States of a request; from msNotConnected on they are final.
enum TDLRCommStatus : std::uint8_t {
    msRequest = 0,
    msProcessed = 1,
    msConnecting = 2,
    msNotConnected = 3,
    msTimeOut = 4,
    msCorrupted = 5,
    msOK = 6,
    msDeleted = 7,
    msUnknown = 8,
};

inline bool IsFinalCommStatus(TDLRCommStatus s) { return s >= msNotConnected; }

// A dynamic array of bytes.
using TQORBuffer = QByteArray;

namespace qorframe {
constexpr std::uint8_t kStart = 0x39;
constexpr std::uint8_t kMarker = 0x93;
constexpr std::uint8_t kEnd = 0xE3;
constexpr std::uint16_t kPcAddress = 0x0101;       // source of every request
constexpr std::uint16_t kLoggerAddress = 0x0502;   // the logger's own address
constexpr std::uint8_t kRoutedCommand = 0x1F;      // command 31: via the logger to a module
constexpr int kMaxContent = 255;

// Commands the system sends.
constexpr std::uint8_t cmdReadVersion = 1;
constexpr std::uint8_t cmdRestart = 2;
constexpr std::uint8_t cmdWriteMemory = 16;
constexpr std::uint8_t cmdReadMemory = 17;
constexpr std::uint8_t cmdSetMode = 18;
constexpr std::uint8_t cmdWriteIdVar = 20;
constexpr std::uint8_t cmdReadIdVar = 21;
constexpr std::uint8_t cmdObjectCommand = 84;
}  // namespace qorframe

// One frame's message, request or answer.
struct RQORMessage {
    std::uint16_t len = 0;        // content length L (answers)
    std::uint8_t typ = 0;         // command (request) or answer type
    std::uint16_t idvar = 0;      // 0 in a request: no IDVAR; 0xFFFF in an answer without one
    std::uint16_t addr_src = 0;
    std::uint16_t addr_dst = 0;
    bool resend = false;          // request routed through the logger to module addr_dst
    QByteArray data;              // request payload after the IDVAR / decoded answer data
    std::uint16_t datalength = 0; // not used by the protocol
    std::uint8_t crc = 0;         // CRC accumulated over the received answer
    bool ready = false;           // a complete, valid answer has been decoded
    std::uint8_t idvart = 0;      // IDVAR type code of the answer
    TQORBuffer qor_message;       // request: the frame; answer: L .. 0x93 marker
};

// Receive state of one request.
struct R_USART_QOR {
    std::uint8_t status = 0;  // parser state 0..4
    TQORBuffer data;          // bytes stored so far
    std::uint16_t tail = 0;   // number of stored bytes
    std::uint16_t length = 0; // received L
    std::uint8_t crc = 0;     // running CRC
};

// One request and its answer. Used by one thread at a time; a reader's queue
// hands it between threads under its lock.
class TDLRCommInterface {
public:
    explicit TDLRCommInterface(RRequestType aReqType);
    // The IDVAR and data are accepted and not stored (the caller fills
    // RequestMessage itself).
    TDLRCommInterface(RRequestType aReqType, std::uint16_t aIDVar, const QByteArray& aData);

    // Clears the answer and builds the request frame into
    // RequestMessage.qor_message from typ, addr_src, addr_dst, idvar, resend
    // and data. False (and an empty frame) when the content would exceed 255
    // bytes, which a frame cannot express.
    bool PrepareRequest();

    std::int32_t FID = 0;
    TDLRCommStatus FCommStatus = msRequest;
    RRequestType FReqType = rtNothing;
    std::int32_t FCommStatusParam = 0;
    R_USART_QOR DLRInputData;
    RQORMessage RequestMessage;
    RQORMessage ResponseMessage;
    bool noCrcCheck = false;  // kept for callers; the CRC is always checked
};

// A row of a device-variable table (the device tools' terminal tables).
struct RIDVARRecord {
    std::uint16_t idvar = 0;
    std::uint8_t idvtype = 0;  // type code of the value
    std::uint8_t rw = 0;       // bit 0 readable, bit 1 writable
    QString name;
    QString description;

    bool Readable() const { return (rw & 1) != 0; }
    bool Writable() const { return (rw & 2) != 0; }
};
