#pragma once
// Playback of one WAV clip through the default sound output (Qt
// Multimedia; PulseAudio on Linux), synchronously on the calling thread.

#include "platform/voice/u_voicenx.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <deque>
#include <memory>

// What the header of a WAV file says; Valid false for anything Qt cannot play.
struct TqorWavInfo {
    bool Valid = false;
    QString Error;        // why it is not valid (Czech)
    QAudioFormat Format;
    qint64 DataOffset = 0;
    qint64 DataSize = 0;  // bytes of samples (a cut file: what is there)
    qint64 DurationMs() const;

    static TqorWavInfo Parse(const QByteArray& wav);
};

class TqorAudioPlayer : public TVoicePlayer {
public:
    TqorAudioPlayer();
    ~TqorAudioPlayer() override;
    // A clip is abandoned when it has not ended GraceMs after its length.
    int GraceMs = 5000;
    QString Play(const QByteArray& wav, double volume) override;
    void Finish() override;

private:
    struct TPlayback;
    static constexpr qint64 kRetireMs = 1000;
    void Retire(std::unique_ptr<TPlayback> p);
    std::deque<std::unique_ptr<TPlayback>> FRetired;
};
