// Feeds arbitrary bytes, in arbitrary chunks, to the logger answer parser and
// decodes whatever it accepts. Besides memory errors it checks that every
// accepted answer is a frame the protocol can build again.

#include "comm/qor_usart_handler.h"
#include "core/util/qor_utils.h"

#include <QByteArray>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the chunk sizes (1..16, cycling).
    const std::uint8_t seed = data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TDLRCommInterface r(rtReadIdVar);
    qsizetype pos = 0;
    int step = 0;
    while (pos < input.size()) {
        const qsizetype n = 1 + ((seed >> (step % 4)) + step) % 16;
        Tqor_comm_handler::USART_Handler(r, input.mid(pos, n));
        pos += n;
        ++step;
        const RQORMessage& m = r.ResponseMessage;
        if (!m.ready)
            continue;
        if (m.qor_message.size() != m.len + 7)
            std::abort();
        const QByteArray content = m.qor_message.mid(6, m.len);
        const QByteArray rebuilt = Tqor_comm_handler::BuildFrame(m.typ, m.addr_src, m.addr_dst, content, false);
        if (rebuilt.mid(1, rebuilt.size() - 3) != m.qor_message || std::uint8_t(rebuilt[rebuilt.size() - 2]) != m.crc)
            std::abort();
        QVariant v;
        DecodeTypedValue(m.idvart, m.data, v);
        DecodeTypedValue(m.idvart, m.data, v, true);
        Tqor_comm_handler::DataToValue(m.idvart, m.data, v, false);
        Tqor_comm_handler::DataToValue(m.idvart, m.data, v, true);
        (void)BytesToHex(m.data);
    }

    // The device side of the same stream: request frames.
    R_USART_QOR in;
    for (char c : input) {
        if (Tqor_comm_handler::FeedByte(in, std::uint8_t(c))) {
            RQORRequestFrame f;
            if (!DecodeRequestBuffer(in, f))
                std::abort();
        }
    }
    return 0;
}
