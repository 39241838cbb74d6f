#pragma once

#include "audio/delay/delay_line.h"
#include "audio/software/mixer_device.h"

class unaWaveInDevice;
class unaWaveOutDevice;

// How a delay line between a recording and a playback device learns the
// audio's times, and how the playback device paces the mixer that reads it.
// The devices must outlive what these return.

// When frame n of the converted stream was captured: the converter turns
// capture frame m into frame m / captureFramesPerFrame exactly.
unaDelayLine::CaptureClock captureClockOf(const unaWaveInDevice& capture,
                                          double captureFramesPerFrame);
// When the next chunk the mixer hands the playback device will be heard.
unaDelayLine::PlaybackClock playbackClockOf(const unaWaveOutDevice& playback);
// Chunks the playback device wants to keep `cushionChunks` waiting.
unaWaveMixerDevice::Pacer playbackPacer(const unaWaveOutDevice& playback, int cushionChunks);
