#pragma once
// The voice thread: plays queued sequences of recorded clips one after the
// other, so that announcements never hold up the window that queues them.
//
// A sequence is clip names separated by "|". The recordings come from an
// immutable name -> WAV map the main data module builds from the voice
// table; the thread takes the map that is current when a sequence starts,
// so a new map can never change under a playing sequence.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <atomic>

class QThread;

// Name (exact, case-sensitive) -> complete WAV file.
using TVoiceClips = QHash<QString, QByteArray>;

// Plays one clip synchronously on the voice thread.
class TVoicePlayer {
public:
    virtual ~TVoicePlayer() = default;
    // Plays the WAV to its end at the volume (0..1, linear). Returns an
    // empty text when it played, else why it did not (not a WAV, no sound
    // device, did not end in time ...).
    virtual QString Play(const QByteArray& wav, double volume) = 0;
    // Called on the voice thread before it ends: what the player still
    // holds of that thread goes now.
    virtual void Finish() {}
};

class TVoice {
public:
    // Starts the thread at once unless CreateSuspended (then Start()). A
    // null player plays through the default sound output.
    explicit TVoice(bool CreateSuspended = false, std::unique_ptr<TVoicePlayer> player = nullptr);
    // Stops the thread: the clip being played ends, queued sequences are dropped.
    ~TVoice();
    TVoice(const TVoice&) = delete;
    TVoice& operator=(const TVoice&) = delete;

    void Start();
    // Appends a sequence and returns at once; never waits for playback.
    void Talk(const QString& sVoice);
    // The clips the next sequences are played from.
    void SetClips(std::shared_ptr<const TVoiceClips> clips);
    std::shared_ptr<const TVoiceClips> Clips() const;
    // Loudness of the program's own output as the low 16 bits of the
    // setting (0..65535, linear); read by the thread at each clip.
    void SetVolume(int loudness);
    int Volume() const;

    // Where the thread reports a clip it skipped (called on the voice
    // thread; each clip name is reported once). Set before Start().
    std::function<void(const QString&)> OnLog;
    // Called on the voice thread after each sequence (tests wait on it).
    std::function<void(const QString& sequence)> OnSequenceDone;

    // Queued sequences not yet taken by the thread.
    int Pending() const;

    // The clip name a sequence item plays: leading zeros go ("05" plays "5",
    // "00" plays "0").
    static QString ClipName(const QString& item);

private:
    void Execute();
    void PlaySequence(const QString& sequence);
    void Log(const QString& name, const QString& text);

    std::unique_ptr<TVoicePlayer> FPlayer;
    // wavque: the queued sequences, oldest first; guarded by FWavqueLock.
    mutable std::mutex FWavqueLock;
    std::condition_variable FWavqueSignal;
    QStringList wavque;
    // Set under FWavqueLock; atomic as well, so the stop is seen alike by every reader.
    std::atomic<bool> FTerminated{false};
    // The clip map; guarded by FClipsLock (swapped, never changed in place).
    mutable std::mutex FClipsLock;
    std::shared_ptr<const TVoiceClips> FClips;
    std::atomic<int> FVolume{50000};
    // Names already reported (voice thread only).
    QSet<QString> FReported;
    std::unique_ptr<QThread> FThread;
};
