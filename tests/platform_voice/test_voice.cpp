// The voice thread: which clips a sequence plays and in what order, that
// queuing never waits, and what a bad clip or a dead device does; then the
// same against a real sound server (a PulseAudio daemon of the test's own,
// its null sink's monitor recorded and the tones told apart by pitch).
#include "fixtures/pulse_fixture.h"
#include "platform/voice/u_voice_player.h"
#include "platform/voice/u_voicenx.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// A mono 16-bit WAV of a sine tone, written byte by byte here so the
// player's reading of the header is checked against an independent writer.
QByteArray ToneWav(double hz, int ms, double amplitude = 0.5, int rate = TqorPulseServer::Rate)
{
    const int n = rate * ms / 1000;
    QByteArray pcm(n * 2, '\0');
    for (int i = 0; i < n; ++i)
        qToLittleEndian<qint16>(qint16(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate))),
                                pcm.data() + 2 * i);
    QByteArray w;
    auto u32 = [&w](quint32 v) { char b[4]; qToLittleEndian(v, b); w.append(b, 4); };
    auto u16 = [&w](quint16 v) { char b[2]; qToLittleEndian(v, b); w.append(b, 2); };
    w += "RIFF";
    u32(36 + pcm.size());
    w += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    w += "data";
    u32(pcm.size());
    return w + pcm;
}

// Records the clips it is asked to play; Hold makes a clip block until Release.
class TRecordingPlayer : public TVoicePlayer {
public:
    QString Play(const QByteArray& wav, double volume) override
    {
        std::unique_lock<std::mutex> lock(M);
        Played << QString::fromLatin1(wav);
        Volumes << volume;
        Playing = true;
        Changed.notify_all();
        Changed.wait(lock, [this] { return !Hold; });
        Playing = false;
        return wav.startsWith("bad") ? QStringLiteral("vadný") : QString();
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(M);
        Hold = false;
        Changed.notify_all();
    }
    std::mutex M;
    std::condition_variable Changed;
    QStringList Played;
    QList<double> Volumes;
    bool Hold = false;
    bool Playing = false;
};

// The clips of the queue tests: each one's recording is its own name.
std::shared_ptr<const TVoiceClips> NamedClips(const QStringList& names)
{
    auto c = std::make_shared<TVoiceClips>();
    for (const QString& n : names)
        c->insert(n, n.toLatin1());
    return c;
}

// Waits (with the event loop running) until the voice thread has finished `count` sequences.
class TDoneCounter {
public:
    explicit TDoneCounter(TVoice& v)
    {
        v.OnSequenceDone = [this](const QString&) {
            std::lock_guard<std::mutex> lock(M);
            ++Done;
            C.notify_all();
        };
    }
    bool WaitFor(int count, int ms = 20000)
    {
        std::unique_lock<std::mutex> lock(M);
        return C.wait_for(lock, std::chrono::milliseconds(ms), [&] { return Done >= count; });
    }
    std::mutex M;
    std::condition_variable C;
    int Done = 0;
};

struct SequenceCase {
    const char* sequence;
    QStringList played;
};

TEST(Voice, ASequencePlaysItsClipsByExactNameInOrder)
{
    const SequenceCase cases[] = {
        {"PP", {"PP"}},
        {"pp", {}},                        // names are case-sensitive
        {"05", {"5"}},                     // leading zeros are not spoken
        {"00", {"0"}},                     // ... but a lone zero is
        {"|PP||5|", {"PP", "5"}},          // empty names are skipped
        {"PP|UOC|12|TMR", {"PP", "UOC", "TMR"}},  // a clip without a row is silence
        {"0012|5", {"5"}},                 // "12" has no row either
        {"empty|PP", {"PP"}},              // a row without a recording plays nothing
    };
    for (const SequenceCase& c : cases) {
        auto player = std::make_unique<TRecordingPlayer>();
        TRecordingPlayer* p = player.get();
        TVoice v(true, std::move(player));
        auto clips = std::make_shared<TVoiceClips>(*NamedClips({"PP", "5", "0", "UOC", "TMR"}));
        clips->insert(QStringLiteral("empty"), QByteArray());
        v.SetClips(clips);
        TDoneCounter done(v);
        v.Start();
        v.Talk(QString::fromLatin1(c.sequence));
        ASSERT_TRUE(done.WaitFor(1)) << c.sequence;
        std::lock_guard<std::mutex> lock(p->M);
        EXPECT_EQ(p->Played, c.played) << c.sequence;
    }
}

TEST(Voice, TalkNeverWaitsForPlaybackAndSequencesPlayWholeOneAfterTheOther)
{
    auto player = std::make_unique<TRecordingPlayer>();
    TRecordingPlayer* p = player.get();
    p->Hold = true;
    TVoice v(false, std::move(player));
    v.SetClips(NamedClips({"1", "2", "3", "4"}));
    TDoneCounter done(v);
    v.Talk(QStringLiteral("1|2"));
    {
        // The first clip is playing and stays so: the caller is not held.
        std::unique_lock<std::mutex> lock(p->M);
        ASSERT_TRUE(p->Changed.wait_for(lock, std::chrono::seconds(10), [p] { return p->Playing; }));
    }
    v.Talk(QStringLiteral("3|4"));
    EXPECT_EQ(v.Pending(), 1);
    p->Release();
    ASSERT_TRUE(done.WaitFor(2));
    std::lock_guard<std::mutex> lock(p->M);
    EXPECT_EQ(p->Played, (QStringList{"1", "2", "3", "4"}));
}

TEST(Voice, SequencesFromTwoThreadsAtOnceAreNeverInterleaved)
{
    auto player = std::make_unique<TRecordingPlayer>();
    TRecordingPlayer* p = player.get();
    TVoice v(false, std::move(player));
    v.SetClips(NamedClips({"a1", "a2", "a3", "b1", "b2", "b3"}));
    TDoneCounter done(v);
    constexpr int kEach = 50;
    auto talker = [&v](const char* prefix) {
        for (int i = 0; i < kEach; ++i)
            v.Talk(QStringLiteral("%1|%2|%3").arg(QLatin1String(prefix) + u'1', QLatin1String(prefix) + u'2',
                                                  QLatin1String(prefix) + u'3'));
    };
    std::thread a(talker, "a"), b(talker, "b");
    a.join();
    b.join();
    ASSERT_TRUE(done.WaitFor(2 * kEach));
    std::lock_guard<std::mutex> lock(p->M);
    ASSERT_EQ(p->Played.size(), 6 * kEach);
    for (int i = 0; i < p->Played.size(); i += 3) {
        const QChar who = p->Played[i][0];
        EXPECT_EQ(p->Played.mid(i, 3), (QStringList{QString(who) + u'1', QString(who) + u'2', QString(who) + u'3'}))
            << "sequence starting at " << i;
    }
}

TEST(Voice, LoudnessIsClampedToTheSixteenBitRangeAndPlayedLinearly)
{
    const std::pair<int, int> cases[] = {{50000, 50000}, {32768, 32768}, {0, 0}, {65535, 65535},
                                         {70000, 65535}, {-5, 0}};
    for (auto [in, out] : cases) {
        auto player = std::make_unique<TRecordingPlayer>();
        TRecordingPlayer* p = player.get();
        TVoice v(false, std::move(player));
        v.SetClips(NamedClips({"PP"}));
        TDoneCounter done(v);
        v.SetVolume(in);
        EXPECT_EQ(v.Volume(), out) << in;
        v.Talk(QStringLiteral("PP"));
        ASSERT_TRUE(done.WaitFor(1));
        std::lock_guard<std::mutex> lock(p->M);
        ASSERT_EQ(p->Volumes.size(), 1);
        EXPECT_NEAR(p->Volumes[0], out / 65535.0, 1e-9) << in;
    }
}

TEST(Voice, AClipThatFailsIsLoggedOnceByNameAndTheNextOnePlays)
{
    auto player = std::make_unique<TRecordingPlayer>();
    TRecordingPlayer* p = player.get();
    TVoice v(true, std::move(player));
    auto clips = std::make_shared<TVoiceClips>(*NamedClips({"PP"}));
    clips->insert(QStringLiteral("X"), QByteArrayLiteral("bad"));
    v.SetClips(clips);
    QStringList log;
    v.OnLog = [&log](const QString& t) { log << t; };
    TDoneCounter done(v);
    v.Start();
    v.Talk(QStringLiteral("X|PP"));
    v.Talk(QStringLiteral("X|PP"));
    ASSERT_TRUE(done.WaitFor(2));
    std::lock_guard<std::mutex> lock(p->M);
    EXPECT_EQ(p->Played, (QStringList{"bad", "PP", "bad", "PP"}));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("\"X\""))) << log[0].toStdString();
}

TEST(Voice, StoppingFinishesTheClipBeingPlayedAndDropsTheQueue)
{
    auto player = std::make_unique<TRecordingPlayer>();
    TRecordingPlayer* p = player.get();
    p->Hold = true;
    auto v = std::make_unique<TVoice>(false, std::move(player));
    v->SetClips(NamedClips({"1", "2", "3"}));
    v->Talk(QStringLiteral("1"));
    {
        std::unique_lock<std::mutex> lock(p->M);
        ASSERT_TRUE(p->Changed.wait_for(lock, std::chrono::seconds(10), [p] { return p->Playing; }));
    }
    v->Talk(QStringLiteral("2"));
    v->Talk(QStringLiteral("3"));
    std::thread releaser([p] {
        QThread::msleep(100);
        p->Release();
    });
    v.reset();
    releaser.join();
    EXPECT_EQ(p->Played, QStringList{"1"});
}

// ---------------------------------------------------------------------------
TEST(WavHeader, WhatThePlayerAcceptsAndHowLongItLasts)
{
    const QByteArray good = ToneWav(440, 250, 0.5, 16000);
    QByteArray withList = good;  // a chunk before the samples is stepped over
    withList.insert(12, QByteArray("LIST\x03\x00\x00\x00" "abc\x00", 12));
    QByteArray cut = good.left(good.size() - 1001);  // a cut file plays the whole frames that are there
    QByteArray noData = good.left(36);
    QByteArray adpcm = good;
    adpcm[20] = 2;
    struct Case {
        const char* name;
        QByteArray wav;
        bool valid;
        qint64 ms;
    } cases[] = {{"tone", good, true, 250},
                 {"LIST chunk", withList, true, 250},
                 {"cut", cut, true, (8000 - 1001) / 2 * 1000 / 16000},
                 {"no data chunk", noData, false, 0},
                 {"ADPCM", adpcm, false, 0},
                 {"text", QByteArrayLiteral("not a wave file at all"), false, 0},
                 {"empty", QByteArray(), false, 0}};
    for (const Case& c : cases) {
        const TqorWavInfo info = TqorWavInfo::Parse(c.wav);
        EXPECT_EQ(info.Valid, c.valid) << c.name << " " << info.Error.toStdString();
        if (c.valid) {
            EXPECT_EQ(info.DurationMs(), c.ms) << c.name;
            EXPECT_EQ(info.Format.sampleRate(), 16000);
            EXPECT_EQ(info.Format.sampleFormat(), QAudioFormat::Int16);
        } else {
            EXPECT_FALSE(info.Error.isEmpty()) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Against the sound server. Each clip is a tone of its own pitch; the
// recording is cut into 20 ms frames and each loud frame named by the
// nearest pitch, so the order of what was heard can be compared.
const QList<QPair<QString, double>> kTones = {{"PP", 400},  {"5", 600},  {"1", 800},   {"2", 1000},
                                              {"3", 1200},  {"4", 1400}, {"0", 1600}};

double Goertzel(const qint16* s, int n, double hz)
{
    const double k = 2 * std::cos(2 * M_PI * hz / TqorPulseServer::Rate);
    double a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
        const double c = s[i] + k * a - b;
        b = a;
        a = c;
    }
    return a * a + b * b - k * a * b;
}

struct THeard {
    QStringList Clips;   // in order, a run of frames of one pitch once
    QList<int> Frames;   // the length of each run in frames
    QList<int> Starts;   // the frame each run begins at
    QHash<QString, double> Peak;
};

THeard Listen(const QVector<qint16>& s)
{
    THeard h;
    constexpr int kFrame = TqorPulseServer::Rate / 50;
    QString last;
    for (int at = 0, frame = 0; at + kFrame <= s.size(); at += kFrame, ++frame) {
        int peak = 0;
        for (int i = 0; i < kFrame; ++i)
            peak = std::max(peak, std::abs(int(s[at + i])));
        if (peak < 1000) {
            last.clear();
            continue;
        }
        QString best;
        double bestPower = -1;
        for (const auto& [name, hz] : kTones) {
            const double p = Goertzel(s.constData() + at, kFrame, hz);
            if (p > bestPower) {
                bestPower = p;
                best = name;
            }
        }
        h.Peak[best] = std::max(h.Peak.value(best), double(peak));
        if (best != last) {
            h.Clips << best;
            h.Frames << 0;
            h.Starts << frame;
        }
        ++h.Frames.last();
        last = best;
    }
    // A frame across the edge of two clips may sound like neither: a single
    // frame is no clip (every clip lasts several frames).
    THeard clean;
    clean.Peak = h.Peak;
    for (int i = 0; i < h.Clips.size(); ++i) {
        if (h.Frames[i] < 2)
            continue;
        if (!clean.Clips.isEmpty() && clean.Clips.last() == h.Clips[i]) {
            clean.Frames.last() += h.Frames[i];
            continue;
        }
        clean.Clips << h.Clips[i];
        clean.Frames << h.Frames[i];
        clean.Starts << h.Starts[i];
    }
    return clean;
}

class VoiceOnSoundServer : public ::testing::Test {
protected:
    // One server for the whole process: the process's audio backend
    // connects once, to the first server it meets.
    static void SetUpTestSuite() { Server() = std::make_unique<TqorPulseServer>(); }
    static void TearDownTestSuite() { Server().reset(); }
    static std::unique_ptr<TqorPulseServer>& Server()
    {
        static std::unique_ptr<TqorPulseServer> s;
        return s;
    }

    void SetUp() override
    {
        qputenv("TMPDIR", FTemp.path().toLocal8Bit());
        if (!Server()->Running() && !Server()->Start()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true") || qEnvironmentVariable("CI") == QLatin1String("1"))
                FAIL() << "CI=true but the test sound server cannot start: " << Server()->Error().toStdString();
            GTEST_SKIP() << "no test sound server: " << Server()->Error().toStdString();
        }
        FServer = Server().get();
        auto clips = std::make_shared<TVoiceClips>();
        for (const auto& [name, hz] : kTones)
            clips->insert(name, ToneWav(hz, 100));
        // Recorded words are longer than the short tones above.
        clips->insert(QStringLiteral("L1"), ToneWav(800, 700));
        clips->insert(QStringLiteral("L2"), ToneWav(1000, 700));
        clips->insert(QStringLiteral("X"), QByteArrayLiteral("RIFF\x10\x00\x00\x00WAVEfmt broken"));
        FVoice = std::make_unique<TVoice>(true);
        FVoice->SetClips(clips);
        FVoice->SetVolume(65535);
        FVoice->OnLog = [this](const QString& t) {
            std::lock_guard<std::mutex> lock(FLogLock);
            FLog << t;
        };
        FDone = std::make_unique<TDoneCounter>(*FVoice);
        FVoice->Start();
        ASSERT_TRUE(FServer->StartRecording());
    }
    void TearDown() override
    {
        FVoice.reset();
        if (FServer)
            FServer->StopRecording();
        qunsetenv("TMPDIR");
    }
    // Plays the sequences and returns what the monitor heard once the
    // expected clips (in order) are there, or after 10 s.
    THeard PlayAndListen(const QStringList& sequences, const QStringList& expected)
    {
        for (const QString& s : sequences)
            FVoice->Talk(s);
        EXPECT_TRUE(FDone->WaitFor(int(sequences.size())));
        QElapsedTimer t;
        t.start();
        THeard h;
        do {
            QCoreApplication::processEvents();
            h = Listen(FServer->Recorded());
        } while (h.Clips.size() < expected.size() && t.elapsed() < 10000);
        return h;
    }

    QTemporaryDir FTemp;
    TqorPulseServer* FServer = nullptr;
    std::unique_ptr<TVoice> FVoice;
    std::unique_ptr<TDoneCounter> FDone;
    std::mutex FLogLock;
    QStringList FLog;
};

TEST_F(VoiceOnSoundServer, ClipsAreHeardByExactNameWithoutLeadingZeros)
{
    if (!FServer)
        return;
    // "pp" finds nothing; "05" is the clip "5"; "00" the clip "0".
    const QStringList expected = {"PP", "5", "0"};
    const THeard h = PlayAndListen({QStringLiteral("pp"), QStringLiteral("PP"), QStringLiteral("05|00")}, expected);
    EXPECT_EQ(h.Clips, expected);
}

TEST_F(VoiceOnSoundServer, TwoSequencesQueuedAtOnceAreHeardOneAfterTheOther)
{
    if (!FServer)
        return;
    const QStringList expected = {"1", "2", "3", "4"};
    const THeard h = PlayAndListen({QStringLiteral("1|2"), QStringLiteral("3|4")}, expected);
    EXPECT_EQ(h.Clips, expected);
    // Each clip is heard whole (100 ms: five 20 ms frames, one may be cut
    // by the frame grid), not stopped once it was handed to the server.
    for (int i = 0; i < h.Frames.size(); ++i)
        EXPECT_GE(h.Frames[i], 4) << "clip " << i;
    // Nothing of the clip files stays behind.
    EXPECT_TRUE(QDir(FTemp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(FTemp.path()).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString();
}

TEST_F(VoiceOnSoundServer, LongClipsAreHeardWholeAndTheNextFollowsWithoutAPause)
{
    if (!FServer)
        return;
    const QStringList expected = {"1", "2"};
    const THeard h = PlayAndListen({QStringLiteral("L1|L2")}, expected);
    ASSERT_EQ(h.Clips, expected);
    // 700 ms: 35 frames of 20 ms, one may be cut by the frame grid.
    EXPECT_GE(h.Frames[0], 34);
    EXPECT_GE(h.Frames[1], 34);
    // The second word follows at once, not after the sound server's stall
    // (a loaded machine may add a little; a stall was seconds).
    EXPECT_LE(h.Starts[1] - (h.Starts[0] + h.Frames[0]), 25);
}

TEST_F(VoiceOnSoundServer, HalfTheLoudnessIsHalfTheAmplitude)
{
    if (!FServer)
        return;
    const THeard full = PlayAndListen({QStringLiteral("1")}, {"1"});
    FVoice->SetVolume(32768);
    const THeard half = PlayAndListen({QStringLiteral("2")}, {"1", "2"});
    ASSERT_TRUE(full.Peak.contains(QStringLiteral("1")) && half.Peak.contains(QStringLiteral("2")));
    // The tones were written at half of full scale.
    EXPECT_NEAR(full.Peak[QStringLiteral("1")], 0.5 * 32767, 0.05 * 32767);
    EXPECT_NEAR(half.Peak[QStringLiteral("2")] / full.Peak[QStringLiteral("1")], 0.5, 0.05);
}

TEST_F(VoiceOnSoundServer, ABrokenRecordingIsSkippedAndLogged)
{
    if (!FServer)
        return;
    const THeard h = PlayAndListen({QStringLiteral("X|PP")}, {"PP"});
    EXPECT_EQ(h.Clips, QStringList{"PP"});
    std::lock_guard<std::mutex> lock(FLogLock);
    ASSERT_EQ(FLog.size(), 1);
    EXPECT_TRUE(FLog[0].contains(QStringLiteral("\"X\""))) << FLog[0].toStdString();
}

// Last in the file: the server stays stopped for the rest of the process.
TEST_F(VoiceOnSoundServer, WithTheServerGoneTalkReturnsAndTheThreadEnds)
{
    if (!FServer)
        return;
    FServer->StopRecording();
    FServer->Stop();
    for (int i = 0; i < 20; ++i)
        FVoice->Talk(QStringLiteral("PP|5|1"));
    // Each sequence is given up (or played into nothing) and the thread
    // ends when asked, without the sound server.
    EXPECT_TRUE(FDone->WaitFor(1, 60000));
    FVoice.reset();
    SUCCEED();
}

}  // namespace
