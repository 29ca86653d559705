// Configuration transfer of the logger reader: the logger's memories saved
// to service files, prepared images written back, and the configuration
// changed in the database pushed to the logger before each reading.
#include "comm/qor_dlr_zelk2123.h"

#include "comm/u_comm_rules.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"
#include "core/util/qor_utils.h"

#include <QDir>
#include <QSaveFile>

namespace {

// Unit of all image reads and writes. The image sizes and kFirstWritten are multiples of it, so an
// image divides into whole blocks: 8192 bytes are 256 of them.
constexpr int kBlock = 32;
constexpr int kImageSize = 8192;     // configuration memory and flash of the older loggers
constexpr int kImage2Size = 32768;   // configuration image of the newer loggers
// Three blocks that WriteImage leaves out of a configuration image. Flash images are written from
// byte 0.
constexpr int kFirstWritten = 96;    // the image's first bytes are the logger's own
// Start of the element records in configuration memory. The record of the element at list position
// i lies at 0x0A00 + 16 * i, so position 2 is at 0x0A20.
constexpr int kElementRecords = 0x0A00;
constexpr int kElementRecord = 16;
// The validation set of a validation logger: blocks starting here are kept.
constexpr int kValidationFirst = 4832;
// The start of the last block kept, inclusive. From 4832 to 6048 in steps of 32 that makes 39
// blocks, bytes 4832 to 6079.
constexpr int kValidationLast = 6048;

constexpr std::uint8_t kAreaConfiguration = 1;
constexpr std::uint8_t kAreaFlash = 4;

QString Hex(const QByteArray& b) { return QString::fromLatin1(b.toHex()); }

// Address (least significant byte first), byte count, 0, memory area.
QByteArray MemoryHeader(std::uint32_t address, int count, std::uint8_t area)
{
    // Always seven bytes: address 0x0A20, count 16 and area 1 give 20 0A 00 00 10 00 01. For a
    // write the data follows directly after them.
    QByteArray h;
    for (int i = 0; i < 4; ++i)
        h.append(char((address >> (8 * i)) & 0xFF));
    h.append(char(count));
    h.append('\0');
    h.append(char(area));
    return h;
}

// The command is taken from the low five bits of typ, so the upper three do not disturb the
// comparison. It keeps an answer to some other command from being stored as memory contents.
bool IsMemoryAnswer(const TDLRCommInterface& q) { return (q.ResponseMessage.typ & 0x1F) == qorframe::cmdReadMemory; }

// The IDVAR of a list entry: decimal, or "$" and hex digits; 0 is none
// (a frame would carry no IDVAR at all).
std::optional<std::uint16_t> ParseIdVar(const QString& text)
{
    // "$1005" and "4101" give the same number. Without the dollar the first character must be a
    // digit, which refuses signed texts such as "+5".
    const QString t = text.trimmed();
    bool ok = false;
    uint v = 0;
    if (t.startsWith(u'$'))
        v = t.mid(1).toUInt(&ok, 16);
    else if (!t.isEmpty() && t.at(0).isDigit())
        v = t.toUInt(&ok, 10);
    // On a failed conversion ok is false, and numbers above 0xFFFF would lose their upper bits in
    // the 16-bit result.
    if (!ok || v == 0 || v > 0xFFFF)
        return std::nullopt;
    return std::uint16_t(v);
}

std::uint8_t IdVarTypeCode(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("UINT"))
        return 8;
    if (t == QLatin1String("SINT"))
        return 72;
    if (t == QLatin1String("UCHAR"))
        return 0;
    if (t == QLatin1String("SCHAR"))
        return 64;
    // Stands for a type name not listed above; UpdateDatalogger tests for this value and does not
    // send such a variable.
    return 224;
}

// Bytes 0 to 2 of an element record: its number, 0, its module's number.
void SetElementFields(QByteArray& record, size_t index, int moduleIndex)
{
    // List position 2 in the module at index 0 gives 03 00 01, as both numbers count from 1 on the
    // wire. The record must already hold at least three bytes; those after them are left alone.
    record[0] = char(index + 1);
    record[1] = '\0';
    record[2] = char(moduleIndex + 1);
}

}  // namespace

std::uint32_t Tqor_dlr_zelk2123::FlashAddress(int aPos)
{
    // 2154240 is 4080 * 528, the start of page 4080. Position 1000 is byte 488 of the second page:
    // 528 + 488 + 2154240 = 2155256. As 512 is a multiple of 32, an aligned block never runs over
    // a page boundary.
    return std::uint32_t(aPos / 512) * 528 + std::uint32_t(aPos % 512) + 2154240;
}

std::optional<QByteArray> Tqor_dlr_zelk2123::DecodeImage(const QString& aText, int aSize, QString* aError)
{
    // Every refusal goes through here, so the reason is set together with the empty result; aError
    // may be null.
    auto fail = [aError](const QString& why) -> std::optional<QByteArray> {
        if (aError)
            *aError = why;
        return std::nullopt;
    };
    const QString t = aText.trimmed();
    if (t.size() % 2 != 0)
        return fail(QStringLiteral("lichy pocet znaku (%1)").arg(t.size()));
    if (t.size() > 2 * aSize)
        return fail(QStringLiteral("text delsi nez obraz (%1 znaku, nejvyse %2)").arg(t.size()).arg(2 * aSize));
    // Filled first, so a short text leaves the tail at 0xFF: "12AB" with a size of 4 gives 12 AB
    // FF FF. An empty text gives an image of nothing but 0xFF, so callers test for it beforehand.
    QByteArray image(aSize, char(0xFF));
    for (qsizetype i = 0; i < t.size(); ++i) {
        const int d = t.at(i).isDigit() ? t.at(i).digitValue()
                      : (t.at(i).toUpper() >= u'A' && t.at(i).toUpper() <= u'F') ? t.at(i).toUpper().unicode() - 'A' + 10
                                                                               : -1;
        if (d < 0)
            return fail(QStringLiteral("znak '%1' na pozici %2 neni sestnactkova cislice").arg(t.at(i)).arg(i));
        // The high digit replaces the whole byte and thereby clears the 0xFF fill, then the low
        // digit is merged in. "A5" first gives A0, then A5. With the order reversed the fill bits
        // would stay.
        if (i % 2 == 0)
            image[i / 2] = char(d << 4);
        else
            image[i / 2] = char(std::uint8_t(image[i / 2]) | d);
    }
    return image;
}

// ---------------------------------------------------------------------------
// Downloads

void Tqor_dlr_zelk2123::DownloadConfiguration(TDLRCommInterface& r, bool own, bool flash)
{
    const QString name = flash ? QStringLiteral("rtDownloadFlashConfiguration") : QStringLiteral("rtDownloadConfiguration");
    EnterExecSubFunction(name);
    ClearCancelCurrentRequest();
    SetState(r, msConnecting, own);
    SetRequestProgress(r, 0);
    if (Connect() != 0) {
        Log(name + QStringLiteral(": not connected"));
        SetState(r, msNotConnected, own);
        Disconnect();
        ExitExecSubFunction(name);
        return;
    }
    QByteArray image;
    image.reserve(kImageSize);
    int failed = 0;
    bool whole = false;
    try {
        // One turn per block, 256 in all. When the thread is ending the loop stops early, the
        // image stays short and no file is written.
        for (int p = 0; p < kImageSize / kBlock && !Terminated(); ++p) {
            // The divisor is a little smaller than the block count, so block 252 already shows 100
            // and the limit holds the last three there.
            SetRequestProgress(r, std::min(100, p * 100 / 252));
            Log(QStringLiteral("rtDownloadConfiguration: send packet "));
            const int pos = p * kBlock;
            // The flash is read at the plain image position.
            TDLRCommInterface q(rtReadIdVar);
            const int rc =
                Ask(q, qorframe::cmdReadMemory, 0, MemoryHeader(std::uint32_t(pos), kBlock, flash ? kAreaFlash : kAreaConfiguration));
            const QByteArray data = q.ResponseMessage.data;
            // The exchange must have succeeded, the answer must be one to a memory read and it
            // must carry data; otherwise the block counts as unread.
            if (rc == 0 && IsMemoryAnswer(q) && !data.isEmpty()) {
                Log(name + QStringLiteral(": adr: recieved len: %1  %2 ").arg(pos).arg(data.size()) + Hex(data));
                // Surplus bytes are cut off and missing ones filled up below, so that each turn
                // adds exactly 32 bytes to the image.
                QByteArray block = data.left(kBlock);
                if (block.size() < kBlock) {
                    // What did not come is marked as not read.
                    Log(name + QStringLiteral(": ERROR short block addr:%1").arg(pos + kBlock), ltError);
                    block.append(QByteArray(kBlock - block.size(), char(0xFE)));
                    ++failed;
                }
                image.append(block);
            } else {
                // The filler keeps later blocks at their own positions: if block 5 fails, bytes
                // 160 to 191 are 0xFE and block 6 still starts at 192.
                image.append(QByteArray(kBlock, char(0xFE)));
                Log(name + QStringLiteral(": ERROR addr:%1").arg(pos + kBlock));
                ++failed;
            }
        }
        // Says only that each block has its place in the image, not that each was read; unread
        // ones are counted in failed.
        whole = image.size() == kImageSize;
        Log(name + QStringLiteral(": end"));
    } catch (const std::exception& e) {
        Log(QStringLiteral("EXCEPTION ") + name + QStringLiteral(" msg: ") + QString::fromUtf8(e.what()), ltError);
    }
    Disconnect();
    bool saved = false;
    // An image with unread blocks is still saved, with its 0xFE marks, but the request then ends
    // as msTimeOut.
    if (whole) {
        QString folder = Options().StorageFolder;
        if (!folder.isEmpty() && !folder.endsWith(u'/'))
            folder += u'/';
        folder += QStringLiteral("log/");
        QDir().mkpath(folder);
        // The old file stays whole until the new one is complete.
        QSaveFile f(folder + (flash ? QStringLiteral("download_flash.txt") : QStringLiteral("downloaded.txt")));
        // QSaveFile writes to a temporary file and replaces the target in commit(). If an earlier
        // step fails, commit() is not reached and the previous download remains.
        saved = f.open(QIODevice::WriteOnly) && f.write(image) == image.size() && f.commit();
        if (!saved)
            Log(name + QStringLiteral(": soubor ") + f.fileName() + QStringLiteral(" nelze zapsat: ") + f.errorString(),
                ltError);
    }
    if (failed > 0)
        Log(name + QStringLiteral(": %1 bloku neprecteno").arg(failed), ltError);
    SetState(r, saved && failed == 0 ? msOK : msTimeOut, own);
    ExitExecSubFunction(name);
}

// ---------------------------------------------------------------------------
// Uploads

bool Tqor_dlr_zelk2123::WriteImage(TDLRCommInterface& r, const QByteArray& image, TImageArea area, int& failed)
{
    const auto c = Config();
    const bool toFlash = area == TImageArea::Flash;
    const int first = toFlash ? 0 : kFirstWritten;
    // The configuration image has (8192 - 96) / 32 = 253 blocks, flash 256, and the newer
    // configuration image (32768 - 96) / 32 = 1021.
    const int blocks = (int(image.size()) - first) / kBlock;
    const int divisor = area == TImageArea::Configuration ? 252 : toFlash ? 255 : 1024;
    const bool validation = area == TImageArea::Configuration && TqorCommRules::IsValidationVersion(c->version);
    const QString name = toFlash ? QStringLiteral("rtUploadConfiguration flash: ") : QStringLiteral("rtUploadConfiguration: ");
    const QString blockName = area == TImageArea::Configuration2 ? QStringLiteral("rtUPCfg_2: ") : name;
    for (int p = 0; p < blocks; ++p) {
        // Tested between blocks only, so a cancel never breaks off an exchange in progress. Blocks
        // already written stay in the logger.
        if (CancelCurrentRequest() || Terminated())
            return false;
        SetRequestProgress(r, std::min(100, p * 100 / divisor));
        const int pos = first + p * kBlock;
        const QByteArray block = image.mid(pos, kBlock);
        // The test compares block starts, which works because 4832 and 6048 both lie on the
        // 32-byte grid that begins at 96.
        if (validation && pos >= kValidationFirst && pos <= kValidationLast) {
            Log(QStringLiteral("Skip addres (validacni sada): %1").arg(pos + kBlock));
            continue;
        }
        // In the newer image a block holding only 0xFF is not sent. The two older areas send such
        // blocks too.
        if (area == TImageArea::Configuration2 && block == QByteArray(kBlock, char(0xFF)))
            continue;
        // Flash positions are translated to the paged layout; configuration memory is addressed by
        // the image position itself.
        const std::uint32_t address = toFlash ? FlashAddress(pos) : std::uint32_t(pos);
        Log(blockName + QStringLiteral("%1  ").arg(address) + Hex(block));
        TDLRCommInterface q(rtReadIdVar);
        const int rc = Ask(q, qorframe::cmdWriteMemory, 0,
                           MemoryHeader(address, kBlock, toFlash ? kAreaFlash : kAreaConfiguration) + block);
        Log(name + Hex(q.RequestMessage.qor_message));
        if (rc != 0) {
            Log(toFlash ? QStringLiteral("Err") : QStringLiteral("rtUploadConfiguration: ERROR"));
            // An unanswered block does not stop the transfer. The count reaches EndUpload, which
            // then refuses to report msOK.
            ++failed;
        } else {
            Log(name + QStringLiteral("answer:") + Hex(q.ResponseMessage.data));
        }
    }
    // Needed because the loop may end below 100: with 1021 blocks and a divisor of 1024 the last
    // step shows 99.
    SetRequestProgress(r, 100);
    return true;
}

bool Tqor_dlr_zelk2123::WriteByte(const QString& what, std::uint16_t idvar, std::uint8_t value)
{
    Log(what + QString::number(value));
    TDLRCommInterface q(rtReadIdVar);
    const int rc = Ask(q, qorframe::cmdWriteIdVar, idvar, QByteArray(1, char(value)));
    Log(rc < 0 ? QStringLiteral("Err") : QStringLiteral("OK"));
    return rc == 0;
}

bool Tqor_dlr_zelk2123::EraseFlash()
{
    // The wait follows even when the command got no answer, so that flash writes do not start
    // while an erase may still be running. The result tells only whether the command was answered.
    const bool answered = WriteByte(QStringLiteral("Mazani flash: "), 0x0206, 2);
    Log(QStringLiteral("Sleep 10 sec"));
    Pause(FSettings.EraseWaitMs);
    Log(QStringLiteral("Sleep end... writing flash"));
    return answered;
}

void Tqor_dlr_zelk2123::EndUpload(TDLRCommInterface& r, bool own, const QString& name, bool whole, int failed)
{
    Disconnect();
    if (!whole && CancelCurrentRequest())
        Log(name + QStringLiteral(": zruseno, dalsi data se neodeslou"));
    if (failed > 0)
        Log(name + QStringLiteral(": %1 zapisu bez odpovedi").arg(failed), ltError);
    // Not whole after a cancel gives msDeleted, not whole for another reason msTimeOut. A whole
    // upload is msOK only with failed at 0; a single unanswered write turns it into msTimeOut.
    SetState(r, !whole ? (CancelCurrentRequest() ? msDeleted : msTimeOut) : failed == 0 ? msOK : msTimeOut, own);
    ExitExecSubFunction(name);
}

void Tqor_dlr_zelk2123::UploadConfiguration(TDLRCommInterface& r, bool own)
{
    const QString name = QStringLiteral("rtUploadConfiguration");
    EnterExecSubFunction(name);
    ClearCancelCurrentRequest();
    const auto c = Config();
    SetState(r, msConnecting, own);
    SetRequestProgress(r, 0);
    // Both images are checked before anything goes to the logger.
    QString error;
    std::optional<QByteArray> eee1, flash1;
    bool good = true;
    // The assignment inside the condition is intended: an empty text leaves eee1 unset, which
    // later means nothing to write, while a text that cannot be decoded stops the upload.
    if (!c->eee1.trimmed().isEmpty() && !(eee1 = DecodeImage(c->eee1, kImageSize, &error))) {
        Log(name + QStringLiteral(": obraz eee1 je vadny, nic se neodesila: ") + error, ltError);
        good = false;
    }
    if (good && !c->flash1.trimmed().isEmpty() && !(flash1 = DecodeImage(c->flash1, kImageSize, &error))) {
        Log(name + QStringLiteral(": obraz flash1 je vadny, nic se neodesila: ") + error, ltError);
        good = false;
    }
    if (!good) {
        SetState(r, msCorrupted, own);
        ExitExecSubFunction(name);
        return;
    }
    const int rc = Connect();
    if (rc != 0) {
        Log(name + QStringLiteral(": connected result:%1").arg(rc));
        Log(name + QStringLiteral(": not conencted"));
        SetState(r, msNotConnected, own);
        Disconnect();
        ExitExecSubFunction(name);
        return;
    }
    Log(name + QStringLiteral(": connected"));
    int failed = 0;
    bool whole = false;
    try {
        // Without a configuration image the counts below are still written. When WriteImage
        // returns false, neither the counts nor the erase nor the flash image follow.
        if (!eee1 || WriteImage(r, *eee1, TImageArea::Configuration, failed)) {
            // Catches its own exceptions, so one failed variable is counted and the remaining ones
            // are still sent.
            auto count = [&](const QString& what, std::uint16_t idvar, int value) {
                try {
                    if (!WriteByte(what, idvar, std::uint8_t(value)))
                        ++failed;
                } catch (const std::exception& e) {
                    Log(QStringLiteral("EXCEPTION rtUploadConfiguration ") + what + QStringLiteral(" msg: ")
                            + QString::fromUtf8(e.what()),
                        ltError);
                    ++failed;
                }
            };
            bool number = false;
            int adc = c->adc_mode.trimmed().toInt(&number);
            // An adc_mode that is empty or not a whole number is sent as 0.
            if (!number)
                adc = 0;
            count(QStringLiteral("mdl_cnt: "), 0x1007, int(c->modules.size()));
            count(QStringLiteral("adc_mode: "), 0x1005, adc);
            count(QStringLiteral("obj_cnt: "), 0x1008, int(c->objects.size()));
            count(QStringLiteral("ele_cnt: "), 0x100A, int(c->elements.size()));
            count(QStringLiteral("$1009: "), 0x1009, 0);
            // The erase has to be over before the flash image is written. An unanswered erase is
            // counted, but the image is sent all the same.
            if (!EraseFlash())
                ++failed;
            // WriteImage is reached only while the thread keeps running. A missing flash image
            // counts as complete.
            whole = !Terminated() && (!flash1 || WriteImage(r, *flash1, TImageArea::Flash, failed));
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("EXCEPTION rtUploadConfiguration msg: ") + QString::fromUtf8(e.what()), ltError);
        ++failed;
    }
    EndUpload(r, own, name, whole, failed);
}

void Tqor_dlr_zelk2123::UploadConfiguration2(TDLRCommInterface& r, bool own)
{
    const QString name = QStringLiteral("rtUploadConfiguration_2");
    EnterExecSubFunction(name);
    ClearCancelCurrentRequest();
    const auto c = Config();
    SetState(r, msConnecting, own);
    SetRequestProgress(r, 0);
    QString error;
    std::optional<QByteArray> eee2;
    // Decoded before the connection is made, so a damaged image ends as msCorrupted without a byte
    // going to the logger.
    if (!c->eee2.trimmed().isEmpty() && !(eee2 = DecodeImage(c->eee2, kImage2Size, &error))) {
        Log(name + QStringLiteral(": obraz eee2 je vadny, nic se neodesila: ") + error, ltError);
        SetState(r, msCorrupted, own);
        ExitExecSubFunction(name);
        return;
    }
    const int rc = Connect();
    if (rc != 0) {
        Log(name + QStringLiteral(": not conencted error:%1").arg(rc));
        SetState(r, msNotConnected, own);
        Disconnect();
        ExitExecSubFunction(name);
        return;
    }
    Log(name + QStringLiteral(": connected OK"));
    Log(QStringLiteral("Config upload info"));
    int failed = 0;
    bool whole = false;
    try {
        // The transfer is framed by writes to IDVAR 0x0501: 1 before the image and 3 after it.
        if (!WriteByte(QStringLiteral("Config upload start: "), 0x0501, 1))
            ++failed;
        Log(QStringLiteral("Sleep 10 sec"));
        // The logger needs this time after the start value before it takes image blocks, so the
        // wait must stay between the two.
        Pause(FSettings.UploadStartWaitMs);
        if (!Terminated() && (!eee2 || WriteImage(r, *eee2, TImageArea::Configuration2, failed))) {
            Log(QStringLiteral("Config upload stop"));
            // Sent only after WriteImage came to its end or there was no image; blocks without an
            // answer do not hold it back.
            if (!WriteByte(QStringLiteral("Config upload stop: "), 0x0501, 3))
                ++failed;
            if (!EraseFlash())
                ++failed;
            // Asked again because the thread may have been told to end during the erase wait.
            whole = !Terminated();
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("EXCEPTION rtUploadConfiguration_2 msg: ") + QString::fromUtf8(e.what()), ltError);
        ++failed;
    }
    EndUpload(r, own, name, whole, failed);
}

// ---------------------------------------------------------------------------
// Pushing changed configuration before a reading

int Tqor_dlr_zelk2123::UpdateDatalogger()
{
    const auto c = Config();
    TqorDatalogger* d = c->model;
    // Nothing to do when uploading is switched off, the logger has no model object, or the
    // configuration's change time is the one last recorded as pushed. The times are compared for
    // inequality, so an older time triggers a push too.
    if (!c->ci.UploadConfig || !d || c->time_id_changed == d->HW_time_id_changed())
        return 0;
    Log(QStringLiteral("UpdateDatalogger"));
    // The change counts as pushed once the logger took every variable that
    // can be written and the confirmation; otherwise the next reading tries
    // again.
    bool delivered = true;
    for (const RReaderIdVarCfg& v : c->idvars) {
        if (Terminated()) {
            // Variables not reached count as undelivered, so the whole list is sent again at the
            // next reading.
            delivered = false;
            break;
        }
        Log(v.value + u',' + v.idvar + u',' + v.idvar_type);
        try {
            const std::optional<std::uint16_t> idvar = ParseIdVar(v.idvar);
            if (!idvar) {
                Log(QStringLiteral("UpdateDatalogger: idvar '%1' neni cislo, promenna se neodesila").arg(v.idvar), ltError);
                // Leaves delivered alone: sending again cannot help an entry that is no valid
                // number, and it would otherwise keep the change pending forever. The same holds
                // for an unusable type or value below.
                continue;
            }
            const std::uint8_t type = IdVarTypeCode(v.idvar_type);
            QByteArray bytes;
            QString why;
            // The unknown type is tested first, so EncodeTypedValue is not asked to encode it; why
            // then stays empty in the log.
            if (type == 224 || !EncodeTypedValue(type, QVariant(v.value), bytes, &why)) {
                Log(QStringLiteral("UpdateDatalogger: promenna %1 typu '%2' se neodesila %3")
                        .arg(v.idvar, v.idvar_type, why),
                    ltError);
                continue;
            }
            Log(QStringLiteral("DATA: ") + Hex(bytes));
            TDLRCommInterface q(rtReadIdVar);
            const int rc = Ask(q, qorframe::cmdWriteIdVar, *idvar, bytes);
            Log(rc < 0 ? QStringLiteral("Err") : QStringLiteral("OK"));
            if (rc != 0)
                delivered = false;
        } catch (const std::exception& e) {
            Log(QStringLiteral("EXCEPTION UpdateDatalogger 3 msg: ") + QString::fromUtf8(e.what()), ltError);
            delivered = false;
        }
    }
    // The confirmation goes out only after each write that was sent had an answer. With an empty
    // list there is nothing to confirm, and the change counts as pushed at once.
    if (!c->idvars.empty() && delivered) {
        try {
            if (!WriteByte(QStringLiteral("UpdateDatalogger: IDVAR 0x1111 value:"), 0x1111,
                           TqorCommRules::kDeviceVariablesConfirmation))
                delivered = false;
        } catch (const std::exception& e) {
            Log(QStringLiteral("EXCEPTION UpdateDatalogger 4 msg: ") + QString::fromUtf8(e.what()), ltError);
            delivered = false;
        }
    }
    // Records the change time of the configuration that was sent, so a later change with another
    // time is pushed in its turn.
    if (delivered)
        d->SetHW_time_id_changed(c->time_id_changed);
    else
        Log(QStringLiteral("UpdateDatalogger: zmena nedorucena, dalsi cteni ji posle znovu"), ltError);
    return 0;
}

void Tqor_dlr_zelk2123::PushChangedElements(const QString& name,
                                            const std::function<bool(size_t, const RReaderElementCfg&)>& send)
{
    const auto c = Config();
    if (!c->ci.UploadConfig)
        return;
    // When the thread ends, the elements not reached keep their old recorded time and are picked
    // up by the next call.
    for (size_t i = 0; i < c->elements.size() && !Terminated(); ++i) {
        const RReaderElementCfg& e = c->elements[i];
        TqorElement* m = e.model;
        if (!m || e.time_id_changed == m->HW_time_id_changed())
            continue;
        // An element seen for the first time: its state is the logger's already.
        if (m->HW_time_id_changed() == 0) {
            // A recorded time of 0 marks an element not seen before. Its current time is taken
            // over without a write, so a fresh start does not rewrite every element in the logger.
            m->SetHW_time_id_changed(e.time_id_changed);
            continue;
        }
        try {
            // The time is recorded only after send reports true; a false result or an exception
            // leaves the element due for the next reading.
            if (send(i, e))
                m->SetHW_time_id_changed(e.time_id_changed);
        } catch (const std::exception& ex) {
            // Caught per element, so a failure with one does not keep the others from being sent.
            LogException(name, ex, QString::number(e.element_id));
        }
    }
}

int Tqor_dlr_zelk2123::UpdateElements()
{
    PushChangedElements(QStringLiteral("UpdateElements"), [this](size_t i, const RReaderElementCfg& e) {
        // The place follows from the element's position in the list, not from its id: position 3
        // gives 0x0A30.
        const std::uint32_t address = kElementRecords + kElementRecord * std::uint32_t(i);
        // The logger's own record: fields not set here stay as they are.
        TDLRCommInterface rd(rtReadIdVar);
        const int rc = Ask(rd, qorframe::cmdReadMemory, 0, MemoryHeader(address, kElementRecord, kAreaConfiguration));
        QByteArray record = rd.ResponseMessage.data;
        // A failed, foreign or short answer must not be used as a base, since writing it back
        // would damage the fields this code does not know.
        if (rc != 0 || !IsMemoryAnswer(rd) || record.size() < kElementRecord) {
            Log(QStringLiteral("UpdateElements: zaznam prvku %1 nelze precist, zapis az pri dalsim cteni")
                    .arg(e.element_id),
                ltError);
            return false;
        }
        // A longer answer is cut, so the data matches the count of 16 given in the write header.
        record = record.left(kElementRecord);
        // Only bytes 0 to 2 change; bytes 3 to 15 go back as they were read.
        SetElementFields(record, i, e.module_index);
        Log(QStringLiteral("UpdateElements: Configuration saving to datalogger:") + Hex(record));
        TDLRCommInterface wr(rtReadIdVar);
        if (Ask(wr, qorframe::cmdWriteMemory, 0, MemoryHeader(address, kElementRecord, kAreaConfiguration) + record)
            != 0) {
            Log(QStringLiteral("UpdateElements: Err"));
            return false;
        }
        Log(QStringLiteral("UpdateElements: OK"));
        return true;
    });
    return 0;
}

int Tqor_dlr_zelk2123::UpdateElements_2()
{
    PushChangedElements(QStringLiteral("UpdateElements_2"), [this](size_t i, const RReaderElementCfg& e) {
        // The address travels as two bytes, so only 0 to 0xFFFF can be sent; a larger one would be
        // cut to a wrong place.
        if (e.ram_address < 0 || e.ram_address > 0xFFFF) {
            // Nowhere to write it; the element's next change may give it a place.
            Log(QStringLiteral("UpdateElements_2: prvek %1 nema ram_address, neodesila se").arg(e.element_id), ltError);
            // True records the change as handled, so the element is not tried and logged again at
            // each reading until it changes once more.
            return true;
        }
        // Built from zeros instead of being read first as in UpdateElements, so bytes 3 to 15 are
        // sent as 0.
        QByteArray record(kElementRecord, '\0');
        SetElementFields(record, i, e.module_index);
        QByteArray data;
        // Low byte first: address 0x1234 goes out as 34 12. With the 16-byte record the data is 18
        // bytes long.
        data.append(char(e.ram_address & 0xFF));
        data.append(char(e.ram_address >> 8));
        data.append(record);
        Log(QStringLiteral("UpdateElements_2: Ele ram_address:%1 data: ").arg(e.ram_address) + Hex(record));
        TDLRCommInterface q(rtReadIdVar);
        if (Ask(q, qorframe::cmdObjectCommand, 0x0202, data) != 0) {
            Log(QStringLiteral("UpdateElements_2: Err"));
            return false;
        }
        Log(QStringLiteral("UpdateElements_2: OK"));
        return true;
    });
    return 0;
}
