// Configuration transfer of a reader against the simulator: the memories
// saved to service files, images written back with progress and cancel,
// and changed configuration pushed once before a reading (both engines).

#include "zelk_fixture.h"

#include "comm/u_comm_rules.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Checks how the reader copies logger memory to files, writes configuration images back and pushes
// changed settings ahead of a reading. The tests fill the simulator's memory or the configuration
// with known bytes, start a reader, issue a request and compare files, memory and the recorded
// frames. Images travel in blocks of 32 bytes, so the 8192 bytes here make 256 blocks, and the
// expected counts derive from that. One simulator serves the cases of a test in turn, which is why
// its recorded requests are cleared where a count would otherwise carry over.
constexpr int kImage = 8192;

// Byte i is 7*i + seed + i/251, cut to eight bits. The last term breaks the period of 256: with
// seed 3, byte 0 is 3 and byte 256 is 4, so a block written 256 bytes off is noticed.
QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed + i / 251) & 0xFF);
    return b;
}

QString HexText(const QByteArray& b) { return QString::fromLatin1(b.toHex().toUpper()); }

class ReaderZelkConfig : public TqorZelkTest {
protected:
    QString FilePath(const char* name) const { return FDir.filePath(QStringLiteral("storage/log/")) + QLatin1String(name); }
    // Returns the same empty array for a missing file as for an empty one; a test that needs the
    // difference asks QFile::exists.
    QByteArray File(const char* name) const
    {
        QFile f(FilePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Memory writes the simulator saw, of an area.
    int Writes(std::uint8_t area)
    {
        int n = 0;
        // The area is the seventh byte of a memory write's content; shorter frames are passed over
        // rather than read beyond their end.
        for (const RQORRequestFrame& f : Sim->Device().Requests())
            n += f.typ == qorframe::cmdWriteMemory && f.content.size() >= 7 && std::uint8_t(f.content[6]) == area ? 1 : 0;
        return n;
    }
    // The bytes written to an IDVAR with command 20, in order.
    QList<int> Written(std::uint16_t idvar)
    {
        QList<int> out;
        // The variable's number is sent high byte first, and the value starts at the third byte.
        // Only that first value byte is kept, so a two-byte value still gives one entry per write.
        for (const RQORRequestFrame& f : Sim->Device().Requests())
            if (f.typ == qorframe::cmdWriteIdVar && f.content.size() >= 3
                && std::uint16_t((std::uint8_t(f.content[0]) << 8) | std::uint8_t(f.content[1])) == idvar)
                out << std::uint8_t(f.content[2]);
        return out;
    }
    static quint16 DeadPort()
    {
        // The listener closes when the function returns, which leaves a port number that was free
        // a moment ago and has no server behind it.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        return s.serverPort();
    }
};

TEST_P(ReaderZelkConfig, DownloadsSaveTheLoggersMemories)
{
    if (!InstallationReady())
        return;
    // The two areas get different seeds, so a download that reads the wrong area cannot match.
    Sim->Device().SetMemory(1, 0, Pattern(kImage, 3));
    Sim->Device().SetMemory(4, 0, Pattern(kImage, 11));
    struct Case {
        const char* name;
        RRequestType kind;
        const char* file;
        std::uint8_t area;
        const char* address;
    } cases[] = {
        {"configuration", rtDownloadConfiguration, "downloaded.txt", 1, "0502"},
        {"flash, plain positions", rtDownloadFlashConfiguration, "download_flash.txt", 4, "0502"},
        {"the row's own address", rtDownloadConfiguration, "downloaded.txt", 1, "0503"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QDir().mkpath(FDir.filePath(QStringLiteral("storage/log")));
        {
            // An older file lies in the way on purpose: the download has to replace it, leaving
            // none of its text. The inner scope closes it before the reader writes.
            QFile old(FilePath(k.file));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an older file, longer or shorter");
        }
        auto c = Config();
        c->address = QLatin1String(k.address);
        // The simulator takes its bus address from the same configuration text, so the third case
        // proves that the reader uses the address of the row.
        Sim->Device().SetAddress(Tqor_dlr_zelk2123::BusAddress(c->address));
        Start(c);
        auto r = Request(k.kind);
        EXPECT_EQ(r->FCommStatus, msOK);
        EXPECT_EQ(r->FCommStatusParam, 100);
        // The file holds the raw bytes. Flash is read here from position 0 without gaps, unlike
        // the upload, which spreads its image over pages.
        EXPECT_EQ(File(k.file), Sim->Device().Memory(k.area, 0, kImage));
        Reader.reset();
    }
}

TEST_P(ReaderZelkConfig, FailedBlocksAreMarkedAndTheDownloadFails)
{
    if (!InstallationReady())
        return;
    Sim->Device().SetMemory(1, 0, Pattern(kImage, 5));
    // Expected file for short reads: each of the 256 blocks keeps its 20 bytes received and is
    // filled up with 12 bytes of 0xFE, so later blocks stay at their right offsets.
    QByteArray shortBlocks;
    for (int p = 0; p < kImage / 32; ++p)
        shortBlocks += Pattern(kImage, 5).mid(p * 32, 20) + QByteArray(12, char(0xFE));
    struct Case {
        const char* name;
        TSimMemoryReads reads;
        QByteArray file;
    } cases[] = {
        {"every read refused", TSimMemoryReads::Failing, QByteArray(kImage, char(0xFE))},
        {"reads of 20 bytes", TSimMemoryReads::Short, shortBlocks},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sim->Device().SetMemoryReads(k.reads, 20);
        Start(Config());
        auto r = Request(rtDownloadConfiguration);
        // Failing blocks do not stop the download. The whole file is written with its marks, and
        // only then does the status report the failure.
        EXPECT_EQ(r->FCommStatus, msTimeOut);
        EXPECT_EQ(File("downloaded.txt"), k.file);
        Reader.reset();
    }
    // A logger that cannot be reached: no file at all.
    Sim->Device().SetMemoryReads(TSimMemoryReads::Normal);
    // Removed beforehand, so that the check for existence speaks of this request alone.
    QFile::remove(FilePath("download_flash.txt"));
    auto c = Config();
    c->port = DeadPort();
    Start(c);
    EXPECT_EQ(Request(rtDownloadFlashConfiguration)->FCommStatus, msNotConnected);
    EXPECT_FALSE(QFile::exists(FilePath("download_flash.txt")));
}

TEST_P(ReaderZelkConfig, UploadsWriteTheImagesCountsAndErase)
{
    if (!InstallationReady())
        return;
    // The logger starts with 0x33 throughout, so bytes the upload must leave alone can be told
    // from those it wrote.
    const QByteArray logger(kImage, char(0x33));
    const QByteArray eee1 = Pattern(kImage, 1);
    QByteArray flash1(kImage, char(0x44));
    // One odd byte at 600 shows how the image is laid out in flash: 600 is 512 + 88, the second
    // group of 512 data bytes, offset 88.
    flash1[600] = char(0x5A);
    // The first 96 bytes are not written, which leaves (8192 - 96) / 32 = 253 configuration
    // blocks. Version VAL also leaves out 4832 to 6079, 1248 bytes or 39 blocks, hence 214. Flash
    // takes the whole image, 256 blocks.
    struct Case {
        const char* name;
        QString version;
        QString eee1, flash1;
        int configBlocks, flashBlocks;
    } cases[] = {
        {"both images", QStringLiteral("3.2"), HexText(eee1), HexText(flash1), 253, 256},
        {"validation logger", QStringLiteral("VAL"), HexText(eee1), QString(), 214, 0},
        {"flash only", QStringLiteral("3.2"), QString(), HexText(flash1), 0, 256},
        {"no images", QStringLiteral("3.2"), QString(), QString(), 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Restores the logger's bytes, as an earlier case has already overwritten them.
        Sim->Device().SetMemory(1, 0, logger);
        Sim->Device().ClearRequests();
        auto c = Config();
        c->version = k.version;
        c->eee1 = k.eee1;
        c->flash1 = k.flash1;
        c->adc_mode = QStringLiteral("3");
        Start(c);
        auto r = Request(rtUploadConfiguration);
        EXPECT_EQ(r->FCommStatus, msOK);
        // The sum is the condition: any block written gives 100, and an upload without images ends
        // with msOK and 0.
        EXPECT_EQ(r->FCommStatusParam, k.configBlocks + k.flashBlocks ? 100 : 0);
        EXPECT_EQ(Writes(1), k.configBlocks);
        EXPECT_EQ(Writes(4), k.flashBlocks);
        // The counts and the erase, whatever was written.
        EXPECT_EQ(Written(0x1007), QList<int>{int(c->modules.size())});
        // The mode is text in the configuration, "3", and reaches the logger as the number 3.
        EXPECT_EQ(Written(0x1005), QList<int>{3});
        EXPECT_EQ(Written(0x1008), QList<int>{int(c->objects.size())});
        EXPECT_EQ(Written(0x100A), QList<int>{int(c->elements.size())});
        EXPECT_EQ(Written(0x1009), QList<int>{0});
        EXPECT_EQ(Written(0x0206), QList<int>{2});
        const QByteArray memory = Sim->Device().Memory(1, 0, kImage);
        // The logger's own first 96 bytes must survive every variant, with or without an image.
        EXPECT_EQ(memory.left(96), logger.left(96));
        if (k.configBlocks == 253)
            EXPECT_EQ(memory.mid(96), eee1.mid(96));
        if (k.version == QLatin1String("VAL")) {
            EXPECT_EQ(memory.mid(4832, 6080 - 4832), logger.mid(4832, 6080 - 4832));
            EXPECT_EQ(memory.mid(6080), eee1.mid(6080));
        }
        if (k.flashBlocks) {
            // Flash pages take 528 bytes, of which 512 hold data. Image byte 600 therefore lands
            // one page on, at 528 + 88 after the start, not at 600.
            EXPECT_EQ(std::uint8_t(Sim->Device().Memory(4, 2154240 + 528 + 88, 1)[0]), 0x5A);
            EXPECT_EQ(Sim->Device().Memory(4, 2154240 + 512, 16), QByteArray(16, char(0xFF)));  // the page's spare bytes
        }
        Reader.reset();
    }
}

TEST_P(ReaderZelkConfig, ACancelledUploadSendsNothingMoreTheNextOneRunsWhole)
{
    if (!InstallationReady())
        return;
    // The hook captures these by reference and may run on the reader's thread while the test
    // changes them, so they are atomic and must outlive the reader.
    std::atomic<int> answers{0};
    std::atomic<bool> armed{true};
    // The tests short-circuit: answers are counted only while armed, and the cancel is issued
    // once, when the counter reaches exactly 10.
    OnLine = [&](const QString& line) {
        if (armed && line.startsWith(QStringLiteral("rtUploadConfiguration: answer:")) && ++answers == 10)
            Reader->DoCancelCurrentRequest();
    };
    auto c = Config();
    c->eee1 = HexText(Pattern(kImage, 9));
    c->flash1 = HexText(QByteArray(kImage, char(0x21)));
    Start(c);
    EXPECT_EQ(Request(rtUploadConfiguration)->FCommStatus, msDeleted);
    // Ten blocks were sent and answered, and no eleventh follows. The counts, the write to 0x0206
    // and the flash image come later in the sequence and must not go out for a half-written
    // configuration.
    EXPECT_EQ(Writes(1), 10);
    EXPECT_TRUE(Written(0x1007).isEmpty());
    EXPECT_TRUE(Written(0x0206).isEmpty());
    EXPECT_EQ(Writes(4), 0);
    // The cancellation belongs to that upload alone.
    armed = false;
    Sim->Device().ClearRequests();
    EXPECT_EQ(Request(rtUploadConfiguration)->FCommStatus, msOK);
    // All 253 blocks again: the next upload starts from the beginning and does not resume after
    // the ten already written.
    EXPECT_EQ(Writes(1), 253);
    EXPECT_EQ(Written(0x0206), QList<int>{2});
    EXPECT_EQ(Writes(4), 256);
    Reader.reset();  // its last lines still reach the hook
}

TEST_P(ReaderZelkConfig, NewerLoggersImageSkipsEmptyBlocks)
{
    if (!InstallationReady())
        return;
    QByteArray some(32768, char(0xFF));
    // Position 96 + 32 * 5 = 256 is the start of a block, so the four bytes touch one block. The
    // last 32 bytes of the image are the second, which also proves that the end is reached.
    some.replace(96 + 32 * 5, 4, "\x01\x02\x03\x04");
    some.replace(32768 - 32, 32, QByteArray(32, char(0x77)));
    // The short text gives 136 zero bytes. Without the first 96 there remain 40, one full block
    // and one with 8 zeros followed by 0xFF, so two blocks go out. Zeros count as data; only 0xFF
    // is empty.
    struct Case {
        const char* name;
        QString eee2;
        int blocks;
    } cases[] = {
        {"all 0xFF", HexText(QByteArray(32768, char(0xFF))), 0},
        {"two blocks with data", HexText(some), 2},
        {"a short text: the rest is 0xFF", QStringLiteral("00").repeated(96 + 40), 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sim->Device().ClearRequests();
        auto c = Config();
        c->eee2 = k.eee2;
        Start(c);
        auto r = Request(rtUploadConfiguration_2);
        EXPECT_EQ(r->FCommStatus, msOK);
        // Unlike the older upload, this one ends at 100 even when no block had to be written.
        EXPECT_EQ(r->FCommStatusParam, 100);
        EXPECT_EQ(Writes(1), k.blocks);
        // Both values are sent even for an image without data. The 1 goes out before the blocks,
        // ahead of the start wait.
        EXPECT_EQ(Written(0x0501), (QList<int>{1, 3}));
        EXPECT_EQ(Written(0x0206), QList<int>{2});
        Reader.reset();
    }
}

TEST_P(ReaderZelkConfig, MalformedImagesSendNothing)
{
    if (!InstallationReady())
        return;
    const QString good = HexText(Pattern(kImage, 2));
    // The fourth case has a good first image and a bad second one: both must be checked before
    // anything is sent, or the logger would be left with half a configuration. Qt's fromHex skips
    // characters that are no digits, so it would not report the letters or blanks here by itself.
    struct Case {
        const char* name;
        RRequestType kind;
        QString eee1, flash1, eee2;
    } cases[] = {
        {"eee1, a character that is no digit", rtUploadConfiguration, QStringLiteral("00FF1G"), QString(), QString()},
        {"eee1, an odd count", rtUploadConfiguration, QStringLiteral("00FF1"), QString(), QString()},
        {"eee1, longer than the memory", rtUploadConfiguration, good + QStringLiteral("00"), QString(), QString()},
        {"flash1 bad, eee1 good", rtUploadConfiguration, good, QStringLiteral("XY"), QString()},
        {"eee2, blanks inside", rtUploadConfiguration_2, QString(), QString(), QStringLiteral("00 11")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Sim->Device().ClearRequests();
        auto c = Config();
        c->eee1 = k.eee1;
        c->flash1 = k.flash1;
        c->eee2 = k.eee2;
        Start(c);
        EXPECT_EQ(Request(k.kind)->FCommStatus, msCorrupted);
        // Not a single frame may reach the logger, so the images are judged before the exchange
        // begins.
        EXPECT_TRUE(Sim->Device().Requests().isEmpty());
        Reader.reset();
    }
}

TEST_P(ReaderZelkConfig, ChangedConfigurationIsPushedOnceBeforeAReading)
{
    if (!InstallationReady())
        return;
    // Eight records of 16 bytes with known content, so that a later write to one record shows
    // which bytes it changed.
    Sim->Device().SetMemory(1, 0x0A00, Pattern(16 * 8, 40));
    for (int protver : {0, 2}) {
        SCOPED_TRACE(protver);
        Sim->Device().ClearRequests();
        auto c = Config();
        c->protver = protver;
        c->ci.UploadConfig = true;
        c->time_id_changed = 500 + protver;
        // Numbers come as decimal text or as hexadecimal after a dollar sign: 8193 is 0x2001 and
        // $2002 is 0x2002. A row that cannot be used is skipped without stopping the rest.
        c->idvars = {{QStringLiteral("8193"), QStringLiteral("uint"), QStringLiteral("300")},
                     {QStringLiteral("$2002"), QStringLiteral("SCHAR"), QStringLiteral("-5")},
                     {QStringLiteral("20x3"), QStringLiteral("UINT"), QStringLiteral("1")},     // no number
                     {QStringLiteral("8196"), QStringLiteral("FLOAT"), QStringLiteral("1.5")},  // no bytes to send
                     {QStringLiteral("8197"), QStringLiteral("UCHAR"), QStringLiteral("many")}};
        ASSERT_GE(c->elements.size(), 2u);
        // The ids differ from the 0 stored in the models, yet the first readings write no element.
        // An element goes out only when its id changes while the reader runs. An element may have
        // no model.
        for (size_t i = 0; i < c->elements.size(); ++i) {
            c->elements[i].time_id_changed = 70 + int(i);
            c->elements[i].ram_address = 40 + int(i);
            if (c->elements[i].model)
                c->elements[i].model->SetHW_time_id_changed(0);
        }
        c->elements[1].module_index = 2;
        Logger->SetHW_time_id_changed(0);
        // Confirmations are compared with the number already present, because the second protocol
        // version runs on the same simulator.
        const qsizetype confirmations = Sim->Device().Confirmations().size();
        Start(c);
        Lines.Clear();
        // First reading: the logger's list (types named in any case), no element.
        EXPECT_EQ(Drain(), msOK);
        // With protocol version 2 the list of variables is not sent with these writes, so neither
        // a value nor a confirmation is expected.
        const int pushes = protver == 2 ? 0 : 1;
        EXPECT_EQ(Written(0x2001).size(), pushes);
        if (pushes) {
            // 300 is 0x012C and is stored low byte first, 2c 01. The signed -5 below becomes the
            // single byte fb.
            EXPECT_EQ(Sim->Device().Variable(0x2001)->value.toHex(), QByteArray("2c01"));
            EXPECT_EQ(Sim->Device().Variable(0x2002)->value.toHex(), QByteArray("fb"));
            EXPECT_FALSE(Sim->Device().Variable(0x2004).has_value());
            EXPECT_FALSE(Sim->Device().Variable(0x2005).has_value());
            EXPECT_TRUE(Lines.Has(QStringLiteral("idvar '20x3' neni cislo")));
        }
        EXPECT_EQ(Sim->Device().Confirmations().size(), confirmations + pushes);
        EXPECT_EQ(Sim->Device().ConfirmationsAccepted(), confirmations + pushes);
        EXPECT_EQ(Writes(1), 0);
        EXPECT_TRUE(Sim->Device().ObjectCommands().isEmpty());
        // Nothing changed: nothing pushed.
        Sim->Device().ClearRequests();
        EXPECT_EQ(Drain(), msOK);
        EXPECT_TRUE(Written(0x2001).isEmpty());
        EXPECT_EQ(Writes(1), 0);
        // The second element changed.
        auto changed = std::make_shared<RReaderConfig>(*c);
        // The change is made in a copy, because the running reader may still be using the
        // configuration it was started with.
        changed->elements[1].time_id_changed = 900;
        Reader->SetConfig(changed);
        Sim->Device().ClearRequests();
        EXPECT_EQ(Drain(), msOK);
        EXPECT_TRUE(Written(0x2001).isEmpty());
        if (protver == 2) {
            const QList<QByteArray> sent = Sim->Device().ObjectCommands();
            ASSERT_EQ(sent.size(), 1);
            // 2900 is the element's ram_address 41, low byte first, and 0200 its module_index 2.
            // Thirteen zero bytes follow the 03.
            EXPECT_EQ(sent[0].toHex(), QByteArray("0202") + QByteArray("2900") + QByteArray("020003") + QByteArray(26, '0'));
        } else {
            // The older protocol writes one record only, the second at 0x0A00 + 16. Its first
            // three bytes change and the other thirteen keep what the logger held.
            EXPECT_EQ(Writes(1), 1);
            QByteArray expected = Pattern(16 * 8, 40).mid(16, 16);
            expected[0] = 2;
            expected[1] = 0;
            expected[2] = 3;
            EXPECT_EQ(Sim->Device().Memory(1, 0x0A00 + 16, 16), expected);
        }
        Sim->Device().ClearRequests();
        EXPECT_EQ(Drain(), msOK);
        // After being sent once, the element's change is settled and the next reading does not
        // write it again.
        EXPECT_EQ(Writes(1), 0);
        Reader.reset();
        Sim->Device().ClearRequests();
    }
}

TEST_P(ReaderZelkConfig, AChangeTheLoggerDidNotTakeIsPushedAgain)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    c->ci.UploadConfig = true;
    c->time_id_changed = 777;
    c->idvars = {{QStringLiteral("8193"), QStringLiteral("UINT"), QStringLiteral("1")}};
    // Elements are marked as already up to date, which leaves the logger's own list as the only
    // pending change.
    for (auto& e : c->elements)
        if (e.model)
            e.model->SetHW_time_id_changed(e.time_id_changed);
    Logger->SetHW_time_id_changed(0);
    Start(c);
    // The logger's answer to the confirmation is lost once.
    Sim->Device().ScriptFault({qorframe::cmdWriteIdVar, 0x1111, 1, TSimScriptKind::Silence});
    EXPECT_EQ(Drain(), msOK);
    // The confirmation was sent but its answer was lost, so the change still counts as not taken,
    // while the reading itself ends with msOK.
    EXPECT_EQ(Sim->Device().Confirmations().size(), 1);
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(Sim->Device().Confirmations().size(), 2);
    // The values are sent again together with the confirmation, not the confirmation alone.
    EXPECT_EQ(Written(0x2001).size(), 2);
    EXPECT_EQ(Drain(), msOK);
    EXPECT_EQ(Sim->Device().Confirmations().size(), 2);
    // Without uploads allowed nothing goes.
    Reader.reset();
    Sim->Device().ClearRequests();
    // The configuration is altered only after the reader that shared it is gone.
    c->ci.UploadConfig = false;
    c->time_id_changed = 778;
    Start(c);
    EXPECT_EQ(Drain(), msOK);
    EXPECT_TRUE(Written(0x2001).isEmpty());
}

TEST_P(ReaderZelkConfig, AnUploadEndsWithTheThread)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    // No block of this image is empty, so any write after the wait would show.
    c->eee2 = HexText(QByteArray(32768, char(0x11)));
    TqorZelkSettings s = Settings();
    s.PauseFactor = 1;
    s.UploadStartWaitMs = 3600 * 1000;  // the logger preparing for an hour
    Start(c, s);
    auto r = std::make_unique<TDLRCommInterface>(rtUploadConfiguration_2);
    std::int32_t id = -1;
    // A negative id means the request was not accepted; it is offered again, up to 1000 times.
    for (int i = 0; i < 1000 && id < 0; ++i)
        id = Reader->AddRequest(r, false);
    ASSERT_GE(id, 0);
    QElapsedTimer t;
    t.start();
    // Waits until the log shows the pause has begun. Ending the reader sooner could stop it before
    // the first write to 0x0501, and the test would miss the wait it is about.
    while (!Lines.Has(QStringLiteral("Sleep 10 sec")) && t.elapsed() < 30000)
        QThread::msleep(5);
    ASSERT_TRUE(Lines.Has(QStringLiteral("Sleep 10 sec")));
    // Closing the dialog ends the thread inside the wait; nothing more is sent.
    Reader.reset();
    // The 1 from before the wait is there and the 3 that ends a complete upload is not.
    EXPECT_EQ(Written(0x0501), QList<int>{1});
    EXPECT_EQ(Writes(1), 0);
    EXPECT_TRUE(Written(0x0206).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, ReaderZelkConfig, ::testing::Values(false, true), EngineName);

}  // namespace
