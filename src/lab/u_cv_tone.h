#pragma once
// A plain tone on the default sound output, played without blocking: done
// runs once the tone has ended (at once when there is no sound output).

#include <functional>

class QObject;

void PlayCvTone(int frequencyHz, int durationMs, QObject* context, std::function<void()> done);
