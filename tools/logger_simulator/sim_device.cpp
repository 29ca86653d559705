/*
 * Plays a data logger in memory: it keeps variables, modules, a page FIFO, events, freezer
 * records, memory areas and a clock, and answers request frames from them. HandleRequest logs a
 * request, checks its address and scripted failures, and passes it through HandleUnscriptedLocked
 * to HandleLocked, which runs the command on the logger or a module and frames the reply with
 * Answer. PlanAnswer then turns that frame into the chunks to send, spoiled according to the
 * current fault. The state is shared under m_lock, which the public methods take; the helpers
 * ending in Locked do not take it and must be called with it held.
 */
#include "logger_simulator/sim_device.h"

#include "comm/u_comm_rules.h"
#include "core/util/qor_utils.h"

#include <algorithm>

using namespace qorframe;

namespace {

// The width a fixed-size type keeps in the device; 0 for variable length.
int TypeWidth(std::uint8_t type)
{
    // The mask drops the low three bits, so eight neighbouring type numbers share a width: type 10
    // gives 10 & 0xF8 = 8 and thus 2 bytes. Types such as 224 and 232 fall to the default and
    // count as variable length.
    switch (type & 0xF8) {
    case 0: case 24: case 64: return 1;
    case 8: case 72: return 2;
    case 16: case 80: case 120: return 4;
    case 128: case 192: return 4;
    case 136: case 200: return 8;
    case 144: case 208: return 16;
    case 152: case 216: return 32;
    default: return 0;
    }
}

bool IsTextType(std::uint8_t type)
{
    // Leaves the kinds 128, 136, 144 and 152. The kinds 192 to 216 have the same widths but are
    // not text, so Normalize pads them.
    const int k = type & 0xF8;
    return k >= 128 && k <= 152;
}

// Brings a value to the form in which it is stored, so reads can return the bytes unchanged.
// Variable-length values are cut at 252 bytes, text is cut to its width but never padded, and the
// rest gets exactly its width. Example: type 8 with the single byte 05 becomes 05 00, still 5
// because the low byte comes first.
QByteArray Normalize(std::uint8_t type, const QByteArray& raw)
{
    const int w = TypeWidth(type);
    if (w == 0)
        return raw.left(252);
    if (IsTextType(type))
        return raw.left(w);
    QByteArray v = raw.left(w);
    if (v.size() < w)
        v.append(QByteArray(w - v.size(), '\0'));
    return v;
}

// Low byte first, so 0x0305 gives 05 03. The idvar and module address in a request go the other
// way, high byte first.
QByteArray U16(std::uint16_t v)
{
    QByteArray b;
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
    return b;
}

// Works from the highest byte down and takes bytes past the end as 0: the two bytes 10 02 give
// 0x0210.
std::uint32_t U32le(const QByteArray& b, int at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(at + i < b.size() ? b[at + i] : 0);
    return v;
}

// Gives 0 outside the array, which lets callers read fields of a short request without testing its
// length first.
std::uint8_t At(const QByteArray& b, int i)
{
    return i >= 0 && i < b.size() ? std::uint8_t(b[i]) : 0;
}

// The 7 time bytes and 8 zero bytes that MakePage puts before the elements; both must change
// together.
constexpr int kPageHeader = 15;
// At 3 bytes an element a part holds 225 bytes; part 0 carries the header as well and reaches 240.
constexpr int kElementsPerPart = 75;

}  // namespace

// The configuration memory starts as 0xFF, the same value that reads outside it return. The listed
// variables are stored as one zero byte, because a read of a variable that is not stored gets no
// answer at all.
TSimDevice::TSimDevice(std::uint16_t address) : m_address(address), m_config(kConfigSize, char(0xFF))
{
    // Configuration counts a fresh logger reports.
    for (std::uint16_t id : {0x1005, 0x1007, 0x1008, 0x1009, 0x100A})
        m_logger.vars[id] = TSimVariable{0, QByteArray(1, '\0')};
}

std::uint16_t TSimDevice::Address() const
{
    std::lock_guard g(m_lock);
    return m_address;
}

void TSimDevice::SetAddress(std::uint16_t address)
{
    std::lock_guard g(m_lock);
    m_address = address;
}

void TSimDevice::SetVersionText(const QString& text)
{
    std::lock_guard g(m_lock);
    m_version = text;
}

void TSimDevice::SetFreezerLogger(bool on)
{
    std::lock_guard g(m_lock);
    m_freezer = on;
}

void TSimDevice::SetFault(TSimFault fault)
{
    std::lock_guard g(m_lock);
    m_fault = fault;
}

TSimFault TSimDevice::Fault() const
{
    std::lock_guard g(m_lock);
    return m_fault;
}

void TSimDevice::AddModule(std::uint16_t moduleAddress)
{
    std::lock_guard g(m_lock);
    // Indexing creates an empty module; one that exists keeps its variables and records. Requests
    // routed to an address without an entry stay unanswered.
    m_modules[moduleAddress];
}

void TSimDevice::SetVariable(std::uint16_t idvar, std::uint8_t type, const QByteArray& raw,
                             std::uint16_t module)
{
    std::lock_guard g(m_lock);
    // Module 0 stands for the logger itself. Another number creates the module if it is not there
    // yet, so AddModule need not come first.
    TUnit& u = module == 0 ? m_logger : m_modules[module];
    u.vars[idvar] = TSimVariable{type, Normalize(type, raw)};
}

bool TSimDevice::SetVariableValue(std::uint16_t idvar, std::uint8_t type, const QVariant& value,
                                  std::uint16_t module)
{
    QByteArray raw;
    if (!EncodeTypedValue(type, value, raw))
        return false;
    // Encoding comes first, so a value that does not fit the type leaves the store unchanged.
    // SetVariable takes the lock itself, which is why it is not held here.
    SetVariable(idvar, type, raw, module);
    return true;
}

// Looks only at stored variables. Values that ReadIdVarLocked computes, such as the page count at
// 0x0305, are not found here unless somebody stored them. It searches with find() so that asking
// for an unknown module does not create it.
std::optional<TSimVariable> TSimDevice::Variable(std::uint16_t idvar, std::uint16_t module) const
{
    std::lock_guard g(m_lock);
    const TUnit* u = &m_logger;
    if (module != 0) {
        auto it = m_modules.find(module);
        if (it == m_modules.end())
            return std::nullopt;
        u = &it->second;
    }
    auto it = u->vars.find(idvar);
    if (it == u->vars.end())
        return std::nullopt;
    return it->second;
}

// Lays out a page as 7 bytes of BCD time, 8 zero bytes and then 3 bytes per element: raw value low
// byte, high byte, state. Raw 40 with state 1 gives 28 00 01, and four elements make a page of 15
// + 12 = 27 bytes. ReadIdVarLocked cuts pages by this layout.
QByteArray TSimDevice::MakePage(const QDateTime& time, const std::vector<TSimElementValue>& values)
{
    TBcdTime bcd{};
    DateTimeToBcd(bcd, time);
    QByteArray page(reinterpret_cast<const char*>(bcd.data()), 7);
    page.append(QByteArray(8, '\0'));
    for (const TSimElementValue& v : values) {
        // The cast to unsigned comes before the shift so that negative values split cleanly: -2
        // gives FE FF.
        page.append(char(std::uint16_t(v.raw) & 0xFF));
        page.append(char(std::uint16_t(v.raw) >> 8));
        page.append(char(v.state));
    }
    return page;
}

void TSimDevice::PushPage(const QByteArray& page)
{
    std::lock_guard g(m_lock);
    m_pages.push_back(page);
    // Counts each page ever pushed, also when the loop below drops an older one to stay within the
    // capacity.
    ++m_pagesWritten;
    while (int(m_pages.size()) > kFifoCapacity)
        m_pages.pop_front();
}

int TSimDevice::PageCount() const
{
    std::lock_guard g(m_lock);
    return int(m_pages.size());
}

void TSimDevice::PushEvent(const QByteArray& record54)
{
    std::lock_guard g(m_lock);
    // Cutting first keeps the padding length from going negative. Each stored event is then
    // exactly 54 bytes; a record of 50 gets 4 zero bytes.
    QByteArray r = record54.left(54);
    r.append(QByteArray(54 - r.size(), '\0'));
    m_events.push_back(r);
}

void TSimDevice::PushFreezerRecord(const QByteArray& record32, std::uint16_t module)
{
    std::lock_guard g(m_lock);
    // The same cut and padding as for events, to 32 bytes. A module that does not exist yet is
    // created by the push.
    QByteArray r = record32.left(32);
    r.append(QByteArray(32 - r.size(), '\0'));
    (module == 0 ? m_logger : m_modules[module]).freezer.push_back(r);
}

// Shows what is really stored, whatever SetMemoryReads makes the protocol return. Area 1 is the
// configuration, area 4 the flash; bytes never written, addresses beyond the configuration and
// other areas read as 0xFF.
QByteArray TSimDevice::Memory(std::uint8_t area, std::uint32_t address, int length) const
{
    std::lock_guard g(m_lock);
    QByteArray out;
    for (int i = 0; i < length; ++i) {
        const std::uint32_t a = address + std::uint32_t(i);
        if (area == 1) {
            out.append(a < std::uint32_t(m_config.size()) ? m_config[qsizetype(a)] : char(0xFF));
        } else if (area == 4) {
            auto it = m_flash.find(a);
            out.append(char(it == m_flash.end() ? 0xFF : it->second));
        } else {
            out.append(char(0xFF));
        }
    }
    return out;
}

// The flash is a map and takes any address, while area 1 drops the bytes beyond its fixed size.
// Other areas are ignored without a sign to the caller.
void TSimDevice::SetMemory(std::uint8_t area, std::uint32_t address, const QByteArray& bytes)
{
    std::lock_guard g(m_lock);
    for (int i = 0; i < bytes.size(); ++i) {
        const std::uint32_t a = address + std::uint32_t(i);
        if (area == 1 && a < std::uint32_t(m_config.size()))
            m_config[qsizetype(a)] = bytes[i];
        else if (area == 4)
            m_flash[a] = std::uint8_t(bytes[i]);
    }
}

void TSimDevice::SetClock(const QDateTime& now)
{
    std::lock_guard g(m_lock);
    // Only the distance to the computer's clock is kept, so the device clock runs on by itself:
    // set one hour ahead, it holds 3600000 ms and is still one hour ahead ten minutes later.
    m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(now);
}

QDateTime TSimDevice::Clock() const
{
    std::lock_guard g(m_lock);
    return QDateTime::currentDateTime().addMSecs(m_clockOffsetMs);
}

// The length matters only in the Short mode; a negative one becomes 0, so such a read returns the
// header alone.
void TSimDevice::SetMemoryReads(TSimMemoryReads mode, int shortLength)
{
    std::lock_guard g(m_lock);
    m_memoryReads = mode;
    m_shortLength = std::max(0, shortLength);
}

// Holds the first byte of each confirmation written to 0x1111, refused ones included;
// ConfirmationsAccepted counts just those that were answered.
QList<std::uint8_t> TSimDevice::Confirmations() const
{
    std::lock_guard g(m_lock);
    return m_confirmations;
}

int TSimDevice::ConfirmationsAccepted() const
{
    std::lock_guard g(m_lock);
    return m_confirmationsAccepted;
}

std::uint8_t TSimDevice::Mode() const
{
    std::lock_guard g(m_lock);
    return m_mode;
}

QList<QByteArray> TSimDevice::ObjectCommands() const
{
    std::lock_guard g(m_lock);
    return m_objectCommands;
}

QList<std::uint8_t> TSimDevice::CommandLog0206() const
{
    std::lock_guard g(m_lock);
    return m_commands0206;
}

// The log also holds requests meant for other addresses, as they are recorded before the address
// is checked. It keeps the latest kMaxLoggedRequests.
QList<RQORRequestFrame> TSimDevice::Requests() const
{
    std::lock_guard g(m_lock);
    return m_requests;
}

void TSimDevice::ClearRequests()
{
    std::lock_guard g(m_lock);
    m_requests.clear();
}

// The sender is passed in because a routed request is answered under the address of the module,
// not that of the logger. Content above kMaxContent is cut.
QByteArray TSimDevice::Answer(std::uint16_t from, std::uint8_t typ, const QByteArray& content) const
{
    return Tqor_comm_handler::BuildFrame(typ, from, kPcAddress, content.left(kMaxContent), false);
}

void TSimDevice::Command0206Locked(std::uint8_t c)
{
    m_commands0206.append(c);
    if (c == 5) {  // clear the page FIFO
        // Cleared pages count as read, so the positions reported at 0x0303 and 0x0304 move
        // together: with 20 pages written and none read, the read count goes from 0 to 20.
        m_pagesRead += int(m_pages.size());
        m_pages.clear();
    } else if (c == 2) {  // erase the flash
        m_flash.clear();
    }
    // The command byte stays readable as the value of 0x0206. Each command is logged and stored
    // this way, also those that do nothing else here.
    m_logger.vars[0x0206] = TSimVariable{0, QByteArray(1, char(c))};
}

void TSimDevice::SetFifoCounterType(std::uint8_t type)
{
    std::lock_guard g(m_lock);
    m_counterType = type;
}

void TSimDevice::ScriptFault(const TSimScriptedFault& f)
{
    std::lock_guard g(m_lock);
    // The 0 is the script's own count of matching requests so far.
    m_scripts.push_back({f, 0});
}

QByteArray TSimDevice::HandleRequest(const RQORRequestFrame& rq)
{
    std::lock_guard g(m_lock);
    // Logged before the address test, so a request for another device leaves a trace although it
    // gets no answer.
    m_requests.append(rq);
    if (m_requests.size() > kMaxLoggedRequests)
        m_requests.removeFirst();
    if (rq.addr_dst != m_address)
        return {};
    // A scripted failure: the device acts on the request (a page read still
    // takes the page off the FIFO) and the answer is lost or cut short.
    const std::uint16_t rqIdvar = std::uint16_t((At(rq.content, 0) << 8) | At(rq.content, 1));
    // Each script counts the requests that match its command and idvar, where idvar 0 matches any.
    // With nth = 3 the first two matches pass and the third one fails, after which the script is
    // gone. The search ends at the first script that is due, so scripts behind it do not count
    // that request.
    for (auto it = m_scripts.begin(); it != m_scripts.end(); ++it) {
        if (it->f.command != rq.typ || (it->f.idvar != 0 && it->f.idvar != rqIdvar))
            continue;
        if (++it->seen < it->f.nth)
            continue;
        // Copied out because the erase on the next line makes the iterator invalid.
        const TSimScriptKind kind = it->f.kind;
        m_scripts.erase(it);
        QByteArray answer = HandleUnscriptedLocked(rq);
        if (kind == TSimScriptKind::Silence || answer.isEmpty())
            return {};
        // The shortened reply is a properly framed answer with the two idvar bytes, type 232 and a
        // single data byte where a whole record would stand.
        QByteArray content = rq.content.left(2);
        content.append(char(232));
        content.append(char(0x01));
        return Answer(m_address, rq.typ, content);
    }
    return HandleUnscriptedLocked(rq);
}

QByteArray TSimDevice::HandleUnscriptedLocked(const RQORRequestFrame& rq)
{
    // A routed request wraps another one: byte 0 is the inner command, bytes 1 and 2 the module
    // address with the high byte first, and the rest the inner content. Bytes 05 02 address
    // 0x0502. Fewer than 3 bytes get no answer.
    if (rq.typ == kRoutedCommand) {
        if (rq.content.size() < 3)
            return {};
        const std::uint8_t inner = std::uint8_t(rq.content[0]);
        const std::uint16_t module =
            std::uint16_t((std::uint8_t(rq.content[1]) << 8) | std::uint8_t(rq.content[2]));
        const QByteArray innerContent = rq.content.mid(3);
        // A request routed to the logger's own address works on the logger, just as if it had come
        // directly.
        if (module == m_address)
            return HandleLocked(m_address, m_logger, inner, innerContent);
        auto it = m_modules.find(module);
        if (it == m_modules.end())
            return {};
        return HandleLocked(module, it->second, inner, innerContent);
    }
    return HandleLocked(m_address, m_logger, rq.typ, rq.content);
}

// Encodes a count in the type chosen with SetFifoCounterType and reports that type to the caller.
// If the type refuses the count, 255 at most is sent instead: 300 goes out as 255.
QByteArray TSimDevice::Counter(std::uint8_t& type, int value) const
{
    type = m_counterType;
    QByteArray raw;
    if (!EncodeTypedValue(m_counterType, value, raw))
        EncodeTypedValue(m_counterType, std::min(value, 255), raw);
    return raw;
}

// Computed values come first, stored variables last. Some reads change the device: each event,
// freezer record or page is taken off its queue as it is read. An empty event or freezer queue
// still counts as known and gives an answer without data, while an unknown variable sets known to
// false and the request stays unanswered.
QByteArray TSimDevice::ReadIdVarLocked(TUnit& unit, bool isLogger, std::uint16_t idvar,
                                       std::uint8_t& type, bool& known)
{
    known = true;
    // Type 8 is the 2-byte kind that matches the U16 results below; the other branches overwrite
    // it.
    type = 8;
    auto popFreezer = [&](TUnit& u) -> QByteArray {
        type = 232;
        if (u.freezer.empty())
            return {};
        QByteArray r = u.freezer.front();
        u.freezer.pop_front();
        return r;
    };
    if (!isLogger) {
        // A module computes only its freezer count and records; its other ids come from its stored
        // variables.
        if (idvar == 0x0301)
            return Counter(type, int(unit.freezer.size()));
        if (idvar == 0x0F11)
            return popFreezer(unit);
    } else {
        switch (idvar) {
        case 0x0301:
            // A logger not set as a freezer reports 0 here even when freezer records are waiting.
            return Counter(type, m_freezer ? int(unit.freezer.size()) : 0);
        case 0x0302: return U16(kFifoCapacity);
        // Written and read positions wrap at the capacity like places in a ring, so equal numbers
        // alone do not tell an empty FIFO from a full one; the count is at 0x0305.
        case 0x0303: return U16(std::uint16_t(m_pagesWritten % kFifoCapacity));
        case 0x0304: return U16(std::uint16_t(m_pagesRead % kFifoCapacity));
        case 0x0305: return Counter(type, int(m_pages.size()));
        case 0x0401: return U16(0);
        case 0x0402: return U16(kFifoCapacity);
        case 0x0403:
        case 0x0404: return U16(0);
        case 0x0405: return Counter(type, int(m_events.size()));
        case 0x0407: {
            type = 232;
            if (m_events.empty())
                return {};
            QByteArray r = m_events.front();
            m_events.pop_front();
            return r;
        }
        case 0x0F11:
            return popFreezer(unit);
        default:
            break;
        }
        // The ids 0x0307 to 0x0316 are the 16 parts of one page. Reading part 0 moves the oldest
        // page from the FIFO to m_currentPage, and the other parts only read from there, so part 0
        // has to come first. With an empty FIFO, part 0 leaves m_currentPage as it was and returns
        // that page again.
        if (idvar >= 0x0307 && idvar < 0x0307 + 16) {
            type = 232;
            const int part = idvar - 0x0307;
            if (part == 0 && !m_pages.empty()) {
                m_currentPage = m_pages.front();
                m_pages.pop_front();
                ++m_pagesRead;
            }
            if (part == 0)
                return m_currentPage.left(kPageHeader + 3 * kElementsPerPart);
            // A page of 100 elements has 315 bytes: part 0 gives 240, part 1 starts at 15 + 225 =
            // 240 and gives the last 75, and part 2 is empty.
            return m_currentPage.mid(kPageHeader + 3 * kElementsPerPart * part, 3 * kElementsPerPart);
        }
    }
    auto it = unit.vars.find(idvar);
    if (it == unit.vars.end()) {
        known = false;
        return {};
    }
    type = it->second.type;
    return it->second.value;
}

// Runs one command on one unit; an empty result means that nothing is sent back. Variables and
// freezer records belong to the unit, but mode, clock, memory and version text belong to the
// device, so a command routed to a module works on the same ones as the logger's.
QByteArray TSimDevice::HandleLocked(std::uint16_t unitAddress, TUnit& unit, std::uint8_t cmd,
                                    const QByteArray& content)
{
    const bool isLogger = &unit == &m_logger;
    auto idvarOf = [&content]() -> std::uint16_t {
        return std::uint16_t((At(content, 0) << 8) | At(content, 1));
    };
    switch (cmd) {
    case cmdReadVersion: {
        // The text always fills 16 bytes, cut or padded with spaces, and the answer has its own
        // type 0x81 in place of the command number.
        QByteArray v = m_version.toLatin1().left(16);
        v.append(QByteArray(16 - v.size(), ' '));
        return Answer(unitAddress, 0x81, v);
    }
    case cmdRestart:
        // A restart only changes the mode; variables, pages and memory stay.
        m_mode = 3;
        return Answer(unitAddress, cmdRestart, {});
    case cmdWriteMemory:
    case cmdReadMemory: {
        if (content.size() < 7)
            return {};
        // The 7 header bytes return in the answer: a 4-byte address with the low byte first, the
        // count in byte 4 and the area in byte 6. Byte 5 is sent back but not used.
        const QByteArray header = content.left(7);
        const std::uint32_t address = U32le(content, 0);
        const int count = std::uint8_t(content[4]);
        const std::uint8_t area = std::uint8_t(content[6]);
        // Area 3 is the clock, where address and count play no part.
        if (area == 3) {
            if (cmd == cmdWriteMemory) {
                const QByteArray b = content.mid(7, 7);
                // Seconds, minutes and hours are bytes 0 to 2, so 30 15 08 means 08:15:30; day,
                // month and year since 2000 are bytes 4 to 6, and byte 3 is not used. A byte that
                // is no BCD counts as 0, which makes a day or month invalid, and then the clock
                // keeps its time. The write is acknowledged either way.
                auto bcd = [&b](int i) { return int(BcdToByte(At(b, i)).value_or(0)); };
                const QDateTime t(QDate(2000 + bcd(6), bcd(5), bcd(4)), QTime(bcd(2), bcd(1), bcd(0)));
                if (b.size() == 7 && t.isValid())
                    m_clockOffsetMs = QDateTime::currentDateTime().msecsTo(t);
                return Answer(unitAddress, cmdWriteMemory, header);
            }
            TBcdTime bcd{};
            DateTimeToBcd(bcd, QDateTime::currentDateTime().addMSecs(m_clockOffsetMs));
            return Answer(unitAddress, cmdReadMemory,
                          header + QByteArray(reinterpret_cast<const char*>(bcd.data()), 7));
        }
        if (cmd == cmdWriteMemory) {
            // Takes no more than the stated count and no more than really arrived.
            const QByteArray data = content.mid(7, count);
            for (int i = 0; i < data.size(); ++i) {
                const std::uint32_t a = address + std::uint32_t(i);
                if (area == 1 && a < std::uint32_t(m_config.size()))
                    m_config[qsizetype(a)] = data[i];
                else if (area == 4)
                    m_flash[a] = std::uint8_t(data[i]);
            }
            return Answer(unitAddress, cmdWriteMemory, header);
        }
        QByteArray data;
        // The header still states the full count while the data may be shorter: with 64 asked and
        // a short length of 10, 10 bytes follow; a failing read sends the header alone.
        const int length = m_memoryReads == TSimMemoryReads::Failing ? 0
                           : m_memoryReads == TSimMemoryReads::Short ? std::min(count, m_shortLength)
                                                                     : count;
        for (int i = 0; i < length; ++i) {
            const std::uint32_t a = address + std::uint32_t(i);
            if (area == 1)
                data.append(a < std::uint32_t(m_config.size()) ? m_config[qsizetype(a)] : char(0xFF));
            else {
                auto it = m_flash.find(a);
                data.append(char(it == m_flash.end() ? 0xFF : it->second));
            }
        }
        return Answer(unitAddress, cmdReadMemory, header + data);
    }
    case cmdSetMode:
        // The mode is the third byte; the two before it are returned as the acknowledgement.
        // Shorter content is acknowledged without changing the mode.
        if (content.size() >= 3)
            m_mode = std::uint8_t(content[2]);
        return Answer(unitAddress, cmdSetMode, content.left(2));
    case cmdWriteIdVar: {
        if (content.size() < 2)
            return {};
        const std::uint16_t idvar = idvarOf();
        const QByteArray value = content.mid(2);
        // On the logger 0x0206 acts as a command and 0x1111 as a confirmation. For a module both
        // are ordinary variables and are stored.
        if (isLogger && idvar == 0x0206) {
            Command0206Locked(At(value, 0));
        } else if (isLogger && idvar == 0x1111) {
            // Recorded before the check, so wrong confirmations can be seen in Confirmations()
            // although they get no answer.
            m_confirmations.append(At(value, 0));
            if (value.size() != 1 || At(value, 0) != TqorCommRules::kDeviceVariablesConfirmation)
                return {};
            ++m_confirmationsAccepted;
        } else {
            auto it = unit.vars.find(idvar);
            // A write carries no type, so a known variable keeps its own and the value is fitted
            // to it. A new one gets 224, a variable-length type, and keeps its bytes up to 252.
            const std::uint8_t type = it == unit.vars.end() ? 224 : it->second.type;
            unit.vars[idvar] = TSimVariable{type, Normalize(type, value)};
        }
        return Answer(unitAddress, cmdWriteIdVar, content.left(2));
    }
    case cmdReadIdVar: {
        if (content.size() < 2)
            return {};
        const std::uint16_t idvar = idvarOf();
        // A read of 0x0206 with an extra byte runs that byte as a command first, so the value read
        // just after is the command itself.
        if (isLogger && idvar == 0x0206 && content.size() > 2)
            Command0206Locked(std::uint8_t(content[2]));
        std::uint8_t type = 0;
        bool known = false;
        const QByteArray value = ReadIdVarLocked(unit, isLogger, idvar, type, known);
        if (!known)
            return {};
        QByteArray answer = content.left(2);
        answer.append(char(type));
        // The 3 bytes taken off leave room for the idvar and the type before the value.
        answer.append(value.left(kMaxContent - 3));
        return Answer(unitAddress, cmdReadIdVar, answer);
    }
    case cmdObjectCommand:
        // The command is only kept for ObjectCommands() and acknowledged; it changes nothing else
        // in the device.
        m_objectCommands.append(content);
        return Answer(unitAddress, cmdObjectCommand, content.left(2));
    default:
        return {};
    }
}

// Spoils only the way to the receiver: by now the request has been carried out, and a page it took
// stays off the FIFO. A plan without chunks sends nothing. The lock is taken inside Fault(), so
// this method does not hold it.
TSimSendPlan TSimDevice::PlanAnswer(const QByteArray& answer) const
{
    TSimSendPlan plan;
    if (answer.isEmpty())
        return plan;
    // Noise that holds no start byte, so it can never begin a frame.
    static const QByteArray noise = QByteArray::fromHex("a55a00ff1293e3c3017f80");
    switch (Fault()) {
    case TSimFault::None:
        plan.chunks << answer;
        break;
    case TSimFault::Silent:
        break;
    case TSimFault::HalfFrame:
        // Half is rounded down: 10 bytes of a 21-byte frame.
        plan.chunks << answer.left(answer.size() / 2);
        break;
    case TSimFault::Garbage:
        plan.chunks << noise + noise;
        break;
    case TSimFault::GarbageBefore:
        // Noise and frame go out in one chunk, so the receiver has to find the start of the frame
        // inside the data it gets.
        plan.chunks << noise + answer;
        break;
    case TSimFault::BadCrc: {
        QByteArray a = answer;
        // XOR with a value other than 0 is sure to change the byte, whatever the checksum was; the
        // end byte after it stays right.
        a[a.size() - 2] = char(a[a.size() - 2] ^ 0x5A);
        plan.chunks << a;
        break;
    }
    case TSimFault::WrongEnd: {
        QByteArray a = answer;
        a[a.size() - 1] = char(0xE4);
        plan.chunks << a;
        break;
    }
    case TSimFault::ByteByByte:
        // Each byte is a chunk of its own, so the receiver must put the frame together from many
        // small reads.
        for (char c : answer)
            plan.chunks << QByteArray(1, c);
        plan.gapMs = 1;
        break;
    case TSimFault::Trickle:
        // 100 chunks of 3 bytes with a gap of 50 ms keep the line busy for about 5 seconds without
        // a frame, which tries a receiver whose time limit restarts with each byte.
        for (int i = 0; i < 100; ++i)
            plan.chunks << noise.left(3);
        plan.gapMs = 50;
        break;
    }
    return plan;
}
