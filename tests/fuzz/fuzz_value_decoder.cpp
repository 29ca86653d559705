// Feeds arbitrary bytes to the device value decoder and the other byte and
// text decoders of the logger protocol helpers. The first byte is the type
// code, the second the flags, the rest the raw data.

#include "core/util/qor_utils.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t code = data[0];
    const bool reverse = data[1] & 1;
    const QByteArray raw(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    QVariant value;
    if (DecodeTypedValue(code, raw, value, reverse)) {
        if (!value.isValid())
            std::abort();  // success always yields a value
        // What the codec decodes from a full-width value it can write back,
        // except the lower-case hex kinds, which are read-only.
        QByteArray again;
        const bool writable = (code & 0xF8) < 224;
        if (writable && !EncodeTypedValue(code, value, again)) {
            const int kind = code & 0xF8;
            // A float NaN or infinity read from a device is refused on write.
            if (kind != 120)
                std::abort();
        }
    } else if (!value.isNull()) {
        std::abort();  // a rejected input leaves no value behind
    }

    const QString text = QString::fromLatin1(raw);
    (void)HexToBytes(text);
    (void)HexToInt(text);
    (void)HexPairToByte(text);
    QDateTime when;
    (void)DigitsToDateTime(text, when);
    QByteArray range;
    (void)ParseByteRange(text, range);
    (void)TextToVoiceTokens(text);
    QByteArray encoded;
    (void)EncodeTypedValue(code, QVariant(text), encoded);
    return 0;
}
