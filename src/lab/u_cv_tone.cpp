/*
 * Computes a sine tone as 16-bit mono samples in memory and lets an audio sink play them while the
 * caller continues. Its end, reported by the sink or by a timer, leads to one shared finish step
 * that frees the sink and runs done.
 */
#include "lab/u_cv_tone.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <numbers>

void PlayCvTone(int frequencyHz, int durationMs, QObject* context, std::function<void()> done)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(22050);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) {
        if (done)
            done();
        return;
    }
    // 200 ms at 22050 Hz make 4410 samples of two bytes each.
    const int samples = format.sampleRate() * durationMs / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<qint16>(12000 * std::sin(2 * std::numbers::pi * frequencyHz * i / format.sampleRate()));

    auto* sink = new QAudioSink(device, format, context);
    // The buffer is a child of the sink, so it lives as long as playback reads from it and goes
    // with the sink.
    auto* buffer = new QBuffer(sink);
    buffer->setData(pcm);
    buffer->open(QIODevice::ReadOnly);
    auto finished = std::make_shared<bool>(false);
    auto finish = [sink, done, finished] {
        // The flag is set before stop(), because stopping can report StoppedState and enter this
        // function again; done would then run twice.
        if (*finished)
            return;
        *finished = true;
        sink->stop();
        // Deletion is deferred because this can run inside the sink's own signal.
        sink->deleteLater();
        if (done)
            done();
    };
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [finish](QAudio::State s) {
        if (s == QAudio::IdleState || s == QAudio::StoppedState)
            finish();
    });
    // A device that never reports the end does not keep the countdown waiting.
    QTimer::singleShot(durationMs + 2000, sink, finish);
    sink->start(buffer);
}
