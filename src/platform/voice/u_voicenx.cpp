/*
 * Runs a worker thread that takes texts from a locked queue and plays the clips they name. Talk
 * appends and signals; Execute sleeps until there is work, takes the oldest text, and PlaySequence
 * looks up each name and hands its recording to the player. The clip map has a lock of its own, so
 * it can be swapped during playback. Destruction sets the stop flag, empties the queue and waits
 * for the thread.
 */
#include "platform/voice/u_voicenx.h"

#include "platform/voice/u_voice_player.h"

#include <QThread>

TVoice::TVoice(bool CreateSuspended, std::unique_ptr<TVoicePlayer> player) : FPlayer(std::move(player))
{
    if (!FPlayer)
        FPlayer = std::make_unique<TqorAudioPlayer>();
    if (!CreateSuspended)
        Start();
}

TVoice::~TVoice()
{
    {
        // Set under the lock so that the thread cannot check the flag, miss the signal and then
        // sleep on.
        std::lock_guard<std::mutex> lock(FWavqueLock);
        FTerminated = true;
        wavque.clear();
    }
    FWavqueSignal.notify_all();
    if (FThread)
        FThread->wait();
}

void TVoice::Start()
{
    if (FThread)
        return;
    FThread.reset(QThread::create([this] { Execute(); }));
    FThread->setObjectName(QStringLiteral("TVoice"));
    FThread->start();
}

void TVoice::Talk(const QString& sVoice)
{
    {
        std::lock_guard<std::mutex> lock(FWavqueLock);
        if (FTerminated)
            return;
        wavque.append(sVoice);
    }
    FWavqueSignal.notify_one();
}

void TVoice::SetClips(std::shared_ptr<const TVoiceClips> clips)
{
    std::lock_guard<std::mutex> lock(FClipsLock);
    FClips = std::move(clips);
}

std::shared_ptr<const TVoiceClips> TVoice::Clips() const
{
    std::lock_guard<std::mutex> lock(FClipsLock);
    return FClips;
}

void TVoice::SetVolume(int loudness) { FVolume.store(qBound(0, loudness, 65535)); }

int TVoice::Volume() const { return FVolume.load(); }

int TVoice::Pending() const
{
    std::lock_guard<std::mutex> lock(FWavqueLock);
    return int(wavque.size());
}

QString TVoice::ClipName(const QString& item)
{
    QString name = item;
    while (name.size() >= 2 && name.front() == u'0')
        name.remove(0, 1);
    return name;
}

void TVoice::Execute()
{
    for (;;) {
        QString sequence;
        {
            std::unique_lock<std::mutex> lock(FWavqueLock);
            // Woken by Talk at once; no polling.
            FWavqueSignal.wait(lock, [this] { return FTerminated || !wavque.isEmpty(); });
            if (FTerminated)
                break;
            // Only the removal happens under the lock; playing outside it keeps Talk from waiting.
            sequence = wavque.takeFirst();
        }
        PlaySequence(sequence);
        if (OnSequenceDone)
            OnSequenceDone(sequence);
    }
    FPlayer->Finish();
}

void TVoice::PlaySequence(const QString& sequence)
{
    std::shared_ptr<const TVoiceClips> clips;
    {
        std::lock_guard<std::mutex> lock(FClipsLock);
        // The copied pointer keeps this map alive when SetClips replaces it in the middle of the
        // sequence.
        clips = FClips;
    }
    for (const QString& item : sequence.split(u'|', Qt::SkipEmptyParts)) {
        const QString name = ClipName(item);
        // A name without a recording is a short silence, not an error.
        const auto it = clips ? clips->constFind(name) : TVoiceClips::const_iterator();
        // The null test comes first: without a map `it` is a default iterator that must not be
        // compared.
        if (!clips || it == clips->constEnd() || it->isEmpty())
            continue;
        // Read for each clip, so a change is heard from the next one; 65535 gives 1.0 and 50000
        // about 0.76.
        const QString failure = FPlayer->Play(*it, FVolume.load() / 65535.0);
        if (failure.isEmpty())
            continue;
        Log(name, failure);
        // A dead device must not hold the exit for the rest of the sequence.
        std::lock_guard<std::mutex> lock(FWavqueLock);
        if (FTerminated)
            return;
    }
}

void TVoice::Log(const QString& name, const QString& text)
{
    // One report per name, even when a later failure has another reason; a lost device would
    // otherwise be logged for each clip.
    if (FReported.contains(name))
        return;
    FReported.insert(name);
    if (OnLog)
        OnLog(QStringLiteral("Hlas: záznam \"%1\" nelze přehrát: %2").arg(name, text));
}
