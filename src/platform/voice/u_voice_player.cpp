/*
 * Plays one WAV clip held in memory and returns only when it has ended or failed. Play parses the
 * header, copies the clip to a temporary file and gives the audio sink a device that shows the
 * sample bytes alone. A local event loop then runs until the sink has processed the clip's length,
 * stops by itself or exceeds a time limit. The sink and what it reads are not freed at that point:
 * Retire queues them, and Finish waits out the newest one before it clears the queue.
 */
#include "platform/voice/u_voice_player.h"

#include <QAudioSink>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTemporaryFile>
#include <QTimer>
#include <QtEndian>

namespace {

// Neither reader checks bounds; Parse makes sure the bytes exist before each call.
quint16 U16(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 U32(const QByteArray& b, qint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// The samples of the clip inside the temporary file: the sink must not play
// the header or chunks that follow the samples.
class TqorRangeDevice : public QIODevice {
public:
    TqorRangeDevice(QIODevice* file, qint64 offset, qint64 size) : FFile(file), FOffset(offset), FSize(size) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }

protected:
    qint64 readData(char* data, qint64 maxlen) override
    {
        // pos() counts from the first sample. With FOffset 44 and FSize 1000, a read at pos 900
        // gets at most 100 bytes, taken from file position 944.
        const qint64 left = FSize - pos();
        if (left <= 0)
            return 0;
        // Play leaves the file positioned at its end after writing, and nothing else ties the
        // file's position to pos().
        if (!FFile->seek(FOffset + pos()))
            return -1;
        return FFile->read(data, std::min(maxlen, left));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Borrowed; TPlayback owns the file.
    QIODevice* FFile;
    qint64 FOffset;
    qint64 FSize;
};

}  // namespace

qint64 TqorWavInfo::DurationMs() const
{
    // bytesForDuration takes microseconds, so this is bytes per second. 16-bit mono at 22050 Hz
    // gives 44100, and 66150 bytes then last 1500 ms. An unset format gives 0, which must not
    // reach the division.
    const int perSecond = Format.bytesForDuration(1000000);
    return perSecond > 0 ? DataSize * 1000 / perSecond : 0;
}

// Walks the chunks from byte 12, skips those it does not know and stops at the first "data" chunk.
// "fmt " has to come before it, because the frame size depends on the format.
TqorWavInfo TqorWavInfo::Parse(const QByteArray& wav)
{
    TqorWavInfo r;
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") {
        r.Error = QStringLiteral("není to soubor WAV");
        return r;
    }
    bool haveFormat = false;
    qint64 at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        // Held in 64 bits so that even the largest size field cannot wrap the offset; each turn
        // moves on by at least 8 bytes and the loop ends.
        const qint64 size = U32(wav, at + 4);
        const qint64 body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > wav.size()) {
                r.Error = QStringLiteral("poškozená hlavička WAV");
                return r;
            }
            int tag = U16(wav, body);
            const int channels = U16(wav, body + 2);
            const int rate = int(U32(wav, body + 4));
            const int bits = U16(wav, body + 14);
            // A chunk too short to hold the sub-format keeps the tag 0xFFFE and is refused below
            // as unsupported.
            if (tag == 0xFFFE && size >= 26 && body + 26 <= wav.size())
                tag = U16(wav, body + 24);  // extensible: the sub-format's tag
            QAudioFormat::SampleFormat sf = QAudioFormat::Unknown;
            if (tag == 1 && bits == 8)
                sf = QAudioFormat::UInt8;
            else if (tag == 1 && bits == 16)
                sf = QAudioFormat::Int16;
            else if (tag == 1 && bits == 32)
                sf = QAudioFormat::Int32;
            else if (tag == 3 && bits == 32)
                sf = QAudioFormat::Float;
            // A rate too large for int turns negative and fails the lower bound. Passing this test
            // also guarantees a frame size above zero.
            if (sf == QAudioFormat::Unknown || channels < 1 || channels > 8 || rate < 1000 || rate > 384000) {
                r.Error = QStringLiteral("nepodporovaný formát WAV");
                return r;
            }
            r.Format.setSampleFormat(sf);
            r.Format.setChannelCount(channels);
            r.Format.setSampleRate(rate);
            haveFormat = true;
        } else if (id == "data") {
            // Without a format bytesPerFrame() would be 0 and the remainder below would divide by
            // zero.
            if (!haveFormat) {
                r.Error = QStringLiteral("poškozená hlavička WAV");
                return r;
            }
            r.DataOffset = body;
            // A cut file plays what is there, in whole frames.
            const qint64 frame = r.Format.bytesPerFrame();
            r.DataSize = std::min<qint64>(size, wav.size() - body);
            // 16-bit stereo has frames of 4 bytes, so 1003 remaining bytes are played as 1000.
            r.DataSize -= r.DataSize % frame;
            if (r.DataSize <= 0) {
                r.Error = QStringLiteral("záznam je prázdný");
                return r;
            }
            r.Valid = true;
            return r;
        }
        // Chunks are padded to an even length: a size of 5 takes 6 bytes.
        at = body + size + (size & 1);
    }
    r.Error = QStringLiteral("poškozená hlavička WAV");
    return r;
}

// One clip's playback: the file, the samples' view of it and the sink.
// Members go in reverse order: the sink before what it reads.
struct TqorAudioPlayer::TPlayback {
    std::unique_ptr<QTemporaryFile> File;
    std::unique_ptr<QIODevice> Source;
    std::unique_ptr<QAudioSink> Sink;
    QElapsedTimer Retired;
};

TqorAudioPlayer::TqorAudioPlayer() = default;

TqorAudioPlayer::~TqorAudioPlayer() { Finish(); }

void TqorAudioPlayer::Retire(std::unique_ptr<TPlayback> p)
{
    if (p->Sink)
        p->Sink->stop();
    // The clip leaves the disk at once, but the file object stays because Source still points to
    // it.
    if (p->File)
        p->File->remove();
    p->Retired.start();
    FRetired.push_back(std::move(p));
    // The sound server's thread may still call into a sink shortly after it
    // was stopped: a sink is freed only after a quiet second.
    while (!FRetired.empty() && FRetired.front()->Retired.elapsed() > kRetireMs)
        FRetired.pop_front();
}

void TqorAudioPlayer::Finish()
{
    // Entries are queued in the order they were stopped, so waiting for the newest covers the
    // rest. One retired 300 ms ago costs a sleep of 700 ms.
    if (!FRetired.empty()) {
        const qint64 left = kRetireMs - FRetired.back()->Retired.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
    }
    FRetired.clear();
}

QString TqorAudioPlayer::Play(const QByteArray& wav, double volume)
{
    const TqorWavInfo info = TqorWavInfo::Parse(wav);
    if (!info.Valid)
        return info.Error;
    auto p = std::make_unique<TPlayback>();
    // One file per clip, readable by the owner only, removed when played.
    p->File = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tavrin_voice_XXXXXX.wav"));
    if (!p->File->open())
        return QStringLiteral("dočasný soubor nelze vytvořit: %1").arg(p->File->errorString());
    // A full disk may show up only when buffered bytes are flushed, so both results count.
    if (p->File->write(wav) != wav.size() || !p->File->flush()) {
        const QString why = p->File->errorString();
        p->File->remove();
        return QStringLiteral("dočasný soubor nelze zapsat: %1").arg(why);
    }
    p->Source = std::make_unique<TqorRangeDevice>(p->File.get(), info.DataOffset, info.DataSize);
    p->Source->open(QIODevice::ReadOnly);

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        Retire(std::move(p));
        return QStringLiteral("zvukový výstup není k dispozici");
    }
    p->Sink = std::make_unique<QAudioSink>(device, info.Format);
    QAudioSink& sink = *p->Sink;
    sink.setVolume(qBound(0.0, volume, 1.0));
    QEventLoop loop;
    QString failure;
    // Idle means every sample was handed to the sound server, not that it
    // was heard: stopping then would cut the clip. The clip has ended when
    // the played time reaches its length.
    const qint64 lengthUs = info.DurationMs() * 1000;
    // The sink has no signal for its processed time, so after the first idle state it is polled
    // every 10 ms.
    QTimer played;
    played.setInterval(10);
    QObject::connect(&played, &QTimer::timeout, &loop, [&] {
        if (sink.processedUSecs() >= lengthUs)
            loop.quit();
    });
    QObject::connect(&sink, &QAudioSink::stateChanged, &loop, [&](QAudio::State s) {
        if (s == QAudio::IdleState) {
            if (sink.processedUSecs() >= lengthUs)
                loop.quit();
            else
                played.start();
        } else if (s == QAudio::StoppedState) {
            if (sink.error() != QAudio::NoError)
                failure = QStringLiteral("přehrávání selhalo (%1)").arg(int(sink.error()));
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        failure = QStringLiteral("přehrávání neskončilo včas");
        loop.quit();
    });
    sink.start(p->Source.get());
    // Checked before exec(), because a quit() issued while start() ran has no effect on a loop
    // that is not running yet.
    if (sink.error() != QAudio::NoError || sink.state() == QAudio::StoppedState) {
        failure = QStringLiteral("přehrávání nelze spustit (%1)").arg(int(sink.error()));
    } else {
        // With the default GraceMs a clip of 2000 ms gets 7000 ms; the cap is ten minutes.
        limit.start(int(std::min<qint64>(info.DurationMs() + GraceMs, 600000)));
        loop.exec();
    }
    // Retire stops the sink, which can emit stateChanged again; the handler must not run then, as
    // it uses locals of this call.
    QObject::disconnect(&sink, nullptr, &loop, nullptr);
    Retire(std::move(p));
    return failure;
}
